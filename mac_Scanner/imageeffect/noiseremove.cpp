/*
 * Whitens small dark marks on an 8-bit gray page and leaves the page binarised. RemoveNoise
 * describes the block in an IMG_INFO record, lets noiseRemove write to a work buffer and copies
 * the result back only on success, so a refused page keeps its pixels. In noiseRemove the closed
 * ink mask serves only to find and measure marks. The output pixels come from a second threshold
 * of the untouched page, in which the box around each small mark is painted white.
 */
#include "mac_Scanner/imageeffect/noiseremove.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "mac_Scanner/imageeffect/ielog.h"

int noiseRemove(unsigned char* data, unsigned char* out, IMG_INFO* info, double noiseMm,
                double closeMm, int threshold)
{
    if (data == nullptr || out == nullptr || info == nullptr)
        return NOISE_NULL;
    const IMG_INFO& in = *info;
    const std::uint64_t rowBytes = std::uint64_t(in.inputDataWidth) * in.inputDataChannels;
    // The product is taken in 64 bits so that a wrapped 32-bit value cannot match by chance.
    // Height and width must fit the int that cv::Mat takes.
    if (std::uint64_t(in.inputDataHeight) * in.InputDataLineByte != in.inputDataByteSize ||
        rowBytes > in.InputDataLineByte || in.inputDataHeight > 0x7fffffffu ||
        in.inputDataWidth > 0x7fffffffu)
        return NOISE_BAD_SIZE;
    if (in.inputDataChannels != 1)
        return NOISE_NOT_GRAY;
    if (in.inputDataHeight == 0 || in.inputDataWidth == 0)
        return NOISE_BAD_SIZE;
    try {
        const int rows = int(in.inputDataHeight);
        const int cols = int(in.inputDataWidth);
        // Wraps the caller's lines (padding allowed); nothing writes through it.
        const cv::Mat page(rows, cols, CV_8UC1, data, in.InputDataLineByte);

        // Ink mask: dark pixels 255. Closing joins the strokes of a letter so a
        // letter counts as one mark, not as many specks.
        cv::Mat mask;
        // A pixel equal to the threshold counts as ink here and becomes 0 in the result below, so
        // both images agree.
        cv::threshold(page, mask, threshold, 255, cv::THRESH_BINARY_INV);
        // Element side in pixels; larger than the page closes nothing more, and the
        // clamp keeps absurd millimetre values from overflowing the conversion.
        const double side = closeMm * in.inputDataResloution / 25.4;
        // 1.6 mm at 300 dpi is 18.9, cut to 18 pixels. Below one pixel the side is 1 and closing
        // changes nothing.
        const int k = side >= 1.0 ? int(std::min(side, double(std::max(rows, cols)))) : 1;
        const cv::Mat element = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(k, k));
        cv::morphologyEx(mask, mask, cv::MORPH_CLOSE, element, cv::Point(-1, -1), 1,
                         cv::BORDER_CONSTANT, cv::morphologyDefaultBorderValue());
        std::vector<std::vector<cv::Point>> contours;
        cv::findContours(mask, contours, cv::RETR_LIST, cv::CHAIN_APPROX_NONE);

        cv::Mat result;
        cv::threshold(page, result, threshold, 255, cv::THRESH_BINARY);

        const double speck = noiseMm * in.inputDataResloution / 25.4;
        // The fraction is dropped: 0.5 mm at 300 dpi is 5.9, so s is 5 and the limit 25. The cap
        // of 1e9 keeps s * s inside 64 bits. A size of zero or less gives s = 0, and then no area
        // is below the limit and nothing is removed.
        const long long s = speck > 0.0 ? static_cast<long long>(std::min(speck, 1.0e9)) : 0;
        const cv::Rect whole(0, 0, cols, rows);
        for (const auto& contour : contours) {
            if (static_cast<long long>(cv::contourArea(contour)) >= s * s)
                continue;
            // The box grows by two pixels on each side, hence 4 in width and height. All ink
            // inside it turns white, including parts of a neighbouring mark that reach into it.
            cv::Rect r = cv::boundingRect(contour);
            r.x -= 2;
            r.y -= 2;
            r.width += 4;
            r.height += 4;
            // A box that sticks out of the page would make result(r) throw, so it is cut to the
            // page first.
            r &= whole;
            if (!r.empty())
                result(r).setTo(255);
        }
        // Keep the caller's padding bytes; write each line's pixels.
        if (out != data)
            std::memcpy(out, data, in.inputDataByteSize);
        for (int y = 0; y < rows; ++y)
            std::memcpy(out + std::size_t(y) * in.InputDataLineByte, result.ptr(y),
                        std::size_t(cols));
    } catch (const cv::Exception&) {
        return NOISE_NO_MATRIX;
    } catch (const std::bad_alloc&) {
        return NOISE_NO_MATRIX;
    }
    return NOISE_OK;
}

namespace {
void LogRecord(const vx::LogFn& m_log, const char* when, const IMG_INFO& r)
{
    IeLog(
        m_log,
        "CImageEffect::RemoveNoise %s: lines=%u width=%u channels=%u lineBytes=%u size=%u res=%u\n",
        when, r.inputDataHeight, r.inputDataWidth, unsigned(r.inputDataChannels),
        r.InputDataLineByte, r.inputDataByteSize, r.inputDataResloution);
}
} // namespace

int CImageEffect::RemoveNoise(ImageInfo& info, unsigned char* data, unsigned long* outLen,
                              int noiseSize, unsigned char threshold)
{
    if (info.iResolution >= 1200) {
        IeLog(m_log, "CImageEffect::RemoveNoise:res=1200, unsupport!\n");
        return IE_SUCCESS;
    }
    if (data == nullptr)
        return ERROR_NULL_Point;
    // The record keeps the size in 32 bits, so a larger block is refused instead of being cut
    // short.
    const std::uint64_t size64 = std::uint64_t(info.ImageLineBytes) * info.ImageHeight;
    if (size64 > 0xffffffffu)
        return ERROR_ParameterInvalid;
    const std::uint32_t byteSize = std::uint32_t(size64);

    IMG_INFO rec;
    rec.inputDataHeight = info.ImageHeight;
    rec.inputDataWidth = info.ImageWidth;
    // A 24-bit block gets 3 channels, which noiseRemove refuses; the caller then sees
    // ERROR_DocumentAlgorithm.
    rec.inputDataChannels = info.BitsPerPixel == 24 ? 3 : info.BitsPerPixel == 8 ? 1 : 0;
    // The block's real line pitch, so padded gray lines are read where they are
    // (for packed lines this is width x channels).
    rec.InputDataLineByte = info.BitsPerPixel == 1 ? info.ImageWidth : info.ImageLineBytes;
    rec.inputDataByteSize = byteSize;
    rec.inputDataResloution = info.iResolution;
    rec.thre = 0;
    LogRecord(m_log, "before", rec);

    std::vector<unsigned char> result;
    try {
        result.resize(std::size_t(byteSize) + byteSize / 100);
    } catch (const std::bad_alloc&) {
        IeLog(m_log, "CImageEffect::RemoveNoise: memory on enough\n");
        return ERROR_NoEnoughMemory;
    }
    const float noiseMm = static_cast<float>(noiseSize) / 100.0f;
    const float closeMm = 1.6f;
    const int rtn = noiseRemove(data, result.data(), &rec, noiseMm, closeMm, threshold);
    LogRecord(m_log, "after", rec);
    if (rtn != 0) {
        IeLog(m_log, "CImageEffect::RemoveNoise iRtn=%d\n", rtn);
        IeLog(m_log, "CImageEffect::RemoveNoise--------->\n");
        return ERROR_DocumentAlgorithm;
    }
    // info needs no update: the block is still 8 bits a pixel with the same pitch.
    std::memcpy(data, result.data(), byteSize);
    if (outLen != nullptr)
        *outLen = byteSize;
    IeLog(m_log, "CImageEffect::RemoveNoise--------->\n");
    return IE_SUCCESS;
}
