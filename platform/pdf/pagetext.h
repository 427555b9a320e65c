// Text lines of a PDF page with their places, on MuPDF: lets tests see which
// source page landed where on an imposed sheet. Not for the filters.
#pragma once

#include <string>
#include <vector>

namespace vx::pdf {

struct TextLine
{
    std::string text;
    float x0, y0, x1, y1;  // bounding box in points, origin top left, page turned by /Rotate
};

struct PageText
{
    float width = 0, height = 0;  // page size as displayed, in points
    std::vector<TextLine> lines;
};

// Every page of the document; throws PdfError when it cannot be read.
std::vector<PageText> ReadPageTexts(const std::string& path);

}  // namespace vx::pdf
