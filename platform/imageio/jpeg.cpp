// JPEG through libjpeg-turbo. libjpeg reports errors by calling error_exit,
// which must not return: ours longjmps back to the setjmp in the same shim.
// The shims keep no C++ objects whose state changes after setjmp, so the jump
// skips no destructor and reads no clobbered local.
#include "platform/imageio/codecs.h"

#include <csetjmp>
#include <cmath>
#include <cstring>

extern "C"
{
#include <jpeglib.h>
}

namespace vx::imageio::detail {

namespace {

struct JpegError
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void ImageioJpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

extern "C" void ImageioJpegSilence(j_common_ptr, int) {}

} // namespace

bool EncodeJpeg(std::FILE* f, const ImageView& view, int quality, std::string* error)
{
    const bool bilevel = view.format == PixelFormat::Bilevel;
    // Allocated before setjmp and only read after it.
    std::vector<std::uint8_t> grayRow(bilevel ? std::size_t(view.width) : 0);
    std::uint8_t* const rowBuffer = grayRow.data();
    std::vector<std::uint8_t> app1;
    const std::vector<std::uint8_t> exif = ExifOrientation(view.orientation);
    if (!exif.empty()) {
        app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
    }

    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ImageioJpegErrorExit;
    err.mgr.emit_message = ImageioJpegSilence;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        *error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(view.width);
    cinfo.image_height = static_cast<JDIMENSION>(view.height);
    const bool color = view.format == PixelFormat::Rgb8;
    cinfo.input_components = color ? 3 : 1;
    cinfo.in_color_space = color ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // JFIF density in dots per inch, as whole numbers.
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    cinfo.X_density = static_cast<UINT16>(std::lround(std::min(view.dpiX, 65535.0)));
    cinfo.Y_density = static_cast<UINT16>(std::lround(std::min(view.dpiY, 65535.0)));
    jpeg_start_compress(&cinfo, TRUE);
    if (!app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    while (cinfo.next_scanline < cinfo.image_height) {
        const std::uint8_t* src = view.pixels + std::size_t(cinfo.next_scanline) * view.bytesPerRow;
        JSAMPROW row;
        if (bilevel) {
            ExpandBilevelRow(src, view.width, rowBuffer);
            row = rowBuffer;
        } else {
            row = const_cast<JSAMPROW>(src); // libjpeg only reads input rows
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    if (std::ferror(f)) {
        *error = "write failed";
        return false;
    }
    return true;
}

bool DecodeJpeg(const std::vector<std::uint8_t>& file, Image* image, std::string* error,
                std::size_t maxPixelBytes)
{
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ImageioJpegErrorExit;
    err.mgr.emit_message = ImageioJpegSilence;
    err.message[0] = '\0';
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = std::string("JPEG: ") + err.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    if (cinfo.num_components != 1 && cinfo.num_components != 3) {
        jpeg_destroy_decompress(&cinfo);
        *error = "JPEG: only gray and colour images are read";
        return false;
    }
    const bool gray = cinfo.num_components == 1;
    cinfo.out_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    // Everything the jump must see goes through image, which lives outside.
    image->width = static_cast<int>(cinfo.output_width);
    image->height = static_cast<int>(cinfo.output_height);
    image->format = gray ? PixelFormat::Gray8 : PixelFormat::Rgb8;
    image->bytesPerRow = PackedRowBytes(image->format, image->width);
    double dpiX = 72.0, dpiY = 72.0;
    if (cinfo.saw_JFIF_marker && cinfo.X_density > 0 && cinfo.Y_density > 0) {
        if (cinfo.density_unit == 1) {
            dpiX = cinfo.X_density;
            dpiY = cinfo.Y_density;
        } else if (cinfo.density_unit == 2) { // dots per centimetre
            dpiX = std::round(cinfo.X_density * 2.54 * 100.0) / 100.0;
            dpiY = std::round(cinfo.Y_density * 2.54 * 100.0) / 100.0;
        }
    }
    image->dpiX = dpiX;
    image->dpiY = dpiY;
    if (image->bytesPerRow == 0 ||
        std::size_t(image->height) > maxPixelBytes / image->bytesPerRow) {
        jpeg_destroy_decompress(&cinfo);
        *error = "JPEG: image too large";
        return false;
    }
    image->pixels.resize(image->bytesPerRow * std::size_t(image->height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row =
            image->pixels.data() + std::size_t(cinfo.output_scanline) * image->bytesPerRow;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    image->jpeg = file;
    return true;
}

namespace {

class JpegDestination : public SingleImageDestination
{
public:
    using SingleImageDestination::SingleImageDestination;

protected:
    bool Encode(std::FILE* f, const ImageView& image, std::string* error) override
    {
        return EncodeJpeg(f, image, 85, error);
    }
};

} // namespace

std::unique_ptr<ImageDestination> MakeJpegDestination(std::FILE* file)
{
    return std::make_unique<JpegDestination>(file);
}

} // namespace vx::imageio::detail
