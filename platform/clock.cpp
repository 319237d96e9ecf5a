/*
 * Defines the replaceable clock pointers, which start at the system calls on Windows and elsewhere
 * at functions that all derive from one monotonic clock.
 */
#include "platform/clock.h"

#ifdef _WIN32
#include <mmsystem.h>
#else
#include <time.h>
#endif

namespace platform {

#ifdef _WIN32

CounterFunction queryCounterFrequency = QueryPerformanceFrequency;
CounterFunction queryCounter = QueryPerformanceCounter;
MillisecondClockFunction millisecondClock = timeGetTime;

#else

static LONGLONG MonotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

static BOOL WINAPI NanosecondFrequency(LARGE_INTEGER* value) {
  // Must match the unit of NanosecondCounter: a difference of 500000000 ticks divided by this is
  // 0.5 s.
  value->QuadPart = 1000000000LL;
  return TRUE;
}

static BOOL WINAPI NanosecondCounter(LARGE_INTEGER* value) {
  value->QuadPart = MonotonicNanoseconds();
  return TRUE;
}

static DWORD WINAPI MonotonicMilliseconds() {
  // The cast keeps the low 32 bits, so the value wraps to 0 about every 49.7 days, as timeGetTime
  // does.
  return static_cast<DWORD>(MonotonicNanoseconds() / 1000000LL);
}

CounterFunction queryCounterFrequency = NanosecondFrequency;
CounterFunction queryCounter = NanosecondCounter;
MillisecondClockFunction millisecondClock = MonotonicMilliseconds;

#endif

}  // namespace platform
