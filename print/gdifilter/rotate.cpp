#include "print/gdifilter/rotate.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace gdi {
namespace {

// 64 x 64 pixel tiles keep the rows of both source and destination in cache
// while the columns are turned into rows.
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

std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void Store64(std::uint8_t* p, std::uint64_t v)
{
    std::memcpy(p, &v, 8);
}

// Turns the 8 x 8 pixel block whose top-left source pixel is (r0, c0).
// Loaded as eight 64-bit rows (byte j of x[i] = pixel (r0 + i, c0 + j) on this
// little-endian machine), transposed by swapping ever smaller off-diagonal
// blocks (4x4, then 2x2, then 1x1), so that byte i of x[j] = pixel (r0 + i, c0 + j).
// Destination row c0 + j takes the rows bottom-up: the byte-swapped x[j].
void TurnBlock8(const std::uint8_t* src, std::size_t w, std::uint8_t* dst, std::size_t h,
                std::size_t r0, std::size_t c0)
{
    std::uint64_t x[8];
    for (int i = 0; i < 8; ++i)
        x[i] = Load64(src + (r0 + i) * w + c0);
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t a = x[i], b = x[i + 4];
        x[i] = (a & 0x00000000FFFFFFFFull) | (b << 32);
        x[i + 4] = (a >> 32) | (b & 0xFFFFFFFF00000000ull);
    }
    constexpr std::uint64_t m2 = 0x0000FFFF0000FFFFull;
    for (int i : {0, 1, 4, 5}) {
        const std::uint64_t a = x[i], b = x[i + 2];
        x[i] = (a & m2) | ((b & m2) << 16);
        x[i + 2] = ((a >> 16) & m2) | (b & ~m2);
    }
    constexpr std::uint64_t m1 = 0x00FF00FF00FF00FFull;
    for (int i = 0; i < 8; i += 2) {
        const std::uint64_t a = x[i], b = x[i + 1];
        x[i] = (a & m1) | ((b & m1) << 8);
        x[i + 1] = ((a >> 8) & m1) | (b & ~m1);
    }
    const std::size_t k0 = h - 1 - (r0 + 7);
    for (int j = 0; j < 8; ++j)
        Store64(dst + (c0 + j) * h + k0, __builtin_bswap64(x[j]));
}

}  // namespace

int Rotate180(JobState& job, std::uint8_t* raster, int width, int height)
{
    (void)job;  // an in-place turn needs no memory, so it cannot fail once it starts
    if (!raster || width <= 0 || height <= 0)
        return 0;
    // Row r to row h - 1 - r with its bytes reversed is the whole buffer reversed.
    std::reverse(raster, raster + std::size_t(width) * std::size_t(height));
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
    std::uint8_t* dst = turned.data();
    // Destination row c, column k = source row h - 1 - k, column c. Whole 8 x 8
    // blocks go through TurnBlock8, the ragged right and bottom edges pixel by pixel.
    const std::size_t w8 = w / 8 * 8, h8 = h / 8 * 8;
    for (std::size_t r0 = 0; r0 < h8; r0 += kTile) {
        const std::size_t r1 = std::min(h8, r0 + kTile);
        for (std::size_t c0 = 0; c0 < w8; c0 += kTile) {
            const std::size_t c1 = std::min(w8, c0 + kTile);
            for (std::size_t r = r0; r < r1; r += 8)
                for (std::size_t c = c0; c < c1; c += 8)
                    TurnBlock8(raster, w, dst, h, r, c);
        }
    }
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* src = raster + r * w;
        const std::size_t k = h - 1 - r;
        for (std::size_t c = (r < h8 ? w8 : 0); c < w; ++c)
            dst[c * h + k] = src[c];
    }
    std::memcpy(raster, dst, turned.size());
    return 1;
}

}  // namespace gdi
