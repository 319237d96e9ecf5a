#include "fleet/report_walk.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <filesystem>
#include <system_error>

namespace fleet {

void (*reportWalkFolderHook)(const std::string& folder) = nullptr;

namespace {

namespace fs = std::filesystem;

const char kReportName[] = "DeviceDump.txt";

// Files found are told this many at a time, or after this long, or at an operand's end: the
// readers are woken for a handful of files, not for each.
constexpr size_t kToldEvery = 64;
constexpr std::chrono::milliseconds kToldAfter(20);

std::string Complaint(const std::string& text) { return "capscout-fleet: " + text + "\n"; }

enum class Kind { Folder, Link, Regular, Other };

struct Entry {
  std::string key;  // what orders it: a folder's name with a '/' after it, as its files' paths go on
  std::string name;
  Kind kind;
};

// `name` in `folder`, as std::filesystem::path's operator/ joins them (a separator unless the
// folder ends in one), without parsing the folder's path for every entry.
std::string Joined(const std::string& folder, const std::string& name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

Kind KindOf(const dirent& entry, const std::string& folder) {
  switch (entry.d_type) {
    case DT_DIR: return Kind::Folder;
    case DT_LNK: return Kind::Link;
    case DT_REG: return Kind::Regular;
    case DT_UNKNOWN: break;
    default: return Kind::Other;
  }
  struct stat info;
  if (lstat(Joined(folder, entry.d_name).c_str(), &info) != 0) return Kind::Other;
  return S_ISDIR(info.st_mode) ? Kind::Folder : S_ISLNK(info.st_mode) ? Kind::Link
                                  : S_ISREG(info.st_mode)             ? Kind::Regular
                                                                      : Kind::Other;
}

std::string Message(int error) { return std::error_code(error, std::generic_category()).message(); }

}  // namespace

ReportWalk::ReportWalk(std::vector<Step> steps) : steps_(std::move(steps)) {}

ReportWalk::~ReportWalk() { Stop(); }

void ReportWalk::Start(std::function<void(size_t, bool)> found) {
  found_ = std::move(found);
  toldAt_ = std::chrono::steady_clock::now();
  try {
    thread_ = std::thread([this] { Walk(); });
  } catch (const std::system_error&) {
    Walk();  // no thread to be had (a process limit): the walk comes first, whole
  }
}

void ReportWalk::Stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
}

void ReportWalk::Wait() {
  if (thread_.joinable()) thread_.join();
}

std::pair<std::string, size_t> ReportWalk::File(size_t index) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_[index];
}

bool ReportWalk::Over() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return over_;
}

size_t ReportWalk::Files() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return files_.size();
}

std::string ReportWalk::Said() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return said_;
}

bool ReportWalk::Whole() {
  const std::lock_guard<std::mutex> lock(mutex_);
  return whole_;
}

void ReportWalk::Say(const std::string& text) {
  const std::lock_guard<std::mutex> lock(mutex_);
  said_ += text;
}

void ReportWalk::Found(std::string file, size_t tag) {
  size_t untold = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    files_.emplace_back(std::move(file), tag);
    untold = files_.size() - told_;
  }
  if (untold >= kToldEvery) Tell(false);
}

void ReportWalk::Tell(bool over) {
  size_t files = 0;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!over && files_.size() == told_) return;
    files = told_ = files_.size();
    over_ = over;
  }
  toldAt_ = std::chrono::steady_clock::now();
  found_(files, over);
}

void ReportWalk::Walk() {
  bool whole = true;
  try {
    for (const Step& step : steps_) {
      if (stopping_) break;
      // A step says something or names a file; an empty name is a file too (one not there).
      if (!step.said.empty()) {
        Say(step.said);
      } else {
        whole &= WalkOperand(step.operand, step.tag);
      }
      Tell(false);
    }
  } catch (const std::exception& error) {  // memory, most likely: the walk ends, told
    Say(Complaint(error.what()));
    whole = false;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    whole_ = whole;
  }
  Tell(true);
}

// The files an operand names: itself, or every DeviceDump.txt under a folder.
bool ReportWalk::WalkOperand(const std::string& operand, size_t tag) {
  std::error_code error;
  if (operand == "-" || !fs::is_directory(operand, error)) {
    Found(operand, tag);
    return true;
  }
  bool found = false, leftOut = false;
  std::string failure;
  if (!WalkFolder(operand, tag, found, leftOut, failure)) {
    Say(Complaint(operand + ": " + failure));
    return false;
  }
  if (!found && !leftOut) Say(Complaint(operand + ": no " + std::string(kReportName) + " in it"));
  return found && !leftOut;
}

// A folder's entries in the order of the paths they lead to. A folder this user may not read is
// passed over (its parent has told so); links to folders are not followed, so a loop is no trouble.
bool ReportWalk::WalkFolder(const std::string& folder, size_t tag, bool& found, bool& leftOut,
                            std::string& error) {
  if (reportWalkFolderHook != nullptr) {
    Tell(false);  // the hook sees every file found so far handed over
    reportWalkFolderHook(folder);
  }
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    if (errno == EACCES) return true;
    error = Message(errno);
    return false;
  }
  std::vector<Entry> entries;
  int readError = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(dir);
    if (entry == nullptr) {
      readError = errno;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const Kind kind = KindOf(*entry, folder);
    entries.push_back({kind == Kind::Folder ? name + "/" : name, name, kind});
  }
  closedir(dir);
  if (readError != 0) {
    error = Message(readError);
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.key < b.key; });
  for (const Entry& entry : entries) {
    if (stopping_) return true;
    const std::string path = Joined(folder, entry.name);
    if (entry.kind == Kind::Folder) {
      // The walk would pass over a folder it may not enter: its reports would be lost unsaid.
      if (access(path.c_str(), R_OK | X_OK) != 0) {
        Say(Complaint(path + ": " + std::strerror(errno) + "; the reports in it are left out"));
        leftOut = true;
      } else if (entry.name == kReportName) {
        Say(Complaint(path + ": not a report file (not a regular file); left out"));
        leftOut = true;
      }
      if (!WalkFolder(path, tag, found, leftOut, error)) return false;
      continue;
    }
    if (entry.name != kReportName) continue;
    struct stat info;
    const bool reaches = entry.kind != Kind::Link || stat(path.c_str(), &info) == 0;
    if (entry.kind == Kind::Regular || (entry.kind == Kind::Link && reaches && S_ISREG(info.st_mode))) {
      Found(path, tag);
      found = true;
      continue;
    }
    // A report's name on a link to nothing, a folder or a device: said, not passed over.
    Say(Complaint(path + ": not a report file (" + (reaches ? "not a regular file" : "a link to nothing") +
                  "); left out"));
    leftOut = true;
  }
  if (std::chrono::steady_clock::now() - toldAt_ >= kToldAfter) Tell(false);
  return true;
}

}  // namespace fleet
