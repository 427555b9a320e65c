/*
 * Two page classifiers hand their work as a callback to docimage::RunOnPage and write the verdict
 * as the last step of that callback, so a refused page leaves the caller's flag as it was. The
 * blank test joins two measures, the spread of the channel values and the number of marks larger
 * than dust. The colour test counts cells with WhiteAndColorCount at two sizes and compares the
 * coloured ones with the non-white ones.
 */
#include "mac_Scanner/imageeffect/docimage/blankdetect.h"

#include <algorithm>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimagemat.h"

// The comparison in blankPageDetect is strict, so the 0 of an unlisted resolution such as 400
// makes even a single dark pixel count as a mark.
int BlankMarkMinArea(unsigned int dpi)
{
    switch (dpi) {
    case 75:
    case 150:
        return 17;
    case 200:
        return 30;
    case 300:
        return 100;
    case 600:
        return 275;
    case 1200:
        return 400;
    default:
        return 0;
    }
}

int blankPageDetect(unsigned char* data, IMG_INFO_BLANKPAGE* info, int* isBlank)
{
    if (isBlank == nullptr)
        return DOCIMG_NULL;
    return docimage::RunOnPage(data, info, true, [&](const IMG_INFO_BLANKPAGE& in) {
        const int ch = in.inputDataChannels;
        const cv::Mat page = docimage::WrapPage(data, in);
        // Leave out a 3 mm frame (the scan's edge shadows); a page too small
        // for the frame is tested whole rather than by a sliver of it.
        int m = std::max(0, docimage::MmToPixels(3, in.inputDataResloution));
        // At 300 dpi the two margins take about 70 pixels, so a page 64 pixels wide is tested
        // whole. Without this the rectangle below would have no positive size and OpenCV would
        // throw.
        if (2 * m >= page.cols || 2 * m >= page.rows)
            m = 0;
        const cv::Mat inner = page(cv::Rect(m, m, page.cols - 2 * m, page.rows - 2 * m)).clone();

        cv::Scalar mean, stddev;
        cv::meanStdDev(inner, mean, stddev);
        double s = 0;
        for (int c = 0; c < ch; ++c)
            s += stddev[c];
        // The average over the channels decides: deviations of 12, 15 and 18 give 15, which still
        // passes as quiet.
        s /= ch;

        cv::Mat gray;
        if (ch == 3)
            cv::cvtColor(inner, gray, cv::COLOR_BGR2GRAY);
        else
            gray = inner;
        cv::Mat marks;
        cv::threshold(gray, marks, in.thre, 255, cv::THRESH_BINARY_INV);
        // Closing fills gaps of up to 6 pixels, so the parts of a letter or word join into one box
        // that is large enough to count. An isolated speck keeps its size.
        const cv::Mat k7 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(7, 7));
        cv::morphologyEx(marks, marks, cv::MORPH_CLOSE, k7, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        // The tree also returns the outlines of holes. Their boxes are no larger than that of the
        // mark around them, so they can raise n but not change whether it is zero.
        cv::findContours(marks, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);
        const int minArea = BlankMarkMinArea(in.inputDataResloution);
        int n = 0;
        for (const auto& c : contours) {
            // The extent counts, not the inked pixels, so a thin slanting stroke is a mark. At 300
            // dpi a 10 x 10 box is still dust and a 10 x 11 box is not.
            if (cv::boundingRect(c).area() > minArea)
                ++n;
        }
        *isBlank = (s <= 15.0 && n == 0) ? 1 : 0;
        return int(DOCIMG_OK);
    });
}

int WhiteAndColorCount(const cv::Mat& m, int cell, int& white, int& colour, int spread,
                       int whiteLevel)
{
    white = 0;
    colour = 0;
    // Unusable input yields two zero counts and the same return value as success.
    if (cell <= 0 || m.type() != CV_8UC3)
        return 0;
    const int cols = m.cols / cell, rows = m.rows / cell;
    const long area = long(cell) * cell;
    std::vector<long> sums(std::size_t(cols) * 3);
    for (int cy = 0; cy < rows; ++cy) {
        std::fill(sums.begin(), sums.end(), 0L);
        for (int y = cy * cell; y < (cy + 1) * cell; ++y) {
            const unsigned char* p = m.ptr(y);
            for (int cx = 0; cx < cols; ++cx) {
                long* s = &sums[std::size_t(cx) * 3];
                const unsigned char* q = p + std::size_t(cx) * cell * 3;
                for (int x = 0; x < cell; ++x, q += 3) {
                    s[0] += q[0];
                    s[1] += q[1];
                    s[2] += q[2];
                }
            }
        }
        for (int cx = 0; cx < cols; ++cx) {
            const long* s = &sums[std::size_t(cx) * 3];
            // Integer division cuts the fraction off, so a mean of 249.9 misses a whiteLevel of
            // 250.
            const long a = s[0] / area, b = s[1] / area, c = s[2] / area;
            if (a >= whiteLevel && b >= whiteLevel && c >= whiteLevel)
                ++white;
            // Independent of the white test. With a whiteLevel of 250 the means of a white cell
            // differ by at most 5, so a spread of 5 or more keeps the two classes apart.
            if (std::max({a, b, c}) - std::min({a, b, c}) > spread)
                ++colour;
        }
    }
    return 0;
}

int acsFir_new(unsigned char* data, IMG_INFO_ACS* info, int* isColor)
{
    if (isColor == nullptr)
        return DOCIMG_NULL;
    // Colour pages only: a gray one is refused (-4).
    return docimage::RunOnPage(data, info, false, [&](const IMG_INFO_ACS& in) {
        const cv::Mat page = docimage::WrapPage(data, in);
        // Rounded down per axis as in WhiteAndColorCount; otherwise the white cells could not be
        // subtracted from the total.
        const int n16 = (page.rows / 16) * (page.cols / 16);
        const int n64 = (page.cols / 64) * (page.rows / 64);
        int w16 = 0, c16 = 0, w64 = 0, c64 = 0;
        WhiteAndColorCount(page, 16, w16, c16, int(in.spread16), int(in.whiteLevel));
        WhiteAndColorCount(page, 64, w64, c64, int(in.spread64), int(in.whiteLevel));
        // A page that is all white, or smaller than one cell, has no non-white cells and gets 0
        // instead of a division by zero. With 2052 cells, 2000 of them white and 3 coloured, the
        // ratio is 3 / 52, about 0.058, and the page is colour.
        const double r16 = n16 == w16 ? 0.0 : double(c16) / double(n16 - w16);
        const double r64 = n64 == w64 ? 0.0 : double(c64) / double(n64 - w64);
        *isColor = (r64 >= 0.04 || r16 >= 0.04) ? 1 : 0;
        return int(DOCIMG_OK);
    });
}
