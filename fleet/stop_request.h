#pragma once

// Ctrl-C, SIGTERM and a closed terminal while reports are added: the add ends between two
// reports and says how many it stored, rather than ending in the middle of the batch unsaid.

namespace fleet {

// While one is in scope, SIGINT, SIGTERM and SIGHUP are noted instead of ending the program;
// a second one ends it as the signal would (the store keeps a report whole either way). A
// signal the caller ignores or handles itself stays so.
class StopRequests {
 public:
  StopRequests();
  ~StopRequests();
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

  // The signal that asked to stop, 0 while none has.
  int Signal() const;
};

// The exit status of a command a signal stopped: 128 + the signal, as the shell reports it.
int StoppedStatus(int signal);

// "SIGINT", "SIGTERM", "SIGHUP".
const char* SignalName(int signal);

}  // namespace fleet
