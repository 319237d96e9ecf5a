/*
 * Answers bit-count questions about Direct3D formats by scanning small constant tables, one for
 * each kind of bit. A format without a row gives 0 and so falls below any non-zero minimum.
 */
#include "enumeration/format_bits.h"

namespace {

struct FormatBits {
  D3DFORMAT format;
  UINT bits;
};

// The smallest channel decides the number: R5G6B5 has six green bits but counts as 5, and R3G3B2
// counts as 2 because of blue.
const FormatBits kColorBits[] = {
    {D3DFMT_R8G8B8, 8},    {D3DFMT_A8R8G8B8, 8},    {D3DFMT_X8R8G8B8, 8},
    {D3DFMT_R5G6B5, 5},    {D3DFMT_X1R5G5B5, 5},    {D3DFMT_A1R5G5B5, 5},
    {D3DFMT_A4R4G4B4, 4},  {D3DFMT_R3G3B2, 2},      {D3DFMT_A8R3G3B2, 2},
    {D3DFMT_X4R4G4B4, 4},  {D3DFMT_A2B10G10R10, 10}, {D3DFMT_A2R10G10B10, 10},
};

const FormatBits kAlphaBits[] = {
    {D3DFMT_A8R8G8B8, 8},    {D3DFMT_A1R5G5B5, 1},    {D3DFMT_A4R4G4B4, 4},
    {D3DFMT_A8R3G3B2, 8},    {D3DFMT_A2B10G10R10, 2}, {D3DFMT_A2R10G10B10, 2},
};

const FormatBits kDepthBits[] = {
    {D3DFMT_D16, 16}, {D3DFMT_D15S1, 15}, {D3DFMT_D24X8, 24},
    {D3DFMT_D24S8, 24}, {D3DFMT_D24X4S4, 24}, {D3DFMT_D32, 32},
};

// D16, D24X8 and D32 have no row here, so their stencil count is 0.
const FormatBits kStencilBits[] = {
    {D3DFMT_D15S1, 1}, {D3DFMT_D24S8, 8}, {D3DFMT_D24X4S4, 4},
};

template <size_t N>
UINT Lookup(const FormatBits (&table)[N], D3DFORMAT format) {
  for (const FormatBits& row : table) {
    if (row.format == format) return row.bits;
  }
  return 0;
}

}  // namespace

UINT ColorBitCount(D3DFORMAT format) { return Lookup(kColorBits, format); }
UINT AlphaBitCount(D3DFORMAT format) { return Lookup(kAlphaBits, format); }
UINT DepthBitCount(D3DFORMAT format) { return Lookup(kDepthBits, format); }
UINT StencilBitCount(D3DFORMAT format) { return Lookup(kStencilBits, format); }
