// Page-level reshaping: rotations, colour line layouts, gray conversion, the
// paper table, whole-page scaling and the BMP header. Pages are packed lines
// (no padding) unless stated; 1-bit lines hold ceil(width / 8) bytes with the
// leftmost pixel in bit 7.
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "mac_Scanner/imageeffect/ielog.h"
#if VX_SCANLIB_FULL
#include "mac_Scanner/imageeffect/imagescale.h"
#include "mac_Scanner/imageeffect/scalestrips.h"
#endif
#include "platform/base/endian.h"

namespace {

#if VX_SCANLIB_FULL
// This is 100 x 1024 x 1024. ScaleStrips always takes at least one line, so a line longer than
// this still forms a strip of its own.
constexpr std::uint64_t kStripLimit = 104857600; // bytes a scaling strip may hold
#endif
constexpr unsigned long kMaxUL = ~0ul;

// Makes v exactly n zero bytes and turns both ways in which assign can fail into false, so the
// callers can answer with a result code instead of an exception. Rotate180 relies on the zero
// fill, since it only sets white bits.
bool Alloc(std::vector<unsigned char>* v, std::uint64_t n)
{
    if (n > kMaxUL)
        return false;
    try {
        v->assign(static_cast<std::size_t>(n), 0);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
    return true;
}

// Pixel 10 is in byte 1, bit 5: 10 >> 3 is 1 and 7 - (10 & 7) is 5.
inline bool GetBit(const unsigned char* line, std::uint64_t x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1u;
}
// Sets bits and never clears them, so the target line must start out as zeros.
inline void SetBit(unsigned char* line, std::uint64_t x)
{
    line[x >> 3] |= static_cast<unsigned char>(0x80u >> (x & 7));
}

// Quarter turn of a packed page of h lines of w pixels of P bytes into dst
// (w lines of h pixels), in 64 x 64 tiles so that the source lines of a tile
// stay in cache while each destination line of the tile is written in order.
// ccw: output (y', x') = input (x', w - 1 - y'); cw: output (y', x') = input (h - 1 - x', y').
template <std::size_t P>
void RotateTiled(const unsigned char* src, unsigned char* dst, std::uint64_t h, std::uint64_t w,
                 bool ccw)
{
    constexpr std::uint64_t T = 64;
    const std::uint64_t dstPitch = h * P, srcPitch = w * P;
    for (std::uint64_t ty = 0; ty < h; ty += T) {
        // Tiles at the bottom and right edges are cut short: 100 lines make one tile of 64 and one
        // of 36.
        const std::uint64_t yEnd = std::min(h, ty + T);
        for (std::uint64_t tx = 0; tx < w; tx += T) {
            const std::uint64_t xEnd = std::min(w, tx + T);
            // A source column becomes a destination line, so each x of the tile fills one unbroken
            // run of one destination line while s steps down a whole source line per pixel.
            for (std::uint64_t x = tx; x < xEnd; ++x) {
                if (ccw) {
                    // Destination line w - 1 - x, columns ty .. yEnd - 1 from source lines ty ..
                    unsigned char* d = dst + (w - 1 - x) * dstPitch + ty * P;
                    const unsigned char* s = src + ty * srcPitch + x * P;
                    for (std::uint64_t y = ty; y < yEnd; ++y, d += P, s += srcPitch)
                        std::memcpy(d, s, P);
                } else {
                    // Destination line x, columns h - yEnd .. h - 1 - ty from source lines yEnd - 1
                    // down.
                    unsigned char* d = dst + x * dstPitch + (h - yEnd) * P;
                    const unsigned char* s = src + (yEnd - 1) * srcPitch + x * P;
                    // y runs one above the line being read, from yEnd to ty + 1, so the unsigned
                    // counter need not go below zero when ty is 0.
                    for (std::uint64_t y = yEnd; y > ty; --y, d += P, s -= srcPitch)
                        std::memcpy(d, s, P);
                }
            }
        }
    }
}

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
// 8-bit pages: 8 x 8 pixel blocks are turned in registers (eight 8-byte loads, a
// byte transpose, eight 8-byte stores) instead of 64 single-byte copies.
// Row i of the block is r[i], pixel j of it byte j (little-endian).
inline void Transpose8x8(std::uint64_t r[8])
{
    // Swaps the odd bytes of each even row with the even bytes of the row after it. t holds the
    // XOR of the two sides, and applying it to both exchanges them without a spare register. For
    // rows A B and C D, t is B ^ C, which leaves A C and B D.
    for (int a = 0; a < 8; a += 2) {
        const std::uint64_t t = ((r[a] >> 8) ^ r[a + 1]) & 0x00FF00FF00FF00FFull;
        r[a + 1] ^= t;
        r[a] ^= t << 8;
    }
    // The same exchange with 16-bit pairs between rows two apart. Rows 2, 3, 6 and 7 are the
    // partners and so are not listed as starting rows.
    for (int a : {0, 1, 4, 5}) {
        const std::uint64_t t = ((r[a] >> 16) ^ r[a + 2]) & 0x0000FFFF0000FFFFull;
        r[a + 2] ^= t;
        r[a] ^= t << 16;
    }
    // The last exchange swaps 32-bit halves between rows four apart. After it, byte i of r[j] is
    // what byte j of r[i] was on entry.
    for (int a = 0; a < 4; ++a) {
        const std::uint64_t t = ((r[a] >> 32) ^ r[a + 4]) & 0x00000000FFFFFFFFull;
        r[a + 4] ^= t;
        r[a] ^= t << 32;
    }
}

// Takes the place of the general template for one-byte pixels on little-endian machines and gives
// the same page. On other machines the general template handles 8-bit pages, so a change to the
// mapping must be made in both.
template <>
void RotateTiled<1>(const unsigned char* src, unsigned char* dst, std::uint64_t h, std::uint64_t w,
                    bool ccw)
{
    constexpr std::uint64_t T = 64;
    // Rounded down to multiples of 8: a width of 21 gives w8 = 16 and leaves 5 columns for the
    // loop at the end.
    const std::uint64_t h8 = h & ~std::uint64_t(7), w8 = w & ~std::uint64_t(7);
    for (std::uint64_t ty = 0; ty < h8; ty += T) {
        const std::uint64_t yEnd = std::min(h8, ty + T);
        for (std::uint64_t tx = 0; tx < w8; tx += T) {
            const std::uint64_t xEnd = std::min(w8, tx + T);
            for (std::uint64_t by = ty; by < yEnd; by += 8) {
                for (std::uint64_t bx = tx; bx < xEnd; bx += 8) {
                    std::uint64_t r[8];
                    // memcpy is used for the 8-byte loads because a line can start at any address.
                    for (int i = 0; i < 8; ++i)
                        std::memcpy(&r[i], src + (by + i) * w + bx, 8);
                    Transpose8x8(r); // r[j]: source column bx + j, lines by .. by + 7
                    for (int j = 0; j < 8; ++j) {
                        if (ccw) {
                            // Byte i of r[j] comes from line by + i, which is also its destination
                            // column, so the eight bytes are stored in the order they have.
                            std::memcpy(dst + (w - 1 - (bx + j)) * h + by, &r[j], 8);
                        } else {
                            const std::uint64_t v = __builtin_bswap64(r[j]);
                            std::memcpy(dst + (bx + j) * h + (h - 1 - (by + 7)), &v, 8);
                        }
                    }
                }
            }
        }
    }
    // The right columns and bottom lines outside the 8 x 8 grid, pixel by pixel.
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = y < h8 ? w8 : 0; x < w; ++x) {
            const unsigned char v = src[y * w + x];
            if (ccw)
                dst[(w - 1 - x) * h + y] = v;
            else
                dst[x * h + (h - 1 - y)] = v;
        }
    }
}
#endif

// Reversing the whole run of pixels is a half turn of a packed page, since index y * w + x becomes
// (h - 1 - y) * w + (w - 1 - x). The bytes within a pixel keep their order, and the middle pixel
// of an odd count stays put.
template <std::size_t P> void ReversePixels(unsigned char* data, std::uint64_t pixels)
{
    // With no pixels, pixels - 1 would wrap and b would point far outside the page.
    if (pixels < 2)
        return;
    unsigned char* a = data;
    unsigned char* b = data + (pixels - 1) * P;
    unsigned char tmp[P];
    for (; a < b; a += P, b -= P) {
        std::memcpy(tmp, a, P);
        std::memcpy(a, b, P);
        std::memcpy(b, tmp, P);
    }
}

} // namespace

// Works in 128 bits, so the product of two 64-bit sizes cannot wrap. Only 1-bit lines are rounded
// up: 10 pixels take 2 bytes at depth 1 and 30 at depth 24. The result is 0 for an empty page and
// also for a size beyond unsigned long, so callers that must tell these apart look at the height
// and width as well.
unsigned long CImageEffect::PackedBytes(unsigned long height, unsigned long width,
                                        unsigned char depth)
{
    const unsigned __int128 line = depth == 1 ? (static_cast<unsigned __int128>(width) + 7) / 8
                                              : static_cast<unsigned __int128>(width) * depth / 8;
    const unsigned __int128 total = line * height;
    return total > kMaxUL ? 0 : static_cast<unsigned long>(total);
}

// The room a buffer needs to hold the page in either orientation. It matters for 1-bit pages: 3
// lines of 16 pixels take 6 bytes, but turned they are 16 lines of 3 pixels and take 16.
unsigned long CImageEffect::RotatedBytes(unsigned long height, unsigned long width,
                                         unsigned char depth)
{
    return std::max(PackedBytes(height, width, depth), PackedBytes(width, height, depth));
}

// ---------------------------------------------------------------- rotations

int CImageEffect::Rotate180(unsigned long height, unsigned long width, unsigned char depth,
                            unsigned char* data)
{
    if (data == nullptr) {
        IeLog(m_log, "CImageEffect::Rotate180(): buf is NULL\n");
        return ERROR_NULL_Point;
    }
    const std::uint64_t h = height, w = width;
    if (depth == 1) {
        // Lines keep their ceil(w / 8) bytes; pixel x of line y goes to w - 1 - x
        // of line h - 1 - y. Padding bits of the result are 0.
        const std::uint64_t lb = (w + 7) / 8;
        std::vector<unsigned char> dst;
        // A size of 0 for a page that has pixels means that the byte count overflowed.
        if (PackedBytes(height, width, 1) == 0 && h * w != 0) {
            IeLog(m_log, "CImageEffect::Rotate180(): pDstBits is NULL\n");
            return ERROR_NULL_Point;
        }
        if (!Alloc(&dst, lb * h)) {
            IeLog(m_log, "CImageEffect::Rotate180(): pDstBits is NULL\n");
            return ERROR_NULL_Point;
        }
        for (std::uint64_t y = 0; y < h; ++y) {
            const unsigned char* s = data + y * lb;
            unsigned char* d = dst.data() + (h - 1 - y) * lb;
            // Pixels move one at a time because reversing whole bytes would be wrong unless w is a
            // multiple of 8. With w = 10, pixel 0 goes to pixel 9, which is byte 1, bit 6.
            for (std::uint64_t x = 0; x < w; ++x)
                if (GetBit(s, x))
                    SetBit(d, w - 1 - x);
        }
        // A half turn keeps the line length, so the result fits the caller's buffer exactly.
        std::memcpy(data, dst.data(), dst.size());
        return IE_SUCCESS;
    }
    // Packed pages of whole-byte pixels are turned in place as one run, without a work page.
    const std::uint64_t pixels = h * w;
    if (depth == 24) {
        ReversePixels<3>(data, pixels);
        return IE_SUCCESS;
    }
    if (depth == 32) {
        ReversePixels<4>(data, pixels);
        return IE_SUCCESS;
    }
    // At 8 bits a byte is a pixel, so reversing the bytes is the half turn. Depth 0 is treated as
    // 8.
    const std::uint64_t bytes = PackedBytes(height, width, depth == 0 ? 8 : depth);
    std::reverse(data, data + bytes);
    return IE_SUCCESS;
}

// Assumes that the buffer is no larger than the page itself. A 1-bit page that grows when turned
// is therefore refused; the overload with bufLen accepts it if the buffer has RotatedBytes of
// room.
int CImageEffect::Rotate90(unsigned long height, unsigned long width, unsigned char depth,
                           unsigned char* data)
{
    return Rotate90(height, width, depth, data, PackedBytes(height, width, depth));
}

// Has the same buffer limit as the short form of Rotate90.
int CImageEffect::Rotate270(unsigned long height, unsigned long width, unsigned char depth,
                            unsigned char* data)
{
    return Rotate270(height, width, depth, data, PackedBytes(height, width, depth));
}

namespace {

// Shared body of the two quarter turns. ccw: output (y', x') = input (x', w - 1 - y');
// otherwise output (y', x') = input (h - 1 - x', y').
int RotateQuarter(const vx::LogFn& m_log, const char* name, bool ccw, unsigned long height,
                  unsigned long width, unsigned char depth, unsigned char* data,
                  unsigned long bufLen)
{
    if (data == nullptr) {
        IeLog(m_log, "CImageEffect::%s(): buf is NULL\n", name);
        return ERROR_NULL_Point;
    }
    if (depth != 1 && depth != 8 && depth != 24 && depth != 32) {
        IeLog(m_log, "CImageEffect::%s(): depth %d unsupported\n", name, int(depth));
        return ERROR_ParameterInvalid;
    }
    const std::uint64_t h = height, w = width;
    const unsigned long inBytes = CImageEffect::PackedBytes(height, width, depth);
    // Height and width change places, which for 1-bit pages also changes the padding and so the
    // total.
    const unsigned long outBytes = CImageEffect::PackedBytes(width, height, depth);
    // Must come before the size test, which would take the 0 bytes of an empty page for an
    // overflow.
    if (h * w == 0)
        return IE_SUCCESS;
    if (inBytes == 0 || outBytes == 0 || outBytes > bufLen) {
        // A 1-bit page whose new lines need padding the buffer has no room for.
        IeLog(m_log, "CImageEffect::%s(): buffer of %lu bytes too small for %lu\n", name, bufLen,
              outBytes);
        return ERROR_ParameterInvalid;
    }
    // The work page: every byte is written for 8, 24 and 32 bits, so it is not
    // cleared first; the 1-bit page starts black (all bits 0).
    std::unique_ptr<unsigned char[]> work(new (std::nothrow) unsigned char[outBytes]);
    if (!work) {
        IeLog(m_log, "CImageEffect::%s(): pDstBits is NULL\n", name);
        return ERROR_NULL_Point;
    }
    auto map = [&](std::uint64_t y, std::uint64_t x, std::uint64_t* dy,
                   std::uint64_t* dx) { // 1 bit
        if (ccw) {
            *dy = w - 1 - x;
            *dx = y;
        } else {
            *dy = x;
            *dx = h - 1 - y;
        }
    };
    switch (depth) {
    case 8:
        RotateTiled<1>(data, work.get(), h, w, ccw);
        break;
    case 24:
        RotateTiled<3>(data, work.get(), h, w, ccw);
        break;
    case 32:
        RotateTiled<4>(data, work.get(), h, w, ccw);
        break;
    default: {
        // 1 bit: input lines of ceil(w / 8) bytes, output lines of ceil(h / 8)
        // bytes; the work page starts black and every white input bit is set.
        const std::uint64_t inLb = (w + 7) / 8, outLb = (h + 7) / 8;
        // The work page comes uninitialised from new, and SetBit only adds bits. Without the
        // clearing, black pixels and the padding at the line ends would hold leftover values.
        std::memset(work.get(), 0, outBytes);
        for (std::uint64_t y = 0; y < h; ++y) {
            const unsigned char* s = data + y * inLb;
            for (std::uint64_t x = 0; x < w; ++x) {
                if (!GetBit(s, x))
                    continue;
                std::uint64_t dy, dx;
                map(y, x, &dy, &dx);
                SetBit(work.get() + dy * outLb, dx);
            }
        }
        break;
    }
    }
    // outBytes was checked against bufLen above. The height and width came in by value, so the
    // caller has to swap its own copies after a successful turn.
    std::memcpy(data, work.get(), outBytes);
    return IE_SUCCESS;
}

} // namespace

// Turns counter-clockwise: the right edge of the page becomes its top line.
int CImageEffect::Rotate90(unsigned long height, unsigned long width, unsigned char depth,
                           unsigned char* data, unsigned long bufLen)
{
    return RotateQuarter(m_log, "Rotate90", true, height, width, depth, data, bufLen);
}

// Turns clockwise: the left edge, read from the bottom up, becomes the top line.
int CImageEffect::Rotate270(unsigned long height, unsigned long width, unsigned char depth,
                            unsigned char* data, unsigned long bufLen)
{
    return RotateQuarter(m_log, "Rotate270", false, height, width, depth, data, bufLen);
}

// ---------------------------------------------------------------- gray and line layouts

int CImageEffect::ConvertRGBtoGray(unsigned char* data, ImageInfo& info, unsigned long /*bufLen*/,
                                   unsigned long* outLen)
{
    if (data == nullptr || outLen == nullptr) {
        IeLog(m_log, "<--CImageEffect::ConvertRGBtoGray() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    // The second test makes sure that three bytes a pixel fit the line, which also guarantees that
    // the gray pitch worked out below is at least the width.
    if (info.BitsPerPixel != 24 || std::uint64_t(info.ImageWidth) * 3 > info.ImageLineBytes) {
        IeLog(m_log, "<--CImageEffect::ConvertRGBtoGray() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    // A third of the input pitch, rounded up, so padding shrinks along with the pixels. Lines of
    // 32 bytes with 10 pixels become lines of 11: ten gray values and one filler byte.
    const std::uint32_t outLb = (info.ImageLineBytes + 2) / 3;
    std::vector<unsigned char> work;
    if (!Alloc(&work, std::max<std::uint32_t>(outLb, 1))) {
        IeLog(m_log, "<--CImageEffect::ConvertRGBtoGray(convertBuff) with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
        const unsigned char* s = data + std::size_t(y) * info.ImageLineBytes;
        // Refilled for every line, so the bytes after the last pixel are white.
        std::fill(work.begin(), work.end(), 0xFF);
        // The first formula rounds to nearest: bytes 200, 100, 50 give (6000 + 5900 + 550 + 50) /
        // 100 = 125. The second weighs them 2, 4, 4 and drops the fraction, which makes 100 of the
        // same pixel.
        if (m_bIDscan == 0) {
            for (std::uint32_t x = 0; x < info.ImageWidth; ++x, s += 3)
                work[x] = static_cast<unsigned char>(
                    std::min(255u, (30u * s[0] + 59u * s[1] + 11u * s[2] + 50u) / 100u));
        } else {
            for (std::uint32_t x = 0; x < info.ImageWidth; ++x, s += 3)
                work[x] = static_cast<unsigned char>(
                    std::min(255u, (2u * s[0] + 4u * s[1] + 4u * s[2]) / 10u));
        }
        // Output line y ends before input line y + 1 starts (out pitch <= in pitch).
        std::memcpy(data + std::size_t(y) * outLb, work.data(), outLb);
    }
    // Updated only after the loop, which still needs the input pitch. On an error return info
    // keeps describing the colour block.
    info.ImageLineBytes = outLb;
    info.BitsPerPixel = 8;
    *outLen = static_cast<unsigned long>(std::uint64_t(outLb) * info.ImageHeight);
    return IE_SUCCESS;
}

int CImageEffect::ConvertBGRPackedData(unsigned int lineBytes, unsigned int totalBytes,
                                       unsigned char* data)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::convertBGRPackedData(ERROR_NULL_Point)\n");
        return ERROR_NULL_Point;
    }
    if (lineBytes == 0)
        return ERROR_ParameterInvalid;
    // Only whole lines are converted; bytes of an incomplete last line stay as they are.
    const unsigned int lines = totalBytes / lineBytes;
    for (unsigned int y = 0; y < lines; ++y) {
        unsigned char* p = data + std::size_t(y) * lineBytes;
        // Swapping the outer bytes turns B,G,R into R,G,B and back again, so a second call undoes
        // the first. With lines of 32 bytes, 10 pixels are swapped and the last 2 bytes are left
        // alone.
        for (unsigned int j = 0; j < lineBytes / 3; ++j, p += 3)
            std::swap(p[0], p[2]);
    }
    return IE_SUCCESS;
}

int CImageEffect::ConvertXRGBData(unsigned int lineBytes, unsigned int totalBytes,
                                  unsigned char* data, unsigned int* outLen)
{
    if (data == nullptr || outLen == nullptr) {
        IeLog(m_log, "<--CImageEffect::ConvertXRGBData() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    if (lineBytes == 0)
        return ERROR_ParameterInvalid;
    const unsigned int lines = totalBytes / lineBytes;
    // Bytes beyond the last whole group of four are dropped, so lines of 10 bytes hold 2 pixels
    // and come out as 6 bytes.
    const unsigned int pixels = lineBytes / 4;
    const std::size_t outLb = std::size_t(pixels) * 3;
    // Forward and in place: the three bytes written for a pixel never reach the
    // input bytes of a later pixel, and each pixel is read before it is written.
    for (unsigned int y = 0; y < lines; ++y) {
        const unsigned char* s = data + std::size_t(y) * lineBytes;
        unsigned char* d = data + y * outLb;
        for (unsigned int j = 0; j < pixels; ++j, s += 4, d += 3) {
            const unsigned char b0 = s[0], b1 = s[1], b2 = s[2];
            // The first three bytes come out in reverse order and the fourth is not copied: 10,
            // 20, 30, 40 becomes 30, 20, 10.
            d[0] = b2;
            d[1] = b1;
            d[2] = b0;
        }
    }
    *outLen = static_cast<unsigned int>(outLb * lines);
    return IE_SUCCESS;
}

namespace {
// Turns lines that hold three runs of w bytes, one run per colour, into lines of three-byte pixels
// of the same length. The two public methods differ only in the mirrored flag, which reverses the
// line and also changes the order in which the runs are taken.
int Deinterlace(const vx::LogFn& m_log, const char* name, unsigned int lineBytes,
                unsigned int totalBytes, unsigned char* data, bool mirrored)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_NULL_Point\n", name);
        return ERROR_NULL_Point;
    }
    if (lineBytes == 0)
        return ERROR_ParameterInvalid;
    // If lineBytes is not a multiple of 3, the last one or two bytes belong to no pixel and stay
    // unchanged.
    const unsigned int w = lineBytes / 3;
    std::vector<unsigned char> line;
    if (!Alloc(&line, std::max(lineBytes, 1u))) {
        IeLog(m_log, "<--CImageEffect::%s(convertBuff) with ERROR_NULL_Point\n", name);
        return ERROR_NULL_Point;
    }
    const unsigned int lines = totalBytes / lineBytes;
    for (unsigned int y = 0; y < lines; ++y) {
        unsigned char* p = data + std::size_t(y) * lineBytes;
        // The line is copied first because the pixels are written over the runs that are still
        // being read.
        std::memcpy(line.data(), p, lineBytes);
        const unsigned char* p0 = line.data();
        const unsigned char* p1 = p0 + w;
        const unsigned char* p2 = p1 + w;
        for (unsigned int j = 0; j < w; ++j) {
            // For w = 2 and the line a0 a1 b0 b1 c0 c1, the plain form gives b0 c0 a0 b1 c1 a1.
            // The mirrored form gives c1 a1 b1 c0 a0 b0.
            if (mirrored) {
                unsigned char* d = p + std::size_t(w - 1 - j) * 3;
                d[0] = p2[j];
                d[1] = p0[j];
                d[2] = p1[j];
            } else {
                unsigned char* d = p + std::size_t(j) * 3;
                d[0] = p1[j];
                d[1] = p2[j];
                d[2] = p0[j];
            }
        }
    }
    return IE_SUCCESS;
}
} // namespace

int CImageEffect::ConvertInterlaceData(unsigned int lineBytes, unsigned int totalBytes,
                                       unsigned char* data)
{
    return Deinterlace(m_log, "ConvertInterlaceData", lineBytes, totalBytes, data, false);
}

int CImageEffect::ConvertInterlaceMirroredData(unsigned int lineBytes, unsigned int totalBytes,
                                               unsigned char* data)
{
    return Deinterlace(m_log, "ConvertInterlaceMirroredData", lineBytes, totalBytes, data, true);
}

// ---------------------------------------------------------------- paper table

namespace {
struct PaperRow
{
    int code, width, height; // 1/100 mm
};
// Searched in this order; the last matching row wins.
constexpr PaperRow kPapers[] = {
    {1, 14800, 21000},   {2, 21000, 14800},  {11, 25700, 36400}, {3, 18200, 25700},
    {12, 25700, 18200},  {4, 29700, 43200},  {5, 21590, 27940},  {19, 27940, 21590},
    {7, 21590, 35560},   {8, 21590, 33020},  {9, 17600, 25000},  {13, 10500, 14800},
    {14, 14800, 10500},  {15, 13970, 21590}, {16, 21590, 13970}, {17, 18420, 26670},
    {30, 26670, 18420},  {18, 21000, 29700}, {10, 29700, 42000}, {20, 27940, 43200},
    {21, 27000, 39000},  {31, 19500, 27000}, {24, 27000, 19500}, {22, 18500, 26000},
    {23, 26000, 18500},  {25, 29700, 21000}, {27, 25000, 17600}, {28, 21600, 34300},
    {32, 12500, 17600},  {33, 17600, 12500}, {34, 12800, 18200}, {35, 18200, 12800},
    {57, 21000, 120000},
};
static_assert(sizeof(kPapers) / sizeof(kPapers[0]) == 33, "33 paper sizes");
} // namespace

int CImageEffect::GetPaperSize(int imageWidth, int imageHeight, int imageRes)
{
    // Guards the divisions below; 0 is also the answer when no paper fits, as no row uses it as a
    // code.
    if (imageRes <= 0)
        return 0;
    // An inch is 2540 hundredths of a millimetre. A page of 2480 x 3508 pixels at 300 dpi becomes
    // 20997 x 29701, which matches the row 21000 x 29700 and returns 18. The product is taken in
    // 64 bits so that large pixel counts do not overflow.
    const long long w = static_cast<long long>(imageWidth) * 2540 / imageRes;
    const long long h = static_cast<long long>(imageHeight) * 2540 / imageRes;
    int code = 0;
    // Both sides must be less than 2 mm off. Orientation counts, since width is compared only with
    // width, and the loop runs on after a match so that a later row can replace it.
    for (const PaperRow& r : kPapers)
        if (std::llabs(r.width - w) < 200 && std::llabs(r.height - h) < 200)
            code = r.code;
    return code;
}

int CImageEffect::GetPaperSize2(int code, int& width, int& height)
{
    const PaperRow* found = nullptr;
    for (const PaperRow& r : kPapers)
        if (r.code == code)
            found = &r;
    // Here 0 means success and 1 an unknown code, in which case width and height keep the caller's
    // values.
    if (found == nullptr)
        return 1;
    width = found->width;
    height = found->height;
    return 0;
}

// ---------------------------------------------------------------- whole-page scaling

#if VX_SCANLIB_FULL
namespace imageeffect {

// Scales the page as a series of strips, each passed to myScale as an image of its own and written
// right below the one before. Both heights and both widths must be non-zero, because they are
// divisors here; ScaleFullImage checks that, along with the channel count and the buffer sizes.
int ScaleStrips(const unsigned char* src, unsigned char* dst, unsigned char channels,
                unsigned int inWidth, unsigned int inHeight, unsigned int outWidth,
                unsigned int outHeight, std::uint64_t stripLimit, const vx::LogFn& m_log)
{
    const std::uint64_t inLb = std::uint64_t(channels) * inWidth;
    const std::uint64_t outLb = std::uint64_t(channels) * outWidth;
    const float yS = static_cast<float>(outHeight) / static_cast<float>(inHeight);
    const float xS = static_cast<float>(outWidth) / static_cast<float>(inWidth);
    std::uint64_t inDone = 0, outDone = 0, inOff = 0, outOff = 0;
    int rc = IE_SUCCESS;
    // With a limit of 1000 bytes and a gray page of 300 lines of 10 pixels kept at its size, each
    // pass takes 100 lines in and 100 out, so the loop runs three times.
    for (int i = 0; inDone < inHeight && outDone < outHeight; ++i) {
        const std::uint64_t outLeft = outHeight - outDone, inLeft = inHeight - inDone;
        // The output bytes still to be written; if they fit the limit, this strip may be the last
        // one.
        const std::uint64_t R = outLb * outLeft;
        std::uint64_t a, c;
        bool lastOut = false;
        if (R <= stripLimit) {
            c = R / outLb;
            a = static_cast<std::uint64_t>(static_cast<float>(c) / yS);
            lastOut = true;
        } else {
            a = static_cast<std::uint64_t>(static_cast<float>(stripLimit) / yS /
                                           static_cast<float>(outLb) / xS);
            c = static_cast<std::uint64_t>(static_cast<float>(a) * yS);
        }
        // The input side has to respect the limit too, which decides when a page is made smaller.
        // The input lines are cut to what fits and the output lines follow from them.
        if (a * inLb > stripLimit) {
            a = stripLimit / inLb;
            // When shrinking, the input count is worked back from the truncated output count so
            // that both sides cover the same part of the page. At half height, 101 lines give 50
            // output lines and then return to 100; the odd line is left for the next strip.
            c = static_cast<std::uint64_t>(static_cast<float>(a) * yS);
            if (yS < 1.0f)
                a = static_cast<std::uint64_t>(static_cast<float>(c) / yS);
            lastOut = false;
        }
        if (a > inLeft) {
            a = inLeft;
            c = static_cast<std::uint64_t>(static_cast<float>(inLeft) * yS);
        }
        // Mends of the strip rule: the strip that produces the last output lines
        // takes all the input that is left, and the strip that takes the last
        // input lines produces all the output that is left, so float rounding
        // neither drops the last input line nor leaves output lines unwritten;
        // every strip has at least one line on each side (no endless loop) and
        // never writes past the page.
        if (lastOut && inLeft * inLb <= stripLimit) {
            a = inLeft;
            c = outLeft;
        }
        // The lower bound applies when rounding gave 0 lines. The loop condition makes sure that
        // inLeft and outLeft are at least 1, so the range is valid.
        a = std::clamp<std::uint64_t>(a, 1, inLeft);
        if (a == inLeft)
            c = outLeft;
        c = std::clamp<std::uint64_t>(c, 1, outLeft);

        MY_SCALE_IMG_INFO s;
        s.inHeight = static_cast<std::uint32_t>(a);
        s.inWidth = inWidth;
        s.inChannels = channels;
        s.colorMode = channels == 3 ? 1 : 0;
        s.inDataLineByte = static_cast<std::uint32_t>(inLb);
        s.inDataSize = static_cast<std::uint32_t>(a * inLb);
        s.outHeight = static_cast<std::uint32_t>(c);
        s.outWidth = outWidth;
        s.outDataLineByte = static_cast<std::uint32_t>(outLb);
        s.outDataSize = static_cast<std::uint32_t>(c * outLb);
        // The cast only suits the parameter type, as myScale reads its source and does not write
        // to it.
        const int ret = myScale(const_cast<unsigned char*>(src) + inOff, dst + outOff, &s);
        IeLog(m_log, "CImageEffect::ScaleFullImage: myScale(i=%d)(ret=%d) end ......\n", i, ret);
        // The offsets move by exactly the lines handed over, so the strips neither overlap nor
        // leave gaps in either page.
        inDone += a;
        outDone += c;
        inOff += a * inLb;
        outOff += c * outLb;
        IeLog(m_log,
              "CImageEffect::ScaleFullImage: inLinesCnt=%d, OutLinesCnt=%d, inDataOffset=%d, "
              "outDataOffset=%d\n",
              int(inDone), int(outDone), int(inOff), int(outOff));
        if (ret != 0) {
            // A failed strip fails the page, whichever strip it was.
            rc = ERROR_DocumentAlgorithm;
            // The strips finished before the failure remain in dst.
            break;
        }
    }
    return rc;
}

} // namespace imageeffect

int CImageEffect::ScaleFullImage(unsigned char* src, unsigned long srcLen, unsigned char* dst,
                                 unsigned long* dstLen, unsigned char channels,
                                 unsigned int inWidth, unsigned int inHeight, unsigned int outWidth,
                                 unsigned int outHeight)
{
    if (src == nullptr || dst == nullptr || dstLen == nullptr) {
        IeLog(m_log, "<--CImageEffect::ScaleFullImage() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    if (channels != 1 && channels != 3) {
        IeLog(m_log, "<--CImageEffect::ScaleFullImage() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    const std::uint64_t inLb = std::uint64_t(channels) * inWidth;
    const std::uint64_t outLb = std::uint64_t(channels) * outWidth;
    // dstLen is read as the capacity of dst and is not changed, so the caller works out the size
    // of the result itself.
    if (inLb * inHeight > srcLen || outLb * outHeight > *dstLen) {
        IeLog(m_log, "<--CImageEffect::ScaleFullImage() with ERROR_NoEnoughMemory\n");
        return ERROR_NoEnoughMemory;
    }
    // An empty side counts as success and leaves dst untouched. It has to be caught here because
    // ScaleStrips divides by the input and output sizes.
    if (inHeight == 0 || outHeight == 0 || inWidth == 0 || outWidth == 0)
        return IE_SUCCESS;
    // The strip descriptor stores line lengths in 32 bits, and a longer line would be cut short
    // there.
    if (inLb > 0xffffffffu || outLb > 0xffffffffu)
        return ERROR_ParameterInvalid;

    return imageeffect::ScaleStrips(src, dst, channels, inWidth, inHeight, outWidth, outHeight,
                                    kStripLimit, m_log);
}

#else // the second build: nearest neighbour, no document-image library

int CImageEffect::ScaleFullImage(unsigned char* src, unsigned long srcLen, unsigned char* dst,
                                 unsigned long* dstLen, unsigned char channels,
                                 unsigned int inWidth, unsigned int inHeight, unsigned int outWidth,
                                 unsigned int outHeight)
{
    IeLog(m_log, "-->CImageEffect::ScaleFullImage()\n");
    if (src == nullptr || dst == nullptr || dstLen == nullptr) {
        IeLog(m_log, "<--CImageEffect::ScaleFullImage() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    // Three bytes a pixel are copied as one pixel; any other count copies
    // one byte a pixel. The sizes are checked in 64 bits (a product that
    // passes 32 bits is no smaller a page).
    const std::uint64_t bytesPP = channels == 3 ? 3 : 1;
    if (std::uint64_t(channels) * inWidth * inHeight > srcLen ||
        std::uint64_t(channels) * outWidth * outHeight > *dstLen) {
        IeLog(m_log, "<--CImageEffect::ScaleFullImage() with ERROR_NoEnoughMemory\n");
        return ERROR_NoEnoughMemory;
    }
    if (outWidth == 0 || outHeight == 0 || inWidth == 0 || inHeight == 0)
        return IE_SUCCESS;
    // Source pixels per output pixel: going from 100 to 50 columns gives 2.0, so output column 10
    // is taken from source column 20.
    const float fx = static_cast<float>(inWidth) / static_cast<float>(outWidth);
    const float fy = static_cast<float>(inHeight) / static_cast<float>(outHeight);
    for (std::uint64_t i = 0; i < outHeight; ++i) {
        // Float rounding never takes a row or column past the source's last.
        const std::uint64_t sy = std::min<std::uint64_t>(
            static_cast<std::uint64_t>(static_cast<float>(i) * fy), inHeight - 1);
        // Lines are packed on both sides, so a row starts at its index times width times bytes per
        // pixel.
        const unsigned char* srcRow = src + sy * inWidth * bytesPP;
        unsigned char* dstRow = dst + i * outWidth * bytesPP;
        for (std::uint64_t j = 0; j < outWidth; ++j) {
            const std::uint64_t sx = std::min<std::uint64_t>(
                static_cast<std::uint64_t>(static_cast<float>(j) * fx), inWidth - 1);
            std::memcpy(dstRow + j * bytesPP, srcRow + sx * bytesPP, bytesPP);
        }
    }
    return IE_SUCCESS;
}

#endif

// ---------------------------------------------------------------- BMP header, memory

int CImageEffect::GetBMPheader(int width, int height, int bitsPerPixel, int dpi, char* buf,
                               unsigned int bufSize, unsigned int* headerSize)
{
    // 8-bit images get 256 palette entries, lower depths get 2 and higher ones none. With 54 bytes
    // for the two fixed headers and 4 for each entry, the header is 1078, 62 or 54 bytes long.
    const unsigned int entries = bitsPerPixel == 8 ? 256 : bitsPerPixel < 8 ? 2 : 0;
    const unsigned int size = 54 + entries * 4;
    // The result is 1 for success and 0 for failure, unlike the IE_SUCCESS convention of the other
    // methods.
    if (buf == nullptr || bufSize < size) {
        std::printf("ulHeaderSize > nBufferSize\n");
        return 0;
    }
    // Little-endian fields; a negative height marks top-down rows.
    const std::uint64_t imageSize =
        std::uint64_t(std::max(height, 0)) *
        ((std::uint64_t(std::max(bitsPerPixel, 0)) * std::uint64_t(std::max(width, 0)) + 31) / 32) *
        4;
    // Converts dots per inch to pixels per metre, so 300 becomes 11812. The clamp comes before the
    // cast because converting a double that does not fit the integer type is undefined.
    const std::uint32_t ppm = static_cast<std::uint32_t>(
        static_cast<std::int32_t>(std::clamp(dpi * 39.374, -2147483648.0, 2147483647.0)));
    unsigned char* p = reinterpret_cast<unsigned char*>(buf);
    std::memset(p, 0, size);
    p[0] = 'B';
    p[1] = 'M';
    vx::PutLE32(p + 2, static_cast<std::uint32_t>(size + imageSize));
    vx::PutLE32(p + 6, 0);
    // The pixels follow the palette directly, so their offset equals the header size.
    vx::PutLE32(p + 10, size);
    // The length of the second header, which starts at this field.
    vx::PutLE32(p + 14, 40);
    vx::PutLE32(p + 18, static_cast<std::uint32_t>(width));
    // Negated in 64 bits, because the smallest int has no positive counterpart in 32.
    vx::PutLE32(p + 22, static_cast<std::uint32_t>(-static_cast<std::int64_t>(height)));
    vx::PutLE16(p + 26, 1);
    vx::PutLE16(p + 28, static_cast<std::uint32_t>(bitsPerPixel));
    vx::PutLE32(p + 30, 0);
    // Counts rows padded to four bytes: 10 pixels of 24 bits are 30 bytes, stored as 32. The
    // caller has to write its rows with that padding for the sizes to be right.
    vx::PutLE32(p + 34, static_cast<std::uint32_t>(imageSize));
    vx::PutLE32(p + 38, ppm);
    vx::PutLE32(p + 42, ppm);
    vx::PutLE32(p + 46, entries);
    vx::PutLE32(p + 50, 0);
    for (unsigned int i = 0; i < entries; ++i) {
        // Spreads the entries evenly from black to white. With 256 entries each index is its own
        // gray level; with 2 they are 0 and 255, so a 1 bit shows as white.
        const unsigned char g = static_cast<unsigned char>(i * 255 / (entries - 1));
        unsigned char* e = p + 54 + i * 4;
        e[0] = e[1] = e[2] = g;
        e[3] = 0;
    }
    if (headerSize != nullptr)
        *headerSize = size;
    return 1;
}

// The buffer must come from malloc or a related call, as it is released with free; null is
// allowed.
void CImageEffect::ClearMemoryWithFree(unsigned char* buf, unsigned int /*len*/) { std::free(buf); }

// The buffer must come from new[], and len must not exceed its size, since every one of the len
// bytes is overwritten twice before the release.
void CImageEffect::ClearMemoryWithDelete(unsigned char* buf, unsigned int len)
{
    if (buf == nullptr)
        return;
    // Through a volatile pointer: the stores must happen although the memory is
    // released right after.
    volatile unsigned char* v = buf;
    for (unsigned int i = 0; i < len; ++i)
        v[i] = 0xFF;
    for (unsigned int i = 0; i < len; ++i)
        v[i] = 0;
    delete[] buf;
}

int getFreeMemory(const vx::LogFn& m_log)
{
    IeLog(m_log, "getFreeMemory: 2048\n");
    return 2048;
}
