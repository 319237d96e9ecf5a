/*
 * Answers Direct3D 9 calls from a Machine that a test describes with chained builder calls. The
 * interface methods first pass their name, and in most cases their arguments, to Record; where the
 * return type is an HRESULT, a failure from Record is returned before the description is
 * consulted. After that the answer comes from the adapter lists, from an optional callback in the
 * Machine or from a fixed default. The interface methods are noexcept, so an exception that leaves
 * a callback ends the process.
 */
#include "tests/fake_direct3d9.h"

#include <cstring>
#include <utility>

namespace fake {

namespace {

// Copies at most size - 1 characters and then ends the text itself, because strncpy adds no
// terminator when the source fills the space. With size 4, "abcdef" becomes "abc" plus the
// terminator. The size must be at least 1, or size - 1 wraps around.
void CopyText(char* dest, size_t size, const char* text) {
  std::strncpy(dest, text, size - 1);
  dest[size - 1] = '\0';
}

}  // namespace

// Capabilities not given here stay zero, so a test sees only the ones it asked for.
D3DCAPS9 MakeCaps(UINT ordinal, D3DDEVTYPE type, DWORD devCaps, DWORD presentIntervals) {
  D3DCAPS9 caps = {};
  caps.DeviceType = type;
  caps.AdapterOrdinal = ordinal;
  caps.DevCaps = devCaps;
  caps.PresentationIntervals = presentIntervals;
  return caps;
}

// The identifier fields are arrays inside the structure, so sizeof gives their full capacity and
// longer names are cut. Each call replaces all three texts: a second call with only a description
// puts driver and device name back to their defaults.
Adapter& Adapter::Named(const char* description, const char* driver, const char* deviceName) {
  CopyText(identifier.Description, sizeof(identifier.Description), description);
  CopyText(identifier.Driver, sizeof(identifier.Driver), driver);
  CopyText(identifier.DeviceName, sizeof(identifier.DeviceName), deviceName);
  return *this;
}

// The common case, where the runtime answers with the same format it was asked for.
Adapter& Adapter::Mode(UINT width, UINT height, UINT refreshRate, D3DFORMAT format) {
  return ModeAnsweredFor(format, width, height, refreshRate, format);
}

// Modes keep the order in which they are added, and that position is the index EnumAdapterModes
// takes. Duplicates are kept and counted twice.
Adapter& Adapter::ModeAnsweredFor(D3DFORMAT askedFormat, UINT width, UINT height, UINT refreshRate,
                                  D3DFORMAT format) {
  modesByFormat[askedFormat].push_back(D3DDISPLAYMODE{width, height, refreshRate, format});
  return *this;
}

// The desktop mode is separate from the mode lists, so it is not enumerated unless Mode adds it as
// well.
Adapter& Adapter::Desktop(UINT width, UINT height, UINT refreshRate, D3DFORMAT format) {
  desktopMode = D3DDISPLAYMODE{width, height, refreshRate, format};
  return *this;
}

// Describing the same type again replaces the earlier entry. The ordinal 0 is only a placeholder,
// since GetDeviceCaps fills in the ordinal it was asked about.
Adapter& Adapter::Device(D3DDEVTYPE type, DWORD devCaps, DWORD presentIntervals) {
  devices[type] = MakeCaps(0, type, devCaps, presentIntervals);
  return *this;
}

// The reference points into a vector, so the next AddAdapter call may move the adapters and leave
// it dangling. Finish one adapter's chain before adding another.
Adapter& Machine::AddAdapter(const char* description) {
  adapters.emplace_back();
  return adapters.back().Named(description);
}

Machine TypicalMachine() {
  Machine machine;
  // Each format gets its own list: for D3DFMT_R5G6B5, index 0 is 640x480 and index 1 is 1024x768.
  // No callback is set, so CreateDevice fails on this machine until a test supplies createDevice.
  machine.AddAdapter("Typical Adapter")
      .Desktop(1024, 768, 60, D3DFMT_X8R8G8B8)
      .Mode(640, 480, 60, D3DFMT_X8R8G8B8)
      .Mode(1024, 768, 60, D3DFMT_X8R8G8B8)
      .Mode(640, 480, 60, D3DFMT_R5G6B5)
      .Mode(1024, 768, 60, D3DFMT_R5G6B5)
      .Device(D3DDEVTYPE_HAL, D3DDEVCAPS_HWTRANSFORMANDLIGHT,
              D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE);
  return machine;
}

// Takes its own copy of the description, so later edits to the test's Machine have no effect here;
// change it through Description() instead.
Direct3D9::Direct3D9(Machine description) : machine(std::move(description)) {}

Direct3D9::~Direct3D9() = default;

// Turns an ordinal into an entry, or null when it is out of range. With two adapters, 0 and 1 are
// found and 2 gives null; with none, even the default adapter 0 is missing.
const Adapter* Direct3D9::FindAdapter(UINT adapter) const {
  return adapter < machine.adapters.size() ? &machine.adapters[adapter] : nullptr;
}

HRESULT STDMETHODCALLTYPE Direct3D9::QueryInterface(REFIID, void** object) noexcept {
  const HRESULT hr = Record("QueryInterface", {Arg(object)});
  *object = nullptr;
  // No interface id is matched, so a query ends in the scripted failure or E_NOINTERFACE and adds
  // no reference.
  return FAILED(hr) ? hr : E_NOINTERFACE;
}

// A scripted failure cannot be reported through a count, so Record's result is ignored. The count
// starts at 1 for the creator, so the first AddRef returns 2.
ULONG STDMETHODCALLTYPE Direct3D9::AddRef() noexcept {
  Record("AddRef", {});
  return ++references;
}

ULONG STDMETHODCALLTYPE Direct3D9::Release() noexcept {
  Record("Release", {});
  // The test owns the object, so a count reaching 0 does not delete it.
  return references == 0 ? 0 : --references;
}

HRESULT STDMETHODCALLTYPE Direct3D9::RegisterSoftwareDevice(void* initializeFunction) noexcept {
  const HRESULT hr = Record("RegisterSoftwareDevice", {Arg(initializeFunction)});
  // Succeeds never: without a scripted failure the answer is D3DERR_NOTAVAILABLE.
  return FAILED(hr) ? hr : D3DERR_NOTAVAILABLE;
}

UINT STDMETHODCALLTYPE Direct3D9::GetAdapterCount() noexcept {
  Record("GetAdapterCount", {});
  return static_cast<UINT>(machine.adapters.size());
}

HRESULT STDMETHODCALLTYPE Direct3D9::GetAdapterIdentifier(
    UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) noexcept {
  const HRESULT hr = Record("GetAdapterIdentifier", {adapter, flags, Arg(identifier)});
  if (FAILED(hr)) return hr;
  const Adapter* entry = FindAdapter(adapter);
  if (entry == nullptr) return D3DERR_INVALIDCALL;
  *identifier = entry->identifier;
  return hr;  // S_OK, or the success code a test asked for
}

UINT STDMETHODCALLTYPE Direct3D9::GetAdapterModeCount(UINT adapter, D3DFORMAT format) noexcept {
  Record("GetAdapterModeCount", {adapter, static_cast<unsigned long long>(format)});
  // An unknown adapter has no modes, and a count of 0 is the only way this return type can say so.
  const Adapter* entry = FindAdapter(adapter);
  if (entry == nullptr) return 0;
  const auto claimed = entry->claimedModeCounts.find(format);
  // A claimed count wins over the real list. With 5 claimed and 2 modes listed, the caller is told
  // 5, and EnumAdapterModes fails from index 2 on.
  if (claimed != entry->claimedModeCounts.end()) return claimed->second;
  const auto modes = entry->modesByFormat.find(format);
  return modes == entry->modesByFormat.end() ? 0 : static_cast<UINT>(modes->second.size());
}

HRESULT STDMETHODCALLTYPE Direct3D9::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                                      D3DDISPLAYMODE* displayMode) noexcept {
  const HRESULT hr = Record("EnumAdapterModes", {adapter, static_cast<unsigned long long>(format),
                                                 mode, Arg(displayMode)});
  if (FAILED(hr)) return hr;
  const Adapter* entry = FindAdapter(adapter);
  if (entry == nullptr) return D3DERR_INVALIDCALL;
  const auto modes = entry->modesByFormat.find(format);
  // The missing-list test has to come first, because modes->second must not be read from the end
  // iterator. Valid indexes run from 0 to size - 1.
  if (modes == entry->modesByFormat.end() || mode >= modes->second.size()) {
    return D3DERR_INVALIDCALL;
  }
  *displayMode = modes->second[mode];
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::GetAdapterDisplayMode(UINT adapter,
                                                           D3DDISPLAYMODE* mode) noexcept {
  const HRESULT hr = Record("GetAdapterDisplayMode", {adapter, Arg(mode)});
  if (FAILED(hr)) return hr;
  const Adapter* entry = FindAdapter(adapter);
  if (entry == nullptr) return D3DERR_INVALIDCALL;
  *mode = entry->desktopMode;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CheckDeviceType(UINT adapter, D3DDEVTYPE type,
                                                     D3DFORMAT displayFormat,
                                                     D3DFORMAT backBufferFormat,
                                                     BOOL windowed) noexcept {
  const HRESULT hr = Record("CheckDeviceType", {adapter, static_cast<unsigned long long>(type),
                                                static_cast<unsigned long long>(displayFormat),
                                                static_cast<unsigned long long>(backBufferFormat),
                                                static_cast<unsigned long long>(windowed)});
  if (FAILED(hr)) return hr;
  // An empty std::function tests as false and must not be called, hence the default. The adapter
  // ordinal is not checked against the machine, so a callback has to reject unknown adapters
  // itself.
  return machine.checkDeviceType
             ? machine.checkDeviceType(adapter, type, displayFormat, backBufferFormat, windowed)
             : D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type,
                                                       D3DFORMAT adapterFormat, DWORD usage,
                                                       D3DRESOURCETYPE resourceType,
                                                       D3DFORMAT checkFormat) noexcept {
  const HRESULT hr =
      Record("CheckDeviceFormat", {adapter, static_cast<unsigned long long>(type),
                                   static_cast<unsigned long long>(adapterFormat), usage,
                                   static_cast<unsigned long long>(resourceType),
                                   static_cast<unsigned long long>(checkFormat)});
  if (FAILED(hr)) return hr;
  return machine.checkDeviceFormat ? machine.checkDeviceFormat(adapter, type, adapterFormat, usage,
                                                               resourceType, checkFormat)
                                   : D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                                                D3DFORMAT surfaceFormat,
                                                                BOOL windowed,
                                                                D3DMULTISAMPLE_TYPE multisampleType,
                                                                DWORD* qualityLevels) noexcept {
  const HRESULT hr = Record(
      "CheckDeviceMultiSampleType",
      {adapter, static_cast<unsigned long long>(type),
       static_cast<unsigned long long>(surfaceFormat), static_cast<unsigned long long>(windowed),
       static_cast<unsigned long long>(multisampleType), Arg(qualityLevels)});
  if (FAILED(hr)) return hr;
  // A callback takes over the whole answer, including writing qualityLevels, which may be null.
  if (machine.checkMultiSampleType) {
    return machine.checkMultiSampleType(adapter, type, surfaceFormat, windowed, multisampleType,
                                        qualityLevels);
  }
  // Returns before the quality count is written, so an unsupported type leaves the caller's
  // variable unchanged.
  if (multisampleType != D3DMULTISAMPLE_NONE) return D3DERR_NOTAVAILABLE;
  if (qualityLevels != nullptr) *qualityLevels = 1;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type,
                                                            D3DFORMAT adapterFormat,
                                                            D3DFORMAT renderTargetFormat,
                                                            D3DFORMAT depthStencilFormat) noexcept {
  const HRESULT hr =
      Record("CheckDepthStencilMatch", {adapter, static_cast<unsigned long long>(type),
                                        static_cast<unsigned long long>(adapterFormat),
                                        static_cast<unsigned long long>(renderTargetFormat),
                                        static_cast<unsigned long long>(depthStencilFormat)});
  if (FAILED(hr)) return hr;
  return machine.checkDepthStencilMatch
             ? machine.checkDepthStencilMatch(adapter, type, adapterFormat, renderTargetFormat,
                                              depthStencilFormat)
             : D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type,
                                                                 D3DFORMAT sourceFormat,
                                                                 D3DFORMAT targetFormat) noexcept {
  const HRESULT hr =
      Record("CheckDeviceFormatConversion", {adapter, static_cast<unsigned long long>(type),
                                             static_cast<unsigned long long>(sourceFormat),
                                             static_cast<unsigned long long>(targetFormat)});
  // There is no callback for format conversion, so only a scripted failure can make this check
  // fail.
  return FAILED(hr) ? hr : D3D_OK;
}

HRESULT STDMETHODCALLTYPE Direct3D9::GetDeviceCaps(UINT adapter, D3DDEVTYPE type,
                                                   D3DCAPS9* caps) noexcept {
  const HRESULT hr =
      Record("GetDeviceCaps", {adapter, static_cast<unsigned long long>(type), Arg(caps)});
  if (FAILED(hr)) return hr;
  const Adapter* entry = FindAdapter(adapter);
  if (entry == nullptr) return D3DERR_INVALIDCALL;
  const auto device = entry->devices.find(type);
  // Separates two kinds of failure: an unknown adapter is an invalid call, while a known adapter
  // without this device type is merely not available.
  if (device == entry->devices.end()) return D3DERR_NOTAVAILABLE;
  *caps = device->second;
  // Overwrites the stored ordinal and type with the ones asked for. Device() stores ordinal 0, so
  // without this a query for adapter 1 would return capabilities labelled as adapter 0.
  caps->AdapterOrdinal = adapter;
  caps->DeviceType = type;
  return D3D_OK;
}

HMONITOR STDMETHODCALLTYPE Direct3D9::GetAdapterMonitor(UINT adapter) noexcept {
  Record("GetAdapterMonitor", {adapter});
  // Adapters are not tied to a real monitor, so the handle is null for known and unknown ordinals
  // alike.
  return nullptr;
}

HRESULT STDMETHODCALLTYPE Direct3D9::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                                  DWORD behaviorFlags,
                                                  D3DPRESENT_PARAMETERS* parameters,
                                                  IDirect3DDevice9** device) noexcept {
  const HRESULT hr =
      Record("CreateDevice", {adapter, static_cast<unsigned long long>(type), Arg(focusWindow),
                              behaviorFlags, Arg(parameters), Arg(device)});
  // Cleared before any return, so a failed creation does not leave an old pointer in the caller's
  // variable. The null test lets a call without an output pointer reach the failure paths.
  if (device != nullptr) *device = nullptr;
  if (FAILED(hr)) return hr;
  // Calling an empty std::function throws, which would end the process in this noexcept method.
  if (!machine.createDevice) return D3DERR_NOTAVAILABLE;
  // The callback gets the caller's own parameters and device pointers, so it can write back
  // changed values as well as the new device.
  return machine.createDevice(adapter, type, focusWindow, behaviorFlags, parameters, device);
}

}  // namespace fake
