#include "mac_Scanner/imageeffect/docimage/deskew.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimagemat.h"

int mySobel(cv::Mat src, cv::Mat& dst)
{
    CV_Assert(src.type() == CV_8UC1);
    cv::GaussianBlur(src, src, cv::Size(3, 3), 0, 0);
    const int rows = src.rows, cols = src.cols;
    // Built apart from src so every response reads the blurred pixels only.
    cv::Mat edge(rows, cols, CV_8UC1, cv::Scalar(0));
    cv::parallel_for_(cv::Range(1, std::max(1, rows - 1)), [&](const cv::Range& range) {
        for (int y = range.start; y < range.end; ++y) {
            const unsigned char* a = src.ptr(y - 1);
            const unsigned char* b = src.ptr(y);
            const unsigned char* c = src.ptr(y + 1);
            unsigned char* o = edge.ptr(y);
            for (int x = 1; x < cols - 1; ++x) {
                const int gx = std::abs(a[x + 1] + 2 * b[x + 1] + c[x + 1] - a[x - 1] -
                                        2 * b[x - 1] - c[x - 1]) &
                               0xff;
                const int gy =
                    std::abs(c[x - 1] + 2 * c[x] + c[x + 1] - a[x - 1] - 2 * a[x] - a[x + 1]) &
                    0xff;
                o[x] = static_cast<unsigned char>((gx + gy) >> 1); // trunc(0.5 gx + 0.5 gy) <= 255
            }
        }
    });
    dst = edge;
    return 0;
}

namespace {

// One angle measurement on the edge image, which it changes in place
// (binarised and eroded), so a later measurement starts from what this one
// left. Returns the dominant tilt in degrees in (-45, 45], or nothing when the
// Hough transform finds no line.
std::optional<double> MeasureAngle(cv::Mat& edge, int side)
{
    cv::threshold(edge, edge, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(side, side));
    cv::erode(edge, edge, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
    std::vector<cv::Vec2f> lines;
    cv::HoughLines(edge, lines, 1, CV_PI / 180, 100, 0, 0, 0, CV_PI);
    if (lines.empty())
        return std::nullopt;

    // 200 bins of whole degrees around 90 (= level); every bin starts with one
    // vote at its own index so an empty bin averages to itself.
    int count[200];
    double sum[200];
    for (int k = 0; k < 200; ++k) {
        count[k] = 1;
        sum[k] = k;
    }
    int lead = 0;
    const std::size_t n = std::min<std::size_t>(lines.size(), 100);
    for (std::size_t i = 0; i < n; ++i) {
        const double theta = double(lines[i][1]) * 180.0 / CV_PI; // normal angle, 0..180
        double y = theta < 0 ? theta + 90 : theta - 90;
        // Horizontal and vertical lines both count as level.
        if (std::fabs(90 - std::fabs(y)) <= std::fabs(y))
            y = y < 0 ? y + 90 : y - 90;
        const int e = int(90 + y + 0.5);
        if (e < 0 || e >= 200)
            continue;
        ++count[e];
        sum[e] += 90 + y;
        // Beyond about 25 degrees a bin must lead by 10 votes to win.
        if (count[e] > count[lead] && ((e >= 65 && e <= 115) || count[e] - 10 > count[lead]))
            lead = e;
    }
    return sum[lead] / count[lead] - 90;
}

// Second look, taken only when the measurement above ends without a usable
// angle. A sheet tilted by a fraction of a degree splits its votes between two
// whole-degree bins, and a dense text block then lets its diagonals (bins near
// 45 degrees) outvote each half; the retry on the already eroded image finds
// nothing. Here the fresh edge image is measured again, only lines within 20
// degrees of level vote (the only turns deskew ever makes), and the best pair of
// neighbouring bins wins, its angle being the mean of its votes. The pair must
// carry a clear share of those votes, so a picture without lines (where the
// votes scatter over every bin) is still left as it is.
std::optional<double> FallbackAngle(cv::Mat& edge)
{
    cv::threshold(edge, edge, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    cv::erode(edge, edge, element, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
              cv::morphologyDefaultBorderValue());
    std::vector<cv::Vec2f> lines;
    cv::HoughLines(edge, lines, 1, CV_PI / 180, 100, 0, 0, 0, CV_PI);
    int count[41] = {};
    double sum[41] = {};
    int voted = 0;
    for (std::size_t i = 0; i < lines.size() && voted < 200; ++i) {
        const double theta = double(lines[i][1]) * 180.0 / CV_PI;
        double y = theta - 90;
        if (std::fabs(90 - std::fabs(y)) <= std::fabs(y))
            y = y < 0 ? y + 90 : y - 90;
        const int e = int(std::lround(y)) + 20;
        if (e < 0 || e > 40)
            continue;
        ++count[e];
        sum[e] += y;
        ++voted;
    }
    int best = -1, bestVotes = 0;
    for (int e = 0; e < 40; ++e) {
        if (count[e] + count[e + 1] > bestVotes) {
            bestVotes = count[e] + count[e + 1];
            best = e;
        }
    }
    if (best < 0 || bestVotes < 10 || bestVotes * 10 < voted * 3)
        return std::nullopt;
    return (sum[best] + sum[best + 1]) / bestVotes;
}

// Edge image, the measurements with their retries and the second look; the
// angle, or a negative result code.
int Measure(const cv::Mat& page, double* degrees)
{
    cv::Mat work;
    if (page.channels() == 3) {
        cv::cvtColor(page, work, cv::COLOR_RGB2GRAY);
        cv::GaussianBlur(work, work, cv::Size(3, 3), 2.0, 2.0);
    } else {
        cv::GaussianBlur(page, work, cv::Size(3, 3), 2.0, 2.0);
    }
    mySobel(work, work);
    cv::Mat fresh = work.clone();

    // "No line" is kept apart from the angle itself: a page tilted by exactly
    // one degree measures -1.0 and must still be turned.
    int result = DOCIMG_OK;
    std::optional<double> measured = MeasureAngle(work, 3);
    if (!measured)
        measured = MeasureAngle(work, 1);
    if (!measured) {
        result = DOCIMG_NOT_FOUND;
    } else if (std::fabs(*measured) > 20) {
        measured = MeasureAngle(work, 3);
        if (!measured)
            result = DOCIMG_NOT_FOUND;
        else if (std::fabs(*measured) > 20)
            result = DOCIMG_BAD_ANGLE;
    }
    if (result != DOCIMG_OK) {
        measured = FallbackAngle(fresh);
        if (!measured)
            return result;
    }
    *degrees = *measured;
    return DOCIMG_OK;
}

} // namespace

namespace {

// The colour the corners turned into the page are filled with: the page
// border's own (the median of a two-pixel frame, per channel), so that a
// crop after the deskew still tells the sheet from a dark lid. A light
// border (every channel 235 or more) gives white, as it always has.
cv::Scalar CornerFill(const cv::Mat& page)
{
    const int rows = page.rows, cols = page.cols, ch = page.channels();
    if (rows < 8 || cols < 8)
        return cv::Scalar(255, 255, 255);
    cv::Scalar fill(255, 255, 255);
    bool light = true;
    for (int c = 0; c < ch; ++c) {
        int histogram[256] = {};
        int n = 0;
        auto add = [&](int y, int x) {
            ++histogram[page.ptr(y)[x * ch + c]];
            ++n;
        };
        for (int y = 0; y < rows; ++y)
            for (int x : {0, 1, cols - 2, cols - 1})
                add(y, x);
        for (int x = 2; x < cols - 2; ++x)
            for (int y : {0, 1, rows - 2, rows - 1})
                add(y, x);
        int seen = 0, median = 255;
        for (int v = 0; v < 256; ++v) {
            seen += histogram[v];
            if (2 * seen >= n) {
                median = v;
                break;
            }
        }
        fill[c] = median;
        light = light && median >= 235;
    }
    return light ? cv::Scalar(255, 255, 255) : fill;
}

} // namespace

int measureSkew(unsigned char* data, IMG_INFO* info, double* degrees)
{
    if (degrees == nullptr)
        return DOCIMG_NULL;
    return docimage::RunOnPage(data, info, true, [&](const IMG_INFO& in) {
        return Measure(docimage::WrapPage(data, in), degrees);
    });
}

int scanDeskew(unsigned char* data, IMG_INFO* info, unsigned char* out, int* angle)
{
    if (out == nullptr || angle == nullptr)
        return DOCIMG_NULL;
    return docimage::RunOnPage(data, info, true, [&](const IMG_INFO& in) {
        const int rows = int(in.inputDataHeight), cols = int(in.inputDataWidth);
        // Wraps the caller's lines; the rotation writes a new matrix, so out may
        // be data.
        const cv::Mat page = docimage::WrapPage(data, in);
        double measured = 0;
        const int found = Measure(page, &measured);
        if (found != DOCIMG_OK)
            return found;

        const cv::Point2f centre(float(cols / 2), float(rows / 2));
        const cv::Mat turn = cv::getRotationMatrix2D(centre, measured, 1.0);
        cv::Mat turned;
        cv::warpAffine(page, turned, turn, page.size(), cv::INTER_CUBIC, cv::BORDER_CONSTANT,
                       CornerFill(page));
        docimage::CopyOut(turned, out, in.InputDataLineByte);
        *angle = int(measured + 0.5);
        return int(DOCIMG_OK);
    });
}
