#include "fleet/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <chrono>
#include <thread>
#include <map>
#include <optional>
#include <utility>

#include "fleet/fleet_schema.h"
#include "fleet/known_ids.h"

namespace fleet {

void (*sqliteAddStepHook)(const char* step) = nullptr;

namespace {

void Step(const char* step) {
  if (sqliteAddStepHook != nullptr) sqliteAddStepHook(step);
}

// SQLite's message for the last failure and, where the system beneath it failed, the system's
// reason: "disk I/O error (No space left on device)" for a full disk, not the bare words.
std::string ErrorText(sqlite3* db) {
  std::string text = sqlite3_errmsg(db);
  const int primary = sqlite3_extended_errcode(db) & 0xFF;
  const int error = sqlite3_system_errno(db);
  if ((primary == SQLITE_IOERR || primary == SQLITE_FULL || primary == SQLITE_CANTOPEN) && error != 0) {
    text += " (" + std::string(std::strerror(error)) + ")";
  }
  return text;
}

// One prepared statement, reset after every use.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& path, const char* sql) : db_(db), path_(path) {
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement_, nullptr) !=
        SQLITE_OK) {
      throw StoreError(path + ": " + ErrorText(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int index, int64_t value) {
    Check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  Statement& BindText(int index, const std::string& value) {
    Check(sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  // Report text is bytes in the writing machine's code page.
  Statement& BindBytes(int index, const std::string& value) {
    Check(sqlite3_bind_blob(statement_, index, value.data(), static_cast<int>(value.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }

  // True while there is a row.
  bool Next() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) return true;
    if (result == SQLITE_DONE) {
      Reset();
      return false;
    }
    const std::string message = ErrorText(db_);
    Reset();
    throw StoreError(path_ + ": " + message);
  }
  void Run() {
    while (Next()) {
    }
  }
  void Reset() {
    sqlite3_reset(statement_);
    sqlite3_clear_bindings(statement_);
  }

  int64_t Int(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string Text(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return data ? std::string(static_cast<const char*>(data), static_cast<size_t>(size))
                : std::string();
  }
  // The column's bytes, valid until the next step.
  std::string_view View(int column) const {
    const void* data = sqlite3_column_blob(statement_, column);
    return data ? std::string_view(static_cast<const char*>(data), static_cast<size_t>(sqlite3_column_bytes(statement_, column)))
                : std::string_view();
  }
  bool IsNull(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

 private:
  void Check(int result) {
    if (result != SQLITE_OK) throw StoreError(path_ + ": " + ErrorText(db_));
  }
  sqlite3* db_;
  const std::string& path_;
  sqlite3_stmt* statement_ = nullptr;
};

const SchemaTypes kSqliteTypes = {"INTEGER PRIMARY KEY", "INTEGER", "BLOB"};

class SqliteStore : public FleetStore {
 public:
  SqliteStore(const std::string& path, bool create);
  ~SqliteStore() override;

  AddOutcome Add(const NewReport& report) override;
  void BeginGroup() override;
  AddOutcome AddToGroup(const NewReport& report) override;
  void CommitGroup() override;
  void AbandonGroup() noexcept override;
  std::vector<MachineEntry> Machines() override;
  std::vector<StoredReport> Reports(const std::string& machine) override;
  std::vector<StoredReport> ReportsFrom(const std::string& source) override;
  std::vector<StoredReport> AllReports() override;
  // The reports a statement of one parameter (bytes) selects, in the columns ReportRow reads.
  std::vector<StoredReport> ReportsWhere(const char* sql, const std::string& value);
  std::vector<ProfileUse> ProfileUses() override;
  std::vector<StoredAdapter> Adapters() override;
  std::vector<Profile> Profiles(const std::vector<int64_t>& ids) override;
  std::vector<StoredSet> CandidateSets(const std::vector<int64_t>& ids) override;
  void BeginRead() override;
  void EndRead() noexcept override;

 private:
  void Open(const std::string& uri, int flags);
  void Close();
  void BringUpToDate();
  void Exec(const std::string& sql);
  void SwitchToWal();
  // The schema version written in the store; 0 for an empty database.
  int SchemaVersion();
  // Creates the tables in an empty database, or brings a store of an earlier schema up to this
  // one.
  void Prepare();
  bool IdentityChanged(int64_t currentReport, int64_t profile);
  Statement& Prepared(const char* sql);
  int64_t MachineId(const std::string& name, int64_t& currentReport);
  int64_t AdapterId(const AdapterIdentity& adapter);
  int64_t SetId(const CandidateSet& set);
  int64_t ProfileId(const NewReport& report);
  void MakeCurrent(int64_t machine, int64_t currentReport, int64_t report, int64_t profile,
                   const std::string& date);
  AddOutcome AddInTransaction(const NewReport& report);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
  KnownIds known_;  // the batch's adapters, sets and profiles
  // Why the open group's transaction is gone: SQLite undoes a whole transaction on some errors
  // (a full disk, an I/O error, no memory), so the reports added before the failing one are
  // undone too, and nothing more may be added to the group.
  std::string groupLost_;
};

namespace {

// The name SQLite is given for a store's path: a URI of this program's own making, every byte of
// the path but the plainest encoded, so that nothing in the name is ever read as a URI, as its
// options or as ":memory:"; the only options are ours.
std::string UriOf(const std::string& path, const std::string& options) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : std::filesystem::absolute(path).string()) {
    if (std::isalnum(c) || std::strchr("/-._~", c) != nullptr) {
      uri += static_cast<char>(c);
    } else {
      uri += {'%', kHex[c >> 4], kHex[c & 15]};
    }
  }
  return options.empty() ? uri : uri + "?" + options;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::absolute(path).parent_path();
  return folder.empty() ? "/" : folder.string();
}

// How a query opens the store. Only read, and it must leave nothing that the store's owner cannot
// use: SQLite reads a WAL store through its log (-wal) and the log's index (-shm), and makes
// either when it is missing, owned by whoever reads. Where this user may not write the store,
// then, a missing log or index is not made: with no log, or an empty one, everything committed
// is in the store file, which is read as it is (immutable); a log of changes without its index,
// where the index may not be made, cannot be read, and the message says why.
std::string ReadOptions(const std::string& path) {
  const std::string wal = path + "-wal", shm = path + "-shm";
  if (Exists(wal) && Exists(shm)) return "mode=ro";
  int why = 0;
  if (access(path.c_str(), W_OK) != 0 || access(FolderOf(path).c_str(), W_OK) != 0) why = errno;
  if (why == 0) return "mode=ro";
  struct stat log;
  if (stat(wal.c_str(), &log) != 0 || log.st_size == 0) return "mode=ro&immutable=1";
  throw StoreError(path + ": cannot be read by this user: its log " + wal +
                   " holds changes not yet in the store file, and the log's index " + shm +
                   " is missing and may not be made here (" + std::strerror(why) +
                   "); a user who may write the store settles it with any command");
}

// Before an add: a log or an index that this user may not write (left by someone who only read
// the store, with an earlier version) would fail every add with "attempt to write a readonly
// database".
void CheckWritableCompanions(const std::string& path) {
  for (const std::string& companion : {path + "-wal", path + "-shm"}) {
    struct stat info;
    if (stat(companion.c_str(), &info) != 0 || access(companion.c_str(), W_OK) == 0) continue;
    throw StoreError(path + ": cannot be added to by this user: " + companion +
                     " may not be written (it belongs to user " + std::to_string(info.st_uid) +
                     "); its owner or an administrator may remove " + path + "-wal and " + path +
                     "-shm once nobody uses the store, if " + path + "-wal is empty");
  }
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path, bool create) : path_(path) {
  struct stat info;
  const bool exists = stat(path.c_str(), &info) == 0;
  if (!create && !exists) throw StoreError(path + ": no such store");
  // SQLite would open a device or a folder and make its journal beside it (in /dev, say).
  if (exists && !S_ISREG(info.st_mode)) {
    throw StoreError(path + ": not a store file (" +
                     (S_ISDIR(info.st_mode) ? "a folder" : "a device, pipe or socket") + ")");
  }
  if (create) CheckWritableCompanions(path);
  Open(create ? UriOf(path, "") : UriOf(path, ReadOptions(path)),
       (create ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY));
  try {
    // Read before anything is written: a store of a newer schema, or a database of something
    // else, is left exactly as it is.
    int version = SchemaVersion();
    if (version == 0 && !create) throw StoreError(path + ": an empty database, not a store yet");
    if (!create) {
      if (version < kSchemaVersion) BringUpToDate();
      return;
    }
    // The log and its index stay when the last adder closes, made by the store's owner with the
    // store's permissions: a reader then finds them and makes nothing of its own.
    int persist = 1;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_PERSIST_WAL, &persist);
    SwitchToWal();
    // In WAL mode with NORMAL a killed process loses nothing it committed; a power cut can lose
    // the last commits, never part of a report.
    Exec("PRAGMA synchronous=NORMAL");
    // Each report's savepoint journals the pages it changes until it is released; kept in memory
    // that journal costs no system call (in a temporary file it cost two writes a page).
    Exec("PRAGMA temp_store=MEMORY");
    if (version < kSchemaVersion) Prepare();
  } catch (...) {
    Close();
    throw;
  }
}

void SqliteStore::Open(const std::string& uri, int flags) {
  if (sqlite3_open_v2(uri.c_str(), &db_, flags | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
    const std::string message = db_ ? ErrorText(db_) : "out of memory";
    Close();
    throw StoreError(path_ + ": " + message);
  }
  sqlite3_busy_timeout(db_, kSqliteBusyTimeoutMs);
}

void SqliteStore::Close() {
  statements_.clear();
  sqlite3_close(db_);
  db_ = nullptr;
}

// A query finds a store of an earlier schema: it is brought up to this one as an add would (by a
// connection that may write it), then read.
void SqliteStore::BringUpToDate() {
  Close();
  try {
    SqliteStore writer(path_, true);
  } catch (const StoreError& error) {
    throw StoreError(std::string(error.what()) + " (the store is of an earlier schema, read once it is brought up to " +
                     std::to_string(kSchemaVersion) + " by a user who may write it)");
  }
  Open(UriOf(path_, ReadOptions(path_)), SQLITE_OPEN_READONLY);
}

SqliteStore::~SqliteStore() { Close(); }

void SqliteStore::Exec(const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    sqlite3_free(message);
    throw StoreError(path_ + ": " + ErrorText(db_));
  }
}

// Changing the journal mode needs the file to itself, and SQLite answers "busy" at once, without
// waiting, while another adder is creating the store or switching it too: so wait here.
void SqliteStore::SwitchToWal() {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSqliteBusyTimeoutMs);
  for (;;) {
    const int result = sqlite3_exec(db_, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    if (result == SQLITE_OK) return;
    if (result != SQLITE_BUSY || std::chrono::steady_clock::now() > giveUp) {
      throw StoreError(path_ + ": " + ErrorText(db_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int SqliteStore::SchemaVersion() {
  Statement tables(db_, path_,
                   "SELECT count(*), coalesce(sum(name = 'fleet_meta'), 0) FROM sqlite_master");
  tables.Next();
  const int64_t count = tables.Int(0), meta = tables.Int(1);
  tables.Reset();
  if (count == 0) return 0;
  if (meta == 0) throw StoreError(path_ + ": a database, but not a capscout-fleet store");
  Statement read(db_, path_, "SELECT key, value FROM fleet_meta");
  std::string kind, schema;
  while (read.Next()) {
    if (read.Text(0) == "kind") kind = read.Text(1);
    if (read.Text(0) == "schema") schema = read.Text(1);
  }
  return CheckedSchema(path_, kind, schema);
}

// Two adders may both find the file empty, or of an earlier schema: the write lock decides which
// creates or migrates it.
void SqliteStore::Prepare() {
  Exec("BEGIN IMMEDIATE");
  try {
    const int version = SchemaVersion();
    if (version == 0) {
      for (const std::string& sql : SchemaStatements(kSqliteTypes)) Exec(sql);
    } else if (version < kSchemaVersion) {
      for (const std::string& sql : MigrationStatements(version, kSqliteTypes)) Exec(sql);
    }
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Kept only once prepared: a statement that fails to prepare (a table altered under the store)
// leaves no empty entry behind for the rollback to reset.
Statement& SqliteStore::Prepared(const char* sql) {
  const auto found = statements_.find(sql);
  if (found != statements_.end()) return *found->second;
  auto statement = std::make_unique<Statement>(db_, path_, sql);
  return *statements_.emplace(sql, std::move(statement)).first->second;
}

int64_t SqliteStore::MachineId(const std::string& name, int64_t& currentReport) {
  Prepared("INSERT INTO machines (name) VALUES (?) ON CONFLICT DO NOTHING").BindBytes(1, name).Run();
  Statement& find = Prepared("SELECT id, current_report FROM machines WHERE name = ?");
  find.BindBytes(1, name);
  if (!find.Next()) throw StoreError(path_ + ": the machine row went missing");
  const int64_t id = find.Int(0);
  currentReport = find.IsNull(1) ? 0 : find.Int(1);
  find.Reset();
  return id;
}

int64_t SqliteStore::AdapterId(const AdapterIdentity& adapter) {
  const std::string key = KnownIds::AdapterKey(adapter);
  if (const auto known = known_.Find(KnownIds::kAdapter, key)) return *known;
  Prepared("INSERT INTO adapters (description, driver, device_name) VALUES (?, ?, ?) "
           "ON CONFLICT DO NOTHING")
      .BindBytes(1, adapter.description)
      .BindBytes(2, adapter.driver)
      .BindBytes(3, adapter.deviceName)
      .Run();
  Statement& find =
      Prepared("SELECT id FROM adapters WHERE description = ? AND driver = ? AND device_name = ?");
  find.BindBytes(1, adapter.description).BindBytes(2, adapter.driver).BindBytes(3, adapter.deviceName);
  if (!find.Next()) throw StoreError(path_ + ": the adapter row went missing");
  const int64_t id = find.Int(0);
  find.Reset();
  known_.Add(KnownIds::kAdapter, key, id);
  return id;
}

// Sets are found through their hash; the lines decide, so two sets that share a hash stay two.
int64_t SqliteStore::SetId(const CandidateSet& set) {
  if (const auto known = known_.Find(KnownIds::kSet, set.hash, set.lines)) return *known;
  Statement& find = Prepared("SELECT id, lines FROM candidate_sets WHERE hash = ?");
  find.Bind(1, static_cast<int64_t>(set.hash));
  int64_t id = 0;
  while (id == 0 && find.Next()) {
    if (find.Text(1) == set.lines) id = find.Int(0);
  }
  find.Reset();
  if (id == 0) {
    Prepared("INSERT INTO candidate_sets (hash, lines) VALUES (?, ?)")
        .Bind(1, static_cast<int64_t>(set.hash))
        .BindBytes(2, set.lines)
        .Run();
    id = sqlite3_last_insert_rowid(db_);
  }
  known_.Add(KnownIds::kSet, set.hash, set.lines, id);
  return id;
}

int64_t SqliteStore::ProfileId(const NewReport& report) {
  std::vector<std::pair<uint32_t, int64_t>> adapters;
  for (const ReportAdapter& adapter : report.adapters) {
    adapters.push_back({adapter.ordinal, AdapterId(adapter.identity)});
  }
  Step("adapters");
  std::vector<ProfileSet> sets;
  for (const CandidateSet& set : report.candidates) sets.push_back({set.ordinal, SetId(set)});
  Step("sets");

  const std::string key = ProfileKey(adapters, sets);
  if (const auto known = known_.Find(KnownIds::kProfile, key)) return *known;
  Statement& find = Prepared("SELECT id FROM profiles WHERE key = ?");
  find.BindText(1, key);
  if (find.Next()) {
    const int64_t id = find.Int(0);
    find.Reset();
    known_.Add(KnownIds::kProfile, key, id);
    return id;
  }
  Prepared("INSERT INTO profiles (key) VALUES (?)").BindText(1, key).Run();
  const int64_t id = sqlite3_last_insert_rowid(db_);
  known_.Add(KnownIds::kProfile, key, id);
  for (size_t i = 0; i < adapters.size(); ++i) {
    Prepared("INSERT INTO profile_adapters (profile_id, position, ordinal, adapter_id) "
             "VALUES (?, ?, ?, ?)")
        .Bind(1, id)
        .Bind(2, static_cast<int64_t>(i))
        .Bind(3, adapters[i].first)
        .Bind(4, adapters[i].second)
        .Run();
  }
  for (const ProfileSet& set : sets) {
    Prepared("INSERT INTO profile_sets (profile_id, ordinal, set_id) VALUES (?, ?, ?)")
        .Bind(1, id)
        .Bind(2, set.ordinal)
        .Bind(3, set.set)
        .Run();
  }
  return id;
}

// The machine's current report is its latest by date, and of one date the one added last.
void SqliteStore::MakeCurrent(int64_t machine, int64_t currentReport, int64_t report,
                              int64_t profile, const std::string& date) {
  int64_t oldProfile = 0;
  if (currentReport != 0) {
    Statement& current = Prepared("SELECT date, profile_id FROM reports WHERE id = ?");
    current.Bind(1, currentReport);
    if (!current.Next()) throw StoreError(path_ + ": a machine's current report went missing");
    const bool newer = current.Text(0) <= date;
    oldProfile = current.Int(1);
    current.Reset();
    if (!newer) return;
    Prepared("UPDATE profiles SET machines = machines - 1 WHERE id = ?").Bind(1, oldProfile).Run();
  }
  Prepared("UPDATE profiles SET machines = machines + 1 WHERE id = ?").Bind(1, profile).Run();
  Prepared("UPDATE machines SET current_report = ? WHERE id = ?").Bind(1, report).Bind(2, machine).Run();
}

bool SqliteStore::IdentityChanged(int64_t currentReport, int64_t profile) {
  static const std::string sql = IdentityChangeQuery("?1", "?2");
  Statement& changed = Prepared(sql.c_str());
  changed.Bind(1, currentReport).Bind(2, profile);
  const bool result = changed.Next() && changed.Int(0) != 0;
  changed.Reset();
  return result;
}

AddOutcome SqliteStore::AddInTransaction(const NewReport& report) {
  int64_t currentReport = 0;
  const int64_t machine = MachineId(report.machine, currentReport);
  Step("machine");
  const int64_t profile = ProfileId(report);
  Step("profile");
  const int64_t changedFrom = currentReport != 0 && IdentityChanged(currentReport, profile) ? currentReport : 0;

  Statement& insert = Prepared(
      "INSERT INTO reports (machine_id, date, computer_name, source, profile_id, codepage, note,"
      " identity_change_from) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
  insert.Bind(1, machine)
      .BindText(2, report.date)
      .BindBytes(3, report.computerName)
      .BindBytes(4, report.source)
      .Bind(5, profile)
      .BindText(6, report.codepage)
      .BindBytes(7, report.note);
  if (changedFrom != 0) insert.Bind(8, changedFrom);
  insert.Run();
  if (sqlite3_changes(db_) == 0) {
    Statement& find = Prepared(
        "SELECT id FROM reports WHERE machine_id = ? AND date = ? AND computer_name = ? AND "
        "profile_id = ?");
    find.Bind(1, machine).BindText(2, report.date).BindBytes(3, report.computerName).Bind(4, profile);
    if (!find.Next()) throw StoreError(path_ + ": the report row went missing");
    const AddOutcome outcome{AddResult::AlreadyStored, find.Int(0)};
    find.Reset();
    return outcome;
  }
  const int64_t id = sqlite3_last_insert_rowid(db_);
  Step("report");
  Prepared("UPDATE profiles SET reports = reports + 1 WHERE id = ?").Bind(1, profile).Run();
  MakeCurrent(machine, currentReport, id, profile, report.date);
  Step("counts");
  return {AddResult::Added, id, changedFrom};
}

AddOutcome SqliteStore::Add(const NewReport& report) {
  BeginGroup();
  const AddOutcome outcome = [&] {
    try {
      return AddToGroup(report);
    } catch (...) {
      AbandonGroup();
      throw;
    }
  }();
  CommitGroup();
  return outcome;
}

// IMMEDIATE: the write lock is taken (or waited for) at the start, so two adders never deadlock
// upgrading their reads.
void SqliteStore::BeginGroup() {
  groupLost_.clear();
  Exec("BEGIN IMMEDIATE");
}

AddOutcome SqliteStore::AddToGroup(const NewReport& report) {
  CheckStorable(report);
  if (!groupLost_.empty()) throw StoreError(groupLost_);
  // Prepared once, as every statement of a report is: parsing them again cost as much as a lookup.
  Prepared("SAVEPOINT report").Run();
  try {
    const AddOutcome outcome = AddInTransaction(report);
    if (outcome.result == AddResult::AlreadyStored) {
      // Whatever the lookups inserted is unused; the store stays as it was.
      Prepared("ROLLBACK TO report").Run();
      known_.ReportUndone();
    } else {
      known_.ReportKept();
    }
    Prepared("RELEASE report").Run();
    return outcome;
  } catch (const StoreError& error) {
    for (auto& statement : statements_) statement.second->Reset();
    if (sqlite3_get_autocommit(db_) != 0) {
      // Undone with the whole group: a savepoint now would begin a transaction of its own.
      known_.ReportUndone();
      known_.GroupUndone();
      groupLost_ = error.what();
      throw;
    }
    sqlite3_exec(db_, "ROLLBACK TO report; RELEASE report", nullptr, nullptr, nullptr);
    known_.ReportUndone();
    throw;
  } catch (...) {
    for (auto& statement : statements_) statement.second->Reset();
    sqlite3_exec(db_, "ROLLBACK TO report; RELEASE report", nullptr, nullptr, nullptr);
    known_.ReportUndone();
    throw;
  }
}

void SqliteStore::CommitGroup() {
  if (!groupLost_.empty()) {
    const std::string why = groupLost_;
    AbandonGroup();
    throw StoreError(why);
  }
  try {
    Exec("COMMIT");
  } catch (...) {
    AbandonGroup();
    throw;
  }
  known_.GroupCommitted();
}

void SqliteStore::AbandonGroup() noexcept {
  groupLost_.clear();
  for (auto& statement : statements_) statement.second->Reset();
  sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  known_.GroupUndone();
}

// In WAL mode a read transaction sees the store as at its first read, however many adders
// commit after it.
void SqliteStore::BeginRead() { Exec("BEGIN"); }

void SqliteStore::EndRead() noexcept {
  for (auto& statement : statements_) statement.second->Reset();
  sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
}

namespace {

StoredReport ReportRow(const Statement& row, int first) {
  StoredReport report;
  report.id = row.Int(first);
  report.machine = row.Text(first + 1);
  report.date = row.Text(first + 2);
  report.computerName = row.Text(first + 3);
  report.source = row.Text(first + 4);
  report.profile = row.Int(first + 5);
  report.codepage = row.Text(first + 6);
  report.note = row.Text(first + 7);
  report.identityChangeFrom = row.IsNull(first + 8) ? 0 : row.Int(first + 8);
  return report;
}

// A list of ids as SQL: they are numbers this store handed out.
std::string IdList(const std::vector<int64_t>& ids) {
  std::string list;
  for (const int64_t id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
  return list;
}

}  // namespace

std::vector<MachineEntry> SqliteStore::Machines() {
  static const std::string sql = MachinesSelect();
  Statement& rows = Prepared(sql.c_str());
  std::vector<MachineEntry> machines;
  while (rows.Next()) {
    MachineEntry machine;
    machine.reports = static_cast<size_t>(rows.Int(0));
    machine.identityChanges = static_cast<size_t>(rows.Int(1));
    machine.current = ReportRow(rows, 2);
    machine.name = machine.current.machine;
    machines.push_back(std::move(machine));
  }
  return machines;
}

std::vector<StoredReport> SqliteStore::ReportsWhere(const char* sql, const std::string& value) {
  Statement& rows = Prepared(sql);
  rows.BindBytes(1, value);
  std::vector<StoredReport> reports;
  while (rows.Next()) reports.push_back(ReportRow(rows, 0));
  return reports;
}

std::vector<StoredReport> SqliteStore::Reports(const std::string& machine) {
  static const std::string sql = ReportsSelect(" WHERE m.name = ? ORDER BY r.date, r.id");
  return ReportsWhere(sql.c_str(), machine);
}

std::vector<StoredReport> SqliteStore::ReportsFrom(const std::string& source) {
  static const std::string sql = ReportsSelect(" WHERE r.source = ? ORDER BY r.id");
  return ReportsWhere(sql.c_str(), source);
}

std::vector<StoredReport> SqliteStore::AllReports() {
  static const std::string sql = ReportsSelect(" ORDER BY m.name, r.date, r.id");
  Statement& rows = Prepared(sql.c_str());
  std::vector<StoredReport> reports;
  while (rows.Next()) reports.push_back(ReportRow(rows, 0));
  return reports;
}

// One row a profile: its key holds its hardware's ids.
std::vector<ProfileUse> SqliteStore::ProfileUses() {
  Statement& rows = Prepared("SELECT id, machines, reports, key FROM profiles WHERE reports > 0");
  std::vector<ProfileUse> uses;
  while (rows.Next()) uses.push_back(ProfileUseRow(rows.Int(0), rows.Int(1), rows.Int(2), rows.View(3)));
  return uses;
}

std::vector<StoredAdapter> SqliteStore::Adapters() {
  Statement& rows = Prepared("SELECT id, description, driver, device_name FROM adapters");
  std::vector<StoredAdapter> adapters;
  while (rows.Next()) adapters.push_back({rows.Int(0), {rows.Text(1), rows.Text(2), rows.Text(3)}});
  return adapters;
}

std::vector<Profile> SqliteStore::Profiles(const std::vector<int64_t>& ids) {
  std::map<int64_t, Profile> profiles;
  for (const int64_t id : ids) profiles[id].id = id;
  static const std::string adaptersOf =
      "SELECT pa.profile_id, pa.ordinal, a.description, a.driver, a.device_name"
      " FROM profile_adapters AS pa JOIN adapters AS a ON a.id = pa.adapter_id WHERE pa.profile_id ";
  static const std::string setsOf = "SELECT profile_id, ordinal, set_id FROM profile_sets WHERE profile_id ";
  static const std::string oneAdapters = adaptersOf + "= ?1 ORDER BY pa.position";
  static const std::string oneSets = setsOf + "= ?1 ORDER BY ordinal";
  // One profile (an add's note asks for the one it tells of) through statements prepared once;
  // more through a list of their own.
  const bool one = ids.size() == 1;
  const std::string list = one ? "" : "IN (" + IdList(ids) + ")";
  std::optional<Statement> listAdapters, listSets;
  if (!one) {
    listAdapters.emplace(db_, path_, (adaptersOf + list + " ORDER BY pa.profile_id, pa.position").c_str());
    listSets.emplace(db_, path_, (setsOf + list + " ORDER BY profile_id, ordinal").c_str());
  }
  Statement& adapters = one ? Prepared(oneAdapters.c_str()).Bind(1, ids[0]) : *listAdapters;
  while (adapters.Next()) {
    profiles[adapters.Int(0)].adapters.push_back(
        {static_cast<uint32_t>(adapters.Int(1)),
         {adapters.Text(2), adapters.Text(3), adapters.Text(4)}});
  }
  Statement& sets = one ? Prepared(oneSets.c_str()).Bind(1, ids[0]) : *listSets;
  while (sets.Next()) {
    profiles[sets.Int(0)].sets.push_back({static_cast<uint32_t>(sets.Int(1)), sets.Int(2)});
  }
  std::vector<Profile> result;
  for (auto& entry : profiles) result.push_back(std::move(entry.second));
  return result;
}

std::vector<StoredSet> SqliteStore::CandidateSets(const std::vector<int64_t>& ids) {
  Statement rows(db_, path_,
                 ("SELECT id, lines FROM candidate_sets WHERE id IN (" + IdList(ids) +
                  ") ORDER BY id")
                     .c_str());
  std::vector<StoredSet> sets;
  while (rows.Next()) sets.push_back({rows.Int(0), rows.Text(1)});
  return sets;
}

}  // namespace

std::unique_ptr<FleetStore> OpenSqliteStore(const std::string& path, bool create) {
  return std::make_unique<SqliteStore>(path, create);
}

}  // namespace fleet
