#pragma once

#include <windows.h>

enum FrameTimerCommand : int {
  TimerReset = 0,
  TimerStart = 1,
  TimerStop = 2,
  TimerAdvance = 3,
  TimerGetAbsoluteTime = 4,
  TimerGetAppTime = 5,
  TimerGetElapsedTime = 6,
};

// The shell's single time source, in seconds. Begins stopped; the clock source (the
// high-resolution counter, or the millisecond clock when there is none) is chosen on the
// first call. Unknown commands answer -1.
float FrameTimer(FrameTimerCommand command);
