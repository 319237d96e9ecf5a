#pragma once

// Where a command's results go. Every write and the final flush are checked: a full disk or a
// closed pipe is the command's failure, not a silent loss.

#include <cstdio>
#include <string>
#include <string_view>

namespace report_reader {

class Output {
 public:
  virtual ~Output() = default;

  // Appends `text`. After a failure later writes are dropped and the first reason is kept.
  void Write(std::string_view text);
  // Text for a person: control characters from the reports are shown escaped. `text` holds
  // whole characters.
  void WriteText(std::string_view text);
  // Sends on what is held; false once any write or the flush failed.
  bool Finish();
  // The system's reason for the first failure (an errno value), 0 while none.
  int error() const { return error_; }

 protected:
  // Each returns false with errno set on failure.
  virtual bool Put(std::string_view bytes) = 0;
  virtual bool Flush() { return true; }

 private:
  void Failed();
  int error_ = 0;
};

// Text gathered in one buffer and sent on to an output in pieces of about 64 KiB, and the rest
// at the end or when it is destroyed (a report that could not be read to its end leaves what
// was written of it).
class HeldOutput {
 public:
  explicit HeldOutput(Output& out) : out_(out) {}
  ~HeldOutput();
  HeldOutput(const HeldOutput&) = delete;
  HeldOutput& operator=(const HeldOutput&) = delete;

  std::string& text() { return held_; }
  // Sends the text on once it holds a piece's worth.
  void SendSome() {
    if (held_.size() >= kPiece) Send();
  }
  void Send();

 private:
  static constexpr size_t kPiece = 64 * 1024;
  Output& out_;
  std::string held_;
};

// Collects the output in memory (the tests, the benchmarks).
class StringOutput : public Output {
 public:
  std::string text;

 protected:
  bool Put(std::string_view bytes) override;
};

// Writes to an open stream that it does not own (standard output).
class StreamOutput : public Output {
 public:
  explicit StreamOutput(std::FILE* stream) : stream_(stream) {}

 protected:
  bool Put(std::string_view bytes) override;
  bool Flush() override;

 private:
  std::FILE* stream_;
};

}  // namespace report_reader
