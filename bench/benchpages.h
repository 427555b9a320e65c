// The test pages the page-render benchmarks draw: an A4 page of body text
// and an A4 page holding one full-page photo. Header-only; each benchmark
// program renders them through its own entry.
#pragma once

#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "print/gdifilter/render/testpdf.h"

namespace benchpages {

// A4 page of body text: 64 lines of 95 characters, Helvetica 9 pt.
inline std::vector<std::uint8_t> TextPage()
{
    std::string content = "BT /F1 9 Tf 11 TL 50 800 Td\n";
    const std::string line = "The quick brown fox jumps over the lazy dog; 0123456789 (pack my box "
                             "with five dozen liquor)";
    for (int i = 0; i < 64; ++i)
        content += "(" + line + ") '\n";
    content += "ET\n";
    gdirender::testpdf::PageSource src;
    src.width = 595;
    src.height = 842;
    src.content = content;
    src.resources = "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    return gdirender::testpdf::OnePage(src);
}

// A4 page with one 2480 x 3508 RGB photo-like image (300 dpi), deflated.
inline std::vector<std::uint8_t> ImagePage()
{
    const int w = 2480, h = 3508;
    std::vector<unsigned char> raw(std::size_t(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            unsigned char* p = &raw[(std::size_t(y) * w + x) * 3];
            p[0] = static_cast<unsigned char>(128 + 127 * std::sin(x * 0.01));
            p[1] = static_cast<unsigned char>(128 + 127 * std::cos(y * 0.013));
            p[2] = static_cast<unsigned char>((x ^ y) & 0xff);
        }
    uLongf len = compressBound(raw.size());
    std::string packed(len, '\0');
    compress2(reinterpret_cast<Bytef*>(&packed[0]), &len, raw.data(), raw.size(), 6);
    packed.resize(len);
    gdirender::testpdf::PageSource src;
    src.width = 595;
    src.height = 842;
    src.content = "q 595 0 0 842 0 0 cm /Im0 Do Q";
    src.resources = "<< /XObject << /Im0 5 0 R >> >>";
    src.extra.push_back(gdirender::testpdf::Stream(
        packed, "/Type /XObject /Subtype /Image /Width 2480 /Height 3508 /ColorSpace /DeviceRGB"
                " /BitsPerComponent 8 /Filter /FlateDecode"));
    return gdirender::testpdf::OnePage(src);
}

} // namespace benchpages
