/*
 * Holds the replaceable pointer through which message boxes are shown, preset to MessageBoxA.
 */
#include "platform/message_box.h"

namespace platform {

MessageBoxFunction showMessageBox = MessageBoxA;

}  // namespace platform
