/*
 * Finds how many bits one pixel of a format takes, by a linear search of a constant table.
 */
#include "report_language/format_pixel_bits.h"

namespace {

struct FormatPixelBitsEntry {
  D3DFORMAT format;
  unsigned bits;
};

// Unused bits count too: D3DFMT_X1R5G5B5 has 15 bits of colour but takes 16.
const FormatPixelBitsEntry kFormatPixelBits[] = {
    {D3DFMT_R8G8B8, 24},       {D3DFMT_A8R8G8B8, 32},     {D3DFMT_X8R8G8B8, 32},
    {D3DFMT_R5G6B5, 16},       {D3DFMT_X1R5G5B5, 16},     {D3DFMT_A1R5G5B5, 16},
    {D3DFMT_A4R4G4B4, 16},     {D3DFMT_R3G3B2, 8},        {D3DFMT_A8, 8},
    {D3DFMT_A8R3G3B2, 16},     {D3DFMT_X4R4G4B4, 16},     {D3DFMT_A2B10G10R10, 32},
    {D3DFMT_A8B8G8R8, 32},     {D3DFMT_X8B8G8R8, 32},     {D3DFMT_G16R16, 32},
    {D3DFMT_A2R10G10B10, 32},  {D3DFMT_A16B16G16R16, 64}, {D3DFMT_A8P8, 16},
    {D3DFMT_P8, 8},            {D3DFMT_L8, 8},            {D3DFMT_A8L8, 16},
    {D3DFMT_A4L4, 8},          {D3DFMT_L16, 16},
};

}  // namespace

unsigned FormatPixelBits(D3DFORMAT format) {
  for (const FormatPixelBitsEntry& entry : kFormatPixelBits) {
    if (entry.format == format) return entry.bits;
  }
  // Formats such as D3DFMT_D24S8 and D3DFMT_DXT1 have no row and end here, so a caller that
  // divides by the result must check for 0.
  return 0;
}
