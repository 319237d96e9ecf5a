#include "fleet/report_readers.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace fleet {

namespace {

// How many consecutive files a thread reads for one wake-up, and how many runs each thread may
// be ahead of the writer.
constexpr size_t kRun = 8;
constexpr size_t kRunsAheadPerJob = 2;

// What a read report holds, near enough: its candidate lines and its names.
size_t HeldBytes(const ReportReaders::Taken& taken) {
  const NewReport& report = taken.report;
  size_t bytes = sizeof(taken) + taken.err.size() + report.machine.size() + report.computerName.size() +
                 report.source.size() + report.note.size();
  for (const ReportAdapter& adapter : report.adapters) {
    bytes += sizeof(adapter) + adapter.identity.description.size() + adapter.identity.driver.size() +
             adapter.identity.deviceName.size();
  }
  for (const CandidateSet& set : report.candidates) bytes += sizeof(set) + set.lines.size();
  return bytes;
}

}  // namespace

ReportReaders::ReportReaders(size_t jobs, Read read, std::function<bool(size_t)> readInline,
                             size_t heldBudget)
    : ahead_(std::max<size_t>(jobs, 1) * kRun * kRunsAheadPerJob), heldBudget_(heldBudget),
      read_(std::move(read)), inline_(std::move(readInline)), slots_(ahead_) {
  if (jobs <= 1) return;
  try {
    for (size_t i = 0; i < jobs; ++i) threads_.emplace_back([this] { Work(); });
  } catch (const std::system_error&) {
    // No more threads to be had (a process limit): those there are read, or with none Take does.
  }
}

ReportReaders::~ReportReaders() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  budget_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReportReaders::Supply(size_t files, bool complete) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    supplied_ = std::max(supplied_, files);
    complete_ = complete_ || complete;
  }
  room_.notify_all();
  ready_.notify_one();
}

size_t ReportReaders::Run() const {
  const size_t room = taken_ + ahead_ - next_;
  return std::min({kRun, room, supplied_ - next_});
}

void ReportReaders::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A run is taken once its files are supplied and the writer has taken the files that held
    // their slots before; a short run only when the supply has no more for now.
    ++waiting_;
    room_.wait(lock, [this] {
      if (stopping_ || (complete_ && next_ >= supplied_)) return true;
      const size_t run = Run();
      return run > 0 && (run == kRun || run == supplied_ - next_);
    });
    --waiting_;
    if (stopping_ || next_ >= supplied_) return;
    const size_t first = next_, last = next_ + Run();
    next_ = last;
    for (size_t index = first; index < last && !stopping_; ++index) {
      // The file the writer waits for is read whatever is held, so that the batch goes on.
      ++overBudget_;
      budget_.wait(lock, [&] { return stopping_ || held_ < heldBudget_ || index == taken_; });
      --overBudget_;
      if (stopping_) break;
      lock.unlock();
      Taken taken;
      const bool own = !inline_(index);  // standard input is read by Take
      if (own) {
        try {
          taken.read = read_(index, taken.report, taken.err);
        } catch (const std::exception& error) {  // memory, most likely: the report is refused
          taken = Taken();
          taken.err = std::string("capscout-fleet: ") + error.what() + "\n";
        }
      }
      lock.lock();
      if (!own) continue;
      const size_t bytes = HeldBytes(taken);
      held_ += bytes;
      slots_[index % ahead_] = {true, std::move(taken), bytes};
      if (index == taken_) ready_.notify_one();
    }
  }
}

bool ReportReaders::Supplied(size_t index, std::unique_lock<std::mutex>& lock) {
  ready_.wait(lock, [&] { return index < supplied_ || complete_; });
  return index < supplied_;
}

bool ReportReaders::ReadyBy(size_t index, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!ready_.wait_until(lock, deadline, [&] { return index < supplied_ || complete_; })) return false;
  if (index >= supplied_) return true;  // the batch ends: Take says so at once
  if (inline_(index)) return false;
  if (threads_.empty()) return true;
  const Slot& slot = slots_[index % ahead_];
  if (!slot.done && waiting_ > 0) room_.notify_all();
  return ready_.wait_until(lock, deadline, [&] { return slot.done; });
}

bool ReportReaders::Take(size_t index, Taken& taken) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!Supplied(index, lock)) return false;
  if (threads_.empty() || inline_(index)) {
    lock.unlock();
    taken = Taken();
    taken.read = read_(index, taken.report, taken.err);
    lock.lock();
  } else {
    Slot& slot = slots_[index % ahead_];
    if (!slot.done) {
      // Nothing read yet: every waiting thread may go on, whatever the room.
      if (waiting_ > 0) room_.notify_all();
      ready_.wait(lock, [&] { return slot.done; });
    }
    taken = std::move(slot.taken);
    held_ -= slot.bytes;
    slot = Slot();
  }
  taken_ = index + 1;
  if (overBudget_ > 0) budget_.notify_all();
  // A waiting thread is woken once a whole run's room is free, not for every file taken.
  if (waiting_ > 0 && Run() == kRun && taken_ % kRun == 0) room_.notify_one();
  return true;
}

bool ReportReaders::Ready(size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (index >= supplied_ || inline_(index)) return false;
  return threads_.empty() || slots_[index % ahead_].done;
}

}  // namespace fleet
