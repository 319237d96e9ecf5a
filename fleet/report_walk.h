#pragma once

// The report files an add names, found on a thread of their own while the first ones are read
// and stored: each file named as it is, each folder searched deep for DeviceDump.txt. The files
// come in the add's order (operand by operand, a folder's reports by their paths' bytes, as a
// sort of the whole folder's paths would give them) and are told to `found` as they are found,
// so that nothing waits for the end of the walk but the messages, which are kept in their order
// and told once the walk is over.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace fleet {

// Called on the walk's thread as each folder is entered, once every file found before it is
// handed over (null: nothing); for tests.
extern void (*reportWalkFolderHook)(const std::string& folder);

class ReportWalk {
 public:
  // One thing the add names, in order: a file or folder (`operand`, with a `tag` its files
  // carry), or a message to tell in its place (`said`, a whole line or more).
  struct Step {
    std::string operand;
    size_t tag = 0;
    std::string said;
  };

  explicit ReportWalk(std::vector<Step> steps);
  ~ReportWalk();  // as Stop
  // Starts the walk; `found(files, over)` is told, on the walk's thread, how many files there
  // are so far, and once more when the walk is over.
  void Start(std::function<void(size_t files, bool over)> found);
  // Stops a walk not over yet at its next entry, and waits for its thread; what it found stays.
  void Stop();
  ReportWalk(const ReportWalk&) = delete;
  ReportWalk& operator=(const ReportWalk&) = delete;

  // File `index`, which `found` has told of, and its step's tag.
  std::pair<std::string, size_t> File(size_t index);

  // Whether the walk is over, without waiting.
  bool Over();
  // Waits for the end of the walk; then how many files were found, what the walk said (lines
  // of messages), and whether every operand gave reports and nothing was left out.
  void Wait();
  size_t Files();
  std::string Said();
  bool Whole();

 private:
  void Walk();
  bool WalkOperand(const std::string& operand, size_t tag);
  // Searches `folder`; false when it cannot be read on (the message is in `error`).
  bool WalkFolder(const std::string& folder, size_t tag, bool& found, bool& leftOut, std::string& error);
  void Say(const std::string& text);
  void Found(std::string file, size_t tag);
  void Tell(bool over);

  std::vector<Step> steps_;
  std::function<void(size_t, bool)> found_;
  std::mutex mutex_;
  std::vector<std::pair<std::string, size_t>> files_;
  std::string said_;
  bool over_ = false, whole_ = true;
  size_t told_ = 0;  // files `found_` has been told of
  std::chrono::steady_clock::time_point toldAt_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace fleet
