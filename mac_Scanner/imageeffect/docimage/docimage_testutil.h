// Helpers shared by the document algorithms' tests.
#pragma once

#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"
#include "mac_Scanner/imageeffect/imageinfo.h"

namespace docimage_test {

// The page record of a matrix: IMG_INFO, or any of the steps' records with the
// same input* fields and thre (IMG_INFO_BLANKPAGE, IMG_INFO_IDCARDSCAN).
template <class Rec = IMG_INFO>
Rec RecordOf(const cv::Mat& m, std::uint32_t dpi, std::uint8_t thre = 240)
{
    Rec r;
    r.inputDataHeight = std::uint32_t(m.rows);
    r.inputDataWidth = std::uint32_t(m.cols);
    r.inputDataChannels = std::uint8_t(m.channels());
    r.InputDataLineByte = std::uint32_t(m.step[0]);
    r.inputDataByteSize = std::uint32_t(m.step[0] * m.rows);
    r.inputDataResloution = dpi;
    r.thre = thre;
    return r;
}

inline ImageInfo BlockOf(const cv::Mat& m, std::uint32_t dpi)
{
    ImageInfo i;
    i.BitsPerPixel = std::uint8_t(m.channels() * 8);
    i.ImageWidth = std::uint32_t(m.cols);
    i.ImageHeight = std::uint32_t(m.rows);
    i.ImageLineBytes = std::uint32_t(m.step[0]);
    i.iResolution = dpi;
    return i;
}

// A 1-bit block (the document steps refuse these): lines of whole bytes.
inline ImageInfo MonoBlockOf(std::uint32_t width, std::uint32_t height, std::uint32_t dpi)
{
    ImageInfo i;
    i.BitsPerPixel = 1;
    i.ImageWidth = width;
    i.ImageHeight = height;
    i.ImageLineBytes = (width + 7) / 8;
    i.iResolution = dpi;
    return i;
}

// Bytes of a continuous matrix.
inline std::vector<unsigned char> BytesOf(const cv::Mat& m)
{
    CV_Assert(m.isContinuous());
    return std::vector<unsigned char>(m.data, m.data + m.total() * m.elemSize());
}

} // namespace docimage_test
