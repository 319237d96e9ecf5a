#pragma once

// Reads a batch's reports ahead of the one thread that stores them: a pool of threads reads,
// decodes, parses and hashes each file into a NewReport, at most a few files a thread ahead of
// the writer (a queue of bounded size), and the writer takes them in the batch's order, with
// what reading each one had to say.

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

  // `jobs` threads for `files` files; with one job, or for a file `inline` names, the file is read
  // by Take itself.
  ReportReaders(size_t files, size_t jobs, Read read, std::function<bool(size_t index)> readInline);
  // Stops the threads once their file is read; files not taken are dropped.
  ~ReportReaders();
  ReportReaders(const ReportReaders&) = delete;
  ReportReaders& operator=(const ReportReaders&) = delete;

  // File `index`, once read; indexes are taken in order.
  Taken Take(size_t index);

 private:
  struct Slot {
    bool done = false;
    Taken taken;
  };
  void Work();

  const size_t files_, ahead_;
  Read read_;
  std::function<bool(size_t)> inline_;
  std::mutex mutex_;
  std::condition_variable room_;   // a slot was freed: one reader may go on
  std::condition_variable ready_;  // a file was read: the writer may go on
  std::vector<Slot> slots_;  // a ring of ahead_ slots: file i in slot i % ahead_
  size_t next_ = 0;          // the next file a thread reads
  size_t taken_ = 0;         // files taken so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace fleet
