/*
 * Turns a command line into one run of a report command: the arguments become Options, are checked
 * as a whole, and go with an Output to the function the command table names. Those functions read
 * reports through sinks, append diagnostics to one err string, and return an Outcome: the exit
 * status and whether output was written. With -o a ReplacingFile takes the place of standard
 * output and is committed only if something was written. The commands do not look at write errors
 * themselves, as Output keeps the first one until the end.
 */
#include "report_reader/reader_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "report_reader/command_line.h"
#include "report_reader/comparison_text.h"
#include "report_reader/file_access.h"
#include "report_reader/report_check.h"
#include "report_reader/report_compare.h"
#include "report_reader/report_csv.h"
#include "report_reader/report_digest.h"
#include "report_reader/report_document.h"
#include "report_reader/report_input.h"
#include "report_reader/report_json.h"
#include "report_reader/report_json_stream.h"
#include "report_reader/report_page.h"
#include "report_reader/report_summary.h"
#include "report_reader/requirement_input.h"
#include "requirements/requirement_words.h"

#ifndef CAPSCOUT_VERSION
#define CAPSCOUT_VERSION "0"
#endif

namespace report_reader {

namespace {

const char kProgram[] = "capscout-report";

// Ends with the heading of a list it does not hold: RunReader appends RequirementWordsHelp() to
// it, so that heading has to stay last.
const char kUsage[] =
    "Usage: capscout-report [OPTION]... COMMAND REPORT...\n"
    "Reads the DeviceDump.txt reports that Capscout writes.\n"
    "\n"
    "Commands:\n"
    "  summary REPORT...   adapters, and per adapter and device type its shader versions,\n"
    "                      vertex processing, limits, texture limits and a grid of display\n"
    "                      format against back-buffer format\n"
    "  json REPORT...      the whole report as one JSON document; several reports: one\n"
    "                      document a line (JSON Lines), each with its file\n"
    "  csv REPORT...       one CSV row a candidate, with its report's file, computer and\n"
    "                      adapter and every field of its line as a column, after a header row\n"
    "  compare A B         what differs between two reports; exit status 0 if they are the\n"
    "                      same, 1 if they differ, 2 on trouble\n"
    "  html REPORT...      one self-contained HTML page: one report, or several side by side\n"
    "                      with the first as the baseline and every difference marked\n"
    "                      (at most 50; more get a page that points to capscout-fleet)\n"
    "  check REPORT REQUIREMENT...\n"
    "                      whether some candidate meets every requirement, and where; if\n"
    "                      none does, the nearest candidate of each adapter and device\n"
    "                      type and what it misses; REF candidates are judged only when\n"
    "                      type=REF is asked for; exit status 0 met, 1 not met, 2 trouble\n"
    "\n"
    "Options:\n"
    "  -o FILE             write the output to FILE instead of standard output ('-o -':\n"
    "                      standard output)\n"
    "  --json              compare, check: the result as JSON\n"
    "  --codepage CP       read names that are not UTF-8 in the Windows code page CP, such as\n"
    "                      1251 (Cyrillic) or 1252 (Western European): the ANSI code page of\n"
    "                      the PC that wrote the report; a report saved as Unicode is read as\n"
    "                      it is\n"
    "  --requirements FILE\n"
    "                      check: requirements from FILE too, any number a line, '#'\n"
    "                      starting a comment\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "A REPORT of '-' is read from standard input. Lines may end in CRLF or LF. A line that is\n"
    "not as Capscout writes it is reported on standard error as FILE:LINE; the rest of the\n"
    "report is still read, and the exit status is 2.\n"
    "\n"
    "Requirements (one candidate must meet them all; words and values in any case):\n";

// What the arguments ask for, before it is known that they go together: RunReader refuses json
// with summary, for example, only after parsing. For check, files holds the report followed by the
// requirement words. An empty output means standard output.
struct Options {
  std::string command;
  std::vector<std::string> files;
  std::string output;
  std::vector<std::string> requirementFiles;
  const CodePage* codePage = nullptr;  // --codepage: the code page of names that are not UTF-8
  bool json = false;
  bool help = false;
  bool version = false;
};

// Reads the option at args[i], moving i past its value.
bool TakeOption(const std::vector<std::string>& args, size_t& i, Options& options,
                std::string& error) {
  // Bound to this element once: after ++i below it still names the option, so the messages quote
  // the option and not its value.
  const std::string& arg = args[i];
  if (arg == "-h" || arg == "--help") {
    options.help = true;
  } else if (arg == "--version") {
    options.version = true;
  } else if (arg == "--json") {
    options.json = true;
  } else if (arg == "-o" || arg == "--output" || arg.rfind("--output=", 0) == 0) {
    // -o FILE, --output FILE or --output=FILE; an empty name is no name.
    const bool joined = arg.rfind("--output=", 0) == 0;
    // Stays empty when -o is the last argument, so a missing value, an empty one and '--output='
    // all reach the same message below.
    std::string name;
    if (joined) {
      name = arg.substr(std::strlen("--output="));
    } else if (i + 1 < args.size()) {
      name = args[++i];
    }
    if (name.empty()) {
      error = "option '" + arg + "' needs a file name";
      return false;
    }
    options.output = name == "-" ? "" : name;  // '-o -': standard output, as without -o
  } else if (arg == "--requirements") {
    if (i + 1 == args.size()) {
      error = "option '" + arg + "' needs a file name";
      return false;
    }
    options.requirementFiles.push_back(args[++i]);
  } else if (arg.rfind("--requirements=", 0) == 0) {
    options.requirementFiles.push_back(arg.substr(std::strlen("--requirements=")));
  } else if (arg == "--codepage" || arg.rfind("--codepage=", 0) == 0) {
    const bool joined = arg != "--codepage";
    if (!joined && i + 1 == args.size()) {
      error = "option '--codepage' needs a code page";
      return false;
    }
    // args[++i] is evaluated only when the value is not joined, and the test above has made sure
    // that it exists. '--codepage=1251' leaves i alone, '--codepage 1251' moves it to the value. A
    // null result is the failure.
    options.codePage = FindCodePage(joined ? arg.substr(std::strlen("--codepage=")) : args[++i], error);
    return options.codePage != nullptr;
  } else {
    error = "unknown option '" + arg + "'";
    return false;
  }
  return true;
}

bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error) {
  return SplitCommandLine(args, options.command, options.files,
                          [&](size_t& i) { return TakeOption(args, i, options, error); });
}

// Says what reading a file found that is not a problem of a line: that it is no report, or
// that lines ended in blanks. False when the file is no report.
bool TellFacts(const std::string& file, const InputFacts& facts, std::string& err) {
  // A file that is no report gets this message alone. The notes further down leave the result
  // true, so blanks at line ends do not change the exit status.
  if (!facts.notAReport.empty()) {
    err += std::string(kProgram) + ": " + file + ": not a report: this looks like " +
           facts.notAReport + "\n";
    return false;
  }
  const BlankEnds& blanks = facts.blankEnds;
  if (blanks.lines > 0) {
    err += std::string(kProgram) + ": " + file + ": " + std::to_string(blanks.lines) +
           (blanks.lines == 1 ? " line ends" : " lines end") + " in blanks (the first is line " +
           std::to_string(blanks.firstLine) + "); read without them\n";
  }
  if (blanks.lookalikes > 0) {
    err += std::string(kProgram) + ": " + file + ": " + std::to_string(blanks.lookalikes) +
           (blanks.lookalikes == 1 ? " line ends" : " lines end") +
           " in a character that looks blank but is no space or tab (a no-break space, a form "
           "feed; the first is line " + std::to_string(blanks.firstLookalike) +
           "): read as it is\n";
  }
  const std::string note = NotUtf8Note(file, facts);
  if (!note.empty()) err += std::string(kProgram) + ": " + note + "\n";
  return true;
}

// Reads one report into `sink`; false when the file cannot be read at all or is no report.
bool Read(const Options& options, const std::string& file, ReportSink& sink,
          const ReadProblems& problems, std::string& err, InputFacts* factsOut = nullptr) {
  std::string error;
  InputFacts ownFacts;
  InputFacts& facts = factsOut != nullptr ? *factsOut : ownFacts;
  if (!ScanFile(file, sink, facts, error, options.codePage)) {
    err += std::string(kProgram) + ": " + ShownPath(file) + ": " + error + "\n";
    return false;
  }
  if (!TellFacts(ShownPath(file), facts, err)) return false;
  // problems is the sink's own list, passed by reference: the scan above fills it and it is read
  // only now. Bad lines do not make the result false; the caller turns a non-empty list into
  // kExitTrouble after writing its output.
  ReportProblems(kProgram, ShownPath(file), problems, err);
  return true;
}

// What a command did: its exit status, and whether it wrote its output (a command that could
// not read a report writes nothing, and -o then leaves its file alone).
struct Outcome {
  int status;
  bool wrote = true;
};
// Returned where the output is not to be kept, as ToFile does not commit on it. RunCommand uses it
// too when memory runs out, even if part of the output had been written by then.
const Outcome kUnread = {kExitTrouble, false};

using Command = std::function<Outcome(const Options&, Output&, std::string&)>;

// Runs `one` on each report in turn; trouble with one report does not stop the others. The
// command wrote its output when any report could be read.
template <typename One>
Outcome EachReport(const Options& options, One one) {
  // With three reports of which the second cannot be read, the statuses 0, 2, 0 give 2 with wrote
  // true, so -o still gets the other two. If no report can be read, wrote stays false.
  Outcome outcome{kExitSame, false};
  for (const std::string& file : options.files) {
    const Outcome report = one(file);
    if (report.status != kExitSame) outcome.status = kExitTrouble;
    outcome.wrote = outcome.wrote || report.wrote;
  }
  return outcome;
}

Outcome Clean(bool clean) { return {clean ? kExitSame : kExitTrouble}; }

Outcome Summary(const Options& options, Output& out, std::string& err) {
  const bool several = options.files.size() > 1;
  bool first = true;
  return EachReport(options, [&](const std::string& file) {
    ReportDigest digest;
    if (!Read(options, file, digest, digest.problems, err)) return kUnread;
    if (several) out.WriteText(std::string(first ? "" : "\n") + "Report: " + ShownPath(file) + "\n");
    // Cleared only once a report was read, so the blank line goes between the summaries shown and
    // not above the first one when an earlier report failed.
    first = false;
    out.WriteText(SummaryText(digest));
    return Clean(digest.problems.empty());
  });
}

// One report: one JSON document. Several: one document a line (JSON Lines), each naming its
// file. Each is written as its report is read.
Outcome JsonCommand(const Options& options, Output& out, std::string& err) {
  const bool several = options.files.size() > 1;
  return EachReport(options, [&](const std::string& file) {
    InputFacts facts;
    // Built on facts.encoding before the scan has filled it, which is why the facts are declared
    // here and handed to Read instead of being left to Read's own. Declared first, they also
    // outlive the document.
    ReportJsonStream document(out, facts.encoding, several ? ShownPath(file) : "", several);
    if (!Read(options, file, document, document.problems, err, &facts)) return kUnread;
    document.Finish();
    return Clean(document.problems.empty());
  });
}

Outcome CsvCommand(const Options& options, Output& out, std::string& err) {
  out.Write(CsvHeader());
  return EachReport(options, [&](const std::string& file) {
    CsvRows rows(ShownPath(file), out);
    if (!Read(options, file, rows, rows.problems, err)) return kUnread;
    return Clean(rows.problems.empty());
  });
}

// Reads both reports of a comparison, the second on a thread of its own while the first is
// read here: the two digests share nothing. Standard input is read alone. A first report that
// cannot be read is the only trouble told, as when they are read one after the other.
bool ReadBoth(const Options& options, ReportDigest& a, ReportDigest& b, std::string& err) {
  const std::string& fileA = options.files[0];
  const std::string& fileB = options.files[1];
  if (fileA == "-" || fileB == "-") {
    return Read(options, fileA, a, a.problems, err) && Read(options, fileB, b, b.problems, err);
  }
  // The second thread has its own error text and flags, looked at only after the join, so the
  // threads never write to the same string. Its text follows the first report's in err, whichever
  // read ended first.
  std::string errB;
  bool readB = false, memoryB = true;
  std::thread second([&] {
    // An exception that leaves a thread's function ends the process through std::terminate, so
    // running out of memory is carried over in memoryB and thrown again on the calling thread,
    // where RunCommand catches it.
    try {
      readB = Read(options, fileB, b, b.problems, errB);
    } catch (const std::bad_alloc&) {
      memoryB = false;
    }
  });
  bool readA = false;
  try {
    readA = Read(options, fileA, a, a.problems, err);
  } catch (const std::bad_alloc&) {
    // Joined before the rethrow: destroying a std::thread that is still joinable calls
    // std::terminate, and the second thread is using locals of this function.
    second.join();
    throw;
  }
  second.join();
  if (!memoryB) throw std::bad_alloc();
  if (!readA) return false;
  err += errB;
  return readB;
}

Outcome CompareCommand(const Options& options, Output& out, std::string& err) {
  ReportDigest a, b;
  if (!ReadBoth(options, a, b, err)) return kUnread;
  const Comparison comparison = Compare(a, b, ShownPath(options.files[0]), ShownPath(options.files[1]));
  if (options.json) {
    out.Write(JsonText(ComparisonJson(comparison)));
  } else {
    out.WriteText(ComparisonText(comparison));
  }
  // A bad line outranks the comparison: the result has been written, yet the status is 2 whether
  // or not the reports are the same.
  if (!a.problems.empty() || !b.problems.empty()) return {kExitTrouble};
  return {comparison.Same() ? kExitSame : kExitDifferent};
}

Outcome HtmlCommand(const Options& options, Output& out, std::string& err) {
  // Over the limit no report is opened: only the names reach the page, and the status is 0.
  if (options.files.size() > kMostReportsOnAPage) {
    std::vector<std::string> names;
    for (const std::string& file : options.files) names.push_back(ShownPath(file));
    err += std::string(kProgram) + ": " + std::to_string(names.size()) + " reports are more than one page can show (" +
           std::to_string(kMostReportsOnAPage) + "); the page points to capscout-fleet instead\n";
    out.Write(TooManyReportsPageHtml(names));
    return {kExitSame};
  }
  std::vector<PageReport> reports(options.files.size());
  bool clean = true;
  // Reports keep the order of the arguments, the first being the baseline. Unlike EachReport, this
  // loop gives up at the first report it cannot read, and no page is written.
  for (size_t i = 0; i < options.files.size(); ++i) {
    PageReport& report = reports[i];
    report.name = ShownPath(options.files[i]);
    report.beside = ReadBeside(options.files[i]);
    std::string text, error;
    InputFacts facts;
    if (!ReadReportText(options.files[i], text, facts, error, options.codePage)) {
      err += std::string(kProgram) + ": " + report.name + ": " + error + "\n";
      return kUnread;
    }
    if (!facts.notAReport.empty()) {
      TellFacts(report.name, facts, err);
      return kUnread;
    }
    // The text is read once and scanned twice, for the full document and for the digest. Problems
    // are told from the document alone, or a bad line would be told twice.
    facts.blankEnds = ScanReport(text, report.document);
    ScanReport(text, report.digest);
    TellFacts(report.name, facts, err);
    ReportProblems(kProgram, report.name, report.document.problems, err);
    clean = clean && report.document.problems.empty();
  }
  out.Write(PageHtml(reports));
  return {clean ? kExitSame : kExitTrouble};
}

// The first operand is the report, the others are requirement words.
Outcome CheckCommand(const Options& options, Output& out, std::string& err) {
  requirements::RequirementList requirements;
  // begin() + 1 relies on RunReader having refused check without an operand. The requirements are
  // gathered before the report is opened, so a mistake in them is told without reading it.
  const std::vector<std::string> words(options.files.begin() + 1, options.files.end());
  if (!GatherRequirements(kProgram, words, options.requirementFiles, requirements, err)) return kUnread;
  if (requirements.empty()) {
    err += std::string(kProgram) + ": no requirement given (words such as vs>=2.0, or --requirements FILE)\n";
    return kUnread;
  }
  CheckReading reading;
  if (!Read(options, options.files[0], reading, reading.problems, err)) return kUnread;
  const CheckResult result = Check(ShownPath(options.files[0]), requirements, reading);
  if (options.json) {
    out.Write(JsonText(CheckJson(result, reading)));
  } else {
    out.WriteText(CheckText(result, reading));
  }
  // A report with bad lines gives 2 even if the requirements are met. Otherwise a verdict that
  // only may be met counts as met and gives 0; the doubt shows in the output alone.
  if (!reading.problems.empty()) return {kExitTrouble};
  return {result.verdict.met ? kExitSame : kExitDifferent};
}

// The commands lean on files: ReadBoth takes files[0] and files[1], and CheckCommand files[0],
// without a test of their own, because RunReader has refused shorter lists.
struct CommandEntry {
  Command run;
  size_t files;      // how many reports it reads
  bool moreFiles;  // and whether it takes more
};

const std::map<std::string, CommandEntry>& Commands() {
  static const std::map<std::string, CommandEntry> commands = {
      {"summary", {Summary, 1, true}},
      {"json", {JsonCommand, 1, true}},
      {"csv", {CsvCommand, 1, true}},
      {"compare", {CompareCommand, 2, false}},
      {"html", {HtmlCommand, 1, true}},
      {"check", {CheckCommand, 1, true}},
  };
  return commands;
}

int Usage(const std::string& message, std::string& err) {
  err += std::string(kProgram) + ": " + message + "\nTry 'capscout-report --help' for more information.\n";
  return kExitTrouble;
}

std::string Reason(int error) { return std::strerror(error); }

// Names that would be read and written at once, or standard input read twice: the reports'
// and check's requirements files alike.
bool CheckFiles(const Options& options, std::string& err) {
  // check's operands after its report are requirement words.
  const size_t reports = options.command == "check" ? 1 : options.files.size();
  // Each name is kept with the word its message needs. 'check - --requirements -' puts two '-'
  // entries here and is refused. '-o -' has become an empty output by now, so it is compared with
  // no input.
  std::vector<std::pair<std::string, const char*>> inputs;
  for (size_t i = 0; i < reports; ++i) inputs.emplace_back(options.files[i], "report");
  for (const std::string& file : options.requirementFiles) inputs.emplace_back(file, "requirements file");
  size_t standardInputs = 0;
  for (const auto& [file, what] : inputs) {
    if (file == "-") {
      if (++standardInputs > 1) {
        Usage("standard input ('-') can be read only once", err);
        return false;
      }
    } else if (!options.output.empty() && SameFile(file, options.output)) {
      Usage("the output '" + options.output + "' is the " + what + " '" + file + "': it would be lost",
            err);
      return false;
    }
  }
  return true;
}

// Running out of memory becomes a message and a status here for every command, with -o or without.
// Other exceptions pass through.
Outcome RunCommand(const CommandEntry& entry, const Options& options, Output& out, std::string& err) {
  try {
    return entry.run(options, out, err);
  } catch (const std::bad_alloc&) {
    err += std::string(kProgram) + ": out of memory\n";
    return kUnread;
  }
}

// A failed write shows here, whether it happened early in the command or in this last flush, and
// it overrides a status of 0 or 1. The message can name standard output because ToFile does not
// come through here.
int Finished(Output& out, int status, std::string& err) {
  if (out.Finish()) return status;
  err += std::string(kProgram) + ": standard output: " + Reason(out.error()) + "\n";
  return kExitTrouble;
}

int ToFile(const CommandEntry& entry, const Options& options, std::string& err) {
  ReplacingFile file;
  int error = 0;
  if (!file.Open(options.output, error)) {
    err += std::string(kProgram) + ": " + options.output + ": " + Reason(error) + "\n";
    return kExitTrouble;
  }
  const Outcome outcome = RunCommand(entry, options, file, err);
  // Returning without Commit is what leaves the named file alone when nothing was written.
  if (!outcome.wrote) return outcome.status;
  if (!file.Commit(error)) {
    err += std::string(kProgram) + ": " + options.output + ": " + Reason(error) + "\n";
    return kExitTrouble;
  }
  return outcome.status;
}

}  // namespace

// Later checks lean on earlier ones: the entry must be found before the operands are counted, and
// they must be counted before CheckFiles and the command index them. Help and version come first,
// so they need no command and go to `out` even with -o.
int RunReader(const std::vector<std::string>& args, Output& out, std::string& err) {
  Options options;
  std::string error;
  if (!ParseOptions(args, options, error)) return Usage(error, err);
  if (options.help) {
    out.Write(kUsage + requirements::RequirementWordsHelp());
    return Finished(out, kExitSame, err);
  }
  if (options.version) {
    out.Write(std::string(kProgram) + " " + CAPSCOUT_VERSION + "\n");
    return Finished(out, kExitSame, err);
  }
  if (options.command.empty()) return Usage("no command given", err);
  const auto found = Commands().find(options.command);
  if (found == Commands().end()) return Usage("unknown command '" + options.command + "'", err);
  const CommandEntry& entry = found->second;
  // compare takes exactly 2 and the others at least 1: one file for compare gives "'compare' reads
  // 2 reports", and none for summary "'summary' reads 1 or more reports".
  if (options.files.size() < entry.files || (!entry.moreFiles && options.files.size() > entry.files)) {
    return Usage("'" + options.command + "' reads " + std::to_string(entry.files) +
                     (entry.moreFiles ? " or more" : "") + (entry.files == 1 && !entry.moreFiles ? " report" : " reports"),
                 err);
  }
  if (options.json && options.command != "compare" && options.command != "check") {
    return Usage("--json goes with compare or check", err);
  }
  if (!options.requirementFiles.empty() && options.command != "check") {
    return Usage("--requirements goes with check", err);
  }
  if (!CheckFiles(options, err)) return kExitTrouble;

  if (!options.output.empty()) return ToFile(entry, options, err);
  // The command runs while the arguments are evaluated, so its output is complete when Finished
  // flushes it. `out` is finished even when the command failed.
  return Finished(out, RunCommand(entry, options, out, err).status, err);
}

int RunReader(const std::vector<std::string>& args, std::string& out, std::string& err) {
  StringOutput output;
  const int status = RunReader(args, output, err);
  out += output.text;
  return status;
}

}  // namespace report_reader
