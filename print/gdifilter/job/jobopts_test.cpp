/*
 * Feeds literal options texts to the readers and merge functions and compares the table values,
 * mode numbers, merged text and PIN digits that come back. Table cases go through cupsParseOptions
 * into a fresh copy of the defaults, while the raw-text readers get the string directly. Where a
 * PPD default matters, a fixture PPD is written to disk and either named by the PPD environment
 * variable or opened and passed in. The variable and the captured log belong to the whole process,
 * so tests here must not run concurrently in threads.
 */
#include "print/gdifilter/job/jobopts.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

#include "print/gdifilter/testppd.h"

namespace gdi {
namespace {

// Grows across tests, since CaptureLog appends and nothing empties it in between. A test that
// searches it has to clear it first, or it may find lines left by an earlier one.
std::string g_log;
// The newline after each message stops a later find() from matching text made up of the end of one
// message and the start of the next.
const vx::LogFn CaptureLog = [](vx::LogLevel, std::string_view line) {
    g_log += line;
    g_log += '\n';
};

// Points the PPD variable at a written fixture for the life of the object.
class ScopedPpd
{
public:
    // setenv copies the path and its last argument replaces a PPD value that is already set, so
    // readers called after this see the fixture.
    explicit ScopedPpd(const test::PpdDefaults& d) : path_(test::WritePpd(d))
    {
        ::setenv("PPD", path_.c_str(), 1);
    }
    // The variable is removed, not put back to an earlier value. Fixtures therefore cannot be
    // nested: once the inner one ends, the outer one is no longer reachable through PPD.
    ~ScopedPpd()
    {
        ::unsetenv("PPD");
        std::remove(path_.c_str());
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

struct OptCase
{
    // Becomes the suffix of the test name, so it must be unique within its suite and hold only
    // letters, digits and underscores.
    const char* name;
    const char* options;
    PrntFuncIndex index;
    std::int64_t expected;
};

class FillTable : public ::testing::TestWithParam<OptCase>
{};

TEST_P(FillTable, ConvertsTheOptionText)
{
    cups_option_t* opts = nullptr;
    const int n = cupsParseOptions(GetParam().options, 0, &opts);
    // A copy for each case, so that an option converted by one case cannot show up as a default in
    // another.
    PrntFuncInfo table = DefaultPrntFuncInfo();
    FillPrntFuncInfo(table, n, opts, CaptureLog);
    // Freeing before the check is fine because the compared value is an integer stored in the
    // table, not a pointer into the parsed options.
    cupsFreeOptions(n, opts);
    EXPECT_EQ(table[GetParam().index].value, GetParam().expected);
}

// An unrecognised value does not leave the default in place: MediaType starts at 7 but "Vellum"
// turns it into 0, and an unknown tray gives 2. TonerMode has three results, 0 for a false word, 1
// for a true word and 3 for other text such as "Medium". cupsParseOptions itself turns "noCollate"
// into Collate=false and a bare "NegativePrint" into true.
INSTANTIATE_TEST_SUITE_P(
    Options, FillTable,
    ::testing::Values(OptCase{"DuplexTumble", "Duplex=DuplexTumble", kDuplex, 2},
                      OptCase{"DuplexNoTumble", "Duplex=DuplexNoTumble", kDuplex, 1},
                      OptCase{"DuplexOtherTextIsOff", "Duplex=None", kDuplex, 0},
                      OptCase{"TonerModeFalseWord", "TonerMode=false", kTonerMode, 0},
                      OptCase{"TonerModeOn", "TonerMode=on", kTonerMode, 1},
                      OptCase{"TonerModeNeither", "TonerMode=Medium", kTonerMode, 3},
                      OptCase{"UnknownTrayIsAutoFeed", "InputSlot=Tray5", kInputSlot, 2},
                      OptCase{"ManualFeed", "InputSlot=manualfeed", kInputSlot, 1},
                      OptCase{"Tray2", "InputSlot=Tray2", kInputSlot, 9},
                      OptCase{"AutoSelect", "InputSlot=AutoSelect", kInputSlot, 0},
                      OptCase{"MediaThick2", "MediaType=thick2", kMediaType, 10},
                      OptCase{"MediaUnknown", "MediaType=Vellum", kMediaType, 0},
                      OptCase{"MediaDefault", "", kMediaType, 7},
                      OptCase{"Density", "Density=3", kDensity, 3},
                      OptCase{"NoCollatePrefix", "noCollate", kCollate, 0},
                      OptCase{"CollateDefaultOn", "", kCollate, 1},
                      OptCase{"BareNameIsTrue", "NegativePrint", kNegativePrint, 1},
                      OptCase{"Dpi1200FalseIsOff", "DPI1200=False", kDPI1200, 0},
                      OptCase{"SidesNotRead", "Sides=two-sided-long-edge", kSides, 0},
                      OptCase{"NameCaseIgnored", "feedlongedge=true", kFeedLongEdge, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(IsTrueValue, AcceptsTheFourTrueWordsInAnyCase)
{
    for (const char* t : {"yes", "TRUE", "On", "1"})
        EXPECT_TRUE(IsTrueValue(t)) << t;
    // "2" and "truex" pin down a whole-word comparison: neither a non-zero number nor a true word
    // with extra letters counts as true.
    for (const char* f : {"no", "false", "", "2", "truex"})
        EXPECT_FALSE(IsTrueValue(f)) << f;
    EXPECT_FALSE(IsTrueValue(nullptr));
}

struct IntCase
{
    const char* name;
    const char* text;
    long expected;
};
class IntOption : public ::testing::TestWithParam<IntCase>
{};
TEST_P(IntOption, ReadsJobImpressions)
{
    EXPECT_EQ(GetIntOption(GetParam().text, "job-impressions"), GetParam().expected);
}
// Each failure has its own result, so the cases differ by one detail: a space right after "="
// gives -2, a missing "=" gives -3, and a letter among the digits gives 0, not the leading 2. A
// number too large for long ends at LONG_MAX instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Texts, IntOption,
                         ::testing::Values(IntCase{"Digits", "a=1 job-impressions=25 b", 25},
                                           IntCase{"LetterInValue", "job-impressions=2x", 0},
                                           IntCase{"NothingAfterEquals", "job-impressions= x", -2},
                                           IntCase{"NoEquals", "job-impressions x", -3},
                                           IntCase{"Missing", "copies=2", -1},
                                           IntCase{"HugeSaturates",
                                                   "job-impressions=99999999999999999999999",
                                                   LONG_MAX}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ModeCase
{
    const char* name;
    const char* text;
    int expected;
};
class BlankSuppress : public ::testing::TestWithParam<ModeCase>
{};
TEST_P(BlankSuppress, ModeFromOptionsText)
{
    test::PpdDefaults d;
    d.blankSuppress = "True"; // only reached when the text says nothing
    ScopedPpd ppd(d);
    EXPECT_EQ(GetBlankSuppressMode(GetParam().text), GetParam().expected);
}
// "BlankSuppress" is also a substring of "noBlankSuppress", so the negative form has to win when
// both are found. The fixture default is True, which means the cases expecting 1 or 2 also prove
// that the text overrides the PPD; "copies=1" is the one that falls through to it.
INSTANTIATE_TEST_SUITE_P(
    Texts, BlankSuppress,
    ::testing::Values(ModeCase{"NoFormWins", "BlankSuppress noBlankSuppress", 2},
                      ModeCase{"BareNameOn", "copies=1 BlankSuppress", 3},
                      ModeCase{"PrinterSetting", "BlankSuppress=PrinterSetting", 1},
                      ModeCase{"FalseValueIsOff", "BlankSuppress=False", 2},
                      ModeCase{"TrueValueIsOn", "BlankSuppress=True", 3},
                      ModeCase{"PpdDefaultTrue", "copies=1", 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BlankSuppressMode, NoTextIsOffAndPpdPrinterSettingIsOne)
{
    // Called before the fixture exists, so the result 2 does not depend on a PPD written by this
    // test.
    EXPECT_EQ(GetBlankSuppressMode(nullptr), 2);
    test::PpdDefaults d;
    d.blankSuppress = "PrinterSetting";
    ScopedPpd ppd(d);
    EXPECT_EQ(GetBlankSuppressMode("copies=1"), 1);
}

class Dpi1200 : public ::testing::TestWithParam<ModeCase>
{};
TEST_P(Dpi1200, ModeFromOptionsText)
{
    test::PpdDefaults d;
    d.dpi1200 = "True";
    ScopedPpd ppd(d);
    EXPECT_EQ(GetDpi1200Mode(GetParam().text), GetParam().expected);
}
// With a PPD default of True, a reader that ignored the text would return 2 everywhere; the three
// cases expecting 1 catch that.
INSTANTIATE_TEST_SUITE_P(Texts, Dpi1200,
                         ::testing::Values(ModeCase{"FalseValueIsOff", "DPI1200=False", 1},
                                           ModeCase{"OffValueIsOff", "DPI1200=off", 1},
                                           ModeCase{"BareNameOn", "DPI1200", 2},
                                           ModeCase{"TrueOn", "DPI1200=True", 2},
                                           ModeCase{"NoForm", "noDPI1200", 1},
                                           ModeCase{"PpdDefaultTrue", "copies=1", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Dpi1200Mode, NoTextIsOffAndLogged)
{
    g_log.clear();
    EXPECT_EQ(GetDpi1200Mode(nullptr, CaptureLog), 1);
    EXPECT_NE(g_log.find("invalid parameter"), std::string::npos);
}

TEST(MergePpdDefaults, AppendsDefaultsTheJobDoesNotName)
{
    test::PpdDefaults d;
    d.inputSlot = "Tray1";
    d.density = "3";
    d.tonerMode = "True";
    ScopedPpd file(d);
    ppd_file_t* ppd = ppdOpenFile(file.path().c_str());
    ASSERT_NE(ppd, nullptr);
    std::string buf = "copies=1";
    MergePpdDefaults(buf, "copies=1", ppd, CaptureLog);
    // Tokens follow the merge order, not the order in which the fixture fields were set, and a
    // true boolean is added as its bare name. The exact comparison also shows that the other
    // options add nothing with these defaults.
    EXPECT_EQ(buf, "copies=1 InputSlot=Tray1 TonerMode Density=3");

    // "noTonerMode" counts as naming TonerMode, so the PPD's True must not be added behind it and
    // undo the job's choice.
    std::string named = "InputSlot=ManualFeed noTonerMode Density=1";
    MergePpdDefaults(named, named, ppd, CaptureLog);
    EXPECT_EQ(named, "InputSlot=ManualFeed noTonerMode Density=1");
    ppdClose(ppd);
}

TEST(MergePpdDefaults, DensityFiveIsNotAppended)
{
    test::PpdDefaults d;
    d.density = "5";
    ScopedPpd file(d);
    ppd_file_t* ppd = ppdOpenFile(file.path().c_str());
    ASSERT_NE(ppd, nullptr);
    std::string buf;
    MergePpdDefaults(buf, "", ppd, CaptureLog);
    // Searches for the one token instead of comparing the whole buffer, because other defaults of
    // the fixture may still be appended.
    EXPECT_EQ(buf.find("Density"), std::string::npos);
    ppdClose(ppd);
}

TEST(MergePpdDefaults, VeryLongOptionsTextIsKeptWhole)
{
    test::PpdDefaults d;
    ScopedPpd file(d);
    ppd_file_t* ppd = ppdOpenFile(file.path().c_str());
    ASSERT_NE(ppd, nullptr);
    // The text is 20006 characters long, so a fixed-size buffer on the way would show up as a
    // changed prefix or a lost default at the end.
    const std::string longText = "title=" + std::string(20000, 'x');
    std::string buf = longText;
    MergePpdDefaults(buf, longText, ppd, CaptureLog);
    EXPECT_EQ(buf.compare(0, longText.size(), longText), 0);
    EXPECT_NE(buf.find(" InputSlot=Auto"), std::string::npos);
    ppdClose(ppd);
}

TEST(PinPrintCode, DigitsFromTextThenPpdDefaults)
{
    test::PpdDefaults d;
    ScopedPpd ppd(d); // PinNum defaults 1, 2, 3, 4
    std::string code;
    EXPECT_EQ(GetPinPrintCode("LockedPinPrint PinNum1=9 PinNum3=7", &code, CaptureLog), 1);
    // Digits 1 and 3 come from the text and digits 2 and 4 from the PPD: 9, 2, 7, 4.
    EXPECT_EQ(code, "9274");
    // The function appends, so without this the earlier digits would still be there and the final
    // check for an empty code would fail.
    code.clear();
    EXPECT_EQ(GetPinPrintCode("noLockedPinPrint PinNum1=9", &code, CaptureLog), 0);
    EXPECT_EQ(GetPinPrintCode("LockedPinPrint=False", &code, CaptureLog), 0);
    EXPECT_EQ(GetPinPrintCode("copies=1", &code, CaptureLog), 0); // PPD default False
    EXPECT_TRUE(code.empty());
}

TEST(PinPrintCode, PpdDefaultTrueUsesDefaultDigitsAndKeepsThemOutOfTheLog)
{
    test::PpdDefaults d;
    d.lockedPin = "True";
    ScopedPpd ppd(d);
    g_log.clear();
    std::string code;
    EXPECT_EQ(GetPinPrintCode("copies=1", &code, CaptureLog), 1);
    EXPECT_EQ(code, "1234");
    // Looks for the log form of the first default digit; the log was cleared above, so a match
    // could come from this call alone.
    EXPECT_EQ(g_log.find("defchoices :1"), std::string::npos);
}

} // namespace
} // namespace gdi
