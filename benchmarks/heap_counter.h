#pragma once
// Counts the bytes on the heap: this program's global operator new and delete keep a running
// total and its peak, from any thread.

#include <cstddef>

namespace heap {

size_t Current();
// Starts a new peak at the current total; Peak() then gives the most held since, above it.
void RestartPeak();
size_t PeakSinceRestart();

}  // namespace heap
