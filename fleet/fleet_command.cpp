#include "fleet/fleet_command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>

#include "fleet/fleet_check.h"
#include "fleet/fleet_coverage.h"
#include "fleet/fleet_date.h"
#include "fleet/fleet_history.h"
#include "fleet/fleet_identity.h"
#include "fleet/fleet_meeting.h"
#include "fleet/fleet_list.h"
#include "fleet/fleet_manifest.h"
#include "fleet/fleet_queries.h"
#include "fleet/fleet_report.h"
#include "fleet/fleet_store.h"
#include "fleet/report_readers.h"
#include "fleet/report_walk.h"
#include "fleet/stop_request.h"
#include "report_reader/code_page.h"
#include "report_reader/command_line.h"
#include "report_reader/file_access.h"
#include "report_reader/report_document.h"
#include "report_reader/report_input.h"
#include "report_reader/requirement_input.h"
#include "report_reader/text_bytes.h"
#include "requirements/requirement_reader.h"
#include "requirements/requirement_words.h"

#ifndef CAPSCOUT_VERSION
#define CAPSCOUT_VERSION "0"
#endif

namespace fleet {

GroupLimits addGroupLimits;

namespace {

const char kProgram[] = "capscout-fleet";

const char kUsage[] =
    "Usage: capscout-fleet COMMAND [OPTION]... STORE [ARGUMENT]...\n"
    "Keeps many machines' Capscout reports in one store and answers questions about the fleet.\n"
    "\n"
    "Commands:\n"
    "  add STORE REPORT...     store reports (files, or folders searched for DeviceDump.txt);\n"
    "                          a report is stored whole or not at all, and once\n"
    "  list STORE              the machines, each with its current (latest) report\n"
    "  coverage STORE [REQUIREMENT...]\n"
    "                          without requirements: the share of machines per highest vertex\n"
    "                          and pixel shader, device type, display / back-buffer format and\n"
    "                          vertex processing, and adapter and driver; with them: how many\n"
    "                          machines meet them, by adapter and driver, and how many miss\n"
    "                          each requirement; exit status 1 when some machine misses them\n"
    "  machines STORE REQUIREMENT...\n"
    "                          the machines that meet the requirements, and those that miss\n"
    "                          them, each with its nearest candidate and what it misses\n"
    "  history STORE MACHINE   the machine's reports by date, and what changed from each to\n"
    "                          the next\n"
      "  check STORE MACHINE [REQUIREMENT...]\n"
    "                          the machine's current report through capscout-report check:\n"
    "                          the same answer; exit status 0 met, 1 not met, 2 trouble\n"
    "  html STORE [REQUIREMENT...] -o FILE\n"
    "                          one self-contained page of the coverage with bars, and with\n"
    "                          requirements their breakdown, the share that meets them by\n"
    "                          month and the machines that miss them; exit status 0 when\n"
    "                          the page is written, whatever its verdict\n"
    "  serve STORE [SETTING]...\n"
    "                          the fleet as a web service: customers upload a report and get\n"
    "                          the answer, the team reads the fleet live (serve --help)\n"
    "\n"
    "Options:\n"
    "  --machine NAME          add: the reports are this machine's (default: the computer\n"
    "                          name in each report)\n"
    "  --machine-from-folder   add: each report is the machine named by its folder, as a\n"
    "                          sweep leaves them (DIR/NAME/DeviceDump.txt); not with '-'\n"
    "  --date DATE             add: the reports' date, YYYY-MM-DD or an ISO 8601 time such as\n"
    "                          2026-12-24T09:30:00Z (default: each file's modification time);\n"
    "                          a date, or a file's time, in the future is refused\n"
    "  --codepage CP           add: read names that are not UTF-8 in the Windows code page CP,\n"
    "                          such as 1251 (Cyrillic): the ANSI code page of the PCs that\n"
    "                          wrote the reports; a report saved as Unicode is read as it is\n"
    "  --manifest FILE         add: the reports a CSV file lists, each with its own machine,\n"
    "                          date and note: a header row names the columns file, machine,\n"
    "                          date and note (only file is needed; files are found from the\n"
    "                          manifest's folder); a bad row is told by its line and the\n"
    "                          others are added, with exit status 2\n"
    "  --jobs N                add: read and parse reports on N threads beside the one that\n"
    "                          stores them (default: one a processor core)\n"
    "  --all-reports           coverage: count every stored report, not each machine once on\n"
    "                          its current report\n"
    "  --list-machines         coverage without requirements: the machines behind every share\n"
    "  --last                  history: only the latest change (the last two reports)\n"
    "  --requirements FILE     coverage, machines, check: requirements from FILE too, words on\n"
    "                          any number of lines, '#' starting a comment\n"
    "  --json                  queries: the answer as a JSON document\n"
  "  --csv                   list, coverage, machines: the answer as CSV (RFC 4180, UTF-8,\n"
  "                          CRLF), a header row and one row a machine or count\n"
    "  -o FILE                 write the output to FILE (replaced whole) instead of standard\n"
    "                          output; '-o -' is standard output\n"
    "  -h, --help              show this help and exit\n"
    "  --version               show the version and exit\n"
    "\n"
    "STORE is an SQLite file, created by the first add, or a postgresql:// URL of a database on\n"
    "a server; every command answers the same on both.\n"
    "A REPORT of '-' is read from standard input. A report with a line that is not as Capscout\n"
    "writes it is refused with FILE:LINE and the other reports are still added; the exit status\n"
    "is then 2. An SQLite store commits reports in groups (up to 1 000, or 100 ms); each\n"
    "report's line is written once it is stored. Ctrl-C or SIGTERM ends an add\n"
    "between two reports (exit status 130 or 143), and the same failure of the store three\n"
    "times in a row (a server gone, a full disk) ends it; both say how many were not tried.\n"
    "Machines are counted once, on their current report, unless --all-reports is given.\n"
    "REF candidates are judged only when type=REF is asked for.\n"
    "\n"
    "Requirements (all of which one candidate of a machine must meet):\n";

constexpr size_t kProgressEvery = 1000;

struct Options {
  std::string command;
  std::vector<std::string> operands;
  std::string machine, date, output, requirementsFile, manifest, codepage;
  const report_reader::CodePage* codePage = nullptr;  // --codepage, resolved
  std::string note;  // a manifest row's, for its reports
  std::string jobs;  // add: how many threads read reports
  bool machineFromFolder = false;
  bool json = false;
  bool csv = false;
  bool allReports = false;
  bool listMachines = false;
  bool last = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> given;  // the options given, by name, in order
};

// Options that take a value, and where it goes.
struct ValueOption {
  const char* name;
  std::string Options::*value;
};
const ValueOption kValueOptions[] = {
    {"--machine", &Options::machine},
    {"--date", &Options::date},
    {"-o", &Options::output},
    {"--output", &Options::output},
    {"--requirements", &Options::requirementsFile},
    {"--manifest", &Options::manifest},
    {"--codepage", &Options::codepage},
    {"--jobs", &Options::jobs},
};

struct FlagOption {
  const char* name;
  bool Options::*flag;
};
const FlagOption kFlagOptions[] = {
    {"--machine-from-folder", &Options::machineFromFolder},
    {"--json", &Options::json},
    {"--csv", &Options::csv},
    {"--all-reports", &Options::allReports},
    {"--list-machines", &Options::listMachines},
    {"--last", &Options::last},
    {"-h", &Options::help},
    {"--help", &Options::help},
    {"--version", &Options::version},
};

bool TakeOption(const std::vector<std::string>& args, size_t& i, Options& options,
                std::string& error) {
  const std::string& arg = args[i];
  for (const FlagOption& flag : kFlagOptions) {
    if (arg == flag.name) {
      options.*flag.flag = true;
      options.given.push_back(flag.name);
      return true;
    }
  }
  for (const ValueOption& value : kValueOptions) {
    const std::string name = value.name;
    if (arg == name) {
      if (i + 1 == args.size()) {
        error = "option '" + arg + "' needs a value";
        return false;
      }
      options.*value.value = args[++i];
    } else if (name.size() > 2 && arg.compare(0, name.size() + 1, name + "=") == 0) {
      options.*value.value = arg.substr(name.size() + 1);
    } else {
      continue;
    }
    // An empty value would read as the option not given (the file's date, the report's name).
    if ((options.*value.value).empty()) {
      error = "option '" + name + "' needs a value that is not empty";
      return false;
    }
    options.given.push_back(name);
    return true;
  }
  error = "unknown option '" + arg + "'";
  return false;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  return report_reader::SplitCommandLine(
      args, options.command, options.operands,
      [&](size_t& i) { return TakeOption(args, i, options, error); });
}

using report_reader::ShownPath;

// A message as standard error shows it: a line of its own, after the program's name.
std::string Said(const std::string& text) { return std::string(kProgram) + ": " + text + "\n"; }

void Complain(Output& output, const std::string& text) { output.err += Said(text); }

std::string FileDate(const std::string& file) {
  struct stat info;
  if (file == "-" || stat(file.c_str(), &info) != 0) return UtcText(std::time(nullptr));
  return UtcText(info.st_mtime);
}

// Where a report came from, as the store keeps it: an absolute path, so that history names the
// file wherever add was run; standard input as "-".
std::string StoredSource(const std::string& file) {
  if (file == "-") return file;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(file, error);
  return error ? file : absolute.lexically_normal().string();
}

// The folder a report is in, by its name as a path means it: "." and ".." are the folders they
// lead to (DIR/NAME/./DeviceDump.txt is NAME's), not machines of their own.
std::string FolderName(const std::string& file) {
  return std::filesystem::path(StoredSource(file)).parent_path().filename().string();
}

const char kFutureWhy[] = "a report dated so would stay its machine's current report over every later one";

// What became of one report.
enum class Fate { Stored, AlreadyStored, Refused, MaybeStored, StoreFailed, StoreUnusable, Pending };

struct AddCounts {
  size_t stored = 0, already = 0, refused = 0, maybeStored = 0, notTried = 0;
};

// Reads one report file, decoded as the reader decodes it (a report saved again as UTF-8 or
// UTF-16 is the same report) and named and dated as the options say; false, after saying why,
// when it is refused.
bool ReadReportFile(const Options& options, const std::string& file, NewReport& report,
                    Output& output) {
  std::string text, error;
  report_reader::InputFacts facts;
  if (!report_reader::ReadReportText(file, text, facts, error, options.codePage)) {
    Complain(output, ShownPath(file) + ": " + error);
    return false;
  }
  const std::string note = report_reader::NotUtf8Note(ShownPath(file), facts);
  if (!note.empty()) Complain(output, note);
  if (!facts.notAReport.empty()) {
    Complain(output, ShownPath(file) + ": not a report: this looks like " + facts.notAReport +
                         "; refused");
    return false;
  }
  ReadReport read = ReadReportBytes(text, StoredSource(file));
  if (!read.problems.empty()) {
    report_reader::ReportProblems(kProgram, ShownPath(file), read.problems, output.err);
    Complain(output, ShownPath(file) + ": refused, nothing of it stored");
    return false;
  }
  report = std::move(read.report);
  report.machine = !options.machine.empty() ? options.machine
                   : options.machineFromFolder            ? FolderName(file)
                                                          : report.computerName;
  if (report.machine.empty()) {
    Complain(output, ShownPath(file) + (options.machineFromFolder ? ": no folder" : ": no computer name") +
                         " to name the machine by; give --machine");
    return false;
  }
  report.date = options.date.empty() ? FileDate(file) : options.date;
  // A file time is held to the rule a given date is: a clock set wrong where the report was
  // made, or a copy's time set by hand.
  if (InTheFuture(report.date)) {
    Complain(output, ShownPath(file) + ": its file time " + report.date + " is in the future: " +
                         kFutureWhy + "; refused (give --date)");
    return false;
  }
  report.note = options.note;
  report.codepage = facts.codePage != nullptr ? facts.codePage->number : "";
  return true;
}

// Reports added but not said stored yet: their group's commit comes first.
struct OpenGroup {
  struct Added {
    std::string file, line, note;  // its line for standard output, and a note about it
    Fate fate;
  };
  std::vector<Added> added;
  // What was said of the files read while the group is open, each after the reports added
  // before it: told in the files' order, after those reports' lines and notes.
  std::vector<std::pair<size_t, std::string>> said;
  bool open = false;
  std::chrono::steady_clock::time_point started;
};

// The store is opened (and made, the first time) for the first report read well, so that an add
// whose every report is refused leaves no store behind; false, once said why, when it cannot be.
bool OpenForAdd(std::unique_ptr<FleetStore>& store, const Options& options, Output& output) {
  try {
    if (!store) store = OpenStore(options.operands[0], true);
    return true;
  } catch (const StoreError& error) {
    Complain(output, error.what());
    return false;
  }
}

// Adds a run of reports read well to the open group (beginning one when none is): what became of
// each, in order, perhaps stopping short after trouble of the store's.
std::vector<GroupAdd> AddRun(FleetStore& store, const std::vector<const NewReport*>& run, OpenGroup& group) {
  if (!group.open) {
    try {
      store.BeginGroup();
    } catch (const StoreError&) {
      return {{{}, std::current_exception()}};
    }
    group.open = true;
    group.started = std::chrono::steady_clock::now();
  }
  return store.AddRunToGroup(run);
}

// Tells what became of one report added to the open group. A report the store refused is told
// at once: it rolled back alone; one added waits in the group to be said stored after its commit.
Fate TellAdded(FleetStore& store, const GroupAdd& add, const NewReport& report, const std::string& file,
               OpenGroup& group, std::string& failure, Output& output) {
  try {
    if (add.error) std::rethrow_exception(add.error);
    const AddOutcome& outcome = add.outcome;
    const bool added = outcome.result == AddResult::Added;
    const std::string line = std::string(added ? "stored          " : "already stored  ") + report.machine +
                             "  " + report.date + "  " + ShownPath(file) + "\n";
    std::string note = outcome.identityChangeFrom != 0
                           ? std::string(kProgram) + ": " + IdentityChangeNote(store, report, outcome.identityChangeFrom) + "\n"
                           : "";
    const std::string codePageNote = added ? CodePageChangeNote(store, report, outcome.report) : "";
    if (!codePageNote.empty()) note += std::string(kProgram) + ": " + ShownPath(file) + ": " + codePageNote + "\n";
    group.added.push_back({file, line, note, added ? Fate::Stored : Fate::AlreadyStored});
    return Fate::Pending;
  } catch (const NotStorable& refusal) {
    Complain(output, ShownPath(file) + ": refused: " + refusal.what());
    return Fate::Refused;
  } catch (const OutcomeUnknown& unknown) {
    Complain(output, ShownPath(file) + ": may be stored: " + unknown.what());
    return Fate::MaybeStored;
  } catch (const StoreError& trouble) {
    failure = trouble.what();
    Complain(output, ShownPath(file) + ": not stored: " + failure);
    return Fate::StoreFailed;
  }
}

// Where each fate is counted: a report the store failed to take was left out, as a refused one.
const struct {
  Fate fate;
  size_t AddCounts::*count;
} kFateCounts[] = {
    {Fate::Stored, &AddCounts::stored},        {Fate::AlreadyStored, &AddCounts::already},
    {Fate::MaybeStored, &AddCounts::maybeStored}, {Fate::Refused, &AddCounts::refused},
    {Fate::StoreFailed, &AddCounts::refused},  {Fate::StoreUnusable, &AddCounts::refused},
};

void Count(Fate fate, AddCounts& counts) {
  for (const auto& entry : kFateCounts) {
    if (entry.fate == fate) ++(counts.*entry.count);
  }
}

std::string CountsLine(const AddCounts& counts) {
  std::string line = std::to_string(counts.stored) + " stored, " + std::to_string(counts.already) +
                     " already in the store, " + std::to_string(counts.refused) + " refused";
  if (counts.maybeStored > 0) line += ", " + std::to_string(counts.maybeStored) + " may be stored";
  if (counts.notTried > 0) line += ", " + std::to_string(counts.notTried) + " not tried";
  return line + "\n";
}

// Commits the open group, then says each of its reports stored. A commit that fails leaves every
// one of them out (or perhaps stored, when the server may have committed meanwhile), told each;
// its reason is `failure`, and the result false.
bool CommitOpenGroup(FleetStore* store, OpenGroup& group, AddCounts& counts, std::string& failure,
                     Output& output) {
  if (!group.open) return true;
  group.open = false;
  std::vector<OpenGroup::Added> added;
  added.swap(group.added);
  std::vector<std::pair<size_t, std::string>> said;
  said.swap(group.said);
  Fate lost = Fate::StoreFailed;
  try {
    store->CommitGroup();
  } catch (const OutcomeUnknown& unknown) {
    failure = unknown.what();
    lost = Fate::MaybeStored;
  } catch (const StoreError& trouble) {
    failure = trouble.what();
  }
  const bool committed = failure.empty();
  auto next = said.begin();
  for (size_t i = 0; i <= added.size(); ++i) {
    for (; next != said.end() && next->first == i; ++next) output.err += next->second;
    if (i == added.size()) break;
    const OpenGroup::Added& report = added[i];
    if (committed) {
      output.out += report.line;
      output.err += report.note;
    } else {
      Complain(output, ShownPath(report.file) + (lost == Fate::MaybeStored ? ": may be stored: " : ": not stored: ") + failure);
    }
    Count(committed ? report.fate : lost, counts);
  }
  return committed;
}

constexpr size_t kMostJobs = 1024;

// --jobs N: false unless N is a number of threads from 1 to kMostJobs.
bool ReadJobs(const std::string& text, size_t& jobs) {
  if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  jobs = std::stoul(text);
  return jobs >= 1 && jobs <= kMostJobs;
}

// The same failure of the store this many times in a row (the server gone, the disk full) ends
// the batch: every report after it would fail alike, each with a line of its own.
constexpr size_t kSameFailures = 3;

// Tells what the batch has done so far as it goes: each report's line once it is stored.
void Deliver(const Options& options, Output& output);

// A date given for reports, as the store keeps it; false, with the reason, when it is no date or
// in the future.
bool ResolveDate(const std::string& given, std::string& date, std::string& error) {
  if (!ParseDate(given, date, error)) return false;
  if (InTheFuture(date)) {
    error = "'" + given + "' is in the future: " + kFutureWhy;
    return false;
  }
  return true;
}

// The reports a manifest lists, as steps of the walk, each with the options of its row (kept in
// `rows`, the tag of a step is its row's place there plus one) and the messages about its rows in
// their places. False when the manifest cannot be read at all (a step then says why); a bad row is
// told by its line and left out, which `trouble` records.
bool ManifestSteps(const Options& options, std::vector<ReportWalk::Step>& steps, std::deque<Options>& rows,
                   bool& trouble) {
  const std::string shown = ShownPath(options.manifest);
  std::string text, error;
  if (!report_reader::ReadTextFile(options.manifest, text, error)) {
    steps.push_back({"", 0, Said(shown + ": " + error)});
    return false;
  }
  Manifest manifest;
  const bool usable = ReadManifest(text, manifest);
  std::string problems;
  for (const ManifestProblem& problem : manifest.problems) {
    problems += Said(shown + ":" + std::to_string(problem.line) + ": " + problem.why);
  }
  if (!problems.empty()) steps.push_back({"", 0, problems});
  if (!usable) return false;
  trouble |= !manifest.problems.empty();
  namespace fs = std::filesystem;
  const fs::path folder = options.manifest == "-" ? fs::path() : fs::path(options.manifest).parent_path();
  for (const ManifestRow& row : manifest.rows) {
    const std::string where = shown + ":" + std::to_string(row.line) + ": ";
    Options own = options;
    own.note = row.note;
    if (!row.machine.empty()) {
      own.machine = report_reader::EscapesRead(row.machine);
      own.machineFromFolder = false;
    }
    if (!row.date.empty() && !ResolveDate(row.date, own.date, error)) {
      steps.push_back({"", 0, Said(where + error + "; row left out")});
      trouble = true;
      continue;
    }
    const std::string file = fs::path(row.file).is_absolute() ? row.file : (folder / row.file).string();
    std::error_code missing;
    if (!fs::exists(file, missing)) {
      steps.push_back({"", 0, Said(where + file + ": " + std::strerror(ENOENT) + "; row left out")});
      trouble = true;
      continue;
    }
    rows.push_back(std::move(own));
    steps.push_back({file, rows.size(), ""});
  }
  return true;
}

int Add(const Options& options, Output& output) {
  if (options.operands.size() < 2 && options.manifest.empty()) {
    Complain(output, "add needs a STORE and at least one REPORT, or --manifest FILE");
    return kExitTrouble;
  }
  Options resolved = options;
  std::string optionError;
  if (!options.date.empty() && !ResolveDate(options.date, resolved.date, optionError)) {
    Complain(output, optionError);
    return kExitTrouble;
  }
  resolved.machine = report_reader::EscapesRead(options.machine);
  if (!options.codepage.empty() && !(resolved.codePage = report_reader::FindCodePage(options.codepage, optionError))) {
    Complain(output, optionError);
    return kExitTrouble;
  }
  if (options.machineFromFolder &&
      std::find(options.operands.begin() + 1, options.operands.end(), "-") != options.operands.end()) {
    Complain(output, "--machine-from-folder: standard input has no folder to name its machine by; "
                     "add it on its own with --machine");
    return kExitTrouble;
  }
  size_t jobs = std::max(1u, std::thread::hardware_concurrency());
  if (!options.jobs.empty() && !ReadJobs(options.jobs, jobs)) {
    Complain(output, "--jobs " + options.jobs + ": give a number of threads from 1 to " + std::to_string(kMostJobs));
    return kExitTrouble;
  }
  // From here on an interrupt ends the batch between two reports, and says how far it got.
  const StopRequests stops;
  std::vector<ReportWalk::Step> steps;
  for (size_t i = 1; i < options.operands.size(); ++i) steps.push_back({options.operands[i], 0, ""});
  std::deque<Options> rows;  // a manifest's rows' options; a file's tag is its row's place plus one
  bool trouble = false;
  const bool manifestRead = options.manifest.empty() || ManifestSteps(resolved, steps, rows, trouble);
  auto optionsOf = [&](size_t tag) -> const Options& { return tag == 0 ? resolved : rows[tag - 1]; };
  ReportWalk walk(std::move(steps));
  // What the walk says comes first, before any report is told of, as when the whole walk came
  // before the first report: nothing is told until it is over.
  bool walked = false;
  auto deliver = [&](bool wait) {
    if (!walked) {
      if (!wait && !walk.Over()) return;
      walk.Wait();
      walked = true;
      output.err.insert(0, walk.Said());
      trouble |= !walk.Whole();
    }
    Deliver(options, output);
  };
  // Each file is read on a thread of the pool, but standard input, which the writer reads itself,
  // once what the walk says is told: it may wait on a person.
  ReportReaders readers(
      manifestRead ? jobs : 1,
      [&](size_t i, NewReport& report, std::string& err) {
        const auto [file, tag] = walk.File(i);
        if (file == "-") deliver(true);
        Output said;  // told in the batch's order, by the writer
        const bool read = ReadReportFile(optionsOf(tag), file, report, said);
        err = std::move(said.err);
        return read;
      },
      [&](size_t i) { return walk.File(i).first == "-"; });
  // The walk ends before the readers do, so that it never tells them of files once they are gone.
  struct WalkEnd {
    ReportWalk& walk;
    ~WalkEnd() { walk.Stop(); }
  } walkEnd{walk};
  walk.Start([&](size_t files, bool over) { readers.Supply(files, over); });
  if (!manifestRead) {
    deliver(true);
    return kExitTrouble;
  }
  deliver(false);  // what was wrong with the reports named, before any is stored
  std::unique_ptr<FleetStore> store;
  AddCounts counts;
  OpenGroup group;
  std::string lastFailure;
  size_t sameFailures = 0;
  bool unusable = false;
  size_t tried = 0;
  // What became of a report, or of a group's commit (`times` reports): all but a report added to
  // its group or a group committed is trouble; a failure of the store counts towards the same failure in a row, and
  // anything else the store did ends the run, a report added to its group once the group commits.
  auto track = [&](Fate fate, const std::string& failure, size_t times) {
    trouble |= fate != Fate::Pending && fate != Fate::Stored;
    if (fate == Fate::Refused || fate == Fate::Pending) return;
    sameFailures = fate != Fate::StoreFailed ? 0 : failure == lastFailure ? sameFailures + times : times;
    lastFailure = failure;
  };
  auto commit = [&] {
    std::string failure;
    const size_t reports = group.added.size();
    if (reports == 0 && !group.open) return;
    track(CommitOpenGroup(store.get(), group, counts, failure, output) ? Fate::Stored : Fate::StoreFailed, failure,
          reports);
  };
  // Reports taken from the readers and not tried yet, from report `tried` on. The reports read by
  // the time one is taken go to the store with it, as one run (within the group's room); each is
  // then told in the batch's order, a refusal in reading among them where it stands.
  std::deque<ReportReaders::Taken> taken;
  auto stopping = [&] { return stops.Signal() != 0 || sameFailures >= kSameFailures; };
  while (!stopping() && !unusable) {
    if (group.open && (group.added.size() >= addGroupLimits.reports ||
                       std::chrono::steady_clock::now() - group.started >= addGroupLimits.time)) {
      commit();
      deliver(false);
      if (sameFailures >= kSameFailures) break;
    }
    // A group is not held open for a report slow to come (standard input, a pipe): its reports
    // are said stored, and the store's write lock freed, by the group's time at the latest.
    if (taken.empty() && group.open && !readers.ReadyBy(tried, group.started + addGroupLimits.time)) {
      commit();
      deliver(false);
      if (sameFailures >= kSameFailures) break;
    }
    // A stop asked for while the report was still being found or read leaves it untried.
    if (taken.empty() && (!readers.Take(tried, taken.emplace_back()) || stops.Signal() != 0)) break;
    const size_t room = std::max<size_t>(1, std::min(addGroupLimits.run, addGroupLimits.reports - group.added.size()));
    for (size_t next = tried + taken.size(); taken.size() < room && readers.Ready(next); ++next) {
      readers.Take(next, taken.emplace_back());
    }
    std::vector<const NewReport*> run;
    for (const ReportReaders::Taken& report : taken) {
      if (report.read) run.push_back(&report.report);
    }
    std::vector<GroupAdd> added;
    size_t told = 0;  // of `added`
    bool sent = false;
    // A report the store has taken is told whatever comes; the others wait for the next run, or
    // stay untried when the batch stops first.
    while (!taken.empty() && (taken.front().read && sent ? told < added.size() : !stopping())) {
      ReportReaders::Taken& report = taken.front();
      const std::string file = walk.File(tried).first;
      Output said;
      said.err = std::move(report.err);
      const bool queued = group.open;
      std::string failure;
      Fate fate = Fate::Refused;
      if (report.read && !sent) {
        sent = true;
        if (OpenForAdd(store, options, said)) added = AddRun(*store, run, group);
      }
      if (report.read) {
        fate = told < added.size() ? TellAdded(*store, added[told++], report.report, file, group, failure, said)
                                   : Fate::StoreUnusable;
      }
      if (!queued || said.err.empty()) {
        output.err += said.err;
      } else {
        // Before its own line, when the report joined the group.
        group.said.emplace_back(group.added.size() - (fate == Fate::Pending ? 1 : 0), std::move(said.err));
      }
      if (fate != Fate::Pending) Count(fate, counts);
      unusable = fate == Fate::StoreUnusable;
      track(fate, failure, 1);
      deliver(false);
      if (output.progress && (tried + 1) % kProgressEvery == 0) {
        // While the walk goes on, of the reports it has found so far.
        output.progress("added " + std::to_string(tried + 1) + " of " + std::to_string(walk.Files()) + " reports" +
                        (walk.Over() ? "" : " found so far"));
      }
      ++tried;
      taken.pop_front();
      if (unusable) break;
    }
  }
  // What is added is committed before the batch ends, however it ends: interrupted, it is one
  // commit more, and then said stored.
  commit();
  deliver(true);
  // A store that cannot be opened has said why; nothing was stored to count.
  if (unusable) return kExitTrouble;
  const size_t files = walk.Files();
  counts.notTried = files - tried;
  if (stops.Signal() != 0) {
    Complain(output, std::string("interrupted (") + SignalName(stops.Signal()) + "): " +
                         std::to_string(counts.notTried) + " of " + std::to_string(files) +
                         " reports not tried; those stored stay stored");
  } else if (counts.notTried > 0) {
    Complain(output, "the same failure " + std::to_string(kSameFailures) + " times in a row: stopped, " +
                         std::to_string(counts.notTried) + " of " + std::to_string(files) +
                         " reports not tried");
  }
  deliver(true);
  output.out += CountsLine(counts);
  if (stops.Signal() != 0) return StoppedStatus(stops.Signal());
  return trouble ? kExitTrouble : kExitOk;
}

// A query's store, which must exist already, opened for reading; everything the query reads, it
// reads in one snapshot, so its counts and its machines agree while adders write.
struct StoreRead {
  std::unique_ptr<FleetStore> store;
  std::optional<ReadSnapshot> snapshot;  // ends before the store closes
};

bool OpenForQuery(const Options& options, StoreRead& read, Output& output) {
  try {
    read.store = OpenStore(options.operands[0], false);
    read.snapshot.emplace(*read.store);
    return true;
  } catch (const StoreError& error) {
    Complain(output, error.what());
    return false;
  }
}

int List(const Options& options, Output& output) {
  if (options.operands.size() != 1) {
    Complain(output, "list needs a STORE and nothing else");
    return kExitTrouble;
  }
  StoreRead read;
  if (!OpenForQuery(options, read, output)) return kExitTrouble;
  output.out += options.json  ? ListJson(*read.store)
                : options.csv ? ListCsv(*read.store)
                              : ListText(*read.store);
  return kExitOk;
}

// The requirements among the operands from `first` on and in --requirements FILE; false after
// telling what was wrong.
bool GatherRequirements(const Options& options, requirements::RequirementList& list,
                        Output& output, size_t first = 1) {
  const std::vector<std::string> words(options.operands.begin() + static_cast<std::ptrdiff_t>(first),
                                       options.operands.end());
  std::vector<std::string> files;
  if (!options.requirementsFile.empty()) files.push_back(options.requirementsFile);
  return report_reader::GatherRequirements(kProgram, words, files, list, output.err);
}

// What a query works from: the store's fleet and the requirements it was given.
struct Query {
  StoreRead read;
  FleetStore* store = nullptr;
  requirements::RequirementList requirements;
};

bool StartQuery(const Options& options, Query& query, Output& output) {
  if (!GatherRequirements(options, query.requirements, output)) return false;
  if (!OpenForQuery(options, query.read, output)) return false;
  query.store = query.read.store.get();
  return true;
}

int AnswerStatus(const QueryAnswer& answer) { return answer.allMeet ? kExitOk : kExitMissed; }

AnswerForm FormOf(const Options& options) {
  return options.json ? AnswerForm::Json : options.csv ? AnswerForm::Csv : AnswerForm::Text;
}

int CoverageCommand(const Options& options, Output& output) {
  Query query;
  if (!StartQuery(options, query, output)) return kExitTrouble;
  if (options.listMachines && (options.allReports || !query.requirements.empty())) {
    Complain(output, options.allReports
                         ? "--list-machines lists machines, on their current reports: not with --all-reports"
                         : "--list-machines is for coverage without requirements; 'capscout-fleet "
                           "machines' lists who meets them and who misses");
    return kExitTrouble;
  }
  const QueryAnswer answer =
      CoverageAnswer(*query.store, query.requirements,
                     options.allReports ? Counting::Reports : Counting::Machines, options.listMachines,
                     FormOf(options));
  output.out += answer.out;
  return AnswerStatus(answer);
}

int MachinesCommand(const Options& options, Output& output) {
  Query query;
  if (!StartQuery(options, query, output)) return kExitTrouble;
  if (query.requirements.empty()) {
    Complain(output, "machines needs requirements (words such as vs>=2.0, or --requirements FILE)");
    return kExitTrouble;
  }
  const QueryAnswer answer = MachinesAnswer(*query.store, query.requirements, FormOf(options));
  output.out += answer.out;
  return AnswerStatus(answer);
}

int HtmlCommand(const Options& options, Output& output) {
  if (options.output.empty()) {
    Complain(output, "html needs -o FILE for its page");
    return kExitTrouble;
  }
  Query query;
  if (!StartQuery(options, query, output)) return kExitTrouble;
  const QueryAnswer answer = PageAnswer(*query.store, ShownLocation(options.operands[0]), query.requirements,
                                        options.allReports ? Counting::Reports : Counting::Machines);
  output.out += answer.out;
  // The page holds the verdict; its status says it was written (coverage keeps 1 for a miss).
  return kExitOk;
}

// The machine a command line names: as given, or, when the store has no machine of that name,
// with its \xNN read as bytes (the form text shows names in that are not UTF-8).
std::string GivenMachine(FleetStore& store, const std::string& given) {
  const std::string bytes = report_reader::EscapesRead(given);
  if (bytes == given || !store.Reports(given).empty()) return given;
  return bytes;
}

int HistoryCommand(const Options& options, Output& output) {
  if (options.operands.size() != 2) {
    Complain(output, "history needs a STORE and a MACHINE");
    return kExitTrouble;
  }
  StoreRead read;
  if (!OpenForQuery(options, read, output)) return kExitTrouble;
  const std::string machine = GivenMachine(*read.store, options.operands[1]);
  const HistorySpan span = options.last ? HistorySpan::LastChange : HistorySpan::Whole;
  const bool found = options.json ? HistoryJson(*read.store, machine, span, output.out)
                                  : HistoryText(*read.store, machine, span, output.out);
  if (!found) {
    Complain(output, "no machine '" + machine + "' in " + ShownLocation(options.operands[0]));
    return kExitTrouble;
  }
  return kExitOk;
}

int CheckCommand(const Options& options, Output& output) {
  if (options.operands.size() < 2) {
    Complain(output, "check needs a STORE and a MACHINE");
    return kExitTrouble;
  }
  requirements::RequirementList list;
  if (!GatherRequirements(options, list, output, 2)) return kExitTrouble;
  if (list.empty()) {
    Complain(output, "check needs requirements (words such as vs>=2.0, or --requirements FILE)");
    return kExitTrouble;
  }
  StoreRead read;
  if (!OpenForQuery(options, read, output)) return kExitTrouble;
  const std::string machine = GivenMachine(*read.store, options.operands[1]);
  const MachineCheck check = CheckMachine(*read.store, machine, list, options.json);
  if (!check.found) {
    Complain(output, "no machine '" + machine + "' in " + ShownLocation(options.operands[0]));
    return kExitTrouble;
  }
  output.out += check.out;
  return check.met ? kExitOk : kExitMissed;
}

using Command = int (*)(const Options&, Output&);

struct CommandEntry {
  const char* name;
  Command run;
};

const CommandEntry kCommands[] = {
    {"add", Add},
    {"list", List},
    {"coverage", CoverageCommand},
    {"machines", MachinesCommand},
    {"history", HistoryCommand},
    {"check", CheckCommand},
    {"html", HtmlCommand},
};

// A store that fails under a query is trouble, told once.
int Guarded(Command run, const Options& options, Output& output) {
  try {
    return run(options, output);
  } catch (const StoreMismatch& mismatch) {
    Complain(output, ShownLocation(options.operands[0]) + ": " + mismatch.what());
    return kExitTrouble;
  } catch (const StoreError& error) {
    Complain(output, error.what());
    return kExitTrouble;
  }
}

// Writes `text` to `path` as the reader's -o does: a regular file is replaced whole through a
// temporary file of its own beside it, so a failed write leaves no half page; a device, a pipe or
// a symbolic link is written through, never replaced by a file.
bool WriteFileReplacing(const std::string& path, const std::string& text, std::string& error) {
  report_reader::ReplacingFile file;
  int reason = 0;
  if (file.Open(path, reason)) {
    file.Write(text);
    if (file.Commit(reason)) return true;
  }
  error = std::strerror(reason);
  return false;
}

// Messages keep the tabs a server's own messages indent their hints with.
std::string EscapedButTabs(const std::string& text) {
  std::string shown;
  for (size_t at = 0; at <= text.size();) {
    const size_t tab = std::min(text.find('\t', at), text.size());
    shown += report_reader::ControlsEscaped(std::string_view(text).substr(at, tab - at));
    if (tab < text.size()) shown += '\t';
    at = tab + 1;
  }
  return shown;
}

// Text a person reads (messages, and results but JSON and CSV documents and pages, which escape for
// themselves) shows control characters from machine and adapter names as \xNN, as the reader
// does, so that nothing from a report can drive a terminal.
int ShownToAPerson(const Options& options, int status, Output& output) {
  if (!options.json && !options.csv && options.command != "html") {
    output.out = report_reader::ControlsEscaped(output.out);
  }
  output.err = EscapedButTabs(output.err);
  return status;
}

void Deliver(const Options& options, Output& output) {
  if (!output.send) return;
  ShownToAPerson(options, kExitOk, output);
  output.send(output.out, output.err);
  output.out.clear();
  output.err.clear();
}

// -o naming the store, a report being added or the requirements file would replace what the
// command reads (a whole store, for `list fleet.db -o fleet.db`): refused, as the reader does.
bool OutputIsAnInput(const Options& options, Output& output) {
  std::vector<std::pair<std::string, const char*>> inputs = {{options.operands[0], "store"}};
  if (options.command == "add") {
    for (size_t i = 1; i < options.operands.size(); ++i) inputs.push_back({options.operands[i], "report"});
  }
  if (!options.requirementsFile.empty()) inputs.push_back({options.requirementsFile, "requirements file"});
  if (!options.manifest.empty()) inputs.push_back({options.manifest, "manifest"});
  for (const auto& [file, what] : inputs) {
    if (file != "-" && report_reader::SameFile(file, options.output)) {
      Complain(output, "the output '" + options.output + "' is the " + what + " '" + file +
                           "': it would be lost");
      return true;
    }
  }
  return false;
}

// The commands each option means something to (space-separated); any other option (-o, --help,
// --version) goes with every command.
struct OptionUse {
  const char* option;
  const char* commands;
};
const OptionUse kOptionUses[] = {
    {"--machine", " add "},
    {"--machine-from-folder", " add "},
    {"--date", " add "},
    {"--jobs", " add "},
    {"--manifest", " add "},
    {"--codepage", " add "},
    {"--json", " list coverage machines history check "},
    {"--csv", " list coverage machines "},
    {"--all-reports", " coverage html "},
    {"--list-machines", " coverage "},
    {"--last", " history "},
    {"--requirements", " coverage machines html check "},
};

// An option a command would pass over unused is refused: `add --json` would answer in text and
// `list --machine M` with every machine, each with status 0.
bool OptionsApply(const Options& options, Output& output) {
  for (const std::string& given : options.given) {
    for (const OptionUse& use : kOptionUses) {
      if (given == use.option &&
          std::string(use.commands).find(" " + options.command + " ") == std::string::npos) {
        Complain(output, "option '" + given + "' does not go with " + options.command);
        output.err += "Try 'capscout-fleet --help'.\n";
        return false;
      }
    }
  }
  if (!options.machine.empty() && options.machineFromFolder) {
    Complain(output, "give --machine or --machine-from-folder, not both");
    return false;
  }
  if (options.json && options.csv) {
    Complain(output, "give --json or --csv, not both");
    return false;
  }
  return true;
}

}  // namespace

int RunFleet(const std::vector<std::string>& args, Output& output) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    Complain(output, error);
    output.err += "Try 'capscout-fleet --help'.\n";
    return kExitTrouble;
  }
  if (options.help) {
    output.out += kUsage + requirements::RequirementWordsHelp();
    return kExitOk;
  }
  if (options.version) {
    output.out += std::string(kProgram) + " " CAPSCOUT_VERSION "\n";
    return kExitOk;
  }
  for (const CommandEntry& command : kCommands) {
    if (options.command != command.name) continue;
    if (options.operands.empty()) {
      Complain(output, options.command + " needs a STORE");
      return kExitTrouble;
    }
    if (!OptionsApply(options, output)) return kExitTrouble;
    if (options.output.empty() || options.output == "-") {
      return ShownToAPerson(options, Guarded(command.run, options, output), output);
    }
    if (OutputIsAnInput(options, output)) return kExitTrouble;
    Output toFile;
    toFile.progress = output.progress;
    // Messages go on as they come; the results are held for the file, which is replaced whole.
    std::string sent;
    if (output.send) {
      toFile.send = [&](const std::string& out, const std::string& err) {
        sent += out;
        output.send("", err);
      };
    }
    const int status = ShownToAPerson(options, Guarded(command.run, options, toFile), toFile);
    toFile.out.insert(0, sent);
    output.err += toFile.err;
    // A command in trouble leaves the file it was to write as it was.
    if (status == kExitTrouble) return status;
    if (!WriteFileReplacing(options.output, toFile.out, error)) {
      Complain(output, options.output + ": " + error);
      return kExitTrouble;
    }
    return status;
  }
  Complain(output, options.command.empty() ? "no command given"
                                           : "unknown command '" + options.command + "'");
  output.err += "Try 'capscout-fleet --help'.\n";
  return kExitTrouble;
}

}  // namespace fleet
