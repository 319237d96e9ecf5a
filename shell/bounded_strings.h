#pragma once

#include <windows.h>

#include <cstddef>

// Copies at most `capacity` characters of src into dest, zero-filling the rest as strncpy does,
// and always terminates at dest[capacity - 1]. E_INVALIDARG for a null pointer or a capacity
// below 1, with nothing written.
HRESULT CopyStringBounded(char* dest, const char* src, int capacity);

// Appends at most maxBytes bytes of src to the text in dest without splitting a double-byte
// character of the active code page, and terminates. Returns dest.
char* AppendStringBounded(char* dest, const char* src, size_t maxBytes);

// The same in a given code page.
char* AppendStringBoundedInCodePage(char* dest, const char* src, size_t maxBytes,
                                    UINT codePage);
