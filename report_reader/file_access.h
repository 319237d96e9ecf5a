#pragma once

// Files named by the user, in UTF-8 on every system: the Windows build opens them through the
// system's UTF-16 calls, so a name outside the ANSI code page opens as it does elsewhere.

#include <cstdio>
#include <string>

#include "report_reader/output.h"

namespace report_reader {

std::FILE* OpenFile(const std::string& path, const char* mode);

// True when both names lead to one existing file (hard links and other spellings included).
bool SameFile(const std::string& a, const std::string& b);

// Output to a named file. A regular file (or a new one) is written through a temporary file
// beside it that replaces it only on Commit, so a failed command leaves the old file as it was;
// anything else that exists (a device, a pipe, a symbolic link) is written directly.
class ReplacingFile : public Output {
 public:
  ReplacingFile() = default;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  // Removes the temporary file unless committed.
  ~ReplacingFile() override;

  // False with the system's reason (an errno value) when the file cannot be made.
  bool Open(const std::string& path, int& error);
  // Finishes the output and puts it in place; false with the reason when anything failed.
  bool Commit(int& error);

 protected:
  bool Put(std::string_view bytes) override;
  bool Flush() override;

 private:
  bool Close();
  std::string path_, temporary_;  // temporary_ is empty when the target is written directly
  std::FILE* file_ = nullptr;
};

}  // namespace report_reader
