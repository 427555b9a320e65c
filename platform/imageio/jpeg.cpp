// JPEG through libjpeg-turbo. libjpeg reports errors by calling error_exit,
// which must not return: ours longjmps back to the setjmp in the same shim.
// The shims keep no C++ objects whose state changes after setjmp, so the jump
// skips no destructor and reads no clobbered local.
#include "platform/imageio/codecs.h"

#include <csetjmp>
#include <cmath>
#include <cstring>
#include <new>

#include "platform/imageio/jpegdecode.h"

extern "C"
{
#include <jpeglib.h>
}

namespace vx::imageio::detail {

namespace {

struct JpegError
{
    // Must stay the first member: libjpeg hands back only a jpeg_error_mgr pointer, and
    // ImageioJpegErrorExit casts that pointer to the whole JpegError.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void ImageioJpegErrorExit(j_common_ptr info)
{
    auto* err = reinterpret_cast<JpegError*>(info->err);
    // The text is formatted before the jump because EncodeJpeg destroys the compressor on arrival
    // and then reads only err.message.
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Replaces libjpeg's default handler, which would print warnings to stderr.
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
        // An Exif APP1 payload starts with these six bytes, followed by the orientation block.
        // With no block, app1 stays empty and no marker is written.
        app1 = {'E', 'x', 'i', 'f', 0, 0};
        app1.insert(app1.end(), exif.begin(), exif.end());
    }

    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = ImageioJpegErrorExit;
    err.mgr.emit_message = ImageioJpegSilence;
    err.message[0] = '\0';
    // Returns 0 on the direct call and 1 when ImageioJpegErrorExit jumps here, so this branch
    // handles a failure in any libjpeg call below.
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
    // Bilevel input counts as gray because each row is expanded to one byte per pixel before it is
    // written.
    cinfo.input_components = color ? 3 : 1;
    cinfo.in_color_space = color ? JCS_RGB : JCS_GRAYSCALE;
    // Needs in_color_space already set, and resets quality and density, so both are assigned
    // afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // JFIF density in dots per inch, as whole numbers.
    cinfo.write_JFIF_header = TRUE;
    cinfo.density_unit = 1;
    // Capped before rounding so the value fits the 16-bit field: 299.6 becomes 300 and 70000
    // becomes 65535.
    cinfo.X_density = static_cast<UINT16>(std::lround(std::min(view.dpiX, 65535.0)));
    cinfo.Y_density = static_cast<UINT16>(std::lround(std::min(view.dpiY, 65535.0)));
    jpeg_start_compress(&cinfo, TRUE);
    // Markers are accepted only between jpeg_start_compress and the first scanline.
    if (!app1.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, app1.data(), unsigned(app1.size()));
    // jpeg_write_scanlines advances next_scanline, which is what ends this loop.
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
    // The stream's error flag is sticky, so a write that failed earlier still shows here. The file
    // is left open for the caller.
    if (std::ferror(f)) {
        *error = "write failed";
        return false;
    }
    return true;
}

bool DecodeJpeg(const std::vector<std::uint8_t>& file, Image* image, std::string* error,
                std::size_t maxPixelBytes)
{
    JpegDecodeOptions options;
    options.maxPixelBytes = maxPixelBytes;
    // Called from JpegBufferSink::Begin, once the decoder has checked the size against
    // maxPixelBytes. A 1000 by 500 colour image gets 3000 * 500 = 1500000 bytes.
    JpegBufferSink sink([image](const JpegFrame& frame) -> std::uint8_t* {
        try {
            image->pixels.resize(frame.bytesPerRow * std::size_t(frame.height));
        } catch (const std::bad_alloc&) {
            // An exception leaving here would skip the decoder's jpeg_destroy_decompress; null
            // makes it clean up and report NoRoom instead.
            return nullptr;
        }
        return image->pixels.data();
    });
    const JpegResult r = vx::imageio::DecodeJpeg(file.data(), file.size(), options, sink);
    if (!r.ok()) {
        // Decoding may have stopped after some rows were stored, so the partial pixels are
        // dropped.
        image->pixels.clear();
        *error = r.status == JpegStatus::WrongComponents
                     ? std::string("JPEG: only gray and colour images are read")
                 : r.status == JpegStatus::TooLarge ? std::string("JPEG: image too large")
                                                    : "JPEG: " + r.reason;
        return false;
    }
    image->width = r.frame.width;
    image->height = r.frame.height;
    // Two cases suffice: the decoder rejects frames with other than 1 or 3 components.
    image->format = r.frame.components == 1 ? PixelFormat::Gray8 : PixelFormat::Rgb8;
    image->bytesPerRow = r.frame.bytesPerRow;
    image->dpiX = r.frame.dpiX;
    image->dpiY = r.frame.dpiY;
    // Keeps a copy of the compressed stream beside the decoded pixels.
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
