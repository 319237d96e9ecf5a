#include "fleet/report_readers.h"

#include <utility>

namespace fleet {

namespace {

// How many files each thread may be ahead of the writer.
constexpr size_t kAheadPerJob = 4;

}  // namespace

ReportReaders::ReportReaders(size_t files, size_t jobs, Read read, std::function<bool(size_t)> readInline)
    : files_(files), ahead_(jobs * kAheadPerJob), read_(std::move(read)), inline_(std::move(readInline)),
      slots_(ahead_) {
  if (jobs <= 1) return;
  for (size_t i = 0; i < jobs; ++i) threads_.emplace_back([this] { Work(); });
}

ReportReaders::~ReportReaders() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void ReportReaders::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A file is read once the writer has taken the one that held its slot before.
    room_.wait(lock, [this] { return stopping_ || next_ >= files_ || next_ < taken_ + ahead_; });
    if (stopping_ || next_ >= files_) return;
    const size_t index = next_++;
    if (inline_(index)) continue;  // Take reads it
    lock.unlock();
    Taken taken;
    try {
      taken.read = read_(index, taken.report, taken.err);
    } catch (const std::exception& error) {  // memory, most likely: the report is refused
      taken = Taken();
      taken.err = std::string("capscout-fleet: ") + error.what() + "\n";
    }
    lock.lock();
    slots_[index % ahead_] = {true, std::move(taken)};
    ready_.notify_one();
  }
}

ReportReaders::Taken ReportReaders::Take(size_t index) {
  Taken taken;
  if (threads_.empty() || inline_(index)) {
    taken.read = read_(index, taken.report, taken.err);
  } else {
    std::unique_lock<std::mutex> lock(mutex_);
    Slot& slot = slots_[index % ahead_];
    ready_.wait(lock, [&] { return slot.done; });
    taken = std::move(slot.taken);
    slot = Slot();
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    taken_ = index + 1;
  }
  room_.notify_one();  // one more file may be read ahead
  return taken;
}

}  // namespace fleet
