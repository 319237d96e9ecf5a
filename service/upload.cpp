/*
 * Judges an uploaded report and words the answer. ReadUpload decodes the bytes, refuses with
 * reasons what it cannot take, and otherwise checks the report against the requirements and fills
 * the record to store. It stores nothing itself: TellStored later replaces its result with what
 * the store answered, and so belongs before UploadJson, which reports that outcome.
 */
#include "service/upload.h"

#include <ctime>
#include <stdexcept>

#include "fleet/fleet_date.h"
#include "fleet/fleet_report.h"
#include "report_reader/report_input.h"
#include "report_reader/report_scan.h"

namespace service {

namespace {

// The name a stored upload keeps as its source: what the client called it, as data only.
std::string SourceName(const Upload& upload) {
  return "upload:" + (upload.source.empty() ? std::string("(unnamed)") : upload.source);
}

// `size()` counts all the problems and `kept()` holds those with details: with 25 found and 20
// kept, the last reason is "5 more problems not shown".
void TellProblems(const report_reader::ReadProblems& problems, std::vector<std::string>& reasons) {
  for (const report_reader::ReadProblem& problem : problems.kept()) {
    reasons.push_back("line " + std::to_string(problem.line) + ": expected " + problem.expected);
  }
  if (problems.size() > problems.kept().size()) {
    reasons.push_back(std::to_string(problems.size() - problems.kept().size()) + " more problems not shown");
  }
}

}  // namespace

// `report` is written only when the upload is accepted. The refusals after the date check add a
// reason and leave `result` at its initial value.
UploadAnswer ReadUpload(const requirements::RequirementList& requirements, const Upload& upload,
                        fleet::NewReport& report) {
  UploadAnswer answer;
  answer.date = fleet::UtcText(std::time(nullptr));
  std::string error;
  if (!upload.date.empty() &&
      (!fleet::ParseDate(upload.date, answer.date, error) || fleet::InTheFuture(answer.date))) {
    answer.result = UploadResult::BadRequest;
    // An empty `error` here means the date was readable but lies in the future.
    answer.reasons.push_back(error.empty() ? "'" + upload.date + "' is in the future: a report dated so would "
                                             "stay its machine's current report over every later one"
                                           : error);
    return answer;
  }
  std::string text;
  report_reader::InputFacts facts;
  report_reader::DecodeReportBytes(upload.bytes, text, facts);
  if (!facts.notAReport.empty()) {
    answer.reasons.push_back("this is not a Capscout report: it looks like " + facts.notAReport);
    return answer;
  }
  fleet::ReadReport read = fleet::ReadReportBytes(text, SourceName(upload));
  // Nothing wrong, but nothing read either. Without this test a blank file sent with a machine
  // name would go on to be stored.
  if (read.problems.empty() && read.report.computerName.empty() && read.report.adapters.empty()) {
    answer.reasons.push_back("the file is empty");
    return answer;
  }
  if (!read.problems.empty()) {
    TellProblems(read.problems, answer.reasons);
    return answer;
  }
  // The name given with the upload wins, then the ticket with the computer's name, as in "T-12
  // (PC7)", then the computer's name alone.
  answer.machine = !upload.machine.empty() ? upload.machine
                   : !upload.ticket.empty() ? upload.ticket + " (" + read.report.computerName + ")"
                                            : read.report.computerName;
  if (answer.machine.empty()) {
    answer.reasons.push_back("the report names no computer: give the machine's name");
    return answer;
  }
  // A second reading of the same text: the check, the JSON and the plain sentences work from
  // `reading`, the store from `report`.
  report_reader::ScanReport(text, answer.reading);
  answer.check = report_reader::Check(upload.source, requirements, answer.reading);

  // The move empties `read.report`, so the computer's name had to be taken from it before.
  report = std::move(read.report);
  report.machine = answer.machine;
  report.date = answer.date;
  report.note = upload.ticket;
  // Set ahead of the storing; TellStored puts the real outcome in its place.
  answer.result = UploadResult::Stored;
  return answer;
}

// Each kind that has an answer for the client returns from its case. Failed leaves the switch and
// is thrown, so the caller gets an exception instead of an answer.
void TellStored(UploadAnswer& answer, const StoreAnswer& stored) {
  switch (stored.kind) {
    case StoreAnswer::Kind::Stored:
      answer.outcome = stored.outcome;
      answer.result = stored.outcome.result == fleet::AddResult::Added ? UploadResult::Stored
                                                                       : UploadResult::AlreadyStored;
      return;
    case StoreAnswer::Kind::Refused:
      // The report's fault (a name longer than a store keeps), not the store's: refused as a
      // report with a bad line is.
      answer.result = UploadResult::Refused;
      answer.reasons.push_back("the report cannot be stored: " + stored.why);
      return;
    case StoreAnswer::Kind::NotStored:
      answer.result = UploadResult::NotStored;
      answer.reasons.push_back(stored.why);
      return;
    case StoreAnswer::Kind::MayBeStored:
      answer.result = UploadResult::MayBeStored;
      answer.reasons.push_back(stored.why);
      return;
    case StoreAnswer::Kind::Failed:
      break;
  }
  throw std::runtime_error(stored.why);
}

// For an answer that is Stored or AlreadyStored: any other result would come out as "already
// stored".
report_reader::Json UploadJson(const UploadAnswer& answer) {
  report_reader::Json json = report_reader::CheckJson(answer.check, answer.reading);
  report_reader::Json stored;
  stored["result"] = answer.result == UploadResult::Stored ? "stored" : "already stored";
  stored["report"] = answer.outcome.report;
  report_reader::PutText(stored, "machine", answer.machine);
  stored["date"] = answer.date;
  stored["receipt"] = answer.outcome.report;
  json["stored"] = stored;
  return json;
}

// Rewords the misses of one graphics card as sentences for a customer; empty when the requirements
// are met.
std::vector<std::string> PlainMisses(const UploadAnswer& answer) {
  std::vector<std::string> plain;
  const requirements::Verdict& verdict = answer.check.verdict;
  if (verdict.met) return plain;
  if (verdict.candidates == 0) {
    plain.push_back("the report lists no usable display mode of any graphics card");
    return plain;
  }
  // The nearest candidate's group: the one whose misses are the verdict's.
  for (const requirements::GroupVerdict& group : verdict.groups) {
    // The group is found by its number of misses: if the verdict has 1 miss and the groups have 3
    // and 1, the second is told. Among equal counts the first wins.
    if (group.meeting != 0 || group.misses.size() != verdict.missed.size()) continue;
    std::string card = "the graphics card";
    for (const report_reader::AdapterRecord& adapter : answer.reading.adapters) {
      if (adapter.ordinal == group.ordinal) card += " '" + adapter.description + "'";
    }
    for (const requirements::Miss& miss : group.misses) {
      const std::string needs = ", needs ";
      // "level 11, needs 12" becomes "the graphics card 'X' has level 11; the game needs 12". A
      // miss without that phrase follows the card's name whole, after a colon.
      const size_t at = miss.text.find(needs);
      plain.push_back(at == std::string::npos
                          ? card + ": " + miss.text
                          : card + " has " + miss.text.substr(0, at) + "; the game needs " +
                                miss.text.substr(at + needs.size()));
    }
    break;
  }
  return plain;
}

}  // namespace service
