// Job options of the print filter: the printer-function table that the job
// driver, the command encoder and the colour module read, the modes taken
// straight from the raw CUPS options text, and the PPD defaults merged into it.
//
// Two CUPS conventions run through this file: a boolean option may arrive as
// its bare name (true) or with the prefix "no" (false), and lookups in the
// raw options text are substring searches.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "platform/base/log.h"

namespace gdi {

// Index of every entry of the printer-function table, in table order.
enum PrntFuncIndex : std::size_t
{
    kDuplex = 0,
    kSides,
    kManualDuplex,
    kDensity,
    kTonerMode,
    kFeedLongEdge,
    kOutputOrder,
    kDPI1200,
    kNegativePrint,
    kInputSlot,
    kImageRotation,
    kCollate,
    kFineMode,
    kPrintMode,
    kMediaType,
    kContrast,
    kSaturations,
    kLightness,
    kZeroMargin,
    kMagenta,
    kBlack,
    kYellow,
    kCyan,
    kPrintByKOnly,
    kVXBookletOption,
    kBlankSuppress,
    kLockedPinPrint,
    kPrntFuncCount
};

struct PrntFuncEntry
{
    const char* name;   // the PPD / CUPS option name
    std::int64_t value; // converted value (see FillPrntFuncInfo)
};

using PrntFuncInfo = std::array<PrntFuncEntry, kPrntFuncCount>;

// The read-only defaults; a job copies them once and updates its copy per page.
const PrntFuncInfo& DefaultPrntFuncInfo();

// True for "yes", "true", "on" or "1" (any case); false for no text.
bool IsTrueValue(const char* text);

// Updates the table from parsed CUPS options (names matched case-insensitively);
// logs every option found and every entry afterwards.
void FillPrntFuncInfo(PrntFuncInfo& table, int numOptions, cups_option_t* options,
                      const vx::LogFn& log = {});

// Appends to `buffer` (which starts as the options argument) a token for each of
// InputSlot, FeedLongEdge, TonerMode, ImageRotation, NegativePrint, Booklet,
// BlankSuppress and Density that `optionsArg` does not name, made from the PPD's
// default choice. `ppd` may be null (nothing is appended).
void MergePpdDefaults(std::string& buffer, std::string_view optionsArg, ppd_file_t* ppd,
                      const vx::LogFn& log = {});

// The PPD (named by the PPD environment variable) default choice of an option;
// nullopt-like: returns false and leaves `out` alone when the PPD or option is missing.
bool GetPpdDefaultChoice(const char* optionName, std::string* out, const vx::LogFn& log = {});

// 1 printer setting, 2 off, 3 on.
enum BlankSuppressMode
{
    kBlankPrinterSetting = 1,
    kBlankOff = 2,
    kBlankOn = 3
};
int GetBlankSuppressMode(const char* optionsText, const vx::LogFn& log = {});

// 2 on, 1 off.
enum Dpi1200Mode
{
    kDpi1200Off = 1,
    kDpi1200On = 2
};
int GetDpi1200Mode(const char* optionsText, const vx::LogFn& log = {});

// The integer of "name=digits" in the options text: -1 no such token, -3 no "=",
// -2 nothing after "=", 0 when the value is not all digits.
long GetIntOption(const char* optionsText, const char* name);

// Appends up to four PIN digits to `code`; 1 when PIN printing applies, else 0.
int GetPinPrintCode(const char* optionsText, std::string* code, const vx::LogFn& log = {});

// The media-type code of a name (case-insensitive), 0 when unknown.
int getMediaType(const char* name);

} // namespace gdi
