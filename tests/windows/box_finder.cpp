/*
 * Launches a program with extra environment variables, polls the desktop's windows until one of
 * that process is the expected message box, copies its caption and text, answers it and collects
 * the exit code. RunToBox drives all of it. ScopedEnvironment surrounds only the CreateProcessA
 * call, because the child receives its copy of the environment there. MatchBox is the EnumWindows
 * callback and hands its find back through a Search record on RunToBox's stack. The flags in the
 * result are set step by step, so they show how far a run got.
 */
#include "tests/windows/box_finder.h"

#include <algorithm>

namespace box_finder {

namespace {

struct Search {
  DWORD processId;
  const char* caption;
  HWND found;
};

BOOL CALLBACK MatchBox(HWND window, LPARAM parameter) {
  auto* search = reinterpret_cast<Search*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner != search->processId) return TRUE;
  char className[64] = {};
  char caption[256] = {};
  GetClassNameA(window, className, sizeof(className));
  GetWindowTextA(window, caption, sizeof(caption));
  if (std::string(className) == "#32770" && std::string(caption) == search->caption &&
      IsWindowVisible(window)) {
    // Returning FALSE ends the enumeration, so the first match is the one kept.
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

// Sets variables for the child and puts the old values back when it goes out of scope.
class ScopedEnvironment {
 public:
  explicit ScopedEnvironment(const std::vector<std::pair<std::string, std::string>>& variables) {
    for (const auto& variable : variables) {
      char old[4096];
      const DWORD length = GetEnvironmentVariableA(variable.first.c_str(), old, sizeof(old));
      saved.push_back({variable.first, length != 0, std::string(old, length < sizeof(old) ? length : 0)});
      SetEnvironmentVariableA(variable.first.c_str(), variable.second.c_str());
    }
  }
  ~ScopedEnvironment() {
    for (const Saved& s : saved) {
      // A null value deletes the variable, so one that was absent before is absent again.
      SetEnvironmentVariableA(s.name.c_str(), s.existed ? s.value.c_str() : nullptr);
    }
  }

 private:
  struct Saved {
    std::string name;
    bool existed;
    std::string value;
  };
  std::vector<Saved> saved;
};

}  // namespace

std::string WindowsPath(const std::string& hostPath) {
  // Only a leading slash triggers the conversion: /work/x.exe becomes Z:\work\x.exe, while
  // C:\x.exe and an empty path come back unchanged.
  if (hostPath.empty() || hostPath[0] != '/') return hostPath;
  std::string path = "Z:" + hostPath;
  std::replace(path.begin(), path.end(), '/', '\\');
  return path;
}

BoxRun RunToBox(const Launch& launch) {
  BoxRun run;
  // The quotes keep a path with spaces in one piece, since CreateProcessA gets no separate program
  // name.
  std::string commandLine = "\"" + WindowsPath(launch.program) + "\"";
  const std::string directory = WindowsPath(launch.workingDirectory);

  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  {
    ScopedEnvironment environment(launch.environment);
    run.started = CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                                 directory.empty() ? nullptr : directory.c_str(), &startup,
                                 &process) != FALSE;
  }
  if (!run.started) return run;

  Search search = {process.dwProcessId, launch.caption.c_str(), nullptr};
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps. The 50 ms wait below paces the
  // polling and also ends it early if the program exits without a box.
  while (GetTickCount() - start < launch.timeoutMs) {
    EnumWindows(MatchBox, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) break;
    if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
  }

  if (search.found != nullptr) {
    run.boxFound = true;
    char text[2048] = {};
    char caption[256] = {};
    // The text control may be filled a moment after the box appears.
    for (int tries = 0; tries < 40 && text[0] == '\0'; ++tries) {
      GetDlgItemTextA(search.found, 0xFFFF, text, sizeof(text));
      if (text[0] == '\0') Sleep(50);
    }
    GetWindowTextA(search.found, caption, sizeof(caption));
    run.text = text;
    run.caption = caption;
    HWND ok = GetDlgItem(search.found, IDOK);
    PostMessageA(search.found, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(ok));
  }

  // On a timeout the program is ended by force, and exited stays false with exitCode still
  // STILL_ACTIVE.
  if (WaitForSingleObject(process.hProcess, launch.timeoutMs) == WAIT_OBJECT_0) {
    run.exited = true;
    GetExitCodeProcess(process.hProcess, &run.exitCode);
  } else {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
  }
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace box_finder
