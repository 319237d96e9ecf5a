/*
 * Puts its own two counter functions in place of the platform's for the object's lifetime,
 * answering from tick variables that every instance shares.
 */
#include "tests/stepped_clock.h"

#include "shell/frame_timer.h"
#include "shell/shell_state.h"

namespace testclock {

namespace {

LONGLONG ticks = 0;
LONGLONG ticksPerRead = 0;

LONGLONG ToTicks(double seconds) {
  return static_cast<LONGLONG>(seconds * static_cast<double>(SteppedClock::kTicksPerSecond));
}

}  // namespace

SteppedClock::SteppedClock(double start)
    : savedFrequency(platform::queryCounterFrequency), savedCounter(platform::queryCounter) {
  ticks = ToTicks(start);
  ticksPerRead = 0;
  platform::queryCounterFrequency = Frequency;
  platform::queryCounter = Counter;
  // Runs after both pointers are swapped; resetting sooner could leave the timer with the previous
  // clock.
  ResetFrameTimerForTesting();
}

SteppedClock::~SteppedClock() {
  platform::queryCounterFrequency = savedFrequency;
  platform::queryCounter = savedCounter;
  ResetFrameTimerForTesting();
}

void SteppedClock::Advance(double seconds) { ticks += ToTicks(seconds); }

void SteppedClock::StepEveryRead(double seconds) { ticksPerRead = ToTicks(seconds); }

BOOL WINAPI SteppedClock::Frequency(LARGE_INTEGER* value) {
  value->QuadPart = kTicksPerSecond;
  return TRUE;
}

BOOL WINAPI SteppedClock::Counter(LARGE_INTEGER* value) {
  value->QuadPart = ticks;
  // Stepping after the value is stored means the first read following StepEveryRead still returns
  // the unmoved time.
  ticks += ticksPerRead;
  return TRUE;
}

}  // namespace testclock
