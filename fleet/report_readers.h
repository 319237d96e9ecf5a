#pragma once

// Reads a batch's reports ahead of the one thread that stores them: a pool of threads reads,
// decodes, parses and hashes each file into a NewReport, at most two runs of files a thread ahead of
// the writer (a queue of bounded size), and the writer takes them in the batch's order, with
// what reading each one had to say. The files may still be being found while the first are read:
// they are supplied as they come.
//
// Threads are woken a run of files at a time, not a file at a time: each thread takes a run of
// consecutive files, and the writer wakes a waiting one only once a run's room is free, so that
// the wake-ups cost little beside the reading.
//
// What is held ahead is bounded in bytes too, not only in files, as reports may be large: a file
// is read ahead only while the reports read and not yet taken hold less than a budget (the one
// the writer waits for is read whatever they hold), so that a batch of large reports holds about
// the budget and a report a thread, not two runs of them a thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fleet/fleet_store.h"

namespace fleet {

class ReportReaders {
 public:
  // Reads file `index` into `report`; false when it is refused. What it says goes to `err`.
  using Read = std::function<bool(size_t index, NewReport& report, std::string& err)>;

  struct Taken {
    bool read = false;
    NewReport report;
    std::string err;
  };

  static constexpr size_t kHeldBudget = size_t{256} << 20;

  // `jobs` threads; with one job, or for a file `readInline` names, the file is read by Take
  // itself. `heldBudget`: the bytes of reports read ahead past which no more are.
  ReportReaders(size_t jobs, Read read, std::function<bool(size_t index)> readInline,
                size_t heldBudget = kHeldBudget);
  // Stops the threads once the file each is reading is read; files not taken are dropped.
  ~ReportReaders();
  ReportReaders(const ReportReaders&) = delete;
  ReportReaders& operator=(const ReportReaders&) = delete;

  // Files 0 to `files` - 1 may be read; `complete` once the batch has no more.
  void Supply(size_t files, bool complete);

  // File `index`, once read; false when the batch ends before it. Indexes are taken in order.
  bool Take(size_t index, Taken& taken);
  // Whether Take(index) would give file `index` without waiting for it to be found or read (a
  // file read inline by Take is never ready).
  bool Ready(size_t index);

  // Whether Take(index) would return at once, waiting until `deadline` at most for it: false
  // while the file is still being found or read, and for standard input, which Take reads.
  bool ReadyBy(size_t index, std::chrono::steady_clock::time_point deadline);

 private:
  struct Slot {
    bool done = false;
    Taken taken;
    size_t bytes = 0;  // what it holds, as the budget counts it
  };
  void Work();
  // Whether file `index` is in the batch, waiting for the supply to tell; under the lock.
  bool Supplied(size_t index, std::unique_lock<std::mutex>& lock);
  // How many files a thread woken now would take; under the lock.
  size_t Run() const;

  const size_t ahead_;
  const size_t heldBudget_;
  Read read_;
  std::function<bool(size_t)> inline_;
  std::mutex mutex_;
  std::condition_variable room_;   // room for a run: one reader may go on
  std::condition_variable ready_;  // a file was read or supplied: the writer may go on
  std::condition_variable budget_;  // a report was taken: a thread over the budget may go on
  std::vector<Slot> slots_;  // a ring of ahead_ slots: file i in slot i % ahead_
  size_t supplied_ = 0;      // files that may be read
  bool complete_ = false;    // no more files will be supplied
  size_t next_ = 0;          // the next file a thread reads
  size_t taken_ = 0;         // files taken so far
  size_t waiting_ = 0;       // threads waiting for room
  size_t held_ = 0;          // bytes of the reports read and not yet taken
  size_t overBudget_ = 0;    // threads waiting for the held bytes to fall
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace fleet
