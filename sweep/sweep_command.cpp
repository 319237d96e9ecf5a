/*
 * Runs the two commands of the helper and collects their text in out and err, leaving the printing
 * to the caller. The plan command checks a sweep file and writes one tab-separated line per
 * configuration; the table command reads those lines back, gathers each configuration's result
 * files into a SweepRun and has it turned into a table, a status and, on request, a JSON document.
 * The two halves share the plan's line format, so a change to it must be made on both sides.
 */
#include "sweep/sweep_command.h"

#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "report_reader/report_input.h"
#include "sweep/baseline_verdict.h"
#include "sweep/sweep_file.h"
#include "sweep/sweep_table.h"

namespace sweep {

namespace {

// Exit statuses of the program. The table command can also return what SweepStatus gives.
constexpr int kDone = 0;
constexpr int kTrouble = 2;

std::string Usage() {
  std::string text =
      "usage: capscout-sweep plan SWEEP_FILE     check a sweep file ('-': standard input) and\n"
      "                                          print one tab-separated line per configuration\n"
      "       capscout-sweep table [--wine VERSION] [--baseline BASE] [--json FILE] DIR PLAN\n"
      "                                          the table of the results in DIR/NAME/ for\n"
      "                                          each line of PLAN (what plan printed), the\n"
      "                                          verdict against BASE/NAME/, the document\n"
      "                                          in FILE; exit status 0, 1 (lost or changed\n"
      "                                          against BASE) or 2 (a configuration FAILED,\n"
      "                                          a baseline report is missing)\n"
      "       capscout-sweep --help | --version\n"
      "\n"
      "A sweep file holds one configuration a line: NAME [KIND:KEY=VALUE ...]; '#' starts a\n"
      "comment. Kinds:\n";
  // The kinds come from the table the parser uses, so a kind added there shows up in the help by
  // itself.
  for (size_t i = 0; i < kSettingKindsCount; ++i) {
    text += "  " + std::string(kSettingKinds[i].word) + "  " + kSettingKinds[i].meaning + "\n";
  }
  return text;
}

// A sweep file of a hundred thousand configurations is a few megabytes: more is a wrong file.
constexpr size_t kSweepFileLimit = 16 << 20;

int Plan(const std::string& path, std::string& out, std::string& err) {
  std::string bytes, error;
  if (!report_reader::ReadWholeFile(path, bytes, error, kSweepFileLimit)) {
    err += "capscout-sweep: " + path + ": " + error + "\n";
    return kTrouble;
  }
  const SweepFile file = ParseSweepFile(bytes);
  const std::string shown = path == "-" ? "<stdin>" : path;
  // Every problem found is reported before giving up, so that one run shows them together. Nothing
  // goes to out unless the whole file is good.
  for (const SweepProblem& problem : file.problems) {
    err += shown + ":" + std::to_string(problem.line) + ": " + problem.message + "\n";
  }
  if (!file.problems.empty()) return kTrouble;
  // A file of comments and blank lines parses without a problem, yet there is nothing to run, so
  // it counts as trouble.
  if (file.configurations.empty()) {
    err += shown + ": no configuration\n";
    return kTrouble;
  }
  out += PlanOf(file);
  return kDone;
}

// A result file's text, or empty when the file is not there.
std::string Optional(const std::string& path) {
  // The error is dropped: a file that cannot be read looks the same to the caller as an empty one.
  std::string bytes, error;
  return report_reader::ReadWholeFile(path, bytes, error) ? bytes : std::string();
}

// Without a newline, find gives npos and substr takes the whole text.
std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  // The test is <= so that an empty line still gives one empty field and a final tab gives an
  // empty last one. The result is therefore never empty, and Table can look at fields[0] without a
  // check.
  while (start <= line.size()) {
    size_t end = line.find('\t', start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    start = end + 1;
  }
  return fields;
}

// Against the baseline: the verdict of the comparison the sweep saved beside the report.
std::string VerdictAgainst(const std::string& baseline, const std::string& folder,
                           const RunResult& result) {
  // A failed run is told apart first, since it has no report to set against the baseline.
  if (!result.failure.empty()) return "failed";
  std::string bytes, error;
  // Read only to learn whether the baseline has this report; the verdict itself comes from the
  // saved comparison.
  if (!report_reader::ReadWholeFile(baseline + "/" + result.name + "/DeviceDump.txt", bytes, error)) {
    return "missing";
  }
  // Parsing is told not to throw: a missing or broken comparison comes back discarded and gives
  // "unreadable". The object test matters too, because VerdictOf calls value(), which throws on
  // anything but an object.
  const nlohmann::ordered_json comparison =
      nlohmann::ordered_json::parse(Optional(folder + "baseline.json"), nullptr, false);
  if (comparison.is_discarded() || !comparison.is_object()) return "unreadable";
  return VerdictWord(VerdictOf(comparison));
}

// An option that was not given stays empty, and Table tests for that.
struct TableOptions {
  std::string wine, baseline, json, dir, plan;
};

bool ReadTableOptions(const std::vector<std::string>& args, TableOptions& options) {
  size_t i = 1;
  // Options come in pairs of name and value ahead of DIR and PLAN, and a repeated one overwrites
  // the earlier. With "table --wine 9.0 out plan.txt", i goes from 1 to 3, and 3 + 2 equals the
  // five arguments.
  for (; i + 1 < args.size() && args[i].rfind("--", 0) == 0; i += 2) {
    if (args[i] == "--wine") {
      options.wine = args[i + 1];
    } else if (args[i] == "--baseline") {
      options.baseline = args[i + 1];
    } else if (args[i] == "--json") {
      options.json = args[i + 1];
    } else {
      return false;
    }
  }
  if (i + 2 != args.size()) return false;
  options.dir = args[i];
  options.plan = args[i + 1];
  return true;
}

int Table(const TableOptions& options, std::string& out, std::string& err) {
  std::string plan, error;
  if (!report_reader::ReadWholeFile(options.plan, plan, error)) {
    err += "capscout-sweep: " + options.plan + ": " + error + "\n";
    return kTrouble;
  }
  SweepRun run;
  run.wineVersion = options.wine;
  run.baseline = options.baseline;
  size_t start = 0;
  while (start < plan.size()) {
    size_t end = plan.find('\n', start);
    if (end == std::string::npos) end = plan.size();
    const std::vector<std::string> fields = Fields(plan.substr(start, end - start));
    start = end + 1;
    // Blank lines in the plan are passed over.
    if (fields[0].empty()) continue;
    const std::string folder = options.dir + "/" + fields[0] + "/";
    RunResult result;
    result.name = fields[0];
    result.settings.assign(fields.begin() + 1, fields.end());
    result.failure = FirstLine(Optional(folder + "failure"));
    result.message = Optional(folder + "message.txt");
    // A missing file gives empty text, which atof turns into 0 seconds.
    result.seconds = std::atof(Optional(folder + "seconds").c_str());
    // A run that recorded no failure but left no readable report becomes a failure here. This has
    // to come before the verdict, which depends on failure.
    if (result.failure.empty() &&
        !report_reader::ReadWholeFile(folder + "DeviceDump.txt", result.report, error)) {
      result.failure = "no report: " + error;
    }
    if (!run.baseline.empty()) result.verdict = VerdictAgainst(run.baseline, folder, result);
    run.results.push_back(result);
  }
  std::string why;
  // Taken before the JSON is written, because the document carries the status as well.
  const int status = SweepStatus(run, why);
  out += SweepTable(run);
  if (!options.json.empty()) {
    const std::string document = SweepJson(run, status);
    FILE* file = std::fopen(options.json.c_str(), "wb");
    const bool written = file != nullptr &&
                         std::fwrite(document.data(), 1, document.size(), file) == document.size();
    // fclose is called even after a short write, so the file is closed either way. Its result
    // counts because buffered bytes may reach the disk only then.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      err += "capscout-sweep: " + options.json + ": cannot be written\n";
      return kTrouble;
    }
  }
  size_t line = 0;
  while (line < why.size()) {
    const size_t next = why.find('\n', line);
    err += "capscout-sweep: " + why.substr(line, next - line) + "\n";
    line = next + 1;
  }
  return status;
}

}  // namespace

int RunSweepTool(const std::vector<std::string>& args, std::string& out, std::string& err) {
  if (args.size() == 1 && args[0] == "--help") {
    out += Usage();
    return kDone;
  }
  if (args.size() == 1 && args[0] == "--version") {
    out += "capscout-sweep " CAPSCOUT_VERSION "\n";
    return kDone;
  }
  if (args.size() == 2 && args[0] == "plan") return Plan(args[1], out, err);
  TableOptions options;
  if (!args.empty() && args[0] == "table" && ReadTableOptions(args, options)) {
    return Table(options, out, err);
  }
  // Unknown commands and wrong arguments end here, with the usage on err instead of out.
  err += Usage();
  return kTrouble;
}

}  // namespace sweep
