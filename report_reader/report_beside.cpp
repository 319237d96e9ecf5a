/*
 * Describes a report by what lies in its folder: the folder part of the path is put before
 * runtime.txt and message.txt, and one that cannot be read leaves its field empty. No error is
 * told to the caller.
 */
#include "report_reader/report_beside.h"

#include "report_reader/report_input.h"

namespace report_reader {

namespace {

#ifdef _WIN32
const char kSeparators[] = "/\\";
#else
const char kSeparators[] = "/";
#endif

// Keeps the separator at the end, so a file name can be appended directly; empty for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) {
  const size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Text(const std::string& path) {
  std::string bytes, error;
  return ReadWholeFile(path, bytes, error) ? bytes : std::string();
}

}  // namespace

// Line breaks become blanks and runs of blanks shrink to one: "No\r\n  device. Code 5" gives "No
// device."
std::string FirstSentence(const std::string& message) {
  std::string flat;
  for (const char c : message) {
    if (c == '\r') continue;
    const char shown = c == '\n' ? ' ' : c;
    if (shown == ' ' && (flat.empty() || flat.back() == ' ')) continue;
    flat += shown;
    if (c == '.') break;
  }
  while (!flat.empty() && flat.back() == ' ') flat.pop_back();
  return flat;
}

ReportBeside ReadBeside(const std::string& path) {
  ReportBeside beside;
  if (path == "-") {
    beside.column = "standard input";
    return beside;
  }
  const std::string folder = FolderOf(path);
  // The final separator is cut first: 'runs/a/DeviceDump.txt' is headed 'a', while
  // 'DeviceDump.txt' and '../DeviceDump.txt' keep the file name.
  const std::string folderName = FileName(folder.empty() ? "" : folder.substr(0, folder.size() - 1));
  beside.column = FileName(path) == "DeviceDump.txt" && !folderName.empty() && folderName != "." &&
                          folderName != ".."
                      ? folderName
                      : FileName(path);
  const std::string runtime = Text(folder + "runtime.txt");
  const std::string prefix = "setting: ";
  for (size_t start = 0; start < runtime.size();) {
    size_t end = runtime.find('\n', start);
    if (end == std::string::npos) end = runtime.size();
    const std::string line = runtime.substr(start, end - start);
    if (line.rfind(prefix, 0) == 0) beside.settings.push_back(line.substr(prefix.size()));
    start = end + 1;
  }
  beside.finalMessage = Text(folder + "message.txt");
  return beside;
}

}  // namespace report_reader
