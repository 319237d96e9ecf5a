/*
 * Gathers requirements from command-line words and from files into one list, and turns each
 * failure into message lines that start with the program's name. GatherRequirements goes on after
 * a failure, so that one run tells of trouble in every input. When it returns false the list may
 * still hold what was good, and must not be taken as complete.
 */
#include "report_reader/requirement_input.h"

#include "report_reader/report_input.h"
#include "requirements/requirement_reader.h"

namespace report_reader {

namespace {

bool ReadRequirementsFile(const std::string& prefix, const std::string& file,
                          requirements::RequirementList& list, std::string& err) {
  std::string text, error;
  const std::string shown = ShownPath(file);
  if (!ReadTextFile(file, text, error)) {
    err += prefix + shown + ": " + error + "\n";
    return false;
  }
  // Read into a list of its own first, so that a file with a bad requirement adds nothing to the
  // caller's list.
  requirements::RequirementList own;
  requirements::RequirementProblems problems;
  if (requirements::ReadRequirementsText(text, own, problems)) {
    if (own.empty()) {
      err += prefix + shown + " holds none: no requirement in it, only comments and blank lines\n";
      return false;
    }
    for (requirements::Requirement& requirement : own) requirements::AddRequirement(list, std::move(requirement));
    return true;
  }
  for (const requirements::RequirementProblem& problem : problems.kept()) {
    err += prefix + shown + ":" + std::to_string(problem.line) + ": " + requirements::ProblemMessage(problem) + "\n";
  }
  // size() can exceed the number kept: with 25 problems and 20 kept, the last line says 5 more.
  if (problems.size() > problems.kept().size()) {
    err += prefix + shown + ": " + std::to_string(problems.size() - problems.kept().size()) +
           " more bad requirements not shown\n";
  }
  return false;
}

}  // namespace

bool GatherRequirements(const char* program, const std::vector<std::string>& words,
                        const std::vector<std::string>& files, requirements::RequirementList& list,
                        std::string& err) {
  const std::string prefix = std::string(program) + ": ";
  bool good = true;
  for (const std::string& word : words) {
    requirements::RequirementProblem problem{0, word, ""};
    requirements::Requirement requirement;
    if (requirements::ReadRequirement(word, requirement, problem.why)) {
      requirements::AddRequirement(list, std::move(requirement));
    } else {
      err += prefix + requirements::ProblemMessage(problem) + "\n";
      good = false;
    }
  }
  // The call stands left of && so that it runs even when good is already false; the other way
  // round, files after a failure would go unread.
  for (const std::string& file : files) good = ReadRequirementsFile(prefix, file, list, err) && good;
  return good;
}

}  // namespace report_reader
