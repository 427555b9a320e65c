// Internal helpers of the document algorithms: page checks, copies between the
// caller's lines and OpenCV matrices, and the exception fence every free
// function runs its OpenCV work inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include <opencv2/core.hpp>

#include "mac_Scanner/imageeffect/docimage/docimageinfo.h"

namespace docimage {

// The checks every algorithm starts with, in this order: null data (-6), byte
// size not lines x line bytes (-5), channels not in the allowed set (-4), then
// lines too short for width x channels or sizes beyond int (-5), and an empty
// page (-7). allowGray: channels 1 accepted; channels 3 always accepted.
int CheckPage(const void* data, std::uint32_t lines, std::uint32_t width, std::uint32_t channels,
              std::uint32_t lineBytes, std::uint32_t byteSize, bool allowGray);

// Copies the page into a new continuous 8-bit matrix of 1 or 3 channels.
cv::Mat CopyIn(const unsigned char* data, int lines, int width, int channels,
               std::size_t lineBytes);

// Copies a matrix of the page's geometry out to lines lineBytes apart (bytes
// past width x channels in each line are left as they are).
void CopyOut(const cv::Mat& m, unsigned char* out, std::size_t lineBytes);

// Runs body (returning a result code) and turns any exception into -7, so an
// OpenCV assertion or an allocation failure ends the step, never the process.
template <class Body> int Guard(Body&& body) noexcept
{
    try {
        return body();
    } catch (const cv::Exception&) {
        return DOCIMG_NO_MATRIX;
    } catch (const std::bad_alloc&) {
        return DOCIMG_NO_MATRIX;
    } catch (...) {
        return DOCIMG_NO_MATRIX;
    }
}

// The start every page-reading entry point shares: a null record is refused
// (-6), the record is copied (the body sees one snapshot of it), the page it
// describes is checked as CheckPage does, and only then body(copy) runs inside
// Guard. Info is any page record with the input* fields (IMG_INFO,
// IMG_INFO_BLANKPAGE, IMG_INFO_ACS ...). Callers check their own output
// pointers first; every null pointer gives -6, whichever is found first.
template <class Info, class Body>
int RunOnPage(const unsigned char* data, const Info* info, bool allowGray, Body&& body) noexcept
{
    if (info == nullptr)
        return DOCIMG_NULL;
    const Info in = *info;
    const int rc = CheckPage(data, in.inputDataHeight, in.inputDataWidth, in.inputDataChannels,
                             in.InputDataLineByte, in.inputDataByteSize, allowGray);
    if (rc != DOCIMG_OK)
        return rc;
    return Guard([&] { return body(in); });
}

// The caller's lines as a matrix of 1 or 3 channels, without copying: reads
// and writes through it reach the caller's buffer. The page must have passed
// CheckPage.
template <class Info> cv::Mat WrapPage(unsigned char* data, const Info& in)
{
    return cv::Mat(int(in.inputDataHeight), int(in.inputDataWidth),
                   in.inputDataChannels == 3 ? CV_8UC3 : CV_8UC1, data, in.InputDataLineByte);
}

// Millimetres to pixels, truncated: trunc(dpi x mm / 25.4).
inline int MmToPixels(double mm, std::uint32_t dpi) { return int(double(dpi) * mm / 25.4); }

} // namespace docimage
