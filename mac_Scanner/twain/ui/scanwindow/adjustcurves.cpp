/*
 * Computes the data drawn in the curve and histogram views. A tone preset becomes a table of 256
 * levels, which PresetPath() scales into a path; brightness and contrast take their table from
 * ImgEffectWrap instead. In both paths the origin goes into the start alone and the points stay
 * relative to it. Histogram counts become bar heights limited to the view.
 */
#include "mac_Scanner/twain/ui/scanwindow/adjustcurves.h"

#include "mac_Scanner/scannermanager/imgeffectwrap.h"

#include <algorithm>
#include <cmath>

namespace vx::twain {

std::array<int, 256> PresetLevels(int preset)
{
    std::array<int, 256> T{};
    for (int i = 0; i < 256; ++i) {
        const double x = i;
        switch (preset) {
        case kToneOverExposure: {
            const double f = (6.6347 * x + 0.03168) / (1 + 0.024496 * x - 0.0000089 * x * x);
            // The half is added twice, inside and outside the limit, before truncation: for x = 0,
            // f is 0.03 and the level is 1. The inner limit keeps the result at 255 or less.
            T[i] = int(std::min(255.0, f + 0.5) + 0.5);
            break;
        }
        case kToneUnderExposure:
            // Rounds to nearest: x = 100 gives 62.62 and so 63.
            T[i] = int(std::floor(std::min(255.0, 0.06262242910851495 * std::pow(x, 1.5)) + 0.5));
            break;
        case kToneHighContrast: {
            const double t = ((0.0152614 - 0.00003977 * x) * x - 0.283512) * x - 0.753321;
            // The cubic is below zero for the darkest levels, so the clamp is needed: x = 0 gives
            // -0.75 and ends as 0, while x = 128 gives 129.6 and is cut to 129.
            T[i] = std::clamp(int(std::trunc(t)), 0, 255);
            break;
        }
        case kToneNegative:
            T[i] = 256 - i;
            break;
        default:
            T[i] = i;
            break;
        }
    }
    return T;
}

CurvePath PresetPath(int preset, PointD origin)
{
    // Each preset's own drawing scale of (i, T).
    double sx = 1, sy = 1;
    switch (preset) {
    case kToneOverExposure:
        sy = 0.72;
        break;
    case kToneUnderExposure:
        sy = 1.25;
        break;
    case kToneHighContrast:
        sx = 0.65;
        sy = 0.645;
        break;
    case kToneNegative:
        sx = sy = 0.65;
        break;
    default:
        break;
    }
    CurvePath path;
    path.start = origin;
    if (preset == kToneNegative)
        path.start.y -= 256;
    const auto T = PresetLevels(preset);
    path.points.reserve(256);
    // For high contrast, level 128 with T = 129 becomes the point (83.2, 83.2).
    for (int i = 0; i < 256; ++i)
        path.points.push_back({sx * i, sy * T[i]});
    return path;
}

CurvePath BrightnessContrastPath(int brightness, int contrast, PointD origin)
{
    std::uint8_t table[256];
    ImgEffectWrap().Curve_BrightAndConsent(brightness, contrast, table);
    CurvePath path;
    path.start = origin;
    path.points.reserve(256);
    for (int i = 0; i < 256; ++i)
        path.points.push_back({double(i), double(table[i])});
    return path;
}

// The caller must supply 256 counts. Null counts, no pixels, no height or all-zero counts give
// bars of 0.
std::array<int, 256> HistogramBars(const std::int32_t* counts, std::int32_t pixelCount, double H)
{
    std::array<int, 256> bars{};
    if (!counts || pixelCount <= 0 || H <= 0)
        return bars;
    const double largest = *std::max_element(counts, counts + 256);
    if (largest <= 0)
        return bars;
    double M = largest;
    const std::int32_t T = pixelCount / 64;
    // A few dominant levels would flatten the rest, so the scale then follows N / 64. With 6400
    // pixels, 3200 in one level and no other above 100, T is 100, r is 0.5 and M is about 91.1.
    // For H = 100 a count of 50 then draws 54.
    if (M > T) {
        double S = 0;
        for (int i = 0; i < 256; ++i)
            if (counts[i] > T)
                S += counts[i];
        const double r = S / pixelCount;
        M = T / ((0.21598 * r + 0.08887) * r + 0.99944371);
        // Fewer than 64 pixels leave no scale of N / 64: the largest bar fills the view.
        if (M <= 0)
            M = largest;
    }
    const double k = H / M;
    for (int i = 0; i < 256; ++i)
        bars[i] = int(std::floor(std::min(H, std::floor(counts[i] * k))));
    return bars;
}

} // namespace vx::twain
