#include "mac_Scanner/imageeffect/docimage/autocrop.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/docimage/docimagemat.h"

namespace {

// Median gray level of the outermost ring of the page (up to 4 pixels deep),
// and in *brightShare the share of ring pixels above `level`.
int RingMedian(const cv::Mat& gray, int level, double* brightShare)
{
    const int depth = std::max(1, std::min({4, gray.rows / 4, gray.cols / 4}));
    long hist[256] = {};
    long n = 0;
    for (int y = 0; y < gray.rows; ++y) {
        const unsigned char* p = gray.ptr(y);
        const bool fullRow = y < depth || y >= gray.rows - depth;
        for (int x = 0; x < gray.cols; ++x) {
            if (fullRow || x < depth || x >= gray.cols - depth) {
                ++hist[p[x]];
                ++n;
            }
        }
    }
    long bright = 0;
    for (int v = level + 1; v < 256; ++v)
        bright += hist[v];
    *brightShare = n > 0 ? double(bright) / double(n) : 0.0;
    long seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += hist[v];
        if (2 * seen >= n)
            return v;
    }
    return 255;
}

} // namespace

int getScanCropSize(unsigned char* data, IMG_INFO* info, CROP_IMG_INFO* crop)
{
    if (crop == nullptr)
        return DOCIMG_NULL;
    return docimage::RunOnPage(data, info, true, [&](const IMG_INFO& in) {
        const cv::Mat page = docimage::WrapPage(data, in);
        const long lines = long(in.inputDataHeight);
        const long width = long(in.inputDataWidth);

        cv::Mat gray;
        if (in.inputDataChannels == 3) {
            cv::cvtColor(page, gray, cv::COLOR_RGB2GRAY);
            cv::GaussianBlur(gray, gray, cv::Size(3, 3), 2.0, 2.0);
        } else {
            cv::GaussianBlur(page, gray, cv::Size(3, 3), 2.0, 2.0);
        }

        // The document is whatever is not brighter than thre on the white lid.
        // On a darker lid (or with the lid open) the page itself is the bright
        // part: then everything clearly brighter than the lid seen at the page's
        // edge counts as document and the binary image is turned over, so the
        // document is again the dark object on a light ground. A page's edge
        // that shows any real amount of white lid (a large document on a white
        // lid) keeps the white-lid reading.
        cv::Mat bin;
        double brightShare = 0;
        const int ring = RingMedian(gray, in.thre, &brightShare);
        if (ring < int(in.thre) - 16 && brightShare < 0.1) {
            const int level = ring + std::max(12, (255 - ring) / 3);
            cv::threshold(gray, bin, level, 255, cv::THRESH_BINARY_INV);
        } else {
            cv::threshold(gray, bin, in.thre, 255, cv::THRESH_BINARY);
        }
        const cv::Mat open5 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(5, 5));
        cv::morphologyEx(bin, bin, cv::MORPH_OPEN, open5, cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
                         cv::morphologyDefaultBorderValue());
        // A white frame makes the lid one outer region whose holes are the
        // document's parts; coordinates below are 5 larger than page ones.
        cv::copyMakeBorder(bin, bin, 5, 5, 5, 5, cv::BORDER_CONSTANT, cv::Scalar(255));

        std::vector<std::vector<cv::Point>> contours;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(bin, contours, hierarchy, cv::RETR_TREE, cv::CHAIN_APPROX_NONE);

        constexpr long kNone = 1000000;
        long top = kNone, bottom = 0, left = kNone, right = 0;
        if (contours.size() <= 1) {
            top = 0;
            bottom = lines;
            left = 0;
            right = width;
        } else {
            for (std::size_t i = 1; i < contours.size(); ++i) {
                if (hierarchy[i][3] != 0 || cv::contourArea(contours[i]) < 100.0)
                    continue;
                const cv::Rect r = cv::boundingRect(contours[i]);
                top = std::min(top, long(r.y));
                left = std::min(left, long(r.x));
                bottom = std::max(bottom, long(r.y) + r.height);
                right = std::max(right, long(r.x) + r.width);
            }
        }
        top = (top == kNone ? 0 : top) - 6;
        bottom = (bottom == 0 ? lines : bottom) - 6;
        left = (left == kNone ? 0 : left) - 6;
        right = (right == 0 ? width : right) - 6;

        const long startCols = std::min(left - 16 > 0 ? left - 16 : 0L, width - 1);
        const long startRows = std::min(top - 16 > 0 ? top - 16 : 0L, lines - 1);
        const long cropWidth = std::clamp(right - startCols + 16, 1L, width - startCols);
        const long cropLines = std::clamp(bottom - startRows + 16, 1L, lines - startRows);

        crop->cropImgStartCols = std::uint32_t(startCols);
        crop->cropImgStartRows = std::uint32_t(startRows);
        crop->cropImgWidth = std::uint32_t(cropWidth);
        crop->cropImgHeight = std::uint32_t(cropLines);
        crop->cropImgLineByte = std::uint32_t(cropWidth * crop->cropImgChannels);
        crop->cropImgByteSize =
            std::uint32_t(std::uint64_t(crop->cropImgLineByte) * std::uint64_t(cropLines));
        return DOCIMG_OK;
    });
}

int getScanCropImage(unsigned char* data, IMG_INFO* info, CROP_IMG_INFO* crop, unsigned char* out)
{
    if (crop == nullptr || out == nullptr)
        return DOCIMG_NULL;
    return docimage::RunOnPage(data, info, true, [&](const IMG_INFO& in) {
        const std::uint64_t r0 = crop->cropImgStartRows, c0 = crop->cropImgStartCols;
        const std::uint64_t r1 =
            std::min<std::uint64_t>(r0 + crop->cropImgHeight, in.inputDataHeight);
        const std::uint64_t c1 =
            std::min<std::uint64_t>(c0 + crop->cropImgWidth, in.inputDataWidth);
        if (r0 >= r1 || c0 >= c1)
            return int(DOCIMG_NO_MATRIX);
        const cv::Mat page = docimage::WrapPage(data, in);
        const cv::Mat sub = page(cv::Range(int(r0), int(r1)), cv::Range(int(c0), int(c1))).clone();
        // A record whose channels or sizes disagree with the page must not make
        // the copy read past the rectangle.
        const std::size_t have = sub.total() * sub.elemSize();
        std::memcpy(out, sub.data, std::min<std::size_t>(have, crop->cropImgByteSize));
        return int(DOCIMG_OK);
    });
}
