/*
 * Turns clock readings into application time that can be stopped, nudged forward and resumed.
 * FrameTimer picks the clock once, takes either a new reading or the stop mark as the present
 * moment, and hands it to Act, which works alike on ticks and on seconds. The marks live in one
 * process-wide state, so all callers share a single time line.
 */
#include "shell/frame_timer.h"

#include <cstdint>

#include "platform/clock.h"
#include "shell/shell_state.h"

namespace {

// A reading and its three marks on one clock; the counter path keeps ticks, the millisecond
// path seconds.
template <typename Reading>
struct Marks {
  Reading base = 0;
  Reading lastElapsed = 0;
  Reading stop = 0;  // 0: not stopped
};

struct TimerState {
  bool initialised = false;
  bool usingCounter = false;
  std::int64_t ticksPerSecond = 0;
  bool stopped = true;
  Marks<std::int64_t> counter;
  Marks<double> clock;
};

TimerState state;

template <typename Reading>
double Act(FrameTimerCommand command, Marks<Reading>& marks, Reading now, Reading advanceStep,
           double unitsPerSecond) {
  switch (command) {
    case TimerReset:
      marks.base = now;
      marks.lastElapsed = now;
      marks.stop = 0;
      state.stopped = false;
      return 0.0;
    case TimerStart:
      // Moving the base by the length of the stop keeps it out of application time: base 100,
      // stopped at 105, started at 110 gives base 105 and application time 5. On the very first
      // start base and stop are 0, so the base becomes now.
      if (state.stopped) marks.base += now - marks.stop;
      marks.stop = 0;
      marks.lastElapsed = now;
      state.stopped = false;
      return 0.0;
    case TimerStop:
      // A repeated stop keeps the first mark.
      if (!state.stopped) {
        marks.stop = now;
        marks.lastElapsed = now;
        state.stopped = true;
      }
      return 0.0;
    case TimerAdvance:
      // Queries made while stopped read this mark, so they see time a tenth of a second later; the
      // next start shifts the base by that much less.
      marks.stop += advanceStep;
      return 0.0;
    case TimerGetAbsoluteTime:
      return static_cast<double>(now) / unitsPerSecond;
    case TimerGetAppTime:
      return static_cast<double>(now - marks.base) / unitsPerSecond;
    case TimerGetElapsedTime: {
      const double elapsed = static_cast<double>(now - marks.lastElapsed) / unitsPerSecond;
      marks.lastElapsed = now;
      return elapsed;
    }
  }
  return -1.0;
}

// A start has to measure how long the stop lasted, which the stop mark alone cannot tell.
bool ReadsFreshClock(FrameTimerCommand command) {
  return command == TimerStart || command == TimerGetAbsoluteTime;
}

}  // namespace

float FrameTimer(FrameTimerCommand command) {
  if (!state.initialised) {
    state.initialised = true;
    LARGE_INTEGER frequency = {};
    if (platform::queryCounterFrequency(&frequency) && frequency.QuadPart > 0) {
      state.usingCounter = true;
      state.ticksPerSecond = frequency.QuadPart;
    }
  }
  if (command < TimerReset || command > TimerGetElapsedTime) return -1.0f;

  // While time is stopped every query but the absolute clock sees the moment of the stop.
  if (state.usingCounter) {
    std::int64_t now = state.counter.stop;
    if (now == 0 || ReadsFreshClock(command)) {
      LARGE_INTEGER reading = {};
      platform::queryCounter(&reading);
      now = reading.QuadPart;
    }
    return static_cast<float>(Act<std::int64_t>(command, state.counter, now,
                                            state.ticksPerSecond / 10,
                                            static_cast<double>(state.ticksPerSecond)));
  }
  double now = state.clock.stop;
  if (now == 0.0 || ReadsFreshClock(command)) {
    now = static_cast<double>(platform::millisecondClock()) * 0.001;
  }
  return static_cast<float>(Act<double>(command, state.clock, now, 0.1, 1.0));
}

void ResetFrameTimerForTesting() { state = TimerState(); }
