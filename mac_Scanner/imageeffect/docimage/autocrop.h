// Automatic crop: finds the document on the flatbed and cuts the page down to
// it with a small margin. Both functions only read the page and never throw.
#pragma once

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

// Finds the document rectangle on the page described by info (thre: the
// binarisation level; pixels above it are background on a light lid) and fills
// every field of crop except cropImgChannels, which the caller sets to
// inputDataChannels first. The page is not changed.
// Returns 0, or -4 (channels not 1 or 3), -5 (size check), -6 (null data or
// record), -7 (a matrix could not be made or OpenCV failed).
int getScanCropSize(unsigned char* data, IMG_INFO* info, CROP_IMG_INFO* crop);

// Copies the rectangle in crop (start, width, height, clamped to the page) into
// out as packed lines; out must hold crop->cropImgByteSize bytes. At most
// cropImgByteSize bytes are written. Returns 0, the codes of getScanCropSize,
// or -7 when the rectangle lies outside the page.
int getScanCropImage(unsigned char* data, IMG_INFO* info, CROP_IMG_INFO* crop, unsigned char* out);
