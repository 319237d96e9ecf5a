// The detail lists of one format combination. The vertex-processing filler is the one place
// where the enumeration asks the application about a candidate.
#include "enumeration/enumeration_records.h"
#include "enumeration/format_bits.h"

namespace {

// Formats are tried in this order, and those that pass keep it in the combination's list.
const D3DFORMAT kDepthStencilFormats[] = {
    D3DFMT_D16, D3DFMT_D15S1, D3DFMT_D24X8, D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32,
};

constexpr UINT kMultisampleTypeCount = 17;  // D3DMULTISAMPLE_NONE (0) up to 16 samples

struct PresentIntervalCandidate {
  UINT interval;
  bool fullscreenOnly;
};

// The flag holds back intervals of two and more for windowed combinations. Table order is also the
// order of the resulting list.
const PresentIntervalCandidate kPresentIntervals[] = {
    {D3DPRESENT_INTERVAL_IMMEDIATE, false}, {D3DPRESENT_INTERVAL_DEFAULT, false},
    {D3DPRESENT_INTERVAL_ONE, false},       {D3DPRESENT_INTERVAL_TWO, true},
    {D3DPRESENT_INTERVAL_THREE, true},      {D3DPRESENT_INTERVAL_FOUR, true},
};

}  // namespace

// The table lookups come first, so a format below the application's minimums costs no runtime
// call. With a depth minimum of 15 and a stencil minimum of 1, D16 stops at the stencil test while
// D15S1 goes on to the runtime.
void DeviceEnumerator::FillDepthStencilFormats(FormatCombo* combo) {
  for (const D3DFORMAT depthFormat : kDepthStencilFormats) {
    if (DepthBitCount(depthFormat) < minDepthBitCount) continue;
    if (StencilBitCount(depthFormat) < minStencilBitCount) continue;
    if (FAILED(direct3D->CheckDeviceFormat(combo->adapterOrdinal, combo->deviceType,
                                           combo->adapterFormat, D3DUSAGE_DEPTHSTENCIL,
                                           D3DRTYPE_SURFACE, depthFormat))) {
      continue;
    }
    // A depth format can exist on the device and still not work with this back buffer, so the
    // pairing is checked separately.
    if (FAILED(direct3D->CheckDepthStencilMatch(combo->adapterOrdinal, combo->deviceType,
                                                combo->adapterFormat, combo->backBufferFormat,
                                                depthFormat))) {
      continue;
    }
    combo->depthStencilFormats->Append(&depthFormat);
  }
}

// The loop counter is itself the type's numeric value, which keeps the list ascending and puts
// D3DMULTISAMPLE_NONE first when the runtime accepts it.
void DeviceEnumerator::FillMultisampleTypes(FormatCombo* combo) {
  for (UINT t = 0; t < kMultisampleTypeCount; ++t) {
    const auto type = static_cast<D3DMULTISAMPLE_TYPE>(t);
    DWORD qualities = 0;
    if (FAILED(direct3D->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType,
                                                    combo->backBufferFormat, combo->windowed,
                                                    type, &qualities))) {
      continue;
    }
    // The two lists stay index-aligned: a type whose quality count cannot be stored is
    // taken out again.
    if (FAILED(combo->multisampleTypes->Append(&type))) continue;
    const UINT qualityCount = qualities;
    if (FAILED(combo->multisampleQualities->Append(&qualityCount))) {
      // The type just added is the last entry, so this undoes that append alone: types 0, 2, 4
      // beside two quality counts go back to 0, 2.
      combo->multisampleTypes->RemoveAt(combo->multisampleTypes->Size() - 1);
    }
  }
}

// Needs the depth and multisample lists already filled, because it tests each pairing of the two
// and records those the runtime refuses. Three depth formats and two types make six checks. An
// empty depth list gives no conflicts.
void DeviceEnumerator::FillDepthMultisampleConflicts(FormatCombo* combo) {
  for (UINT d = 0; d < combo->depthStencilFormats->Size(); ++d) {
    const D3DFORMAT depthFormat = *static_cast<D3DFORMAT*>(combo->depthStencilFormats->ItemAt(d));
    for (UINT t = 0; t < combo->multisampleTypes->Size(); ++t) {
      const D3DMULTISAMPLE_TYPE type =
          *static_cast<D3DMULTISAMPLE_TYPE*>(combo->multisampleTypes->ItemAt(t));
      // The back buffer's support for this type was settled when the type was listed; here the
      // question is put for the depth format. The quality count is not needed, hence the null.
      if (SUCCEEDED(direct3D->CheckDeviceMultiSampleType(combo->adapterOrdinal, combo->deviceType,
                                                         depthFormat, combo->windowed, type,
                                                         nullptr))) {
        continue;
      }
      const DepthMultisampleConflict conflict = {depthFormat, type};
      combo->depthMultisampleConflicts->Append(&conflict);
    }
  }
}

// The callback may clear direct3D while it runs, and the type it was asked about can still be
// appended afterwards. That does no harm, since EnumerateFormatCombos tests direct3D once the
// filler returns and discards the whole combination.
void DeviceEnumerator::AskAboutVertexProcessing(DeviceEntry* device, FormatCombo* combo,
                                                VertexProcessingType type) {
  if (direct3D == nullptr) return;  // an earlier answer ended the walk: nothing more is asked
  if (acceptCallback != nullptr &&
      !acceptCallback(&device->deviceCaps, type, combo->adapterFormat, combo->backBufferFormat)) {
    return;
  }
  combo->vertexProcessingTypes->Append(&type);
}

// The order of the questions becomes the preference order of the list. A device with hardware
// transform but no pure-device bit, with mixed processing off, is asked about HARDWARE_VP and then
// SOFTWARE_VP. Software processing is put forward whatever the capabilities say.
void DeviceEnumerator::FillVertexProcessingTypes(DeviceEntry* device, FormatCombo* combo) {
  const DWORD devCaps = device->deviceCaps.DevCaps;
  if (devCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    if (devCaps & D3DDEVCAPS_PUREDEVICE) AskAboutVertexProcessing(device, combo, PURE_HARDWARE_VP);
    AskAboutVertexProcessing(device, combo, HARDWARE_VP);
    if (offersMixedVertexProcessing) AskAboutVertexProcessing(device, combo, MIXED_VP);
  }
  AskAboutVertexProcessing(device, combo, SOFTWARE_VP);
}

void DeviceEnumerator::FillPresentIntervals(DeviceEntry* device, FormatCombo* combo) {
  const DWORD supported = device->deviceCaps.PresentationIntervals;
  for (const PresentIntervalCandidate& candidate : kPresentIntervals) {
    if (combo->windowed && candidate.fullscreenOnly) continue;
    // D3DPRESENT_INTERVAL_DEFAULT is zero, so a mask test could never pass it and it needs its own
    // condition. A windowed combination on a device reporting ONE and TWO ends up with DEFAULT and
    // ONE.
    if (candidate.interval == D3DPRESENT_INTERVAL_DEFAULT || (supported & candidate.interval)) {
      combo->presentIntervals->Append(&candidate.interval);
    }
  }
}
