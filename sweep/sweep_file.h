#pragma once

// Sweep files: named runtime configurations, one a line.
//
//   # a comment; blank lines are allowed
//   NAME [SETTING ...]
//
// NAME is made of letters, digits, '.', '_' and '-' (it names the configuration's results
// folder). Each SETTING is KIND:KEY=VALUE, with a kind from kSettingKinds; a value holds no
// spaces.

#include <string>
#include <string_view>
#include <vector>

namespace sweep {

enum class SettingKind {
  Registry,  // a value under the user's Software\Wine\Direct3D key (a string, or dword:N)
  Config,    // an option of WINE_D3D_CONFIG
  Env,       // an environment variable of the run
};

struct SettingKindWord {
  SettingKind kind;
  const char* word;
  const char* meaning;
};

// The one table of setting kinds: the parser reads it, the plan and the help write it.
extern const SettingKindWord kSettingKinds[];
extern const size_t kSettingKindsCount;

struct Setting {
  SettingKind kind;
  std::string key;
  std::string value;
};

struct Configuration {
  size_t line = 0;
  std::string name;
  std::vector<Setting> settings;
};

struct SweepProblem {
  size_t line;
  std::string message;
};

struct SweepFile {
  std::vector<Configuration> configurations;
  std::vector<SweepProblem> problems;
};

SweepFile ParseSweepFile(std::string_view text);

// The plan the sweep script runs: one line per configuration, fields separated by tabs:
// NAME, then KIND:KEY=VALUE for every setting.
std::string PlanOf(const SweepFile& file);

}  // namespace sweep
