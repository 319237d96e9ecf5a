#include "report_reader/output.h"

#include <cerrno>
#include <new>

#include "report_reader/text_bytes.h"

namespace report_reader {

void Output::Failed() {
  // A stream can fail without saying why; EIO is the honest reason then.
  error_ = errno != 0 ? errno : EIO;
}

void Output::Write(std::string_view text) {
  if (error_ != 0 || text.empty()) return;
  errno = 0;
  if (!Put(text)) Failed();
}

HeldOutput::~HeldOutput() {
  // An output out of memory has been told already: what is left is dropped.
  try {
    Send();
  } catch (const std::bad_alloc&) {
  }
}

void HeldOutput::Send() {
  if (held_.empty()) return;
  std::string piece;
  piece.swap(held_);  // emptied first, so that a write that throws leaves nothing to send again
  out_.Write(piece);
  piece.clear();
  held_.swap(piece);  // its room kept for the next piece
}

void Output::WriteText(std::string_view text) { Write(ControlsEscaped(text)); }

bool Output::Finish() {
  if (error_ != 0) return false;
  errno = 0;
  if (!Flush()) Failed();
  return error_ == 0;
}

bool StringOutput::Put(std::string_view bytes) {
  text.append(bytes);
  return true;
}

bool StreamOutput::Put(std::string_view bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size();
}

bool StreamOutput::Flush() { return std::fflush(stream_) == 0 && std::ferror(stream_) == 0; }

}  // namespace report_reader
