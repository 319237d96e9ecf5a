/*
 * Holds the shared modal-dialog pointer; a replacement must keep the WINAPI signature.
 */
#include "platform/dialog_box.h"

namespace platform {

DialogBoxFunction showDialogBox = DialogBoxParamA;

}  // namespace platform
