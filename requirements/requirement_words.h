#pragma once

// The one table of requirement words: how each is written, read, met and explained. The reader
// of requirements, the matcher, the explanations and the help all come from it.

#include <string>
#include <string_view>

#include "report_language/report_grammar.h"
#include "requirements/requirement.h"

namespace requirements {

struct RequirementWord {
  RequirementKind kind;
  const char* name;     // "vs"
  const char* op;       // ">=", "=", or "" for a word that stands alone
  const char* value;    // what follows the operator, for the help: "VERSION"
  const char* help;     // what it asks of a candidate
  const char* example;  // "vs>=2.0"
  const char* subject;  // what a miss names: "pixel shader", "back buffer"
  // Whether the requirement is about one candidate's cell (display, back buffer, vertex
  // processing) rather than what the whole device type reports: a device type that has no
  // candidate meeting it is told as "no candidate with <subject> <needs>".
  bool cell;
  // Reads the text after the operator; false with `why` set to what was expected.
  bool (*read)(std::string_view value, Requirement& requirement, std::string& why);
  // The value as the requirement's text writes it back.
  std::string (*write)(const Requirement& requirement);
  Outcome (*meets)(const Requirement& requirement, const report_grammar::CapsLineFields& fields);
  // The value asked for and the candidate's own, in the words the summary uses.
  std::string (*needs)(const Requirement& requirement);
  std::string (*has)(const report_grammar::CapsLineFields& fields);
};

extern const RequirementWord kRequirementWords[];
extern const size_t kRequirementWordsCount;

const RequirementWord& WordOf(RequirementKind kind);

// The requirement words as --help lists them, one a line.
std::string RequirementWordsHelp();

}  // namespace requirements
