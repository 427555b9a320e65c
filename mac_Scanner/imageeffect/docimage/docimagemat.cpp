/*
 * Checks a caller's page and copies it to and from OpenCV matrices. CheckPage has to pass before
 * CopyIn, which tests nothing itself: it relies on each line holding width x channels bytes and on
 * sizes that fit an int. CopyOut likewise relies on lineBytes covering a full matrix row.
 */
#include "mac_Scanner/imageeffect/docimage/docimagemat.h"

#include <climits>
#include <cstring>

namespace docimage {

int CheckPage(const void* data, std::uint32_t lines, std::uint32_t width, std::uint32_t channels,
              std::uint32_t lineBytes, std::uint32_t byteSize, bool allowGray)
{
    if (data == nullptr)
        return DOCIMG_NULL;
    // Multiplied in 64 bits, since 65536 lines of 65536 bytes would wrap to 0 in 32 bits and match
    // a byte size of 0.
    if (std::uint64_t(lines) * lineBytes != byteSize)
        return DOCIMG_BAD_SIZE;
    if (!(channels == 3 || (allowGray && channels == 1)))
        return DOCIMG_BAD_CHANNELS;
    // A line shorter than its pixels would make every copy read into the next
    // line and the last one past the buffer.
    if (std::uint64_t(width) * channels > lineBytes || lines > INT_MAX || width > INT_MAX / 3)
        return DOCIMG_BAD_SIZE;
    if (lines == 0 || width == 0)
        return DOCIMG_NO_MATRIX;
    return DOCIMG_OK;
}

cv::Mat CopyIn(const unsigned char* data, int lines, int width, int channels, std::size_t lineBytes)
{
    cv::Mat m(lines, width, channels == 3 ? CV_8UC3 : CV_8UC1);
    const std::size_t row = std::size_t(width) * channels;
    if (row == lineBytes) {
        std::memcpy(m.data, data, row * std::size_t(lines));
    } else {
        for (int y = 0; y < lines; ++y)
            std::memcpy(m.ptr(y), data + std::size_t(y) * lineBytes, row);
    }
    return m;
}

void CopyOut(const cv::Mat& m, unsigned char* out, std::size_t lineBytes)
{
    const std::size_t row = std::size_t(m.cols) * m.elemSize();
    // A matrix that is a view into a larger one has gaps between its rows, so equal line lengths
    // alone do not allow a single copy.
    if (row == lineBytes && m.isContinuous()) {
        std::memcpy(out, m.data, row * std::size_t(m.rows));
        return;
    }
    for (int y = 0; y < m.rows; ++y)
        std::memcpy(out + std::size_t(y) * lineBytes, m.ptr(y), row);
}

} // namespace docimage
