#pragma once

// The candidate line as a sequence of pieces, shared by the composer and the reader.

#include <cstddef>
#include <cstdint>

namespace report_grammar {

enum class CapsField : uint8_t {
  Ordinal,
  VertexShaderMajor,
  VertexShaderMinor,
  PixelShaderMajor,
  PixelShaderMinor,
  DeviceType,
  VertexProcessing,
  MaxStreams,
  MaxVertexShaderConst,
  AdapterFormat,
  BackBufferFormat,
  Pow2,
  SquareOnly,
  Mipmap,
  MaxTextureWidth,
  MaxTextureHeight,
  End,
};

struct CapsPiece {
  const char* literal;  // written before the field
  CapsField field;
  const char* expected;  // what a reader expects in the field's place
};

extern const CapsPiece kCapsPieces[];
extern const size_t kCapsPiecesCount;

}  // namespace report_grammar
