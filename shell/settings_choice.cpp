/*
 * Searches the enumeration tree for the device and format combination to run with, once for
 * fullscreen and once for windowed mode. Both searches go through Walk, which offers candidates in
 * tree order while a visitor keeps the best so far and ends the walk on an ideal one. The winner's
 * pointers and the first entries of its option lists then go into the matching half of the
 * settings. Those pointers lead into the tree, so it must outlive their use.
 */
#include "shell/settings_choice.h"

#include "shell/app_error.h"

namespace {

// A null combo means that nothing has been found yet.
struct Choice {
  AdapterEntry* adapter = nullptr;
  DeviceEntry* device = nullptr;
  FormatCombo* combo = nullptr;
};

// Requiring both types admits no device, as each has a single type.
bool Admits(const DeviceEntry* device, bool requireHal, bool requireReference) {
  if (requireHal && device->deviceType != D3DDEVTYPE_HAL) return false;
  if (requireReference && device->deviceType != D3DDEVTYPE_REF) return false;
  return true;
}

bool IsHal(const FormatCombo* combo) { return combo->deviceType == D3DDEVTYPE_HAL; }

// Dereferences entry 0 without a test: the list must not be empty and must hold items of type T.
template <typename T>
T First(const ItemList* list) {
  return *static_cast<T*>(list->ItemAt(0));
}

// Calls visit(adapter, device, combo) in tree order for every admitted device type until it
// answers true (stop).
template <typename EnterAdapter, typename Visit>
void Walk(const DeviceEnumerator& enumerator, bool requireHal, bool requireReference,
          EnterAdapter enterAdapter, Visit visit) {
  if (enumerator.adapters == nullptr) return;
  for (UINT a = 0; a < enumerator.adapters->Size(); ++a) {
    auto* adapter = static_cast<AdapterEntry*>(enumerator.adapters->ItemAt(a));
    // Runs before the adapter's devices are visited, so the visitor can rely on what it sets up.
    enterAdapter(adapter);
    for (UINT d = 0; d < adapter->devices->Size(); ++d) {
      auto* device = static_cast<DeviceEntry*>(adapter->devices->ItemAt(d));
      if (!Admits(device, requireHal, requireReference)) continue;
      for (UINT c = 0; c < device->formatCombos->Size(); ++c) {
        if (visit(adapter, device, static_cast<FormatCombo*>(device->formatCombos->ItemAt(c)))) {
          return;
        }
      }
    }
  }
}

// The fullscreen mode: an exact desktop match, else the best of the desktop's size and refresh
// rate or width, else the first mode of the combination's format.
D3DDISPLAYMODE ChooseFullscreenMode(const AdapterEntry* adapter, D3DFORMAT format,
                                    const D3DDISPLAYMODE& desktop) {
  // Width 0 marks that nothing is chosen yet; the zeroed mode is returned when no mode has the
  // format.
  D3DDISPLAYMODE chosen = {};
  for (UINT m = 0; m < adapter->displayModes->Size(); ++m) {
    const auto& mode = *static_cast<const D3DDISPLAYMODE*>(adapter->displayModes->ItemAt(m));
    if (mode.Format != format) continue;
    const bool sameSize = mode.Width == desktop.Width && mode.Height == desktop.Height;
    if (sameSize && mode.RefreshRate == desktop.RefreshRate) {
      chosen = mode;
      break;
    }
    // For a desktop of 1024x768 at 85 Hz, the modes 640x480 at 60, 1024x768 at 75 and 1024x768 at
    // 85 are taken in turn: the first as a start, the second for its width, the third as the exact
    // match that ends the loop.
    if ((sameSize && mode.RefreshRate > chosen.RefreshRate) || mode.Width == desktop.Width ||
        chosen.Width == 0) {
      chosen = mode;
    }
  }
  return chosen;
}

// The first entry of each of the combination's lists, written into the half that
// `settings.windowed` selects; the depth/stencil format only when the application needs one.
void TakeFirstChoices(DeviceSettings& settings, const FormatCombo* combo, bool needsDepthBuffer) {
  if (needsDepthBuffer) {
    settings.SetCurrentDepthStencilFormat(First<D3DFORMAT>(combo->depthStencilFormats));
  }
  settings.SetCurrentMultisampleType(First<D3DMULTISAMPLE_TYPE>(combo->multisampleTypes));
  settings.SetCurrentMultisampleQuality(0);
  settings.SetCurrentVertexProcessing(First<VertexProcessingType>(combo->vertexProcessingTypes));
}

}  // namespace

bool PickWindowedSettings(const SettingsSearch& search, DeviceSettings& settings, bool requireHal,
                          bool requireReference) {
  D3DDISPLAYMODE desktop = {};
  search.direct3D->GetAdapterDisplayMode(0, &desktop);

  Choice best;
  Walk(search.enumerator, requireHal, requireReference, [](AdapterEntry*) {},
       [&](AdapterEntry* adapter, DeviceEntry* device, FormatCombo* combo) {
         // A window shares the desktop's display format, so combinations with another adapter
         // format are out.
         if (!combo->windowed || combo->adapterFormat != desktop.Format) return false;
         const bool halWithMatchingFormats =
             IsHal(combo) && combo->backBufferFormat == combo->adapterFormat;
         // The first candidate enters whatever its type, a HAL one displaces another type, and a
         // HAL one with equal formats displaces any other and ends the walk.
         if (best.combo == nullptr || (!IsHal(best.combo) && IsHal(combo)) ||
             halWithMatchingFormats) {
           best = Choice{adapter, device, combo};
         }
         return halWithMatchingFormats;
       });
  if (best.combo == nullptr) return false;

  const FormatCombo* combo = best.combo;
  settings.winAdapter = best.adapter;
  settings.winDevice = best.device;
  settings.winCombo = best.combo;
  // Set before TakeFirstChoices, whose setters write to the half this flag selects.
  settings.windowed = true;
  settings.winDisplayMode = desktop;
  settings.winClientWidth = search.clientRect.right - search.clientRect.left;
  settings.winClientHeight = search.clientRect.bottom - search.clientRect.top;
  TakeFirstChoices(settings, combo, search.enumerator.needsDepthBuffer);
  settings.winPresentInterval = First<UINT>(combo->presentIntervals);
  return true;
}

bool PickFullscreenSettings(const SettingsSearch& search, DeviceSettings& settings,
                            bool requireHal, bool requireReference) {
  D3DDISPLAYMODE adapterDesktop = {};
  D3DDISPLAYMODE bestDesktop = {};
  Choice best;
  Walk(
      search.enumerator, requireHal, requireReference,
      [&](AdapterEntry* adapter) {
        search.direct3D->GetAdapterDisplayMode(adapter->ordinal, &adapterDesktop);
      },
      [&](AdapterEntry* adapter, DeviceEntry* device, FormatCombo* combo) {
        if (combo->windowed) return false;
        const bool deskMatch = combo->adapterFormat == adapterDesktop.Format;
        const bool formatsMatch = combo->backBufferFormat == combo->adapterFormat;
        // Goes one step beyond the windowed test: a HAL combination in the desktop's format
        // displaces one in another format. On an X8R8G8B8 desktop, the HAL pairs of adapter and
        // back buffer format R5G6B5/R5G6B5, X8R8G8B8/A8R8G8B8 and X8R8G8B8/X8R8G8B8 replace each
        // other in turn, and the last ends the walk.
        const bool replace =
            best.combo == nullptr || (!IsHal(best.combo) && IsHal(combo)) ||
            (IsHal(combo) && deskMatch && best.combo->adapterFormat != adapterDesktop.Format) ||
            (IsHal(combo) && deskMatch && formatsMatch);
        if (!replace) return false;
        best = Choice{adapter, device, combo};
        // Kept with the winner, because adapterDesktop changes when the walk enters the next
        // adapter.
        bestDesktop = adapterDesktop;
        return IsHal(combo) && deskMatch && formatsMatch;
      });
  if (best.combo == nullptr) return false;

  const FormatCombo* combo = best.combo;
  settings.fullAdapter = best.adapter;
  settings.fullDevice = best.device;
  settings.fullCombo = best.combo;
  settings.windowed = false;
  settings.fullDisplayMode = ChooseFullscreenMode(best.adapter, combo->adapterFormat, bestDesktop);
  TakeFirstChoices(settings, combo, search.enumerator.needsDepthBuffer);
  settings.fullPresentInterval = D3DPRESENT_INTERVAL_DEFAULT;
  return true;
}

HRESULT ChooseInitialSettings(const SettingsSearch& search, DeviceSettings& settings,
                              bool startFullscreen) {
  // Each successful search sets the windowed flag, so running the windowed one last makes it the
  // default when both succeed. startFullscreen then turns the flag back, but only if a fullscreen
  // choice exists.
  const bool fullscreenFound = PickFullscreenSettings(search, settings, false, false);
  const bool windowedFound = PickWindowedSettings(search, settings, false, false);
  if (startFullscreen && fullscreenFound) settings.windowed = false;
  if (!windowedFound && fullscreenFound) settings.windowed = false;
  return fullscreenFound || windowedFound ? S_OK : NoCompatibleDevice;
}
