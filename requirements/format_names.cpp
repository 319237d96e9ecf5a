#include "requirements/format_names.h"
#include "requirements/text_case.h"

#include <cctype>
#include <cstring>

#include "report_language/report_grammar.h"
#include "report_language/format_name.h"

namespace requirements {

namespace {

bool SameWords(D3DFORMAT a, D3DFORMAT b) {
  const char* wordsA = report_grammar::FindFormatWords(a);
  const char* wordsB = report_grammar::FindFormatWords(b);
  return wordsA != nullptr && wordsB != nullptr && std::strcmp(wordsA, wordsB) == 0;
}

}  // namespace

bool FormatByName(std::string_view name, D3DFORMAT& format) {
  const std::string_view prefix = "D3DFMT_";
  if (name.size() > prefix.size() && SameIgnoringCase(name.substr(0, prefix.size()), prefix)) {
    name.remove_prefix(prefix.size());
  }
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    const D3DFORMAT candidate = report_grammar::kFormatWords[i].format;
    if (SameIgnoringCase(name, FormatName(candidate, false))) {
      format = candidate;
      return true;
    }
  }
  return false;
}

std::string FormatNameOf(D3DFORMAT format) { return FormatName(format, false); }

std::string FormatLabelOf(D3DFORMAT format) {
  std::string label;
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    const D3DFORMAT other = report_grammar::kFormatWords[i].format;
    if (!SameWords(format, other)) continue;
    if (!label.empty()) label += '/';
    label += FormatName(other, false);
  }
  return label.empty() ? "(no words)" : label;
}

bool WordsCanStandFor(D3DFORMAT lineFormat, D3DFORMAT wanted) {
  return SameWords(lineFormat, wanted);
}

bool WordsStandForSeveral(D3DFORMAT lineFormat) {
  size_t formats = 0;
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    if (SameWords(lineFormat, report_grammar::kFormatWords[i].format)) ++formats;
  }
  return formats > 1;
}

std::string FormatWordsText(D3DFORMAT format) {
  const char* words = report_grammar::FindFormatWords(format);
  return words ? words : "";
}

}  // namespace requirements
