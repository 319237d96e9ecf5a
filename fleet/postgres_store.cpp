#include "fleet/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "fleet/fleet_schema.h"

namespace fleet {

void (*postgresAddStepHook)(const char* step) = nullptr;

namespace {

void Step(const char* step) {
  if (postgresAddStepHook != nullptr) postgresAddStepHook(step);
}

const SchemaTypes kPostgresTypes = {"BIGSERIAL PRIMARY KEY", "BIGINT", "BYTEA"};

// Taken by whoever creates the schema, so two first adders do not both create it.
constexpr int64_t kSchemaLock = 0x4353464C45455431;  // "CSFLEET1"

// How often an add is tried when the server undoes it to break a deadlock or a serialisation
// conflict between adders.
constexpr int kAddAttempts = 20;

// A statement the server refused; `state` is its SQLSTATE.
struct ServerRefusal : StoreError {
  ServerRefusal(const std::string& message, std::string code)
      : StoreError(message), state(std::move(code)) {}
  std::string state;
};

// The connection itself is gone (the server stopped, the backend ended).
struct ConnectionLost : StoreError {
  using StoreError::StoreError;
};

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// A parameter: text, or bytes sent as they are.
struct Param {
  std::string value;
  bool bytes = false;
};

Param Text(std::string value) { return {std::move(value), false}; }
Param Bytes(std::string value) { return {std::move(value), true}; }
Param Number(int64_t value) { return {std::to_string(value), false}; }

// "{1,2,3}", for "= ANY($1::bigint[])".
Param IdArray(const std::vector<int64_t>& ids) {
  std::string text = "{";
  for (size_t i = 0; i < ids.size(); ++i) text += (i ? "," : "") + std::to_string(ids[i]);
  return Text(text + "}");
}

// Rows in binary form: numbers in network order, text and bytes as they are.
class Rows {
 public:
  explicit Rows(PGresult* result) : result_(result, PQclear) {}
  bool Ok() const {
    const ExecStatusType status = PQresultStatus(result_.get());
    return status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK;
  }
  std::string State() const {
    const char* state = PQresultErrorField(result_.get(), PG_DIAG_SQLSTATE);
    return state ? state : "";
  }
  std::string Message() const { return result_ ? PQresultErrorMessage(result_.get()) : "out of memory"; }
  int size() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string Bytes(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
  }
  int64_t Int(int row, int column) const {
    const auto* data = reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column));
    const int length = PQgetlength(result_.get(), row, column);
    uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | data[i];
    // Sign-extend the shorter integer types.
    if (length > 0 && length < 8 && (data[0] & 0x80)) value |= ~uint64_t{0} << (8 * length);
    return static_cast<int64_t>(value);
  }

 private:
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

class PostgresStore : public FleetStore {
 public:
  PostgresStore(const std::string& location, bool create);

  AddOutcome Add(const NewReport& report) override;
  // Each report is a transaction of its own on a server: a group stores its reports as it goes.
  void BeginGroup() override {}
  AddOutcome AddToGroup(const NewReport& report) override { return Add(report); }
  void CommitGroup() override {}
  void AbandonGroup() noexcept override {}
  std::vector<MachineEntry> Machines() override;
  std::vector<StoredReport> Reports(const std::string& machine) override;
  std::vector<StoredReport> ReportsFrom(const std::string& source) override;
  // The reports a statement of one parameter (bytes) selects, in the columns ReportRow reads.
  std::vector<StoredReport> ReportsWhere(const char* sql, const std::string& value);
  std::vector<ProfileUse> ProfileUses() override;
  std::vector<StoredAdapter> Adapters() override;
  std::vector<Profile> Profiles(const std::vector<int64_t>& ids) override;
  std::vector<StoredSet> CandidateSets(const std::vector<int64_t>& ids) override;
  void BeginRead() override;
  void EndRead() noexcept override;

 private:
  std::string Scrubbed(std::string message) const;
  void Connect();
  Rows Exec(const char* sql, const std::vector<Param>& params = {});
  void Simple(const char* sql);
  void RollbackQuietly();
  void Check(const Rows& rows);
  int SchemaVersion();
  void OpenSchema(bool create);
  int64_t MachineId(const std::string& name, int64_t& currentReport);
  int64_t AdapterId(const AdapterIdentity& adapter);
  int64_t SetId(const CandidateSet& set);
  int64_t ProfileId(const NewReport& report);
  bool IdentityChanged(int64_t currentReport, int64_t profile);
  void MakeCurrent(int64_t machine, int64_t currentReport, int64_t report, int64_t profile,
                   const std::string& date);
  AddOutcome AddInTransaction(const NewReport& report);
  AddOutcome AddOnce(const NewReport& report);

  std::string location_;  // as given; never shown
  std::string shown_;     // as shown, without its password
  std::vector<std::string> passwords_;  // as the URL writes them and as libpq reads them: scrubbed
                                        // from every message
  // Owned here, so that a constructor that throws gives it back too.
  std::unique_ptr<PGconn, void (*)(PGconn*)> connection_{nullptr, PQfinish};
  bool lost_ = false;  // the connection broke; made again before the next add
  std::map<const char*, std::string> prepared_;  // statement text -> its name on this connection
};

PostgresStore::PostgresStore(const std::string& location, bool create)
    : location_(LibpqLocation(location)), shown_(RedactedLocation(location)) {
  for (const auto& span : PasswordSpans(location)) passwords_.push_back(location.substr(span.first, span.second));
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(location_.c_str(), &error);
  if (options == nullptr) {
    const std::string why = error ? Trimmed(error) : "out of memory";
    PQfreemem(error);
    throw StoreError(shown_ + ": not a connection URL that libpq reads: " + Scrubbed(why));
  }
  // The secrets as libpq reads them (decoded): the options it hides from a person.
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::strchr(option->dispchar, '*') != nullptr && option->val != nullptr) passwords_.push_back(option->val);
  }
  PQconninfoFree(options);
  Connect();
  OpenSchema(create);
}

namespace {

bool Word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// libpq quotes the whole part of a URL it cannot decode, a password among them: nothing of one
// leaves this store. A secret is masked where it stands whole, not between letters of words: a
// password "e" leaves "connection" as it is, so the message does not show it by its gaps.
std::string PostgresStore::Scrubbed(std::string message) const {
  for (const std::string& password : passwords_) {
    if (password.empty()) continue;
    for (size_t at = message.find(password); at != std::string::npos; at = message.find(password, at + 1)) {
      const size_t end = at + password.size();
      if ((at > 0 && Word(message[at - 1]) && Word(password.front())) ||
          (end < message.size() && Word(message[end]) && Word(password.back()))) {
        continue;
      }
      message.replace(at, password.size(), "***");
    }
  }
  return message;
}

void PostgresStore::Connect() {
  prepared_.clear();
  lost_ = false;
  connection_.reset(PQconnectdb(location_.c_str()));
  if (connection_ == nullptr) throw StoreError(shown_ + ": cannot connect: out of memory");
  if (PQstatus(connection_.get()) != CONNECTION_OK) {
    throw StoreError(shown_ + ": cannot connect: " + Scrubbed(Trimmed(PQerrorMessage(connection_.get()))));
  }
  // Notices (such as "relation already exists, skipping") are not the person's business.
  PQsetNoticeProcessor(connection_.get(), [](void*, const char*) {}, nullptr);
}

// Fails with ConnectionLost when the connection is gone, ServerRefusal when the server refused
// the statement.
void PostgresStore::Check(const Rows& rows) {
  if (rows.Ok()) return;
  // libpq may still call a connection good whose server has gone: a failure without a state of
  // the server's, a connection exception (class 08) or a shutdown (57P01 to 57P03) is one too.
  const std::string state = rows.State();
  if (PQstatus(connection_.get()) != CONNECTION_OK || state.empty() || state.compare(0, 2, "08") == 0 ||
      state.compare(0, 4, "57P0") == 0) {
    lost_ = true;
    throw ConnectionLost(shown_ + ": the connection to the server was lost: " +
                         Scrubbed(Trimmed(PQerrorMessage(connection_.get()))));
  }
  throw ServerRefusal(shown_ + ": " + Scrubbed(Trimmed(rows.Message())), rows.State());
}

// Statements are prepared once per connection, under a name of their own.
Rows PostgresStore::Exec(const char* sql, const std::vector<Param>& params) {
  auto found = prepared_.find(sql);
  if (found == prepared_.end()) {
    const std::string name = "fleet_" + std::to_string(prepared_.size());
    Check(Rows(PQprepare(connection_.get(), name.c_str(), sql, static_cast<int>(params.size()), nullptr)));
    found = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const Param& param : params) {
    values.push_back(param.value.c_str());
    lengths.push_back(static_cast<int>(param.value.size()));
    formats.push_back(param.bytes ? 1 : 0);
  }
  Rows rows(PQexecPrepared(connection_.get(), found->second.c_str(), static_cast<int>(params.size()),
                           values.data(), lengths.data(), formats.data(), 1));
  Check(rows);
  return rows;
}

void PostgresStore::Simple(const char* sql) { Check(Rows(PQexec(connection_.get(), sql))); }

void PostgresStore::RollbackQuietly() {
  if (PQstatus(connection_.get()) == CONNECTION_OK) PQclear(PQexec(connection_.get(), "ROLLBACK"));
}

// 0 for a database without tables of its own.
int PostgresStore::SchemaVersion() {
  Rows tables = Exec(
      "SELECT count(*), count(*) FILTER (WHERE tablename = 'fleet_meta') FROM pg_tables"
      " WHERE schemaname = current_schema()");
  if (tables.Int(0, 0) == 0) return 0;
  if (tables.Int(0, 1) == 0) throw StoreError(shown_ + ": a database, but not a capscout-fleet store");
  Rows meta = Exec("SELECT key, value FROM fleet_meta");
  std::string kind, schema;
  for (int row = 0; row < meta.size(); ++row) {
    if (meta.Bytes(row, 0) == "kind") kind = meta.Bytes(row, 1);
    if (meta.Bytes(row, 0) == "schema") schema = meta.Bytes(row, 1);
  }
  return CheckedSchema(shown_, kind, schema);
}

// Read and, on first use, created under a lock of its own: two first adders do not both create
// the tables, a store of an earlier schema is migrated once, and a store of a newer schema is
// left exactly as it is.
void PostgresStore::OpenSchema(bool create) {
  Simple("BEGIN");
  try {
    Exec("SELECT pg_advisory_xact_lock($1)", {Number(kSchemaLock)});
    const int version = SchemaVersion();
    if (version == 0 && !create) throw StoreError(shown_ + ": an empty database, not a store yet");
    if (version == 0) {
      for (const std::string& sql : SchemaStatements(kPostgresTypes)) Simple(sql.c_str());
    } else if (version < kSchemaVersion) {
      for (const std::string& sql : MigrationStatements(version, kPostgresTypes)) Simple(sql.c_str());
    }
    Simple("COMMIT");
  } catch (...) {
    RollbackQuietly();
    throw;
  }
}

int64_t PostgresStore::MachineId(const std::string& name, int64_t& currentReport) {
  Exec("INSERT INTO machines (name) VALUES ($1) ON CONFLICT DO NOTHING", {Bytes(name)});
  // The row stays locked to the end of the add: two adds for one machine take turns with its
  // current report and its profile's counts.
  Rows found = Exec("SELECT id, current_report FROM machines WHERE name = $1 FOR UPDATE", {Bytes(name)});
  if (found.size() != 1) throw StoreError(shown_ + ": the machine row went missing");
  currentReport = found.IsNull(0, 1) ? 0 : found.Int(0, 1);
  return found.Int(0, 0);
}

int64_t PostgresStore::AdapterId(const AdapterIdentity& adapter) {
  const std::vector<Param> identity = {Bytes(adapter.description), Bytes(adapter.driver),
                                       Bytes(adapter.deviceName)};
  Rows inserted = Exec(
      "INSERT INTO adapters (description, driver, device_name) VALUES ($1, $2, $3)"
      " ON CONFLICT DO NOTHING RETURNING id",
      identity);
  if (inserted.size() == 1) return inserted.Int(0, 0);
  // Another adder's row, committed by now: the insert waited for it.
  Rows found = Exec("SELECT id FROM adapters WHERE description = $1 AND driver = $2 AND device_name = $3",
                    identity);
  if (found.size() != 1) throw StoreError(shown_ + ": the adapter row went missing");
  return found.Int(0, 0);
}

// Sets are found through their hash and the lines decide, so two sets that share a hash stay
// two. The add holds the hash's lock (taken at its start), so no other adder stores the same
// set meanwhile.
int64_t PostgresStore::SetId(const CandidateSet& set) {
  const int64_t hash = static_cast<int64_t>(set.hash);
  Rows found = Exec("SELECT id, lines FROM candidate_sets WHERE hash = $1", {Number(hash)});
  for (int row = 0; row < found.size(); ++row) {
    if (found.Bytes(row, 1) == set.lines) return found.Int(row, 0);
  }
  Rows inserted =
      Exec("INSERT INTO candidate_sets (hash, lines) VALUES ($1, $2) RETURNING id", {Number(hash), Bytes(set.lines)});
  return inserted.Int(0, 0);
}

int64_t PostgresStore::ProfileId(const NewReport& report) {
  std::vector<std::pair<uint32_t, int64_t>> adapters;
  for (const ReportAdapter& adapter : report.adapters) {
    adapters.push_back({adapter.ordinal, AdapterId(adapter.identity)});
  }
  Step("adapters");
  std::vector<ProfileSet> sets;
  for (const CandidateSet& set : report.candidates) sets.push_back({set.ordinal, SetId(set)});
  Step("sets");

  const std::string key = ProfileKey(adapters, sets);
  Rows inserted = Exec("INSERT INTO profiles (key) VALUES ($1) ON CONFLICT DO NOTHING RETURNING id", {Text(key)});
  if (inserted.size() == 0) {
    Rows found = Exec("SELECT id FROM profiles WHERE key = $1", {Text(key)});
    if (found.size() != 1) throw StoreError(shown_ + ": the profile row went missing");
    return found.Int(0, 0);
  }
  const int64_t id = inserted.Int(0, 0);
  for (size_t i = 0; i < adapters.size(); ++i) {
    Exec("INSERT INTO profile_adapters (profile_id, position, ordinal, adapter_id) VALUES ($1, $2, $3, $4)",
         {Number(id), Number(static_cast<int64_t>(i)), Number(adapters[i].first), Number(adapters[i].second)});
  }
  for (const ProfileSet& set : sets) {
    Exec("INSERT INTO profile_sets (profile_id, ordinal, set_id) VALUES ($1, $2, $3)",
         {Number(id), Number(set.ordinal), Number(set.set)});
  }
  return id;
}

// The machine's current report is its latest by date, and of one date the one added last. The
// counts of the profiles are changed last, in one statement: a popular profile's row is held by
// one adder at a time until its commit, so it is held for as short a time as can be, and the
// two rows are locked in the order of the index, the same for every adder.
void PostgresStore::MakeCurrent(int64_t machine, int64_t currentReport, int64_t report,
                                int64_t profile, const std::string& date) {
  int64_t oldProfile = profile, newMachines = 1, oldMachines = 0;
  if (currentReport != 0) {
    Rows current = Exec("SELECT date, profile_id FROM reports WHERE id = $1", {Number(currentReport)});
    if (current.size() != 1) throw StoreError(shown_ + ": a machine's current report went missing");
    if (current.Bytes(0, 0) <= date) {
      oldProfile = current.Int(0, 1);
      oldMachines = -1;
    } else {
      newMachines = 0;
    }
  }
  if (newMachines != 0) {
    Exec("UPDATE machines SET current_report = $1 WHERE id = $2", {Number(report), Number(machine)});
  }
  if (oldProfile == profile) newMachines += oldMachines;
  Exec("UPDATE profiles SET reports = reports + CASE WHEN id = $1 THEN 1 ELSE 0 END,"
       " machines = machines + CASE WHEN id = $1 THEN $2::bigint ELSE $4::bigint END"
       " WHERE id IN ($1, $3)",
       {Number(profile), Number(newMachines), Number(oldProfile), Number(oldMachines)});
}

bool PostgresStore::IdentityChanged(int64_t currentReport, int64_t profile) {
  static const std::string sql = IdentityChangeQuery("$1", "$2");
  Rows changed = Exec(sql.c_str(), {Number(currentReport), Number(profile)});
  return changed.size() == 1 && changed.Int(0, 0) != 0;
}

AddOutcome PostgresStore::AddInTransaction(const NewReport& report) {
  // The candidate sets' locks first, in one order for every adder, so that adders never wait
  // for each other's sets in a circle.
  std::vector<int64_t> hashes;
  for (const CandidateSet& set : report.candidates) hashes.push_back(static_cast<int64_t>(set.hash));
  std::sort(hashes.begin(), hashes.end());
  hashes.erase(std::unique(hashes.begin(), hashes.end()), hashes.end());
  for (const int64_t hash : hashes) Exec("SELECT pg_advisory_xact_lock($1)", {Number(hash)});

  int64_t currentReport = 0;
  const int64_t machine = MachineId(report.machine, currentReport);
  Step("machine");
  const int64_t profile = ProfileId(report);
  Step("profile");
  const int64_t changedFrom = currentReport != 0 && IdentityChanged(currentReport, profile) ? currentReport : 0;

  // Looked for before the insert, which would take an id from the sequence even when it inserts
  // nothing: a report added again leaves the next report's id as it was, as on the file store.
  // The machine's row is held, so no other adder stores the same report meanwhile.
  const std::vector<Param> same = {Number(machine), Text(report.date), Bytes(report.computerName), Number(profile)};
  const char* const find =
      "SELECT id FROM reports WHERE machine_id = $1 AND date = $2 AND computer_name = $3 AND profile_id = $4";
  Rows stored = Exec(find, same);
  if (stored.size() == 1) return {AddResult::AlreadyStored, stored.Int(0, 0)};
  // A report that changed no identity is NULL in identity_change_from: NULLIF of 0.
  Rows inserted = Exec(
      "INSERT INTO reports (machine_id, date, computer_name, source, profile_id, codepage, note,"
      " identity_change_from) VALUES ($1, $2, $3, $4, $5, $6, $7, NULLIF($8::bigint, 0))"
      " ON CONFLICT DO NOTHING RETURNING id",
      {Number(machine), Text(report.date), Bytes(report.computerName), Bytes(report.source), Number(profile),
       Text(report.codepage), Bytes(report.note), Number(changedFrom)});
  if (inserted.size() == 0) {
    Rows found = Exec(find, same);
    if (found.size() != 1) throw StoreError(shown_ + ": the report row went missing");
    return {AddResult::AlreadyStored, found.Int(0, 0)};
  }
  const int64_t id = inserted.Int(0, 0);
  Step("report");
  MakeCurrent(machine, currentReport, id, profile, report.date);
  Step("counts");
  return {AddResult::Added, id, changedFrom};
}

AddOutcome PostgresStore::AddOnce(const NewReport& report) {
  Simple("BEGIN");
  AddOutcome outcome;
  try {
    outcome = AddInTransaction(report);
  } catch (...) {
    RollbackQuietly();
    throw;
  }
  if (outcome.result == AddResult::AlreadyStored) {
    // Whatever the lookups inserted is unused; the store stays as it was.
    Simple("ROLLBACK");
    return outcome;
  }
  try {
    Simple("COMMIT");
  } catch (const ConnectionLost& lost) {
    throw OutcomeUnknown(std::string(lost.what()) +
                         "; the server may have stored the report before the connection went: "
                         "add it again to be sure, it is stored once");
  }
  return outcome;
}

AddOutcome PostgresStore::Add(const NewReport& report) {
  CheckStorable(report);
  // A connection lost in an earlier add is made again for this one.
  if (lost_ || PQstatus(connection_.get()) != CONNECTION_OK) Connect();
  for (int attempt = 1;; ++attempt) {
    try {
      return AddOnce(report);
    } catch (const ServerRefusal& refusal) {
      // 40001 serialization_failure, 40P01 deadlock_detected: the server undid the whole add.
      const bool again = refusal.state == "40001" || refusal.state == "40P01";
      if (!again || attempt == kAddAttempts) throw;
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
    } catch (const ConnectionLost& lost) {
      throw StoreError(std::string(lost.what()) + " (this report was left out)");
    }
  }
}

// REPEATABLE READ: every statement of the transaction sees the snapshot of its first.
void PostgresStore::BeginRead() { Simple("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }

void PostgresStore::EndRead() noexcept {
  if (PQstatus(connection_.get()) == CONNECTION_OK) PQclear(PQexec(connection_.get(), "COMMIT"));
}

namespace {

StoredReport ReportRow(const Rows& rows, int row, int first) {
  StoredReport report;
  report.id = rows.Int(row, first);
  report.machine = rows.Bytes(row, first + 1);
  report.date = rows.Bytes(row, first + 2);
  report.computerName = rows.Bytes(row, first + 3);
  report.source = rows.Bytes(row, first + 4);
  report.profile = rows.Int(row, first + 5);
  report.codepage = rows.Bytes(row, first + 6);
  report.note = rows.Bytes(row, first + 7);
  report.identityChangeFrom = rows.IsNull(row, first + 8) ? 0 : rows.Int(row, first + 8);
  return report;
}

}  // namespace

std::vector<MachineEntry> PostgresStore::Machines() {
  Rows rows = Exec(
      "SELECT (SELECT count(*) FROM reports AS all_reports WHERE all_reports.machine_id = m.id),"
      " (SELECT count(*) FROM reports AS changed WHERE changed.machine_id = m.id"
      " AND changed.identity_change_from IS NOT NULL),"
      " r.id, m.name, r.date, r.computer_name, r.source, r.profile_id, r.codepage, r.note,"
      " r.identity_change_from"
      " FROM machines AS m JOIN reports AS r ON r.id = m.current_report ORDER BY m.name");
  std::vector<MachineEntry> machines;
  for (int row = 0; row < rows.size(); ++row) {
    MachineEntry machine;
    machine.reports = static_cast<size_t>(rows.Int(row, 0));
    machine.identityChanges = static_cast<size_t>(rows.Int(row, 1));
    machine.current = ReportRow(rows, row, 2);
    machine.name = machine.current.machine;
    machines.push_back(std::move(machine));
  }
  return machines;
}

std::vector<StoredReport> PostgresStore::ReportsWhere(const char* sql, const std::string& value) {
  Rows rows = Exec(sql, {Bytes(value)});
  std::vector<StoredReport> reports;
  for (int row = 0; row < rows.size(); ++row) reports.push_back(ReportRow(rows, row, 0));
  return reports;
}

std::vector<StoredReport> PostgresStore::Reports(const std::string& machine) {
  return ReportsWhere(
      "SELECT r.id, m.name, r.date, r.computer_name, r.source, r.profile_id, r.codepage, r.note,"
      " r.identity_change_from"
      " FROM reports AS r JOIN machines AS m ON m.id = r.machine_id WHERE m.name = $1"
      " ORDER BY r.date, r.id",
      machine);
}

std::vector<StoredReport> PostgresStore::ReportsFrom(const std::string& source) {
  return ReportsWhere(
      "SELECT r.id, m.name, r.date, r.computer_name, r.source, r.profile_id, r.codepage, r.note,"
      " r.identity_change_from"
      " FROM reports AS r JOIN machines AS m ON m.id = r.machine_id WHERE r.source = $1 ORDER BY r.id",
      source);
}

// One row a profile: its key holds its hardware's ids. Unordered, so the server scans the table
// rather than walk its index to every row.
std::vector<ProfileUse> PostgresStore::ProfileUses() {
  Rows rows = Exec("SELECT id, machines, reports, key FROM profiles WHERE reports > 0");
  std::vector<ProfileUse> uses;
  for (int row = 0; row < rows.size(); ++row) {
    uses.push_back(ProfileUseRow(rows.Int(row, 0), rows.Int(row, 1), rows.Int(row, 2), rows.Bytes(row, 3)));
  }
  return uses;
}

std::vector<StoredAdapter> PostgresStore::Adapters() {
  Rows rows = Exec("SELECT id, description, driver, device_name FROM adapters");
  std::vector<StoredAdapter> adapters;
  for (int row = 0; row < rows.size(); ++row) {
    adapters.push_back({rows.Int(row, 0), {rows.Bytes(row, 1), rows.Bytes(row, 2), rows.Bytes(row, 3)}});
  }
  return adapters;
}

std::vector<Profile> PostgresStore::Profiles(const std::vector<int64_t>& ids) {
  std::map<int64_t, Profile> profiles;
  for (const int64_t id : ids) profiles[id].id = id;
  Rows adapters = Exec(
      "SELECT pa.profile_id, pa.ordinal, a.description, a.driver, a.device_name"
      " FROM profile_adapters AS pa JOIN adapters AS a ON a.id = pa.adapter_id"
      " WHERE pa.profile_id = ANY($1::bigint[]) ORDER BY pa.profile_id, pa.position",
      {IdArray(ids)});
  for (int row = 0; row < adapters.size(); ++row) {
    profiles[adapters.Int(row, 0)].adapters.push_back(
        {static_cast<uint32_t>(adapters.Int(row, 1)),
         {adapters.Bytes(row, 2), adapters.Bytes(row, 3), adapters.Bytes(row, 4)}});
  }
  Rows sets = Exec(
      "SELECT profile_id, ordinal, set_id FROM profile_sets WHERE profile_id = ANY($1::bigint[])"
      " ORDER BY profile_id, ordinal",
      {IdArray(ids)});
  for (int row = 0; row < sets.size(); ++row) {
    profiles[sets.Int(row, 0)].sets.push_back({static_cast<uint32_t>(sets.Int(row, 1)), sets.Int(row, 2)});
  }
  std::vector<Profile> result;
  for (auto& entry : profiles) result.push_back(std::move(entry.second));
  return result;
}

std::vector<StoredSet> PostgresStore::CandidateSets(const std::vector<int64_t>& ids) {
  Rows rows = Exec("SELECT id, lines FROM candidate_sets WHERE id = ANY($1::bigint[]) ORDER BY id", {IdArray(ids)});
  std::vector<StoredSet> sets;
  for (int row = 0; row < rows.size(); ++row) sets.push_back({rows.Int(row, 0), rows.Bytes(row, 1)});
  return sets;
}

}  // namespace

std::unique_ptr<FleetStore> OpenPostgresStore(const std::string& location, bool create) {
  return std::make_unique<PostgresStore>(location, create);
}

}  // namespace fleet
