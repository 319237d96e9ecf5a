#pragma once

// How the tools read their command lines: the first word that is no option names the command
// and the rest are its operands; "-" (standard input) and "" are operands, and after "--" every
// word is one, so a file whose name starts with '-' can still be given.

#include <cstddef>
#include <string>
#include <vector>

namespace report_reader {

// `takeOption(i)` reads the option at args[i] (moving i past a value it takes) and answers
// false, with its own error, to stop the reading.
template <typename TakeOption>
bool SplitCommandLine(const std::vector<std::string>& args, std::string& command,
                      std::vector<std::string>& operands, TakeOption takeOption) {
  bool onlyOperands = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (onlyOperands || arg == "-" || arg.empty() || arg[0] != '-') {
      if (command.empty()) {
        command = arg;
      } else {
        operands.push_back(arg);
      }
    } else if (arg == "--") {
      onlyOperands = true;
    } else if (!takeOption(i)) {
      return false;
    }
  }
  return true;
}

}  // namespace report_reader
