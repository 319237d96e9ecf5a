#pragma once

// Reads requirements as a person writes them: one word ("vs>=2.0", "type=HAL", "mipmaps"), or
// a requirements file of any number of words a line, with '#' starting a comment.

#include <string>
#include <string_view>
#include <vector>

#include "requirements/requirement.h"

namespace requirements {

// False with `why` set to what was wrong ("a shader version such as 2.0 or 1.4").
bool ReadRequirement(std::string_view text, Requirement& requirement, std::string& why);

// Appends `requirement` unless the list holds it already (the same need in any spelling:
// "vs>=2" and "VS>=2.0"), so that a need given twice is shown, missed and counted once. False
// when it was there.
bool AddRequirement(RequirementList& requirements, Requirement requirement);

struct RequirementProblem {
  size_t line = 0;  // 0 for a requirement not read from a file
  std::string text;
  std::string why;
};

// "bad requirement 'ps>=two': expected a shader version such as 2.0 or 1.4"
std::string ProblemMessage(const RequirementProblem& problem);

// The bad words of a requirements file: the first few kept to be shown, every one counted, so
// that a wrong file given as one (a log, a page) costs no more than its own size.
class RequirementProblems {
 public:
  static constexpr size_t kKept = 20;

  void Add(RequirementProblem problem);
  // Every bad word found, kept or not.
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  // The first kKept.
  const std::vector<RequirementProblem>& kept() const { return kept_; }
  const RequirementProblem& operator[](size_t i) const { return kept_[i]; }

 private:
  std::vector<RequirementProblem> kept_;
  size_t count_ = 0;
};

// Reads every word of a requirements file's text; the good ones are added to `requirements`
// (AddRequirement), each bad one to `problems` with its line. True when there was none.
bool ReadRequirementsText(std::string_view text, RequirementList& requirements,
                          RequirementProblems& problems);

// The requirements joined by spaces, as the table writes them.
std::string RequirementsText(const RequirementList& requirements);

}  // namespace requirements
