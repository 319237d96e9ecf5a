#pragma once
// Between two tests of one process: the shell's process-wide state back to its start, the
// window class that Startup registered given back, so the next Startup registers its own, and
// the messages a closed shell left in the queue (its quit message above all) taken away.

namespace shelltest {

void ForgetShell();

}  // namespace shelltest
