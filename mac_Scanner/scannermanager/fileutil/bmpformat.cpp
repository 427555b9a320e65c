#include "mac_Scanner/scannermanager/fileutil/bmpformat.h"

#include "platform/imageio/imageio.h"
#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

#include <fcntl.h>
#include <unistd.h>

int saveImageFormat_bmp(const std::string& path, const ImageFormat_rawImageStruct* image, int flag)
{
    using vx::imageio::PixelFormat;
    if (!image || !image->data || image->width <= 0 || image->height <= 0 ||
        image->bytesPerRow <= 0 || image->resolution <= 0)
        return -1;
    PixelFormat format;
    switch (image->bitsPerPixel) {
    case 1:
        format = PixelFormat::Bilevel;
        break;
    case 8:
        format = PixelFormat::Gray8;
        break;
    case 24:
        format = PixelFormat::Rgb8;
        break;
    default:
        return -1;
    }
    // Never read past the page's pixel data.
    if (image->length < 0 ||
        static_cast<std::uint64_t>(image->bytesPerRow) * std::uint64_t(image->height) >
            static_cast<std::uint64_t>(image->length))
        return -1;
    vx::imageio::ImageView view;
    view.pixels = image->data;
    view.width = image->width;
    view.height = image->height;
    view.bytesPerRow = static_cast<std::size_t>(image->bytesPerRow);
    view.format = format;
    view.dpiX = view.dpiY = image->resolution;
    const std::vector<std::uint8_t> bytes = vx::imageio::EncodeBmp(view, flag != 0);
    if (bytes.empty())
        return -1;
    vx::UniqueFd fd(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!fd.valid() || !vx::WriteAll(fd.get(), bytes.data(), bytes.size()))
        return -1;
    return ::close(fd.release()) == 0 ? 0 : -1;
}
