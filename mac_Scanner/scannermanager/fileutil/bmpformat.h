// A raw scanned page and its uncompressed BMP writer, shared by the scan
// manager and the panel-scan program's page-file savers.
#pragma once

#include <cstdint>
#include <string>

// One raw page image: rows top-down, bytesPerRow apart; 1 bit a pixel (bit 7
// leftmost, 1 = white), 8 bits gray or 24 bits in red, green, blue order.
// The caller owns data, which holds length bytes (imageRotate refuses a
// result that does not fit it).
struct ImageFormat_rawImageStruct
{
    unsigned char* data = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t bytesPerRow = 0;
    std::int64_t length = 0;
    std::int32_t resolution = 0;   // dots per inch
    std::int32_t bitsPerPixel = 0; // 1, 8 or 24
};

// Writes the page as a BMP file: 14-byte file header, 40-byte information
// header (pixel data at 54, at 62 after a black-and-white palette for 1 bit,
// at 1078 after a 256-entry gray palette for 8 bits; image size, colours used
// and important colours 0), rows padded to 4 bytes, 24-bit rows in blue,
// green, red order, pixels per metre = trunc(resolution / 0.0254). Rows go to
// the file in the image's order; bottomUp only chooses the height's sign
// (0: negative, rows top-down; otherwise positive, so a reader shows the page
// turned over). Never follows a link at path, and writes over nothing but a
// regular file (a FIFO there is not waited for).
// 0; -1 when the page is not 1, 8 or 24 bits, its rows are narrower than its
// pixels or its data is shorter than its rows, or the file cannot be created
// or written.
int saveImageFormat_bmp(const std::string& path, const ImageFormat_rawImageStruct* image,
                        int bottomUp);

// The same BMP written to an open file from its current offset; the
// descriptor stays open. 0 or -1 as above.
int WriteBmpTo(int fd, const ImageFormat_rawImageStruct* image, int bottomUp);
