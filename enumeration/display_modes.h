#pragma once
// The fullscreen display modes of an adapter: which are kept, and their order.

#include <windows.h>
#include <d3d9.h>

#include "enumeration/enumeration_records.h"

// Orders display modes by Width, Height, Format (signed), then RefreshRate: -1, 0 or +1.
int CompareDisplayModes(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b);

// Records the adapter's usable modes and collects their distinct formats in order of first
// appearance. An append that fails for lack of memory leaves the item out; a format is
// collected only with a mode recorded in it, so every fullscreen choice has a mode to use.
void CollectDisplayModes(const DeviceEnumerator& enumerator, AdapterEntry* adapter,
                         ItemList* adapterFormats);

// Puts a list of D3DDISPLAYMODE in CompareDisplayModes order.
void SortDisplayModes(ItemList* modes);
