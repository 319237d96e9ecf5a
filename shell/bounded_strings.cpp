/*
 * Copies and appends C strings within a byte limit, always leaving them terminated.
 */
#include "shell/bounded_strings.h"

#include <cstring>

HRESULT CopyStringBounded(char* dest, const char* src, int capacity) {
  if (dest == nullptr || src == nullptr || capacity < 1) return E_INVALIDARG;
  std::strncpy(dest, src, static_cast<size_t>(capacity));
  // strncpy writes no terminator when src fills the capacity.
  dest[capacity - 1] = '\0';
  return S_OK;
}

char* AppendStringBounded(char* dest, const char* src, size_t maxBytes) {
  return AppendStringBoundedInCodePage(dest, src, maxBytes, CP_ACP);
}

char* AppendStringBoundedInCodePage(char* dest, const char* src, size_t maxBytes, UINT codePage) {
  char* end = dest + std::strlen(dest);
  size_t taken = 0;
  while (src[taken] != '\0') {
    // A lead byte counts with its trail byte: with one byte left, a two-byte character is dropped
    // whole.
    const size_t width =
        IsDBCSLeadByteEx(codePage, static_cast<BYTE>(src[taken])) && src[taken + 1] != '\0' ? 2 : 1;
    if (taken + width > maxBytes) break;
    taken += width;
  }
  std::memcpy(end, src, taken);
  end[taken] = '\0';
  return dest;
}
