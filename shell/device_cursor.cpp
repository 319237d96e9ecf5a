#include "shell/device_cursor.h"

#include <new>

#include "platform/icon_info.h"

namespace {

// Five rows of 16 bits; bits 15 down to 4 cover columns 0 to 11.
const WORD kWatermark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};
constexpr UINT kWatermarkWidth = 12;
constexpr UINT kWatermarkHeight = 5;

// Owners of what the conversion takes: each gives its resource back when it goes out of
// scope, so every return path frees everything.
struct IconBitmaps {
  ICONINFO info = {};
  ~IconBitmaps() {
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
  }
};

struct ScreenDC {
  HDC dc = GetDC(nullptr);
  ~ScreenDC() {
    if (dc != nullptr) ReleaseDC(nullptr, dc);
  }
};

struct MemoryDC {
  explicit MemoryDC(HDC screen) : dc(CreateCompatibleDC(screen)) {}
  ~MemoryDC() {
    if (dc != nullptr) DeleteDC(dc);
  }
  HDC dc;
};

struct PixelBuffer {
  DWORD* pixels = nullptr;
  ~PixelBuffer() { delete[] pixels; }
};

struct SurfaceRef {
  IDirect3DSurface9* surface = nullptr;
  ~SurfaceRef() {
    if (surface != nullptr) surface->Release();
  }
};

// Reads a bitmap's pixels as 32-bit values, bottom row first, into a new buffer of
// width x height values. False when the buffer or the device context cannot be had, or when
// not every row could be read: a row left unread would reach the device uninitialised.
bool ReadBitmapPixels(HDC screen, HBITMAP bitmap, UINT width, UINT height, PixelBuffer* out) {
  MemoryDC memory(screen);
  if (memory.dc == nullptr) return false;
  out->pixels = new (std::nothrow) DWORD[static_cast<size_t>(width) * height];
  if (out->pixels == nullptr) return false;

  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = static_cast<LONG>(width);
  info.bmiHeader.biHeight = static_cast<LONG>(height);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HGDIOBJ previous = SelectObject(memory.dc, bitmap);
  const int rows = GetDIBits(memory.dc, bitmap, 0, height, out->pixels, &info, DIB_RGB_COLORS);
  SelectObject(memory.dc, previous);
  return rows == static_cast<int>(height);
}

// Writes the cursor image into the locked surface: the colour where the mask is clear,
// transparent where it is set, and the mark over the top-left corner when asked for.
void WritePixels(const D3DLOCKED_RECT& locked, const DWORD* maskPixels, const DWORD* colorPixels,
                 UINT width, UINT height, UINT maskHeight, bool addWatermark) {
  const bool monochrome = colorPixels == nullptr;
  for (UINT y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<DWORD*>(static_cast<BYTE*>(locked.pBits) +
                                         static_cast<size_t>(y) * locked.Pitch);
    for (UINT x = 0; x < width; ++x) {
      const DWORD color = monochrome ? maskPixels[width * (height - 1 - y) + x]
                                     : colorPixels[width * (height - 1 - y) + x];
      const DWORD maskValue = monochrome ? maskPixels[width * (maskHeight - 1 - y) + x]
                                         : maskPixels[width * (height - 1 - y) + x];
      DWORD pixel = maskValue == 0 ? (color | 0xFF000000) : 0;
      if (addWatermark && x < kWatermarkWidth && y < kWatermarkHeight &&
          (kWatermark[y] & (1u << (15 - x)))) {
        pixel |= 0xFF808080;
      }
      row[x] = pixel;
    }
  }
}

}  // namespace

HRESULT ApplyCursorToDevice(IDirect3DDevice9* device, HCURSOR cursor, bool addWatermark) {
  IconBitmaps icon;
  if (!platform::getIconInfo(cursor, &icon.info)) return E_FAIL;
  BITMAP mask = {};
  if (GetObjectA(icon.info.hbmMask, sizeof(mask), &mask) == 0) return E_FAIL;

  const bool monochrome = icon.info.hbmColor == nullptr;
  const auto width = static_cast<UINT>(mask.bmWidth);
  const auto maskHeight = static_cast<UINT>(mask.bmHeight);
  // A monochrome cursor's mask holds the AND mask above the XOR mask.
  const UINT height = monochrome ? maskHeight / 2 : maskHeight;

  SurfaceRef surface;
  HRESULT hr = device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8,
                                                   D3DPOOL_SCRATCH, &surface.surface, nullptr);
  if (FAILED(hr)) return hr;

  ScreenDC screen;
  PixelBuffer maskPixels, colorPixels;
  if (!ReadBitmapPixels(screen.dc, icon.info.hbmMask, width, maskHeight, &maskPixels)) {
    return E_FAIL;
  }
  if (!monochrome &&
      !ReadBitmapPixels(screen.dc, icon.info.hbmColor, width, height, &colorPixels)) {
    return E_FAIL;
  }

  D3DLOCKED_RECT locked = {};
  hr = surface.surface->LockRect(&locked, nullptr, 0);
  if (FAILED(hr)) return hr;
  WritePixels(locked, maskPixels.pixels, colorPixels.pixels, width, height, maskHeight,
              addWatermark);
  surface.surface->UnlockRect();

  hr = device->SetCursorProperties(static_cast<UINT>(icon.info.xHotspot),
                                   static_cast<UINT>(icon.info.yHotspot), surface.surface);
  return SUCCEEDED(hr) ? S_OK : hr;
}
