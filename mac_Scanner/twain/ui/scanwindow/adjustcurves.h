// The adjustment panels' pictures, free of any display: the level tables
// and points of the five tone-curve presets as the tone-curve panel draws
// them, the brightness-contrast curve, and the histogram's bar heights.
// Coordinates are the curve views' own (y upward).
#pragma once

#include "mac_Scanner/twain/ui/buttonstyle.h" // PointD

#include <array>
#include <cstdint>
#include <vector>

namespace vx::twain {

enum ToneCurvePreset
{
    kToneNone = 0,
    kToneOverExposure = 1,
    kToneUnderExposure = 2,
    kToneHighContrast = 3,
    kToneNegative = 4
};
constexpr int kTonePresets = 5;

// The preset's level table T(i), i = 0 to 255 (the negative preset's T(0) is
// 256). Unknown presets give the identity.
std::array<int, 256> PresetLevels(int preset);

// The preset's path: a move to the origin (the negative preset's moved down
// by 256), then a line through the 256 points.
struct CurvePath
{
    PointD start;
    std::vector<PointD> points;
};
CurvePath PresetPath(int preset, PointD origin);

// The brightness-contrast curve: from the origin through (i, L[i]) with L the
// adjustment wrapper's table for the pair.
CurvePath BrightnessContrastPath(int brightness, int contrast, PointD origin);

// The histogram's bars in a view of height H: bar i is count[i] scaled so
// that a few tall bars do not flatten the rest (the largest bar counts as
// no more than about N / 64 of N pixels), cut at H and rounded down. An
// empty histogram (no pixels, all counts 0) gives bars of 0.
std::array<int, 256> HistogramBars(const std::int32_t* counts, std::int32_t pixelCount, double H);

} // namespace vx::twain
