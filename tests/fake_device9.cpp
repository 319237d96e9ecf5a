/*
 * Plays a Direct3D 9 device and its surfaces in memory, so that tests can script failures and
 * inspect the results. Calls such as Reset, Present and LockRect log through Record first and
 * return an injected failure before they touch the fake's state. Methods outside the script go to
 * Unexpected, which leaves a note and answers D3DERR_INVALIDCALL. Surfaces write into their
 * owner's log, so device and surface calls form one sequence. Creation and reset share the same
 * two steps: resize the back buffer, then cover the screen if asked to.
 */
#include "tests/fake_device9.h"

#include <cstring>
#include <string>

namespace fake {

namespace {

constexpr INT kPitchPadding = 12;  // bytes past each row's pixels

std::string SurfaceCall(const char* method) { return std::string("Surface.") + method; }

}  // namespace

// The owner is held by reference and must outlive the surface.
Surface::Surface(Device& owner, UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                 ULONG references)
    : owner(owner), references(references) {
  description.Type = D3DRTYPE_SURFACE;
  description.Pool = pool;
  Resize(width, height, format);
}

void Surface::Resize(UINT width, UINT height, D3DFORMAT format) {
  description.Width = width;
  description.Height = height;
  description.Format = format;
  // Each pixel takes 4 bytes whatever the format. A width of 10 gives 40 + 12 = 52 bytes per row,
  // and a height of 4 then needs 208 bytes.
  pitch = static_cast<INT>(width * 4) + kPitchPadding;
  // This may reallocate, so a pBits pointer from an earlier LockRect must not be used after a
  // resize.
  bits.assign(static_cast<size_t>(pitch) * height, 0xCD);
}

DWORD Surface::Pixel(UINT x, UINT y) const {
  DWORD pixel;
  // x and y must lie inside the surface. With a width of 10, pixel (3, 2) starts at 2 * 52 + 3 * 4
  // = 116. Copying the bytes avoids reading a DWORD through a BYTE pointer.
  std::memcpy(&pixel, &bits[static_cast<size_t>(y) * pitch + x * 4], sizeof(pixel));
  return pixel;
}

HRESULT STDMETHODCALLTYPE Surface::QueryInterface(REFIID, void** object) {
  owner.Record(SurfaceCall("QueryInterface").c_str());
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Surface::AddRef() {
  owner.Record(SurfaceCall("AddRef").c_str());
  return ++references;
}

ULONG STDMETHODCALLTYPE Surface::Release() {
  // Logs the surface's address, so a test can tell which surface was released.
  owner.Record(SurfaceCall("Release").c_str(), {Arg(this)});
  // Stops at 0, because one Release too many would otherwise wrap the unsigned count.
  return references == 0 ? 0 : --references;
}

HRESULT STDMETHODCALLTYPE Surface::GetDevice(IDirect3DDevice9**) {
  return owner.Unexpected("Surface.GetDevice");
}
HRESULT STDMETHODCALLTYPE Surface::SetPrivateData(REFGUID, const void*, DWORD, DWORD) {
  return owner.Unexpected("Surface.SetPrivateData");
}
HRESULT STDMETHODCALLTYPE Surface::GetPrivateData(REFGUID, void*, DWORD*) {
  return owner.Unexpected("Surface.GetPrivateData");
}
HRESULT STDMETHODCALLTYPE Surface::FreePrivateData(REFGUID) {
  return owner.Unexpected("Surface.FreePrivateData");
}
DWORD STDMETHODCALLTYPE Surface::SetPriority(DWORD) {
  // The return type cannot carry an HRESULT, so the note in the log is the only sign of the call.
  owner.Unexpected("Surface.SetPriority");
  return 0;
}
DWORD STDMETHODCALLTYPE Surface::GetPriority() {
  owner.Unexpected("Surface.GetPriority");
  return 0;
}
void STDMETHODCALLTYPE Surface::PreLoad() { owner.Unexpected("Surface.PreLoad"); }
D3DRESOURCETYPE STDMETHODCALLTYPE Surface::GetType() {
  owner.Record(SurfaceCall("GetType").c_str());
  return D3DRTYPE_SURFACE;
}
HRESULT STDMETHODCALLTYPE Surface::GetContainer(REFIID, void**) {
  return owner.Unexpected("Surface.GetContainer");
}

HRESULT STDMETHODCALLTYPE Surface::GetDesc(D3DSURFACE_DESC* desc) {
  const HRESULT hr = owner.Record(SurfaceCall("GetDesc").c_str(), {Arg(desc)});
  if (FAILED(hr)) return hr;
  *desc = description;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::LockRect(D3DLOCKED_RECT* lockedRect, const RECT* rect,
                                            DWORD flags) {
  const HRESULT hr = owner.Record(SurfaceCall("LockRect").c_str(), {Arg(rect), flags});
  if (FAILED(hr)) return hr;
  // Only one lock of the whole surface at a time is supported; the flags are logged but change
  // nothing.
  if (locked || rect != nullptr) return D3DERR_INVALIDCALL;
  locked = true;
  lockedRect->Pitch = pitch;
  // Points into the live storage, so Pixel sees the caller's writes at once, even before
  // UnlockRect.
  lockedRect->pBits = bits.data();
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::UnlockRect() {
  const HRESULT hr = owner.Record(SurfaceCall("UnlockRect").c_str());
  if (FAILED(hr)) return hr;
  if (!locked) return D3DERR_INVALIDCALL;
  locked = false;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Surface::GetDC(HDC*) { return owner.Unexpected("Surface.GetDC"); }
HRESULT STDMETHODCALLTYPE Surface::ReleaseDC(HDC) { return owner.Unexpected("Surface.ReleaseDC"); }

// The device passes itself while still under construction, which works because Surface only stores
// the reference. The back buffer is empty and unreferenced until Create sizes it and GetBackBuffer
// hands it out.
Device::Device() : backBuffer(*this, 0, 0, D3DFMT_UNKNOWN, D3DPOOL_DEFAULT, 0) {}

Device::~Device() = default;

DeviceCreation Device::Creator() {
  // The returned function captures this device, which must outlive any runtime that holds it.
  // Adapter, device type and focus window are ignored.
  return [this](UINT, D3DDEVTYPE, HWND, DWORD flags, D3DPRESENT_PARAMETERS* parameters,
                IDirect3DDevice9** out) { return Create(flags, parameters, out); };
}

HRESULT Device::Create(DWORD flags, D3DPRESENT_PARAMETERS* parameters, IDirect3DDevice9** out) {
  Note("Created");
  ++creations;
  // Set rather than incremented: another creation starts a new count, while `creations` keeps
  // adding up.
  references = 1;
  createdFlags = flags;
  createdParameters = *parameters;
  TakeParameters(*parameters);
  // SetWindowPos sends its messages before it returns, so the window procedure can run before the
  // caller has received the device pointer.
  CoverTheScreen(*parameters);
  *out = this;
  return D3D_OK;
}

void Device::TakeParameters(const D3DPRESENT_PARAMETERS& parameters) {
  // The same Surface object is reused, so pointers to it survive a reset while its contents are
  // refilled. Sizes are taken as passed: a width of 0 is not replaced by the window's width.
  backBuffer.Resize(parameters.BackBufferWidth, parameters.BackBufferHeight,
                    parameters.BackBufferFormat);
}

HRESULT Device::Unexpected(const char* method) {
  Note(std::string("unexpected:") + method);
  return D3DERR_INVALIDCALL;
}

HRESULT STDMETHODCALLTYPE Device::QueryInterface(REFIID, void** object) {
  Record("QueryInterface");
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE Device::AddRef() {
  Record("AddRef");
  return ++references;
}

ULONG STDMETHODCALLTYPE Device::Release() {
  Record("Release");
  return references == 0 ? 0 : --references;
}

HRESULT STDMETHODCALLTYPE Device::TestCooperativeLevel() {
  const HRESULT hr = Record("TestCooperativeLevel");
  // An injected failure returns before the queue is touched, so the scripted answers stay in place
  // for later calls.
  if (FAILED(hr)) return hr;
  if (cooperativeLevels.empty()) return D3D_OK;
  const HRESULT answer = cooperativeLevels.front();
  cooperativeLevels.pop_front();
  return answer;
}

HRESULT STDMETHODCALLTYPE Device::GetDeviceCaps(D3DCAPS9* out) {
  const HRESULT hr = Record("GetDeviceCaps", {Arg(out)});
  if (FAILED(hr)) return hr;
  *out = caps;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::SetCursorProperties(UINT hotSpotX, UINT hotSpotY,
                                                      IDirect3DSurface9* bitmap) {
  // The surface is remembered without adding a reference. Its pointer stays valid after the caller
  // releases it, because the device keeps its surfaces until it is destroyed.
  const HRESULT hr = Record("SetCursorProperties", {hotSpotX, hotSpotY, Arg(bitmap)});
  if (FAILED(hr)) return hr;
  // Every surface this device hands out is a fake::Surface.
  cursorSurface = static_cast<Surface*>(bitmap);
  cursorHotSpot = POINT{static_cast<LONG>(hotSpotX), static_cast<LONG>(hotSpotY)};
  return D3D_OK;
}

void STDMETHODCALLTYPE Device::SetCursorPosition(int x, int y, DWORD flags) {
  // Coordinates are sign-extended to 64 bits, so -1 is logged with all bits set and casts back to
  // -1.
  Record("SetCursorPosition", {static_cast<unsigned long long>(static_cast<long long>(x)),
                               static_cast<unsigned long long>(static_cast<long long>(y)), flags});
}

BOOL STDMETHODCALLTYPE Device::ShowCursor(BOOL show) {
  Record("ShowCursor", {static_cast<unsigned long long>(show)});
  const BOOL previous = cursorShown ? TRUE : FALSE;
  // Any nonzero value counts as shown; the return value is the state before this call.
  cursorShown = show != FALSE;
  return previous;
}

HRESULT STDMETHODCALLTYPE Device::Reset(D3DPRESENT_PARAMETERS* parameters) {
  const HRESULT hr = Record("Reset", {Arg(parameters)});
  // After a failed reset the back buffer, the window and the parameters of the last successful
  // reset are unchanged.
  if (FAILED(hr)) return hr;
  resetParameters = *parameters;
  TakeParameters(*parameters);
  CoverTheScreen(*parameters);
  return D3D_OK;
}

void Device::CoverTheScreen(const D3DPRESENT_PARAMETERS& parameters) const {
  if (!coversTheScreenWhenFullscreen || parameters.Windowed) return;
  // HWND_TOPMOST also leaves the window topmost until something changes that again.
  SetWindowPos(parameters.hDeviceWindow, HWND_TOPMOST, 0, 0,
               static_cast<int>(parameters.BackBufferWidth),
               static_cast<int>(parameters.BackBufferHeight), SWP_SHOWWINDOW);
}

HRESULT STDMETHODCALLTYPE Device::Present(const RECT* sourceRect, const RECT* destRect,
                                          HWND destWindowOverride, const RGNDATA* dirtyRegion) {
  const HRESULT hr = Record(
      "Present", {Arg(sourceRect), Arg(destRect), Arg(destWindowOverride), Arg(dirtyRegion)});
  if (FAILED(hr)) return hr;
  // Works like TestCooperativeLevel: with one queued result, the first Present returns it and the
  // second returns D3D_OK.
  if (presentResults.empty()) return D3D_OK;
  const HRESULT answer = presentResults.front();
  presentResults.pop_front();
  return answer;
}

HRESULT STDMETHODCALLTYPE Device::GetBackBuffer(UINT swapChain, UINT index, D3DBACKBUFFER_TYPE type,
                                                IDirect3DSurface9** out) {
  const HRESULT hr =
      Record("GetBackBuffer", {swapChain, index, static_cast<unsigned long long>(type), Arg(out)});
  *out = nullptr;
  if (FAILED(hr)) return hr;
  // There is one swap chain with one back buffer. For any other index the caller gets a null
  // pointer, already stored above, along with the error.
  if (swapChain != 0 || index != 0) return D3DERR_INVALIDCALL;
  // The caller owes one Release for this reference.
  backBuffer.Grant();
  *out = &backBuffer;
  return D3D_OK;
}

HRESULT STDMETHODCALLTYPE Device::CreateOffscreenPlainSurface(UINT width, UINT height,
                                                              D3DFORMAT format, D3DPOOL pool,
                                                              IDirect3DSurface9** out,
                                                              HANDLE* sharedHandle) {
  const HRESULT hr = Record("CreateOffscreenPlainSurface",
                            {width, height, static_cast<unsigned long long>(format),
                             static_cast<unsigned long long>(pool), Arg(out), Arg(sharedHandle)});
  *out = nullptr;
  if (FAILED(hr)) return hr;
  // Starts with the caller's one reference. Holding each surface by unique_ptr keeps its address
  // fixed while the vector grows.
  offscreen.push_back(std::make_unique<Surface>(*this, width, height, format, pool, 1));
  *out = offscreen.back().get();
  return D3D_OK;
}

}  // namespace fake
