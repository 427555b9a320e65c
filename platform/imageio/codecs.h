// The encoders and decoders behind imageio.h, one file per format.
#pragma once

#include "platform/imageio/imageio.h"

#include <cstdio>

namespace vx::imageio::detail {

// Destinations by type; each takes ownership of the open file.
std::unique_ptr<ImageDestination> MakeJpegDestination(std::FILE* file);
std::unique_ptr<ImageDestination> MakeBmpDestination(std::FILE* file);
std::unique_ptr<ImageDestination> MakePngDestination(std::FILE* file);
std::unique_ptr<ImageDestination> MakePdfDestination(std::FILE* file);
// TIFF opens the file itself (libtiff seeks and rewrites the header).
std::unique_ptr<ImageDestination> MakeTiffDestination(const std::string& path, std::string* error);

// Decoders of a whole file held in memory.
bool DecodeBmp(const std::vector<std::uint8_t>& file, Image* image, std::string* error);
// A JPEG whose pixels would take more than maxPixelBytes is refused (the
// default passes the largest scanned page with room to spare).
bool DecodeJpeg(const std::vector<std::uint8_t>& file, Image* image, std::string* error,
                std::size_t maxPixelBytes = std::size_t(2) << 30);

// Writes one JPEG file of the view to f (bilevel rows are widened to gray).
bool EncodeJpeg(std::FILE* f, const ImageView& view, int quality, std::string* error);

// A little-endian Exif (TIFF) block with one tag, Orientation (0x0112), as
// PNG's eXIf chunk holds it; JPEG's APP1 segment puts "Exif\0\0" before it.
// Empty for a code outside 1..8.
std::vector<std::uint8_t> ExifOrientation(int orientation);

// One row of the view widened to 8-bit gray (bilevel) or copied (others).
void ExpandBilevelRow(const std::uint8_t* row, int width, std::uint8_t* gray);

struct FileClose
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileClose>;

// Flushes and closes f; false when any write or the close failed.
bool CloseChecked(FilePtr file);

// The destination of the one-image types: the image is encoded straight into
// the file when it is added.
class SingleImageDestination : public ImageDestination
{
public:
    explicit SingleImageDestination(std::FILE* f) : m_file(f) {}
    bool AddImage(const ImageView& image) override;
    bool Finalize() override;

protected:
    virtual bool Encode(std::FILE* f, const ImageView& image, std::string* error) = 0;

private:
    FilePtr m_file;
    bool m_added = false;
    bool m_failed = false;
};

} // namespace vx::imageio::detail
