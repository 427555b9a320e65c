#include "mac_Scanner/imageeffect/docimage/idcard.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimagemat.h"

cv::RotatedRect MinAreaRectLegacy(const std::vector<cv::Point>& points)
{
    cv::RotatedRect r = cv::minAreaRect(points);
    // OpenCV from 4.5.1 on reports angles in (0, 90] with the width side
    // pointing right and down; earlier releases, which the card search was
    // tuned against, report [-90, 0) with the width side pointing right and up.
    // The same rectangle seen from its other side converts one to the other.
    if (r.angle > 0) {
        if (r.angle >= 90.0f) {
            r.angle = -90.0f;
        } else {
            r.angle -= 90.0f;
            std::swap(r.size.width, r.size.height);
        }
    }
    return r;
}

unsigned long IDCardBufferBytes(unsigned int dpi, unsigned int channels)
{
    // 80 x 110 mm, factors in single precision as the engines compute them.
    const unsigned long lines =
        static_cast<unsigned long>(float(channels) * 3.1496062f * float(dpi));
    const unsigned long pixels = static_cast<unsigned long>(float(dpi) * 4.3307085f);
    return lines * pixels;
}

cv::Mat IDCardLabelTemplate(unsigned int dpi)
{
    cv::Size size;
    switch (dpi) {
    case 75:
        size = cv::Size(36, 33);
        break;
    case 150:
    case 200:
        size = cv::Size(75, 70);
        break;
    case 300:
        size = cv::Size(143, 133);
        break;
    case 600:
        size = cv::Size(286, 266);
        break;
    default:
        return cv::Mat();
    }
    // Drawn once at 600 dpi (286 x 266) and reduced: two field labels, a short
    // one above a long one, each a row of glyph strokes, plus the underline of
    // the lower field. The block is deliberately not symmetric, so it scores
    // low against itself turned by 180 degrees.
    cv::Mat big(266, 286, CV_8UC1, cv::Scalar(255));
    const cv::Scalar ink(30);
    auto glyphRow = [&](int x, int y, int h, int count, int seed) {
        for (int i = 0; i < count; ++i) {
            const int w = 14 + (seed * (i + 3) * 7) % 12;
            const int kind = (seed + i * 5) % 4;
            if (kind == 0) {
                cv::rectangle(big, cv::Rect(x, y, 7, h), ink, cv::FILLED);
                cv::rectangle(big, cv::Rect(x, y, w, 7), ink, cv::FILLED);
            } else if (kind == 1) {
                cv::rectangle(big, cv::Rect(x, y, w, h), ink, 6);
            } else if (kind == 2) {
                cv::rectangle(big, cv::Rect(x, y + h - 7, w, 7), ink, cv::FILLED);
                cv::rectangle(big, cv::Rect(x + w - 7, y - h / 3, 7, h + h / 3), ink, cv::FILLED);
            } else {
                cv::rectangle(big, cv::Rect(x, y, 7, h), ink, cv::FILLED);
                cv::rectangle(big, cv::Rect(x, y + h / 2 - 3, w, 7), ink, cv::FILLED);
                cv::rectangle(big, cv::Rect(x + w - 7, y, 7, h), ink, cv::FILLED);
            }
            x += w + 10;
        }
    };
    glyphRow(18, 40, 46, 5, 3); // upper label: 5 glyphs, left part only
    cv::rectangle(big, cv::Rect(180, 52, 80, 22), cv::Scalar(120), cv::FILLED); // gray box
    glyphRow(18, 150, 46, 9, 7);                                    // lower label: 9 glyphs across
    cv::rectangle(big, cv::Rect(18, 220, 250, 8), ink, cv::FILLED); // underline
    if (size == big.size())
        return big;
    cv::Mat small;
    cv::resize(big, small, size, 0, 0, cv::INTER_AREA);
    return small;
}

namespace {

struct Found
{
    cv::RotatedRect turned; // legacy angle convention
    cv::Rect upright;
};

// The largest dark object of the picture: pixels at or below thre, closed so
// the card's print and its edge make one region.
bool FindObject(const cv::Mat& picture, int thre, Found* found)
{
    cv::Mat gray;
    if (picture.channels() == 3)
        cv::cvtColor(picture, gray, cv::COLOR_BGR2GRAY);
    else
        gray = picture;
    cv::Mat bin;
    cv::threshold(gray, bin, thre, 255, cv::THRESH_BINARY_INV);
    const cv::Mat k15 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(15, 15));
    cv::morphologyEx(bin, bin, cv::MORPH_CLOSE, k15, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                     cv::morphologyDefaultBorderValue());
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty())
        return false;
    std::size_t best = 0;
    double bestArea = -1;
    for (std::size_t i = 0; i < contours.size(); ++i) {
        const double a = cv::contourArea(contours[i]);
        if (a > bestArea) {
            bestArea = a;
            best = i;
        }
    }
    found->turned = MinAreaRectLegacy(contours[best]);
    found->upright = cv::boundingRect(contours[best]);
    return true;
}

// Turns the picture by angle degrees (counter-clockwise as shown) inside a
// white square frame large enough that no corner is lost.
cv::Mat TurnExpanded(const cv::Mat& picture, double angle)
{
    const int s = int(std::max(picture.cols, picture.rows) * 1.414);
    const int padX = std::max(0, (s - picture.cols) / 2);
    const int padY = std::max(0, (s - picture.rows) / 2);
    cv::Mat framed;
    cv::copyMakeBorder(picture, framed, padY, padY, padX, padX, cv::BORDER_CONSTANT,
                       cv::Scalar::all(255));
    const cv::Point2f centre(float(framed.cols / 2), float(framed.rows / 2));
    const cv::Mat turn = cv::getRotationMatrix2D(centre, angle, 1.0);
    cv::Mat turned;
    cv::warpAffine(framed, turned, turn, framed.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(255));
    return turned;
}

bool SupportedDpi(std::uint32_t dpi)
{
    return dpi == 75 || dpi == 150 || dpi == 200 || dpi == 300 || dpi == 600;
}

// Best normalised correlation of the template in the gray picture, and where.
double BestMatch(const cv::Mat& gray, const cv::Mat& tmpl, cv::Point* where)
{
    if (tmpl.empty() || tmpl.cols > gray.cols || tmpl.rows > gray.rows)
        return -1;
    cv::Mat score;
    cv::matchTemplate(gray, tmpl, score, cv::TM_CCOEFF_NORMED);
    double best = 0;
    cv::minMaxLoc(score, nullptr, &best, nullptr, where);
    return best;
}

// True when the card lies upside down.
bool UpsideDown(const cv::Mat& card, std::uint32_t dpi)
{
    cv::Mat gray;
    if (card.channels() == 3)
        cv::cvtColor(card, gray, cv::COLOR_BGR2GRAY);
    else
        gray = card;
    const cv::Mat tmpl = IDCardLabelTemplate(dpi);
    cv::Mat tmplTurned;
    if (!tmpl.empty())
        cv::flip(tmpl, tmplTurned, -1);
    cv::Point at, atTurned;
    const double s = BestMatch(gray, tmpl, &at);
    const double sTurned = BestMatch(gray, tmplTurned, &atTurned);
    if (s > 0.75 || sTurned > 0.75) {
        const cv::Point place = s >= sTurned ? at : atTurned;
        // The labels belong near the bottom of the back.
        return place.y <= gray.rows / 2;
    }
    // No label block: count tall shapes (large print) in the top-left area.
    const cv::Mat area =
        gray(cv::Rect(0, 0, std::max(1, int(gray.cols * 0.68)), std::max(1, gray.rows / 4)));
    cv::Mat bin;
    cv::threshold(area, bin, 128, 255, cv::THRESH_BINARY_INV);
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bin, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    const int tall = int(0.14 * area.rows);
    int count = 0;
    for (const auto& c : contours) {
        if (cv::boundingRect(c).height > tall)
            ++count;
    }
    return count > 14;
}

int Deskew(unsigned char* data, unsigned char* out, IMG_INFO_IDCARDSCAN* info)
{
    const IMG_INFO_IDCARDSCAN in = *info;
    const int ch = in.inputDataChannels;
    const std::uint32_t dpi = in.inputDataResloution;
    const cv::Mat page(int(in.inputDataHeight), int(in.inputDataWidth), ch == 3 ? CV_8UC3 : CV_8UC1,
                       data, in.InputDataLineByte);
    const int d6 = docimage::MmToPixels(6, dpi);
    const int d3 = docimage::MmToPixels(3, dpi);
    const int d2 = docimage::MmToPixels(2, dpi);
    const unsigned long capacity = IDCardBufferBytes(dpi, std::uint32_t(ch));

    // The bed's first 6 mm hold the glass edge: search without them.
    if (page.rows <= d6 || page.cols <= d6)
        return int(DOCIMG_NO_MATRIX);
    const cv::Mat search = page(cv::Rect(d6, d6, page.cols - d6, page.rows - d6)).clone();
    Found obj;
    if (!FindObject(search, in.thre, &obj))
        return int(DOCIMG_NOT_FOUND);

    int minX = 7000, minY = 70000, maxX = 0, maxY = 0;
    cv::Point2f corners[4];
    obj.turned.points(corners);
    auto take = [&](float fx, float fy) {
        const int x = int(fx), y = int(fy);
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
    };
    for (const cv::Point2f& p : corners)
        take(p.x, p.y);
    take(float(obj.upright.x), float(obj.upright.y));
    take(float(obj.upright.br().x), float(obj.upright.br().y));

    const int bottom = std::min(page.rows - 1, maxY + d2 + d6);
    const int right = std::min(page.cols - 1, maxX + d2 + d6);
    int top, left;
    if (minY < 2 && minX < 2) {
        top = minY + d3;
        left = minX + d3;
    } else if (minY < 2) {
        top = minY + d3;
        left = minX + d6 - d2;
    } else if (minX < 2) {
        top = minY + d6 - d2;
        left = minX + d3;
    } else {
        top = minY + d6 - d2;
        left = minX + d6 - d2;
    }
    top = std::max(0, top);
    left = std::max(0, left);
    if (top >= bottom || left >= right)
        return int(DOCIMG_NO_MATRIX);
    cv::Mat card = page(cv::Range(top, bottom), cv::Range(left, right)).clone();

    // Level it, then stand it on its long side.
    card = TurnExpanded(card, obj.turned.angle);
    if (obj.turned.size.height > obj.turned.size.width)
        card = TurnExpanded(card, 90);

    Found again;
    if (!FindObject(card, in.thre, &again))
        return int(DOCIMG_NOT_FOUND);
    const cv::Rect r = again.upright;
    const int r0 = std::max(0, r.y - d2), c0 = std::max(0, r.x - d2);
    const int r1 = std::min(card.rows - 1, r.y + r.height + d2);
    const int c1 = std::min(card.cols - 1, r.x + r.width + d2);
    if (r0 >= r1 || c0 >= c1)
        return int(DOCIMG_NO_MATRIX);
    card = card(cv::Range(r0, r1), cv::Range(c0, c1)).clone();

    const double px = dpi / 25.4;
    const bool isCard = card.cols <= int(100 * px) && card.rows <= int(75 * px) &&
                        card.cols >= int(60 * px) && card.rows >= int(35 * px);
    if (!isCard) {
        // Not card-sized: hand back the fixed card area at the bed's corner,
        // white where the page is smaller than that area.
        const int w = (int(85.6 * dpi / 25.4 + 3) / 4) * 4;
        const int h = int(dpi * 54 / 25.4);
        if (std::uint64_t(w) * h * ch > capacity)
            return int(DOCIMG_NO_MATRIX);
        cv::Mat corner(h, w, page.type(), cv::Scalar::all(255));
        const cv::Rect have(0, 0, std::min(w, page.cols), std::min(h, page.rows));
        page(have).copyTo(corner(have));
        docimage::CopyOut(corner, out, std::size_t(w) * ch);
        info->outputImgWidth = w;
        info->outputImgHeight = h;
        info->IDCard = 0;
        return int(DOCIMG_OK);
    }

    if (UpsideDown(card, dpi))
        cv::flip(card, card, -1);

    const int padded = (card.cols + 3) / 4 * 4;
    if (padded != card.cols)
        cv::copyMakeBorder(card, card, 0, 0, 0, padded - card.cols, cv::BORDER_CONSTANT,
                           cv::Scalar::all(255));
    if (std::uint64_t(card.cols) * card.rows * ch > capacity)
        return int(DOCIMG_NO_MATRIX);
    docimage::CopyOut(card, out, std::size_t(card.cols) * ch);
    info->outputImgHeight = card.rows;
    info->outputImgWidth = card.cols;
    info->IDCard = 1;
    return int(DOCIMG_OK);
}

} // namespace

int IDCardscanDeskew(unsigned char* data, unsigned char* out, IMG_INFO_IDCARDSCAN* info)
{
    if (info == nullptr || out == nullptr)
        return DOCIMG_NULL;
    const int rc = docimage::CheckPage(data, info->inputDataHeight, info->inputDataWidth,
                                       info->inputDataChannels, info->InputDataLineByte,
                                       info->inputDataByteSize, true);
    if (rc != DOCIMG_OK)
        return rc;
    if (!SupportedDpi(info->inputDataResloution))
        return DOCIMG_BAD_RES;
    return docimage::Guard([&] { return Deskew(data, out, info); });
}
