// Synthetic scanned pages for the document algorithms' tests and benchmarks:
// a white sheet with text-like dark word blocks, a ruled line and a page number,
// turned by a known angle and laid on a lid background at a known place, with
// sensor noise. Test support only; never linked into a product.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace docimage_test {

struct SheetSpec
{
    int canvasWidth = 800, canvasHeight = 1000; // the scanned bed, pixels
    int sheetWidth = 600, sheetHeight = 800;    // the sheet before turning
    int centreX = 400, centreY = 500;           // where the sheet's centre lands
    double angle = 0;                           // degrees, counter-clockwise as shown
    int lid = 255;                              // background gray
    int paper = 248;                            // sheet gray
    double noise = 2.0;                         // sigma of Gaussian noise, gray levels
    int dpi = 100;                              // sizes of text scale with it
    bool text = true;                           // text-like blocks on the sheet
    unsigned seed = 1;
};

// 8-bit gray page (continuous).
cv::Mat MakeScannedSheet(const SheetSpec& spec);

// The same page as R, G, B (gray in all three channels).
cv::Mat ToRgb(const cv::Mat& gray);

// Corners of the turned sheet on the canvas (for checks).
std::vector<cv::Point2f> SheetCorners(const SheetSpec& spec);

// A white page with Gaussian noise of the given sigma.
cv::Mat NoisyWhite(int width, int height, int channels, double sigma, unsigned seed);

// Row of the first ink (< 100) from the top in column x of a gray page, or -1.
int FirstInk(const cv::Mat& gray, int x);

// Tilt of the sheet's ruled line, degrees, counter-clockwise positive,
// measured from where it first shows in columns x1 and x2; NaN when either
// column shows no ink.
double RuleTilt(const cv::Mat& gray, int x1, int x2);

// Draws dark word blocks of one text line into the rectangle (gray or RGB).
void DrawTextLine(cv::Mat& page, cv::Rect line, int dpi, unsigned seed);

} // namespace docimage_test
