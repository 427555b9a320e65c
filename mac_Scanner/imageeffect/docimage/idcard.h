// ID-card deskew: finds an identity card lying anywhere on the flatbed, cuts it
// out, turns it level and landscape, decides which way up it lies and returns
// the card image alone. Never throws.
#pragma once

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

// Bytes the output buffer of IDCardscanDeskew must hold for a page of this
// resolution and channels: an 80 x 110 mm area (any picture that passes the
// card test, and the fixed corner area, fit in it).
unsigned long IDCardBufferBytes(unsigned int dpi, unsigned int channels);

// Writes the card image to out as outputImgHeight packed lines of
// outputImgWidth x channels bytes (width a multiple of 4) and sets
// outputImgHeight, outputImgWidth and IDCard (1 card levelled, 0 fixed 85.6 x 54
// mm area from the page's top-left corner). out must hold
// IDCardBufferBytes(dpi, channels) bytes; the page is not changed.
// Returns 0, -1 (no object), -3 (resolution not 75, 150, 200, 300, 600), -4
// (channels), -5 (size check), -6 (null data, out or record), -7 (OpenCV, empty
// cut-out, or an image that would not fit the buffer).
int IDCardscanDeskew(unsigned char* data, unsigned char* out, IMG_INFO_IDCARDSCAN* info);

// The stored orientation picture for a resolution: the block of two printed
// field labels near the bottom of the card's back, 8-bit gray, dark print on
// white. Empty for an unsupported resolution. Sizes (lines x pixels): 75 dpi
// 33 x 36; 150 and 200 dpi 70 x 75; 300 dpi 133 x 143; 600 dpi 266 x 286.
cv::Mat IDCardLabelTemplate(unsigned int dpi);

// minAreaRect of the library in use, expressed the way the card search reads
// it: angle in [-90, 0), the side called width being the one whose direction
// (pointing right and up as shown) makes that angle with the x axis.
cv::RotatedRect MinAreaRectLegacy(const std::vector<cv::Point>& points);
