#pragma once

#include <windows.h>

namespace platform {

using CounterFunction = BOOL(WINAPI*)(LARGE_INTEGER* value);
using MillisecondClockFunction = DWORD(WINAPI*)();

// The frame timer's clock sources, so tests can step time.
// Defaults on Windows: QueryPerformanceFrequency, QueryPerformanceCounter and timeGetTime.
// Natively a monotonic clock in nanoseconds serves as the counter.
extern CounterFunction queryCounterFrequency;
extern CounterFunction queryCounter;
extern MillisecondClockFunction millisecondClock;

}  // namespace platform
