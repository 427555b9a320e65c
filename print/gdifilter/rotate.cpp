#include "print/gdifilter/rotate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace gdi {
namespace {

// 64 x 64 tiles keep the rows of both source and destination in cache while
// the columns are turned into rows.
constexpr int kTile = 64;

bool Allocate(std::vector<std::uint8_t>* buf, int width, int height)
{
    try {
        buf->resize(std::size_t(width) * std::size_t(height));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

}  // namespace

int Rotate180(JobState& job, std::uint8_t* raster, int width, int height)
{
    if (!raster || width <= 0 || height <= 0)
        return 0;
    std::vector<std::uint8_t> turned;
    if (!Allocate(&turned, width, height)) {
        PrependErrorText(job, "Rotate180() :: malloc memory Fail. \n");
        return 0;
    }
    const std::size_t w = std::size_t(width);
    for (int r = 0; r < height; ++r) {
        const std::uint8_t* src = raster + std::size_t(r) * w;
        std::uint8_t* dst = turned.data() + std::size_t(height - 1 - r) * w;
        std::reverse_copy(src, src + w, dst);
    }
    std::memcpy(raster, turned.data(), turned.size());
    return 1;
}

int Rotate90(std::uint8_t* raster, int width, int height)
{
    if (!raster || width <= 0 || height <= 0)
        return 0;
    std::vector<std::uint8_t> turned;
    if (!Allocate(&turned, width, height))
        return 0;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    // Destination row c, column k = source row h - 1 - k, column c.
    for (int r0 = 0; r0 < height; r0 += kTile) {
        const int r1 = std::min(height, r0 + kTile);
        for (int c0 = 0; c0 < width; c0 += kTile) {
            const int c1 = std::min(width, c0 + kTile);
            for (int r = r0; r < r1; ++r) {
                const std::uint8_t* src = raster + std::size_t(r) * w;
                const std::size_t k = h - 1 - std::size_t(r);
                for (int c = c0; c < c1; ++c)
                    turned[std::size_t(c) * h + k] = src[c];
            }
        }
    }
    std::memcpy(raster, turned.data(), turned.size());
    return 1;
}

}  // namespace gdi
