/*
 * Hands out pointers to the halftone's constant tables, which live in static storage for the whole
 * run, so callers read them but must not free them.
 */
#include "mac_Scanner/imageeffect/halftone.h"

#include <array>

namespace imageeffect {
namespace {

// The list must hold 128 * 128 values: a shorter one still compiles and leaves zeros at the end,
// thresholds at which no pixel turns black.
constexpr std::uint8_t kMatrix[kHalftoneSize * kHalftoneSize] = {
#include "mac_Scanner/imageeffect/halftone_matrix.inc"
};

// Darkens the middle tones and lifts the light ones: 0 to 38 become 0, 128 becomes 69, and from
// 230 up the result is 255.
constexpr std::uint8_t kTone[256] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   1,   1,   1,   1,   1,   1,   2,   2,   2,   2,   2,   3,   3,   3,   4,   4,   4,   4,
    5,   5,   6,   6,   6,   7,   7,   8,   8,   8,   9,   9,   10,  10,  11,  12,  12,  13,  13,
    14,  15,  15,  16,  17,  17,  18,  19,  20,  20,  21,  22,  23,  24,  25,  26,  26,  27,  28,
    29,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,  41,  42,  43,  44,  45,  47,  48,  49,
    50,  52,  53,  54,  55,  57,  58,  59,  61,  62,  63,  65,  66,  67,  69,  70,  72,  73,  75,
    76,  78,  79,  81,  82,  84,  85,  87,  88,  90,  91,  93,  95,  96,  98,  100, 101, 103, 104,
    106, 108, 109, 111, 113, 115, 116, 118, 120, 122, 123, 125, 127, 129, 130, 132, 134, 136, 138,
    139, 141, 143, 145, 147, 149, 150, 152, 154, 156, 158, 160, 162, 164, 166, 167, 169, 171, 173,
    175, 177, 179, 181, 183, 185, 187, 189, 191, 193, 195, 197, 199, 201, 203, 205, 207, 209, 211,
    213, 215, 217, 219, 221, 223, 225, 227, 229, 231, 233, 235, 237, 239, 241, 243, 245, 247, 249,
    251, 253, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255,
};

// With the cap a pixel of 253 is white everywhere, since 253 < 253 is false, while 252 can still
// be black.
struct Lowered
{
    std::array<std::uint8_t, kHalftoneSize * kHalftoneSize> m{};
    Lowered()
    {
        for (std::size_t i = 0; i < m.size(); ++i)
            m[i] = kMatrix[i] > 253 ? 253 : kMatrix[i];
    }
};

} // namespace

const std::uint8_t* HalftoneMatrix() { return kMatrix; }

const std::uint8_t* HalftoneTable7578()
{
    static const Lowered lowered; // built once, read-only afterwards
    return lowered.m.data();
}

const std::uint8_t* HalftoneTone() { return kTone; }

} // namespace imageeffect
