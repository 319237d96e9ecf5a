#pragma once

// The service's uploads, stored in groups: one thread per store adds the reports handed in since
// its last commit (up to kGroupMost) as one group, each under a savepoint of its own so that a
// refused or failing report rolls back alone, and tells each upload what became of its report
// only once the group's commit has returned.
//
// It waits for no one: a report handed in while the committer is idle is committed at once, so a
// lone client is answered as soon as one report's commit allows; reports handed in while a commit
// runs form the next group, so the busier the service, the larger its groups and the fewer its
// commits.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/fleet_store.h"
#include "service/store_pool.h"

namespace service {

constexpr size_t kGroupMost = 1000;

// What became of one report handed in.
struct StoreAnswer {
  enum class Kind {
    Stored,       // committed (or already stored): `outcome`
    Refused,      // the report's fault, nothing stored: `why`
    NotStored,    // the store failed, nothing stored: `why`
    MayBeStored,  // the store's answer to the commit was lost: `why`
    Failed,       // the service failed: `why`
  };
  Kind kind = Kind::NotStored;
  fleet::AddOutcome outcome;
  std::string why;
  uint64_t group = 0;  // the committer's count of groups when it was stored: shared by one group
};

class GroupCommitter {
 public:
  using Done = std::function<void(const StoreAnswer&)>;

  // `start` false leaves the thread to Start(), so that reports handed in before form one group.
  explicit GroupCommitter(StorePool& pool, bool start = true);
  // Stores whatever was handed in, then ends the thread.
  ~GroupCommitter();
  GroupCommitter(const GroupCommitter&) = delete;
  GroupCommitter& operator=(const GroupCommitter&) = delete;

  void Start();
  // `done` is called once, on the committer's thread, once the report's group has committed or
  // failed; it should be quick (it hands the answer on), as the next group waits for it.
  void Store(fleet::NewReport report, Done done);

 private:
  struct Handed {
    fleet::NewReport report;
    Done done;
  };
  void Run();
  std::vector<StoreAnswer> Commit(const std::vector<Handed>& group);

  StorePool& pool_;
  std::mutex mutex_;
  std::condition_variable handedIn_;
  std::deque<Handed> waiting_;
  bool stopping_ = false;
  uint64_t groups_ = 0;
  std::thread thread_;
};

}  // namespace service
