/*
 * Turns written requirement words into Requirement values by way of the kRequirementWords table.
 * Text from a file is cut into lines, then into blank-separated words, and each word goes through
 * ReadRequirement, which splits it into name, operator and value and lets the table's row parse
 * the value. Good words join the list through AddRequirement, and bad ones gather in
 * RequirementProblems without stopping the rest.
 */
#include "requirements/requirement_reader.h"

#include <cctype>

#include "requirements/requirement_words.h"
#include "requirements/text_case.h"

namespace requirements {

namespace {

const RequirementWord* FindWord(std::string_view name) {
  for (size_t i = 0; i < kRequirementWordsCount; ++i) {
    if (SameIgnoringCase(name, kRequirementWords[i].name)) return &kRequirementWords[i];
  }
  return nullptr;
}

std::string KnownWords() {
  std::string words;
  for (size_t i = 0; i < kRequirementWordsCount; ++i) {
    words += (i ? ", " : "") + std::string(kRequirementWords[i].name) + kRequirementWords[i].op;
  }
  return words;
}

// No '\n' here, because ReadRequirementsText has already split on it; '\r' counts as blank so that
// files with CRLF line ends read the same.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool ReadRequirement(std::string_view text, Requirement& requirement, std::string& why) {
  // The name ends at the first character that is not a letter or digit: "vs>=2.0" gives "vs" and
  // leaves ">=2.0".
  size_t nameEnd = 0;
  while (nameEnd < text.size() && std::isalnum(static_cast<unsigned char>(text[nameEnd]))) ++nameEnd;
  const RequirementWord* word = FindWord(text.substr(0, nameEnd));
  if (word == nullptr) {
    why = "not a requirement word; the words are " + KnownWords();
    return false;
  }
  const std::string_view rest = text.substr(nameEnd);
  const std::string_view op(word->op);
  // A word without an operator must end at its name, so "mipmaps=1" is refused; the others must go
  // on with their operator.
  if (op.empty() ? !rest.empty() : rest.substr(0, op.size()) != op) {
    why = op.empty() ? "'" + std::string(word->name) + "' stands alone"
                     : "'" + std::string(word->name) + "' takes '" + word->op + "', as in '" + word->example + "'";
    // A word such as vs>=2.0 that reached us as "vs" lost the rest to a shell's redirection.
    if (rest.empty() && op.find('>') != std::string_view::npos) why += " (quoted, as a shell reads '>' itself)";
    return false;
  }
  // Parsed into a local, so a failure leaves the caller's requirement untouched.
  Requirement read;
  read.kind = word->kind;
  std::string expected;
  if (!word->read(rest.substr(op.size()), read, expected)) {
    why = "expected " + expected + " after '" + word->name + word->op + "'";
    return false;
  }
  // The text is rebuilt from the parsed value, not copied: "VS>=2" is kept as "vs>=2.0".
  read.text = word->name + std::string(word->op) + word->write(read);
  requirement = std::move(read);
  return true;
}

bool AddRequirement(RequirementList& requirements, Requirement requirement) {
  for (const Requirement& held : requirements) {
    if (held == requirement) return false;
  }
  requirements.push_back(std::move(requirement));
  return true;
}

std::string ProblemMessage(const RequirementProblem& problem) {
  return "bad requirement '" + problem.text + "': " + problem.why;
}

void RequirementProblems::Add(RequirementProblem problem) {
  // After 25 bad words kept() holds 20 while size() says 25, so indexes must stay below
  // kept().size().
  if (kept_.size() < kKept) kept_.push_back(std::move(problem));
  ++count_;
}

bool ReadRequirementsText(std::string_view text, RequirementList& requirements,
                          RequirementProblems& problems) {
  // Problems from earlier calls may already be held; only new ones make this call false.
  const size_t problemsBefore = problems.size();
  size_t line = 1;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(at, end - at);
    // Without a '#', find gives npos and substr keeps the whole line.
    content = content.substr(0, content.find('#'));
    size_t i = 0;
    while (i < content.size()) {
      while (i < content.size() && IsBlank(content[i])) ++i;
      const size_t start = i;
      while (i < content.size() && !IsBlank(content[i])) ++i;
      // Only blanks were left on the line, so there is no word to read.
      if (start == i) continue;
      RequirementProblem problem{line, std::string(content.substr(start, i - start)), ""};
      Requirement requirement;
      if (ReadRequirement(problem.text, requirement, problem.why)) {
        AddRequirement(requirements, std::move(requirement));
      } else {
        problems.Add(std::move(problem));
      }
    }
    // Steps over the newline; after a last line without one this passes the text's size and ends
    // the loop.
    at = end + 1;
    ++line;
  }
  return problems.size() == problemsBefore;
}

std::string RequirementsText(const RequirementList& requirements) {
  std::string text;
  for (const Requirement& requirement : requirements) {
    if (!text.empty()) text += ' ';
    text += requirement.text;
  }
  return text;
}

}  // namespace requirements
