// Tests: a scanned page against what the simulated scanner sent. The scanner
// library whitens a margin at every edge (25 tenths of a millimetre), and a
// feeder page is centred in the feeder's width, so its content starts a few
// pixels into what the simulator drew.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/scansim/scansim.h"

namespace icatest {

// The whitened margin at res dpi, and a pixel more.
inline int Margin(int res) { return int(std::ceil(res / 254.0 * 25)) + 1; }

// Mean absolute difference of a page (rows packed, one or three bytes a
// pixel) from the simulator's page `page`, inside the margin; dx shifts the
// simulator's columns.
inline double MeanDifference(const std::vector<std::uint8_t>& rows, int width, int height, int page,
                             bool color, int res, int dx = 0)
{
    const int margin = Margin(res);
    const int channels = color ? 3 : 1;
    double sum = 0;
    long n = 0;
    for (int y = margin; y < height - margin; ++y)
        for (int x = margin; x < width - margin; ++x)
            for (int c = 0; c < channels; ++c) {
                sum += std::abs(rows[(std::size_t(y) * width + x) * channels + c] -
                                scansim::PagePixel(page, x + dx, y, c, color ? 24 : 8));
                ++n;
            }
    return n ? sum / n : 1e9;
}

// The column shift that fits a feeder page best.
inline int FeederShift(const std::vector<std::uint8_t>& rows, int width, int height, bool color,
                       int res)
{
    int best = 0;
    double bestDiff = 1e9;
    for (int dx = 0; dx < 256; ++dx) { // the gradient repeats every 256 pixels
        const double d = MeanDifference(rows, width, height, 1, color, res, dx);
        if (d < bestDiff)
            bestDiff = d, best = dx;
    }
    return best;
}

} // namespace icatest
