// Image files in and out: the small image layer the scan programs save pages
// through. An image source reads the first image of a BMP or JPEG file with its
// resolution; an image destination writes one JPEG, BMP or PNG image, or a
// multi-page TIFF or PDF, handing each source's resolution on unchanged.
//
// Pixels everywhere in this layer: rows top-down, bytesPerRow apart;
//   Bilevel  1 bit a pixel, leftmost pixel in bit 7, 1 = white, 0 = black
//   Gray8    one byte a pixel, 0 = black
//   Rgb8     three bytes a pixel in the order red, green, blue
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vx::imageio {

enum class PixelFormat
{
    Bilevel,
    Gray8,
    Rgb8
};

enum class ImageType
{
    Jpeg,
    Tiff,
    Bmp,
    Png,
    Pdf
};

// Bytes of one row without padding; 0 when the width is not positive or the
// row would not fit a size_t.
std::size_t PackedRowBytes(PixelFormat format, int width);

// A borrowed image: the pixels belong to the caller and outlive the call.
struct ImageView
{
    const std::uint8_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format = PixelFormat::Gray8;
    double dpiX = 72.0; // dots per inch, the image's own properties
    double dpiY = 72.0;
    // The encoded file when the image came from a JPEG source: PDF pages
    // embed these bytes as they are instead of decoding and re-encoding.
    const std::vector<std::uint8_t>* jpeg = nullptr;
    // How a viewer turns the stored rows upright, 1 to 8 as the TIFF and Exif
    // Orientation tag counts (1 upright, 3 turned 180 degrees, 6 and 8 a
    // quarter turn); 0 writes none. TIFF pages carry it as their Orientation
    // tag, JPEG and PNG files in an Exif block (APP1, eXIf); BMP and PDF have
    // no place for it.
    int orientation = 0;
};

// True when the view describes a whole image: positive sizes, rows at least
// PackedRowBytes long and pixel memory present.
bool IsValid(const ImageView& view);

// An image read from a file; owns its pixels.
struct Image
{
    int width = 0;
    int height = 0;
    std::size_t bytesPerRow = 0;
    PixelFormat format = PixelFormat::Gray8;
    double dpiX = 72.0;
    double dpiY = 72.0;
    std::vector<std::uint8_t> pixels;
    std::vector<std::uint8_t> jpeg; // the source file's bytes when it was a JPEG

    ImageView view() const
    {
        return {pixels.data(), width, height, bytesPerRow,
                format,        dpiX,  dpiY,   jpeg.empty() ? nullptr : &jpeg};
    }
};

// Image source: the first image of a BMP (1, 8 or 24 bits a pixel) or JPEG
// (gray or colour) file with its resolution. False with a reason in *error
// when the file cannot be read or is not such an image.
bool ReadImage(const std::string& path, Image* image, std::string* error);

// A whole BMP file: 14-byte file header, 40-byte information header, a
// two-entry palette (black, white) for bilevel and a 256-entry gray palette
// for gray images, rows padded to 4 bytes, colour rows in blue, green, red.
// Rows are stored top-down (negative height) unless bottomUp is set. Pixels
// per metre = dots per inch / 0.0254. Empty when the view is not valid or the
// file would pass the format's 4 GiB size.
std::vector<std::uint8_t> EncodeBmp(const ImageView& view, bool bottomUp);

// One output file. Create() makes or truncates the file at once; AddImage()
// writes or collects one image; Finalize() completes the file and reports
// whether every byte reached it. JPEG, BMP and PNG hold one image, TIFF and
// PDF one page per image. A destination that is not finalized leaves an
// incomplete file the caller must remove.
//
// Encoder settings: JPEG quality 85 (bilevel pages are stored as gray),
// TIFF bilevel pages with CCITT Group 4 and the others with LZW, PNG with
// zlib's default level, PDF pages with the JPEG bytes as they are (JPEG
// sources) or Flate. A PDF page measures pixels x 72 / dpi points.
class ImageDestination
{
public:
    virtual ~ImageDestination() = default;

    // Null with a reason in *error when the file cannot be created.
    static std::unique_ptr<ImageDestination> Create(const std::string& path, ImageType type,
                                                    std::size_t count, std::string* error);

    // False (reason in error()) when the image is not valid, cannot be
    // encoded, or the type holds one image and one was added before.
    virtual bool AddImage(const ImageView& image) = 0;
    // False when no image was added or writing failed.
    virtual bool Finalize() = 0;

    const std::string& error() const { return m_error; }

protected:
    std::string m_error;
};

} // namespace vx::imageio
