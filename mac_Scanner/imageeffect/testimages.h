// Small synthetic blocks for the image effect tests.
#pragma once

#include <cstdint>
#include <vector>

#include "mac_Scanner/imageeffect/imageinfo.h"

namespace ietest {

using Bytes = std::vector<std::uint8_t>;

inline ImageInfo Info(std::uint8_t bpp, std::uint32_t w, std::uint32_t h,
                      std::uint32_t lineBytes = 0, std::uint32_t dpi = 300)
{
    ImageInfo i;
    i.BitsPerPixel = bpp;
    i.ImageWidth = w;
    i.ImageHeight = h;
    i.ImageLineBytes = lineBytes ? lineBytes : (bpp == 1 ? (w + 7) / 8 : w * (bpp / 8));
    i.iResolution = dpi;
    return i;
}

// A deterministic pseudo-random page: every byte value shows up, neighbours differ.
inline Bytes Noise(std::size_t n, std::uint32_t seed = 1)
{
    Bytes b(n);
    std::uint32_t s = seed * 2654435761u + 12345u;
    for (auto& v : b) {
        s = s * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(s >> 24);
    }
    return b;
}

// A smooth page with gradients in x and y plus some texture, for chain runs.
inline Bytes Gradient(std::uint32_t w, std::uint32_t h, std::uint32_t channels)
{
    Bytes b(std::size_t(w) * h * channels);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint32_t c = 0; c < channels; ++c)
                b[(std::size_t(y) * w + x) * channels + c] = static_cast<std::uint8_t>(
                    (x * 255 / (w ? w : 1) + y * 7 + c * 60 + ((x * y) % 13) * 5) & 0xFF);
    return b;
}

inline bool Bit(const std::uint8_t* line, std::size_t x)
{
    return (line[x >> 3] >> (7 - (x & 7))) & 1;
}

} // namespace ietest
