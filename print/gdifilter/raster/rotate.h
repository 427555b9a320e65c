// Quarter and half turns of an 8-bit page raster (one byte a pixel, rows of
// `width` bytes, no padding), in place. The quarter turn uses one temporary
// buffer of the raster's size; the half turn needs none.
#pragma once

#include <cstdint>

namespace gdi {

// Turns the raster by 180 degrees (row r becomes row height - 1 - r with its
// bytes reversed: the whole buffer reversed). 1 on success; 0 for no raster or
// a zero size. An in-place turn needs no memory, so it cannot fail once it
// starts.
int Rotate180(std::uint8_t* raster, int width, int height);

// Turns the raster clockwise by 90 degrees: afterwards it is `height` bytes
// wide and `width` rows high, and the caller swaps its width and height.
// 0 for no raster, a zero size or no memory (the raster is then unchanged).
int Rotate90(std::uint8_t* raster, int width, int height);

// The same turn into dst (width x height bytes, not overlapping the raster),
// without the temporary buffer and the copy back. 0 for no raster or
// destination or a zero size.
int Rotate90Into(const std::uint8_t* raster, int width, int height, std::uint8_t* dst);

} // namespace gdi
