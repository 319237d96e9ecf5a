#pragma once
// Starts a program, waits for its message box, reads it, presses OK and collects the exit code.

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace box_finder {

struct BoxRun {
  bool started = false;
  bool boxFound = false;
  bool exited = false;
  std::string caption;
  std::string text;
  DWORD exitCode = STILL_ACTIVE;
};

struct Launch {
  std::string program;             // a Windows path, or a host path (made Z:\...)
  std::string workingDirectory;    // empty: this process's
  std::vector<std::pair<std::string, std::string>> environment;  // added to this process's
  std::string caption;             // the box's caption
  DWORD timeoutMs = 30000;         // for the box, and again for the exit after OK
};

// Converts a host path such as /work/build/x.exe into the Windows path Wine maps it to.
std::string WindowsPath(const std::string& hostPath);

// Runs the program to its first box captioned launch.caption (window class #32770), reads the
// box's text (control 0xFFFF), presses OK and waits for the program to end. A program that
// shows no box or does not end in time is terminated.
BoxRun RunToBox(const Launch& launch);

}  // namespace box_finder
