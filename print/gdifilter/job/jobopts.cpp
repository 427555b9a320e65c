/*
 * Turns the print options of a job into the numbers and modes the filter works with. Options reach
 * it in two forms: as a parsed CUPS list, which fills a table that starts from built-in defaults,
 * and as raw text, which is searched by substring. Where the text does not mention an option, the
 * mode and PIN readers fall back on the default choice in the PPD named by the environment, opened
 * anew for each question. MergePpdDefaults works the other way and writes PPD defaults into the
 * text itself. In each case what the user wrote wins over the PPD.
 */
#include "print/gdifilter/job/jobopts.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "print/gdifilter/common/logf.h"

namespace gdi {
namespace {

// FillPrntFuncInfo switches on a row's index, so the order here must match the index constants; a
// row moved or inserted alone would convert the wrong option. A value stays as given here when the
// job does not set the option.
constexpr PrntFuncInfo kDefaults = {{
    {"Duplex", 0},          {"Sides", 0},         {"ManualDuplex", 0},   {"Density", 7},
    {"TonerMode", 0},       {"FeedLongEdge", 0},  {"outputorder", 0},    {"DPI1200", 0},
    {"NegativePrint", 0},   {"InputSlot", 0},     {"ImageRotation", 0},  {"Collate", 1},
    {"FineMode", 0},        {"PrintMode", 0},     {"MediaType", 7},      {"Contrast", 0},
    {"Saturations", 0},     {"Lightness", 0},     {"ZeroMargin", 0},     {"Magenta", 0},
    {"Black", 0},           {"Yellow", 0},        {"Cyan", 0},           {"PrintByKOnly", 1},
    {"VXBookletOption", 0}, {"BlankSuppress", 0}, {"LockedPinPrint", 0},
}};

struct MediaTypeRow
{
    const char* name;
    int code;
};
// None of the codes is 0, which getMediaType returns for a name it does not find.
constexpr MediaTypeRow kMediaTypes[] = {
    {"Plain1", 7},  {"Plain2", 8},  {"Tissue", 5},    {"Recycled", 12}, {"Thick1", 9},
    {"Thick2", 10}, {"Thick3", 11}, {"Cardstock", 4}, {"Envelope", 2},  {"Labels", 6},
};

// Not the opposite of IsTrueValue: null and any other word fail both tests, which lets a caller
// pick a third result.
bool IsFalseWord(const char* text)
{
    return text && (!strcasecmp(text, "no") || !strcasecmp(text, "false") ||
                    !strcasecmp(text, "off") || !strcasecmp(text, "0"));
}

std::int64_t ParseDecimal(const char* text)
{
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would turn
    // a good number into 0. Text after the digits is ignored: "12abc" gives 12.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return errno == ERANGE ? 0 : static_cast<std::int64_t>(v);
}

std::int64_t ConvertInputSlot(const char* text)
{
    if (!strcasecmp(text, "Auto") || !strcasecmp(text, "AutoSelect"))
        return 0;
    if (!strcasecmp(text, "ManualFeed"))
        return 1;
    if (!strcasecmp(text, "Tray1"))
        return 8;
    if (!strcasecmp(text, "Tray2"))
        return 9;
    return 2; // "AutoFeed" and every tray name we do not know
}

// The value of the "name=value" token that starts at `at` (up to the next
// space); empty when the token has no "=".
std::string_view TokenValue(std::string_view text, std::size_t at)
{
    // With "A=1 DPI1200=off" and a start of 4, the token is "DPI1200=off" and the value "off". A
    // token without "=" and one that ends in "=" both give an empty value.
    const std::size_t end = text.find(' ', at);
    const std::string_view token = text.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t eq = token.find('=');
    return eq == std::string_view::npos ? std::string_view{} : token.substr(eq + 1);
}

// Whether a boolean option written as bare name or "name=value" in the raw
// options text switches it on. "nameXYZ" tokens (e.g. "BlankSuppress=" inside
// another name) are not told apart: these texts are plain substring searches.
bool RawValueIsFalse(std::string_view value)
{
    // The view is not null-terminated, and strcasecmp needs that, hence the copy. An empty value
    // is no false word, so callers take a bare option name as on.
    const std::string v(value);
    return IsFalseWord(v.c_str());
}

// Lets unique_ptr close the PPD on each return path.
struct PpdClose
{
    void operator()(ppd_file_t* p) const noexcept { ppdClose(p); }
};

} // namespace

const PrntFuncInfo& DefaultPrntFuncInfo() { return kDefaults; }

bool IsTrueValue(const char* text)
{
    return text && (!strcasecmp(text, "yes") || !strcasecmp(text, "true") ||
                    !strcasecmp(text, "on") || !strcasecmp(text, "1"));
}

// Overwrites the rows whose option is in the list and leaves the others alone, so the table must
// hold its defaults before the call.
void FillPrntFuncInfo(PrntFuncInfo& table, int numOptions, cups_option_t* options,
                      const vx::LogFn& log)
{
    for (std::size_t i = 0; i < table.size(); ++i) {
        const char* value = cupsGetOption(table[i].name, numOptions, options);
        if (!value)
            continue;
        LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> %s : %s\n", table[i].name, value);
        std::int64_t& v = table[i].value;
        switch (i) {
        case kDuplex:
            v = !strcasecmp(value, "DuplexNoTumble") ? 1
                : !strcasecmp(value, "DuplexTumble") ? 2
                                                     : 0;
            break;
        case kDensity:
            v = ParseDecimal(value);
            break;
        case kTonerMode:
            // A word that is neither true nor false gives 3, not the default.
            v = IsTrueValue(value) ? 1 : IsFalseWord(value) ? 0 : 3;
            break;
        case kInputSlot:
            v = ConvertInputSlot(value);
            break;
        case kMediaType:
            // An unknown type name gives 0 here; the default 7 stands only when the option is
            // absent.
            v = getMediaType(value);
            break;
        case kFeedLongEdge:
        case kDPI1200:
        case kNegativePrint:
        case kImageRotation:
        case kCollate:
        case kFineMode:
        case kVXBookletOption:
        case kBlankSuppress:
        case kLockedPinPrint:
            // Anything but a true word switches the option off, even where the default is on:
            // "Collate=maybe" gives 0.
            v = IsTrueValue(value) ? 1 : 0;
            break;
        default: // not read: keeps its default (ManualDuplex is set by the job driver)
            break;
        }
    }
    for (const PrntFuncEntry& e : table)
        LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> PrntFuncInfo[%s].value=%lld\n", e.name,
             static_cast<long long>(e.value));
}

// Appends to the buffer, each token led by a space, the PPD defaults for options the user left
// out. The test is a substring search in optionsArg, so "noBlankSuppress" also counts as a mention
// and keeps the default out.
void MergePpdDefaults(std::string& buffer, std::string_view optionsArg, ppd_file_t* ppd,
                      const vx::LogFn& log)
{
    if (!ppd)
        return;
    // Must come before ppdFindMarkedChoice, which finds a choice only once it is marked.
    ppdMarkDefaults(ppd);

    if (optionsArg.find("InputSlot") == std::string_view::npos) {
        ppd_choice_t* choice = ppdFindMarkedChoice(ppd, "InputSlot");
        if (!ppdFindOption(ppd, "InputSlot") || !choice) {
            LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> No find InputSlot option\n\n");
        } else {
            std::string token = " InputSlot=";
            token += choice->choice;
            // The limit covers the whole token: " InputSlot=" takes 11 characters, which leaves 29
            // for the choice name.
            buffer += token.substr(0, 40);
        }
    }
    for (const char* name : {"FeedLongEdge", "TonerMode", "ImageRotation", "NegativePrint",
                             "Booklet", "BlankSuppress"}) {
        if (optionsArg.find(name) != std::string_view::npos)
            continue;
        ppd_option_t* opt = ppdFindOption(ppd, name);
        if (!opt) {
            LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> No find %s option\n\n", name);
            continue;
        }
        // A true default goes in as the bare name, which the readers of the text take as on.
        // Others add nothing; a "PrinterSetting" default for BlankSuppress is picked up later by
        // GetBlankSuppressMode from the PPD.
        if (IsTrueValue(opt->defchoice)) {
            buffer += ' ';
            buffer += name;
        }
    }
    if (optionsArg.find("Density") == std::string_view::npos) {
        ppd_option_t* opt = ppdFindOption(ppd, "Density");
        if (!opt) {
            LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> No find Density option\n");
        } else {
            const long level = std::strtol(opt->defchoice, nullptr, 10);
            // The printer's density record takes one digit; other levels stay unset.
            if (level == 0 || level == 1 || level == 2 || level == 3 || level == 4 || level == 7)
                buffer += " Density=" + std::to_string(level);
        }
    }
}

// Returns false and leaves *out untouched when PPD is not set, the file does not open or the
// option is missing. The choice is copied out because the PPD data is freed on return.
bool GetPpdDefaultChoice(const char* optionName, std::string* out, const vx::LogFn& log)
{
    const char* path = std::getenv("PPD");
    if (!path || !optionName || !out)
        return false;
    std::unique_ptr<ppd_file_t, PpdClose> ppd(ppdOpenFile(path));
    if (!ppd)
        return false;
    ppd_option_t* opt = ppdFindOption(ppd.get(), optionName);
    if (!opt)
        return false;
    *out = opt->defchoice;
    // The PIN digits are a secret: their choice stays out of the log.
    if (std::strncmp(optionName, "PinNum", 6) == 0)
        LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> -->opt_str:%s.\n", optionName);
    else
        LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> -->opt_str:%s, opt->defchoices :%s.\n",
             optionName, out->c_str());
    return true;
}

int GetBlankSuppressMode(const char* optionsText, const vx::LogFn& log)
{
    if (!optionsText)
        return kBlankOff;
    const std::string_view text(optionsText);
    // Tested first, because this text also contains "BlankSuppress" and would match the search
    // below.
    if (text.find("noBlankSuppress") != std::string_view::npos)
        return kBlankOff;
    const std::size_t at = text.find("BlankSuppress");
    if (at != std::string_view::npos) {
        const std::string_view value = TokenValue(text, at);
        if (value.empty())
            return kBlankOn; // bare name
        const std::string v(value);
        if (!strcasecmp(v.c_str(), "PrinterSetting"))
            return kBlankPrinterSetting;
        // In the job's text any word that is not false means on, while the PPD default below must
        // be a true word or "PrinterSetting".
        return RawValueIsFalse(value) ? kBlankOff : kBlankOn;
    }
    std::string def;
    if (!GetPpdDefaultChoice("BlankSuppress", &def, log))
        return kBlankOff;
    if (IsTrueValue(def.c_str()))
        return kBlankOn;
    return !strcasecmp(def.c_str(), "PrinterSetting") ? kBlankPrinterSetting : kBlankOff;
}

int GetDpi1200Mode(const char* optionsText, const vx::LogFn& log)
{
    if (!optionsText) {
        LogF(log, vx::LogLevel::Debug, "[GDI_new] ==> -->invalid parameter!\n\n");
        return kDpi1200Off;
    }
    const std::string_view text(optionsText);
    // The negated name has to be ruled out before the plain one, which it contains.
    if (text.find("noDPI1200") != std::string_view::npos)
        return kDpi1200Off;
    const std::size_t at = text.find("DPI1200");
    if (at != std::string_view::npos)
        return RawValueIsFalse(TokenValue(text, at)) ? kDpi1200Off : kDpi1200On;
    std::string def;
    if (GetPpdDefaultChoice("DPI1200", &def, log) && IsTrueValue(def.c_str()))
        return kDpi1200On;
    return kDpi1200Off;
}

// Negative results tell why there is no number: -1 for a missing name or argument, -3 for a name
// without "=", -2 for nothing after "=". A value with any non-digit gives 0, so "Density=4" gives
// 4 and "Density=-4" gives 0.
long GetIntOption(const char* optionsText, const char* name)
{
    if (!optionsText || !name || !*name)
        return -1;
    const std::string_view text(optionsText);
    const std::size_t at = text.find(name);
    if (at == std::string_view::npos)
        return -1;
    const std::size_t end = text.find(' ', at);
    const std::string_view token = text.substr(at, end == std::string_view::npos ? end : end - at);
    const std::size_t eq = token.find('=');
    if (eq == std::string_view::npos)
        return -3;
    const std::string_view value = token.substr(eq + 1);
    if (value.empty())
        return -2;
    // Once at LONG_MAX the result stays there through further digits, but a later non-digit still
    // makes it 0.
    long result = 0;
    for (char c : value) {
        if (!std::isdigit(static_cast<unsigned char>(c)))
            return 0;
        // Saturate instead of overflowing: any value this large means "no limit" in practice.
        result = result > (LONG_MAX - 9) / 10 ? LONG_MAX : result * 10 + (c - '0');
    }
    return result;
}

// Returns 1 when a PIN is asked for, not when four digits were found: a digit that cannot be had
// is left out. Digits are appended to *code, which is not cleared first. With "LockedPinPrint
// PinNum2=7" and PPD defaults 1, 2, 3, 4 the code becomes 1734.
int GetPinPrintCode(const char* optionsText, std::string* code, const vx::LogFn& log)
{
    if (!optionsText || !code)
        return 0;
    const std::string_view text(optionsText);
    if (text.find("noLockedPinPrint") != std::string_view::npos)
        return 0;
    const std::size_t at = text.find("LockedPinPrint");
    if (at != std::string_view::npos) {
        // "LockedPinPrint=False" is a request for no PIN, as "noLockedPinPrint" is.
        if (RawValueIsFalse(TokenValue(text, at)))
            return 0;
        for (int n = 1; n <= 4; ++n) {
            const std::string name = "PinNum" + std::to_string(n);
            const std::size_t p = text.find(name);
            if (p != std::string_view::npos) {
                const std::size_t eq = text.find('=', p);
                // One character is taken, so "PinNum1=42" adds 4; the size check covers a text
                // that ends in "=".
                if (eq != std::string_view::npos && eq + 1 < text.size() &&
                    std::isdigit(static_cast<unsigned char>(text[eq + 1])))
                    *code += text[eq + 1];
            } else {
                std::string def;
                if (GetPpdDefaultChoice(name.c_str(), &def, log) && def.size() == 1 &&
                    std::isdigit(static_cast<unsigned char>(def[0])))
                    *code += def;
            }
        }
        return 1;
    }
    std::string def;
    // Without the option in the text, both the request and its digits come from the PPD, and
    // "True" in any letter case is the one accepted word.
    if (!GetPpdDefaultChoice("LockedPinPrint", &def, log) || strcasecmp(def.c_str(), "True") != 0)
        return 0;
    for (int n = 1; n <= 4; ++n) {
        std::string digit;
        const std::string name = "PinNum" + std::to_string(n);
        if (GetPpdDefaultChoice(name.c_str(), &digit, log) && digit.size() == 1 &&
            std::isdigit(static_cast<unsigned char>(digit[0])))
            *code += digit;
    }
    return 1;
}

// Letter case does not matter, so "thick1" gives 9; null and unknown names give 0.
int getMediaType(const char* name)
{
    if (!name)
        return 0;
    for (const MediaTypeRow& row : kMediaTypes)
        if (!strcasecmp(row.name, name))
            return row.code;
    return 0;
}

} // namespace gdi
