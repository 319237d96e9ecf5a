/*
 * Replays a recorded list of hook runs and reports the first one that breaks the promised order.
 * HookOrderFault walks the list once, handing each run to Fault along with one shared stack of
 * open creations and restores. Fault checks the run against that stack and the held flags, then
 * updates the stack. The walk stops at the first fault, so later runs are judged only on a stack
 * that valid hooks built.
 */
#include "tests/windows/hook_order.h"

#include <algorithm>

namespace shelltest {

namespace {

const char kCreate[] = "CreateDeviceResources";
const char kRestore[] = "RestoreDeviceResources";
const char kRelease[] = "ReleaseVolatileResources";
const char kDestroy[] = "DestroyDeviceResources";
const char kFinal[] = "FinalTeardown";
const char* const kFrameHooks[] = {"AdvanceFrame", "DrawFrame", "UpdateStatsText"};

bool IsFrameHook(const std::string& hook) {
  return std::find(std::begin(kFrameHooks), std::end(kFrameHooks), hook) != std::end(kFrameHooks);
}

// What is wrong with `run`, given the resources made so far (a stack of kCreate and
// kRestore); pushes or pops them as the hook does.
std::string Fault(const HookRun& run, std::vector<std::string>& made) {
  const std::string& hook = run.hook;
  if (hook == kFinal) {
    // Unmatched resources are reported ahead of a held device, so the message names the innermost
    // open hook.
    if (!made.empty()) return "with " + made.back() + " still unmatched";
    if (run.deviceHeld) return "with the device still held";
    if (run.runtimeHeld) return "with the Direct3D object still held";
    if (!run.windowAlive) return "after the window was destroyed";
    return "";
  }
  if (!run.runtimeHeld) return "after the Direct3D object was released";
  if (hook == kCreate) {
    if (!made.empty()) return "over " + made.back();
  } else if (hook == kRestore) {
    // A restore is pushed only onto a lone creation, so the stack never grows past two entries.
    if (made.size() != 1) return "without exactly one creation before it";
  } else if (hook == kRelease) {
    if (made.empty() || made.back() != kRestore) return "without a restore to match";
  } else if (hook == kDestroy) {
    // For create, restore, destroy, the top is still the restore, so the third run is faulted
    // here.
    if (made.empty() || made.back() != kCreate) return "without a creation to match";
  } else if (IsFrameHook(hook)) {
    if (made.size() != 2) return "without the resources made and restored";
  }
  // Any other hook name needs only the Direct3D object and leaves the stack alone.
  const bool onTheDevice = hook == kCreate || hook == kRestore || hook == kRelease ||
                           hook == kDestroy || IsFrameHook(hook);
  if (onTheDevice && !run.deviceHeld) return "without a device";
  if (hook == kCreate || hook == kRestore) made.push_back(hook);
  if (hook == kRelease || hook == kDestroy) made.pop_back();
  return "";
}

}  // namespace

std::string HookOrderFault(const std::vector<HookRun>& runs) {
  std::vector<std::string> made;
  bool tornDown = false;
  for (size_t i = 0; i < runs.size(); ++i) {
    const std::string place = runs[i].hook + " (hook run " + std::to_string(i + 1) + ") ";
    if (tornDown) return place + "after FinalTeardown";
    const std::string fault = Fault(runs[i], made);
    if (!fault.empty()) return place + fault;
    // Set after the run is judged, so the first FinalTeardown passes and whatever follows it, even
    // a second one, is a fault.
    tornDown = runs[i].hook == kFinal;
  }
  return "";
}

}  // namespace shelltest
