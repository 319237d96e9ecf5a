#include "service/group_committer.h"

#include <exception>
#include <utility>

namespace service {

namespace {

StoreAnswer Answered(StoreAnswer::Kind kind, std::string why) {
  StoreAnswer answer;
  answer.kind = kind;
  answer.why = std::move(why);
  return answer;
}

// One report added to the open group; `failed` is set when the store failed under it.
StoreAnswer AddOne(fleet::FleetStore& store, const fleet::NewReport& report, bool& failed) {
  try {
    StoreAnswer answer;
    answer.kind = StoreAnswer::Kind::Stored;
    answer.outcome = store.AddToGroup(report);
    return answer;
  } catch (const fleet::NotStorable& refusal) {
    // The report's fault (a name longer than a store keeps), not the store's: the store stays
    // in use.
    return Answered(StoreAnswer::Kind::Refused, refusal.what());
  } catch (const fleet::OutcomeUnknown& lost) {
    failed = true;
    return Answered(StoreAnswer::Kind::MayBeStored, lost.what());
  } catch (const fleet::StoreError& error) {
    failed = true;
    return Answered(StoreAnswer::Kind::NotStored, error.what());
  } catch (const std::exception& error) {
    failed = true;
    return Answered(StoreAnswer::Kind::Failed, error.what());
  }
}

}  // namespace

GroupCommitter::GroupCommitter(StorePool& pool, bool start) : pool_(pool) {
  if (start) Start();
}

GroupCommitter::~GroupCommitter() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  handedIn_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void GroupCommitter::Start() { thread_ = std::thread([this] { Run(); }); }

void GroupCommitter::Store(fleet::NewReport report, Done done) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    waiting_.push_back({std::move(report), std::move(done)});
  }
  handedIn_.notify_one();
}

void GroupCommitter::Run() {
  for (;;) {
    std::vector<Handed> group;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      handedIn_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
      if (waiting_.empty()) return;  // stopping, and everything handed in is told
      while (!waiting_.empty() && group.size() < kGroupMost) {
        group.push_back(std::move(waiting_.front()));
        waiting_.pop_front();
      }
    }
    const std::vector<StoreAnswer> answers = Commit(group);
    for (size_t i = 0; i < group.size(); ++i) group[i].done(answers[i]);
  }
}

// The group's reports, each answered. A group that fails takes back what its stored reports
// were to be told, and tells the reports it did not reach.
std::vector<StoreAnswer> GroupCommitter::Commit(const std::vector<Handed>& group) {
  std::vector<StoreAnswer> answers(group.size());
  const uint64_t serial = ++groups_;
  const auto tell = [&answers](StoreAnswer::Kind kind, const std::string& why) {
    for (StoreAnswer& answer : answers) {
      if (answer.group == 0 || answer.kind == StoreAnswer::Kind::Stored) answer = Answered(kind, why);
    }
  };
  try {
    StorePool::Lease store = pool_.Borrow(true);
    try {
      store->BeginGroup();
      bool failed = false;
      for (size_t i = 0; i < group.size(); ++i) {
        answers[i] = AddOne(*store, group[i].report, failed);
        answers[i].group = serial;
      }
      store->CommitGroup();
      // A store that failed under a report is not kept for the next group.
      if (failed) store.Failed();
    } catch (...) {
      store.Failed();
      throw;
    }
  } catch (const fleet::OutcomeUnknown& lost) {
    tell(StoreAnswer::Kind::MayBeStored, lost.what());
  } catch (const fleet::StoreError& error) {
    tell(StoreAnswer::Kind::NotStored, error.what());
  } catch (const std::exception& error) {
    tell(StoreAnswer::Kind::Failed, error.what());
  }
  return answers;
}

}  // namespace service
