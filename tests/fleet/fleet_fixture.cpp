/*
 * Runs fleet commands for the tests in this process, in a forked child, as another user, or in a
 * child killed partway, and builds the reports and stores those commands work on. Reports come
 * from fake adapters, one per card, whose capabilities are turned into candidate lines. Forked
 * children report back through pipes and exit statuses, and ExitOf reaps each one, so a child's id
 * is good for one call. A store is known by its location string alone, and its form decides
 * whether SQL goes to SQLite or to the shared PostgreSQL cluster.
 */
#include "tests/fleet/fleet_fixture.h"

#include <signal.h>

#include <sqlite3.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fleet/postgres_store.h"
#include "fleet/server_store.h"
#include "tests/fleet/pg_cluster.h"
#include "tests/report_text.h"

namespace fleet_test {

namespace {

// The tests link the server store in rather than load the program's part, so that they reach
// its hooks; server_part.sh runs the program and its part.
const bool kServerStoreLinked = (fleet::openServerStore = fleet::OpenPostgresStore, true);

void SqliteSql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  char* message = nullptr;
  // Opened without the create flag, so a wrong path fails here instead of quietly making an empty
  // database.
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    // A failed open leaves no message from exec, so the connection's own error text stands in.
    ADD_FAILURE() << sql << ": " << (message ? message : sqlite3_errmsg(db));
  }
  // Freeing a null message does nothing, and the handle needs closing even when the open failed.
  sqlite3_free(message);
  sqlite3_close(db);
}

// The database a cluster URL names: postgresql://user@/DATABASE?host=...
void PostgresSql(const std::string& url, const std::string& sql) {
  const size_t start = url.find("@/") + 2;
  pg_test::Cluster::Shared().Query(url.substr(start, url.find('?') - start), sql);
}

}  // namespace

// Listing the kinds touches no cluster; that happens only when a PostgreSQL location or statement
// is asked for.
const std::vector<StoreKind>& StoreKinds() {
  static const std::vector<StoreKind> kinds = {
      {"SQLite", [](const std::string& folder) { return folder + "/fleet.db"; }, SqliteSql},
      {"PostgreSQL", [](const std::string&) { return pg_test::Cluster::Shared().NewDatabase(); },
       PostgresSql},
  };
  return kinds;
}

namespace {

// CandidateLinesOf counts these two formats as a literal 2, so a change here must be made there
// too.
const D3DFORMAT kBackBuffers[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};

void AddDevice(report_text::ReportBuilder& report, UINT ordinal, D3DDEVTYPE type,
               const Card& card) {
  // The high byte is the major version and the low byte the minor: 0x300 gives 3 and 0.
  const D3DCAPS9 caps = report_text::Caps(ordinal, type, D3DVS_VERSION(card.vertexShader >> 8, card.vertexShader & 0xFF),
                                          D3DPS_VERSION(card.pixelShader >> 8, card.pixelShader & 0xFF));
  const DWORD kinds[] = {D3DCREATE_HARDWARE_VERTEXPROCESSING, D3DCREATE_SOFTWARE_VERTEXPROCESSING};
  for (const DWORD flags : kinds) {
    for (const D3DFORMAT backBuffer : kBackBuffers) {
      report.Candidate(caps, flags, D3DFMT_X8R8G8B8, backBuffer);
    }
    // The 10-bit back buffer is paired with a display format of its own kind, not with X8R8G8B8.
    if (card.a2r10) report.Candidate(caps, flags, D3DFMT_A2R10G10B10, D3DFMT_A2R10G10B10);
  }
}

}  // namespace

// Mirrors the loops of AddDevice: devices, times two vertex processing kinds, times back buffers.
// A plain card gives 1 * 2 * 2 = 4, one with both options 2 * 2 * 3 = 12.
size_t CandidateLinesOf(const Card& card) {
  return (card.withRef ? 2 : 1) * 2 * (2 + (card.a2r10 ? 1 : 0));
}

std::string BuildReport(const std::string& computer, const std::vector<Card>& cards) {
  fake::Machine machine;
  for (const Card& card : cards) {
    // Counted before the adapter is added, so the first card gets DISPLAY1.
    const std::string device = "\\\\.\\DISPLAY" + std::to_string(machine.adapters.size() + 1);
    machine.AddAdapter().Named(card.description, card.driver, device.c_str());
  }
  fake::Direct3D9 runtime(machine);
  report_text::ReportBuilder report(computer, true);
  report.Adapters(runtime);
  for (size_t i = 0; i < cards.size(); ++i) {
    // Adapters were added in card order, so a card's index is also its adapter ordinal.
    AddDevice(report, static_cast<UINT>(i), D3DDEVTYPE_HAL, cards[i]);
    if (!cards[i].withRef) continue;
    Card ref = cards[i];
    // Changes a copy, so the HAL device keeps its shaders; zero means REF shares them.
    if (ref.refShader != 0) ref.vertexShader = ref.pixelShader = ref.refShader;
    AddDevice(report, static_cast<UINT>(i), D3DDEVTYPE_REF, ref);
  }
  return report.text();
}

std::string StoreSql(const std::string& store, const std::string& sql) {
  const std::string scheme = "postgresql://";
  if (store.compare(0, scheme.size(), scheme) == 0) {
    // postgresql://USER@/DATABASE?host=FOLDER, as the cluster writes it.
    const size_t start = store.find("@/") + 2;
    return pg_test::Cluster::Shared().Query(store.substr(start, store.find('?') - start), sql);
  }
  sqlite3* db = nullptr;
  std::string rows;
  EXPECT_EQ(SQLITE_OK, sqlite3_open(store.c_str(), &db));
  char* error = nullptr;
  // A capture-free lambda converts to the C callback SQLite wants, so the result string travels
  // through the void pointer. NULL becomes an empty line, and returning 0 keeps the rows coming.
  const auto row = [](void* out, int, char** values, char**) {
    *static_cast<std::string*>(out) += std::string(values[0] ? values[0] : "") + "\n";
    return 0;
  };
  EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), row, &rows, &error)) << (error ? error : "") << sql;
  sqlite3_free(error);
  sqlite3_close(db);
  // Rows "a" and "b" come back as "a\nb", with no newline at the end.
  if (!rows.empty()) rows.pop_back();
  return rows;
}

pid_t FleetInChild(const std::vector<std::string>& args, int start) {
  const pid_t child = fork();
  if (child != 0) return child;
  char go;
  // Blocks until the parent releases it; the byte is consumed, so each child needs its own.
  if (read(start, &go, 1) != 1) _exit(3);
  fleet::Output output;
  const int status = fleet::RunFleet(args, output);
  if (status != 0) std::fputs(output.err.c_str(), stderr);
  // Leaves without running the exit handlers and destructors inherited from the test process.
  _exit(status);
}

std::string KilledWhenStopped(const std::vector<std::string>& args, const std::function<void(int stopped)>& arm) {
  int stopped[2], said[2];
  if (pipe(stopped) != 0 || pipe(said) != 0) {
    ADD_FAILURE() << "no pipe";
    return "";
  }
  const pid_t child = fork();
  if (child == 0) {
    arm(stopped[1]);
    fleet::Output output;
    // Passes output on as it is produced, since text kept in the child's memory would be lost when
    // it is killed.
    output.send = [&](const std::string& out, const std::string&) {
      if (write(said[1], out.data(), out.size()) != static_cast<ssize_t>(out.size())) _exit(7);
    };
    fleet::RunFleet(args, output);
    _exit(6);  // never reached: the child stops
  }
  // With the parent's write ends closed, a child that dies early makes the reads below return 0
  // instead of hanging.
  close(stopped[1]);
  close(said[1]);
  char signal;
  EXPECT_EQ(1, read(stopped[0], &signal, 1)) << "the child ended before it stopped";
  close(stopped[0]);
  EXPECT_EQ(0, kill(child, SIGKILL));
  // 128 + 9 = 137 shows that the kill ended the child, not one of its own exits with 6 or 7.
  EXPECT_EQ(128 + SIGKILL, ExitOf(child));
  std::string told;
  char buffer[4096];
  // What the child wrote stays in the pipe after its death, so it can be read to the end here.
  for (ssize_t got; (got = read(said[0], buffer, sizeof(buffer))) > 0;) told.append(buffer, static_cast<size_t>(got));
  close(said[0]);
  return told;
}

void AtOnce(const std::vector<std::vector<std::string>>& adds) {
  int start[2];
  ASSERT_EQ(0, pipe(start));
  std::vector<pid_t> adders;
  for (const auto& args : adds) adders.push_back(FleetInChild(args, start[0]));
  // One byte per child, written in one go once all are forked: three adds send "ggg".
  const std::string go(adds.size(), 'g');
  ASSERT_EQ(static_cast<ssize_t>(go.size()), write(start[1], go.data(), go.size()));
  close(start[0]);
  close(start[1]);
  for (const pid_t adder : adders) EXPECT_EQ(0, ExitOf(adder));
}

Outcome FleetAs(uid_t user, const std::vector<std::string>& args) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return {-1, "", "no pipe"};
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    // Groups go first, because after setuid the process no longer has the right to change them.
    if (getuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(3);
    fleet::Output output;
    const int status = fleet::RunFleet(args, output);
    const std::string text = output.out + "\n--\n" + output.err;
    if (write(pipeEnds[1], text.data(), text.size()) != static_cast<ssize_t>(text.size())) _exit(3);
    _exit(status);
  }
  close(pipeEnds[1]);
  std::string text;
  char buffer[4096];
  // Reads to the end before waiting, as a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  close(pipeEnds[0]);
  const int status = ExitOf(child);
  const size_t cut = text.find("\n--\n");
  // Without the separator the child ended before writing its result, so its status tells the
  // story.
  if (cut == std::string::npos) return {status, text, ""};
  return {status, text.substr(0, cut), text.substr(cut + 4)};
}

int ExitOf(pid_t child) {
  int status = 0;
  // Fails with -1 for an id that is not a child or was already reaped.
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void FleetTest::SetUp() {
  // A writable array, because mkdtemp replaces the X's in place.
  char name[] = "/tmp/fleet-test-XXXXXX";
  ASSERT_NE(nullptr, mkdtemp(name));
  folder_ = name;
}

void FleetTest::TearDown() { std::filesystem::remove_all(folder_); }

std::string FleetTest::Write(const std::string& name, const std::string& text) {
  const std::string path = Path(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // Binary mode keeps line endings as given, and the temporary stream closes at the end of the
  // statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Output gathered before an escaped exception is still returned, with status -1. The arguments
// must not be empty, as the failure message names the first.
Outcome FleetTest::Fleet(const std::vector<std::string>& args) {
  fleet::Output output;
  Outcome run;
  // Whatever the store holds, the command tells trouble; nothing escapes it.
  try {
    run.status = fleet::RunFleet(args, output);
  } catch (const std::exception& escaped) {
    ADD_FAILURE() << args[0] << " let an exception escape: " << escaped.what();
    run.status = -1;
  }
  run.out = output.out;
  run.err = output.err;
  return run;
}

nlohmann::json FleetTest::FleetJson(const std::vector<std::string>& args) {
  const Outcome run = Fleet(args);
  // Anything on the error stream fails the test, even when the JSON parses.
  EXPECT_EQ("", run.err);
  return nlohmann::json::parse(run.out);
}

void FleetStoreTest::SetUp() {
  // The folder must exist first, because the SQLite location is built from it.
  FleetTest::SetUp();
  store_ = GetParam().location(folder_);
}

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info) {
  return info.param.name;
}

void PrintTo(const StoreKind& kind, std::ostream* os) { *os << kind.name; }

}  // namespace fleet_test
