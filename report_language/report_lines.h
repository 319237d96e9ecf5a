#pragma once

#include <windows.h>
#include <d3d9.h>

#include <cstdio>

// Writes the words for a format at `end` (terminated) and returns the new end; returns `end`
// unchanged, writing nothing, for a format without words.
char* AppendFormatWords(char* end, D3DFORMAT format);

// One adapter line, newline included, from fields already fit for the report.
void WriteAdapterLine(FILE* report, UINT ordinal, const char* description, const char* driver,
                      const char* deviceName);

// The adapter block: one line per adapter whose identifier can be read, then an empty line.
void WriteAdapterList(FILE* report, IDirect3D9* direct3D);

// Composes one candidate line, newline included, into `line` of `size` characters (at most
// size - 1 of them, always terminated).
void ComposeCapsLine(char* line, size_t size, const D3DCAPS9* caps, DWORD behaviorFlags,
                     D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat);

constexpr size_t kCapsLineSize = 260;
