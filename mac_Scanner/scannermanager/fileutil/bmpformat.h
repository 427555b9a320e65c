// A raw scanned page written as an uncompressed BMP file.
#pragma once

#include <cstdint>
#include <string>

// One raw page image: rows top-down, bytesPerRow apart; 1 bit a pixel (bit 7
// leftmost, 1 = white), 8 bits gray or 24 bits in red, green, blue order.
// The caller owns data, which holds length bytes.
struct ImageFormat_rawImageStruct
{
    const unsigned char* data = nullptr;
    int width = 0;
    int height = 0;
    int bytesPerRow = 0;
    std::int64_t length = 0;
    int resolution = 0; // dots per inch
    int bitsPerPixel = 0;
};

// Writes the page as a BMP file: 14-byte file header, 40-byte information
// header (pixel data at 54, at 62 after a black-and-white palette for 1 bit,
// at 1078 after a 256-entry gray palette for 8 bits), rows padded to 4 bytes,
// 24-bit rows in blue, green, red order, rows top-down (negative height) when
// flag is 0 and bottom-up otherwise, pixels per metre = resolution / 0.0254.
// 0; -1 when the page does not describe an image that fits its length, or the
// file cannot be created or written.
int saveImageFormat_bmp(const std::string& path, const ImageFormat_rawImageStruct* image, int flag);
