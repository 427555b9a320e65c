// Small PDF documents made in code for tests.
#pragma once

#include <string>
#include <vector>

namespace vx::pdf {

struct TestPage
{
    double width = 612, height = 792; // points
    std::string label;                // drawn in Helvetica 24 pt near the top left when not empty
    // An extra filled rectangle (72 x 72 pt at the centre) drawn in black at
    // this opacity (0 = none); 1.0 is a solid mark.
    double markOpacity = 0;
    bool whiteFill = false; // the whole page filled with opaque white
    int rotate = 0;         // the page's /Rotate
    // Solid black squares of 24 pt, 24 pt apart, five to a row, from 72 pt
    // below the top and 72 pt from the left: their number tells pages apart
    // whatever turn or scale a page later gets.
    int squares = 0;
};

// Writes the pages as a PDF document; throws PdfError on failure.
void WriteTestPdf(const std::string& path, const std::vector<TestPage>& pages);

// Pages "P1".."Pn" of one size.
std::vector<TestPage> LabelledPages(int count, double width = 612, double height = 792);

} // namespace vx::pdf
