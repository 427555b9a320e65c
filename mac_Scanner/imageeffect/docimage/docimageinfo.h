// Page records and result codes of the OpenCV document algorithms (automatic
// crop, deskew, ID card, blank-page and colour detection, colour correction).
// IMG_INFO itself lives in imginfo.h because noise removal shares it.
//
// Every page these functions read is top-down lines of InputDataLineByte bytes;
// a gray pixel is one byte, a colour pixel three bytes R, G, B. 1-bit pages
// (channels 0) are refused. Field order of every record is fixed.
#pragma once

#include <cstdint>

#include "mac_Scanner/imageeffect/imginfo.h"

// Result codes shared by the free functions of the document algorithms.
enum : int
{
    DOCIMG_OK = 0,
    DOCIMG_NOT_FOUND = -1,    // deskew: no line; ID card: no object
    DOCIMG_BAD_ANGLE = -2,    // deskew: the angle stays beyond 20 degrees
    DOCIMG_BAD_RES = -3,      // ID card: resolution not 75, 150, 200, 300 or 600
    DOCIMG_BAD_CHANNELS = -4, // channels not supported by the function
    DOCIMG_BAD_SIZE = -5,     // byte size is not lines x line bytes, or a line is too short
    DOCIMG_NULL = -6,         // null page data (or output)
    DOCIMG_NO_MATRIX = -7     // a matrix could not be made / came out empty, or OpenCV failed
};

// The rectangle getScanCropSize finds, in page pixels.
struct CROP_IMG_INFO
{
    std::uint32_t cropImgHeight = 0;    // lines of the crop
    std::uint32_t cropImgWidth = 0;     // pixels per line of the crop
    std::uint8_t cropImgChannels = 0;   // bytes a pixel; set by the caller (= inputDataChannels)
    std::uint32_t cropImgStartCols = 0; // first column of the crop in the page
    std::uint32_t cropImgStartRows = 0; // first line of the crop in the page
    std::uint32_t cropImgLineByte = 0;  // cropImgWidth x cropImgChannels
    std::uint32_t cropImgByteSize = 0;  // cropImgHeight x cropImgLineByte
};

// Page record of the ID-card search.
struct IMG_INFO_IDCARDSCAN
{
    std::uint32_t inputDataHeight = 0;
    std::uint32_t inputDataWidth = 0;
    std::uint8_t inputDataChannels = 0; // 1 gray, 3 colour (0: 1-bit, refused)
    std::uint32_t InputDataLineByte = 0;
    std::uint32_t inputDataByteSize = 0;   // lines x line bytes
    std::uint32_t inputDataResloution = 0; // 75, 150, 200, 300 or 600 dpi
    std::int32_t outputImgHeight = 0;      // in: expected card lines; out: card image lines
    std::int32_t outputImgWidth = 0;       // in: expected card pixels; out: card image pixels
    std::uint8_t IDCard = 0;               // out: 1 card found and levelled, 0 fixed corner area
    std::uint8_t thre = 0;                 // binarisation level for finding the card
};

// Page record of the blank-page test.
struct IMG_INFO_BLANKPAGE
{
    std::uint32_t inputDataHeight = 0;
    std::uint32_t inputDataWidth = 0;
    std::uint8_t inputDataChannels = 0; // 1 or 3
    std::uint32_t InputDataLineByte = 0;
    std::uint32_t inputDataByteSize = 0;   // lines x line bytes
    std::uint32_t inputDataResloution = 0; // dots per inch
    std::uint8_t thre = 0;                 // the dark level: pixels at or below it are marks
};

// Page record of the colour test (colour pages only).
struct IMG_INFO_ACS
{
    std::uint32_t inputDataHeight = 0;
    std::uint32_t inputDataWidth = 0;
    std::uint32_t inputDataChannels = 0; // must be 3
    std::uint32_t InputDataLineByte = 0;
    std::uint32_t inputDataByteSize = 0; // lines x line bytes
    std::uint32_t spread16 = 20;         // colour spread for 16-pixel cells
    std::uint32_t spread64 = 20;         // colour spread for 64-pixel cells
    std::uint32_t whiteLevel = 250;      // a cell whose three means reach this is white
    std::uint32_t reserved = 10;         // carried by the callers, not used by the test
};
