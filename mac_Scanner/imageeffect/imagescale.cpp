#include "mac_Scanner/imageeffect/imagescale.h"

#include <cstring>
#include <new>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

int myScale(unsigned char* src, unsigned char* dst, MY_SCALE_IMG_INFO* info)
{
    if (src == nullptr || dst == nullptr || info == nullptr)
        return MYSCALE_NULL;
    const MY_SCALE_IMG_INFO& s = *info;
    if (std::uint64_t(s.inHeight) * s.inDataLineByte != s.inDataSize)
        return MYSCALE_BAD_SIZE;
    int channels;
    if (s.colorMode == 0)
        channels = 1;
    else if (s.colorMode == 1)
        channels = 3;
    else
        return MYSCALE_BAD_MODE;
    // The matrices are made from colorMode, so the copies below use its channel
    // count too: a disagreeing inChannels must not make us read or write more
    // than a line holds.
    const std::uint64_t inRow = std::uint64_t(s.inWidth) * channels;
    const std::uint64_t outRow = std::uint64_t(s.outWidth) * channels;
    if (s.inWidth == 0 || s.inHeight == 0 || s.outWidth == 0 || s.outHeight == 0 ||
        inRow > s.inDataLineByte || outRow > s.outDataLineByte ||
        std::uint64_t(s.outHeight - 1) * s.outDataLineByte + outRow > s.outDataSize ||
        s.inWidth > 0x7fffffffu || s.inHeight > 0x7fffffffu || s.outWidth > 0x7fffffffu ||
        s.outHeight > 0x7fffffffu)
        return MYSCALE_BAD_SIZE;
    try {
        const int type = channels == 1 ? CV_8UC1 : CV_8UC3;
        // Wrap the caller's strip without a copy: the matrix only reads it.
        const cv::Mat in(int(s.inHeight), int(s.inWidth), type, src, s.inDataLineByte);
        cv::Mat out(int(s.outHeight), int(s.outWidth), type, dst, s.outDataLineByte);
        cv::Mat scaled;
        cv::resize(in, scaled, cv::Size(int(s.outWidth), int(s.outHeight)), 0, 0, cv::INTER_LINEAR);
        scaled.copyTo(out); // same size and type: writes into dst, no reallocation
        if (out.data != dst)
            return MYSCALE_NO_MATRIX;
    } catch (const cv::Exception&) {
        return MYSCALE_NO_MATRIX;
    } catch (const std::bad_alloc&) {
        return MYSCALE_NO_MATRIX;
    }
    return MYSCALE_OK;
}
