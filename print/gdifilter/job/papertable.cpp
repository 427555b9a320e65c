/*
 * Maps page sizes and paper names to rows of one constant table, and reads the page size out of
 * the options text. Lookups return a row index, which callers use with the table, and scans stop
 * at the end row of width -1. The option readers and the clamp go through libcups, except the
 * custom size, which is cut out of the raw text. Nothing is kept between calls.
 */
#include "print/gdifilter/job/papertable.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace gdi {
namespace {

// Row order is part of the contract: lookups return the index, and a partial name takes the first
// row that contains it. Names need room for a NUL within 16 bytes. The "11×17" literal is split
// because a hex escape swallows following hex digits, so "\x97" directly before "17" would be read
// as one number.
constexpr PaperRow kPapers[kPaperRows + 1] = {
    {420, 595, 3264, 4736, 11, 0, 0, "A5"},
    {595, 842, 4736, 6784, 1, 0, 0, "A4"},
    {612, 792, 4864, 6368, 2, 0, 0, "Letter"},
    {612, 1008, 4864, 8176, 4, 0, 0, "Legal"},
    {516, 729, 4064, 5856, 5, 0, 0, "B5"},
    {279, 540, 2112, 4264, 6, 0, 0, "EnvMonarch"},
    {312, 624, 2368, 4968, 7, 0, 0, "EnvDL"},
    {459, 649, 3616, 5176, 8, 0, 0, "EnvC5"},
    {297, 684, 2240, 5464, 9, 0, 0, "Com10Envelope"},
    {283, 420, 2144, 3264, 12, 0, 0, "JPNPostcard"},
    {524, 737, 4160, 5920, 14, 0, 0, "16K"},
    {553, 765, 4384, 6144, 15, 0, 0, "Big16K"},
    {369, 524, 2848, 4136, 16, 0, 0, "32K"},
    {383, 553, 2976, 4376, 17, 0, 0, "Big32K"},
    {298, 420, 2272, 3264, 19, 0, 0, "A6"},
    {499, 709, 3936, 5696, 20, 0, 0, "ISOB5"},
    {522, 756, 4128, 6080, 21, 0, 0, "Executive"},
    {612, 936, 4864, 7560, 22, 0, 0, "Folio"},
    {612, 972, 4864, 7872, 23, 0, 0, "Oficio"},
    {396, 612, 3072, 4864, 24, 0, 0, "Statement"},
    {323, 459, 2464, 3592, 25, 0, 0, "EnvC6"},
    {354, 499, 2720, 3928, 28, 0, 0, "B6"},
    {419, 566, 3264, 4512, 29, 0, 0, "Postcard"},
    {842, 1191, 6784, 9688, 35, 0, 0, "A3"},
    {792, 1224, 6368, 9976, 44, 0, 0,
     "11\xC3\x97"
     "17"}, // U+00D7 in UTF-8
    {765, 1106, 6144, 8984, 45, 0, 0, "8K"},
    {729, 1032, 5856, 8368, 67, 0, 0, "B4"},
    {649, 919, 5184, 7424, 73, 0, 0, "EnvC4"},
    {-1, 0, 0, 0, 0, 0, 0, ""},
};

bool ContainsNoCase(std::string_view hay, std::string_view needle)
{
    if (needle.size() > hay.size())
        return false;
    // The bound keeps every comparison inside hay, which matters because neither view has to end
    // in a NUL.
    for (std::size_t i = 0; i + needle.size() <= hay.size(); ++i)
        if (!strncasecmp(hay.data() + i, needle.data(), needle.size()))
            return true;
    return false;
}

} // namespace

const PaperRow* PaperTable() { return kPapers; }

int FindPaperBySize(int width, int height, std::int64_t* longEdge)
{
    // Handled ahead of the scan because row 0 is 420 wide and matching is exact. The turned form,
    // 595 x 421, gets no such treatment and returns -1. The flag is written here and nowhere else,
    // so the caller sets it to 0 beforehand.
    if (width == 421 && height == 595) {
        if (longEdge)
            *longEdge = 1;
        return 0;
    }
    for (int i = 0; kPapers[i].width != -1; ++i) {
        const PaperRow& r = kPapers[i];
        if ((r.width == width && r.height == height) || (r.width == height && r.height == width))
            return i;
    }
    return -1;
}

int FindPaperByName(std::string_view text)
{
    // An empty name would be found in every row; it names no paper.
    if (text.empty())
        return -1;
    // A name that is a row's whole name picks that row ("Postcard" is not
    // "JPNPostcard"); otherwise the first row that contains it ("C5": EnvC5).
    for (int i = 0; kPapers[i].width != -1; ++i)
        if (text.size() == std::strlen(kPapers[i].name) && ContainsNoCase(kPapers[i].name, text))
            return i;
    // With "Env" no whole name fits, and the first row containing it is 5, EnvMonarch.
    for (int i = 0; kPapers[i].width != -1; ++i)
        if (ContainsNoCase(kPapers[i].name, text))
            return i;
    return -1;
}

std::string Getmediasizename(const char* optionsArg)
{
    cups_option_t* options = nullptr;
    // Null is parsed as empty text, which yields no options and so an empty result.
    const int n = cupsParseOptions(optionsArg ? optionsArg : "", 0, &options);
    std::string result;
    if (const char* size = cupsGetOption("PageSize", n, options)) {
        result = size;
    } else if (const char* media = cupsGetOption("Media", n, options)) {
        // "A4(210x297mm)" names A4; a value without the bracket is the name itself.
        result = media;
        const std::size_t bracket = result.find('(');
        if (bracket != std::string::npos)
            result.resize(bracket);
    }
    // cupsGetOption returns pointers into this array, so the value has to be copied into result
    // before the array is freed.
    cupsFreeOptions(n, options);
    if (result.size() > 255)
        result.resize(255);
    return result;
}

void ClampPageSize(int* width, int* height, int numOptions, cups_option_t* options, ppd_file_t* ppd)
{
    if (!width || !height || !ppd)
        return;
    ppd_size_t minSize{}, maxSize{};
    // Zero means the PPD has no custom size support and so no limits to apply; the page is left as
    // it is.
    if (!ppdPageSizeLimits(ppd, &minSize, &maxSize))
        return;
    // Fractions are dropped, so a limit of 612.5 points counts as 612 and the cut size never
    // exceeds the real one.
    const int maxW = static_cast<int>(maxSize.width);
    const int maxH = static_cast<int>(maxSize.length);
    // A page that fits turned (a landscape page on a portrait limit) is not cut.
    if ((*width <= maxW && *height <= maxH) || (*height <= maxW && *width <= maxH))
        return;
    if (const char* name = cupsGetOption("PageSize", numOptions, options)) {
        for (int i = 0; kPapers[i].width != -1; ++i) {
            // An exact, case-sensitive match: "letter" finds no row here and falls through to the
            // plain cut below.
            if (!std::strcmp(kPapers[i].name, name)) {
                *width = kPapers[i].width;
                *height = kPapers[i].height;
                return;
            }
        }
    }
    // Each side is cut on its own, so proportions may change: 842 x 1191 under a limit of 612 x
    // 1008 becomes 612 x 1008.
    if (*width > maxW)
        *width = maxW;
    if (*height > maxH)
        *height = maxH;
}

int GetCustomPageSize(const char* optionsText, float* width, float* height)
{
    *width = 595;
    *height = 842;
    if (!optionsText)
        return 0;
    const std::string_view text(optionsText);
    const std::size_t at = text.find("media=Custom.");
    if (at == std::string_view::npos)
        return 0;
    const std::size_t start = at + std::strlen("media=Custom.");
    // Searching from the end of the prefix skips an "x" in earlier options. For
    // "media=Custom.300.5x500pt" the parts are "300.5" and "500pt", giving 300.5 and 500.
    const std::size_t x = text.find('x', start);
    if (x == std::string_view::npos)
        return 0;
    std::size_t end = text.find(' ', x + 1);
    if (end == std::string_view::npos)
        end = text.size();
    // Each number at most 39 characters; strtof stops at the unit ("pt", "mm").
    const std::string w(text.substr(start, std::min<std::size_t>(x - start, 39)));
    // A part that does not begin with a number converts to 0, and the function still returns 1.
    const std::string h(text.substr(x + 1, std::min<std::size_t>(end - x - 1, 39)));
    *width = std::strtof(w.c_str(), nullptr);
    *height = std::strtof(h.c_str(), nullptr);
    return 1;
}

} // namespace gdi
