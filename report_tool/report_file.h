#pragma once

#include <cstdio>

// Opens "DeviceDump.txt" in the current directory for text writing, replacing any earlier
// report, and writes the header: the computer name and an empty line. Null when the file
// cannot be opened.
FILE* CreateReportWithHeader();
