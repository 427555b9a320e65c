// Deskew: measures how far the lines and edges of a scanned page are tilted
// (edge image, Hough transform, a voting histogram of angles in whole degrees)
// and turns the page back about its centre with white fill. Never throws.
#pragma once

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

// Deskews the page described by info into out, same layout as data (out may be
// data itself). On success *angle holds trunc(measured + 0.5) in degrees,
// positive counter-clockwise as the page is shown. On failure neither out nor
// *angle is written.
// Returns 0, -1 (no line found), -2 (angle beyond 20 degrees), -4 (channels not
// 1 or 3), -5 (size check), -6 (null data, record, out or angle), -7 (OpenCV).
int scanDeskew(unsigned char* data, IMG_INFO* info, unsigned char* out, int* angle);

// Steps of scanDeskew up to the angle: the measured tilt in degrees (not
// rounded) in *degrees. Same results and checks as scanDeskew; nothing written on
// failure. The page is not changed.
int measureSkew(unsigned char* data, IMG_INFO* info, double* degrees);

// Edge magnitude of an 8-bit one-channel image: blurred 3 x 3, then the mean of
// the absolute horizontal and vertical Sobel responses, each taken modulo 256.
// src shares its pixels with the caller's image and is blurred in place; dst may
// be src. Border pixels are 0. Returns 0.
int mySobel(cv::Mat src, cv::Mat& dst);
