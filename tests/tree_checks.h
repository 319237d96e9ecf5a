#pragma once
// What the settings choice and the report rely on in an enumeration's tree and in a chosen
// settings record, as plain checks: each returns an empty text when all holds, otherwise the
// first problem found. Used by the tests and by the fuzz target.

#include <string>

#include "enumeration/enumeration_records.h"
#include "shell/device_settings.h"

namespace checks {

// Every retained adapter, device type and combination: nothing null, no empty list that the
// enumeration should have dropped, parallel lists of equal length, display modes sorted, and
// ordinals and device types that agree down the tree, and a display mode in every
// combination's adapter format.
std::string TreeProblem(const DeviceEnumerator& enumerator);

// Every filled half of `settings` names records of the tree and values from its combination's
// lists (the fullscreen display mode from the adapter's modes, in the combination's format).
std::string SettingsProblem(const DeviceEnumerator& enumerator, const DeviceSettings& settings);

}  // namespace checks
