/*
 * Turns the raw numbers of a candidate line (device type, behaviour flags, format) into text for
 * display. Device types, flag words and format words come from tables in report_grammar, while the
 * four vertex-processing kinds come from a local table. The functions share no changing state and
 * can be called in any order. The format functions build on one another: a format leads to its
 * words, the words to the formats that share them, and those to one short label.
 */
#include "report_reader/report_labels.h"

#include <cstdio>
#include <cstring>

#include "report_language/format_name.h"

namespace report_reader {

namespace {

struct KindName {
  uint32_t flags;
  const char* kind;
  const char* label;
  char letter;
};

// In the order the enumeration offers them.
const KindName kKinds[] = {
    {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE, "PURE_HARDWARE_VP",
     "pure hardware", 'P'},
    {D3DCREATE_HARDWARE_VERTEXPROCESSING, "HARDWARE_VP", "hardware", 'H'},
    {D3DCREATE_MIXED_VERTEXPROCESSING, "MIXED_VP", "mixed", 'M'},
    {D3DCREATE_SOFTWARE_VERTEXPROCESSING, "SOFTWARE_VP", "software", 'S'},
};

// Compares the whole value, not single bits, so pure hardware never passes for plain hardware, and
// a kind with an additional flag set gives null.
const KindName* FindKind(uint32_t flags) {
  for (const KindName& kind : kKinds) {
    if (kind.flags == flags) return &kind;
  }
  return nullptr;
}

}  // namespace

std::string DeviceTypeLabel(uint32_t deviceType) {
  if (const char* word = report_grammar::FindDeviceTypeWord(static_cast<D3DDEVTYPE>(deviceType))) {
    // Drops one delimiter character from each end, so a table word needs at least those two.
    std::string label(word);
    return label.substr(1, label.size() - 2);
  }
  char text[16];
  std::snprintf(text, sizeof(text), "0x%x", static_cast<unsigned>(deviceType));
  return text;
}

const char* VertexProcessingKind(uint32_t behaviorFlags) {
  const KindName* kind = FindKind(behaviorFlags);
  return kind ? kind->kind : "";
}

std::string VertexProcessingLabel(uint32_t behaviorFlags) {
  if (const KindName* kind = FindKind(behaviorFlags)) return kind->label;
  if (behaviorFlags == 0) return "none";
  char text[24];
  std::snprintf(text, sizeof(text), "flags 0x%x", static_cast<unsigned>(behaviorFlags));
  return text;
}

char VertexProcessingLetter(uint32_t behaviorFlags) {
  const KindName* kind = FindKind(behaviorFlags);
  return kind ? kind->letter : '?';
}

std::vector<std::string> VertexProcessingWords(uint32_t behaviorFlags) {
  std::vector<std::string> words;
  for (const report_grammar::FlagWord& entry : report_grammar::kVertexProcessingWords) {
    // Tests bits, unlike FindKind, so a combination that is no kind still yields its words.
    if (behaviorFlags & entry.flag) {
      std::string word(entry.word);
      // " _HARDWARE_ " -> "HARDWARE"
      words.push_back(word.substr(2, word.size() - 4));
    }
  }
  return words;
}

std::string FormatWordsOf(D3DFORMAT format) {
  const char* words = report_grammar::FindFormatWords(format);
  return words ? words : "";
}

std::vector<std::string> FormatNamesOf(D3DFORMAT format) {
  std::vector<std::string> names;
  const char* words = report_grammar::FindFormatWords(format);
  if (words == nullptr) return names;
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    const report_grammar::FormatWords& entry = report_grammar::kFormatWords[i];
    // Matches by text, so formats written with the same words are collected together, the given
    // one among them.
    if (std::strcmp(entry.words, words) == 0) names.push_back(FormatName(entry.format, true));
  }
  return names;
}

std::string FormatLabel(D3DFORMAT format) {
  const std::vector<std::string> names = FormatNamesOf(format);
  if (names.empty()) return "(no words)";
  std::string label;
  for (const std::string& name : names) {
    if (!label.empty()) label += '/';
    // Skips seven characters unchecked, so FormatName must return the prefixed form here.
    label += name.substr(std::strlen("D3DFMT_"));
  }
  return label;
}

std::string ShaderVersion(uint8_t major, uint8_t minor) {
  // std::to_string takes the bytes as integers, so 3 and 0 give "3.0" and not control characters.
  return std::to_string(major) + "." + std::to_string(minor);
}

}  // namespace report_reader
