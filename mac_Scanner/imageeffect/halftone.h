// Threshold matrix and tone table of the black-and-white halftone.
#pragma once

#include <cstdint>

namespace imageeffect {

constexpr int kHalftoneSize = 128;

// 128 x 128 dispersed-dot threshold matrix: a pixel of value v is black when
// v < entry. Entries 1..255, each value 64 or 65 times.
const std::uint8_t* HalftoneMatrix();
// The same matrix with every entry above 253 lowered to 253, for the platforms
// (11, 13, 14, 15) whose engines print a 254/255 gray as white.
const std::uint8_t* HalftoneTable7578();
// Tone curve applied before the matrix at 299 dpi and below.
const std::uint8_t* HalftoneTone();

} // namespace imageeffect
