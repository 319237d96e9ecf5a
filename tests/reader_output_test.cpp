// capscout-report's outputs: exit status when a write fails, -o through a file that replaces
// its target only on success, problems counted, control characters escaped.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "report_reader/file_access.h"
#include "report_reader/reader_command.h"
#include "report_reader/report_document.h"
#include "report_reader/report_json_stream.h"
#include "tests/reader_fixture.h"
#include "tests/report_text.h"

namespace {

using report_text::Caps;
using report_text::ReportBuilder;

// Takes `room` bytes, then fails as a full disk does.
class FullOutput : public report_reader::Output {
 public:
  explicit FullOutput(size_t room) : room_(room) {}

 protected:
  bool Put(std::string_view bytes) override {
    if (bytes.size() > room_) {
      errno = ENOSPC;
      return false;
    }
    room_ -= bytes.size();
    return true;
  }

 private:
  size_t room_;
};

std::string CleanReport() {
  fake::Direct3D9 runtime(report_text::TwoAdapters());
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  return ReportBuilder("PC").Adapters(runtime).Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8).text();
}

using ReaderOutput = reader_test::ReaderCommand;

// Every command on a clean report, on a report with a bad line, and into an output that fails
// at once or after some bytes: a failed write is never a success.
TEST_F(ReaderOutput, EveryCommandsExitStatusOnCleanAndBadReportsAndFailingOutput) {
  const std::string clean = File("clean.txt", CleanReport());
  const std::string bad = File("bad.txt", CleanReport() + "#0  Vertex: x\n");
  const std::vector<std::vector<std::string>> commands = {
      {"summary", "R"}, {"json", "R"},          {"compare", "R", "R"}, {"compare", "--json", "R", "R"},
      {"html", "R"},    {"html", "R", "R"},     {"check", "R", "vp=hardware"},
      {"csv", "R"},     {"csv", "R", "R"},      {"summary", "R", "R"}, {"json", "R", "R"},
      {"check", "--json", "R", "vp=hardware"},   {"--help"},            {"--version"}};
  for (const auto& command : commands) {
    const bool readsReports = std::find(command.begin(), command.end(), "R") != command.end();
    for (const bool badReport : {false, true}) {
      if (badReport && !readsReports) continue;
      std::vector<std::string> args = command;
      for (std::string& arg : args) {
        if (arg == "R") arg = badReport ? bad : clean;
      }
      std::string shown;
      for (const std::string& arg : command) shown += arg + " ";
      SCOPED_TRACE(shown + (badReport ? "(bad line)" : "(clean)"));
      EXPECT_EQ(badReport ? 2 : 0, Run(args)) << err;
      ASSERT_FALSE(out.empty());
      for (const size_t room : {size_t{0}, out.size() / 2, out.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " of " + std::to_string(out.size()) + " bytes");
        FullOutput full(room);
        std::string fullErr;
        EXPECT_EQ(2, report_reader::RunReader(args, full, fullErr));
        EXPECT_NE(std::string::npos, fullErr.find("capscout-report: standard output: " +
                                                  std::string(std::strerror(ENOSPC)) + "\n"))
            << fullErr;
      }
      FullOutput roomy(out.size());
      std::string roomyErr;
      EXPECT_EQ(badReport ? 2 : 0, report_reader::RunReader(args, roomy, roomyErr)) << "exactly enough room";
    }
  }
}

#ifndef _WIN32
// The real stream: what stdio holds back until the final flush fails there, and says why.
TEST_F(ReaderOutput, AFullDiskOnStandardOutputOrOnTheNamedFileIsExitTwoWithTheReason) {
  const std::string clean = File("clean.txt", CleanReport());
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(nullptr, full);
  report_reader::StreamOutput stream(full);
  std::string streamErr;
  EXPECT_EQ(2, report_reader::RunReader({"summary", clean}, stream, streamErr));
  EXPECT_EQ("capscout-report: standard output: " + std::string(std::strerror(ENOSPC)) + "\n", streamErr);
  std::fclose(full);

  EXPECT_EQ(2, Run({"json", clean, "-o", "/dev/full"}));
  EXPECT_EQ("capscout-report: /dev/full: " + std::string(std::strerror(ENOSPC)) + "\n", err);
}
#endif

TEST_F(ReaderOutput, TheNamedFileIsReplacedOnlyWhenTheCommandWroteItsOutput) {
  const std::string clean = File("clean.txt", CleanReport());
  const std::string kept = File("kept.json", "the old contents\n");

  EXPECT_EQ(2, Run({"json", Path("missing.txt"), "-o", kept}));
  EXPECT_NE(std::string::npos, err.find("missing.txt: ")) << err;
  EXPECT_EQ("the old contents\n", Contents(kept)) << "an unreadable report leaves the file alone";

  EXPECT_EQ(2, Run({"summary", clean, "-o", Path("no-such-folder") + "/summary.txt"}));
  EXPECT_NE(std::string::npos, err.find("no-such-folder/summary.txt: " + std::string(std::strerror(ENOENT))))
      << err;

  // '-o -' is standard output, as without -o: no file of that name is made.
  EXPECT_EQ(0, Run({"summary", clean, "-o", "-"})) << err;
  EXPECT_EQ(0u, out.find("Computer: PC\n"));
  EXPECT_FALSE(std::filesystem::exists("-"));

  EXPECT_EQ(0, Run({"json", clean, "--output=" + kept})) << err;
  EXPECT_EQ("", out);
  EXPECT_EQ(0u, Contents(kept).find("{\n  \"schema\": \"capscout-report\""));
#ifndef _WIN32
  // Nothing is left beside it, and the file keeps its mode.
  chmod(kept.c_str(), 0640);
  EXPECT_EQ(0, Run({"summary", clean, "-o", kept}));
  struct stat status;
  ASSERT_EQ(0, stat(kept.c_str(), &status));
  EXPECT_EQ(0640u, status.st_mode & 0777);
  for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
    EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".capscout-")) << entry.path();
  }

  // A symbolic link is written through and stays a link.
  const std::string link = Path("link.txt");
  ASSERT_EQ(0, symlink(kept.c_str(), link.c_str()));
  EXPECT_EQ(0, Run({"summary", clean, "-o", link}));
  struct stat linkStatus;
  ASSERT_EQ(0, lstat(link.c_str(), &linkStatus));
  EXPECT_TRUE(S_ISLNK(linkStatus.st_mode));
  EXPECT_EQ(0u, Contents(kept).find("Computer: PC\n"));
#endif
}

#ifndef _WIN32
// Writes `target` through a ReplacingFile in a child process, which `then` ends: the child's
// wait status.
int OutputInAChild(const std::string& target, const std::function<void(report_reader::ReplacingFile&)>& then) {
  const pid_t child = fork();
  if (child == 0) {
    report_reader::ReplacingFile file;
    int error = 0;
    if (!file.Open(target, error)) _exit(3);
    file.Write("half of a document");
    then(file);
    _exit(4);
  }
  int status = -1;
  if (child == -1 || waitpid(child, &status, 0) != child) ADD_FAILURE() << "no child";
  return status;
}

// Ctrl-C, SIGTERM or a closed terminal halfway through the output: the named file stays as it
// was, no temporary is left beside it, and the signal still ends the program.
TEST_F(ReaderOutput, AnInterruptedOutputLeavesTheNamedFileAsItWasAndNothingBesideIt) {
  const std::string kept = File("kept.json", "the old contents\n");
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    const int status = OutputInAChild(kept, [signal](report_reader::ReplacingFile&) { raise(signal); });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << strsignal(signal) << " " << status;
    EXPECT_EQ("the old contents\n", Contents(kept)) << strsignal(signal);
    for (const auto& entry : std::filesystem::directory_iterator(Folder())) {
      EXPECT_EQ(std::string::npos, entry.path().filename().string().find(".capscout-"))
          << strsignal(signal) << ": " << entry.path();
    }
  }
}

// Once the output is in place (or given up), the signals are the program's again: a part of it
// that stops on them later (an add that ends its batch on Ctrl-C) finds them at their defaults,
// where a handler left behind kept it from taking them and the signal ended the program.
TEST_F(ReaderOutput, TheSignalsAreAsTheyWereOnceTheOutputIsInPlaceOrGivenUp) {
  for (const bool commit : {true, false}) {
    SCOPED_TRACE(commit ? "in place" : "given up");
    const int status = OutputInAChild(Path("out.json"), [commit](report_reader::ReplacingFile& file) {
      int error = 0;
      if (commit && !file.Commit(error)) _exit(5);
      file.~ReplacingFile();  // as at the end of its scope; _exit below skips the second end
      for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now;
        if (sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) _exit(10 + signal);
      }
      _exit(0);
    });
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(0, WEXITSTATUS(status)) << "10 + the signal whose handler was left behind";
  }
}
#endif

TEST_F(ReaderOutput, AnOutputThatIsOneOfTheReportsOrStandardInputTwiceIsRefused) {
  const std::string report = CleanReport();
  const std::string a = File("a.txt", report), b = File("b.txt", report);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  } cases[] = {
      {{"json", a, "-o", a}, "is the report"},
      {{"compare", a, b, "-o", b}, "is the report"},
      {{"html", a, b, "--output=" + b}, "is the report"},
      {{"compare", "-", "-"}, "standard input ('-') can be read only once"},
      {{"summary", a, "--output="}, "option '--output=' needs a file name"},
      {{"summary", a, "-o", ""}, "option '-o' needs a file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " ... " + c.args.back());
    EXPECT_EQ(2, Run(c.args));
    EXPECT_EQ("", out);
    EXPECT_NE(std::string::npos, err.find(c.says)) << err;
    EXPECT_EQ(report, Contents(a));
    EXPECT_EQ(report, Contents(b));
  }
#ifndef _WIN32
  // Another spelling of the same file, and a second name of it.
  const std::string other = Folder() + "./a.txt";
  EXPECT_EQ(2, Run({"summary", a, "-o", other}));
  const std::string hard = Path("hard.txt");
  ASSERT_EQ(0, ::link(a.c_str(), hard.c_str()));
  EXPECT_EQ(2, Run({"summary", a, "-o", hard}));
  EXPECT_EQ(report, Contents(a));
#endif
}

TEST_F(ReaderOutput, ProblemsBeyondThoseShownAreCountedNotKept) {
  std::string report = CleanReport();
  for (int i = 0; i < 1000; ++i) report += "#0  Vertex: x\n";
  const report_reader::ReportDocument document = report_reader::ReadDocument(report);
  EXPECT_EQ(1000u, document.problems.size());
  EXPECT_EQ(report_reader::ReadProblems::kKept, document.problems.kept().size());
  EXPECT_EQ(7u, document.problems[0].line);
  EXPECT_EQ(26u, document.problems.kept().back().line);

  EXPECT_EQ(2, Run({"summary", File("bad.txt", report)}));
  EXPECT_NE(std::string::npos, err.find(":26: expected")) << err;
  EXPECT_EQ(std::string::npos, err.find(":27: expected")) << err;
  EXPECT_NE(std::string::npos, err.find(": 980 more problems not shown\n")) << err;
}

// Names that would drive a terminal, in a report that Capscout did not write (it shows C0
// controls as '?'): escape sequences, a bell, a backspace, a C1 control in UTF-8 and a raw C1
// byte. Text output shows them as \xNN; other text stays as it is.
TEST_F(ReaderOutput, TextOutputShowsControlCharactersEscaped) {
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  const std::string a = File("a.txt", ReportBuilder("PC\x1b]0;x")
                                          .Raw("Adapter#0  'Card\x1b[2J\x07'  drv\x08.dll  \"\xc2\x9b" "31m\x9b" "é\"")
                                          .Raw("")
                                          .Candidate(hal, 0x40, D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8).text());
  const std::string b = File("b.txt", CleanReport());
  const std::string shown = "'Card\\x1b[2J\\x07'  drv\\x08.dll  \"\\xc2\\x9b31m\\x9bé\"";

  EXPECT_EQ(0, Run({"summary", a}));
  EXPECT_NE(std::string::npos, out.find("Computer: PC\\x1b]0;x\n")) << out;
  EXPECT_NE(std::string::npos, out.find("Adapter 0: " + shown + "\n")) << out;
  EXPECT_EQ(1, Run({"compare", a, b}));
  EXPECT_NE(std::string::npos, out.find("Adapter 0: " + shown + " -> 'First Card'")) << out;
  for (const std::string& text : {out, err}) {
    for (const char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  }
}

// Memory running out anywhere in a command is exit 2 with a message, never an abort; the
// named file is left as it was.
TEST_F(ReaderOutput, OutOfMemoryIsExitTwoWithAMessage) {
  class Exhausted : public report_reader::Output {
   protected:
    bool Put(std::string_view) override { throw std::bad_alloc(); }
  };
  const std::string clean = File("clean.txt", CleanReport());
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"summary", clean}, {"json", clean}, {"compare", clean, clean}}) {
    SCOPED_TRACE(args[0]);
    Exhausted out;
    std::string error;
    EXPECT_EQ(2, report_reader::RunReader(args, out, error));
    EXPECT_EQ("capscout-report: out of memory\n", error);
  }
}

// The document is written as the lines arrive, in pieces of about 64 KiB: memory does not grow
// with the report. An adapter line among the candidates (a problem of its line) comes after
// them, in its own array.
TEST_F(ReaderOutput, JsonIsWrittenAsTheReportIsRead) {
  const D3DCAPS9 hal = Caps(0, D3DDEVTYPE_HAL, 0x0300, 0x0300);
  const std::string report = CleanReport();
  report_reader::StringOutput out;
  const report_reader::TextEncoding encoding = report_reader::TextEncoding::Bytes;
  report_reader::ReportJsonStream stream(out, encoding);
  report_reader::ReportScanner scanner(stream);
  scanner.Feed(report);
  scanner.Feed("Adapter#7  'Late'  late.dll  \"x\"\n");
  const size_t more = 300;  // some 250 KB of candidates
  const std::string candidates = ReportBuilder("").Candidate(hal, 0x20, D3DFMT_R5G6B5, D3DFMT_R5G6B5, more).text();
  scanner.Feed(candidates.substr(2));  // without the header
  EXPECT_NE(std::string::npos, out.text.find("\"candidates\": [\n    {\n      \"line\": 6,")) << "the first candidate";
  EXPECT_NE(std::string::npos, out.text.find("\"line\": 200,")) << "a candidate of the second piece";
  EXPECT_EQ(std::string::npos, out.text.find("Late")) << "kept for after the candidates";
  scanner.Finish();
  stream.Finish();

  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(out.text);
  ASSERT_EQ(2u, json["adapters"].size());
  ASSERT_EQ(1 + more, json["candidates"].size());
  EXPECT_EQ("SOFTWARE_VP", json["candidates"][1]["vertexProcessing"]);
  ASSERT_EQ(1u, json["adaptersAmongCandidates"].size());
  EXPECT_EQ(7, json["adaptersAmongCandidates"][0]["line"]);
  EXPECT_EQ(1u, stream.problems.size());
  EXPECT_EQ(out.text, json.dump(2) + "\n") << "the bytes of the whole document dumped at once";

  // Several reports: JSON Lines, each line the bytes of its document dumped on one line.
  const std::string a = File("a.txt", report), b = File("b.txt", CleanReport() + "Adapter#7  'Late'  l.dll  \"x\"\n");
  EXPECT_EQ(2, Run({"json", a, b}));
  const size_t end = this->out.find('\n');
  ASSERT_NE(std::string::npos, end);
  for (const std::string& line : {this->out.substr(0, end), this->out.substr(end + 1, this->out.size() - end - 2)}) {
    SCOPED_TRACE(line);
    const nlohmann::ordered_json document = nlohmann::ordered_json::parse(line);
    EXPECT_EQ(line, document.dump());
    EXPECT_EQ(1u, document["candidates"].size());
  }
  EXPECT_EQ('\n', this->out.back());
}

// A line whose fields an earlier line had is copied from that line's text after its own line
// number; more distinct lines than are kept are written field by field. Both give the bytes of
// the whole document dumped at once, indented and on one line.
TEST_F(ReaderOutput, RepeatedAndManyDistinctCandidatesAreWrittenAlike) {
  ReportBuilder builder("PC");
  fake::Direct3D9 runtime(report_text::TwoAdapters());
  builder.Adapters(runtime);
  const size_t distinct = 4200;  // more than the stream keeps (4096)
  for (size_t i = 0; i < distinct; ++i) {
    D3DCAPS9 caps = Caps(i % 2, D3DDEVTYPE_HAL, 0x0300, 0x0200);
    caps.MaxTextureWidth = static_cast<DWORD>(1 + i);
    builder.Candidate(caps, i % 3 ? 0x40 : 0x50, D3DFMT_X8R8G8B8, i % 5 ? D3DFMT_A8R8G8B8 : D3DFMT_R5G6B5, 2);
  }
  const std::string a = File("a.txt", builder.text()), b = File("b.txt", CleanReport());
  ASSERT_EQ(0, Run({"json", a})) << err;
  const nlohmann::ordered_json json = nlohmann::ordered_json::parse(out);
  EXPECT_EQ(out, json.dump(2) + "\n");
  ASSERT_EQ(2 * distinct, json["candidates"].size());
  for (const size_t i : {size_t{0}, size_t{4094}, size_t{4199}}) {
    nlohmann::ordered_json first = json["candidates"][2 * i], second = json["candidates"][2 * i + 1];
    EXPECT_EQ(first["line"].get<size_t>() + 1, second["line"].get<size_t>());
    EXPECT_EQ(1 + i, second["texture"]["maxWidth"].get<size_t>());
    first.erase("line");
    second.erase("line");
    EXPECT_EQ(first, second) << "line pair " << i;
  }
  ASSERT_EQ(0, Run({"json", a, b})) << err;
  const std::string firstLine = out.substr(0, out.find('\n'));
  EXPECT_EQ(firstLine, nlohmann::ordered_json::parse(firstLine).dump());
}

}  // namespace
