/*
 * Translates between formats, their names and the words a report shows for them. The formats known
 * here are those of the grammar's word table. Two formats count as alike when their words are
 * equal, which a table built on first use records as a shared first format. The labels and the
 * questions about ambiguity rest on that table.
 */
#include "requirements/format_names.h"
#include "requirements/text_case.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "report_language/report_grammar.h"
#include "report_language/format_name.h"

namespace requirements {

namespace {

// For each format with words, the first format of the table with the same words and how many
// formats share them: looked up once per candidate and requirement, so kept at hand.
struct WordsOf {
  D3DFORMAT format;
  D3DFORMAT first;
  size_t sharing;
};

const std::vector<WordsOf>& WordsTable() {
  static const std::vector<WordsOf> table = [] {
    std::vector<WordsOf> entries;
    for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
      const report_grammar::FormatWords& entry = report_grammar::kFormatWords[i];
      WordsOf words{entry.format, entry.format, 0};
      for (size_t j = 0; j < report_grammar::kFormatWordsCount; ++j) {
        if (std::strcmp(entry.words, report_grammar::kFormatWords[j].words) != 0) continue;
        // Each entry also meets itself, so sharing is at least 1. Two formats with equal words
        // both get 2, and both get the earlier one as `first`.
        if (words.sharing++ == 0) words.first = report_grammar::kFormatWords[j].format;
      }
      entries.push_back(words);
    }
    return entries;
  }();
  return table;
}

const WordsOf* FindWordsOf(D3DFORMAT format) {
  for (const WordsOf& words : WordsTable()) {
    if (words.format == format) return &words;
  }
  return nullptr;
}

bool SameWords(D3DFORMAT a, D3DFORMAT b) {
  const WordsOf* wordsA = FindWordsOf(a);
  const WordsOf* wordsB = FindWordsOf(b);
  // A format without words matches nothing, not even itself.
  return wordsA != nullptr && wordsB != nullptr && wordsA->first == wordsB->first;
}

}  // namespace

bool FormatByName(std::string_view name, D3DFORMAT& format) {
  const std::string_view prefix = "D3DFMT_";
  // The prefix alone is not stripped, so a name is never reduced to nothing.
  if (name.size() > prefix.size() && SameIgnoringCase(name.substr(0, prefix.size()), prefix)) {
    name.remove_prefix(prefix.size());
  }
  for (size_t i = 0; i < report_grammar::kFormatWordsCount; ++i) {
    const D3DFORMAT candidate = report_grammar::kFormatWords[i].format;
    // `format` is written only on a match; after a false result it holds what it held before.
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
    // Names are joined in table order, so formats that share words get the same label. For a
    // format without words nothing passes here, and the label stays empty.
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
  const WordsOf* words = FindWordsOf(lineFormat);
  // Just one format behind the words means that they settle the question.
  return words != nullptr && words->sharing > 1;
}

std::string FormatWordsText(D3DFORMAT format) {
  const char* words = report_grammar::FindFormatWords(format);
  // A std::string cannot be made from a null pointer.
  return words ? words : "";
}

}  // namespace requirements
