// Quarter and half turns of an 8-bit page raster (one byte a pixel, rows of
// `width` bytes, no padding), in place. Both use one temporary buffer of the
// raster's size.
#pragma once

#include <cstdint>

#include "print/gdifilter/jobstate.h"

namespace gdi {

// Turns the raster by 180 degrees. 1 on success; 0 for no raster, a zero
// size, or when the buffer cannot be allocated (then "Rotate180() :: malloc
// memory Fail. \n" goes in front of the job's error text).
int Rotate180(JobState& job, std::uint8_t* raster, int width, int height);

// Turns the raster clockwise by 90 degrees: afterwards it is `height` bytes
// wide and `width` rows high, and the caller swaps its width and height.
// 0 for no raster, a zero size or no memory (the raster is then unchanged).
int Rotate90(std::uint8_t* raster, int width, int height);

}  // namespace gdi
