#include "sweep/sweep_command.h"

#include <cstdlib>

#include "report_reader/report_input.h"
#include "sweep/sweep_file.h"
#include "sweep/sweep_table.h"

namespace sweep {

namespace {

constexpr int kDone = 0;
constexpr int kTrouble = 2;

std::string Usage() {
  std::string text =
      "usage: capscout-sweep plan SWEEP_FILE     check a sweep file ('-': standard input) and\n"
      "                                          print one tab-separated line per configuration\n"
      "       capscout-sweep table DIR NAME...   the table of the results in DIR/NAME/\n"
      "       capscout-sweep --help | --version\n"
      "\n"
      "A sweep file holds one configuration a line: NAME [KIND:KEY=VALUE ...]; '#' starts a\n"
      "comment. Kinds:\n";
  for (size_t i = 0; i < kSettingKindsCount; ++i) {
    text += "  " + std::string(kSettingKinds[i].word) + "  " + kSettingKinds[i].meaning + "\n";
  }
  return text;
}

int Plan(const std::string& path, std::string& out, std::string& err) {
  std::string bytes, error;
  if (!report_reader::ReadWholeFile(path, bytes, error)) {
    err += "capscout-sweep: " + path + ": " + error + "\n";
    return kTrouble;
  }
  const SweepFile file = ParseSweepFile(bytes);
  const std::string shown = path == "-" ? "<stdin>" : path;
  for (const SweepProblem& problem : file.problems) {
    err += shown + ":" + std::to_string(problem.line) + ": " + problem.message + "\n";
  }
  if (!file.problems.empty()) return kTrouble;
  if (file.configurations.empty()) {
    err += shown + ": no configuration\n";
    return kTrouble;
  }
  out += PlanOf(file);
  return kDone;
}

// A result file's text, or empty when the file is not there.
std::string Optional(const std::string& path) {
  std::string bytes, error;
  return report_reader::ReadWholeFile(path, bytes, error) ? bytes : std::string();
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

int Table(const std::string& dir, const std::vector<std::string>& names, std::string& out) {
  std::vector<RunResult> results;
  for (const std::string& name : names) {
    const std::string folder = dir + "/" + name + "/";
    RunResult result;
    result.name = name;
    result.failure = FirstLine(Optional(folder + "failure"));
    result.message = Optional(folder + "message.txt");
    result.seconds = std::atof(Optional(folder + "seconds").c_str());
    std::string error;
    if (result.failure.empty() &&
        !report_reader::ReadWholeFile(folder + "DeviceDump.txt", result.report, error)) {
      result.failure = "no report: " + error;
    }
    results.push_back(result);
  }
  out += SweepTable(results);
  return kDone;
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
  if (args.size() >= 3 && args[0] == "table") {
    return Table(args[1], std::vector<std::string>(args.begin() + 2, args.end()), out);
  }
  err += Usage();
  return kTrouble;
}

}  // namespace sweep
