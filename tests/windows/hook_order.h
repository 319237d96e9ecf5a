#pragma once
// The order the shell promises its application's hooks, checked on what the shell held when
// each hook ran (HookedApp::Runs()).

#include <string>
#include <vector>

#include "tests/windows/shell_fixture.h"

namespace shelltest {

// Empty when the hooks ran in the promised order; otherwise the first fault, with its place.
// The order: every creation is matched by one destroy and every restore by one release, as
// brackets (a restore's release before its creation's destroy), each counterpart while the
// device it was made for is still held; frames are drawn only with both made; every hook but
// FinalTeardown runs while the Direct3D object is held; FinalTeardown runs once, with nothing
// left made, after the device and the Direct3D object are gone and before the window goes, and
// no hook runs after it.
std::string HookOrderFault(const std::vector<HookRun>& runs);

}  // namespace shelltest
