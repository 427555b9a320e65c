/*
 * Corrects and converts scanned images held as plain pixel rows. Gamma, brightness, contrast and
 * colour curves are gathered in the three tables of an AdjustColour, which then applies them to
 * the pixels in one call. Threshold and halftone conversions share ForEachRow, which lets source
 * and destination overlap. Fading correction and low-resolution halftones use tables built on
 * first use and only read afterwards. The image methods return 0 on success and 1 on failure, and
 * several return 0 without touching a pixel when the depth or setting gives them nothing to do;
 * Init reports the other way round, with 1 for success.
 */
#include "mac_Scanner/scannermanager/imgeffectwrap.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "mac_Scanner/imageeffect/halftone.h"

namespace {

// Drops the fraction instead of rounding, so 127.9 gives 127. A caller that wants rounding adds
// 0.5 first, as HalftoneLowResTone does.
std::uint8_t Clamp(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0;
    return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

// Zero in all four fields means no change, which lets callers return before building tables.
bool AllZero(const ST_CHANNEL& c)
{
    return c.gray == 0 && c.red == 0 && c.green == 0 && c.blue == 0;
}

// Bytes a row of width pixels of this depth needs (0 for a bad descriptor).
std::int64_t RowNeeds(const ST_Img& img)
{
    // A bad descriptor gives -1, which stays distinct from the valid 0 of an image with zero
    // width.
    if (img.width < 0 || img.height < 0 || img.bitsPerPixel <= 0)
        return -1;
    // Rounds up to whole bytes: 10 pixels at 1 bit need (10 + 7) / 8 = 2 bytes, at 24 bits 247 / 8
    // = 30. The product is formed in 64 bits so that a wide row cannot overflow it.
    return (std::int64_t(img.width) * img.bitsPerPixel + 7) / 8;
}

// Since need is at least 0, passing also proves that width, height and bytesPerRow are not
// negative. Callers rely on this when they cast them to unsigned types.
bool RowsHoldPixels(const ST_Img& img)
{
    const std::int64_t need = RowNeeds(img);
    return need >= 0 && std::int64_t(img.bytesPerRow) >= need;
}

// Narrows the fields without checking them. Denoise calls it only after limiting the depth to 8 or
// 24 and testing the row length, so no value wraps.
ImageInfo BlockOf(const ST_Img& img)
{
    ImageInfo info;
    info.BitsPerPixel = static_cast<std::uint8_t>(img.bitsPerPixel);
    info.ImageWidth = std::uint32_t(img.width);
    info.ImageHeight = std::uint32_t(img.height);
    info.ImageLineBytes = std::uint32_t(img.bytesPerRow);
    return info;
}

// The rows of a conversion from src to dst, which may share one buffer: each
// source row is copied aside when the two overlap, and the rows run bottom-up
// when the destination rows are longer, so no row is overwritten unread.
template <typename RowFn>
void ForEachRow(const ST_Img& src, const std::uint8_t* srcData, const ST_Img& dst,
                std::uint8_t* dstData, RowFn convert)
{
    const std::size_t srcStride = std::size_t(src.bytesPerRow);
    const std::size_t dstStride = std::size_t(dst.bytesPerRow);
    const std::size_t rows = std::size_t(src.height);
    const std::uint8_t* srcEnd = srcData + srcStride * rows;
    const std::uint8_t* dstEnd = dstData + dstStride * rows;
    // The ranges are half-open, so buffers that merely touch do not count as overlapping.
    const bool overlap = rows > 0 && srcData < dstEnd && dstData < srcEnd;
    std::vector<std::uint8_t> aside(overlap ? srcStride : 0);
    // Take a shared start with strides of 100 and 104. Going down, destination row 1 covers bytes
    // 104 to 207 and would destroy the start of source row 2 at 200. Going up, row y starts at
    // 104y, beyond the end of all source rows above it. When destination rows are not longer,
    // going down never reaches an unread row.
    const bool upward = overlap && dstStride > srcStride;
    for (std::size_t i = 0; i < rows; ++i) {
        const std::size_t y = upward ? rows - 1 - i : i;
        const std::uint8_t* in = srcData + y * srcStride;
        if (overlap) {
            // Copied even when the row order is right, because a destination row can start in the
            // middle of its own source row and overwrite pixels not yet converted.
            std::memcpy(aside.data(), in, srcStride);
            in = aside.data();
        }
        // Passes the image row y and not the loop counter i, so a pattern that depends on the row
        // is the same in both directions.
        convert(in, dstData + y * dstStride, y);
    }
}

// Checks shared by the two black-and-white conversions: 1 for null data or a
// descriptor whose rows cannot hold their pixels, else 0.
bool BadConversion(const ST_Img& src, const std::uint8_t* srcData, const ST_Img& dst,
                   const std::uint8_t* dstData)
{
    if (!srcData || !dstData)
        return true;
    if (!RowsHoldPixels(src) || !RowsHoldPixels(dst))
        return true;
    // The destination may be larger than the source. Its extra rows, and whole bytes beyond the
    // source width, are not written.
    return dst.width < src.width || dst.height < src.height;
}

// Fading correction. L and k depend only on a pixel's largest and smallest
// value, and so do the results for those two: they are worked out once per
// (max, min) pair and level with the per-pixel arithmetic, kept read-only for
// the life of the program; only a middle value is computed per pixel.
constexpr double kFadeFactor[] = {0.0, 1.05, 1.2, 1.5};

// First pushes v away from the lightness by k, then stretches the result around 127 by f. For v =
// 140, l255 = 120, k = 1 and f = 1.2 this is (20 + 140 - 127) * 1.2 + 127 = 166.6, stored as 166.
std::uint8_t FadeValue(double v, double l255, double k, double f)
{
    return Clamp(((v - l255) * k + v - 127.0) * f + 127.0);
}

struct FadePair
{
    double l255; // 255 L
    double k;
    std::uint8_t hi, lo; // results for the largest and the smallest value
};
using FadePairs = std::vector<FadePair>;

// The level must be 1 to 3, as it indexes kFadeFactor directly. Entries are found at hi * 256 +
// lo. Those with hi equal to or below lo stay zero, and CorrectFading never reads them.
FadePairs MakeFadingPairs(int level)
{
    const double f = kFadeFactor[level];
    FadePairs pairs(256 * 256);
    // Keeping lo below hi makes both divisors of S positive. For hi = 200 and lo = 100, l255 is
    // 150, S is 100 / 210 = 0.476 and k is 1, so level 1 stores 255 (from 256.15) for hi and 46
    // (from 46.15) for lo.
    for (int hi = 1; hi < 256; ++hi) {
        for (int lo = 0; lo < hi; ++lo) {
            const double M = hi / 255.0, m = lo / 255.0;
            const double L = (M + m) / 2.0;
            const double S = L < 0.5 ? (M - m) / (M + m) : (M - m) / (2.0 - M - m);
            // The two branches meet at S = 0.5, where 1 / S - 1 is also 1. From there k falls to 0
            // at full saturation, so strong colours are pushed less.
            const double k = S >= 0.5 ? 1.0 / S - 1.0 : 1.0;
            FadePair& e = pairs[std::size_t(hi) * 256 + std::size_t(lo)];
            e.l255 = 255.0 * L;
            e.k = k;
            e.hi = FadeValue(hi, e.l255, k, f);
            e.lo = FadeValue(lo, e.l255, k, f);
        }
    }
    return pairs;
}

// The pairs of level 1..3, built on first use (null when memory ran out).
const FadePairs* FadingPairs(int level)
{
    // A local static is initialised once, even when several threads arrive together. If its
    // construction throws, it stays uninitialised and the next call tries again.
    try {
        switch (level) {
        case 1: {
            static const FadePairs pairs = MakeFadingPairs(1);
            return &pairs;
        }
        case 2: {
            static const FadePairs pairs = MakeFadingPairs(2);
            return &pairs;
        }
        // Stands for level 3: CorrectFading has already turned away anything outside 1 to 3.
        default: {
            static const FadePairs pairs = MakeFadingPairs(3);
            return &pairs;
        }
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

} // namespace

const std::uint8_t* HalftoneLowResTone()
{
    // Darkens light grays a little so that 150 and 200 dpi dots do not wash
    // out: the first eight entries are fixed, the rest follow 255 (i/255)^1.25
    // rounded, never falling.
    static const std::array<std::uint8_t, 256> tone = [] {
        std::array<std::uint8_t, 256> t{0, 1, 1, 1, 1, 1, 1, 2};
        // For example, i = 8 gives 3.37, stored as 3, just above the fixed 2 before it, and i =
        // 128 gives 107.7, stored as 108.
        for (int i = 8; i < 256; ++i) {
            const double v = std::floor(255.0 * std::pow(i / 255.0, 1.25) + 0.5);
            t[i] = std::max(t[i - 1], Clamp(v));
        }
        return t;
    }();
    return tone.data();
}

// Returns 1 when a module is loaded. While one is, a further call succeeds without looking at its
// path; Destroy must come first to load another.
int ImgEffectWrap::Init(const char* path)
{
    if (m_module)
        return 1;
    if (!path)
        return 0;
    // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
    // module's names out of later symbol lookups by other libraries.
    void* module = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return 0;
    void* curve = ::dlsym(module, "Curve_BrightAndConsent");
    void* histogram = ::dlsym(module, "GetHistogramData");
    // All or nothing: the members are set only when both functions were found, so a non-null
    // m_module implies two non-null function pointers.
    if (!curve || !histogram) {
        ::dlclose(module);
        return 0;
    }
    m_module = module;
    m_curveFn = curve;
    m_histogramFn = histogram;
    return 1;
}

void ImgEffectWrap::Destroy()
{
    if (m_module)
        ::dlclose(m_module);
    // The function pointers lead into the module and would dangle once it is closed. With
    // everything null, a second Destroy does nothing and Init can load again.
    m_module = m_curveFn = m_histogramFn = nullptr;
}

// The gamma tables are made in a separate object and then combined with those of a, one channel at
// a time. The flag given to adjustgamma is true only for 24-bit images without bw.
void ImgEffectWrap::AddGamma(AdjustColour& a, int bitsPerPixel, double gamma, bool bw)
{
    AdjustColour step;
    step.adjustgamma(gamma, bitsPerPixel == 24 && !bw);
    for (int c = 0; c < 3; ++c)
        AdjustColour::swap_pix(a.table(c).data(), step.table(c).data());
}

// Tables 0, 1 and 2 take the red, green and blue settings; the gray setting then goes over all
// three.
void ImgEffectWrap::AddBrightAndConsent(AdjustColour& a, ST_CHANNEL bright, ST_CHANNEL contrast)
{
    // Channel pair first, then the gray pair, each passed through in turn.
    a.GetArry_BrightAndConsent(a.table(0).data(), bright.red, contrast.red);
    a.GetArry_BrightAndConsent(a.table(1).data(), bright.green, contrast.green);
    a.GetArry_BrightAndConsent(a.table(2).data(), bright.blue, contrast.blue);
    for (int c = 0; c < 3; ++c)
        a.GetArry_BrightAndConsent(a.table(c).data(), bright.gray, contrast.gray);
}

// Same order as for brightness and contrast: each channel's own curve first, then the gray curve
// on top of all three.
void ImgEffectWrap::AddColorCurve(AdjustColour& a, ST_CHANNEL curve)
{
    a.DoColorCurve(a.table(0).data(), curve.red);
    a.DoColorCurve(a.table(1).data(), curve.green);
    a.DoColorCurve(a.table(2).data(), curve.blue);
    for (int c = 0; c < 3; ++c)
        a.DoColorCurve(a.table(c).data(), curve.gray);
}

int ImgEffectWrap::ChangeGamma(ST_Img img, std::uint8_t* data, double gamma, bool bw)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!data || !(gamma > 0.0))
        return 1;
    AdjustColour a;
    AddGamma(a, img.bitsPerPixel, gamma, bw);
    return a.AdjustCOLOR(img, data);
}

int ImgEffectWrap::Change_BrightAndConsent(ST_Img img, std::uint8_t* data, ST_CHANNEL bright,
                                           ST_CHANNEL contrast)
{
    if (!data)
        return 1;
    // Returns before the descriptor is looked at, so neutral settings succeed whatever the image's
    // depth or row length.
    if (AllZero(bright) && AllZero(contrast))
        return 0;
    AdjustColour a;
    AddBrightAndConsent(a, bright, contrast);
    return a.AdjustCOLOR(img, data);
}

int ImgEffectWrap::ColorCurve_Ajust(ST_Img img, std::uint8_t* data, ST_CHANNEL curve)
{
    if (!data)
        return 1;
    if (AllZero(curve))
        return 0;
    AdjustColour a;
    AddColorCurve(a, curve);
    return a.AdjustCOLOR(img, data);
}

int ImgEffectWrap::CorrectFading(ST_Img img, std::uint8_t* data, int level)
{
    if (!data)
        return 1;
    // A level outside 1 to 3 or another depth counts as nothing to do, not as an error. This comes
    // before the row check, so such calls succeed even with a bad descriptor.
    if (level < 1 || level > 3 || img.bitsPerPixel != 24)
        return 0;
    if (!RowsHoldPixels(img))
        return 1;
    const FadePairs* pairs = FadingPairs(level);
    // The table could not be allocated; no pixel has been changed yet.
    if (!pairs)
        return 1;
    const double f = kFadeFactor[level];
    for (std::int32_t y = 0; y < img.height; ++y) {
        std::uint8_t* p = data + std::size_t(y) * std::size_t(img.bytesPerRow);
        for (std::int32_t x = 0; x < img.width; ++x, p += 3) {
            const std::uint8_t hi = std::max({p[0], p[1], p[2]});
            const std::uint8_t lo = std::min({p[0], p[1], p[2]});
            if (hi == lo)
                continue; // gray pixels stay
            const FadePair& e = (*pairs)[std::size_t(hi) * 256 + lo];
            // The table results come from the same FadeValue formula, so the shortcut does not
            // alter the outcome. At level 1 the pixel (200, 150, 100) becomes (255, 151, 46): the
            // outer two are looked up, and the middle one is computed as 23 * 1.05 + 127 = 151.15.
            for (int c = 0; c < 3; ++c)
                p[c] = p[c] == hi ? e.hi : p[c] == lo ? e.lo : FadeValue(p[c], e.l255, e.k, f);
        }
    }
    return 0;
}

// Shares Denoise's rules, so depths other than 8 and 24 succeed unchanged.
int ImgEffectWrap::Descreen(ST_Img img, std::uint8_t* data) { return Denoise(img, data, 2); }

int ImgEffectWrap::Denoise(ST_Img img, std::uint8_t* data, int level)
{
    if (!data)
        return 1;
    if (level < 1 || level > 4)
        return 1;
    // Level 4 is accepted but changes nothing. The range test comes first, so level 5 is an error
    // at every depth.
    if (level == 4 || (img.bitsPerPixel != 8 && img.bitsPerPixel != 24))
        return 0;
    if (!RowsHoldPixels(img))
        return 1;
    // The image library's in-place horizontal kernels (levels 1 to 3).
    CImageEffect effect;
    ImageInfo info = BlockOf(img);
    return effect.Denoise(data, 0, info, level) == IE_SUCCESS ? 0 : 1;
}

// A pixel at or above the threshold turns white, so a threshold of 0 or less gives an all-white
// result and one above 255 an all-black one. Depth pairs other than the three below return 0 and
// leave the destination as it was.
int ImgEffectWrap::ChangeThreshold(ST_Img src, const std::uint8_t* srcData, ST_Img dst,
                                   std::uint8_t* dstData, int threshold)
{
    if (BadConversion(src, srcData, dst, dstData))
        return 1;
    const std::size_t width = std::size_t(src.width);
    if (src.bitsPerPixel == 8 && dst.bitsPerPixel == 1) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t) {
                       // Packs eight pixels to a byte, the leftmost in the highest bit. With a
                       // width of 10 the second byte has n = 2, and its six unused bits stay 0.
                       for (std::size_t x = 0; x < width; x += 8) {
                           std::uint8_t bits = 0;
                           const std::size_t n = std::min<std::size_t>(8, width - x);
                           for (std::size_t b = 0; b < n; ++b)
                               if (in[x + b] >= threshold)
                                   bits |= std::uint8_t(0x80u >> b);
                           out[x / 8] = bits;
                       }
                   });
    } else if (src.bitsPerPixel == 24 && dst.bitsPerPixel == 24) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t) {
                       for (std::size_t x = 0; x < width; ++x) {
                           // Only the middle byte, green, decides; the result goes to all three
                           // channels.
                           const std::uint8_t v = in[3 * x + 1] >= threshold ? 255 : 0;
                           out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = v;
                       }
                   });
    } else if (src.bitsPerPixel == 8 && dst.bitsPerPixel == 8) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t) {
                       for (std::size_t x = 0; x < width; ++x)
                           out[x] = in[x] >= threshold ? 255 : 0;
                   });
    }
    return 0;
}

// firstRow places these rows within the dot pattern. A page converted in strips of 100 rows passes
// 0, 100, 200 and so on, and the pattern then runs on across the seams.
int ImgEffectWrap::ChangeHalfTone(ST_Img src, const std::uint8_t* srcData, ST_Img dst,
                                  std::uint8_t* dstData, int firstRow, int resolution)
{
    if (BadConversion(src, srcData, dst, dstData))
        return 1;
    constexpr int kSize = imageeffect::kHalftoneSize;
    const std::uint8_t* matrix = imageeffect::HalftoneMatrix();
    const bool lowRes = resolution < 300;
    std::array<std::uint8_t, 256> tone;
    // At 300 dpi and above the table maps each value to itself, so the gray loops below need no
    // separate case.
    for (int i = 0; i < 256; ++i)
        tone[i] = lowRes ? HalftoneLowResTone()[i] : std::uint8_t(i);
    const std::size_t width = std::size_t(src.width);
    // The matrix row of image row y; first rows of any sign stay in range.
    const auto matrixRow = [&](std::size_t y) {
        // The % operator keeps the sign of its left side, so the size is added and % taken again:
        // with a size of 8, row -3 gives -3, then 5. The sum is formed in long long so that a
        // large firstRow cannot overflow.
        const long long r = ((static_cast<long long>(y) + firstRow) % kSize + kSize) % kSize;
        return matrix + r * kSize;
    };
    if (src.bitsPerPixel == 8 && dst.bitsPerPixel == 1) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t y) {
                       const std::uint8_t* m = matrixRow(y);
                       for (std::size_t x = 0; x < width; x += 8) {
                           std::uint8_t bits = 0;
                           const std::size_t n = std::min<std::size_t>(8, width - x);
                           // The matrix repeats across the row by the pixel's own column, x + b,
                           // and not by its place in the byte.
                           for (std::size_t b = 0; b < n; ++b)
                               if (tone[in[x + b]] >= m[(x + b) % kSize])
                                   bits |= std::uint8_t(0x80u >> b);
                           out[x / 8] = bits;
                       }
                   });
    } else if (src.bitsPerPixel == 24 && dst.bitsPerPixel == 24) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t y) {
                       const std::uint8_t* m = matrixRow(y);
                       for (std::size_t x = 0; x < width; ++x) {
                           const std::uint8_t* p = in + 3 * x;
                           // Low resolution weighs all three channels and then applies the tone
                           // table; otherwise green alone is used. Pure red therefore counts as
                           // 76, toned to 56, below 300 dpi, and as 0 from 300 dpi up.
                           const std::uint8_t v =
                               lowRes ? tone[Clamp(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2])]
                                      : p[1];
                           const std::uint8_t o = v >= m[x % kSize] ? 255 : 0;
                           out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = o;
                       }
                   });
    } else if (src.bitsPerPixel == 8 && dst.bitsPerPixel == 8) {
        ForEachRow(src, srcData, dst, dstData,
                   [&](const std::uint8_t* in, std::uint8_t* out, std::size_t y) {
                       const std::uint8_t* m = matrixRow(y);
                       for (std::size_t x = 0; x < width; ++x)
                           out[x] = tone[in[x]] >= m[x % kSize] ? 255 : 0;
                   });
    }
    return 0;
}

int ImgEffectWrap::GetHistogramData(_Histogram* h, ST_Img img, const std::uint8_t* data)
{
    if (!h || !data)
        return 1;
    // For 8-bit images nothing is counted: the caller gets an all-zero histogram and success.
    if (img.bitsPerPixel == 8) {
        std::memset(h, 0, sizeof *h);
        return 0;
    }
    if (img.bitsPerPixel != 24 || !RowsHoldPixels(img))
        return 1;
    std::memset(h, 0, sizeof *h);
    const std::int64_t count = std::int64_t(img.width) * img.height;
    h->count = std::int32_t(std::min<std::int64_t>(count, INT32_MAX));
    // 64-bit counts while counting: a channel of a large page can pass 2^31.
    std::vector<std::int64_t> n(4 * 256, 0);
    for (std::int32_t y = 0; y < img.height; ++y) {
        const std::uint8_t* p = data + std::size_t(y) * std::size_t(img.bytesPerRow);
        for (std::int32_t x = 0; x < img.width; ++x, p += 3) {
            // The counters lie in four blocks of 256: gray at 0, then red, green and blue. The out
            // array below uses the same order, and so do the indexes of mean, median and stddev.
            ++n[256 + p[0]];
            ++n[512 + p[1]];
            ++n[768 + p[2]];
            // Gray is the plain average without its fraction: (10, 20, 31) counts as 61 / 3 = 20.
            ++n[(p[0] + p[1] + p[2]) / 3];
        }
    }
    std::int32_t* out[4] = {h->gray, h->red, h->green, h->blue};
    for (int c = 0; c < 4; ++c) {
        const std::int64_t* hc = n.data() + 256 * c;
        for (int i = 0; i < 256; ++i)
            out[c][i] = std::int32_t(std::min<std::int64_t>(hc[i], INT32_MAX));
        // An image without pixels keeps the zeros from memset and avoids a division by zero.
        if (count <= 0)
            continue;
        double sum = 0;
        for (int i = 0; i < 256; ++i)
            sum += double(i) * double(hc[i]);
        const double mean = sum / double(count);
        // Works from the 256 counts instead of going over the pixels again. Two pixels of 10 and
        // 20 have mean 15 and a sum of squares of 50, so stddev is the root of 50 / 1, about 7.07.
        double sq = 0;
        for (int i = 0; i < 256; ++i)
            sq += double(hc[i]) * (i - mean) * (i - mean);
        // One pixel has no spread (the sample formula would divide by zero).
        const double stddev = count > 1 ? std::sqrt(sq / double(count - 1)) : 0.0;
        std::int64_t before = 0;
        int k = 0;
        // Stops at the first value where the running count reaches half of the pixels: for 10, 10,
        // 20, 20 that is k = 10. The counts add up to count, which is positive here, so the loop
        // always breaks and hc[k] stays in range.
        for (; k < 256; ++k) {
            if (2 * (before + hc[k]) >= count)
                break;
            before += hc[k];
        }
        double median = 0;
        if (k > 0) {
            median = k;
            if (count < 2 * before + hc[k])
                median -= 1;
        }
        h->mean[c] = mean;
        h->median[c] = median;
        h->stddev[c] = stddev;
    }
    return 0;
}

int ImgEffectWrap::Curve_BrightAndConsent(int brightness, int contrast, std::uint8_t* table)
{
    if (!table)
        return 1;
    AdjustColour a;
    // The caller's table needs room for 256 bytes. It is filled from a new AdjustColour and then
    // adjusted in place.
    std::memcpy(table, a.table(0).data(), 256);
    a.GetArry_BrightAndConsent(table, brightness, contrast);
    return 0;
}

// Paints the top and left edges with 0xFF bytes. The margin shortens the top band only; the left
// band keeps its full width.
int ImgEffectWrap::ImgSharp(ST_Img img, std::uint8_t* data, int left, int top, int margin)
{
    if (!data)
        return 1;
    if (left < 0 || top < 0)
        return 1;
    if (img.height <= 0 || img.bytesPerRow <= 0)
        return 0;
    const std::size_t stride = std::size_t(img.bytesPerRow);
    // Limits the band to the image: top 30 with margin 10 gives 20 rows, a margin larger than top
    // gives none, and a large top stops at the height.
    const std::int32_t rows = std::min(img.height, std::max(0, top - margin));
    std::memset(data, 0xFF, stride * std::size_t(rows));
    // Skipped when the top band already covers the whole image.
    if (rows < img.height && left != 0) {
        // Turns left pixels into bytes, rounded up and held to the row length: 10 pixels are 30
        // bytes at 24 bits, but 2 bytes at 1 bit, which covers 16 pixels.
        const std::int64_t bytes = std::min<std::int64_t>(
            img.bytesPerRow, (std::int64_t(left) * std::max(1, img.bitsPerPixel) + 7) / 8);
        for (std::int32_t y = 0; y < img.height; ++y)
            std::memset(data + std::size_t(y) * stride, 0xFF, std::size_t(bytes));
    }
    return 0;
}
