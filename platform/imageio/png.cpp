// PNG through libpng: gray 1 bit (0 = black, as the bilevel rows already are),
// gray 8 bits or RGB 8 bits, with the resolution in a pHYs chunk (pixels per
// metre). libpng reports errors by longjmp to png_jmpbuf, set in the shim.
#include "platform/imageio/codecs.h"

#include <cmath>
#include <csetjmp>

#include <png.h>

namespace vx::imageio::detail {

namespace {

struct PngMessage
{
    char text[256];
};

extern "C" void PngError(png_structp png, png_const_charp message)
{
    auto* m = static_cast<PngMessage*>(png_get_error_ptr(png));
    std::snprintf(m->text, sizeof m->text, "%s", message);
    png_longjmp(png, 1);
}

extern "C" void PngWarning(png_structp, png_const_charp) {}

bool EncodePng(std::FILE* f, const ImageView& view, std::string* error)
{
    // Made before setjmp (a longjmp must not skip its destructor) and kept
    // until png_write_info has written the chunk.
    std::vector<std::uint8_t> exif = ExifOrientation(view.orientation);
    PngMessage message{};
    png_structp png =
        png_create_write_struct(PNG_LIBPNG_VER_STRING, &message, PngError, PngWarning);
    if (!png) {
        *error = "PNG: out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        *error = std::string("PNG: ") + message.text;
        return false;
    }
    png_init_io(png, f);
    const int depth = view.format == PixelFormat::Bilevel ? 1 : 8;
    const int colorType =
        view.format == PixelFormat::Rgb8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, static_cast<png_uint_32>(view.width),
                 static_cast<png_uint_32>(view.height), depth, colorType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, static_cast<png_uint_32>(std::lround(view.dpiX / 0.0254)),
                 static_cast<png_uint_32>(std::lround(view.dpiY / 0.0254)), PNG_RESOLUTION_METER);
    if (!exif.empty())
        png_set_eXIf_1(png, info, png_uint_32(exif.size()), exif.data());
    png_write_info(png, info);
    for (int y = 0; y < view.height; ++y)
        png_write_row(png, view.pixels + std::size_t(y) * view.bytesPerRow);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::ferror(f)) {
        *error = "write failed";
        return false;
    }
    return true;
}

class PngDestination : public SingleImageDestination
{
public:
    using SingleImageDestination::SingleImageDestination;

protected:
    bool Encode(std::FILE* f, const ImageView& image, std::string* error) override
    {
        return EncodePng(f, image, error);
    }
};

} // namespace

std::unique_ptr<ImageDestination> MakePngDestination(std::FILE* file)
{
    return std::make_unique<PngDestination>(file);
}

} // namespace vx::imageio::detail
