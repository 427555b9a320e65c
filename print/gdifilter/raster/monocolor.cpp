#include "print/gdifilter/raster/monocolor.h"

#include "print/gdifilter/common/bandthreads.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/io/fileio.h"
#include "platform/paths/paths.h"
#include "print/gdifilter/common/logf.h"

namespace gdi {

namespace {

// ------------------------------------------------------------------- tables

using Table = std::array<std::uint8_t, 256>;
struct Knot
{
    int x, y;
};

// Monotone cubic (Fritsch-Carlson) interpolation through the knots, rounded:
// passes every knot exactly, never overshoots, so the table is non-decreasing.
Table Interpolate(const std::vector<Knot>& k)
{
    const std::size_t n = k.size();
    std::vector<double> d(n - 1), m(n);
    for (std::size_t i = 0; i + 1 < n; ++i)
        d[i] = double(k[i + 1].y - k[i].y) / double(k[i + 1].x - k[i].x);
    m[0] = d[0];
    m[n - 1] = d[n - 2];
    for (std::size_t i = 1; i + 1 < n; ++i) {
        if (d[i - 1] * d[i] <= 0) {
            m[i] = 0;
        } else {
            const double h0 = k[i].x - k[i - 1].x, h1 = k[i + 1].x - k[i].x;
            const double w1 = 2 * h1 + h0, w2 = h1 + 2 * h0;
            m[i] = (w1 + w2) / (w1 / d[i - 1] + w2 / d[i]);
        }
    }
    Table t{};
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double h = k[i + 1].x - k[i].x;
        for (int x = k[i].x; x <= k[i + 1].x; ++x) {
            const double s = (x - k[i].x) / h;
            const double h00 = (1 + 2 * s) * (1 - s) * (1 - s), h10 = s * (1 - s) * (1 - s);
            const double h01 = s * s * (3 - 2 * s), h11 = s * s * (s - 1);
            const double y = h00 * k[i].y + h10 * h * m[i] + h01 * k[i + 1].y + h11 * h * m[i + 1];
            t[static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>(std::clamp(std::lround(y), 0L, 255L));
        }
    }
    for (std::size_t i = 1; i < 256; ++i)
        t[i] = std::max(t[i], t[i - 1]);
    return t;
}

struct Tables
{
    Table curves[5];
    Table tone600, tone1200;
    Tables()
    {
        // Telling entries of each curve at darkness 1, 4, 16, 64, 128, 192, 224.
        static const int kIdx[] = {0, 1, 4, 16, 64, 128, 192, 224, 255};
        static const int kVal[5][9] = {
            {0, 0, 1, 6, 31, 78, 146, 195, 255},     {0, 0, 2, 7, 37, 92, 159, 202, 255},
            {0, 1, 4, 16, 64, 128, 192, 224, 255},   {0, 17, 20, 31, 76, 136, 196, 226, 255},
            {0, 33, 35, 46, 88, 144, 200, 228, 255},
        };
        for (int c = 0; c < 5; ++c) {
            std::vector<Knot> k;
            for (int i = 0; i < 9; ++i)
                k.push_back({kIdx[i], kVal[c][i]});
            curves[c] = Interpolate(k);
        }
        for (int i = 0; i < 256; ++i)
            curves[2][static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i); // identity

        auto tone = [](const int(&head)[8], const int(&every16)[15]) {
            std::vector<Knot> k;
            for (int i = 0; i < 8; ++i)
                k.push_back({i, head[i]});
            for (int i = 0; i < 15; ++i)
                k.push_back({16 * (i + 1), every16[i]});
            k.push_back({255, 255});
            return Interpolate(k);
        };
        tone600 = tone({0, 16, 20, 24, 27, 29, 31, 32},
                       {41, 50, 56, 62, 67, 73, 78, 84, 90, 97, 106, 117, 130, 150, 183});
        tone1200 = tone({0, 17, 21, 23, 25, 26, 28, 29},
                        {36, 44, 50, 55, 60, 64, 69, 74, 79, 86, 94, 102, 114, 131, 165});
    }
};

const Tables& TheTables()
{
    static const Tables t;
    return t;
}

// ------------------------------------------------------------------ screens

// Order of the tiles of a supercell: each next tile is the one farthest (on
// the torus) from all tiles taken so far, so neighbouring gray levels spread
// their extra dots evenly instead of in clumps.
std::vector<int> SpreadOrder(int tiles)
{
    const int n = tiles * tiles;
    std::vector<int> order(static_cast<std::size_t>(n), -1);
    std::vector<int> nearest(static_cast<std::size_t>(n), std::numeric_limits<int>::max());
    auto dist = [tiles](int a, int b) {
        int dx = std::abs(a % tiles - b % tiles), dy = std::abs(a / tiles - b / tiles);
        dx = std::min(dx, tiles - dx);
        dy = std::min(dy, tiles - dy);
        return dx * dx + dy * dy;
    };
    int pick = 0;
    for (int k = 0; k < n; ++k) {
        order[static_cast<std::size_t>(pick)] = k;
        int best = -1, bestDist = -1;
        for (int t = 0; t < n; ++t) {
            if (order[static_cast<std::size_t>(t)] >= 0)
                continue;
            nearest[static_cast<std::size_t>(t)] =
                std::min(nearest[static_cast<std::size_t>(t)], dist(t, pick));
            if (nearest[static_cast<std::size_t>(t)] > bestDist) {
                bestDist = nearest[static_cast<std::size_t>(t)];
                best = t;
            }
        }
        pick = best;
    }
    return order;
}

// A clustered-dot supercell: tiles x tiles cells of 8 x 8 pixels. Inside a
// cell the dot grows from the centre outward (round spot function); the tiles
// take each growth step one after another in spread order. Returns each
// position's rank in 0 .. N-1 (the order in which pixels take toner).
std::vector<int> SupercellRanks(int tiles)
{
    constexpr int kCell = 8;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<int> cellRank(kCell * kCell);
    std::vector<int> idx(kCell * kCell);
    for (int i = 0; i < kCell * kCell; ++i)
        idx[static_cast<std::size_t>(i)] = i;
    auto spot = [&](int i) {
        const double u = (i % kCell + 0.5 - kCell / 2.0) / (kCell / 2.0);
        const double v = (i / kCell + 0.5 - kCell / 2.0) / (kCell / 2.0);
        return std::cos(kPi * u) + std::cos(kPi * v) + 1e-3 * std::atan2(v, u);
    };
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return spot(a) > spot(b); });
    for (int r = 0; r < kCell * kCell; ++r)
        cellRank[static_cast<std::size_t>(idx[static_cast<std::size_t>(r)])] = r;

    const std::vector<int> tileOrder = SpreadOrder(tiles);
    const int w = tiles * kCell;
    std::vector<int> ranks(static_cast<std::size_t>(w * w));
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            const int tile = (y / kCell) * tiles + x / kCell;
            const int inCell = (y % kCell) * kCell + x % kCell;
            ranks[static_cast<std::size_t>(y * w + x)] =
                cellRank[static_cast<std::size_t>(inCell)] * tiles * tiles +
                tileOrder[static_cast<std::size_t>(tile)];
        }
    }
    return ranks;
}

// Rank r of N becomes 1 + r * 255 / N: every value 1..255 occurs N / 255
// times, rounded down or up. Then the given leading values of row 0 are put
// in place by swapping with another position of the same value, which keeps
// that count.
std::vector<std::uint8_t> LevelsFromRanks(const std::vector<int>& ranks,
                                          const std::vector<std::uint8_t>& rowZero)
{
    const std::size_t n = ranks.size();
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint8_t>(1 + std::size_t(ranks[i]) * 255 / n);
    for (std::size_t i = 0; i < rowZero.size(); ++i) {
        if (v[i] == rowZero[i])
            continue;
        for (std::size_t j = rowZero.size(); j < n; ++j) {
            if (v[j] == rowZero[i]) {
                std::swap(v[i], v[j]);
                break;
            }
        }
    }
    return v;
}

struct Screens
{
    HalftoneScreen s600, s1200, s2bit;
    Screens()
    {
        s600 = {88, 88, 1,
                LevelsFromRanks(SupercellRanks(11), {249, 185, 94, 39, 226, 152, 78, 21})};
        s1200 = {96, 96, 1,
                 LevelsFromRanks(SupercellRanks(12), {252, 244, 173, 85, 13, 5, 45, 213})};
        // 2 bits: three thresholds 7 apart around each position's level, kept
        // within 1..254, so a pixel steps through its four levels around it.
        const std::vector<std::uint8_t> base =
            LevelsFromRanks(SupercellRanks(12), {255, 160, 128, 32});
        s2bit = {96, 96, 3, std::vector<std::uint8_t>(base.size() * 3)};
        for (std::size_t i = 0; i < base.size(); ++i) {
            for (int k = 0; k < 3; ++k) {
                const int t = std::clamp(int(base[i]) + 7 * (1 - k), 1, 254);
                s2bit.thresholds[i * 3 + static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(t);
            }
        }
    }
};

const Screens& TheScreens()
{
    static const Screens s;
    return s;
}

// -------------------------------------------------------------- debug files

std::atomic<int> g_debugMode{-1};

// Creates (or, when it is our own plain file, truncates) a debug file with
// mode 0600, never following a symbolic link at the path.
bool WriteDebugFile(const std::string& path, const std::uint8_t* data, std::size_t n)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        fd = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat st
            {};
            if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
                st.st_nlink != 1 || ::fchmod(fd, 0600) != 0 || ::ftruncate(fd, 0) != 0) {
                ::close(fd);
                return false;
            }
        }
    }
    if (fd < 0)
        return false;
    const bool ok = vx::WriteAll(fd, data, n);
    return ::close(fd) == 0 && ok;
}

// ---------------------------------------------------------------- halftoning

int BitsFor(std::uint8_t bitMode)
{
    switch (bitMode) {
    case 0:
        return 1;
    case 1:
        return 2;
    case 3:
        return 8;
    default:
        return 4;
    }
}

// tone(s) = toner for source gray s; non-increasing in s.
void ToneOf(const CMS_Settings& settings, std::uint8_t tone[256])
{
    const std::uint8_t* curve = DensityCurve(CurveNumberFor(settings));
    const std::uint8_t* table = ToneTable(settings.DpiMode == 1);
    for (int s = 0; s < 256; ++s)
        tone[s] = table[curve[255 - s]];
}

#if defined(__SSE2__)
// Bit i of a movemask is pixel i; the output byte wants pixel 0 in bit 7.
struct Reverse
{
    std::uint8_t v[256];
    Reverse()
    {
        for (int i = 0; i < 256; ++i) {
            int r = 0;
            for (int b = 0; b < 8; ++b)
                r |= ((i >> b) & 1) << (7 - b);
            v[i] = static_cast<std::uint8_t>(r);
        }
    }
};
const Reverse kReverse;
#endif

// Screened output: a pixel of gray s takes a screen threshold t exactly when
// tone(s) >= t. tone falls as s rises, so that holds exactly for s below
// limit(t) = #{s : tone(s) >= t}; the screen is turned into rows of limits
// once per page and each pixel costs one unsigned compare.
void Screen(const CMS_srcData& src, const CMS_Settings& settings, const HalftoneScreen& screen,
            int bits, std::uint8_t* dst, std::size_t dstLineBytes)
{
    std::uint8_t tone[256];
    ToneOf(settings, tone);
    std::uint8_t limit[256];
    for (int t = 0; t < 256; ++t) {
        const int tt = std::max(t, 1); // a threshold of 0 counts as 1
        int count = 0;
        while (count < 256 && tone[count] >= tt)
            ++count;
        limit[t] = static_cast<std::uint8_t>(std::min(count, 255)); // tone(255) = 0: never 256
    }

    const std::size_t width = src.InputDataWidth, height = src.InputDataHeight;
    const std::size_t per = screen.per;
    // limits[plane][screen row][x] for every x of the page row, made for the
    // screen rows that the source rows meet (a short band meets only a few).
    // Only those rows are read; the others stay unset.
    const std::unique_ptr<std::uint8_t[]> limits(new std::uint8_t[per * screen.height * width]);
    const std::size_t used = std::min<std::size_t>(height, screen.height);
    ForEachPart(per * used, 0, [&](std::size_t k) {
        const std::size_t p = k / used;
        const std::size_t yy = (src.InputDataY + k % used) % screen.height;
        const std::size_t row = p * screen.height + yy;
        std::uint8_t* out = &limits[row * width];
        std::size_t xx = src.InputDataX % screen.width; // screen column of page column x
        for (std::size_t x = 0; x < width; ++x) {
            out[x] = limit[screen.At(static_cast<unsigned>(yy), static_cast<unsigned>(xx))[p]];
            if (++xx == screen.width)
                xx = 0;
        }
    });
    const std::size_t planeStride = screen.height * width;

    // Each output row depends only on its source row and the screen row, so
    // bands of rows run on several threads with the bytes of a single pass.
    ForEachRowBand(height, 64, 0, [&](std::size_t firstRow, std::size_t endRow) {
        for (std::size_t r = firstRow; r < endRow; ++r) {
            const std::uint8_t* s =
                src.ColorSrcData + r * static_cast<std::size_t>(src.InputDataLineByte);
            const std::size_t yy = (src.InputDataY + r) % screen.height;
            const std::uint8_t* l0 = &limits[yy * width];
            std::uint8_t* out = dst + r * dstLineBytes;
            std::size_t x = 0;
            if (bits == 1) {
#if defined(__SSE2__)
                const __m128i zero = _mm_setzero_si128();
                for (; x + 16 <= width; x += 16) {
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + x));
                    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l0 + x));
                    const __m128i off = _mm_cmpeq_epi8(_mm_subs_epu8(b, a), zero); // s >= limit
                    const unsigned m = ~static_cast<unsigned>(_mm_movemask_epi8(off)) & 0xffffu;
                    out[x / 8] = kReverse.v[m & 0xff];
                    out[x / 8 + 1] = kReverse.v[m >> 8];
                }
#endif
                for (; x < width; x += 8) {
                    unsigned byte = 0;
                    for (std::size_t i = 0; i < 8; ++i)
                        byte = (byte << 1) | (s[x + i] < l0[x + i] ? 1u : 0u);
                    out[x / 8] = static_cast<std::uint8_t>(byte);
                }
            } else {
                const std::uint8_t* l1 = l0 + planeStride;
                const std::uint8_t* l2 = l1 + planeStride;
#if defined(__SSE2__)
                const __m128i zero = _mm_setzero_si128();
                const __m128i three = _mm_set1_epi8(3);
                const __m128i low16 = _mm_set1_epi32(0x00ff00ff);
                const __m128i low32 = _mm_set1_epi32(0x0000ffff);
                auto levels = [&](std::size_t at) {
                    // 3 minus the thresholds not reached (each a 0xFF = -1 byte)
                    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + at));
                    __m128i k = three;
                    for (const std::uint8_t* l : {l0, l1, l2}) {
                        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + at));
                        k = _mm_add_epi8(k, _mm_cmpeq_epi8(_mm_subs_epu8(b, a), zero));
                    }
                    // pairs: k_even << 2 | k_odd in each 16-bit lane; then pairs of
                    // those in each 32-bit lane: k0 << 6 | k1 << 4 | k2 << 2 | k3
                    const __m128i p = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(k, low16), 2),
                                                   _mm_srli_epi16(k, 8));
                    return _mm_or_si128(_mm_slli_epi32(_mm_and_si128(p, low32), 4),
                                        _mm_srli_epi32(p, 16));
                };
                for (; x + 64 <= width; x += 64) {
                    const __m128i a = _mm_packs_epi32(levels(x), levels(x + 16));
                    const __m128i b = _mm_packs_epi32(levels(x + 32), levels(x + 48));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x / 4),
                                     _mm_packus_epi16(a, b));
                }
#endif
                for (; x < width; x += 4) {
                    unsigned byte = 0;
                    for (std::size_t i = 0; i < 4; ++i) {
                        const unsigned k = (s[x + i] < l0[x + i]) + (s[x + i] < l1[x + i]) +
                                           (s[x + i] < l2[x + i]);
                        byte = (byte << 2) | k;
                    }
                    out[x / 4] = static_cast<std::uint8_t>(byte);
                }
            }
        }
    });
}

// 8 bits: the toner amount itself; 4 bits (no screen exists): its top four
// bits, two pixels a byte, the left one in the high half.
void Unscreened(const CMS_srcData& src, const CMS_Settings& settings, int bits, std::uint8_t* dst,
                std::size_t dstLineBytes)
{
    std::uint8_t tone[256];
    ToneOf(settings, tone);
    for (std::size_t r = 0; r < src.InputDataHeight; ++r) {
        const std::uint8_t* s =
            src.ColorSrcData + r * static_cast<std::size_t>(src.InputDataLineByte);
        std::uint8_t* out = dst + r * dstLineBytes;
        for (std::size_t x = 0; x < src.InputDataWidth; ++x) {
            if (bits == 8)
                out[x] = tone[s[x]];
            else
                out[x / 2] |= static_cast<std::uint8_t>((tone[s[x]] >> 4) << (x % 2 ? 0 : 4));
        }
    }
}

// The 8-bit picture of the output levels (1 bit: 0, 255; 2 bits: 0, 85, 170,
// 255; 4 bits: steps of 17; 8 bits: as is).
std::vector<std::uint8_t> LevelImage(const std::uint8_t* dst, std::size_t lineBytes,
                                     std::size_t width, std::size_t height, int bits)
{
    std::vector<std::uint8_t> img(width * height);
    const unsigned maxLevel = (1u << bits) - 1;
    for (std::size_t r = 0; r < height; ++r) {
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t bit = x * static_cast<std::size_t>(bits);
            const unsigned byte = dst[r * lineBytes + bit / 8];
            const unsigned k = (byte >> (8 - bits - bit % 8)) & maxLevel;
            img[r * width + x] = static_cast<std::uint8_t>(k * 255 / maxLevel);
        }
    }
    return img;
}

} // namespace

// ------------------------------------------------------------------ public

const std::uint8_t* DensityCurve(int number)
{
    if (number < 1 || number > 5)
        number = 3;
    return TheTables().curves[number - 1].data();
}

const std::uint8_t* ToneTable(bool dpi1200)
{
    return dpi1200 ? TheTables().tone1200.data() : TheTables().tone600.data();
}

int CurveNumberFor(const CMS_Settings& settings)
{
    if (settings.TonerSaveMode == 1)
        return 1;
    if (settings.TonerDensityLevel >= 1 && settings.TonerDensityLevel <= 5)
        return settings.TonerDensityLevel;
    return 3;
}

const HalftoneScreen* SelectHalftoneScreen(bool dpi1200, int bits)
{
    if (bits == 1)
        return dpi1200 ? &TheScreens().s1200 : &TheScreens().s600;
    if (bits == 2)
        return &TheScreens().s2bit;
    return nullptr;
}

void SetCmsDebugImages(int mode) { g_debugMode.store(mode); }

bool CmsDebugImagesEnabled()
{
    const int mode = g_debugMode.load();
    if (mode >= 0)
        return mode != 0;
    const char* v = std::getenv("GDIFILTER_DEBUG_IMAGES");
    return v && (std::strcmp(v, "1") == 0 || strcasecmp(v, "yes") == 0 ||
                 strcasecmp(v, "true") == 0 || strcasecmp(v, "on") == 0);
}

std::uint32_t GetCmsVersion() { return kCmsVersion; }

int GDIPrintCMSmain(CMS_srcData* src, CMS_Settings* settings, CMS_dstData* dst)
{
    return GDIPrintCMSmain(src, settings, dst, vx::LogFn());
}

int GDIPrintCMSmain(CMS_srcData* src, CMS_Settings* settings, CMS_dstData* dst,
                    const vx::LogFn& log)
{
    LogF(log, vx::LogLevel::Debug, "cms: Welcome to CMS!\n");
    // Size the output needs, as far as the records tell it.
    auto needed = [&]() -> std::uint64_t {
        const std::uint64_t bits = static_cast<std::uint64_t>(BitsFor(settings->BitMode));
        const std::uint64_t w = (std::uint64_t(src->InputDataWidth) + 7) / 8 * 8;
        return std::uint64_t(src->InputDataHeight) * (bits * w / 8);
    };
    auto reportNeeded = [&]() {
        dst->cbSize = static_cast<std::int32_t>(
            std::min<std::uint64_t>(needed(), std::numeric_limits<std::int32_t>::max()));
    };
    if (!src) {
        LogF(log, vx::LogLevel::Debug, "cms: A NULL pSrc for CMS!\n");
        return kCmsNullInput;
    }
    if (!src->ColorSrcData) {
        LogF(log, vx::LogLevel::Debug, "cms: A NULL ColorSrcData for CMS!\n");
        return kCmsNullInput;
    }
    if (!settings) {
        LogF(log, vx::LogLevel::Debug, "cms: A NULL pSettings for CMS!\n");
        return kCmsNullInput;
    }
    if (!dst) {
        LogF(log, vx::LogLevel::Debug, "cms: A NULL pDst for CMS!\n");
        return kCmsNullInput;
    }
    if (!dst->ColorDstData) {
        reportNeeded();
        LogF(log, vx::LogLevel::Debug, "cms: A NULL ColorDstData for CMS!\n");
        return kCmsNullInput;
    }

    const bool debugImages = CmsDebugImagesEnabled();
    if (debugImages && src->cbSize > 0) {
        char name[96];
        std::snprintf(name, sizeof name, "/pSrc_%d_%d_%d_bandimage.raw", src->InputDataWidth,
                      src->InputDataHeight, 0);
        if (WriteDebugFile(vx::paths::TempDir() + name, src->ColorSrcData,
                           static_cast<std::size_t>(src->cbSize)))
            LogF(log, vx::LogLevel::Debug, "Have stored %d_%d_%d pSrc->ColorSrcData!\n",
                 src->InputDataWidth, src->InputDataHeight, 0);
    }

    src->iStructVersion = 4097;
    LogF(log, vx::LogLevel::Debug, "cms: version:%ld\n", static_cast<long>(src->iStructVersion));

    if (src->InputDataX > 40819 || src->InputDataY > 40819) {
        LogF(log, vx::LogLevel::Debug, "invalid InputDataX or Y!\n");
        return kCmsBadOrigin;
    }
    if (src->InputDataWidth == 0 || src->InputDataWidth % 8 != 0) {
        LogF(log, vx::LogLevel::Debug, "cms: Illegal input inWidth!\n");
        return kCmsBadWidth;
    }
    if (src->InputDataHeight == 0) {
        LogF(log, vx::LogLevel::Debug, "cms: Illegal input inHeight!\n");
        return kCmsBadHeight;
    }
    if (src->InputDataLineByte <= 0) {
        LogF(log, vx::LogLevel::Debug, "cms: Illegal input InputDataLineByte is 0!\n");
        return kCmsBadLineBytes;
    }
    // Every row must lie inside the source buffer.
    const std::size_t width = src->InputDataWidth, height = src->InputDataHeight;
    const std::size_t srcLine = static_cast<std::size_t>(src->InputDataLineByte);
    if (srcLine < width) {
        LogF(log, vx::LogLevel::Debug,
             "cms: Illegal input InputDataLineByte %zu is shorter than the width %zu!\n", srcLine,
             width);
        return kCmsBadLineBytes;
    }
    if (src->cbSize < 0 || static_cast<std::size_t>(src->cbSize) < (height - 1) * srcLine + width) {
        LogF(log, vx::LogLevel::Debug, "cms: ColorSrcData of %d bytes is shorter than its rows!\n",
             src->cbSize);
        return kCmsNullInput;
    }

    const int bits = BitsFor(settings->BitMode);
    const std::size_t lineBytes = static_cast<std::size_t>(bits) * width / 8;
    const std::uint64_t need = needed();
    if (dst->cbSize < 0 || static_cast<std::uint64_t>(dst->cbSize) < need) {
        reportNeeded();
        return kCmsNoMemory;
    }
    dst->OutputDataLineByte = static_cast<std::uint16_t>(lineBytes);

    // Every byte of the first `need` bytes is written below, except for the
    // 4-bit and 8-bit paths and the cleared tail.
    std::memset(dst->ColorDstData + need, 0, static_cast<std::size_t>(dst->cbSize) - need);
    dst->OutputDataX = src->InputDataX;
    dst->OutputDatay = src->InputDataY;
    dst->OutputDataWidth = src->InputDataWidth;
    dst->OutputDataHeight = src->InputDataHeight;
    dst->OutputBitMode = settings->BitMode;

    if (bits == 8)
        LogF(log, vx::LogLevel::Debug, "cms: 8bit output!\n");
    try {
        if (const HalftoneScreen* screen = SelectHalftoneScreen(settings->DpiMode == 1, bits)) {
            Screen(*src, *settings, *screen, bits, dst->ColorDstData, lineBytes);
        } else {
            std::memset(dst->ColorDstData, 0, static_cast<std::size_t>(need));
            Unscreened(*src, *settings, bits, dst->ColorDstData, lineBytes);
        }
    } catch (const std::bad_alloc&) {
        LogF(log, vx::LogLevel::Debug, "cms: failed to malloc memory1!\n");
        std::memset(dst->ColorDstData, 0, static_cast<std::size_t>(need));
        return kCmsNoMemory;
    }

    if (debugImages) {
        try {
            const std::vector<std::uint8_t> img =
                LevelImage(dst->ColorDstData, lineBytes, width, height, bits);
            char name[96];
            std::snprintf(name, sizeof name, "./ht_single_8bit_%d_%d_%d.raw", dst->OutputDataWidth,
                          dst->OutputDataHeight, 0);
            WriteDebugFile(name, img.data(), img.size());
        } catch (const std::bad_alloc&) {
            // the debug image is optional
        }
    }
    return kCmsOk;
}

} // namespace gdi
