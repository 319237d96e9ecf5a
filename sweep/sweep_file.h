#pragma once

// Sweep files: named runtime configurations, one a line.
//
//   # a comment; blank lines are allowed
//   NAME [SETTING ...]
//
// NAME names the configuration's results folder, so it is one that both Linux and Windows
// keep as it is: up to 64 letters, digits, '.', '_' and '-', beginning with a letter or a
// digit, not ending with '.', no Windows device name (CON, NUL, COM1, ...) nor a file the
// sweep writes beside the folders, and not another line's name in other letter case. Each
// SETTING is KIND:KEY=VALUE, with a kind from kSettingKinds and a key that kind allows (an
// environment variable name, a WINE_D3D_CONFIG option name, a registry value name); a value
// holds no spaces and no control characters. Nothing of a setting can become an option of a
// program the sweep runs.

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

// Environment variables that make the session the sweep runs a configuration in (its prefix,
// display and Wine): an env: setting cannot take them over.
struct SessionVariable {
  const char* name;
  const char* what;
};
extern const SessionVariable kSessionVariables[];
extern const size_t kSessionVariablesCount;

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
