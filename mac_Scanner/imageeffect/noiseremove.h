// Removal of small dark specks before a black-and-white conversion.
#pragma once

#include "mac_Scanner/imageeffect/imageeffect.h" // CImageEffect::RemoveNoise
#include "mac_Scanner/imageeffect/imginfo.h"

// Result codes of noiseRemove.
enum : int
{
    NOISE_OK = 0,
    NOISE_NOT_GRAY = -4, // channels other than 1
    NOISE_BAD_SIZE = -5, // byte size, line bytes or sizes inconsistent
    NOISE_NULL = -6,     // null page data or output
    NOISE_NO_MATRIX = -7 // a matrix could not be made (out of memory or an OpenCV failure)
};

// Binarises the 8-bit gray page `data` at `threshold` (above: 255, else 0) into
// `out` (same layout, inputDataByteSize bytes), and whitens every dark speck whose
// contour area is below s x s pixels, s = noiseMm x dpi / 25.4. The ink mask is
// first closed with a square of closeMm x dpi / 25.4 pixels so letters stay whole.
// `out` may not alias `data`. Never throws.
int noiseRemove(unsigned char* data, unsigned char* out, IMG_INFO* info, double noiseMm,
                double closeMm, int threshold);

// CImageEffect::RemoveNoise(ImageInfo&, unsigned char* data, unsigned long* outLen,
// int noiseSize /* 1/100 mm */, unsigned char threshold) is declared with the class.
