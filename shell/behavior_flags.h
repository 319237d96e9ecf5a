#pragma once

#include <windows.h>

#include "enumeration/enumeration_records.h"

// The behaviour flags a vertex-processing kind creates its device with; 0 for any other value.
DWORD BehaviorFlagsFor(VertexProcessingType type);
