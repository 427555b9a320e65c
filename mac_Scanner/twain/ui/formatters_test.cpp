// One table over every formatter: limits, comma languages, lengths, and the
// image-info and image-size texts, with the shipped English table (the
// comma languages' other texts do not matter here).
#include "mac_Scanner/twain/ui/formatters.h"
#include "mac_Scanner/twain/ui/texts_testutil.h"

#include <gtest/gtest.h>

#include <memory>

namespace vx::twain {
namespace {

// Holds the English texts that the formatters under test report errors and units with. Cases vary
// the language code while the table stays English, so a difference between "en" and "de" results
// comes from the formatter's language rules, not from translated wording.
class Formatters : public ::testing::Test
{
protected:
    Formatters()
        : tables(std::make_shared<MapTextLookup>(testing::ShippedTable("en", true))),
          texts(std::make_unique<VXQD7176_MainWindowLocalize>(*tables))
    {
    }
    TextEnv Env(const char* language) const
    {
        // The environment carries a plain pointer to texts, so a formatter made from it must not
        // outlive the fixture.
        return {QString::fromLatin1(language), texts.get(), tables};
    }

    // Declared before texts because members are built in declaration order and the constructor
    // dereferences tables to fill texts.
    std::shared_ptr<MapTextLookup> tables;
    std::unique_ptr<VXQD7176_MainWindowLocalize> texts;
};

enum class Kind
{
    PixelFill,
    Gamma,
    Threshold,
    BrightContrast
};

// Lets one table row choose its formatter by value, so limits of different formatters can share a
// loop.
std::unique_ptr<NumberFormatter> Make(Kind kind, TextEnv env)
{
    switch (kind) {
    case Kind::PixelFill:
        return std::make_unique<VXQD7176_PixelFillNumberFormatter>(env);
    case Kind::Gamma:
        return std::make_unique<VXQD7176_GammaNumberFormatter>(env);
    case Kind::Threshold:
        return std::make_unique<VXQD7176_ThresholdNumberFormatter>(env);
    case Kind::BrightContrast:
        return std::make_unique<VXQD7176_BrightContrastNumberFormatter>(env);
    }
    // Reached only for a value outside the enumeration. The callers dereference the result
    // unchecked, so a new Kind needs its own case above.
    return nullptr;
}

// Covers the conversion of a completed entry. Input means that no number could be read, as for ""
// or a lone "-", while Range means a number was read but lies outside the limits. "abc" counts as
// Range for the edge fill because it reads as 0, which is below 2.5.
TEST_F(Formatters, FinishedEntries)
{
    enum Outcome
    {
        Ok,
        Input,
        Range
    };
    struct Case
    {
        const char* name;
        Kind kind;
        const char* language;
        const char* entry;
        Outcome outcome;
        // Compared for Ok rows alone; the 0 in refused rows is filler.
        double value;
    };
    const Case cases[] = {
        {"EdgeFillLowLimit", Kind::PixelFill, "en", "2.5", Ok, 2.5},
        {"EdgeFillHighLimit", Kind::PixelFill, "en", "50", Ok, 50},
        {"EdgeFillBelow", Kind::PixelFill, "en", "2.4", Range, 0},
        {"EdgeFillAbove", Kind::PixelFill, "en", "50.1", Range, 0},
        {"EdgeFillEmpty", Kind::PixelFill, "en", "", Input, 0},
        {"EdgeFillTextReadsZero", Kind::PixelFill, "en", "abc", Range, 0},
        {"EdgeFillGermanComma", Kind::PixelFill, "de", "3,5", Ok, 3.5},
        {"EdgeFillGermanRegionComma", Kind::PixelFill, "de-DE", "3,5", Ok, 3.5},
        // The range test reads the comma too: 50,5 is above 50, not 50.
        {"EdgeFillGermanCommaAbove", Kind::PixelFill, "de", "50,5", Range, 0},
        {"EdgeFillGermanCommaBelow", Kind::PixelFill, "de", "2,4", Range, 0},
        {"GammaLimitPasses", Kind::Gamma, "en", "9.9", Ok, 9.9},
        {"GammaTenFails", Kind::Gamma, "en", "10", Range, 0},
        {"GammaNoLowerLimit", Kind::Gamma, "en", "0.1", Ok, 0.1},
        {"GammaFrenchComma", Kind::Gamma, "fr", "1,8", Ok, 1.8},
        {"GammaFrenchCommaAbove", Kind::Gamma, "fr", "9,95", Range, 0},
        {"ThresholdZero", Kind::Threshold, "en", "0", Ok, 0},
        {"ThresholdTop", Kind::Threshold, "en", "255", Ok, 255},
        {"ThresholdAbove", Kind::Threshold, "en", "256", Range, 0},
        {"ThresholdEmpty", Kind::Threshold, "en", "", Input, 0},
        {"BrightnessMinusZeroIsZero", Kind::BrightContrast, "en", "-0", Ok, 0},
        {"BrightnessLow", Kind::BrightContrast, "en", "-100", Ok, -100},
        {"BrightnessBelow", Kind::BrightContrast, "en", "-101", Range, 0},
        {"BrightnessAbove", Kind::BrightContrast, "en", "101", Range, 0},
        {"BrightnessLoneMinusIsNoNumber", Kind::BrightContrast, "en", "-", Input, 0},
    };
    for (const Case& c : cases) {
        const auto f = Make(c.kind, Env(c.language));
        // A start value that no row expects, so a formatter that reports success without storing a
        // number fails the comparison below.
        double value = -999;
        QString error;
        const bool ok = f->getObjectValue(&value, QString::fromUtf8(c.entry), &error);
        EXPECT_EQ(ok, c.outcome == Ok) << c.name;
        if (c.outcome == Ok) {
            // Compares within a few units in the last place and treats -0.0 and 0.0 as equal, so
            // the "-0" row does not tell the sign of the zero.
            EXPECT_DOUBLE_EQ(value, c.value) << c.name;
        } else {
            EXPECT_EQ(error,
                      c.outcome == Input ? texts->warnningInputValue() : texts->warnningOutfrange())
                << c.name;
        }
        // Without a place for the error text the answer is the same.
        EXPECT_EQ(f->getObjectValue(nullptr, QString::fromUtf8(c.entry), nullptr), ok) << c.name;
    }
    // Pins the actual wording. Comparing error with texts alone would also pass if both were
    // empty.
    EXPECT_EQ(texts->warnningOutfrange(), "The value is out of range.");
}

// Covers the check made while typing, which looks at characters and length rather than the value.
// "1-0" is therefore accepted here for brightness although it is no sensible number, and an empty
// field passes so that the user can clear it.
TEST_F(Formatters, Edits)
{
    struct Case
    {
        const char* name;
        Kind kind;
        const char* language;
        const char* edit;
        bool valid;
    };
    const Case cases[] = {
        {"EdgeFillFourChars", Kind::PixelFill, "en", "12.5", true},
        {"EdgeFillFifthChar", Kind::PixelFill, "en", "12.55", false},
        {"EdgeFillEmpty", Kind::PixelFill, "en", "", true},
        {"EdgeFillEnglishRefusesComma", Kind::PixelFill, "en", "3,5", false},
        {"EdgeFillGermanAcceptsComma", Kind::PixelFill, "de", "3,5", true},
        {"EdgeFillGermanRefusesPoint", Kind::PixelFill, "de", "3.5", false},
        {"EdgeFillNoMinus", Kind::PixelFill, "en", "-3", false},
        {"GammaThreeChars", Kind::Gamma, "en", "1.8", true},
        {"GammaFourthChar", Kind::Gamma, "en", "1.85", false},
        {"ThresholdDigitsOnly", Kind::Threshold, "en", "12.", false},
        {"ThresholdThree", Kind::Threshold, "en", "255", true},
        {"ThresholdFour", Kind::Threshold, "en", "2555", false},
        {"BrightnessMinusAnywhere", Kind::BrightContrast, "en", "1-0", true},
        {"BrightnessFour", Kind::BrightContrast, "en", "-100", true},
        {"BrightnessFive", Kind::BrightContrast, "en", "-1000", false},
        {"BrightnessNoLetters", Kind::BrightContrast, "en", "1a", false},
    };
    // The formatter is a temporary that lives until the end of the full expression, which is long
    // enough for the call.
    for (const Case& c : cases)
        EXPECT_EQ(Make(c.kind, Env(c.language))->isPartialStringValid(QString::fromUtf8(c.edit)),
                  c.valid)
            << c.name;
}

// Display uses the decimal mark of the language and rounds to one decimal for gamma: 1.86 gives
// "1,9" under "tr". A string value yields an empty text even if it spells a number.
TEST_F(Formatters, NumberDisplay)
{
    const auto fillEn = Make(Kind::PixelFill, Env("en"));
    const auto fillDe = Make(Kind::PixelFill, Env("de"));
    const auto gamma = Make(Kind::Gamma, Env("tr"));
    const auto threshold = Make(Kind::Threshold, Env("de"));
    EXPECT_EQ(fillEn->stringForObjectValue(3.5), "3.5");
    EXPECT_EQ(fillDe->stringForObjectValue(3.5), "3,5");
    EXPECT_EQ(fillDe->stringForObjectValue(QStringLiteral("3.5")), "");
    EXPECT_EQ(gamma->stringForObjectValue(1.86), "1,9");
    EXPECT_EQ(threshold->stringForObjectValue(128), "128");
}

// The formatter refuses line breaks during editing but passes a finished string through unchanged,
// so "a\nb" keeps its break.
TEST_F(Formatters, NoNewLine)
{
    NoNewLineFormatter f;
    EXPECT_EQ(f.stringForObjectValue(QStringLiteral("Office")), "Office");
    EXPECT_EQ(f.stringForObjectValue(12), "");
    QString out;
    EXPECT_TRUE(f.getObjectValue(&out, QStringLiteral("a\nb")));
    EXPECT_EQ(out, "a\nb");
    // The second argument is the cursor position after the edit. At 7 the break at index 6 lies
    // just before the cursor and is refused; at 6 the same break lies behind it and passes. At 0
    // nothing precedes the cursor.
    EXPECT_FALSE(f.isPartialStringValid(QStringLiteral("Office\n"), 7));
    EXPECT_FALSE(f.isPartialStringValid(QStringLiteral("Off\rice"), 4));
    EXPECT_FALSE(f.isPartialStringValid(QString::fromUtf8("Off\u2028ice"), 4));
    EXPECT_TRUE(f.isPartialStringValid(QStringLiteral("Office\n"), 6));
    EXPECT_TRUE(f.isPartialStringValid(QStringLiteral("\nOffice"), 0));
}

// The value is a width and height in inches joined by a comma, which stays the separator in
// languages that write decimals with a comma.
TEST_F(Formatters, ImageInfoAndSize)
{
    struct Case
    {
        const char* name;
        const char* language;
        int unit, resolutionIndex;
        QVariant value;
        QString text;
    };
    // Worked numbers: 8.5 x 25.4 = 215.9 mm, and 11.69 x 25.4 = 296.926, shown as 296.9. At index
    // 0 (75 dpi) the width is 637.5 pixels, shown as 638, so pixels are rounded and not cut off.
    const Case cases[] = {
        {"Millimetres", "en", 1, 4, QStringLiteral("8.5,11.69"), "215.9mm x 296.9mm"},
        {"Pixels300", "en", 2, 4, QStringLiteral("8.5,11.69"), "2550px x 3507px"},
        {"Pixels75", "en", 2, 0, QStringLiteral("8.5,11.69"), "638px x 877px"},
        {"Inches", "en", 0, 4, QStringLiteral("8.5,11.69"), "8.50 in x 11.69 in"},
        {"InchesFrench", "fr", 0, 4, QStringLiteral("8.5,11.69"), "8,50 in x 11,69 in"},
        {"InchesGermanUsesTheWord", "de", 0, 4, QStringLiteral("8.5,11.69"),
         "8,50 Inches x 11,69 Inches"},
        {"MillimetresPolish", "pl", 1, 4, QStringLiteral("8.5,11.69"), "215,9mm x 296,9mm"},
        {"NoComma", "en", 0, 4, QStringLiteral("8.5"), ""},
        {"NotAString", "en", 0, 4, QVariant(8.5), ""},
    };
    for (const Case& c : cases) {
        VXQD7176_ImageInfoFormatter f(Env(c.language));
        f.unit = c.unit;
        f.resolutionIndex = c.resolutionIndex;
        EXPECT_EQ(f.stringForObjectValue(c.value), c.text) << c.name;
    }

    // Sizes are bytes divided by 1048576: 3145728 gives 3.00, and 5000 gives about 0.005, shown as
    // 0,00. Both int and qlonglong values are accepted, a string is not.
    VXQD7176_ImageSizeFormatter sizeEn(Env("en")), sizeSv(Env("sv"));
    EXPECT_EQ(sizeEn.stringForObjectValue(3145728), "Size:  3.00MB");
    EXPECT_EQ(sizeSv.stringForObjectValue(qlonglong(5000)), "Size:  0,00MB");
    EXPECT_EQ(sizeEn.stringForObjectValue(QStringLiteral("3145728")), "");
}

// The indexes match the order of arrayResolution in the localiser, whose entry 4 is the 300 text
// and entry 10 the 19200 text. An index of -1 falls back to 300.
TEST(Resolutions, Table)
{
    EXPECT_EQ(resolutionForIndex(0), 75);
    EXPECT_EQ(resolutionForIndex(4), 300);
    EXPECT_EQ(resolutionForIndex(10), 19200);
    EXPECT_EQ(resolutionForIndex(-1), 300);
}

} // namespace
} // namespace vx::twain
