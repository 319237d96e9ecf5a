// run_to_box PROGRAM CAPTION: runs PROGRAM in the current folder, acknowledges its message box
// captioned CAPTION, prints what the box said and exits with the program's exit code.
#include <cstdio>

#include "tests/windows/box_finder.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: run_to_box PROGRAM CAPTION\n");
    return 2;
  }
  box_finder::Launch launch;
  launch.program = argv[1];
  launch.caption = argv[2];
  launch.timeoutMs = 120000;
  const box_finder::BoxRun run = box_finder::RunToBox(launch);
  if (!run.started) {
    std::fprintf(stderr, "could not start %s\n", argv[1]);
    return 2;
  }
  if (run.boxFound) {
    std::printf("Message box \"%s\":\n%s\n", run.caption.c_str(), run.text.c_str());
  } else {
    std::printf("No message box captioned \"%s\" appeared.\n", argv[2]);
  }
  if (!run.exited) {
    std::fprintf(stderr, "%s did not end in time\n", argv[1]);
    return 2;
  }
  std::printf("Exit code: %ld\n", static_cast<long>(run.exitCode));
  std::fflush(stdout);
  return static_cast<int>(run.exitCode);
}
