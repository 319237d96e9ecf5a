/*
 * Turns report bytes into the form the store keeps, and stored rows back into report text. On the
 * way in, a sink gathers the scanned lines, with each adapter's candidate lines rewritten for
 * ordinal 0 and hashed. On the way out, the profile says which set belongs to which ordinal, and
 * the lines get that ordinal back.
 */
#include "fleet/fleet_report.h"

#include <map>

#include "fleet/fleet_schema.h"
#include "report_reader/report_scan.h"

namespace fleet {

namespace {

// Keeps what the store needs as the lines come: candidate lines are grouped by ordinal and
// written again for adapter 0, which is what machines with the same adapter share.
class StoreSink : public report_reader::ReportSink {
 public:
  explicit StoreSink(ReadReport& read) : read_(read) {}

  void ComputerName(std::string_view name) override { read_.report.computerName.assign(name); }
  void Adapter(size_t, const report_grammar::AdapterLineFields& fields) override {
    read_.report.adapters.push_back({fields.ordinal,
                                     {std::string(fields.description), std::string(fields.driver),
                                      std::string(fields.deviceName)}});
  }
  void Candidate(size_t, const report_grammar::CapsLineFields& fields) override {
    report_grammar::CapsLineFields own = fields;
    // Adapter 3's candidate is written with ordinal 0 but filed under 3, so the same candidates on
    // another adapter give the same text and the same hash.
    own.ordinal = 0;
    char line[260];
    const size_t length = report_grammar::ComposeCapsFields(line, sizeof(line), own);
    lines_[fields.ordinal].append(line, length);
  }
  void Problem(size_t line, const std::string& expected) override {
    read_.problems.Add(line, expected);
  }

  // Call once, after the scan, since it moves the gathered lines out. The map hands the sets over
  // in ascending ordinal order, whatever order the lines came in.
  void Finish() {
    for (auto& entry : lines_) {
      // Taken before the move below, which may leave the string empty.
      const uint64_t hash = CandidateSetHash(entry.second);
      read_.report.candidates.push_back({entry.first, std::move(entry.second), hash});
    }
  }

 private:
  ReadReport& read_;
  std::map<uint32_t, std::string> lines_;
};

}  // namespace

ReadReport ReadReportBytes(const std::string& bytes, const std::string& source) {
  ReadReport read;
  read.report.source = source;
  StoreSink sink(read);
  report_reader::ScanReport(bytes, sink);
  sink.Finish();
  return read;
}

std::string LinesForOrdinal(const std::string& lines, uint32_t ordinal) {
  // Stored lines are already written for ordinal 0.
  if (ordinal == 0) return lines;
  const std::string prefix = "#" + std::to_string(ordinal);
  std::string out;
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    // `end` lies just past the line feed, so the copy keeps it; a last line without one runs to
    // the end of the text.
    end = end == std::string::npos ? lines.size() : end + 1;
    // Every stored line starts "#0".
    out += prefix;
    // Skips the two bytes "#0" and copies the rest unchanged: for ordinal 12, "#0" becomes "#12".
    // A line shorter than two bytes would break the length computed here.
    out.append(lines, start + 2, end - start - 2);
    start = end;
  }
  return out;
}

std::string ReportText(const std::string& computerName, const std::vector<ReportAdapter>& adapters,
                       const std::vector<std::pair<uint32_t, const std::string*>>& sets) {
  std::string text = computerName + "\n\n";
  for (const ReportAdapter& adapter : adapters) {
    text +=
        report_grammar::ComposeAdapterLine({adapter.ordinal, adapter.identity.description,
                                            adapter.identity.driver, adapter.identity.deviceName}) +
        "\n";
  }
  text += "\n";
  for (const auto& set : sets) text += LinesForOrdinal(*set.second, set.first);
  return text;
}

std::string ProfileText(const std::string& computerName, const Profile& profile,
                        const std::map<int64_t, std::string>& lines) {
  // Holds pointers into `lines`, which is not changed before the text is built.
  std::vector<std::pair<uint32_t, const std::string*>> sets;
  for (const ProfileSet& set : profile.sets) {
    const auto found = lines.find(set.set);
    if (found == lines.end()) throw StoreMismatch("a report's candidate set is missing from the store");
    sets.push_back({set.ordinal, &found->second});
  }
  return ReportText(computerName, profile.adapters, sets);
}

std::string StoredReportText(FleetStore& store, const StoredReport& report) {
  const std::vector<Profile> profiles = store.Profiles({report.profile});
  if (profiles.size() != 1) throw StoreMismatch("a stored report's hardware went missing");
  std::vector<int64_t> ids;
  for (const ProfileSet& set : profiles[0].sets) ids.push_back(set.set);
  std::map<int64_t, std::string> lines;
  // A set the store does not return simply has no entry here; ProfileText then throws for it.
  for (StoredSet& set : store.CandidateSets(ids)) lines[set.id] = std::move(set.lines);
  return ProfileText(report.computerName, profiles[0], lines);
}

}  // namespace fleet
