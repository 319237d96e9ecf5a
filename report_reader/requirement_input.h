#pragma once

// The requirements a command is given: words on its command line and requirements files, read
// by one rule for capscout-report and capscout-fleet.

#include <string>
#include <vector>

#include "requirements/requirement.h"

namespace report_reader {

// The requirements given as words and in requirements files ("-" for standard input), in that
// order. False when any is bad or a file holds none (comments and blank lines alone: most often
// the wrong file, and taken as no requirements it would let every machine pass); each trouble is
// appended to `err` as "PROGRAM: [FILE[:LINE]: ]...". No requirements at all is for the caller
// to judge: a coverage without them is a coverage of everything.
bool GatherRequirements(const char* program, const std::vector<std::string>& words,
                        const std::vector<std::string>& files, requirements::RequirementList& list,
                        std::string& err);

}  // namespace report_reader
