#pragma once

// What the fleet's tests share: a scratch folder, reports built by the code that writes
// Capscout's, the kinds of store every query test runs against, and the command run in-process.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "fleet/fleet_command.h"

namespace fleet_test {

// A kind of store: a fresh, empty store's location for a test, in `folder`.
struct StoreKind {
  const char* name;
  std::function<std::string(const std::string& folder)> location;
  // Runs `sql` on the store at `location` behind the tool's back (to alter or break it); a
  // statement that fails fails the test.
  std::function<void(const std::string& location, const std::string& sql)> sql;
};

// Every kind the tests run against; a query test is instantiated once per kind.
const std::vector<StoreKind>& StoreKinds();

// A card's candidate lines as a report shows them, for building reports.
struct Card {
  const char* description;
  const char* driver;
  unsigned vertexShader;  // 0x300 for 3.0
  unsigned pixelShader;
  bool withRef = false;   // a REF device besides the HAL one
  bool a2r10 = false;     // the A2R10G10B10 back buffer besides the 8-bit ones
  unsigned refShader = 0;  // the REF device's vertex and pixel shader, when not the HAL one's
};

// A report of `computer` with one adapter per card, in order.
std::string BuildReport(const std::string& computer, const std::vector<Card>& cards);
// How many candidate lines BuildReport writes for a card.
size_t CandidateLinesOf(const Card& card);

// Runs the fleet command `args` in a child process of its own once a byte can be read from
// `start`, as people run adders; its id. A child that fails shows its messages.
pid_t FleetInChild(const std::vector<std::string>& args, int start);
// A child's exit status, or 128 + the signal that ended it.
int ExitOf(pid_t child);

// Runs the fleet command `args` in a child process, which `arm` prepares first with the write end
// of a pipe (a step hook that writes a byte to it and waits, where the test stops the child); kills
// the child once the byte comes, and returns what the child said on standard output until then.
std::string KilledWhenStopped(const std::vector<std::string>& args, const std::function<void(int stopped)>& arm);

// Runs each of `adds` at once, each in a child process of its own, and expects each to succeed.
void AtOnce(const std::vector<std::vector<std::string>>& adds);

struct Outcome {
  int status = 0;
  std::string out, err;
};

// Users other than the one running the tests, for when they run as root.
constexpr uid_t kNobody = 65534;
constexpr uid_t kDaemon = 1;

// Runs the fleet command in a child process as `user` (its group of the same number, no other
// groups) when the tests run as root, and as the tests' own user otherwise: its status and
// messages.
Outcome FleetAs(uid_t user, const std::vector<std::string>& args);

// Runs `sql` (statements separated by ';') on a store of either kind as its owner: the first
// column of every row, one a line. A statement that fails fails the test.
std::string StoreSql(const std::string& store, const std::string& sql);

class FleetTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes `text` to `name` under the scratch folder (folders made as needed); returns the path.
  std::string Write(const std::string& name, const std::string& text);
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }
  Outcome Fleet(const std::vector<std::string>& args);
  nlohmann::json FleetJson(const std::vector<std::string>& args);

  std::string folder_;
};

// The same, with a store of each kind: `store_` is a fresh store's location.
class FleetStoreTest : public FleetTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  void SetUp() override;
  void Sql(const std::string& sql) { GetParam().sql(store_, sql); }
  std::string store_;
};

std::string StoreKindName(const ::testing::TestParamInfo<StoreKind>& info);
// Test names show the kind's name rather than its bytes.
void PrintTo(const StoreKind& kind, std::ostream* os);

}  // namespace fleet_test
