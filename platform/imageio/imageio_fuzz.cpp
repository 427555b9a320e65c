// libFuzzer target over the image sources. The first input byte chooses the
// decoder (even: BMP, odd: JPEG); the rest is the file. A decoded image must
// be a whole image, and a BMP must survive our own encoder unchanged.
#include "platform/imageio/codecs.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vx::imageio;
    if (size == 0)
        return 0;
    const bool jpeg = data[0] & 1;
    const std::vector<std::uint8_t> file(data + 1, data + size);
    Image image;
    std::string error;
    const bool ok = jpeg ? detail::DecodeJpeg(file, &image, &error, 64u << 20)
                         : detail::DecodeBmp(file, &image, &error);
    if (!ok)
        return 0;
    if (!IsValid(image.view()) ||
        image.pixels.size() < image.bytesPerRow * std::size_t(image.height))
        std::abort();
    if (!jpeg) {
        Image again;
        if (!detail::DecodeBmp(EncodeBmp(image.view(), false), &again, &error) ||
            again.pixels != image.pixels || again.width != image.width)
            std::abort();
    }
    return 0;
}
