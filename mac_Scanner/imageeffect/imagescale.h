// Bilinear scaling of one strip of lines (OpenCV resize).
#pragma once

#include <cstdint>

// Strip descriptor for myScale. Field order is fixed.
struct MY_SCALE_IMG_INFO
{
    std::uint32_t inHeight = 0;       // lines
    std::uint32_t inWidth = 0;        // pixels
    std::uint8_t inChannels = 0;      // 1 gray, 3 colour, 0 otherwise
    std::uint8_t colorMode = 0;       // 0 gray, 1 colour (decides the matrix channels)
    std::uint32_t inDataLineByte = 0; // bytes per input line (at least inWidth x channels)
    std::uint32_t inDataSize = 0;     // bytes of the strip: inHeight x inDataLineByte
    std::uint32_t outHeight = 0;
    std::uint32_t outWidth = 0;
    std::uint32_t outDataLineByte = 0; // bytes per output line (at least outWidth x channels)
    std::uint32_t outDataSize = 0;     // bytes dst holds for the strip
};

// Result codes of myScale.
enum : int
{
    MYSCALE_OK = 0,
    MYSCALE_BAD_SIZE =
        -1, // inHeight x inDataLineByte differs from inDataSize, or a line/size too small
    MYSCALE_NULL = -2,     // null src or dst
    MYSCALE_BAD_MODE = -3, // colorMode neither 0 nor 1
    MYSCALE_NO_MATRIX = -7 // a matrix could not be made (out of memory or an OpenCV failure)
};

// Scales the strip at src (inHeight lines of inDataLineByte bytes) to outWidth x
// outHeight pixels into dst (outHeight lines, outDataLineByte apart). Never throws.
int myScale(unsigned char* src, unsigned char* dst, MY_SCALE_IMG_INFO* info);
