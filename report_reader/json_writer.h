#pragma once

// A JSON writer that appends fields to one buffer as they are given, for documents written at
// the rate a report is read (no object is built first). Its bytes are those nlohmann::json's
// dump writes for the same values: two-space indentation or one line, ": " after a key, "{}" and
// "[]" for empty containers, UTF-8 as it is, control characters escaped; text that is not
// well-formed UTF-8 shows U+FFFD where dump's replace handler puts it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace report_reader {

class JsonWriter {
 public:
  // Values are written at `depth`: 0 for a document, 2 for an element of a document's top-level
  // array (indented by the caller, whose commas separate the elements).
  JsonWriter(std::string& out, bool oneLine, int depth = 0)
      : out_(out), oneLine_(oneLine), depth_(depth) {}

  // A member of the open object: its value is the next thing written. Names are the schema's,
  // plain ASCII that needs no escape.
  JsonWriter& Key(std::string_view name);
  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  void String(std::string_view text);
  void Number(uint64_t value);
  void Bool(bool value);
  void Null();
  // A value another JsonWriter wrote at this writer's current depth (a piece kept for reuse).
  void Raw(std::string_view json);
  // The depth the next value is written at.
  int depth() const { return depth_ + level_; }

 private:
  static constexpr int kMaxLevels = 16;
  void BeforeValue();
  void Separator();
  void Indent(int depth);
  void Open(char bracket);
  void Close(char bracket);

  std::string& out_;
  const bool oneLine_;
  const int depth_;
  int level_ = 0;
  size_t members_[kMaxLevels] = {};  // how many each open container holds so far
  bool afterKey_ = false;
};

// `text` as a JSON string, quotes included, appended to `out`.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace report_reader
