#pragma once

// Creates the Direct3D 9 runtime, tells the user whether that worked and returns the exit
// code: 0 on success, -1 when the runtime cannot be created.
int RunInitprobe();
