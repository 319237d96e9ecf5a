#pragma once

#include <windows.h>
#include <d3d9.h>

#include "enumeration/item_list.h"

enum VertexProcessingType : UINT {
  SOFTWARE_VP = 0,
  MIXED_VP = 1,
  HARDWARE_VP = 2,
  PURE_HARDWARE_VP = 3,
};

// Asked about every vertex-processing candidate; true accepts it.
using DeviceAcceptanceCallback = bool (*)(const D3DCAPS9* caps, VertexProcessingType type,
                                          D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);

struct DepthMultisampleConflict {
  D3DFORMAT depthStencilFormat;
  D3DMULTISAMPLE_TYPE multisampleType;
};

// One usable adapter format / back-buffer format / windowed combination of a device type.
// Owns its six lists.
struct FormatCombo {
  FormatCombo() = default;
  ~FormatCombo();
  FormatCombo(const FormatCombo&) = delete;
  FormatCombo& operator=(const FormatCombo&) = delete;

  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DFORMAT adapterFormat = D3DFMT_UNKNOWN;
  D3DFORMAT backBufferFormat = D3DFMT_UNKNOWN;
  bool windowed = false;
  ItemList* depthStencilFormats = nullptr;        // D3DFORMAT
  ItemList* multisampleTypes = nullptr;           // D3DMULTISAMPLE_TYPE, ascending
  ItemList* multisampleQualities = nullptr;       // UINT, parallel to multisampleTypes
  ItemList* depthMultisampleConflicts = nullptr;  // DepthMultisampleConflict
  ItemList* vertexProcessingTypes = nullptr;      // VertexProcessingType, in preference order
  ItemList* presentIntervals = nullptr;           // UINT, D3DPRESENT_INTERVAL_*
};

// One device type of an adapter. Owns formatCombos and every FormatCombo in it.
struct DeviceEntry {
  DeviceEntry();
  ~DeviceEntry();
  DeviceEntry(const DeviceEntry&) = delete;
  DeviceEntry& operator=(const DeviceEntry&) = delete;

  UINT adapterOrdinal = 0;
  D3DDEVTYPE deviceType = D3DDEVTYPE_HAL;
  D3DCAPS9 deviceCaps;
  ItemList* formatCombos = nullptr;  // FormatCombo*
};

// One display adapter. Owns displayModes, devices and every DeviceEntry in devices.
struct AdapterEntry {
  AdapterEntry();
  ~AdapterEntry();
  AdapterEntry(const AdapterEntry&) = delete;
  AdapterEntry& operator=(const AdapterEntry&) = delete;

  UINT ordinal = 0;
  D3DADAPTER_IDENTIFIER9 identifier;
  ItemList* displayModes = nullptr;  // D3DDISPLAYMODE, sorted by CompareDisplayModes
  ItemList* devices = nullptr;       // DeviceEntry*
};

// Builds and owns the tree of adapters, device types and format combinations, filtered by the
// requirements an application sets before EnumerateAdapters runs (once).
class DeviceEnumerator {
 public:
  DeviceEnumerator();
  ~DeviceEnumerator();
  DeviceEnumerator(const DeviceEnumerator&) = delete;
  DeviceEnumerator& operator=(const DeviceEnumerator&) = delete;

  void SetDirect3D(IDirect3D9* object) { direct3D = object; }

  HRESULT EnumerateAdapters();
  HRESULT EnumerateDeviceTypes(AdapterEntry* adapter, ItemList* adapterFormats);
  HRESULT EnumerateFormatCombos(DeviceEntry* device, ItemList* adapterFormats);

  void FillDepthStencilFormats(FormatCombo* combo);
  void FillMultisampleTypes(FormatCombo* combo);
  void FillDepthMultisampleConflicts(FormatCombo* combo);
  void FillVertexProcessingTypes(DeviceEntry* device, FormatCombo* combo);
  void FillPresentIntervals(DeviceEntry* device, FormatCombo* combo);

  // Borrowed, never released here. Its owner sets it back to null when it lets the object go,
  // even from inside the acceptance callback: the walk then ends with E_ABORT.
  IDirect3D9* direct3D;
  ItemList* adapters;                        // AdapterEntry*
  DeviceAcceptanceCallback acceptCallback;   // null accepts every candidate
  UINT minFullscreenWidth;
  UINT minFullscreenHeight;
  UINT minColorBitCount;
  UINT minAlphaBitCount;
  UINT minDepthBitCount;
  UINT minStencilBitCount;
  bool needsDepthBuffer;
  bool offersMixedVertexProcessing;
  bool windowedOnly;
  bool fullscreenOnly;
  ItemList* allowedAdapterFormats;           // D3DFORMAT

 private:
  void AskAboutVertexProcessing(DeviceEntry* device, FormatCombo* combo, VertexProcessingType type);
};
