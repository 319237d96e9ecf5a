#pragma once
// A counter clock a test moves by hand, installed in the frame timer's clock seams for the
// object's lifetime. Every read may also move it on by a fixed step, so a loop that reads the
// time always sees some pass.

#include "platform/clock.h"

namespace testclock {

class SteppedClock {
 public:
  // Starts at `start` seconds; the frame timer is reset so that it picks this clock up.
  explicit SteppedClock(double start = 5.0);
  ~SteppedClock();
  SteppedClock(const SteppedClock&) = delete;
  SteppedClock& operator=(const SteppedClock&) = delete;

  void Advance(double seconds);
  // Seconds added after every read of the counter; 0 by default.
  void StepEveryRead(double seconds);

  static constexpr LONGLONG kTicksPerSecond = 1000000;

 private:
  static BOOL WINAPI Frequency(LARGE_INTEGER* value);
  static BOOL WINAPI Counter(LARGE_INTEGER* value);

  platform::CounterFunction savedFrequency;
  platform::CounterFunction savedCounter;
};

}  // namespace testclock
