// AdjustColour: the 256-entry lookup tables behind gamma, brightness,
// contrast and the tone curves, and the pass that maps pixels through them.
// One table per byte of a 24-bit pixel (red, green, blue); 8-bit pixels go
// through the red table. The curve shapes (Bezier brightness and contrast,
// the gamma base curves, the curve kinds) are the image library's; this
// class composes them per channel.
#pragma once

#include <array>
#include <cstdint>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/imageeffect/imageinfo.h"

// An image handed to the adjustments, by value. Pixels of 24 bits are three
// bytes red, green, blue; 1 bit per pixel only as a conversion destination.
struct ST_Img
{
    std::int32_t height;      // rows
    std::int32_t bytesPerRow; // bytes from one row to the next
    std::int32_t width;       // pixels
    std::int32_t bitsPerPixel;
};

class AdjustColour
{
public:
    using Table = std::array<std::uint8_t, 256>;

    AdjustColour() { init(); }

    // Identity tables.
    void init();

    // Brightness table for v (-100..100): s = trunc(1.27 v) limited to -127..127.
    void Array_Bright(std::uint8_t* table, int v);
    // Contrast table for v: linear towards 127 for s <= 0, an S curve above.
    void Array_ContrastOld(std::uint8_t* table, int v);
    // Passes table through one brightness-contrast pair: contrast first when
    // contrast <= 0, brightness first otherwise.
    void GetArry_BrightAndConsent(std::uint8_t* table, int bright, int contrast);
    // y on the quadratic Bezier curve p0, p1, p2 at p.x (into p.y), + 0.5 truncated.
    void Bezier_Curve2(tag_POINT p0, tag_POINT p1, tag_POINT p2, tag_POINT& p);
    // Curve kind 3 (high contrast), filled into table.
    void ArrayHighConsent(std::uint8_t* table);
    // Curve kind 1 (lighten) for x >= 0, kind 2 (darken) below, filled into table.
    void Array_Exposure(double x, std::uint8_t* table);
    // 255 - i.
    void Array_Opposite(std::uint8_t* table);
    // 0 below low, 255 from high on, a straight ramp between; identity for low == high.
    void Array_AutoTone(std::uint8_t* table, int low, int high);
    // The gamma step alone: table(i) = round(255 (table(i) / 255)^(1 / gamma)).
    void Array_Gamma(std::uint8_t* table, double gamma);
    // table(i) = map(table(i)).
    static void swap_pix(std::uint8_t* table, const std::uint8_t* map);
    static void SwapRGB(int& a, int& b);

    // All three tables become the gamma table over the colour base curve
    // (colourBase) or the gray one. gamma > 0.
    void adjustgamma(double gamma, bool colourBase);
    // Composes curve kind (0 none, 1 lighten, 2 darken, 3 high contrast,
    // 4 invert, others none) onto table.
    void DoColorCurve(std::uint8_t* table, int kind);

    // Maps the width pixels of every row through the tables. 1 when a row
    // cannot hold its pixels or the depth is not 8 or 24, else 0.
    int AdjustCOLOR(const ST_Img& img, std::uint8_t* data) const;

    Table& table(int channel) { return m_table[channel]; }
    const Table& table(int channel) const { return m_table[channel]; }

private:
    CImageEffect m_curves; // builds the curve shapes and holds the gamma base curves
    std::array<Table, 3> m_table{};
};
