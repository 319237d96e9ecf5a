#pragma once
// A scripted Direct3D 9 device and its surfaces: implement the real IDirect3DDevice9 and
// IDirect3DSurface9 interfaces, log every call (surface calls as "Surface.<method>") in the
// device's log, count references, and answer TestCooperativeLevel and Present from queues a
// test fills. Any call can be failed with FailCall. The test owns both; a reference count
// reaching 0 deletes nothing, so the test can look at everything afterwards.

#include <windows.h>
#include <d3d9.h>

#include <deque>
#include <memory>
#include <vector>

#include "tests/call_recorder.h"
#include "tests/fake_device_methods.h"
#include "tests/fake_direct3d9.h"

namespace fake {

class Device;

class Surface : public IDirect3DSurface9 {
 public:
  Surface(Device& owner, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool, ULONG references);

  // Makes the surface width x height in format again, every byte 0xCD (no pixel written).
  void Resize(UINT width, UINT height, D3DFORMAT format);
  ULONG References() const { return references; }
  // A reference the device hands out itself, not logged as a call.
  void Grant() { ++references; }
  bool Locked() const { return locked; }
  UINT Width() const { return description.Width; }
  UINT Height() const { return description.Height; }
  D3DFORMAT Format() const { return description.Format; }
  // Row y starts Pitch() bytes after row y - 1; the pitch is wider than the pixels, so a
  // writer that ignores it is caught.
  INT Pitch() const { return pitch; }
  DWORD Pixel(UINT x, UINT y) const;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IDirect3DResource9
  HRESULT STDMETHODCALLTYPE GetDevice(IDirect3DDevice9** device) override;
  HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, const void* data, DWORD size,
                                           DWORD flags) override;
  HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, void* data, DWORD* size) override;
  HRESULT STDMETHODCALLTYPE FreePrivateData(REFGUID guid) override;
  DWORD STDMETHODCALLTYPE SetPriority(DWORD priority) override;
  DWORD STDMETHODCALLTYPE GetPriority() override;
  void STDMETHODCALLTYPE PreLoad() override;
  D3DRESOURCETYPE STDMETHODCALLTYPE GetType() override;
  // IDirect3DSurface9
  HRESULT STDMETHODCALLTYPE GetContainer(REFIID riid, void** container) override;
  HRESULT STDMETHODCALLTYPE GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT STDMETHODCALLTYPE LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                     DWORD flags) override;
  HRESULT STDMETHODCALLTYPE UnlockRect() override;
  HRESULT STDMETHODCALLTYPE GetDC(HDC* dc) override;
  HRESULT STDMETHODCALLTYPE ReleaseDC(HDC dc) override;

 private:
  Device& owner;
  D3DSURFACE_DESC description = {};
  INT pitch = 0;
  std::vector<BYTE> bits;
  ULONG references;
  bool locked = false;
};

class Device : public UnexpectedDeviceMethods, public CallRecorder {
 public:
  Device();
  ~Device() override;

  // A CreateDevice answer for a fake runtime's machine: hands out this device with one
  // reference and the given present parameters.
  DeviceCreation Creator();

  ULONG References() const { return references; }
  unsigned Creations() const { return creations; }
  // Behaviour flags and present parameters of the last creation; parameters of the last reset.
  DWORD CreatedFlags() const { return createdFlags; }
  const D3DPRESENT_PARAMETERS& CreatedParameters() const { return createdParameters; }
  const D3DPRESENT_PARAMETERS& ResetParameters() const { return resetParameters; }
  Surface& BackBuffer() { return backBuffer; }
  // Every surface made by CreateOffscreenPlainSurface, in order.
  const std::vector<std::unique_ptr<Surface>>& OffscreenSurfaces() const { return offscreen; }
  // The surface and hot spot of the last successful SetCursorProperties.
  Surface* CursorSurface() const { return cursorSurface; }
  POINT CursorHotSpot() const { return cursorHotSpot; }
  bool CursorShown() const { return cursorShown; }

  D3DCAPS9 caps = {};  // what GetDeviceCaps answers
  // When set, a fullscreen creation or reset puts the device window over the top-left corner of
  // the screen at the back buffer's size, as a real device does.
  bool coversTheScreenWhenFullscreen = false;
  // Answers of TestCooperativeLevel and Present, taken from the front; D3D_OK once empty.
  std::deque<HRESULT> cooperativeLevels;
  std::deque<HRESULT> presentResults;

  HRESULT Unexpected(const char* method) override;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // The scripted part of IDirect3DDevice9.
  HRESULT STDMETHODCALLTYPE TestCooperativeLevel() override;
  HRESULT STDMETHODCALLTYPE GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT STDMETHODCALLTYPE SetCursorProperties(UINT hotSpotX, UINT hotSpotY,
                                                IDirect3DSurface9* bitmap) override;
  void STDMETHODCALLTYPE SetCursorPosition(int x, int y, DWORD flags) override;
  BOOL STDMETHODCALLTYPE ShowCursor(BOOL show) override;
  HRESULT STDMETHODCALLTYPE Reset(D3DPRESENT_PARAMETERS* parameters) override;
  HRESULT STDMETHODCALLTYPE Present(const RECT* sourceRect, const RECT* destRect,
                                    HWND destWindowOverride, const RGNDATA* dirtyRegion) override;
  HRESULT STDMETHODCALLTYPE GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                          IDirect3DSurface9** backBuffer) override;
  HRESULT STDMETHODCALLTYPE CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format,
                                                        D3DPOOL pool, IDirect3DSurface9** surface,
                                                        HANDLE* sharedHandle) override;

 private:
  HRESULT Create(DWORD flags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out);
  void TakeParameters(const D3DPRESENT_PARAMETERS& parameters);
  void CoverTheScreen(const D3DPRESENT_PARAMETERS& parameters) const;

  ULONG references = 0;
  unsigned creations = 0;
  DWORD createdFlags = 0;
  D3DPRESENT_PARAMETERS createdParameters = {};
  D3DPRESENT_PARAMETERS resetParameters = {};
  Surface backBuffer;
  std::vector<std::unique_ptr<Surface>> offscreen;
  Surface* cursorSurface = nullptr;
  POINT cursorHotSpot = {};
  bool cursorShown = false;
};

}  // namespace fake
