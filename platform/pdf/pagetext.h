// Text lines of a PDF page with their places, on MuPDF: lets tests see which
// source page landed where on an imposed sheet. Not for the filters.
#pragma once

#include <string>
#include <vector>

namespace vx::pdf {

struct TextLine
{
    std::string text;
    float x0, y0, x1, y1; // bounding box in points, origin top left, page turned by /Rotate
};

struct PageText
{
    float width = 0, height = 0; // page size as displayed, in points
    std::vector<TextLine> lines;
};

// Every page of the document; throws PdfError when it cannot be read.
std::vector<PageText> ReadPageTexts(const std::string& path);

// Just the lines' text, page by page: in the order MuPDF reads them, or with
// topDown from the top of the page down (on a turned booklet sheet the left
// page of a side then comes first). Throws PdfError.
std::vector<std::vector<std::string>> ReadPageLabels(const std::string& path, bool topDown = false);

// Page `index` drawn in gray (0 black .. 255 white) at `dpi`, rows top down,
// over white; throws PdfError.
struct GrayPage
{
    int width = 0, height = 0;
    std::vector<unsigned char> pixels; // width * height bytes
};
GrayPage RenderGray(const std::string& path, int index, int dpi);

} // namespace vx::pdf
