#pragma once
// A scripted Direct3D 9 runtime: implements the real IDirect3D9 interface from a machine
// description that a test builds in a few lines, logs every call with its arguments, counts
// references and lets a test make any call fail with a chosen HRESULT.

#include <windows.h>
#include <d3d9.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/call_recorder.h"

namespace fake {

D3DCAPS9 MakeCaps(UINT ordinal, D3DDEVTYPE type, DWORD devCaps = 0, DWORD presentIntervals = 0);

struct Adapter {
  D3DADAPTER_IDENTIFIER9 identifier = {};
  // The modes the runtime answers with when asked for a format; a mode's own Format may differ
  // from the format asked for.
  std::map<D3DFORMAT, std::vector<D3DDISPLAYMODE>> modesByFormat;
  // A count GetAdapterModeCount answers instead of the number of modes, as a broken runtime
  // may; EnumAdapterModes still knows only the modes above.
  std::map<D3DFORMAT, UINT> claimedModeCounts;
  D3DDISPLAYMODE desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
  std::map<D3DDEVTYPE, D3DCAPS9> devices;  // a type not listed has no capabilities

  Adapter& Named(const char* description, const char* driver = "fake.dll",
                 const char* deviceName = "\\\\.\\DISPLAY1");
  Adapter& Mode(UINT width, UINT height, UINT refreshRate, D3DFORMAT format);
  Adapter& ModeAnsweredFor(D3DFORMAT askedFormat, UINT width, UINT height, UINT refreshRate,
                           D3DFORMAT format);
  Adapter& Desktop(UINT width, UINT height, UINT refreshRate, D3DFORMAT format);
  Adapter& Device(D3DDEVTYPE type, DWORD devCaps = 0, DWORD presentIntervals = 0);
};

// How the runtime answers CreateDevice.
using DeviceCreation =
    std::function<HRESULT(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                          D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** device)>;

struct Machine {
  std::vector<Adapter> adapters;

  // Answers of the capability checks; every check succeeds by default, and only
  // D3DMULTISAMPLE_NONE is a usable multisample type, with one quality level.
  std::function<HRESULT(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                        D3DFORMAT backBufferFormat, BOOL windowed)>
      checkDeviceType;
  std::function<HRESULT(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat)>
      checkDeviceFormat;
  std::function<HRESULT(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                        D3DFORMAT renderTargetFormat, D3DFORMAT depthStencilFormat)>
      checkDepthStencilMatch;
  std::function<HRESULT(UINT adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat, BOOL windowed,
                        D3DMULTISAMPLE_TYPE multisampleType, DWORD* qualityLevels)>
      checkMultiSampleType;

  // Answers CreateDevice once a call was not failed by FailCall; without it every creation
  // fails with D3DERR_NOTAVAILABLE. A fake device's Creator() fits here.
  DeviceCreation createDevice;

  Adapter& AddAdapter(const char* description = "Fake Adapter");
};

// A machine with one adapter: HAL with hardware transform and lighting, the desktop at
// 1024x768 X8R8G8B8 and the modes 640x480 and 1024x768 in X8R8G8B8 and R5G6B5.
Machine TypicalMachine();

class Direct3D9 : public IDirect3D9, public CallRecorder {
 public:
  explicit Direct3D9(Machine machine);
  virtual ~Direct3D9();

  ULONG References() const { return references; }
  Machine& Description() { return machine; }

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // IDirect3D9
  HRESULT STDMETHODCALLTYPE RegisterSoftwareDevice(void* initializeFunction) noexcept override;
  UINT STDMETHODCALLTYPE GetAdapterCount() noexcept override;
  HRESULT STDMETHODCALLTYPE GetAdapterIdentifier(
      UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) noexcept override;
  UINT STDMETHODCALLTYPE GetAdapterModeCount(UINT adapter, D3DFORMAT format) noexcept override;
  HRESULT STDMETHODCALLTYPE EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode,
                                             D3DDISPLAYMODE* displayMode) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAdapterDisplayMode(UINT adapter,
                                                  D3DDISPLAYMODE* mode) noexcept override;
  HRESULT STDMETHODCALLTYPE CheckDeviceType(UINT adapter, D3DDEVTYPE type, D3DFORMAT displayFormat,
                                            D3DFORMAT backBufferFormat,
                                            BOOL windowed) noexcept override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormat(UINT adapter, D3DDEVTYPE type,
                                              D3DFORMAT adapterFormat, DWORD usage,
                                              D3DRESOURCETYPE resourceType,
                                              D3DFORMAT checkFormat) noexcept override;
  HRESULT STDMETHODCALLTYPE CheckDeviceMultiSampleType(UINT adapter, D3DDEVTYPE type,
                                                       D3DFORMAT surfaceFormat, BOOL windowed,
                                                       D3DMULTISAMPLE_TYPE multisampleType,
                                                       DWORD* qualityLevels) noexcept override;
  HRESULT STDMETHODCALLTYPE CheckDepthStencilMatch(UINT adapter, D3DDEVTYPE type,
                                                   D3DFORMAT adapterFormat,
                                                   D3DFORMAT renderTargetFormat,
                                                   D3DFORMAT depthStencilFormat) noexcept override;
  HRESULT STDMETHODCALLTYPE CheckDeviceFormatConversion(UINT adapter, D3DDEVTYPE type,
                                                        D3DFORMAT sourceFormat,
                                                        D3DFORMAT targetFormat) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(UINT adapter, D3DDEVTYPE type,
                                          D3DCAPS9* caps) noexcept override;
  HMONITOR STDMETHODCALLTYPE GetAdapterMonitor(UINT adapter) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow,
                                         DWORD behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                         IDirect3DDevice9** device) noexcept override;

 private:
  const Adapter* FindAdapter(UINT adapter) const;

  Machine machine;
  ULONG references = 1;
};

}  // namespace fake
