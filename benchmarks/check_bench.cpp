/*
 * Times a requirement check against plain digest reading, first on a report held in memory and
 * then through a file. The words of kRequirements go two ways: Requirements() turns them into a
 * list for the in-memory check, while the file run passes them as text to RunReader. Each check
 * time is divided by the digest time from the same source, so 30 ms beside 20 ms prints a ratio of
 * 1.50.
 */
#include "benchmarks/check_bench.h"

#include <cstdio>
#include <vector>

#include "benchmarks/median_seconds.h"
#include "report_reader/reader_command.h"
#include "report_reader/report_check.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_input.h"
#include "requirements/requirement_reader.h"

namespace check_bench {

namespace {

// A program's minimum as a studio would write it: met by some of the report's candidates.
const std::vector<std::string> kRequirements = {"vs>=3.0", "ps>=2.0", "vp=hardware",
                                                "backbuffer=A8R8G8B8", "texture>=4096"};

using bench::MedianSeconds;

requirements::RequirementList Requirements() {
  requirements::RequirementList list;
  for (const std::string& word : kRequirements) {
    requirements::Requirement requirement;
    std::string why;
    // A word that ReadRequirement refuses is left out, and its reason is dropped; the table's
    // heading prints the list as it was read.
    if (requirements::ReadRequirement(word, requirement, why)) list.push_back(requirement);
  }
  return list;
}

}  // namespace

void CheckBesideDigest(const std::string& report, const std::string& path) {
  const requirements::RequirementList list = Requirements();
  std::printf("\ncheck of %s beside reading into the digest, median of five runs\n",
              requirements::RequirementsText(list).c_str());
  std::printf("%-34s %10s %10s %7s\n", "where", "check", "digest", "ratio");

  const double inMemoryDigest = MedianSeconds([&] {
    // Built inside the timed work, so each run starts from an empty digest and pays for setting it
    // up and freeing it.
    report_reader::ReportDigest digest;
    report_reader::ScanReport(report, digest);
  });
  size_t meeting = 0;
  const double inMemoryCheck = MedianSeconds([&] {
    report_reader::CheckReading reading;
    report_reader::ScanReport(report, reading);
    const report_reader::CheckResult result = report_reader::Check("bench", list, reading);
    meeting = result.verdict.meeting;
    // The text is thrown away; composing it is part of what the check is timed for.
    report_reader::CheckText(result, reading);
  });
  std::printf("%-34s %7.1f ms %7.1f ms %7.2f\n", "report in memory", inMemoryCheck * 1e3,
              inMemoryDigest * 1e3, inMemoryCheck / inMemoryDigest);

  const double fileDigest = MedianSeconds([&] {
    report_reader::ReportDigest digest;
    report_reader::InputFacts facts;
    std::string error;
    report_reader::ScanFile(path, digest, facts, error);
  });
  std::vector<std::string> args = {"check", path};
  args.insert(args.end(), kRequirements.begin(), kRequirements.end());
  const double command = MedianSeconds([&] {
    std::string out, err;
    report_reader::RunReader(args, out, err);
  });
  std::printf("%-34s %7.1f ms %7.1f ms %7.2f\n", "the command, from the file", command * 1e3,
              fileDigest * 1e3, command / fileDigest);
  // The count comes from the last in-memory run, as the command's output is not looked at.
  std::printf("(%zu candidates meet them)\n", meeting);
}

}  // namespace check_bench
