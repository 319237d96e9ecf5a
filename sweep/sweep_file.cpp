#include "sweep/sweep_file.h"

#include <set>

namespace sweep {

const SettingKindWord kSettingKinds[] = {
    {SettingKind::Registry, "registry",
     "a value under HKCU\\Software\\Wine\\Direct3D: a string, or dword:NUMBER"},
    {SettingKind::Config, "config", "an option of WINE_D3D_CONFIG"},
    {SettingKind::Env, "env", "an environment variable of the run"},
};
const size_t kSettingKindsCount = sizeof(kSettingKinds) / sizeof(kSettingKinds[0]);

namespace {

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '.' || c == '_' || c == '-';
}

bool IsName(std::string_view text) {
  if (text.empty() || text == "." || text == "..") return false;
  for (const char c : text) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

const SettingKindWord* KindNamed(std::string_view word) {
  for (const SettingKindWord& entry : kSettingKinds) {
    if (word == entry.word) return &entry;
  }
  return nullptr;
}

const char* WordOf(SettingKind kind) {
  for (const SettingKindWord& entry : kSettingKinds) {
    if (entry.kind == kind) return entry.word;
  }
  return "";
}

std::string KnownKinds() {
  std::string known;
  for (const SettingKindWord& entry : kSettingKinds) {
    if (!known.empty()) known += ", ";
    known += entry.word;
  }
  return known;
}

// A setting, or a message saying why the word is not one.
bool ReadSetting(std::string_view word, Setting* setting, std::string* why) {
  const size_t colon = word.find(':');
  const SettingKindWord* kind = colon == std::string_view::npos ? nullptr
                                                                : KindNamed(word.substr(0, colon));
  if (kind == nullptr) {
    *why = "'" + std::string(word) + "' is not KIND:KEY=VALUE with a kind of " + KnownKinds();
    return false;
  }
  const std::string_view rest = word.substr(colon + 1);
  const size_t equals = rest.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    *why = "'" + std::string(word) + "' has no KEY=VALUE after '" + kind->word + ":'";
    return false;
  }
  const std::string_view key = rest.substr(0, equals);
  for (const char c : key) {
    if (!IsNameCharacter(c)) {
      *why = "'" + std::string(key) + "' is not a setting name";
      return false;
    }
  }
  *setting = Setting{kind->kind, std::string(key), std::string(rest.substr(equals + 1))};
  return true;
}

}  // namespace

SweepFile ParseSweepFile(std::string_view text) {
  SweepFile file;
  std::set<std::string> names;
  size_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;

    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    if (!IsName(words[0])) {
      file.problems.push_back({lineNumber, "'" + std::string(words[0]) +
                                               "' is not a configuration name (letters, digits, "
                                               "'.', '_' and '-')"});
      continue;
    }
    if (!names.insert(std::string(words[0])).second) {
      file.problems.push_back({lineNumber, "'" + std::string(words[0]) + "' is named twice"});
      continue;
    }
    Configuration configuration{lineNumber, std::string(words[0]), {}};
    bool good = true;
    for (size_t w = 1; w < words.size() && good; ++w) {
      if (words[w][0] == '#') break;  // a comment after the settings
      Setting setting;
      std::string why;
      good = ReadSetting(words[w], &setting, &why);
      if (good) {
        configuration.settings.push_back(setting);
      } else {
        file.problems.push_back({lineNumber, why});
      }
    }
    if (good) file.configurations.push_back(configuration);
  }
  return file;
}

std::string PlanOf(const SweepFile& file) {
  std::string plan;
  for (const Configuration& configuration : file.configurations) {
    plan += configuration.name;
    for (const Setting& setting : configuration.settings) {
      plan += '\t';
      plan += WordOf(setting.kind);
      plan += ':' + setting.key + '=' + setting.value;
    }
    plan += '\n';
  }
  return plan;
}

}  // namespace sweep
