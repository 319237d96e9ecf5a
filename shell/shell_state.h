#pragma once
// Resets of the shell's process-wide state, so that one test process can run many shells.
// The programs never call them; each is defined beside the state it resets.

// The frame timer, back to its state at process start (the clock source is chosen again).
void ResetFrameTimerForTesting();
// The exit-report latch.
void ResetErrorReportForTesting();
// The frame statistics counters.
void ResetStatisticsForTesting();
// All of the above, and the pause count.
void ResetShellStateForTesting();
