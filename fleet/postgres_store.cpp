#include "fleet/postgres_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "fleet/fleet_schema.h"
#include "fleet/known_ids.h"
#include "fleet/postgres_add_sql.h"

namespace fleet {

void (*postgresAddStepHook)(const char* step) = nullptr;

namespace {

void Step(const char* step) {
  if (postgresAddStepHook != nullptr) postgresAddStepHook(step);
}

const SchemaTypes kPostgresTypes = {"BIGSERIAL PRIMARY KEY", "BIGINT", "BYTEA"};

// Taken by whoever creates the schema, so two first adders do not both create it.
constexpr int64_t kSchemaLock = 0x4353464C45455431;  // "CSFLEET1"

// Held by an adder's group from its first report to its commit (OpenGroupTransaction).
// Groups hold it shared, and wait for no other lock longer than a moment; a group that waited
// longer is sent again holding it alone (OpenGroupTransaction).
const char kSharedAdderLockSql[] = "SELECT pg_advisory_xact_lock_shared(4851298517001781572)";  // "CSFLEEAD"
const char kOwnAdderLockSql[] = "SELECT pg_advisory_xact_lock(4851298517001781572)";
const char kShortWaitsSql[] = "SET LOCAL lock_timeout = '20ms'";
const char kLongWaitsSql[] = "SET LOCAL lock_timeout = 0";
// The add's statements are planned once for the session, and by their indexes: set for the
// group's transaction, not at each call.
const char kGenericPlansSql[] = "SET LOCAL plan_cache_mode = force_generic_plan";
const char kIndexesSql[] = "SET LOCAL enable_seqscan = off";

// The add's statements, prepared once per connection.
const char kAddStatement[] = "fleet_add";
const char kCountStatement[] = "fleet_count";
// Where the add's answer tells a refusal: its SQLSTATE, then its message ('' for none).
constexpr int kStateColumn = 9;
// Where it tells of the report an identity change came from: its date, then its adapters'
// ordinals, descriptions, drivers and device names.
constexpr int kChangedColumn = 11;

// How often an add is tried when the server undoes it to break a deadlock or a serialisation
// conflict between adders.
constexpr int kAddAttempts = 20;

// A statement the server refused; `state` is its SQLSTATE.
struct ServerRefusal : StoreError {
  ServerRefusal(const std::string& message, std::string code)
      : StoreError(message), state(std::move(code)) {}
  std::string state;
};

// 40001 serialization_failure, 40P01 deadlock_detected: the server undid the whole transaction.
// 55P03 lock_not_available: a lock waited for longer than a group waits.
bool UndoneByServer(const ServerRefusal& refusal) {
  return refusal.state == "40001" || refusal.state == "40P01" || refusal.state == "55P03";
}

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

// A one-dimensional array in PostgreSQL's binary form: dimensions, no nulls, the element type,
// then each element's length and bytes.
class BinaryArray {
 public:
  BinaryArray(uint32_t elementType, size_t elements) {
    Put(elements == 0 ? 0 : 1);
    Put(0);
    Put(elementType);
    if (elements == 0) return;
    Put(static_cast<uint32_t>(elements));
    Put(1);
  }
  BinaryArray& Add(const std::string& bytes) {
    Put(static_cast<uint32_t>(bytes.size()));
    data_ += bytes;
    return *this;
  }
  BinaryArray& Add(int64_t value) {
    Put(8);
    for (int shift = 56; shift >= 0; shift -= 8) data_ += static_cast<char>(static_cast<uint64_t>(value) >> shift & 0xFF);
    return *this;
  }
  Param Done() { return Bytes(std::move(data_)); }

 private:
  void Put(uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) data_ += static_cast<char>(value >> shift & 0xFF);
  }
  std::string data_;
};

constexpr uint32_t kInt8Type = 20, kByteaType = 17;

Param Int64Array(const std::vector<int64_t>& values) {
  BinaryArray array(kInt8Type, values.size());
  for (const int64_t value : values) array.Add(value);
  return array.Done();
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
  PGresult* get() const { return result_.get(); }
  int size() const { return PQntuples(result_.get()); }
  bool IsNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
  std::string Bytes(int row, int column) const {
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<size_t>(PQgetlength(result_.get(), row, column)));
  }
  // The value's bytes, valid while the rows are.
  std::string_view View(int row, int column) const {
    return std::string_view(PQgetvalue(result_.get(), row, column),
                            static_cast<size_t>(PQgetlength(result_.get(), row, column)));
  }
  int64_t Int(int row, int column) const {
    return Number(reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column)),
                  PQgetlength(result_.get(), row, column));
  }
  bool Bool(int row, int column) const { return PQgetlength(result_.get(), row, column) == 1 && *PQgetvalue(result_.get(), row, column) == 1; }
  // A bigint[] of one dimension (or none, when empty).
  std::vector<int64_t> Ints(int row, int column) const {
    std::vector<int64_t> values;
    Elements(row, column, [&](const unsigned char* at, int64_t length) {
      if (length != 8) throw StoreError("an array the server sent is cut short");
      values.push_back(Number(at, 8));
    });
    return values;
  }
  // A bytea[] of one dimension (or none, when empty).
  std::vector<std::string> Strings(int row, int column) const {
    std::vector<std::string> values;
    Elements(row, column, [&](const unsigned char* at, int64_t length) {
      values.emplace_back(reinterpret_cast<const char*>(at), static_cast<size_t>(length));
    });
    return values;
  }

 private:
  // Each element of an array of one dimension without nulls, as its bytes and their length.
  template <typename Each>
  void Elements(int row, int column, Each each) const {
    const auto* data = reinterpret_cast<const unsigned char*>(PQgetvalue(result_.get(), row, column));
    const int length = PQgetlength(result_.get(), row, column);
    if (length < 12 || Number(data, 4) == 0) return;
    if (length < 20) throw StoreError("an array the server sent is cut short");
    const int64_t count = Number(data + 12, 4);
    const unsigned char* at = data + 20;
    for (int64_t i = 0; i < count; ++i) {
      if (at + 4 > data + length) throw StoreError("an array the server sent is cut short");
      const int64_t size = Number(at, 4);
      if (size < 0 || at + 4 + size > data + length) throw StoreError("an array the server sent is cut short");
      each(at + 4, size);
      at += 4 + size;
    }
  }
  static int64_t Number(const unsigned char* data, int length) {
    uint64_t value = 0;
    for (int i = 0; i < length; ++i) value = value << 8 | data[i];
    // Sign-extend the shorter integer types.
    if (length > 0 && length < 8 && (data[0] & 0x80)) value |= ~uint64_t{0} << (8 * length);
    return static_cast<int64_t>(value);
  }
  std::unique_ptr<PGresult, void (*)(PGresult*)> result_;
};

// A statement of a pipeline: one prepared on this connection, by its name, or a text without
// parameters.
// Parameters as libpq takes them: values, lengths and formats side by side.
struct ParamArrays {
  explicit ParamArrays(const std::vector<Param>& params) {
    for (const Param& param : params) {
      values.push_back(param.value.c_str());
      lengths.push_back(static_cast<int>(param.value.size()));
      formats.push_back(param.bytes ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(values.size()); }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
};

struct Sent {
  const char* prepared = nullptr;
  const char* text = nullptr;
  std::vector<Param> params;
};

class PostgresStore : public FleetStore {
 public:
  PostgresStore(const std::string& location, bool create);

  AddOutcome Add(const NewReport& report) override;
  void BeginGroup() override;
  AddOutcome AddToGroup(const NewReport& report) override;
  std::vector<GroupAdd> AddRunToGroup(const std::vector<const NewReport*>& run) override;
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
  bool ReportAdapters(const std::string& machine, int64_t id, std::string& date,
                      std::vector<ReportAdapter>& adapters) override;
  void BeginRead() override;
  void EndRead() noexcept override;

 private:
  std::string Scrubbed(std::string message) const;
  void Connect();
  Rows Exec(const char* sql, const std::vector<Param>& params = {});
  // A statement a connection runs once: sent whole, in one round trip, not prepared.
  Rows Once(const char* sql, const std::vector<Param>& params = {});
  void Simple(const char* sql);
  void RollbackQuietly();
  void Check(const Rows& rows);
  int SchemaVersion();
  void OpenSchema(bool create);
  // One round trip: the statements sent in one pipeline, then each one's result, in order. A
  // statement the server refused is thrown once the pipeline is read to its end (the server
  // skips the rest of it); `step` is told before the sending.
  std::vector<Rows> RoundTrip(const std::vector<Sent>& statements, const char* step = nullptr);
  void PrepareSession();
  void OpenGroupTransaction();
  std::vector<Param> AddArguments(const NewReport& report) const;
  AddOutcome Answered(const NewReport& report, const Rows& answer);
  AddOutcome AddOne(const NewReport& report);
  // What the server's answer to one report's add tells, as AddToGroup tells it.
  AddOutcome Handled(const NewReport& report, const Rows& answer);
  // The server undid the group's transaction: rolled back here too, to be sent again alone.
  void Undone();
  // Throws ServerRefusal for an add the server refused (and rolled back alone).
  void ThrowIfRefused(const Rows& answer);
  void CommitWithCounts();

  // The group's transaction is open on this connection (begun, with the adders' lock).
  bool groupOpen_ = false;
  bool alone_ = false;  // the group holds the adders' lock alone, sent again after a wait
  bool sessionReady_ = false;  // this connection has the add's functions and statements
  // What the group has stored so far, sent again on a new connection when the server undid the
  // group or the connection went before its commit; none of it was said stored.
  std::vector<NewReport> kept_;
  // A report of the group that could not be stored again: the group cannot be stored as told.
  std::string groupFailed_;
  // What the group adds to each profile's counts (machines, reports), by id.
  std::map<int64_t, std::pair<int64_t, int64_t>> counts_;
  KnownIds known_;  // the batch's adapters, sets and profiles
  // What the group's adds told of the reports their identity changes came from, by machine and
  // report, for ReportAdapters to answer without a round trip.
  std::map<std::pair<std::string, int64_t>, std::pair<std::string, std::vector<ReportAdapter>>> changes_;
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
  sessionReady_ = false;
  groupOpen_ = false;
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
    groupOpen_ = false;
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
  const ParamArrays arrays(params);
  Rows rows(PQexecPrepared(connection_.get(), found->second.c_str(), arrays.count(), arrays.values.data(),
                           arrays.lengths.data(), arrays.formats.data(), 1));
  Check(rows);
  return rows;
}

Rows PostgresStore::Once(const char* sql, const std::vector<Param>& params) {
  const ParamArrays arrays(params);
  Rows rows(PQexecParams(connection_.get(), sql, arrays.count(), nullptr, arrays.values.data(), arrays.lengths.data(),
                         arrays.formats.data(), 1));
  Check(rows);
  return rows;
}

void PostgresStore::Simple(const char* sql) { Check(Rows(PQexec(connection_.get(), sql))); }

void PostgresStore::RollbackQuietly() {
  if (PQstatus(connection_.get()) == CONNECTION_OK) PQclear(PQexec(connection_.get(), "ROLLBACK"));
}

// 0 for a database without tables of its own.
int PostgresStore::SchemaVersion() {
  Rows tables = Once(
      "SELECT count(*), count(*) FILTER (WHERE tablename = 'fleet_meta') FROM pg_tables"
      " WHERE schemaname = current_schema()");
  if (tables.Int(0, 0) == 0) return 0;
  if (tables.Int(0, 1) == 0) throw StoreError(shown_ + ": a database, but not a capscout-fleet store");
  Rows meta = Once("SELECT key, value FROM fleet_meta");
  std::string kind, schema;
  for (int row = 0; row < meta.size(); ++row) {
    if (meta.Bytes(row, 0) == "kind") kind = meta.Bytes(row, 1);
    if (meta.Bytes(row, 0) == "schema") schema = meta.Bytes(row, 1);
  }
  return CheckedSchema(shown_, kind, schema);
}

// Read and, on first use, created under a lock of its own: two first adders do not both create
// the tables, a store of an earlier schema is migrated once, and a store of a newer schema is
// left exactly as it is. A query that finds this schema reads on without the lock: a creation or
// migration it could wait for has committed already.
void PostgresStore::OpenSchema(bool create) {
  if (!create && SchemaVersion() == kSchemaVersion) return;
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

// The functions of an add and their statements, once per connection (and again on a new one).
void PostgresStore::PrepareSession() {
  if (sessionReady_) return;
  // Both in one transaction: one commit.
  Simple((AddFunctionSql() + ";\n" + CountFunctionSql()).c_str());
  std::string add = "SELECT * FROM pg_temp.fleet_add(";
  for (int i = 1; i <= kAddArguments; ++i) add += (i > 1 ? ", $" : "$") + std::to_string(i);
  Check(Rows(PQprepare(connection_.get(), kAddStatement, (add + ")").c_str(), 0, nullptr)));
  Check(Rows(PQprepare(connection_.get(), kCountStatement, "SELECT pg_temp.fleet_count($1, $2, $3)", 0, nullptr)));
  sessionReady_ = true;
}

std::vector<Rows> PostgresStore::RoundTrip(const std::vector<Sent>& statements, const char* step) {
  PGconn* connection = connection_.get();
  const auto lost = [&] {
    lost_ = true;
    groupOpen_ = false;
    return ConnectionLost(shown_ + ": the connection to the server was lost: " +
                          Scrubbed(Trimmed(PQerrorMessage(connection))));
  };
  if (step != nullptr) Step(step);
  if (PQenterPipelineMode(connection) != 1) throw lost();
  bool sent = true;
  for (const Sent& statement : statements) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& param : statement.params) {
      values.push_back(param.value.c_str());
      lengths.push_back(static_cast<int>(param.value.size()));
      formats.push_back(param.bytes ? 1 : 0);
    }
    const int count = static_cast<int>(statement.params.size());
    sent = sent && (statement.prepared != nullptr
                        ? PQsendQueryPrepared(connection, statement.prepared, count, values.data(), lengths.data(),
                                              formats.data(), 1)
                        : PQsendQueryParams(connection, statement.text, 0, nullptr, nullptr, nullptr, nullptr, 1)) == 1;
  }
  if (!sent || PQpipelineSync(connection) != 1) throw lost();
  std::vector<Rows> results;
  for (size_t i = 0; i < statements.size(); ++i) {
    PGresult* result = PQgetResult(connection);
    if (result == nullptr) throw lost();
    results.emplace_back(result);
    // Each statement's results end with a null.
    while (PGresult* more = PQgetResult(connection)) PQclear(more);
  }
  Rows sync(PQgetResult(connection));
  if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(connection) != 1) throw lost();
  // The first refusal is the one to tell: what follows it the server skipped.
  for (const Rows& result : results) {
    if (PQresultStatus(result.get()) != PGRES_PIPELINE_ABORTED) Check(result);
  }
  return results;
}

// Begins the group's transaction on this connection, making the connection again where it was
// lost, and sends again what the group had stored before: none of it was committed, and none of
// it said stored. A group holds the rows of every report it has stored until it commits, so two
// groups at once may each come to rows the other holds, a deadlock the server would break only
// after a wait of its own (deadlock_timeout, a second by default): so groups hold the adders' lock
// shared and wait for a row a moment at most, and a group that waited longer is sent again holding
// the lock alone, which no other group then holds.
void PostgresStore::OpenGroupTransaction() {
  if (groupOpen_) return;
  if (lost_ || PQstatus(connection_.get()) != CONNECTION_OK) Connect();
  PrepareSession();
  if (alone_) {
    RoundTrip({{nullptr, "BEGIN", {}}, {nullptr, kGenericPlansSql, {}}, {nullptr, kIndexesSql, {}},
               {nullptr, kOwnAdderLockSql, {}}});
  } else {
    RoundTrip({{nullptr, "BEGIN", {}}, {nullptr, kGenericPlansSql, {}}, {nullptr, kIndexesSql, {}},
               {nullptr, kSharedAdderLockSql, {}}, {nullptr, kShortWaitsSql, {}}});
  }
  groupOpen_ = true;
  counts_.clear();
  known_.GroupUndone();
  std::vector<NewReport> again;
  again.swap(kept_);
  for (const NewReport& report : again) {
    std::vector<Rows> answer;
    try {
      answer = RoundTrip({{kAddStatement, nullptr, AddArguments(report)}});
      ThrowIfRefused(answer[0]);
    } catch (const ServerRefusal& refusal) {
      if (UndoneByServer(refusal)) {
        kept_ = std::move(again);
        throw;
      }
      groupFailed_ = shown_ + ": the group could not be stored again after its transaction was lost: " + refusal.what();
      throw StoreError(groupFailed_);
    } catch (const ConnectionLost&) {
      kept_ = std::move(again);
      throw;
    }
    // Stored meanwhile by another adder, it is in the store as the group said.
    Answered(report, answer[0]);
  }
}

std::vector<Param> PostgresStore::AddArguments(const NewReport& report) const {
  std::vector<std::pair<uint32_t, int64_t>> adapters;
  BinaryArray descriptions(kByteaType, report.adapters.size()), drivers(kByteaType, report.adapters.size()),
      devices(kByteaType, report.adapters.size());
  std::vector<int64_t> adapterOrdinals, adapterIds;
  bool allKnown = true;
  for (const ReportAdapter& adapter : report.adapters) {
    const int64_t id = known_.Find(KnownIds::kAdapter, KnownIds::AdapterKey(adapter.identity)).value_or(0);
    allKnown = allKnown && id != 0;
    adapters.push_back({adapter.ordinal, id});
    adapterOrdinals.push_back(adapter.ordinal);
    adapterIds.push_back(id);
    descriptions.Add(adapter.identity.description);
    drivers.Add(adapter.identity.driver);
    devices.Add(adapter.identity.deviceName);
  }
  std::vector<ProfileSet> sets;
  BinaryArray lines(kByteaType, report.candidates.size());
  std::vector<int64_t> setOrdinals, hashes, setIds;
  for (const CandidateSet& set : report.candidates) {
    const int64_t id = known_.Find(KnownIds::kSet, set.lines).value_or(0);
    allKnown = allKnown && id != 0;
    sets.push_back({set.ordinal, id});
    setOrdinals.push_back(set.ordinal);
    hashes.push_back(static_cast<int64_t>(set.hash));
    setIds.push_back(id);
    // A set the server is told the id of is not sent.
    lines.Add(id != 0 ? std::string() : set.lines);
  }
  const int64_t profile = allKnown ? known_.Find(KnownIds::kProfile, ProfileKey(adapters, sets)).value_or(0) : 0;
  return {Bytes(report.machine), Text(report.date), Bytes(report.computerName), Bytes(report.source),
          Text(report.codepage), Bytes(report.note), Number(profile), Int64Array(adapterOrdinals),
          descriptions.Done(), drivers.Done(), devices.Done(), Int64Array(adapterIds), Int64Array(setOrdinals),
          Int64Array(hashes), lines.Done(), Int64Array(setIds)};
}

// Keeps what the server's answer tells: the ids it found or made, the counts to add at the end of
// the group, and the report to send again should the group's transaction be lost.
AddOutcome PostgresStore::Answered(const NewReport& report, const Rows& answer) {
  const AddOutcome outcome{answer.Bool(0, 0) ? AddResult::Added : AddResult::AlreadyStored, answer.Int(0, 1),
                           answer.Int(0, 2)};
  const int64_t profile = answer.Int(0, 3);
  const std::vector<int64_t> adapterIds = answer.Ints(0, 7), setIds = answer.Ints(0, 8);
  if (outcome.identityChangeFrom != 0 && !answer.IsNull(0, kChangedColumn)) {
    const std::vector<int64_t> ordinals = answer.Ints(0, kChangedColumn + 1);
    const std::vector<std::string> descriptions = answer.Strings(0, kChangedColumn + 2),
                                   drivers = answer.Strings(0, kChangedColumn + 3),
                                   devices = answer.Strings(0, kChangedColumn + 4);
    auto& [date, adapters] = changes_[{report.machine, outcome.identityChangeFrom}];
    date = answer.Bytes(0, kChangedColumn);
    adapters.clear();
    for (size_t i = 0; i < ordinals.size() && i < descriptions.size() && i < drivers.size() && i < devices.size(); ++i) {
      adapters.push_back({static_cast<uint32_t>(ordinals[i]), {descriptions[i], drivers[i], devices[i]}});
    }
  }
  if (outcome.result == AddResult::AlreadyStored) {
    known_.ReportUndone();
    return outcome;
  }
  if (adapterIds.size() == report.adapters.size() && setIds.size() == report.candidates.size()) {
    std::vector<std::pair<uint32_t, int64_t>> adapters;
    for (size_t i = 0; i < adapterIds.size(); ++i) {
      known_.Add(KnownIds::kAdapter, KnownIds::AdapterKey(report.adapters[i].identity), adapterIds[i]);
      adapters.push_back({report.adapters[i].ordinal, adapterIds[i]});
    }
    std::vector<ProfileSet> sets;
    for (size_t i = 0; i < setIds.size(); ++i) {
      known_.Add(KnownIds::kSet, report.candidates[i].lines, setIds[i]);
      sets.push_back({report.candidates[i].ordinal, setIds[i]});
    }
    known_.Add(KnownIds::kProfile, ProfileKey(adapters, sets), profile);
  }
  known_.ReportKept();
  auto& added = counts_[profile];
  added.first += answer.Int(0, 5);
  added.second += 1;
  if (answer.Int(0, 6) != 0) counts_[answer.Int(0, 4)].first += answer.Int(0, 6);
  kept_.push_back(report);
  return outcome;
}

void PostgresStore::ThrowIfRefused(const Rows& answer) {
  if (answer.size() != 1) throw StoreError(shown_ + ": the server did not answer the add");
  if (answer.Bytes(0, kStateColumn).empty()) return;
  throw ServerRefusal(shown_ + ": " + Scrubbed(answer.Bytes(0, kStateColumn + 1)), answer.Bytes(0, kStateColumn));
}

// One round trip. A report the server refuses has rolled back alone, to the savepoint the call
// makes for it; one that fails here once the server has added it takes the group's transaction
// with it, and the group's other reports are sent again with the next.
AddOutcome PostgresStore::AddOne(const NewReport& report) {
  std::vector<Rows> answer = RoundTrip({{kAddStatement, nullptr, AddArguments(report)}}, "sending");
  return Handled(report, answer[0]);
}

AddOutcome PostgresStore::Handled(const NewReport& report, const Rows& answer) {
  ThrowIfRefused(answer);
  try {
    Step("answered");
    return Answered(report, answer);
  } catch (...) {
    RollbackQuietly();
    groupOpen_ = false;
    throw;
  }
}

void PostgresStore::Undone() {
  RollbackQuietly();
  groupOpen_ = false;
  alone_ = true;
}

// The run's adds in one pipeline, one round trip, once the group's transaction is open (its first
// report opens it through AddToGroup, with everything that takes). A report of the run finds the
// rows an earlier one of the run made: it is told no id the earlier one learnt, and the server
// looks for them in the transaction they share. Trouble of the group's (the connection lost, the
// server undoing the transaction) sends what is left of the run through AddToGroup, one by one,
// which recovers from it as it does for any report.
std::vector<GroupAdd> PostgresStore::AddRunToGroup(const std::vector<const NewReport*>& run) {
  std::vector<GroupAdd> added;
  size_t next = 0;
  for (; next < run.size() && (!groupOpen_ || !groupFailed_.empty()); ++next) {
    if (!AddAlone(*run[next], added)) return added;
  }
  if (next == run.size()) return added;
  std::vector<GroupAdd> rest(run.size() - next);
  std::vector<size_t> sent;  // the place in `rest` of each statement sent
  std::vector<Sent> statements;
  for (size_t i = 0; i < rest.size(); ++i) {
    try {
      CheckStorable(*run[next + i]);
    } catch (const NotStorable&) {
      rest[i].error = std::current_exception();
      continue;
    }
    sent.push_back(i);
    statements.push_back({kAddStatement, nullptr, AddArguments(*run[next + i])});
  }
  // The first `count` of the rest as they are, then (from `alone` on) one by one.
  const auto done = [&](size_t count, size_t alone = SIZE_MAX) {
    rest.resize(count);
    added.insert(added.end(), rest.begin(), rest.end());
    for (size_t j = alone; j < run.size(); ++j) {
      if (!AddAlone(*run[j], added)) break;
    }
    return added;
  };
  if (statements.empty()) return done(rest.size());
  std::vector<Rows> answers;
  try {
    answers = RoundTrip(statements, "sending");
  } catch (const ConnectionLost& lost) {
    // As for a report sent alone: the first on its way is left out, the rest go with a new
    // connection.
    rest[sent[0]].error = std::make_exception_ptr(StoreError(std::string(lost.what()) + " (this report was left out)"));
    return done(sent[0] + 1);
  } catch (const ServerRefusal&) {
    // The group's trouble (the add fails the statement for it): none of the run is kept.
    Undone();
    return done(sent[0], next + sent[0]);
  }
  for (size_t k = 0; k < sent.size(); ++k) {
    const size_t i = sent[k];
    try {
      rest[i].outcome = Handled(*run[next + i], answers[k]);
    } catch (const ServerRefusal& refusal) {
      rest[i].error = std::current_exception();
      if (!UndoneByServer(refusal)) continue;
      // What the run stored before it is sent again with the group; it and the rest go one by one.
      Undone();
      return done(i, next + i);
    } catch (const StoreError&) {
      // The group's transaction went with it (Handled rolled it back): the rest go again with the next.
      rest[i].error = std::current_exception();
      return done(i + 1);
    }
  }
  return done(rest.size());
}

void PostgresStore::BeginGroup() {
  AbandonGroup();
}

AddOutcome PostgresStore::AddToGroup(const NewReport& report) {
  CheckStorable(report);
  if (!groupFailed_.empty()) throw StoreError(groupFailed_);
  for (int attempt = 1;; ++attempt) {
    try {
      OpenGroupTransaction();
      return AddOne(report);
    } catch (const ServerRefusal& refusal) {
      if (!UndoneByServer(refusal) && PQtransactionStatus(connection_.get()) == PQTRANS_INERROR) {
        // A failure the add's own savepoint does not take (a statement cancelled by a timeout or
        // pg_cancel_backend) ended the group's transaction: this report is left out, and what the
        // group stored before it is sent again with the next.
        RollbackQuietly();
        groupOpen_ = false;
      }
      if (!UndoneByServer(refusal) || attempt == kAddAttempts) throw;
      // Undone with its group: the group is sent again, alone, then this report.
      RollbackQuietly();
      groupOpen_ = false;
      alone_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
    } catch (const ConnectionLost& lost) {
      throw StoreError(std::string(lost.what()) + " (this report was left out)");
    }
  }
}

// The counts the group changed, then the commit, in one round trip. A connection lost meanwhile
// may have carried the commit to the server.
void PostgresStore::CommitWithCounts() {
  std::vector<int64_t> ids, machines, reports;
  for (const auto& [id, added] : counts_) {
    if (added.first == 0 && added.second == 0) continue;
    ids.push_back(id);
    machines.push_back(added.first);
    reports.push_back(added.second);
  }
  // At the commit a group waits for the profiles' rows as long as it takes: groups lock them in
  // one order, and nothing else.
  std::vector<Sent> statements = {{nullptr, kLongWaitsSql, {}}};
  if (!ids.empty()) {
    statements.push_back({kCountStatement, nullptr, {Int64Array(ids), Int64Array(machines), Int64Array(reports)}});
  }
  statements.push_back({nullptr, "COMMIT", {}});
  try {
    RoundTrip(statements);
  } catch (const ConnectionLost& lost) {
    throw OutcomeUnknown(std::string(lost.what()) +
                         "; the server may have committed before the connection went: "
                         "add again to be sure, each report is stored once");
  }
  groupOpen_ = false;
}

void PostgresStore::CommitGroup() {
  if (!groupFailed_.empty()) {
    const std::string why = groupFailed_;
    AbandonGroup();
    throw StoreError(why);
  }
  // Nothing of the group to store: already stored, or rolled back.
  if (kept_.empty()) {
    AbandonGroup();
    return;
  }
  for (int attempt = 1;; ++attempt) {
    try {
      OpenGroupTransaction();
      Step("commit");
      CommitWithCounts();
      break;
    } catch (const ServerRefusal& refusal) {
      if (!UndoneByServer(refusal) || attempt == kAddAttempts) {
        AbandonGroup();
        throw;
      }
      RollbackQuietly();
      groupOpen_ = false;
      alone_ = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt));
    } catch (const OutcomeUnknown&) {
      AbandonGroup();
      throw;
    } catch (const ConnectionLost& lost) {
      AbandonGroup();
      throw StoreError(std::string(lost.what()) + " (the group's reports were left out)");
    } catch (...) {
      AbandonGroup();
      throw;
    }
  }
  known_.GroupCommitted();
  kept_.clear();
  counts_.clear();
  changes_.clear();
  alone_ = false;
}

void PostgresStore::AbandonGroup() noexcept {
  if (groupOpen_ && !lost_) RollbackQuietly();
  groupOpen_ = false;
  alone_ = false;
  kept_.clear();
  counts_.clear();
  changes_.clear();
  groupFailed_.clear();
  known_.GroupUndone();
}

// A report is a group of its own.
AddOutcome PostgresStore::Add(const NewReport& report) {
  BeginGroup();
  AddOutcome outcome;
  try {
    outcome = AddToGroup(report);
  } catch (...) {
    AbandonGroup();
    throw;
  }
  CommitGroup();
  return outcome;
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
  static const std::string sql = MachinesSelect();
  Rows rows = Exec(sql.c_str());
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
  static const std::string sql = ReportsSelect(" WHERE m.name = $1 ORDER BY r.date, r.id");
  return ReportsWhere(sql.c_str(), machine);
}

std::vector<StoredReport> PostgresStore::ReportsFrom(const std::string& source) {
  static const std::string sql = ReportsSelect(" WHERE r.source = $1 ORDER BY r.id");
  return ReportsWhere(sql.c_str(), source);
}

std::vector<StoredReport> PostgresStore::AllReports() {
  static const std::string sql = ReportsSelect(" ORDER BY m.name, r.date, r.id");
  Rows rows = Once(sql.c_str());
  std::vector<StoredReport> reports;
  reports.reserve(static_cast<size_t>(rows.size()));
  for (int row = 0; row < rows.size(); ++row) reports.push_back(ReportRow(rows, row, 0));
  return reports;
}

// One row a profile: its key holds its hardware's ids. Unordered, so the server scans the table
// rather than walk its index to every row.
std::vector<ProfileUse> PostgresStore::ProfileUses() {
  Rows rows = Once("SELECT id, machines, reports, key FROM profiles WHERE reports > 0");
  std::vector<ProfileUse> uses;
  uses.reserve(static_cast<size_t>(rows.size()));
  for (int row = 0; row < rows.size(); ++row) {
    uses.push_back(ProfileUseRow(rows.Int(row, 0), rows.Int(row, 1), rows.Int(row, 2), rows.View(row, 3)));
  }
  return uses;
}

std::vector<StoredAdapter> PostgresStore::Adapters() {
  Rows rows = Once("SELECT id, description, driver, device_name FROM adapters");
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
  Rows rows = Once("SELECT id, lines FROM candidate_sets WHERE id = ANY($1::bigint[]) ORDER BY id", {IdArray(ids)});
  std::vector<StoredSet> sets;
  for (int row = 0; row < rows.size(); ++row) sets.push_back({rows.Int(row, 0), rows.Bytes(row, 1)});
  return sets;
}

// One round trip: the report's row, then its profile's adapters, if any, by position.
bool PostgresStore::ReportAdapters(const std::string& machine, int64_t id, std::string& date,
                                   std::vector<ReportAdapter>& adapters) {
  const auto told = changes_.find({machine, id});
  if (told != changes_.end()) {
    date = told->second.first;
    adapters = told->second.second;
    return true;
  }
  Rows rows = Exec(
      "SELECT r.date, pa.ordinal, a.description, a.driver, a.device_name"
      " FROM reports AS r JOIN machines AS m ON m.id = r.machine_id"
      " LEFT JOIN (profile_adapters AS pa JOIN adapters AS a ON a.id = pa.adapter_id) ON pa.profile_id = r.profile_id"
      " WHERE r.id = $1 AND m.name = $2 ORDER BY pa.position",
      {Number(id), Bytes(machine)});
  if (rows.size() == 0) return false;
  date = rows.Bytes(0, 0);
  adapters.clear();
  for (int row = 0; row < rows.size(); ++row) {
    if (rows.IsNull(row, 1)) continue;
    adapters.push_back({static_cast<uint32_t>(rows.Int(row, 1)), {rows.Bytes(row, 2), rows.Bytes(row, 3), rows.Bytes(row, 4)}});
  }
  return true;
}

}  // namespace

std::unique_ptr<FleetStore> OpenPostgresStore(const std::string& location, bool create) {
  return std::make_unique<PostgresStore>(location, create);
}

}  // namespace fleet
