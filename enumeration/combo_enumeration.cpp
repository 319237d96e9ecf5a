// The device types of one adapter and the format combinations of one device type.
#include <new>

#include "enumeration/enumeration_records.h"
#include "enumeration/format_bits.h"

namespace {

// The order here is the order of the device types in each adapter's list.
const D3DDEVTYPE kDeviceTypes[] = {D3DDEVTYPE_HAL, D3DDEVTYPE_SW, D3DDEVTYPE_REF};

const D3DFORMAT kBackBufferFormats[] = {
    D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_A2R10G10B10,
    D3DFMT_R5G6B5,   D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5,
};

// Fullscreen is tried before windowed.
const bool kWindowedChoices[] = {false, true};

// Allocates all six lists up front, so the fillers can append without testing for null. Returns
// null if any allocation fails; otherwise the caller owns the result until a device's list takes
// it.
FormatCombo* NewFormatCombo() {
  FormatCombo* combo = new (std::nothrow) FormatCombo;
  if (combo == nullptr) return nullptr;
  combo->depthStencilFormats = new (std::nothrow) ItemList(ByValue, sizeof(D3DFORMAT));
  combo->multisampleTypes = new (std::nothrow) ItemList(ByValue, sizeof(D3DMULTISAMPLE_TYPE));
  combo->multisampleQualities = new (std::nothrow) ItemList(ByValue, sizeof(UINT));
  combo->depthMultisampleConflicts =
      new (std::nothrow) ItemList(ByValue, sizeof(DepthMultisampleConflict));
  combo->vertexProcessingTypes = new (std::nothrow) ItemList(ByValue, sizeof(VertexProcessingType));
  combo->presentIntervals = new (std::nothrow) ItemList(ByValue, sizeof(UINT));
  if (combo->depthStencilFormats == nullptr || combo->multisampleTypes == nullptr ||
      combo->multisampleQualities == nullptr || combo->depthMultisampleConflicts == nullptr ||
      combo->vertexProcessingTypes == nullptr || combo->presentIntervals == nullptr) {
    // Lists that could not be made are null, and deleting null does nothing, so the destructor
    // copes with a partly built combination.
    delete combo;
    return nullptr;
  }
  return combo;
}

}  // namespace

// Each DeviceEntry belongs to this function until the append to adapter->devices succeeds, so
// every earlier exit deletes it. On failure, devices already appended stay with the adapter, which
// EnumerateAdapters then deletes as a whole.
HRESULT DeviceEnumerator::EnumerateDeviceTypes(AdapterEntry* adapter, ItemList* adapterFormats) {
  for (const D3DDEVTYPE type : kDeviceTypes) {
    DeviceEntry* device = new (std::nothrow) DeviceEntry;
    if (device == nullptr) return E_OUTOFMEMORY;
    device->formatCombos = new (std::nothrow) ItemList(ByReference, 0);
    if (device->formatCombos == nullptr) {
      delete device;
      return E_OUTOFMEMORY;
    }
    device->adapterOrdinal = adapter->ordinal;
    device->deviceType = type;

    // A device type the runtime cannot describe does not exist on this adapter.
    if (FAILED(direct3D->GetDeviceCaps(adapter->ordinal, type, &device->deviceCaps))) {
      delete device;
      continue;
    }

    // A failure here has to end the loop rather than skip one type: after E_ABORT direct3D is
    // null, and the next pass would call GetDeviceCaps through it.
    const HRESULT hr = EnumerateFormatCombos(device, adapterFormats);
    if (FAILED(hr)) {
      delete device;
      return hr;
    }
    // A device without combinations is never appended, and one whose append failed has no other
    // owner, so both cases end in the same delete.
    if (device->formatCombos->Size() == 0 || FAILED(adapter->devices->Append(device))) {
      delete device;
    }
  }
  return S_OK;
}

// Tries each adapter format with each back-buffer format, fullscreen and windowed: two adapter
// formats give at most 2 x 6 x 2 = 24 runtime checks. Finding nothing usable still returns S_OK,
// and the caller recognises that case by the empty list.
HRESULT DeviceEnumerator::EnumerateFormatCombos(DeviceEntry* device, ItemList* adapterFormats) {
  for (UINT f = 0; f < adapterFormats->Size(); ++f) {
    const D3DFORMAT adapterFormat = *static_cast<D3DFORMAT*>(adapterFormats->ItemAt(f));
    for (const D3DFORMAT backBufferFormat : kBackBufferFormats) {
      // With a minimum of 1 alpha bit, only A8R8G8B8, A2R10G10B10 and A1R5G5B5 get past this line.
      if (AlphaBitCount(backBufferFormat) < minAlphaBitCount) continue;
      for (const bool windowed : kWindowedChoices) {
        // If both windowedOnly and fullscreenOnly are set, neither choice gets through and the
        // device ends up with no combinations.
        if (!windowed && windowedOnly) continue;
        if (windowed && fullscreenOnly) continue;
        if (FAILED(direct3D->CheckDeviceType(device->adapterOrdinal, device->deviceType,
                                             adapterFormat, backBufferFormat, windowed))) {
          continue;
        }

        FormatCombo* combo = NewFormatCombo();
        if (combo == nullptr) return E_OUTOFMEMORY;
        combo->adapterOrdinal = device->adapterOrdinal;
        combo->deviceType = device->deviceType;
        combo->adapterFormat = adapterFormat;
        combo->backBufferFormat = backBufferFormat;
        combo->windowed = windowed;

        // Each required list that comes out empty drops the combination before the later
        // fillers run; only the vertex-processing filler asks the application.
        bool keep = true;
        // When no depth buffer is required the depth list stays empty, and that must not drop the
        // combination, so its size is tested only inside this branch.
        if (needsDepthBuffer) {
          FillDepthStencilFormats(combo);
          keep = combo->depthStencilFormats->Size() != 0;
        }
        if (keep) {
          FillMultisampleTypes(combo);
          keep = combo->multisampleTypes->Size() != 0;
        }
        if (keep) {
          FillDepthMultisampleConflicts(combo);
          FillVertexProcessingTypes(device, combo);
          // The application's answer let the runtime go (its shell was closed): the walk ends.
          if (direct3D == nullptr) {
            // This combination is not yet in the device's list, so nothing else would free it.
            // Those appended earlier go when EnumerateDeviceTypes deletes the device.
            delete combo;
            return E_ABORT;
          }
          keep = combo->vertexProcessingTypes->Size() != 0;
        }
        if (keep) {
          FillPresentIntervals(device, combo);
          // The default interval is always appended; only a failed append leaves this empty.
          keep = combo->presentIntervals->Size() != 0;
        }
        // A successful append hands the combination to the device, whose destructor deletes it.
        if (!keep || FAILED(device->formatCombos->Append(combo))) delete combo;
      }
    }
  }
  return S_OK;
}
