// libFuzzer target over the filter's option and PPD handling: the input is a
// CUPS options text and a PPD, separated by the first NUL byte. The options
// text goes through every reader the job driver uses (the raw-text lookups,
// cupsParseOptions and the printer-function table, the paper lookups); the
// PPD is opened from a file, as the job does through the PPD variable, and
// its defaults are merged into the options text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "platform/base/saturate.h"
#include "print/gdifilter/job/jobopts.h"
#include "print/gdifilter/job/papertable.h"

namespace {

// One PPD file per process, rewritten for every input.
const std::string& PpdPath()
{
    static const std::string path = [] {
        char name[] = "/tmp/gdi_options_fuzz_XXXXXX";
        const int fd = ::mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        ::setenv("PPD", name, 1);
        return std::string(name);
    }();
    return path;
}

bool WritePpd(const std::string& text)
{
    FILE* f = std::fopen(PpdPath().c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace

// LeakSanitizer: libcups 2.4 keeps a few strdup'ed strings of a malformed PPD
// it gives up on, and of the PPD cache that ppdClose frees. Not ours to fix.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:_ppdOpen\nleak:_ppdCacheCreateWithPPD\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t cut = input.find('\0');
    const std::string options = input.substr(0, cut);
    const std::string ppdText = cut == std::string::npos ? std::string() : input.substr(cut + 1);
    if (!WritePpd(ppdText))
        return 0;

    const char* text = options.c_str();
    gdi::GetBlankSuppressMode(text);
    gdi::GetDpi1200Mode(text);
    gdi::GetIntOption(text, "job-impressions");
    std::string pin;
    gdi::GetPinPrintCode(text, &pin);
    float w = 0, h = 0;
    gdi::GetCustomPageSize(text, &w, &h);
    const std::string media = gdi::Getmediasizename(text);
    gdi::FindPaperByName(media);

    ppd_file_t* ppd = ppdOpenFile(PpdPath().c_str());
    std::string merged = options;
    gdi::MergePpdDefaults(merged, options, ppd);

    cups_option_t* parsed = nullptr;
    const int count = cupsParseOptions(merged.c_str(), 0, &parsed);
    gdi::PrntFuncInfo table = gdi::DefaultPrntFuncInfo();
    gdi::FillPrntFuncInfo(table, count, parsed);
    // Any float can come from the options text.
    int width = vx::SaturatingCast<int>(w), height = vx::SaturatingCast<int>(h);
    if (ppd)
        gdi::ClampPageSize(&width, &height, count, parsed, ppd);
    std::int64_t longEdge = 0;
    gdi::FindPaperBySize(width, height, &longEdge);
    cupsFreeOptions(count, parsed);
    if (ppd)
        ppdClose(ppd);
    return 0;
}
