// The JSON field writer against nlohmann::json's dump of the same values: the reader's documents
// keep their bytes whichever writes them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "report_reader/json_writer.h"

namespace {

using Json = nlohmann::ordered_json;
using report_reader::JsonWriter;

// Writes `value` as JsonWriter does, member by member.
void Write(JsonWriter& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object:
      out.BeginObject();
      // Key returns the writer that takes the member's value, so each value is written straight
      // after its name.
      for (const auto& member : value.items()) Write(out.Key(member.key()), member.value());
      out.EndObject();
      break;
    case Json::value_t::array:
      out.BeginArray();
      for (const Json& element : value) Write(out, element);
      out.EndArray();
      break;
    case Json::value_t::string: out.String(value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out.Bool(value.get<bool>()); break;
    case Json::value_t::null: out.Null(); break;
    // Every other kind is read as uint64_t, so the test values must hold no fraction or negative
    // number: -1 would be written as 18446744073709551615.
    default: out.Number(value.get<uint64_t>()); break;
  }
}

// An indent of -1 keeps everything on one line. UTF-8 is left unescaped, and ill-formed bytes
// become U+FFFD where the default handler would throw.
std::string Dumped(const Json& value, bool oneLine) {
  return value.dump(oneLine ? -1 : 2, ' ', false, nlohmann::json::error_handler_t::replace);
}

TEST(JsonWriter, WritesTheBytesOfTheWholeValueDumpedAtOnce) {
  // The explicit length 13 carries the string past its inner zero and takes in the literal's
  // closing zero too.
  const std::vector<std::string> texts = {
      "", "plain", "quote \" and backslash \\", "\b\f\n\r\t", std::string("nul \0 and \x01\x1f", 13),
      "del \x7f stays", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "lone \xc3 lead", "\xff\xfe bytes",
      "cut \xe2\x82", "surrogate \xed\xa0\x80", "\xc3\xa9\x80 after"};
  Json strings = Json::array();
  for (const std::string& text : texts) strings.push_back(text);
  const Json values = {
      {"strings", strings},
      {"numbers", {0, 1, 4294967295u, 18446744073709551615u}},
      {"flags", {true, false, nullptr}},
      {"empty", {{"object", Json::object()}, {"array", Json::array()}}},
      {"nested", {{"a", {{"b", {{"c", Json::array({Json::object(), 7})}}}}}}},
  };
  for (const bool oneLine : {false, true}) {
    SCOPED_TRACE(oneLine ? "one line" : "indented");
    std::string out;
    JsonWriter writer(out, oneLine);
    Write(writer, values);
    EXPECT_EQ(Dumped(values, oneLine), out);
    // Each text is also written alone, so that a failure names the text at fault.
    for (const std::string& text : texts) {
      std::string one;
      report_reader::AppendJsonString(one, text);
      EXPECT_EQ(Json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), one) << text;
    }
  }
}

// An element of a top-level array: the caller writes its indentation and commas.
TEST(JsonWriter, AnElementAtDepthTwoIsIndentedAsInItsDocument) {
  const Json element = {{"line", 3}, {"texture", {{"pow2", true}}}, {"words", Json::array({"A"})}};
  const Json document = {{"candidates", {element}}};
  std::string out = "{\n  \"candidates\": [\n    ";
  // The object and the array are already open, hence depth 2: the element's members are indented
  // by six blanks and its closing brace by four. The first brace gets no indentation from the
  // writer, so the text before it ends in four blanks.
  JsonWriter writer(out, false, 2);
  Write(writer, element);
  out += "\n  ]\n}";
  EXPECT_EQ(Dumped(document, false), out);
}

}  // namespace
