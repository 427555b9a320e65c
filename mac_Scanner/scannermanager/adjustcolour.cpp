/*
 * Builds 256-entry lookup tables for 8-bit colour values and runs image bytes through them. Some
 * methods fill a table afresh, while Array_Gamma and DoColorCurve push an existing table through a
 * further map, so adjustments add up and their order matters. init and adjustgamma set the three
 * tables of m_table, which AdjustCOLOR applies to the pixels in place.
 */
#include "mac_Scanner/scannermanager/adjustcolour.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Drops the fraction, so callers that want rounding add 0.5 first.
std::uint8_t Clamp(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0;
    return v >= 255.0 ? 255 : static_cast<std::uint8_t>(v);
}

} // namespace

void AdjustColour::init()
{
    for (auto& t : m_table)
        for (int i = 0; i < 256; ++i)
            t[i] = static_cast<std::uint8_t>(i);
}

void AdjustColour::Array_Bright(std::uint8_t* table, int v) { m_curves.GetBrightTable(table, v); }

void AdjustColour::Array_ContrastOld(std::uint8_t* table, int v)
{
    m_curves.GetContrastTable(table, v);
}

void AdjustColour::GetArry_BrightAndConsent(std::uint8_t* table, int bright, int contrast)
{
    m_curves.GetBrightAndContrastTable(table, bright, contrast);
}

void AdjustColour::Bezier_Curve2(tag_POINT p0, tag_POINT p1, tag_POINT p2, tag_POINT& p)
{
    m_curves.Bezier_Curve2(p0, p1, p2, p);
}

void AdjustColour::ArrayHighConsent(std::uint8_t* table) { m_curves.GetHighConsentTable(table); }

void AdjustColour::Array_Exposure(double x, std::uint8_t* table)
{
    m_curves.GetExposureTable(x, table);
}

void AdjustColour::Array_Opposite(std::uint8_t* table) { m_curves.GetOppositeTable(table); }

// With low 50 and high 200, 125 becomes 75 x 255 / 150 = 127. With low above high, an i that is
// not below low is already past high, so the table is a hard step at low and the division is not
// reached.
void AdjustColour::Array_AutoTone(std::uint8_t* table, int low, int high)
{
    for (int i = 0; i < 256; ++i) {
        if (low == high)
            table[i] = static_cast<std::uint8_t>(i);
        else if (i < low)
            table[i] = 0;
        else if (i >= high)
            table[i] = 255;
        else
            table[i] = static_cast<std::uint8_t>((i - low) * 255 / (high - low));
    }
}

// The curve goes on top of what table already holds. With gamma 2 a held 64 becomes 255 x sqrt(64
// / 255) = 127.7, rounded to 128. A gamma that is zero, negative or NaN leaves table alone.
void AdjustColour::Array_Gamma(std::uint8_t* table, double gamma)
{
    if (!(gamma > 0.0))
        return;
    Table map;
    for (int i = 0; i < 256; ++i)
        map[i] = Clamp(std::floor(std::min(255.0, 255.0 * std::pow(i / 255.0, 1.0 / gamma)) + 0.5));
    swap_pix(table, map.data());
}

// Nothing is swapped: map is applied after table. The two must be different arrays, as an entry
// already rewritten would otherwise serve as input for a later one.
void AdjustColour::swap_pix(std::uint8_t* table, const std::uint8_t* map)
{
    for (int i = 0; i < 256; ++i)
        table[i] = map[table[i]];
}

void AdjustColour::SwapRGB(int& a, int& b) { std::swap(a, b); }

// Unlike Array_Gamma this starts from a base curve and replaces all three tables, so adjustments
// made to them before are lost.
void AdjustColour::adjustgamma(double gamma, bool colourBase)
{
    if (!(gamma > 0.0))
        return;
    const auto& base = colourBase ? m_curves.m_colorBaseCurve : m_curves.m_grayBaseCurve;
    Table t;
    for (int i = 0; i < 256; ++i) {
        const double v = std::min(255.0, 255.0 * std::pow(base[i] / 255.0, 1.0 / gamma));
        t[i] = Clamp(std::floor(v + 0.5));
    }
    m_table = {t, t, t};
}

void AdjustColour::DoColorCurve(std::uint8_t* table, int kind)
{
    Table map;
    switch (kind) {
    case 1:
        Array_Exposure(1.0, map.data());
        break;
    case 2:
        Array_Exposure(-1.0, map.data());
        break;
    case 3:
        ArrayHighConsent(map.data());
        break;
    case 4:
        Array_Opposite(map.data());
        break;
    default:
        // map has not been filled for an unknown kind, so it must not reach swap_pix; table stays
        // as it was.
        return;
    }
    swap_pix(table, map.data());
}

int AdjustColour::AdjustCOLOR(const ST_Img& img, std::uint8_t* data) const
{
    if (data == nullptr)
        return 1;
    if (img.bitsPerPixel != 8 && img.bitsPerPixel != 24)
        return 1;
    // The product is taken in 64 bits so that a huge width cannot overflow and pass the test. Rows
    // may be longer than their pixels; the padding is stepped over and left unchanged.
    if (img.width < 0 || img.height < 0 ||
        std::int64_t(img.bytesPerRow) < std::int64_t(img.width) * (img.bitsPerPixel / 8))
        return 1;
    // Plain locals: the stores below are byte stores, which the compiler
    // must assume can change anything reached through a pointer or reference.
    const Table t0 = m_table[0], t1 = m_table[1], t2 = m_table[2];
    const std::size_t width = std::size_t(img.width);
    const std::size_t rows = std::size_t(img.height);
    const std::size_t stride = std::size_t(img.bytesPerRow);
    // One table for every byte (8 bits, or the same table for all channels):
    // a straight run over the row's bytes.
    const bool one = img.bitsPerPixel == 8 || (t0 == t1 && t1 == t2);
    const std::size_t bytes = width * std::size_t(img.bitsPerPixel / 8);
    for (std::size_t y = 0; y < rows; ++y) {
        std::uint8_t* p = data + y * stride;
        if (one) {
            for (std::size_t x = 0; x < bytes; ++x)
                p[x] = t0[p[x]];
        } else {
            for (std::size_t x = 0; x < width; ++x, p += 3) {
                const std::uint8_t r = t0[p[0]], g = t1[p[1]], b = t2[p[2]];
                p[0] = r;
                p[1] = g;
                p[2] = b;
            }
        }
    }
    return 0;
}
