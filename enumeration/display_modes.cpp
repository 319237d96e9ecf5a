/*
 * Gathers an adapter's fullscreen modes in the allowed formats, keeps those that meet the
 * enumerator's minimums, and sorts a finished list. Collection also yields the formats from which
 * combinations are later built, so the enumerator's runtime pointer and allowed-format list must
 * be set before it runs.
 */
#include "enumeration/display_modes.h"

#include <algorithm>

#include "enumeration/format_bits.h"

namespace {

// Colour bits are counted per channel, so the default minimum of 5 admits R5G6B5. A format missing
// from the colour table counts as 0 and fails any higher minimum.
bool AcceptsMode(const DeviceEnumerator& enumerator, const D3DDISPLAYMODE& mode) {
  return mode.Width >= enumerator.minFullscreenWidth &&
         mode.Height >= enumerator.minFullscreenHeight &&
         ColorBitCount(mode.Format) >= enumerator.minColorBitCount;
}

template <typename T>
int CompareKey(T a, T b) {
  // Comparing avoids subtraction, which would wrap for UINT: 640 - 800 is a huge positive number,
  // not a negative one.
  return a > b ? 1 : (a < b ? -1 : 0);
}

}  // namespace

int CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  if (int c = CompareKey<UINT>(a.Width, b.Width)) return c;
  if (int c = CompareKey<UINT>(a.Height, b.Height)) return c;
  if (int c = CompareKey<INT>(static_cast<INT>(a.Format), static_cast<INT>(b.Format))) return c;
  return CompareKey<UINT>(a.RefreshRate, b.RefreshRate);
}

void SortDisplayModes(ItemList* modes) {
  if (modes->Size() == 0) return;
  // By-value entries lie side by side in the list's storage, so it can be sorted in place as a
  // plain array.
  auto* first = static_cast<D3DDISPLAYMODE*>(modes->ItemAt(0));
  std::sort(first, first + modes->Size(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
    return CompareDisplayModes(a, b) < 0;
  });
}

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
