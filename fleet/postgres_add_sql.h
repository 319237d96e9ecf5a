#pragma once

// The server's half of an add on a PostgreSQL store: functions made once per connection in the
// session's own schema (pg_temp), so that the store's schema stays the file's and nothing is left
// on the server when the connection ends. One call adds one report whole, as the client would
// with a statement a step, in one round trip.

#include <string>
#include <vector>

namespace fleet {

// CREATE FUNCTION pg_temp.fleet_add(...): one report's add, in the order and with the locks of
// an add made step by step: the hashes of the candidate sets it does not know (in one order),
// the machine's row, the adapters, the sets, the profile, the report, its machine's current
// report. The profile's counts are not changed; the call tells what to add to them (the group
// adds them all at its end). Its arguments, in order (bigint[] and bytea[] in the binary form):
//   machine bytea, date text, computer name bytea, source bytea, code page text, note bytea,
//   profile bigint (0 when the client does not know it),
//   adapters' ordinals bigint[], descriptions bytea[], drivers bytea[], device names bytea[],
//   their ids bigint[] (0 where unknown),
//   sets' ordinals bigint[], hashes bigint[], lines bytea[] (empty where the id is known),
//   their ids bigint[] (0 where unknown).
// Its one row: added boolean, report bigint, identity change from bigint (0 for none),
// profile bigint, old profile bigint, machines to add to the profile bigint, machines to add to
// the old profile bigint, the adapters' ids bigint[], the sets' ids bigint[].
std::string AddFunctionSql();
constexpr int kAddArguments = 16;

// CREATE FUNCTION pg_temp.fleet_count(ids bigint[], machines bigint[], reports bigint[]): adds to
// the profiles' counts, their rows locked in the order of their ids.
std::string CountFunctionSql();

}  // namespace fleet
