// The paper table of the print filter: sizes in points, print areas in pixels
// at 600 dpi and the printer's paper codes, with the lookups the job driver uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <cups/cups.h>
#include <cups/ppd.h>

namespace gdi {

struct PaperRow
{
    std::int32_t width, height;         // points (1/72 inch)
    std::int32_t areaWidth, areaHeight; // print area in pixels at 600 dpi
    std::int32_t code;                  // paper code of the page specification (16 bits used)
    std::uint16_t marginX, marginY;     // pixels; 0 in every row
    char name[16];                      // NUL-padded
};

constexpr int kPaperRows = 28;
// 28 rows followed by an end row whose width is -1.
const PaperRow* PaperTable();

// Row of a page size in points, in either orientation; -1 when none. A page of
// exactly 421 x 595 points is A5 fed long edge first: row 0 and *longEdge = 1.
int FindPaperBySize(int width, int height, std::int64_t* longEdge);
// The row named `text` (case-insensitive), else the first row whose name
// contains it; -1 when none or when the text is empty.
int FindPaperByName(std::string_view text);

// The PageSize value of the options argument, else the Media value up to its
// first "(" (empty when it has none).
std::string Getmediasizename(const char* optionsArg);

// Cuts a page size in points to the PPD's limits: when it exceeds them in
// both orientations, the size
// of the paper row named exactly by the PageSize option, else each dimension
// cut to the maximum.
void ClampPageSize(int* width, int* height, int numOptions, cups_option_t* options,
                   ppd_file_t* ppd);

// "media=Custom.<w>x<h>" in the options text: 1 with the two numbers (points),
// else 0 with 595 x 842.
int GetCustomPageSize(const char* optionsText, float* width, float* height);

} // namespace gdi
