/*
 * Holds the single cursor-clipping pointer, so one assignment redirects every call through it.
 */
#include "platform/cursor_clip.h"

namespace platform {

ClipCursorFunction clipCursor = ClipCursor;

}  // namespace platform
