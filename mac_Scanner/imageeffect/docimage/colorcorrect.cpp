#include "mac_Scanner/imageeffect/docimage/colorcorrect.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace {

// Node index to its neutral value: floor(255 i / 32).
double NodeValue(int i) { return 255.0 * i / 32.0; }

// Tone curve of mode 2 along the gray axis, through the stored anchor nodes
// (node index -> value), linear between them: darker shadows, lighter
// highlights, the axis ends kept.
double ContrastCurve(double node)
{
    static const double kNode[] = {0, 4, 8, 12, 16, 20, 24, 28, 31, 32};
    static const double kValue[] = {0, 22, 51, 86, 127, 168, 203, 232, 250, 255};
    for (int s = 0; s < 9; ++s) {
        if (node <= kNode[s + 1]) {
            const double t = (node - kNode[s]) / (kNode[s + 1] - kNode[s]);
            return kValue[s] + t * (kValue[s + 1] - kValue[s]);
        }
    }
    return 255;
}

// Builds a table from a gray-axis curve and the output of a pure primary:
// a node is split into its gray part (the smallest component) and its
// chroma (what lies above it). The gray part goes through the curve; the
// chroma keeps `own` of each channel and spreads `spill` of its largest
// channel over all three, scaled into the room the curve leaves below 255.
// A pure primary (255, 0, 0) thus maps to (own + spill, spill, spill) x 255
// and every gray node stays on the curve.
std::unique_ptr<ColorTable> BuildTable(bool contrast, double primaryHigh, double primaryLow)
{
    auto t = std::make_unique<ColorTable>();
    const double spill = primaryLow / 255.0;
    const double own = (primaryHigh - primaryLow) / 255.0;
    for (int i = 0; i < kColorGrid; ++i) {
        for (int j = 0; j < kColorGrid; ++j) {
            for (int k = 0; k < kColorGrid; ++k) {
                const double v[3] = {NodeValue(i), NodeValue(j), NodeValue(k)};
                const int lowIdx = std::min({i, j, k});
                const double low = NodeValue(lowIdx);
                const double base = contrast ? ContrastCurve(lowIdx) : low;
                const double room = low < 255.0 ? (255.0 - base) / (255.0 - low) : 0.0;
                const double top = std::max({v[0], v[1], v[2]}) - low;
                std::int32_t* out = t->node[(i * kColorGrid + j) * kColorGrid + k];
                for (int c = 0; c < 3; ++c) {
                    const double chroma = (v[c] - low);
                    double o = base + (spill * top + own * chroma) * room;
                    o = std::floor(o + 1e-9);
                    out[c] = std::int32_t(std::clamp(o, 0.0, 255.0));
                }
            }
        }
    }
    return t;
}

std::unique_ptr<ColorTable> BuildNeutral()
{
    auto t = std::make_unique<ColorTable>();
    for (int i = 0; i < kColorGrid; ++i)
        for (int j = 0; j < kColorGrid; ++j)
            for (int k = 0; k < kColorGrid; ++k) {
                std::int32_t* out = t->node[(i * kColorGrid + j) * kColorGrid + k];
                out[0] = 255 * i / 32;
                out[1] = 255 * j / 32;
                out[2] = 255 * k / 32;
            }
    return t;
}

// The table the last valid mode selected. An atomic pointer, so engines that
// correct pages at the same time never see a torn value; the tables
// themselves are immutable.
std::atomic<const ColorTable*> g_current{nullptr};

// Lower node, upper node and fraction (256ths) of a channel value.
inline void Split(int v, int* lo, int* hi, int* f)
{
    if (v == 255) {
        *lo = *hi = 32;
        *f = 0;
        return;
    }
    *lo = v >> 3;
    *hi = *lo + 1;
    *f = ((v & 7) << 5) | (v >> 3);
}

} // namespace

const ColorTable* ColorTableForMode(int mode)
{
    static const std::unique_ptr<ColorTable> kSoft = BuildTable(false, 236, 19);
    static const std::unique_ptr<ColorTable> kNeutral = BuildNeutral();
    static const std::unique_ptr<ColorTable> kVivid = BuildTable(true, 241, 14);
    switch (mode) {
    case 0:
        return kSoft.get();
    case 1:
        return kNeutral.get();
    case 2:
        return kVivid.get();
    default:
        return nullptr;
    }
}

int colorCorrection(unsigned char* data, IMG_INFO* info, int mode)
{
    if (info == nullptr)
        return DOCIMG_NULL;
    const IMG_INFO in = *info;
    if (in.inputDataChannels != 3)
        return -2; // not a colour page
    if (data == nullptr)
        return DOCIMG_NULL;
    if (std::uint64_t(in.inputDataWidth) * 3 > in.InputDataLineByte ||
        std::uint64_t(in.inputDataHeight) * in.InputDataLineByte > in.inputDataByteSize)
        return DOCIMG_BAD_SIZE;

    if (const ColorTable* chosen = ColorTableForMode(mode))
        g_current.store(chosen, std::memory_order_relaxed);
    const ColorTable* rt = g_current.load(std::memory_order_relaxed);
    if (rt == nullptr)
        rt = ColorTableForMode(1);

    std::vector<unsigned char> line;
    try {
        line.resize(in.InputDataLineByte);
    } catch (const std::bad_alloc&) {
        return DOCIMG_NO_MATRIX;
    }
    auto node = [rt](int i, int j, int k) {
        return rt->node[(i * kColorGrid + j) * kColorGrid + k];
    };
    for (std::uint32_t y = 0; y < in.inputDataHeight; ++y) {
        unsigned char* row = data + std::size_t(y) * in.InputDataLineByte;
        std::memcpy(line.data(), row, in.InputDataLineByte);
        for (std::uint32_t x = 0; x < in.inputDataWidth; ++x) {
            const unsigned char* p = &line[std::size_t(x) * 3];
            int lo[3], hi[3], f[3];
            for (int c = 0; c < 3; ++c)
                Split(p[c], &lo[c], &hi[c], &f[c]);
            // Sort the three axes by fraction, largest first; the path runs
            // c000 -> +a -> +a+b -> c111 through the tetrahedron holding the
            // point.
            int ax[3] = {0, 1, 2};
            std::sort(ax, ax + 3, [&](int a, int b) { return f[a] > f[b]; });
            int at[3] = {lo[0], lo[1], lo[2]};
            const std::int32_t* c000 = node(at[0], at[1], at[2]);
            at[ax[0]] = hi[ax[0]];
            const std::int32_t* ca = node(at[0], at[1], at[2]);
            at[ax[1]] = hi[ax[1]];
            const std::int32_t* cab = node(at[0], at[1], at[2]);
            const std::int32_t* c111 = node(hi[0], hi[1], hi[2]);
            const int fa = f[ax[0]], fb = f[ax[1]], fc = f[ax[2]];
            unsigned char* o = row + std::size_t(x) * 3;
            for (int c = 0; c < 3; ++c) {
                const int v =
                    c000[c] +
                    ((fa * (ca[c] - c000[c]) + fb * (cab[c] - ca[c]) + fc * (c111[c] - cab[c])) >>
                     8);
                o[c] = static_cast<unsigned char>(std::clamp(v, 0, 255));
            }
        }
    }
    return DOCIMG_OK;
}
