// BMP: the uncompressed Windows bitmap with a 40-byte information header.
// All header fields are little-endian.
#include "platform/imageio/codecs.h"

#include "platform/base/endian.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vx::imageio {

namespace {

// The information header follows the file header directly, so a file without a palette has its
// pixels at 14 + 40 = 54.
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoHeader = 40;

int BitsPerPixel(PixelFormat format)
{
    switch (format) {
    case PixelFormat::Bilevel:
        return 1;
    case PixelFormat::Gray8:
        return 8;
    case PixelFormat::Rgb8:
        return 24;
    }
    return 0;
}

// Dots per inch from pixels per metre, to two decimals so that 300 dpi
// (stored as 11811 pixels per metre) reads back as 300.
double DpiFromPpm(std::int32_t ppm)
{
    if (ppm <= 0)
        return 72.0;
    // 11811 * 0.0254 is 299.9994; times 100 and rounded it is 30000, which gives 300.
    return std::round(ppm * 0.0254 * 100.0) / 100.0;
}

// The same 32 bits read as signed: 0xFFFFFFFB becomes -5, the height of a five-row image stored
// top-down.
std::int32_t GetLE32s(const std::uint8_t* p) { return static_cast<std::int32_t>(GetLE32(p)); }

} // namespace

// Works out every size in 64 bits before allocating, then fills one buffer that is the complete
// file. An empty vector is the sign of failure, since a valid file has at least its headers.
std::vector<std::uint8_t> EncodeBmp(const ImageView& view, bool bottomUp)
{
    if (!IsValid(view))
        return {};
    const int bpp = BitsPerPixel(view.format);
    // Rows are padded to whole 32-bit words. 13 colour pixels take 312 bits; (312 + 31) / 32 is 10
    // words, so 40 bytes for 39 bytes of pixels. The cast keeps width times bits from overflowing
    // an int.
    const std::uint64_t stride = ((std::uint64_t(view.width) * bpp + 31) / 32) * 4;
    const std::size_t paletteEntries = view.format == PixelFormat::Bilevel ? 2
                                       : view.format == PixelFormat::Gray8 ? 256
                                                                           : 0;
    const std::uint64_t offset = kFileHeader + kInfoHeader + paletteEntries * 4;
    const std::uint64_t imageBytes = stride * std::uint64_t(view.height);
    const std::uint64_t total = offset + imageBytes;
    // The file size is stored in a 32-bit field, so a larger total cannot be written down. The
    // size_t test matters where size_t is narrower than 64 bits.
    if (total > std::numeric_limits<std::uint32_t>::max() ||
        total > std::numeric_limits<std::size_t>::max() ||
        view.width > std::numeric_limits<std::int32_t>::max())
        return {};

    // The zero fill supplies what is not written below: the reserved header and palette bytes and
    // the padding at the end of each row.
    std::vector<std::uint8_t> out(static_cast<std::size_t>(total), 0);
    std::uint8_t* h = out.data();
    h[0] = 'B';
    h[1] = 'M';
    PutLE32(h + 2, static_cast<std::uint32_t>(total));
    PutLE32(h + 10, static_cast<std::uint32_t>(offset));
    std::uint8_t* info = h + kFileHeader;
    PutLE32(info + 0, kInfoHeader);
    PutLE32(info + 4, static_cast<std::uint32_t>(view.width));
    // A negative height stores the rows top-down.
    const std::int32_t height = bottomUp ? view.height : -view.height;
    PutLE32(info + 8, static_cast<std::uint32_t>(height));
    PutLE16(info + 12, 1); // planes
    PutLE16(info + 14, static_cast<std::uint16_t>(bpp));
    PutLE32(info + 16, 0); // no compression
    PutLE32(info + 20, static_cast<std::uint32_t>(imageBytes));
    // 300 / 0.0254 is 11811.02, stored as 11811; DpiFromPpm turns that back into 300.
    PutLE32(info + 24, static_cast<std::uint32_t>(std::lround(view.dpiX / 0.0254)));
    PutLE32(info + 28, static_cast<std::uint32_t>(std::lround(view.dpiY / 0.0254)));
    PutLE32(info + 32, static_cast<std::uint32_t>(paletteEntries));
    std::uint8_t* palette = info + kInfoHeader;
    for (std::size_t i = 0; i < paletteEntries; ++i) {
        // For bilevel the entries are 0 and 255, so index 1 is white as in the view and the bits
        // can be copied unchanged.
        const auto v = static_cast<std::uint8_t>(paletteEntries == 2 ? i * 255 : i);
        palette[i * 4 + 0] = v; // blue, green, red, reserved
        palette[i * 4 + 1] = v;
        palette[i * 4 + 2] = v;
    }

    // The view's row step and the file's stride may differ either way, so just the pixel bytes
    // common to both are copied.
    const std::size_t rowBytes = PackedRowBytes(view.format, view.width);
    for (int y = 0; y < view.height; ++y) {
        const std::uint8_t* src = view.pixels + std::size_t(y) * view.bytesPerRow;
        // With five rows stored bottom-up, view row 0 goes to file row 4 and row 4 to file row 0.
        const int fileRow = bottomUp ? view.height - 1 - y : y;
        std::uint8_t* dst = out.data() + offset + std::uint64_t(fileRow) * stride;
        if (view.format == PixelFormat::Rgb8) {
            for (int x = 0; x < view.width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        } else {
            std::memcpy(dst, src, rowBytes);
        }
    }
    return out;
}

namespace detail {

// Checks every header value against the file's length before it reads a palette entry or a pixel.
// *image is first written after the last check, so a refused file leaves it as the caller passed
// it.
bool DecodeBmp(const std::vector<std::uint8_t>& file, Image* image, std::string* error)
{
    auto fail = [&](const char* why) {
        *error = std::string("bad BMP file: ") + why;
        return false;
    };
    if (file.size() < kFileHeader + kInfoHeader)
        return fail("too short");
    const std::uint8_t* info = file.data() + kFileHeader;
    const std::uint32_t offset = GetLE32(file.data() + 10);
    const std::uint32_t infoSize = GetLE32(info);
    const std::int32_t width = GetLE32s(info + 4);
    const std::int32_t rawHeight = GetLE32s(info + 8);
    const int bpp = GetLE16(info + 14);
    const std::uint32_t compression = GetLE32(info + 16);
    const std::uint32_t colorsUsed = GetLE32(info + 32);
    // A longer information header is accepted and its extra fields are ignored; the palette is
    // then looked for after its real end. The subtraction cannot wrap, because the file holds at
    // least 54 bytes by now.
    if (infoSize < kInfoHeader || infoSize > file.size() - kFileHeader)
        return fail("information header");
    if (compression != 0)
        return fail("compressed");
    // The smallest 32-bit value is refused because its negation, needed below for a top-down
    // height, does not fit an int32.
    if (width <= 0 || rawHeight == 0 || rawHeight == std::numeric_limits<std::int32_t>::min())
        return fail("size");
    if (bpp != 1 && bpp != 8 && bpp != 24)
        return fail("bits per pixel");
    const bool bottomUp = rawHeight > 0;
    const std::int32_t height = bottomUp ? rawHeight : -rawHeight;
    const std::uint64_t stride = ((std::uint64_t(width) * bpp + 31) / 32) * 4;
    // The order matters: offset must be within the file before it is subtracted from the size. The
    // product fits 64 bits even for the largest width and height at 24 bits a pixel. The last row
    // needs its padding too.
    if (offset > file.size() || stride * std::uint64_t(height) > file.size() - offset)
        return fail("pixel data missing");

    // Palette: blue, green, red, reserved per entry, right after the header.
    std::uint8_t gray[256] = {};
    std::uint8_t rgb[256][3] = {};
    bool grayPalette = true;
    if (bpp <= 8) {
        // A count of zero means a full palette, 2 or 256 entries. With a shorter one the remaining
        // table entries stay zero, so pixels that use those indexes come out black.
        const std::size_t entries = colorsUsed ? colorsUsed : (1u << bpp);
        const std::size_t at = kFileHeader + infoSize;
        // The entry count is limited first, which keeps the sum small. Ending before offset also
        // puts the palette inside the file, since offset was checked above.
        if (entries > (1u << bpp) || at + entries * 4 > offset)
            return fail("palette");
        for (std::size_t i = 0; i < entries; ++i) {
            const std::uint8_t* e = file.data() + at + i * 4;
            rgb[i][0] = e[2];
            rgb[i][1] = e[1];
            rgb[i][2] = e[0];
            // The weights add up to 1000, so an entry with three equal parts keeps its value: 200
            // gives 200000 / 1000 = 200.
            gray[i] = static_cast<std::uint8_t>((e[2] * 299 + e[1] * 587 + e[0] * 114) / 1000);
            grayPalette = grayPalette && e[0] == e[1] && e[1] == e[2];
        }
    }

    image->width = width;
    image->height = height;
    // One coloured entry is enough to make an 8-bit image Rgb8. A 1-bit image stays bilevel
    // whatever its palette holds. The row length and the pixel buffer below depend on this choice.
    image->format = bpp == 1                    ? PixelFormat::Bilevel
                    : (bpp == 8 && grayPalette) ? PixelFormat::Gray8
                                                : PixelFormat::Rgb8;
    image->bytesPerRow = PackedRowBytes(image->format, width);
    image->dpiX = DpiFromPpm(GetLE32s(info + 24));
    image->dpiY = DpiFromPpm(GetLE32s(info + 28));
    // The bilevel loop below only sets bits, so black pixels and the unused bits at a row's end
    // rely on this zero fill.
    image->pixels.assign(image->bytesPerRow * std::size_t(height), 0);
    for (std::int32_t y = 0; y < height; ++y) {
        const std::int32_t fileRow = bottomUp ? height - 1 - y : y;
        const std::uint8_t* src = file.data() + offset + std::uint64_t(fileRow) * stride;
        std::uint8_t* dst = image->pixels.data() + std::size_t(y) * image->bytesPerRow;
        if (bpp == 24) {
            for (std::int32_t x = 0; x < width; ++x) {
                dst[x * 3 + 0] = src[x * 3 + 2];
                dst[x * 3 + 1] = src[x * 3 + 1];
                dst[x * 3 + 2] = src[x * 3 + 0];
            }
        } else if (bpp == 8) {
            for (std::int32_t x = 0; x < width; ++x) {
                if (grayPalette)
                    dst[x] = gray[src[x]];
                else
                    std::memcpy(dst + x * 3, rgb[src[x]], 3);
            }
        } else {
            // Bilevel: a palette index becomes white (1) when its entry is light.
            const bool zeroWhite = gray[0] >= 128, oneWhite = gray[1] >= 128;
            for (std::int32_t x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80
                // >> 2 = 0x20.
                const bool bit = src[x >> 3] & (0x80 >> (x & 7));
                if (bit ? oneWhite : zeroWhite)
                    dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
            }
        }
    }
    return true;
}

namespace {

class BmpDestination : public SingleImageDestination
{
public:
    using SingleImageDestination::SingleImageDestination;

protected:
    bool Encode(std::FILE* f, const ImageView& image, std::string* error) override
    {
        const std::vector<std::uint8_t> bytes = EncodeBmp(image, false);
        // AddImage has already refused invalid views, so an empty result here comes from the size
        // limits.
        if (bytes.empty()) {
            *error = "image too large for BMP";
            return false;
        }
        // fwrite may leave bytes in the stream's buffer, so a full disk can still show up later,
        // when Finalize flushes and closes the file.
        if (std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) {
            *error = "write failed";
            return false;
        }
        return true;
    }
};

} // namespace

std::unique_ptr<ImageDestination> MakeBmpDestination(std::FILE* file)
{
    return std::make_unique<BmpDestination>(file);
}

} // namespace detail
} // namespace vx::imageio
