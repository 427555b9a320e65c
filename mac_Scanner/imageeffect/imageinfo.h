// Block descriptor, adjustment settings and result codes shared by the image
// effect chain and the scanner protocol engines.
#pragma once

#include <cstdint>

// Result codes of the CImageEffect operations.
enum : int
{
    IE_SUCCESS = 0,
    ERROR_ParameterInvalid = 4, // also: a mono block where colour or gray is needed
    ERROR_NoEnoughMemory = 14,
    ERROR_NULL_Point = 20,       // null buffer/output, or a work buffer that could not be had
    ERROR_DocumentAlgorithm = 32 // a document algorithm (crop, deskew, noise removal ...) failed
};

// Colour types: the `type` argument of CImageEffect::ColorAdjustAll.
enum : int
{
    COLORTYPE_BW = 0,
    COLORTYPE_GRAY = 2,
    COLORTYPE_COLOR = 4,
    COLORTYPE_AUTO = 8 // colour or gray, decided per page
};

// One block of scan lines (a band or a whole page). Lines are top-down and
// ImageLineBytes apart; 8-bit gray is one byte a pixel; 24-bit colour is R,G,B
// unless IsBGR says B,G,R; 1-bit lines are packed with the leftmost pixel in
// bit 7 and 1 meaning white.
struct ImageInfo
{
    std::uint8_t BitsPerPixel = 0;    // 1, 8 or 24; conversions update it
    std::uint8_t IsBGR = 0;           // 1: 24-bit pixels are stored B,G,R
    std::uint8_t AlignTo32 = 0;       // black-and-white output width/height rounded up to 32
    std::uint32_t ImageWidth = 0;     // pixels per line
    std::uint32_t ImageHeight = 0;    // lines in the block
    std::uint32_t ImageLineBytes = 0; // bytes per line, at least width x bytes per pixel
    std::uint32_t StartLine = 0;      // index of the block's first line within the page
    std::uint32_t iResolution = 0;    // dots per inch
    std::uint16_t ThresholdOverride = 0xFFFF; // above 255: none
};

struct ST_BrightParam
{
    std::int32_t All = 0, R = 0, G = 0, B = 0; // -100..100, 0 = unchanged
};
struct ST_ContrastParam
{
    std::int32_t All = 0, R = 0, G = 0, B = 0; // -100..100, 0 = unchanged
};
// Curve preset per channel: 0 none, 1 lighten, 2 darken, 3 high contrast,
// 4 invert; other values act as none.
struct Color_Accoss
{
    std::int32_t All = 0, R = 0, G = 0, B = 0;
};

// The settings of one scan for the tone chain (72 bytes, all 32-bit signed).
struct AdjustParameter
{
    ST_BrightParam bright;
    ST_ContrastParam contrast;
    Color_Accoss curve;
    std::int32_t gamma = 10;      // gamma x 10; 10 = no gamma step in the gray/colour chain
    std::int32_t threshold = 128; // black-and-white threshold 0..255, -1 = halftone
    std::int32_t descreen = 0;    // non-zero: descreen (gray and colour chain)
    std::int32_t noiseSize = 0;   // largest speck removed, 1/100 mm (black-and-white chain)
    std::int32_t fade = 0;        // fading correction level 0..3 (colour only)
    std::int32_t invert = 0;      // non-zero: invert the result
};
static_assert(sizeof(AdjustParameter) == 72, "AdjustParameter is a fixed 72-byte record");

// Edge erase widths: left/right in pixels, top/bottom in lines.
struct St_EdgeEraseLen
{
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
};

struct tag_POINT
{
    std::int64_t x = 0, y = 0;
};
