/*
 * Reads an image file by its first two bytes and creates output files by type, leaving the pixel
 * formats to the codecs. The row-size and validity rules here guard the encoders: a view that
 * passes IsValid has row offsets that fit a size_t. An output goes from Create through AddImage to
 * Finalize. For the one-image types the open file itself is the state: it is owned until Finalize
 * moves it out, and both calls refuse to work once it is gone.
 */
#include "platform/imageio/imageio.h"

#include "platform/imageio/codecs.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace vx::imageio {

std::size_t PackedRowBytes(PixelFormat format, int width)
{
    if (width <= 0)
        return 0;
    const auto w = static_cast<std::size_t>(width);
    switch (format) {
    case PixelFormat::Bilevel:
        // 37 pixels need (37 + 7) / 8 = 5 bytes.
        return (w + 7) / 8;
    case PixelFormat::Gray8:
        return w;
    case PixelFormat::Rgb8:
        return w > std::numeric_limits<std::size_t>::max() / 3 ? 0 : w * 3;
    }
    return 0;
}

bool IsValid(const ImageView& view)
{
    // Written as !(dpi > 0) so that NaN is refused along with zero and negative values.
    if (!view.pixels || view.width <= 0 || view.height <= 0 || !(view.dpiX > 0) || !(view.dpiY > 0))
        return false;
    const std::size_t row = PackedRowBytes(view.format, view.width);
    if (row == 0 || view.bytesPerRow < row)
        return false;
    // Rows times height must fit a size_t, since the encoders multiply them. The height was found
    // positive above, so the division is sound.
    return view.bytesPerRow <=
           std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(view.height);
}

bool ReadImage(const std::string& path, Image* image, std::string* error)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        *error = std::string("cannot open: ") + std::strerror(errno);
        return false;
    }
    // Folders and devices have no usable length to allocate by. Four bytes are enough for the
    // two-byte signatures tested below.
    if (!S_ISREG(st.st_mode) || st.st_size < 4) {
        *error = "not an image file";
        return false;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.st_size));
    const long got = ReadFull(fd.get(), bytes.data(), bytes.size());
    // A file that shrinks after fstat ends up here rather than being decoded with a tail of zeros.
    if (got != static_cast<long>(bytes.size())) {
        *error = "short read";
        return false;
    }
    *image = Image{};
    if (bytes[0] == 'B' && bytes[1] == 'M')
        return detail::DecodeBmp(bytes, image, error);
    if (bytes[0] == 0xFF && bytes[1] == 0xD8)
        return detail::DecodeJpeg(bytes, image, error);
    *error = "not a BMP or JPEG file";
    return false;
}

std::unique_ptr<ImageDestination> ImageDestination::Create(const std::string& path, ImageType type,
                                                           std::size_t count, std::string* error)
{
    // Tested before the open below, which truncates, so a call without images leaves an existing
    // file untouched.
    if (count == 0) {
        *error = "no images";
        return nullptr;
    }
    if (type == ImageType::Tiff)
        return detail::MakeTiffDestination(path, error);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = std::string("cannot create: ") + std::strerror(errno);
        return nullptr;
    }
    // From here the stream owns the descriptor. If fdopen fails the descriptor is still ours, and
    // it is closed after errno has been turned into text, as close may change errno.
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        *error = std::string("cannot create: ") + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    switch (type) {
    case ImageType::Jpeg:
        return detail::MakeJpegDestination(f);
    case ImageType::Bmp:
        return detail::MakeBmpDestination(f);
    case ImageType::Png:
        return detail::MakePngDestination(f);
    case ImageType::Pdf:
        return detail::MakePdfDestination(f);
    case ImageType::Tiff:
        break;
    }
    std::fclose(f);
    *error = "unknown type";
    return nullptr;
}

namespace detail {

std::vector<std::uint8_t> ExifOrientation(int orientation)
{
    if (orientation < 1 || orientation > 8)
        return {};
    // "II", 42, first IFD at 8; one entry: tag 0x0112, type 3 (SHORT), count
    // 1, the value in the entry's first two bytes; no next IFD.
    return {
        'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 0x01, 3, 0, 1, 0, 0, 0, std::uint8_t(orientation),
        0,   0,   0,  0, 0, 0, 0};
}

void ExpandBilevelRow(const std::uint8_t* row, int width, std::uint8_t* gray)
{
    for (int x = 0; x < width; ++x)
        gray[x] = (row[x >> 3] & (0x80 >> (x & 7))) ? 0xFF : 0x00;
}

// The pointer is released first because its deleter would close the stream a second time. ferror
// also catches writes that failed before the flush, and fclose comes first in the return so that
// it runs whatever ok says.
bool CloseChecked(FilePtr file)
{
    std::FILE* f = file.release();
    const bool ok = std::fflush(f) == 0 && !std::ferror(f);
    return (std::fclose(f) == 0) && ok;
}

bool SingleImageDestination::AddImage(const ImageView& image)
{
    if (m_added || !m_file) {
        m_error = "this file type holds one image";
        return false;
    }
    if (!IsValid(image)) {
        m_error = "not a valid image";
        return false;
    }
    // Set before encoding: a failed attempt may have left part of an image in the file, so no
    // second one may follow. An invalid view refused above does not use up the place.
    m_added = true;
    if (!Encode(m_file.get(), image, &m_error)) {
        m_failed = true;
        return false;
    }
    return true;
}

bool SingleImageDestination::Finalize()
{
    if (!m_file) {
        m_error = "finalized twice";
        return false;
    }
    // The file is closed even when no image was added. Moving m_file out leaves it null, which is
    // how a second Finalize, or a later AddImage, is recognised.
    const bool closed = CloseChecked(std::move(m_file));
    if (!m_added) {
        m_error = "no image";
        return false;
    }
    // After a failed Encode, m_error already holds the more exact reason and is kept.
    if (!closed && !m_failed)
        m_error = "write failed";
    return closed && !m_failed;
}

} // namespace detail
} // namespace vx::imageio
