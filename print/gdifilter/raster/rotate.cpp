#include "print/gdifilter/raster/rotate.h"

#include "print/gdifilter/common/bandthreads.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace gdi {
namespace {

// 64 x 64 pixel tiles keep the rows of both source and destination in cache
// while the columns are turned into rows.
constexpr int kTile = 64;

std::uint64_t Load64(const std::uint8_t* p)
{
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
}

void Store64(std::uint8_t* p, std::uint64_t v) { std::memcpy(p, &v, 8); }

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

} // namespace

int Rotate180(std::uint8_t* raster, int width, int height)
{
    if (!raster || width <= 0 || height <= 0)
        return 0;
    // Row r to row h - 1 - r with its bytes reversed is the whole buffer
    // reversed: chunk [a, b) of the first half swaps with [n - b, n - a),
    // each chunk on its own (disjoint bytes, any thread).
    const std::size_t n = std::size_t(width) * std::size_t(height), half = n / 2;
    constexpr std::size_t kChunk = std::size_t(1) << 20;
    ForEachPart((half + kChunk - 1) / kChunk, 0, [&](std::size_t i) {
        const std::size_t a = i * kChunk, len = std::min(half, a + kChunk) - a;
        std::uint8_t* lo = raster + a;
        std::uint8_t* hiEnd = raster + (n - a); // lo[k] pairs with hiEnd[-1 - k]
        std::size_t k = 0;
        for (; k + 8 <= len; k += 8) {
            const std::uint64_t x = Load64(lo + k), y = Load64(hiEnd - k - 8);
            Store64(lo + k, __builtin_bswap64(y));
            Store64(hiEnd - k - 8, __builtin_bswap64(x));
        }
        for (; k < len; ++k)
            std::swap(lo[k], hiEnd[-1 - std::ptrdiff_t(k)]);
    });
    return 1;
}

int Rotate90Into(const std::uint8_t* raster, int width, int height, std::uint8_t* dst)
{
    if (!raster || !dst || width <= 0 || height <= 0)
        return 0;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    // Destination row c, column k = source row h - 1 - k, column c. Whole 8 x 8
    // blocks go through TurnBlock8, the ragged right and bottom edges pixel by
    // pixel. A band of source rows fills its own destination columns, so the
    // bands run on several threads.
    const std::size_t w8 = w / 8 * 8, h8 = h / 8 * 8;
    ForEachPart((h + kTile - 1) / kTile, 0, [&](std::size_t band) {
        const std::size_t r0 = band * kTile, r1 = std::min(h, r0 + kTile);
        for (std::size_t c0 = 0; c0 < w8; c0 += kTile) {
            const std::size_t c1 = std::min(w8, c0 + kTile);
            for (std::size_t r = r0; r < std::min(r1, h8); r += 8)
                for (std::size_t c = c0; c < c1; c += 8)
                    TurnBlock8(raster, w, dst, h, r, c);
        }
        for (std::size_t r = r0; r < r1; ++r) {
            const std::uint8_t* src = raster + r * w;
            const std::size_t k = h - 1 - r;
            for (std::size_t c = (r < h8 ? w8 : 0); c < w; ++c)
                dst[c * h + k] = src[c];
        }
    });
    return 1;
}

int Rotate90(std::uint8_t* raster, int width, int height)
{
    if (!raster || width <= 0 || height <= 0)
        return 0;
    const std::size_t w = std::size_t(width), h = std::size_t(height);
    // Uninitialised: every byte is written by the turn.
    std::unique_ptr<std::uint8_t[]> turned(new (std::nothrow) std::uint8_t[w * h]);
    if (!turned)
        return 0;
    Rotate90Into(raster, width, height, turned.get());
    ForEachRowBand(w, 64, 0, [&](std::size_t first, std::size_t end) {
        std::memcpy(raster + first * h, turned.get() + first * h, (end - first) * h);
    });
    return 1;
}

} // namespace gdi
