// The adapter walk: identifiers, usable fullscreen display modes and the display formats they
// give, then the device types of each adapter.
#include <cstring>
#include <new>

#include "enumeration/display_modes.h"
#include "enumeration/enumeration_records.h"

namespace {

const D3DFORMAT kAllowedAdapterFormats[] = {
    D3DFMT_X8R8G8B8, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A2R10G10B10,
};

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
