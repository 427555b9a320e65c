// IMG_INFO: the page record handed to the OpenCV document algorithms
// (crop, deskew, noise removal, colour correction).
#pragma once

#include <cstdint>

struct IMG_INFO
{
    std::uint32_t inputDataHeight = 0; // lines
    std::uint32_t inputDataWidth = 0;  // pixels per line
    std::uint8_t inputDataChannels =
        0; // bytes a pixel: 1 gray, 3 colour (0 for 1-bit pages, refused)
    std::uint32_t InputDataLineByte = 0;   // bytes per line
    std::uint32_t inputDataByteSize = 0;   // must equal inputDataHeight x InputDataLineByte
    std::uint32_t inputDataResloution = 0; // dots per inch
    std::uint8_t thre = 0;                 // the algorithm's threshold, 0..255
};
