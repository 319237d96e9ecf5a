/*
 * Runs one throwaway PostgreSQL server for the tests, shared by the whole process and reached only
 * through a Unix socket in its own temporary folder. The first call of Shared builds it: find the
 * binaries, make the folder, fork the watchdog, run initdb, write the access rules, start the
 * server, create the password role. Each server program goes through Spawn, as the postgres user
 * when the tests run as root. Failures are reported as gtest failures instead of being thrown, so
 * callers get an empty string or a server that is not running.
 */
#include "tests/fleet/pg_cluster.h"

#include <fcntl.h>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

namespace pg_test {

namespace {

// The newest server binaries Debian keeps (initdb and pg_ctl are not on PATH there).
std::string ServerBinaries() {
  if (const char* configured = std::getenv("CAPSCOUT_PG_BINDIR")) return configured;
  std::vector<std::string> found;
  std::error_code error;
  // With the error code passed in, a folder that cannot be opened yields no entries instead of an
  // exception; the empty result is reported by the constructor.
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    if (std::filesystem::exists(entry.path() / "bin" / "initdb")) found.push_back((entry.path() / "bin").string());
  }
  // Shorter paths sort first, so a folder named 15 comes after 9, where plain text order would put
  // 9 last.
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return found.empty() ? "" : found.back();
}

// The server will not run as root: the cluster is the postgres user's then.
struct passwd* PostgresUser() { return geteuid() == 0 ? getpwnam("postgres") : nullptr; }

// Runs a program with its arguments (no shell), as `user` when given; its exit status.
int Spawn(const std::vector<std::string>& args, const struct passwd* user) {
  const pid_t child = fork();
  if (child == 0) {
    // The order matters: once setuid has given up root, the groups can no longer be changed.
    if (user != nullptr && (setgroups(0, nullptr) != 0 || setgid(user->pw_gid) != 0 || setuid(user->pw_uid) != 0)) {
      _exit(126);
    }
    const int quiet = open("/dev/null", O_WRONLY);
    if (quiet >= 0) dup2(quiet, STDOUT_FILENO);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only when execv fails; _exit keeps the forked copy from running the parent's exit
    // handlers and static destructors.
    _exit(127);
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  // A child killed by signal 9 gives 137, as a shell would report it.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void StopAndRemove(const std::string& bin, const std::string& folder, const struct passwd* user) {
  // The wait for the stop comes first, so the server is not still writing into the folder while it
  // is removed.
  Spawn({bin + "/pg_ctl", "-D", folder + "/data", "-m", "immediate", "-w", "stop"}, user);
  std::error_code error;
  std::filesystem::remove_all(folder, error);
}

}  // namespace

Cluster& Cluster::Shared() {
  static Cluster cluster;
  return cluster;
}

bool Cluster::Run(const std::vector<std::string>& args) { return Spawn(args, asPostgres_ ? PostgresUser() : nullptr) == 0; }

Cluster::Cluster() : bin_(ServerBinaries()) {
  if (bin_.empty()) {
    ADD_FAILURE() << "no PostgreSQL server binaries under /usr/lib/postgresql (scripts/setup installs them)";
    return;
  }
  char name[] = "/tmp/fleet-pg-XXXXXX";
  if (mkdtemp(name) == nullptr) {
    ADD_FAILURE() << "no temporary folder for the cluster";
    return;
  }
  folder_ = name;
  const struct passwd* user = PostgresUser();
  asPostgres_ = user != nullptr;
  if (geteuid() == 0 && user == nullptr) ADD_FAILURE() << "running as root, but there is no postgres user";
  // mkdtemp makes the folder for its creator alone, so postgres could not enter it without this.
  if (user != nullptr && chown(name, user->pw_uid, user->pw_gid) != 0) ADD_FAILURE() << "cannot give the folder to postgres";

  // The watchdog stops the server and removes the folder once our end of its pipe closes: when
  // this program ends, or dies.
  int pipeEnds[2];
  if (pipe(pipeEnds) == 0) {
    const pid_t watchdog = fork();
    if (watchdog == 0) {
      // The child's own copy of the write end would keep the read below from ever seeing end of
      // file.
      close(pipeEnds[1]);
      char byte;
      while (read(pipeEnds[0], &byte, 1) > 0) {
      }
      StopAndRemove(bin_, folder_, user);
      _exit(0);
    }
    close(pipeEnds[0]);
    // Without this the server, which outlives pg_ctl, would inherit the write end and hold the
    // pipe open after the tests had died.
    fcntl(pipeEnds[1], F_SETFD, FD_CLOEXEC);
    watchdog_ = pipeEnds[1];
    watchdogPid_ = watchdog;
  }

  if (!Run({bin_ + "/initdb", "-D", folder_ + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8",
            "--locale=C", "--no-sync"})) {
    ADD_FAILURE() << "initdb failed in " << folder_;
    return;
  }
  // The password role is refused without its password; every other role is trusted, on the
  // socket only.
  const std::string hba = folder_ + "/data/pg_hba.conf";
  // PostgreSQL applies the first line that matches, so the password role must stand before the
  // line for all.
  std::ofstream(hba, std::ios::trunc) << "local all " << kPasswordRole << " scram-sha-256\nlocal all all trust\n";
  StartServer();
  Query("postgres", std::string("CREATE ROLE ") + kPasswordRole + " LOGIN PASSWORD '" + kPassword + "'");
}

Cluster::~Cluster() {
  if (watchdog_ >= 0) {
    close(watchdog_);
    int status = 0;
    // Waiting here means the folder's removal has been attempted before the program exits.
    waitpid(watchdogPid_, &status, 0);
  }
}

void Cluster::StartServer() {
  // fsync off: a throwaway cluster need not survive a power cut, and the tests run faster.
  if (!Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-l", folder_ + "/server.log", "-w", "-t", "60", "-o",
            "-k " + folder_ + " -c listen_addresses= -c fsync=off -c max_connections=60", "start"})) {
    ADD_FAILURE() << "the cluster in " << folder_ << " did not start; see its server.log";
  }
}

void Cluster::StopServer() {
  if (!Run({bin_ + "/pg_ctl", "-D", folder_ + "/data", "-m", "immediate", "-w", "stop"})) {
    ADD_FAILURE() << "the cluster in " << folder_ << " did not stop";
  }
}

std::string Cluster::Url(const std::string& database, const std::string& user, const std::string& password) const {
  // No host stands before the slash; libpq takes a host parameter starting with a slash as the
  // socket's folder, the one given to the server with -k.
  return "postgresql://" + user + (password.empty() ? "" : ":" + password) + "@/" + database + "?host=" + folder_;
}

std::string Cluster::NewDatabase(const std::string& owner) {
  // Process 4242 gets fleet_4242_1, then fleet_4242_2.
  lastDatabase_ = "fleet_" + std::to_string(getpid()) + "_" + std::to_string(++databases_);
  Query("postgres", "CREATE DATABASE " + lastDatabase_ + " OWNER " + owner);
  return Url(lastDatabase_);
}

// Opens a connection for each call and returns the first column only, one row per line; a NULL
// reads as empty, and so does a command without rows.
std::string Cluster::Query(const std::string& database, const std::string& sql) {
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection(PQconnectdb(Url(database).c_str()), PQfinish);
  if (PQstatus(connection.get()) != CONNECTION_OK) {
    ADD_FAILURE() << "cannot connect to " << database << ": " << PQerrorMessage(connection.get());
    return "";
  }
  std::unique_ptr<PGresult, void (*)(PGresult*)> result(PQexec(connection.get(), sql.c_str()), PQclear);
  const ExecStatusType status = PQresultStatus(result.get());
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    ADD_FAILURE() << sql << ": " << PQresultErrorMessage(result.get());
    return "";
  }
  std::string rows;
  for (int row = 0; row < PQntuples(result.get()); ++row) {
    rows += (row ? "\n" : "") + std::string(PQgetvalue(result.get(), row, 0));
  }
  return rows;
}

}  // namespace pg_test
