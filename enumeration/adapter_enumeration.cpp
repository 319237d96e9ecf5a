// The adapter walk: identifiers, usable fullscreen display modes and the display formats they
// give, then the device types of each adapter.
#include <algorithm>
#include <cstring>
#include <new>

#include "enumeration/enumeration_records.h"
#include "enumeration/format_bits.h"

namespace {

const D3DFORMAT kAllowedAdapterFormats[] = {
    D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10,
};

bool AcceptsMode(const DeviceEnumerator& enumerator, const D3DDISPLAYMODE& mode) {
  return mode.Width >= enumerator.minFullscreenWidth &&
         mode.Height >= enumerator.minFullscreenHeight &&
         ColorBitCount(mode.Format) >= enumerator.minColorBitCount;
}

void SortDisplayModes(ItemList* modes) {
  if (modes->Size() == 0) return;
  auto* first = static_cast<D3DDISPLAYMODE*>(modes->ItemAt(0));
  std::sort(first, first + modes->Size(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return CompareDisplayModes(a, b) < 0;
  });
}

// Records the adapter's usable modes and collects their distinct formats in order of first
// appearance. An append that fails for lack of memory leaves the item out; a format is
// collected only with a mode recorded in it, so every fullscreen choice has a mode to use.
void CollectDisplayModes(const DeviceEnumerator& enumerator, AdapterEntry* adapter,
                         ItemList* adapterFormats) {
  IDirect3D9* direct3D = enumerator.direct3D;
  for (UINT f = 0; f < enumerator.allowedAdapterFormats->Size(); ++f) {
    const D3DFORMAT format = *static_cast<D3DFORMAT*>(enumerator.allowedAdapterFormats->ItemAt(f));
    const UINT modeCount = direct3D->GetAdapterModeCount(adapter->ordinal, format);
    for (UINT m = 0; m < modeCount; ++m) {
      D3DDISPLAYMODE mode = {};
      // A mode the runtime cannot describe is skipped rather than recorded half-filled.
      if (FAILED(direct3D->EnumAdapterModes(adapter->ordinal, format, m, &mode))) continue;
      if (!AcceptsMode(enumerator, mode)) continue;
      if (FAILED(adapter->displayModes->Append(&mode))) continue;
      if (!adapterFormats->Includes(&mode.Format)) adapterFormats->Append(&mode.Format);
    }
  }
}

}  // namespace

HRESULT DeviceEnumerator::EnumerateAdapters() {
  ItemList adapterFormats(ByValue, sizeof(D3DFORMAT));
  if (direct3D == nullptr) return E_FAIL;

  adapters = new (std::nothrow) ItemList(ByReference, 0);
  if (adapters == nullptr) return E_OUTOFMEMORY;
  allowedAdapterFormats = new (std::nothrow) ItemList(ByValue, sizeof(D3DFORMAT));
  if (allowedAdapterFormats == nullptr) return E_OUTOFMEMORY;
  for (const D3DFORMAT& format : kAllowedAdapterFormats) {
    const HRESULT hr = allowedAdapterFormats->Append(&format);
    if (FAILED(hr)) return hr;
  }

  const UINT adapterCount = direct3D->GetAdapterCount();
  for (UINT ordinal = 0; ordinal < adapterCount; ++ordinal) {
    AdapterEntry* adapter = new (std::nothrow) AdapterEntry;
    if (adapter == nullptr) return E_OUTOFMEMORY;
    adapter->displayModes = new (std::nothrow) ItemList(ByValue, sizeof(D3DDISPLAYMODE));
    adapter->devices = new (std::nothrow) ItemList(ByReference, 0);
    if (adapter->displayModes == nullptr || adapter->devices == nullptr) {
      delete adapter;
      return E_OUTOFMEMORY;
    }

    adapter->ordinal = ordinal;
    if (FAILED(direct3D->GetAdapterIdentifier(ordinal, 0, &adapter->identifier))) {
      std::memset(&adapter->identifier, 0, sizeof(adapter->identifier));
    }

    adapterFormats.MakeEmpty();
    CollectDisplayModes(*this, adapter, &adapterFormats);
    SortDisplayModes(adapter->displayModes);

    const HRESULT hr = EnumerateDeviceTypes(adapter, &adapterFormats);
    if (FAILED(hr)) {
      delete adapter;
      return hr;
    }

    // An adapter without a usable device type is dropped; so is a finished one that cannot be
    // appended for lack of memory.
    if (adapter->devices->Size() == 0 || FAILED(adapters->Append(adapter))) delete adapter;
  }
  return S_OK;
}
