#include "mac_Scanner/ica/gammatable.h"

#include <algorithm>
#include <cmath>

namespace {

// Truncated toward zero, then held to the byte range.
int ToByte(double v)
{
    if (!(v > 0)) // also NaN
        return 0;
    return v >= 255 ? 255 : int(v);
}

void Fill(int (*base)(int), double g, std::uint8_t table[256])
{
    // 255 x (b / 255)^(1/g), formed as b^(1/g) x 255^(1 - 1/g) with the
    // factor computed once.
    const double factor = 255.0 * std::pow(255.0, -1.0 / g);
    for (int i = 0; i < 256; ++i) {
        const double v = std::min(255.0, std::pow(double(base(i)), 1.0 / g) * factor);
        table[i] = std::uint8_t(std::floor(v + 0.5));
    }
}

} // namespace

int ColorBaseCurve(int i)
{
    // Powers are formed as exact integers before they meet the coefficients.
    const double i1 = i;
    const double i2 = double(std::int64_t(i) * i);
    const double i3 = double(std::int64_t(i) * i * i);
    if (i < 50)
        return ToByte(i1 * 326.56441 / (i1 + 223.04027));
    if (i < 160)
        return ToByte(9.1069919e-6 * i3 - 0.0028273626 * i2 + 1.3679907 * i1 + 1.3433091);
    return ToByte(-3965432.2 / i2 - 0.2533356 * i1 + 382.17813);
}

int GrayBaseCurve(int i)
{
    const double i1 = i;
    const double i2 = double(std::int64_t(i) * i);
    const double i3 = double(std::int64_t(i) * i * i);
    if (i < 80)
        return ToByte(0.00013340606 * i3 - 0.015226293 * i2 + 1.8279807 * i1 + 0.56917985);
    return ToByte(5.6432708e-6 * i3 - 0.0024925889 * i2 + 1.4804465 * i1 + 2.4442346);
}

void GetGammaTable(double g, std::uint8_t gammaTable[256], std::uint8_t gammaTableGray[256])
{
    if (!(g > 0) || !std::isfinite(g))
        g = 1.0;
    Fill(&ColorBaseCurve, g, gammaTable);
    Fill(&GrayBaseCurve, g, gammaTableGray);
}
