/*
 * Checks a raw page and writes it as an uncompressed BMP. Writable decides first whether size,
 * stride and buffer length agree, and the later arithmetic and reads rely on that. WriteBmpTo then
 * builds header and palette in one block and sends the rows through a single reused buffer, while
 * saveImageFormat_bmp opens and empties the target file around it.
 */
#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"

#include "platform/base/endian.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// True when the page can be written: 1, 8 or 24 bits, a file under 4 GiB,
// and pixel data that holds every row (never read past it).
bool Writable(const ImageFormat_rawImageStruct* image)
{
    if (!image || !image->data || image->width <= 0 || image->height <= 0)
        return false;
    const int bits = image->bitsPerPixel;
    if (bits != 1 && bits != 8 && bits != 24)
        return false;
    // Bits rounded up to whole 32-bit words, computed in 64 bits so that a large width cannot
    // overflow. 13 pixels of 8 bits: (104 + 31) / 32 * 4 = 16.
    const std::uint64_t rowSize = (std::uint64_t(image->width) * bits + 31) / 32 * 4;
    const std::uint32_t offset = bits == 24 ? 54 : bits == 1 ? 62 : 1078;
    // The header stores the file size in 32 bits.
    if (std::uint64_t(image->height) * rowSize + offset > 0xFFFFFFFFu)
        return false;
    const std::uint64_t pixelBytes = (std::uint64_t(image->width) * bits + 7) / 8;
    if (image->bytesPerRow <= 0 || std::uint64_t(image->bytesPerRow) < pixelBytes)
        return false;
    // The last row counts with its full stride: 6 gray pixels, stride 8 and 2 rows need 16 bytes,
    // although the last pixel ends at 14.
    return image->length >= 0 && std::uint64_t(image->length) >= std::uint64_t(image->bytesPerRow) *
                                                                     std::uint64_t(image->height);
}

} // namespace

int WriteBmpTo(int fd, const ImageFormat_rawImageStruct* image, int bottomUp)
{
    if (!Writable(image))
        return -1;
    const int bits = image->bitsPerPixel;
    const std::uint64_t rowSize = (std::uint64_t(image->width) * bits + 31) / 32 * 4;
    const std::uint32_t offset = bits == 24 ? 54 : bits == 1 ? 62 : 1078;
    const std::uint64_t fileSize = std::uint64_t(image->height) * rowSize + offset;
    const auto srcRow = std::uint64_t(image->bytesPerRow);

    std::vector<unsigned char> header(offset, 0);
    header[0] = 'B';
    header[1] = 'M';
    vx::PutLE32(&header[2], std::uint32_t(fileSize));
    vx::PutLE32(&header[10], offset);
    vx::PutLE32(&header[14], 40);
    vx::PutLE32(&header[18], std::uint32_t(image->width));
    // A negative height is stored in two's complement: 3 rows top-down become 0xFFFFFFFD.
    vx::PutLE32(&header[22], std::uint32_t(bottomUp ? image->height : -image->height));
    vx::PutLE16(&header[26], 1);
    vx::PutLE16(&header[28], std::uint16_t(bits));
    // 300 / 0.0254 is 11811.02 and becomes 11811. The step through a signed type keeps a negative
    // resolution from being converted straight to unsigned, which is undefined for a double.
    const auto ppm = std::uint32_t(std::int64_t(image->resolution / 0.0254));
    vx::PutLE32(&header[38], ppm);
    vx::PutLE32(&header[42], ppm);
    if (bits == 1) {
        // black (0, 0, 0, 0) then white
        std::memset(&header[58], 255, 3);
    } else if (bits == 8) {
        for (int i = 0; i < 256; ++i)
            std::memset(&header[54 + 4 * i], i, 3);
    }
    if (!vx::WriteAll(fd, header.data(), header.size()))
        return -1;
    std::vector<unsigned char> row(rowSize);
    for (int y = 0; y < image->height; ++y) {
        const unsigned char* src = image->data + std::uint64_t(y) * srcRow;
        // Bytes that the copy below does not reach, such as row padding, go out as zero.
        std::fill(row.begin(), row.end(), 0);
        if (bits == 24) {
            for (std::uint64_t x = 0; x < std::uint64_t(image->width); ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            // The smallest of the three sizes wins. A 1-bit row of 10 pixels with stride 2 copies
            // min(4, 2, 4) = 2 bytes; 6 gray pixels with stride 8 copy 6 and leave the source
            // padding behind.
            const std::uint64_t want = bits == 1 ? rowSize : std::uint64_t(image->width);
            std::memcpy(row.data(), src, std::min({want, srcRow, rowSize}));
        }
        if (!vx::WriteAll(fd, row.data(), row.size()))
            return -1;
    }
    return 0;
}

int saveImageFormat_bmp(const std::string& path, const ImageFormat_rawImageStruct* image,
                        int bottomUp)
{
    // Checked before the open, so a refused page neither creates a file nor empties an existing
    // one.
    if (!Writable(image))
        return -1;
    // O_NONBLOCK and no O_TRUNC: a FIFO or device planted at the path is
    // neither waited for nor written; only a regular file is emptied.
    vx::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        ::ftruncate(fd.get(), 0) != 0)
        return -1;
    if (WriteBmpTo(fd.get(), image, bottomUp) != 0)
        return -1;
    // Closed by hand because a write error may surface only here; release keeps the destructor
    // from closing it again.
    return ::close(fd.release()) == 0 ? 0 : -1;
}
