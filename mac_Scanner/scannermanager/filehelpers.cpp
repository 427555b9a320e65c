/*
 * Measures free disk space, rotates raw pages, decodes JPEG files into raw rows and converts
 * between wide text and UTF-8. The image functions return -1 on failure, and the allocations they
 * make for pixels and file data are caught and reported that way. Rotation builds a full second
 * image before it touches the caller's, while decoding keeps the compressed file in memory and
 * writes rows out in strips. Both text functions share one iconv template.
 */
#include "mac_Scanner/scannermanager/filehelpers.h"

#include <fcntl.h>
#include <iconv.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "platform/imageio/jpegdecode.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

std::uint64_t getFileSystemFreeSize()
{
    struct statvfs st
    {};
    if (::statvfs(vx::paths::DocumentsDir().c_str(), &st) != 0)
        return 0;
    // f_bavail counts blocks open to ordinary users, in units of f_frsize. Widening before the
    // product matters: 2,000,000 blocks of 4096 bytes are 8,192,000,000, more than 32 bits hold.
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

int imageRotate(ImageFormat_rawImageStruct* image, int degrees)
{
    if (!image || !image->data)
        return -1;
    // Tested before depth and size, so an angle of 0 succeeds even for an image the checks below
    // would refuse.
    if (degrees != 90 && degrees != 180 && degrees != 270)
        return 0; // "do nothing for rotate 0!" / "unsupport angle"
    const int bits = image->bitsPerPixel;
    // Held in 64 bits so that products of two 32-bit sizes do not overflow in the checks.
    const std::int64_t w = image->width, h = image->height, stride = image->bytesPerRow;
    if (w <= 0 || h <= 0 || (bits != 1 && bits != 8 && bits != 24))
        return -1;
    // Bytes per pixel; 0 for 1-bit images, which take their own branch wherever this is used.
    const std::int64_t bpp = bits / 8;
    const std::int64_t minStride = bits == 1 ? (w + 7) / 8 : w * bpp;
    if (stride < minStride || stride * h > image->length)
        return -1;
    const std::int64_t nw = degrees == 180 ? w : h;
    const std::int64_t nh = degrees == 180 ? h : w;
    const std::int64_t nStride = bits == 1 ? (nw + 7) / 8 : nw * bpp;
    const std::int64_t nLength = nStride * nh;
    // Packing 1-bit rows to whole bytes can make the result larger: 16 x 1 pixels take 2 bytes,
    // but turned they are 16 rows of 1 byte. The image is still unchanged at this return.
    if (nLength > image->length)
        return -1; // the result would not fit the caller's buffer
    std::vector<unsigned char> out;
    try {
        // The zero fill is required, since the 1-bit branch below only sets bits and never clears
        // them.
        out.assign(std::size_t(nLength), 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    const unsigned char* src = image->data;
    // Old pixel (row, column) for new pixel (r, c).
    const auto source = [&](std::int64_t r, std::int64_t c, std::int64_t* orow,
                            std::int64_t* ocol) {
        // For an image 3 wide and 2 high, new pixel (0, 0) comes from row 1, column 0: the old
        // bottom left becomes the top left.
        if (degrees == 90) {
            *orow = h - 1 - c;
            *ocol = r;
        } else if (degrees == 270) {
            *orow = c;
            *ocol = w - 1 - r;
        } else {
            *orow = h - 1 - r;
            *ocol = w - 1 - c;
        }
    };
    for (std::int64_t r = 0; r < nh; ++r) {
        for (std::int64_t c = 0; c < nw; ++c) {
            std::int64_t orow = 0, ocol = 0;
            source(r, c, &orow, &ocol);
            if (bits == 1) {
                // The leftmost pixel is the highest bit: column 10 lies in byte 1, shifted down by
                // 5.
                const bool bit = (src[orow * stride + ocol / 8] >> (7 - ocol % 8)) & 1;
                if (bit)
                    out[std::size_t(r * nStride + c / 8)] |= std::uint8_t(0x80 >> (c % 8));
            } else {
                std::memcpy(&out[std::size_t(r * nStride + c * bpp)],
                            src + orow * stride + ocol * bpp, std::size_t(bpp));
            }
        }
    }
    std::memcpy(image->data, out.data(), out.size());
    image->width = std::int32_t(nw);
    image->height = std::int32_t(nh);
    image->bytesPerRow = std::int32_t(nStride);
    // Shrinks when row padding was dropped, and a later rotation is checked against this smaller
    // value, not the original buffer size.
    image->length = nLength;
    return 0;
}

int imageFormat_jpeg_decode_file(const char* jpegPath, const char* rawPath)
{
    if (!jpegPath || !rawPath)
        return -1;
    std::vector<std::uint8_t> jpeg;
    {
        // This block reads the whole JPEG and closes it before the raw file is opened, so an
        // unreadable input does not truncate an existing raw file.
        vx::UniqueFd in(::open(jpegPath, O_RDONLY | O_CLOEXEC));
        struct stat st
        {};
        if (!in.valid() || ::fstat(in.get(), &st) != 0 || st.st_size <= 0)
            return -1;
        try {
            jpeg.resize(static_cast<std::size_t>(st.st_size));
        } catch (const std::bad_alloc&) {
            return -1;
        }
        // A short read, for instance of a file that shrank after fstat, counts as failure.
        if (vx::ReadFull(in.get(), jpeg.data(), jpeg.size()) != static_cast<long>(jpeg.size()))
            return -1;
    }
    // Page files live in a private folder: never follow a link there.
    vx::UniqueFd rawFd(
        ::open(rawPath, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!rawFd.valid())
        return -1;
    // A few rows at a time to the raw file: a page never needs its decoded
    // size in memory.
    struct RowsToFile : vx::imageio::JpegSink
    {
        int fd;
        std::vector<std::uint8_t> strip;
        std::size_t bytesPerRow = 0;
        explicit RowsToFile(int f) : fd(f) {}
        // Has to run before Rows and Written, which both size their strips by the row length
        // stored here.
        bool Begin(const vx::imageio::JpegFrame& frame) override
        {
            bytesPerRow = frame.bytesPerRow;
            return true;
        }
        // The row index is ignored: strips are appended, so the file's row order is the order in
        // which the decoder delivers them.
        std::uint8_t* Rows(int, int count) override
        {
            try {
                strip.resize(std::size_t(count) * bytesPerRow);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            return strip.data();
        }
        bool Written(int, int count) override
        {
            // Writes the buffer that Rows last returned, so it must run before the next Rows call
            // reuses it.
            return vx::WriteAll(fd, strip.data(), std::size_t(count) * bytesPerRow);
        }
    } sink(rawFd.get());
    const vx::imageio::JpegResult r = vx::imageio::DecodeJpeg(jpeg.data(), jpeg.size(), {}, sink);
    // Closing can report a delayed write error, so its result counts too. release() gives up
    // ownership first, which keeps the destructor from closing the descriptor again.
    return r.ok() && ::close(rawFd.release()) == 0 ? 0 : -1;
}

namespace {

template <typename Out>
bool Convert(const char* to, const char* from, const char* data, std::size_t size, Out* result)
{
    iconv_t cd = ::iconv_open(to, from);
    if (cd == iconv_t(-1))
        return false;
    // Sized for a single iconv call: a UTF-8 byte yields at most one four-byte wide character, and
    // a wide character at most four UTF-8 bytes. The extra 16 keep the buffer non-empty for empty
    // text.
    std::vector<char> buf(size * 4 + 16);
    char* inPtr = const_cast<char*>(data);
    std::size_t inLeft = size;
    char* outPtr = buf.data();
    std::size_t outLeft = buf.size();
    const std::size_t rc = ::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    ::iconv_close(cd);
    // One invalid or incomplete sequence fails the whole conversion, and result stays as it was.
    if (rc == std::size_t(-1))
        return false;
    const std::size_t bytes = buf.size() - outLeft;
    using Char = typename Out::value_type;
    // assign takes characters, not bytes: 12 bytes of output are 3 four-byte wide characters.
    result->assign(reinterpret_cast<const Char*>(buf.data()), bytes / sizeof(Char));
    return true;
}

} // namespace

std::string api_ws2s(const std::wstring& text)
{
    std::string out;
    // iconv counts bytes, hence the factor. A failed conversion returns an empty string, which the
    // caller cannot tell from empty input.
    if (!Convert("UTF-8", "WCHAR_T", reinterpret_cast<const char*>(text.data()),
                 text.size() * sizeof(wchar_t), &out))
        out.clear();
    return out;
}

std::wstring api_s2ws(const std::string& text)
{
    std::wstring out;
    if (!Convert("WCHAR_T", "UTF-8", text.data(), text.size(), &out))
        out.clear();
    return out;
}
