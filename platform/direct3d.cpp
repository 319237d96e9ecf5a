/*
 * Holds the Direct3D factory pointer; a replacement affects only calls made after it is set.
 */
#include "platform/direct3d.h"

namespace platform {

Direct3DCreateFunction createDirect3D = Direct3DCreate9;

}  // namespace platform
