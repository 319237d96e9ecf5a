/*
 * Maps a vertex-processing kind to its Direct3D device-creation flags by a table search.
 */
#include "shell/behavior_flags.h"

#include <d3d9.h>

namespace {

struct FlagsFor {
  VertexProcessingType type;
  DWORD flags;
};

// The pure kind carries two flags because Direct3D accepts a pure device only with hardware vertex
// processing.
const FlagsFor kBehaviorFlags[] = {
    {SOFTWARE_VP, D3DCREATE_SOFTWARE_VERTEXPROCESSING},
    {MIXED_VP, D3DCREATE_MIXED_VERTEXPROCESSING},
    {HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING},
    {PURE_HARDWARE_VP, D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE},
};

}  // namespace

DWORD BehaviorFlagsFor(VertexProcessingType type) {
  for (const FlagsFor& row : kBehaviorFlags) {
    if (row.type == type) return row.flags;
  }
  return 0;
}
