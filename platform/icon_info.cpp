/*
 * Starts the icon query pointer at GetIconInfo, whose returned bitmaps the caller must delete.
 */
#include "platform/icon_info.h"

namespace platform {

IconInfoFunction getIconInfo = GetIconInfo;

}  // namespace platform
