#pragma once

// A need a program has of a device, as a person writes it ("vs>=2.0", "type=HAL",
// "backbuffer=A8R8G8B8"), and how one candidate line stands against it.

#include <cstdint>
#include <string>
#include <vector>

namespace requirements {

enum class RequirementKind : uint8_t {
  DeviceType,
  VertexProcessing,
  VertexShader,
  PixelShader,
  Streams,
  VertexShaderConst,
  DisplayFormat,
  BackBufferFormat,
  TextureSize,
  Mipmaps,
  NonPow2,
  NonSquare,
};

struct Requirement {
  RequirementKind kind = RequirementKind::DeviceType;
  // The value asked for: a device type, behaviour flags, a shader version as major << 8 |
  // minor, a count, a format, or a texture width (`first`) and height (`second`).
  uint32_t first = 0, second = 0;
  // The requirement as the table writes it back ("vs>=2.0", "display=X8R8G8B8"): the same
  // text for every spelling a person may use.
  std::string text;

  bool operator==(const Requirement& other) const {
    return kind == other.kind && first == other.first && second == other.second;
  }
};

using RequirementList = std::vector<Requirement>;

// How a candidate stands against one requirement. `Maybe`: the candidate's format words stand
// for several formats, one of which is the one asked for.
enum class Outcome : uint8_t { Missed, Maybe, Met };

}  // namespace requirements
