// Conversions of 8-bit gray (and, through gray, 24-bit colour) blocks to packed
// 1-bit lines, written over the start of the caller's buffer.
//
//   byte:  | b7 b6 b5 b4 b3 b2 b1 b0 |
//   pixel: |  0  1  2  3  4  5  6  7 |   1 = white, 0 = black
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "mac_Scanner/imageeffect/halftone.h"
#include "mac_Scanner/imageeffect/ielog.h"

namespace {

struct BwGeometry
{
    std::uint32_t width = 0;     // output pixels per line
    std::uint32_t height = 0;    // output lines
    std::uint32_t lineBytes = 0; // output bytes per line
};

std::uint64_t RoundUp(std::uint64_t v, std::uint64_t m) { return (v + m - 1) / m * m; }

// Output geometry of a black-and-white conversion of the 8-bit block `info`.
// Without AlignTo32 the block keeps its size and a line gets ceil(line bytes / 8)
// bytes. With AlignTo32 width and height are rounded up to multiples of 32 where
// the line and the buffer can hold that; where they cannot, the block keeps its
// own width (rounded up to 8) or height: lines and columns of the scan are never
// dropped to meet an alignment.
bool Geometry(const ImageInfo& info, unsigned long bufLen, BwGeometry* g)
{
    const std::uint64_t W = info.ImageWidth, H = info.ImageHeight, LB = info.ImageLineBytes;
    if (LB < W || LB * H > bufLen)
        return false;
    if (info.AlignTo32 == 0) {
        g->width = info.ImageWidth;
        g->height = info.ImageHeight;
        g->lineBytes = static_cast<std::uint32_t>((LB + 7) / 8);
        return true;
    }
    std::uint64_t w = RoundUp(W, 32);
    if (w / 8 > LB) {
        w -= 32;
        if (w < W)
            w = RoundUp(W, 8);
    }
    std::uint64_t h = RoundUp(H, 32);
    if (w * h / 8 > bufLen) {
        h -= 32;
        if (h < H)
            h = H;
    }
    if (w / 8 * h > bufLen || w > 0xffffffffu || h > 0xffffffffu)
        return false;
    g->width = static_cast<std::uint32_t>(w);
    g->height = static_cast<std::uint32_t>(h);
    g->lineBytes = static_cast<std::uint32_t>(w / 8);
    return true;
}

// Runs `pack(y, in, out)` for every input line, which fills the (all-white)
// work line `out` from the gray line `in`, and lays the packed lines out over
// the start of the buffer. Output line y never reaches input line y + 1, so one
// work line is all the memory needed.
template <typename Pack>
int Convert(const vx::LogFn& m_log, const char* name, unsigned char* data, ImageInfo& info,
            unsigned long bufLen, unsigned long* outLen, Pack pack)
{
    if (data == nullptr || outLen == nullptr) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_NULL_Point\n", name);
        return ERROR_NULL_Point;
    }
    if (info.BitsPerPixel != 8) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_ParameterInvalid\n", name);
        return ERROR_ParameterInvalid;
    }
    BwGeometry g;
    if (!Geometry(info, bufLen, &g)) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_ParameterInvalid\n", name);
        return ERROR_ParameterInvalid;
    }
    std::vector<unsigned char> work;
    try {
        work.resize(std::max<std::size_t>(g.lineBytes, 1));
    } catch (const std::bad_alloc&) {
        IeLog(m_log, "<--CImageEffect::%s(convertBuff) with ERROR_NULL_Point\n", name);
        return ERROR_NULL_Point;
    }
    const std::uint32_t lines = std::min(info.ImageHeight, g.height);
    for (std::uint32_t y = 0; y < lines; ++y) {
        std::fill(work.begin(), work.end(), 0xFF);
        pack(y, data + std::size_t(y) * info.ImageLineBytes, work.data());
        std::memcpy(data + std::size_t(y) * g.lineBytes, work.data(), g.lineBytes);
    }
    for (std::uint32_t y = lines; y < g.height; ++y)
        std::memset(data + std::size_t(y) * g.lineBytes, 0xFF, g.lineBytes);
    info.BitsPerPixel = 1;
    info.ImageWidth = g.width;
    info.ImageHeight = g.height;
    info.ImageLineBytes = g.lineBytes;
    *outLen = static_cast<unsigned long>(std::uint64_t(g.lineBytes) * g.height);
    return IE_SUCCESS;
}

// Packs `width` pixels, black where black(x, v) holds, into out (pre-set white).
template <typename Black>
inline void PackLine(const unsigned char* in, unsigned char* out, std::uint32_t width, Black black)
{
    std::uint32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        unsigned bits = 0;
        for (int b = 0; b < 8; ++b)
            bits = (bits << 1) | (black(x + b, in[x + b]) ? 0u : 1u);
        out[x >> 3] = static_cast<unsigned char>(bits);
    }
    for (; x < width; ++x)
        if (black(x, in[x]))
            out[x >> 3] &= static_cast<unsigned char>(~(0x80u >> (x & 7)));
}

} // namespace

int CImageEffect::ConvertGraytoBW(unsigned char* data, ImageInfo& info, unsigned long bufLen,
                                  unsigned char threshold, unsigned long* outLen)
{
    const std::uint32_t width = info.ImageWidth;
    if (m_bIDscan == 0) {
        return Convert(m_log, "ConvertGraytoBW", data, info, bufLen, outLen,
                       [&](std::uint32_t, const unsigned char* in, unsigned char* out) {
                           PackLine(in, out, width,
                                    [&](std::uint32_t, unsigned char v) { return v < threshold; });
                       });
    }
    // ID cards: hysteresis between 125 and 129 keeps thin strokes from breaking
    // up; the state carries from pixel to pixel and from line to line.
    bool white = false;
    return Convert(m_log, "ConvertGraytoBW", data, info, bufLen, outLen,
                   [&](std::uint32_t, const unsigned char* in, unsigned char* out) {
                       PackLine(in, out, width, [&](std::uint32_t, unsigned char v) {
                           if (v > 129)
                               white = true;
                           else if (v < 125)
                               white = false;
                           return !white;
                       });
                   });
}

int CImageEffect::ConvertGraytoBWwithHalftone(unsigned char* data, ImageInfo& info,
                                              unsigned long bufLen, unsigned long* outLen)
{
    if (data != nullptr && outLen != nullptr && info.BitsPerPixel != 8) {
        IeLog(m_log,
              "<--CImageEffect::ConvertGraytoBWwithHalftone() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    const int pf = m_iDevicePlatform;
    const std::uint8_t* matrix = (pf == 11 || pf == 13 || pf == 14 || pf == 15)
                                     ? imageeffect::HalftoneTable7578()
                                     : imageeffect::HalftoneMatrix();
    // Above 299 dpi the dots are fine enough to take the gray as it is.
    std::uint8_t tone[256];
    if (info.iResolution > 299)
        for (int i = 0; i < 256; ++i)
            tone[i] = static_cast<std::uint8_t>(i);
    else
        std::memcpy(tone, imageeffect::HalftoneTone(), 256);
    const std::uint32_t width = info.ImageWidth;
    const std::uint32_t start = info.StartLine;
    // The matrix row follows the page line, so blocks of one page join without seams.
    return Convert(m_log, "ConvertGraytoBWwithHalftone", data, info, bufLen, outLen,
                   [&](std::uint32_t y, const unsigned char* in, unsigned char* out) {
                       const std::uint8_t* row =
                           matrix + ((std::uint64_t(start) + y) % imageeffect::kHalftoneSize) *
                                        imageeffect::kHalftoneSize;
                       PackLine(in, out, width, [&](std::uint32_t x, unsigned char v) {
                           return tone[v] < row[x & (imageeffect::kHalftoneSize - 1)];
                       });
                   });
}

int CImageEffect::ConvertRGBtoBW(unsigned char* data, ImageInfo& info, unsigned long bufLen,
                                 int threshold, unsigned long* outLen)
{
    unsigned long grayLen = 0;
    int rc = ConvertRGBtoGray(data, info, bufLen, &grayLen);
    if (rc != IE_SUCCESS)
        return rc;
    if (threshold == -1)
        rc = ConvertGraytoBWwithHalftone(data, info, bufLen, outLen);
    else
        rc = ConvertGraytoBW(data, info, bufLen, static_cast<unsigned char>(threshold & 0xFF),
                             outLen);
    return rc;
}
