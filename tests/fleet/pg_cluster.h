#pragma once

// A throwaway PostgreSQL cluster for the tests: initdb and pg_ctl in a temporary folder, the
// server listening on a Unix socket in that folder and on no TCP port, run as the `postgres`
// user when the tests run as root. Started on a test program's first use and stopped when the
// program ends; a watchdog process stops it and removes the folder should the program die.

#include <string>
#include <vector>

namespace pg_test {

class Cluster {
 public:
  // The test program's cluster, started on first use (a test that cannot start it fails, with
  // the reason).
  static Cluster& Shared();

  const std::string& folder() const { return folder_; }
  // A connection URL on the cluster's socket.
  std::string Url(const std::string& database, const std::string& user = "postgres",
                  const std::string& password = "") const;
  // A new, empty database, owned by `owner`; its URL as the superuser.
  std::string NewDatabase(const std::string& owner = "postgres");
  std::string LastDatabase() const { return lastDatabase_; }

  // Runs `sql` as the superuser in `database`: the first column of every row, one a line. A
  // statement that fails fails the test.
  std::string Query(const std::string& database, const std::string& sql);

  // The server stopped at once, as a crash would; and started again on the same folder.
  void StopServer();
  void StartServer();

  // A role that logs in with a password only (every other role is trusted on the socket).
  static constexpr const char* kPasswordRole = "tester";
  static constexpr const char* kPassword = "right-secret";

  ~Cluster();

 private:
  Cluster();
  bool Run(const std::vector<std::string>& args);

  std::string bin_, folder_, lastDatabase_;
  int watchdog_ = -1;     // our end of the watchdog's pipe
  int watchdogPid_ = -1;
  int databases_ = 0;
  bool asPostgres_ = false;
};

}  // namespace pg_test
