/*
 * Checks a device enumerator's tree, and the settings picked from it, against the rules they must
 * keep, and returns the first broken one as text or an empty string. TreeProblem walks from
 * adapters to devices to combinations, testing pointers and lists before it reads through them.
 * SettingsProblem looks at the windowed half and then the fullscreen half, each of which must
 * point into that same tree. It reads the tree's lists without testing them for null, so run
 * TreeProblem first.
 */
#include "tests/tree_checks.h"

#include <cstring>
#include <string>

#include "enumeration/display_modes.h"

namespace checks {

namespace {

// The cast is unchecked, so the caller must name the type the list really holds. For a by-value
// list the result points at the stored entry, for a by-reference list it is the stored pointer
// itself.
template <typename T>
T* At(const ItemList* list, UINT index) {
  return static_cast<T*>(list->ItemAt(index));
}

// Whether a by-value list holds an entry equal to `value`.
template <typename T>
bool Holds(const ItemList* list, const T& value) {
  for (UINT i = 0; i < list->Size(); ++i) {
    // Compares raw bytes, so T needs to be a type without padding, such as an enum, a UINT or
    // D3DDISPLAYMODE with its four 4-byte fields.
    if (std::memcmp(list->ItemAt(i), &value, sizeof(T)) == 0) return true;
  }
  return false;
}

// Whether a by-reference list holds `pointer`.
bool HoldsPointer(const ItemList* list, const void* pointer) {
  for (UINT i = 0; i < list->Size(); ++i) {
    // Tests identity, not content: a copy of a record does not count as being in the list.
    if (list->ItemAt(i) == pointer) return true;
  }
  return false;
}

bool HasModeIn(const AdapterEntry* adapter, D3DFORMAT format) {
  for (UINT m = 0; m < adapter->displayModes->Size(); ++m) {
    if (At<D3DDISPLAYMODE>(adapter->displayModes, m)->Format == format) return true;
  }
  return false;
}

// The default ~0u stands for a level that does not apply and is left out: Where(0, 1) gives
// "adapter 0, device 1: ".
std::string Where(UINT a, UINT d = ~0u, UINT c = ~0u) {
  std::string where = "adapter " + std::to_string(a);
  if (d != ~0u) where += ", device " + std::to_string(d);
  if (c != ~0u) where += ", combination " + std::to_string(c);
  return where + ": ";
}

std::string ComboProblem(const DeviceEnumerator& enumerator, const DeviceEntry* device,
                         const FormatCombo* combo) {
  if (combo == nullptr) return "null combination";
  const ItemList* lists[] = {combo->depthStencilFormats,   combo->multisampleTypes,
                             combo->multisampleQualities,  combo->depthMultisampleConflicts,
                             combo->vertexProcessingTypes, combo->presentIntervals};
  // All six lists are tested before any Size() call below, and HalfProblem depends on them too.
  for (const ItemList* list : lists) {
    if (list == nullptr) return "a list is missing";
  }
  if (combo->adapterOrdinal != device->adapterOrdinal) return "adapter ordinal differs";
  if (combo->deviceType != device->deviceType) return "device type differs";
  if (combo->multisampleTypes->Size() == 0) return "no multisample type";
  // The two lists run in parallel: the quality at index i belongs to the type at index i, and
  // HalfProblem reads them that way.
  if (combo->multisampleTypes->Size() != combo->multisampleQualities->Size()) {
    return "multisample types and qualities differ in length";
  }
  if (combo->vertexProcessingTypes->Size() == 0) return "no vertex processing";
  if (combo->presentIntervals->Size() == 0) return "no present interval";
  // An empty depth/stencil list is a problem only if the enumerator was asked for a depth buffer.
  if (enumerator.needsDepthBuffer && combo->depthStencilFormats->Size() == 0) {
    return "no depth/stencil format";
  }
  return "";
}

std::string HalfProblem(const DeviceEnumerator& enumerator, const DeviceSettings& s,
                        bool windowed) {
  const AdapterEntry* adapter = windowed ? s.winAdapter : s.fullAdapter;
  const DeviceEntry* device = windowed ? s.winDevice : s.fullDevice;
  const FormatCombo* combo = windowed ? s.winCombo : s.fullCombo;
  const std::string half = windowed ? "windowed half: " : "fullscreen half: ";
  if (combo == nullptr) return "";  // never filled
  if (adapter == nullptr || device == nullptr) return half + "combination without its records";
  // The order matters: each pointer is found by address in its parent's list before anything is
  // read through it, so a pointer left over from another tree is reported and not followed.
  if (!HoldsPointer(enumerator.adapters, adapter)) return half + "adapter not in the tree";
  if (!HoldsPointer(adapter->devices, device)) return half + "device not in its adapter";
  if (!HoldsPointer(device->formatCombos, combo)) return half + "combination not in its device";
  if (combo->windowed != windowed) return half + "combination of the other mode";

  const D3DFORMAT depth = windowed ? s.winDepthStencilFormat : s.fullDepthStencilFormat;
  if (enumerator.needsDepthBuffer && !Holds(combo->depthStencilFormats, depth)) {
    return half + "depth/stencil format not in the combination";
  }
  const D3DMULTISAMPLE_TYPE multisample = windowed ? s.winMultisampleType : s.fullMultisampleType;
  const UINT quality = windowed ? s.winMultisampleQuality : s.fullMultisampleQuality;
  bool multisampleFound = false;
  for (UINT i = 0; i < combo->multisampleTypes->Size(); ++i) {
    // The search goes on after a match, so a type listed twice has its quality checked against
    // both entries.
    if (*At<D3DMULTISAMPLE_TYPE>(combo->multisampleTypes, i) != multisample) continue;
    multisampleFound = true;
    const UINT levels = *At<UINT>(combo->multisampleQualities, i);
    // `levels` is a count, so with 4 levels the qualities 0 to 3 pass and 4 does not. Quality 0
    // passes even when the count is 0.
    if (quality != 0 && quality >= levels) return half + "multisample quality out of range";
  }
  if (!multisampleFound) return half + "multisample type not in the combination";
  const VertexProcessingType vp = windowed ? s.winVertexProcessing : s.fullVertexProcessing;
  if (!Holds(combo->vertexProcessingTypes, vp)) return half + "vertex processing not offered";
  // The fullscreen half always asks for the default interval.
  const UINT interval = windowed ? s.winPresentInterval : s.fullPresentInterval;
  if (!windowed && interval != D3DPRESENT_INTERVAL_DEFAULT) {
    return half + "fullscreen interval other than the default";
  }
  if (windowed && !Holds(combo->presentIntervals, interval)) {
    return half + "present interval not offered";
  }
  if (!windowed) {
    // The whole mode has to match, refresh rate included; the same size at another rate is
    // refused.
    if (!Holds(adapter->displayModes, s.fullDisplayMode)) {
      const D3DDISPLAYMODE& m = s.fullDisplayMode;
      return half + "display mode " + std::to_string(m.Width) + "x" + std::to_string(m.Height) +
             " " + std::to_string(m.RefreshRate) + " Hz format " + std::to_string(m.Format) +
             " not among the adapter's " + std::to_string(adapter->displayModes->Size());
    }
    // The adapter's list spans several formats, so a mode found there can still belong to a
    // different combination.
    if (s.fullDisplayMode.Format != combo->adapterFormat) {
      return half + "display mode in another format than the combination's";
    }
  }
  return "";
}

}  // namespace

std::string TreeProblem(const DeviceEnumerator& enumerator) {
  // No tree at all counts as no problem here, whereas SettingsProblem reports it, since settings
  // cannot be checked without one.
  if (enumerator.adapters == nullptr) return "";
  for (UINT a = 0; a < enumerator.adapters->Size(); ++a) {
    const AdapterEntry* adapter = At<AdapterEntry>(enumerator.adapters, a);
    if (adapter == nullptr) return Where(a) + "null adapter";
    if (adapter->displayModes == nullptr || adapter->devices == nullptr) {
      return Where(a) + "a list is missing";
    }
    if (adapter->devices->Size() == 0) return Where(a) + "retained without a device";
    // Starts at 1 to compare each mode with its predecessor, so lists of none or one pass. Equal
    // neighbours pass as well, because only a result above 0 is out of order.
    for (UINT m = 1; m < adapter->displayModes->Size(); ++m) {
      if (CompareDisplayModes(*At<D3DDISPLAYMODE>(adapter->displayModes, m - 1),
                              *At<D3DDISPLAYMODE>(adapter->displayModes, m)) > 0) {
        return Where(a) + "display modes out of order at " + std::to_string(m);
      }
    }
    for (UINT d = 0; d < adapter->devices->Size(); ++d) {
      const DeviceEntry* device = At<DeviceEntry>(adapter->devices, d);
      if (device == nullptr) return Where(a, d) + "null device";
      if (device->formatCombos == nullptr) return Where(a, d) + "no combination list";
      if (device->formatCombos->Size() == 0) return Where(a, d) + "retained without a combination";
      if (device->adapterOrdinal != adapter->ordinal) return Where(a, d) + "ordinal differs";
      for (UINT c = 0; c < device->formatCombos->Size(); ++c) {
        const FormatCombo* combo = At<FormatCombo>(device->formatCombos, c);
        const std::string problem = ComboProblem(enumerator, device, combo);
        if (!problem.empty()) return Where(a, d, c) + problem;
        // `combo` can be read here because ComboProblem has already reported a null one.
        if (!HasModeIn(adapter, combo->adapterFormat)) {
          return Where(a, d, c) + "no display mode in the combination's adapter format";
        }
      }
    }
  }
  return "";
}

std::string SettingsProblem(const DeviceEnumerator& enumerator, const DeviceSettings& settings) {
  if (enumerator.adapters == nullptr) return "no tree";
  std::string problem = HalfProblem(enumerator, settings, true);
  // The fullscreen half is examined only if the windowed half has no problem, so at most one is
  // reported.
  if (problem.empty()) problem = HalfProblem(enumerator, settings, false);
  return problem;
}

}  // namespace checks
