/*
 * Turns a job's CUPS options text, and the page size marked in a PPD, into the fields of a
 * JobRecord. parseOptions splits the text once and then looks each option up by name in that list,
 * with small helpers judging the switch values regardless of case. The order of the lookups
 * matters: cover page and page order are read only after booklet has come out on, and the four
 * cover flags only after the cover page has. Refused number-up and booklet values are reported at
 * debug level.
 */
#include "print/pdfprefilter/options.h"

#include <cups/cups.h>
#include <cups/ppd.h>

#include <cstdlib>
#include <memory>
#include <strings.h>

namespace vx::prefilter {

namespace {

bool EqualsNoCase(std::string_view a, const char* b)
{
    const std::string_view bv(b);
    // The size test comes first because strncasecmp looks at a.size() characters only: without it
    // "o" would equal "on", and an empty value would equal everything.
    if (a.size() != bv.size())
        return false;
    return ::strncasecmp(a.data(), b, a.size()) == 0;
}

struct OptionsDrop
{
    // cupsFreeOptions needs the number of entries, so the deleter carries it along with the
    // pointer.
    int count;
    void operator()(cups_option_t* o) const noexcept { cupsFreeOptions(count, o); }
};

struct PpdClose
{
    void operator()(ppd_file_t* p) const noexcept { ppdClose(p); }
};

} // namespace

bool isOnValue(std::string_view value)
{
    return EqualsNoCase(value, "yes") || EqualsNoCase(value, "on") || EqualsNoCase(value, "true");
}

int parseSwitchValue(std::string_view value)
{
    if (isOnValue(value))
        return 1;
    if (EqualsNoCase(value, "no") || EqualsNoCase(value, "off") || EqualsNoCase(value, "false"))
        return 0;
    return -1;
}

void parseOptions(const char* options, const char* ppdPath, JobRecord* doc, const LogFn& log)
{
    cups_option_t* raw = nullptr;
    const int count = cupsParseOptions(options ? options : "", 0, &raw);
    std::unique_ptr<cups_option_t, OptionsDrop> opts(raw, OptionsDrop{count});
    auto get = [&](const char* name) { return cupsGetOption(name, count, opts.get()); };

    if (ppdPath && *ppdPath) {
        std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(ppdPath));
        if (ppd) {
            ppdMarkDefaults(ppd.get());
            // The job's options are marked after the defaults so that they win: with a default of
            // Letter, PageSize=A4 leaves A4 marked.
            cupsMarkOptions(ppd.get(), count, opts.get());
            if (ppd_choice_t* size = ppdFindMarkedChoice(ppd.get(), "PageSize")) {
                doc->page_size = size->choice;
                log(LogLevel::Debug, "doc->page_size value " + doc->page_size + ".");
            }
        }
    }

    if (const char* v = get("job-impressions"))
        doc->jobImpressions = std::atoi(v);
    doc->copies = 1;
    if (const char* v = get("number-up")) {
        const int n = std::atoi(v);
        // Text that is no number becomes 0 in atoi and so is refused here like any other
        // unsupported count.
        if (n == 1 || n == 2 || n == 4 || n == 6 || n == 9 || n == 16) {
            doc->numberUp = n;
        } else {
            log(LogLevel::Debug,
                "Unsupported number-up value " + std::to_string(n) + ", using number-up=1.");
            doc->numberUp = 1;
        }
    }
    if (const char* v = get("VXFilterBlankSuppress")) {
        const int s = parseSwitchValue(v);
        // The -1 of an unknown text such as "maybe" is dropped without a message, and the field
        // keeps the value it had.
        if (s >= 0)
            doc->blankSuppress = s;
    }
    // A booklet switch: an "on" value sets *flag; any other value is reported
    // and leaves it off.
    auto readBookletSwitch = [&](const char* option, const char* label, bool* flag) {
        if (const char* v = get(option)) {
            if (isOnValue(v))
                *flag = true;
            else
                log(LogLevel::Debug, std::string("Unsupported ") + label + " value " + v +
                                         ", using " + label + "=off!");
        }
    };
    readBookletSwitch("VXBookletOption", "booklet", &doc->booklet);
    if (doc->booklet) {
        readBookletSwitch("VXBookletCoverPage", "bookletCover", &doc->bookletCover);
        readBookletSwitch("VXBookletPageOrder", "bookletPageOrder", &doc->bookletPageOrder);
    }
    if (doc->bookletCover) {
        struct Cover
        {
            const char* option;
            // A pointer to member lets the one loop below set a different field for each option.
            bool JobRecord::*field;
            const char* label;
        };
        static constexpr Cover kCovers[] = {
            {"VXOutsideFrontCover", &JobRecord::printOnOutsideFrontCover,
             "printOnOutsideFrontCover"},
            {"VXInsideFrontCover", &JobRecord::printOnInsideFrontCover, "printOnInsideFrontCover"},
            {"VXOutsideBackCover", &JobRecord::printOnOutsideBackCover, "VXOutsideBackCover"},
            {"VXInsideBackCover", &JobRecord::printOnInsideBackCover, "VXInsideBackCover"},
        };
        for (const Cover& c : kCovers) {
            const char* v = get(c.option);
            if (!v)
                continue;
            if (isOnValue(v))
                doc->*c.field = true;
            else
                log(LogLevel::Debug, std::string("Unsupported ") + c.label + " value " + v +
                                         ", using " + c.label + "=false!");
        }
    }
}

} // namespace vx::prefilter
