/*
 * Reads a sweep file into configurations and writes them back as a plan. ParseSweepFile takes the
 * text line by line, splits it into words, checks the first as a name and hands each later one to
 * ReadSetting, which finds the kind and lets KeyProblem judge key and value. Problems are
 * collected with their line numbers instead of stopping the parse. The two tables at the top drive
 * the checks, the messages and the plan's words. PlanOf relies on these checks, as it writes names
 * and values without quoting.
 */
#include "sweep/sweep_file.h"

#include <cstdio>
#include <map>

namespace sweep {

// The one list of kinds: reading a setting, writing the plan, the error messages and the usage
// text go through it. A new kind also needs its case in KeyProblem.
const SettingKindWord kSettingKinds[] = {
    {SettingKind::Registry, "registry",
     "a value under HKCU\\Software\\Wine\\Direct3D: a string, or dword:NUMBER"},
    {SettingKind::Config, "config", "an option of WINE_D3D_CONFIG"},
    {SettingKind::Env, "env", "an environment variable of the run"},
};
const size_t kSettingKindsCount = sizeof(kSettingKinds) / sizeof(kSettingKinds[0]);

// Variables that env: settings are refused. The second text is put into the message after "would
// take over", so it has to read on from there.
const SessionVariable kSessionVariables[] = {
    {"WINEPREFIX", "the session's own Wine prefix"},
    {"WINEARCH", "the architecture of the session's prefix"},
    {"WINESERVER", "the session's Wine server (choose a Wine with --wine)"},
    {"WINELOADER", "the Wine the session runs (choose a Wine with --wine)"},
    {"PATH", "where the session finds Wine (choose a Wine with --wine)"},
    {"TMPDIR", "where the session's Wine server keeps its socket"},
    {"DISPLAY", "the session's virtual display"},
    {"WAYLAND_DISPLAY", "the session's display"},
    {"XAUTHORITY", "the session's display"},
    {"CAPSCOUT_WINE_SESSION", "the session itself"},
    {"WINE_D3D_CONFIG", "what config: settings make (use config:KEY=VALUE)"},
};
const size_t kSessionVariablesCount = sizeof(kSessionVariables) / sizeof(kSessionVariables[0]);

namespace {

constexpr size_t kLongestName = 64;

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsNameCharacter(char c) { return IsLetterOrDigit(c) || c == '.' || c == '_' || c == '-'; }

// An identifier as the environment and WINE_D3D_CONFIG have them: a letter or '_', then
// letters, digits and '_'.
bool IsIdentifier(std::string_view text) {
  if (text.empty() || (text[0] >= '0' && text[0] <= '9')) return false;
  for (const char c : text) {
    if (!IsLetterOrDigit(c) && c != '_') return false;
  }
  return true;
}

// A registry value name: begins with a letter or digit, so that it can never be read as an
// option, then letters, digits, '.', '_' and '-'.
bool IsValueName(std::string_view text) {
  if (text.empty() || !IsLetterOrDigit(text[0])) return false;
  for (const char c : text) {
    if (!IsNameCharacter(c)) return false;
  }
  return true;
}

// Changes ASCII letters only and does not depend on the locale. That is enough for names, which
// NameProblem has already held to ASCII.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// Names a folder of the results cannot have on one of the two systems, or that the sweep
// writes itself: Windows' device names (with any extension), and the sweep's own files.
bool IsReservedName(std::string_view name) {
  static const char* const kDevices[] = {"con", "prn", "aux", "nul"};
  static const char* const kNumbered[] = {"com", "lpt"};
  static const char* const kSweepFiles[] = {"comparison.html", "sweep.json"};
  const std::string lower = Lower(name);
  // Only the part before the first '.' counts for device names, so "con.txt" is refused as "con",
  // while "console" passes.
  const std::string base = lower.substr(0, lower.find('.'));
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  for (const char* numbered : kNumbered) {
    // Exactly four characters, the last a digit: "com1" is reserved, "com10" and "com" are not.
    if (base.size() == 4 && base.compare(0, 3, numbered) == 0 && base[3] >= '0' &&
        base[3] <= '9') {
      return true;
    }
  }
  // The sweep's own files are compared with the whole name, so "sweep" or "sweep.json.old" stays
  // allowed.
  for (const char* file : kSweepFiles) {
    if (lower == file) return true;
  }
  return false;
}

// Why a configuration name cannot name a results folder on Linux and on Windows, or empty.
std::string NameProblem(std::string_view name) {
  // The name must not be empty, since name[0] and back() are read below; Words yields no empty
  // word. The characters are checked first, so the later tests deal with plain ASCII.
  for (const char c : name) {
    if (!IsNameCharacter(c)) return "letters, digits, '.', '_' and '-' only";
  }
  if (!IsLetterOrDigit(name[0])) return "it must begin with a letter or a digit";
  if (name.back() == '.') return "Windows drops a final '.' from a folder name";
  if (name.size() > kLongestName) {
    return "longer than " + std::to_string(kLongestName) + " characters";
  }
  if (IsReservedName(name)) return "Windows or the sweep itself keeps that name";
  return "";
}

// A word as a message shows it: control bytes (a NUL among them) written as \xNN.
std::string Shown(std::string_view word) {
  std::string shown;
  for (const char c : word) {
    // Where char is signed, a byte of 0x80 or more would be negative and pass for a control byte.
    // The cast prevents that, and UTF-8 text is shown unchanged.
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return "'" + shown + "'";
}

bool HasControlByte(std::string_view text) {
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return true;
  }
  return false;
}

// The carriage return counts as blank so that a file with Windows line ends reads the same as one
// without.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words are views into the caller's text and hold only as long as it does. A line of blanks
// gives no words.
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

// The match is exact in case, as environment variable names are on Linux: "PATH" is refused,
// "Path" is not.
const SessionVariable* SessionVariableNamed(std::string_view name) {
  for (const SessionVariable& entry : kSessionVariables) {
    if (name == entry.name) return &entry;
  }
  return nullptr;
}

// dword:NUMBER as the registry tool reads it: decimal or 0x-hexadecimal, at most 32 bits.
bool IsDwordNumber(std::string_view text) {
  // A bare "0x" is too short to be taken as hexadecimal, and then fails as decimal at the 'x'.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string_view digits = hex ? text.substr(2) : text;
  // Ten digits are enough for the largest 32-bit number in decimal, 4294967295. The limit also
  // keeps the sum below from overflowing, since ten hexadecimal digits need only 40 bits. Leading
  // zeros count towards the ten.
  if (digits.empty() || digits.size() > 10) return false;
  unsigned long long value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
  }
  // 4294967295 and 0xFFFFFFFF pass; 4294967296 is one too many.
  return value <= 0xFFFFFFFFull;
}

// Why KEY=VALUE is not a setting of its kind, or empty.
std::string KeyProblem(SettingKind kind, std::string_view key, std::string_view value) {
  // Only the value needs this test, as the name rules below already keep control characters out of
  // the key.
  if (HasControlByte(value)) return Shown(value) + " holds a control character";
  switch (kind) {
    case SettingKind::Env: {
      if (!IsIdentifier(key)) return Shown(key) + " is not an environment variable name";
      const SessionVariable* session = SessionVariableNamed(key);
      if (session != nullptr) {
        return Shown(key) + " would take over " + session->what + "; a sweep cannot set it";
      }
      return "";
    }
    case SettingKind::Config:
      if (!IsIdentifier(key)) return Shown(key) + " is not a WINE_D3D_CONFIG option name";
      // The options of WINE_D3D_CONFIG are separated by commas, so one setting could otherwise
      // bring in a second.
      if (value.find(',') != std::string_view::npos) {
        return Shown(value) + " holds a ',', which would start another WINE_D3D_CONFIG option";
      }
      return "";
    case SettingKind::Registry:
      if (!IsValueName(key)) return Shown(key) + " is not a registry value name";
      // Only a value that begins with "dword:" is held to a number; any other text is taken as a
      // string.
      if (value.rfind("dword:", 0) == 0 && !IsDwordNumber(value.substr(6))) {
        return Shown(value) + " is not dword: with a 32-bit number";
      }
      return "";
  }
  return "";
}

// A setting, or a message saying why the word is not one.
bool ReadSetting(std::string_view word, Setting* setting, std::string* why) {
  // The first ':' ends the kind and the first '=' after it ends the key, so a value may hold both
  // characters: "env:A=b=c:d" sets A to "b=c:d". The value may also be empty, the key may not.
  const size_t colon = word.find(':');
  const SettingKindWord* kind = colon == std::string_view::npos ? nullptr
                                                                : KindNamed(word.substr(0, colon));
  if (kind == nullptr) {
    *why = Shown(word) + " is not KIND:KEY=VALUE with a kind of " + KnownKinds();
    return false;
  }
  const std::string_view rest = word.substr(colon + 1);
  const size_t equals = rest.find('=');
  if (equals == std::string_view::npos || equals == 0) {
    *why = Shown(word) + " has no KEY=VALUE after '" + kind->word + ":'";
    return false;
  }
  const std::string_view key = rest.substr(0, equals);
  const std::string_view value = rest.substr(equals + 1);
  *why = KeyProblem(kind->kind, key, value);
  // The setting is written only when the word is good; on failure the caller has just the message.
  if (!why->empty()) return false;
  *setting = Setting{kind->kind, std::string(key), std::string(value)};
  return true;
}

}  // namespace

SweepFile ParseSweepFile(std::string_view text) {
  SweepFile file;
  std::map<std::string, size_t> folders;  // lower-cased name: the line that took it
  size_t lineNumber = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Counted before any line is skipped, so blank and comment lines keep the numbers in step with
    // an editor's.
    ++lineNumber;

    const std::vector<std::string_view> words = Words(line);
    if (words.empty() || words[0][0] == '#') continue;
    const std::string_view name = words[0];
    const std::string problem = NameProblem(name);
    if (!problem.empty()) {
      file.problems.push_back(
          {lineNumber, Shown(name) + " is not a configuration name (" + problem + ")"});
      continue;
    }
    // emplace leaves an existing entry alone, so the message can name the line that first took the
    // folder. The name is taken even if a setting on this line turns out bad, and a later line
    // with it is still reported.
    const auto taken = folders.emplace(Lower(name), lineNumber);
    if (!taken.second) {
      file.problems.push_back({lineNumber, Shown(name) + " is named twice (line " +
                                               std::to_string(taken.first->second) +
                                               "; names that differ only in case are one "
                                               "folder on Windows)"});
      continue;
    }
    Configuration configuration{lineNumber, std::string(name), {}};
    bool good = true;
    // Stops at the first bad setting, so a line adds at most one problem.
    for (size_t w = 1; w < words.size() && good; ++w) {
      // A '#' starts a comment only at the beginning of a word; in "env:A=b#c" it belongs to the
      // value.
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
    // A line with a bad setting adds no configuration, not even one with the settings read before
    // it.
    if (good) file.configurations.push_back(configuration);
  }
  return file;
}

// Writes the name and then each setting after a tab, in file order: "high env:A=1 config:b=2"
// becomes "high", "env:A=1" and "config:b=2" with tabs between. Words splits at tabs and lines end
// at newlines, so neither can stand inside a field and the reader can split the plan without
// unescaping.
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
