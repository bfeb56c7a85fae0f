// The built-in 8 × 8 bitmap font: all 256 glyphs of code page 437, eight row bytes each,
// top row first, the most significant bit the leftmost pixel.
#pragma once

#include <array>
#include <cstdint>

extern const std::array<std::array<uint8_t, 8>, 256> kFont8x8;
