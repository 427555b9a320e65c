/*
 * Builds repeatable gray pages that look scanned. MakeScannedSheet draws the upright sheet, warps
 * it and a coverage mask onto the canvas with one matrix, blends the result over the lid and adds
 * noise last. SheetCorners uses the same matrix, so its corners match the pixels. RuleTilt
 * measures a finished page through FirstInk and relies on the ruled line being the topmost dark
 * mark in both columns. Random draws are seeded, so equal specs give equal pages.
 */
#include "mac_Scanner/imageeffect/docimage/docimage_testpage.h"

#include <cmath>
#include <limits>
#include <random>

#include <opencv2/imgproc.hpp>

namespace docimage_test {

// Letters run left to right in words of 2 to 9, with one gray value a word. The rectangle's height
// is taken as the x-height; stems reach up to half of it above or below, so callers must leave
// room between lines.
void DrawTextLine(cv::Mat& page, cv::Rect line, int dpi, unsigned seed)
{
    std::mt19937 rng(seed);
    const int xh = std::max(2, line.height);             // x-height, pixels
    const int stroke = std::max(1, dpi / 100);           // about 0.25 mm
    std::uniform_int_distribution<int> letters(2, 9);    // letters a word
    std::uniform_int_distribution<int> widthPct(45, 90); // letter width, % of x-height
    std::uniform_int_distribution<int> shape(0, 5);
    std::uniform_int_distribution<int> ink(15, 70);
    const bool rgb = page.channels() == 3;
    auto fill = [&](cv::Rect r, int v) {
        r &= cv::Rect(0, 0, page.cols, page.rows);
        if (r.area() > 0)
            cv::rectangle(page, r, rgb ? cv::Scalar::all(v) : cv::Scalar(v), cv::FILLED);
    };
    int x = line.x;
    const int end = line.x + line.width;
    while (x < end) {
        const int n = letters(rng);
        const int v = ink(rng);
        for (int i = 0; i < n && x < end; ++i) {
            const int w = std::max(stroke + 1, std::min(xh * widthPct(rng) / 100, end - x));
            const int y = line.y;
            switch (shape(rng)) {
            case 0: // l, i: one stem, sometimes tall
                fill({x, y - (rng() % 2 ? xh / 2 : 0), stroke + 1, xh + xh / 2}, v);
                break;
            case 1: // o: a ring
                fill({x, y, w, stroke}, v);
                fill({x, y + xh - stroke, w, stroke}, v);
                fill({x, y, stroke, xh}, v);
                fill({x + w - stroke, y, stroke, xh}, v);
                break;
            case 2: // n, h: two stems and a shoulder
                fill({x, y - (rng() % 3 == 0 ? xh / 2 : 0), stroke,
                      xh + (rng() % 3 == 0 ? xh / 2 : 0)},
                     v);
                fill({x + w - stroke, y, stroke, xh}, v);
                fill({x, y, w, stroke}, v);
                break;
            case 3: // e, s: bars
                fill({x, y, w, stroke}, v);
                fill({x, y + xh / 2, w, stroke}, v);
                fill({x, y + xh - stroke, w, stroke}, v);
                fill({x, y, stroke, xh / 2}, v);
                break;
            case 4: // p, q: stem below the line
                fill({x, y, stroke, xh + xh / 2}, v);
                fill({x, y, w, stroke}, v);
                fill({x + w - stroke, y, stroke, xh / 2}, v);
                break;
            default: // a bold blob
                fill({x, y, w, xh}, v);
                break;
            }
            x += w + stroke + int(rng() % (stroke + 2));
        }
        x += xh + int(rng() % std::max(1, xh / 2)); // word gap
    }
}

static cv::Mat MakeSheet(const SheetSpec& s)
{
    cv::Mat sheet(s.sheetHeight, s.sheetWidth, CV_8UC1, cv::Scalar(s.paper));
    if (!s.text)
        return sheet;
    // For the default 600 x 800 sheet at 100 dpi this gives a margin of 75, a pitch of 16 and an
    // x-height of 6.
    const int margin = std::max(4, s.dpi * 3 / 4); // 3/4 inch
    const int pitch = std::max(4, s.dpi / 6);      // 12 pt lines
    const int xh = std::max(2, pitch * 2 / 5);
    // Ruled line across the top of the text block.
    cv::rectangle(sheet,
                  cv::Rect(margin, margin, s.sheetWidth - 2 * margin, std::max(2, s.dpi / 50)),
                  cv::Scalar(20), cv::FILLED);
    int y = margin + pitch;
    unsigned seed = s.seed * 7919u;
    for (; y + pitch < s.sheetHeight - 2 * margin; y += pitch) {
        // With those numbers y starts at 91, which is row 5, and the first row skipped is 8 at y =
        // 139; after that eight lines are drawn between gaps.
        if ((y / pitch) % 9 == 8)
            continue; // paragraph gap
        DrawTextLine(sheet, cv::Rect(margin, y, s.sheetWidth - 2 * margin, xh), s.dpi, ++seed);
    }
    // Page number centred at the bottom.
    DrawTextLine(sheet, cv::Rect(s.sheetWidth / 2 - xh, s.sheetHeight - margin, 2 * xh, xh), s.dpi,
                 7);
    return sheet;
}

static cv::Mat SheetToCanvas(const SheetSpec& s)
{
    // Turn about the sheet's centre, then move that centre to (centreX, centreY).
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(s.sheetWidth / 2.0f, s.sheetHeight / 2.0f),
                                        s.angle, 1.0);
    // The rotation leaves the sheet's centre where it was, so this shift alone moves it: by
    // default from (300, 400) to (400, 500).
    m.at<double>(0, 2) += s.centreX - s.sheetWidth / 2.0;
    m.at<double>(1, 2) += s.centreY - s.sheetHeight / 2.0;
    return m;
}

std::vector<cv::Point2f> SheetCorners(const SheetSpec& s)
{
    const cv::Mat m = SheetToCanvas(s);
    std::vector<cv::Point2f> in{{0, 0},
                                {float(s.sheetWidth), 0},
                                {float(s.sheetWidth), float(s.sheetHeight)},
                                {0, float(s.sheetHeight)}};
    std::vector<cv::Point2f> out;
    cv::transform(in, out, m);
    return out;
}

cv::Mat MakeScannedSheet(const SheetSpec& s)
{
    const cv::Mat sheet = MakeSheet(s);
    const cv::Mat m = SheetToCanvas(s);
    cv::Mat placed, mask;
    cv::warpAffine(sheet, placed, m, cv::Size(s.canvasWidth, s.canvasHeight), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(s.lid));
    cv::warpAffine(cv::Mat(sheet.size(), CV_8UC1, cv::Scalar(255)), mask, m,
                   cv::Size(s.canvasWidth, s.canvasHeight), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar(0));
    cv::Mat canvas(s.canvasHeight, s.canvasWidth, CV_8UC1, cv::Scalar(s.lid));
    // Blend along the sheet's edge so it is anti-aliased like a real scan.
    for (int y = 0; y < canvas.rows; ++y) {
        const unsigned char* p = placed.ptr(y);
        const unsigned char* a = mask.ptr(y);
        unsigned char* o = canvas.ptr(y);
        // Weighted mean of sheet and lid, where adding 127 rounds to nearest. With p 200, a 128
        // and lid 50 the sum is 25600 + 6350 + 127, which divides to 125.
        for (int x = 0; x < canvas.cols; ++x)
            o[x] = static_cast<unsigned char>((p[x] * a[x] + s.lid * (255 - a[x]) + 127) / 255);
    }
    if (s.noise > 0) {
        // The noise has both signs, so the sum is made in 16 bits and clamped to 0..255 on the way
        // back; 8 unsigned bits could not hold the negative half.
        cv::Mat noise(canvas.size(), CV_16SC1);
        cv::RNG rng(s.seed * 2654435761u + 1);
        rng.fill(noise, cv::RNG::NORMAL, 0, s.noise);
        cv::Mat wide;
        canvas.convertTo(wide, CV_16SC1);
        wide += noise;
        wide.convertTo(canvas, CV_8UC1);
    }
    return canvas;
}

cv::Mat ToRgb(const cv::Mat& gray)
{
    cv::Mat rgb;
    cv::cvtColor(gray, rgb, cv::COLOR_GRAY2RGB);
    return rgb;
}

cv::Mat NoisyWhite(int width, int height, int channels, double sigma, unsigned seed)
{
    cv::Mat page(height, width, channels == 3 ? CV_8UC3 : CV_8UC1, cv::Scalar::all(250));
    cv::Mat noise(page.size(), channels == 3 ? CV_16SC3 : CV_16SC1);
    cv::RNG rng(seed * 2654435761u + 1);
    // Each channel draws its own noise, so a colour page is not exactly gray, unlike one from
    // ToRgb. The base of 250 leaves 5 levels before bright noise clips at 255.
    rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(sigma));
    cv::Mat wide;
    page.convertTo(wide, noise.type());
    wide += noise;
    wide.convertTo(page, page.type());
    return page;
}

// The level of 100 lies between the drawn ink, at most 70, and the default paper of 248. A lid
// darker than that counts as ink too. The column x must lie inside the page.
int FirstInk(const cv::Mat& gray, int x)
{
    for (int y = 0; y < gray.rows; ++y)
        if (gray.at<unsigned char>(y, x) < 100)
            return y;
    return -1;
}

double RuleTilt(const cv::Mat& gray, int x1, int x2)
{
    const int y1 = FirstInk(gray, x1), y2 = FirstInk(gray, x2);
    // NaN fails a comparison with any tolerance, where a result of 0 would look like a level line.
    if (y1 < 0 || y2 < 0)
        return std::numeric_limits<double>::quiet_NaN();
    // Rows grow downwards, so y1 - y2 is positive when the line rises to the right: rows 190 and
    // 176 over 400 columns give about 2 degrees. This needs x1 < x2.
    return std::atan2(double(y1 - y2), double(x2 - x1)) * 180 / CV_PI;
}

} // namespace docimage_test
