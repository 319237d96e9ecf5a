#pragma once
// Resets of the shell's process-wide state, one per file that owns some; gathered by
// ResetShellStateForTesting.

void ResetErrorReportForTesting();
void ResetStatisticsForTesting();
