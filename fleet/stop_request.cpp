#include "fleet/stop_request.h"

#include <signal.h>

#include <cstddef>

namespace fleet {

namespace {

struct StopSignal {
  int number;
  const char* name;
};
const StopSignal kStopSignals[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}};
constexpr size_t kStopSignalCount = sizeof(kStopSignals) / sizeof(kStopSignals[0]);

volatile sig_atomic_t stopSignal = 0;

// What each signal did before, to put back; only those this scope caught.
struct sigaction before[kStopSignalCount];
bool caught[kStopSignalCount];

extern "C" void NoteStop(int signal) {
  if (stopSignal == 0) stopSignal = signal;
}

}  // namespace

StopRequests::StopRequests() {
  stopSignal = 0;
  for (size_t i = 0; i < kStopSignalCount; ++i) {
    caught[i] = false;
    const int signal = kStopSignals[i].number;
    if (sigaction(signal, nullptr, &before[i]) != 0 || (before[i].sa_flags & SA_SIGINFO) != 0 ||
        before[i].sa_handler != SIG_DFL) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = NoteStop;
    sigemptyset(&action.sa_mask);
    // Reset as it runs: a second Ctrl-C does not wait for the report being added. A read or a
    // write the signal falls into goes on rather than failing that report.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    caught[i] = sigaction(signal, &action, nullptr) == 0;
  }
}

StopRequests::~StopRequests() {
  for (size_t i = 0; i < kStopSignalCount; ++i) {
    if (caught[i]) sigaction(kStopSignals[i].number, &before[i], nullptr);
  }
}

int StopRequests::Signal() const { return stopSignal; }

int StoppedStatus(int signal) { return 128 + signal; }

const char* SignalName(int signal) {
  for (const StopSignal& stop : kStopSignals) {
    if (stop.number == signal) return stop.name;
  }
  return "a signal";
}

}  // namespace fleet
