// The pool that reads a batch's reports ahead of the writer: every file taken in the batch's order,
// and no more held ahead than its budget of bytes allows, however large the reports.
#include "fleet/report_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace fleet_test {

namespace {

using fleet::NewReport;
using fleet::ReportReaders;

constexpr size_t kReportBytes = size_t{1} << 20;

// Reads file i into a report of kReportBytes named i, counting the reports read and not yet taken.
struct LargeReports {
  std::atomic<size_t> reads{0}, held{0}, mostHeld{0};

  ReportReaders::Read Reader() {
    return [this](size_t index, NewReport& report, std::string&) {
      report.machine = std::to_string(index);
      report.candidates.push_back({0, std::string(kReportBytes, 'x'), index});
      const size_t now = ++held;
      size_t most = mostHeld.load();
      while (now > most && !mostHeld.compare_exchange_weak(most, now)) {
      }
      ++reads;
      return true;
    };
  }
};

// Takes every file in order, as the writer does; false at the first out of place.
bool TakeAll(ReportReaders& readers, size_t files, LargeReports& reports) {
  for (size_t index = 0; index < files; ++index) {
    ReportReaders::Taken taken;
    if (!readers.Take(index, taken) || !taken.read || taken.report.machine != std::to_string(index)) return false;
    --reports.held;
  }
  ReportReaders::Taken past;
  return !readers.Take(files, past);
}

TEST(ReportReadersTest, LargeReportsAreReadAheadOnlyAsFarAsTheBudgetAndAReportAThread) {
  constexpr size_t kJobs = 4, kFiles = 120, kBudgetReports = 4;
  LargeReports reports;
  ReportReaders readers(kJobs, reports.Reader(), [](size_t) { return false; }, kBudgetReports * kReportBytes);
  readers.Supply(kFiles, true);
  // The writer is slow to start: the readers read ahead as far as they may (two runs of eight
  // files a thread, 64 here, without the budget).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_LE(reports.mostHeld.load(), kBudgetReports + kJobs) << reports.reads.load() << " read before the first was taken";
  EXPECT_TRUE(TakeAll(readers, kFiles, reports));
  EXPECT_EQ(kFiles, reports.reads.load());
  EXPECT_LE(reports.mostHeld.load(), kBudgetReports + kJobs);
}

// A budget smaller than one report: each file is still read, the one the writer waits for first,
// and every file is taken in order.
TEST(ReportReadersTest, ABudgetBelowOneReportStillReadsEveryFileInOrder) {
  for (const size_t jobs : {2, 7}) {
    LargeReports reports;
    ReportReaders readers(jobs, reports.Reader(), [](size_t) { return false; }, 1);
    readers.Supply(30, false);
    readers.Supply(50, true);
    EXPECT_TRUE(TakeAll(readers, 50, reports)) << jobs << " jobs";
    EXPECT_LE(reports.mostHeld.load(), jobs + 1) << jobs << " jobs";
  }
}

}  // namespace

}  // namespace fleet_test
