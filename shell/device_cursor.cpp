#include "shell/device_cursor.h"

#include <new>

#include "platform/icon_info.h"

namespace {

// Five rows of 16 bits; bits 15 down to 4 cover columns 0 to 11.
const WORD kWatermark[5] = {0xCCC0, 0xA2A0, 0xA4A0, 0xA2A0, 0xCCC0};
constexpr UINT kWatermarkWidth = 12;
constexpr UINT kWatermarkHeight = 5;

// Reads a bitmap's pixels as 32-bit values, bottom row first, into a new buffer of
// width x height values; null when the buffer or the device context cannot be had.
DWORD* ReadBitmapPixels(HDC screen, HBITMAP bitmap, UINT width, UINT height) {
  HDC memory = CreateCompatibleDC(screen);
  if (memory == nullptr) return nullptr;
  DWORD* pixels = new (std::nothrow) DWORD[static_cast<size_t>(width) * height];
  if (pixels != nullptr) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HGDIOBJ previous = SelectObject(memory, bitmap);
    GetDIBits(memory, bitmap, 0, height, pixels, &info, DIB_RGB_COLORS);
    SelectObject(memory, previous);
  }
  DeleteDC(memory);
  return pixels;
}

}  // namespace

HRESULT ApplyCursorToDevice(IDirect3DDevice9* device, HCURSOR cursor, bool addWatermark) {
  ICONINFO icon = {};
  if (!platform::getIconInfo(cursor, &icon)) return E_FAIL;

  HRESULT hr = E_FAIL;
  IDirect3DSurface9* surface = nullptr;
  DWORD* maskPixels = nullptr;
  DWORD* colorPixels = nullptr;
  HDC screen = nullptr;
  BITMAP mask = {};
  UINT width = 0, maskHeight = 0, height = 0;
  const bool monochrome = icon.hbmColor == nullptr;

  if (GetObjectA(icon.hbmMask, sizeof(mask), &mask) == 0) goto done;
  width = static_cast<UINT>(mask.bmWidth);
  maskHeight = static_cast<UINT>(mask.bmHeight);
  // A monochrome cursor's mask holds the AND mask above the XOR mask.
  height = monochrome ? maskHeight / 2 : maskHeight;

  hr = device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH,
                                           &surface, nullptr);
  if (FAILED(hr)) goto done;

  hr = E_FAIL;
  screen = GetDC(nullptr);
  maskPixels = ReadBitmapPixels(screen, icon.hbmMask, width, maskHeight);
  if (maskPixels == nullptr) goto done;
  if (!monochrome) {
    colorPixels = ReadBitmapPixels(screen, icon.hbmColor, width, height);
    if (colorPixels == nullptr) goto done;
  }

  {
    D3DLOCKED_RECT locked = {};
    hr = surface->LockRect(&locked, nullptr, 0);
    if (FAILED(hr)) goto done;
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
    surface->UnlockRect();
  }
  hr = device->SetCursorProperties(static_cast<UINT>(icon.xHotspot),
                                   static_cast<UINT>(icon.yHotspot), surface);
  if (SUCCEEDED(hr)) hr = S_OK;

done:
  if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
  if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
  if (screen != nullptr) ReleaseDC(nullptr, screen);
  delete[] maskPixels;
  delete[] colorPixels;
  if (surface != nullptr) surface->Release();
  return hr;
}
