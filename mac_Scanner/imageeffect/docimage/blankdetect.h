// Page classifiers run on every finished page: the blank-page test and the
// colour test of the automatic colour mode. Both only read the page and never
// throw.
#pragma once

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

// *isBlank = 1 when the page (less a 3 mm frame) is quiet (mean channel
// standard deviation at most 15) and holds no mark (pixels at or below thre)
// whose bounding box exceeds the minimum area for the resolution; else 0.
// Returns 0, -4 (channels not 1 or 3), -5 (size check), -6 (null data, record
// or flag), -7 (OpenCV).
int blankPageDetect(unsigned char* data, IMG_INFO_BLANKPAGE* info, int* isBlank);

// Minimum bounding-box area of a mark, square pixels, by resolution (0 for a
// resolution without its own value).
int BlankMarkMinArea(unsigned int dpi);

// *isColor = 1 when at least 4 % of the non-white 16-pixel or 64-pixel cells
// of the R, G, B page are coloured. Returns 0, -4 (channels not 3), -5, -6, -7.
int acsFir_new(unsigned char* data, IMG_INFO_ACS* info, int* isColor);

// Counts the whole cell x cell squares of a 3-channel 8-bit matrix (remainders
// ignored) whose integer channel means are all at least whiteLevel (white) and
// whose largest minus smallest mean exceeds spread (colour). Returns 0.
int WhiteAndColorCount(const cv::Mat& m, int cell, int& white, int& colour, int spread,
                       int whiteLevel);
