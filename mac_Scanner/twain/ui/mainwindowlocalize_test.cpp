// The texts of the scan window: one data-driven test over the key table with
// the fallbacks of a locale dictionary and of the platform's choice, the
// language rules of the windows, and the shipped tables (every language has
// a text for every key, read back from the bundle's string tables).
#include "mac_Scanner/twain/ui/mainwindowlocalize.h"
#include "mac_Scanner/twain/ui/uilanguage.h"
#include "mac_Scanner/twain/ui/texts_testutil.h"

#include <QDir>

#include <gtest/gtest.h>

#include <map>

namespace vx::twain {
namespace {

using Lookup = VXQD7176_MainWindowLocalize::Lookup;
// With a dictionary, a key missing from the table gives a null string under this lookup, so a gap
// stays visible as no text.
constexpr Lookup C = Lookup::CopyLocalized;
// Under this lookup a missing key is its own text, with or without a dictionary.
constexpr Lookup L = Lookup::LocalString;

// One expected entry of the class table. The position in kRows counts as well:
// TheClassTableMatchesInOrder compares by index, so a new property needs its row at the same place
// in both tables.
struct Row
{
    // Passed by name to text() and compared letter by letter with the class table, so the spelling
    // has to be kept exactly as it stands there.
    const char* property;
    // Not unique: "On" serves descreenOnValue and onLable, and with different lookups, so the same
    // missing key can give null for one property and "On" for the other.
    const char* key;
    // Matters just for a key the table lacks while a dictionary is in use; in the other cases both
    // kinds give the same text.
    Lookup lookup;
};

// Every looked-up text property with its table key, in the order of filling.
const Row kRows[] = {
    {"helpButtonTitle", "Help", C},
    {"aboutButtonTitle", "About", C},
    {"portButtonTitle", "PORT_NAME", C},
    {"previewButtonTitle", "Preview", C},
    {"scanButtonTitle", "Scan", C},
    {"closeButtonTitle", "Close", C},
    {"cropToolTip", "Crop Tool", C},
    {"dragToolTip", "Hand Tool", C},
    {"zoomInToolTip", "Zoom In", C},
    {"zoomOutToolTip", "Zoom Out", C},
    {"clearToolTip", "Clear Tool", C},
    {"rulerUnitLable", "Units", C},
    {"unitInches", "Inches", C},
    {"unitMillimetters", "Millimeters", C},
    {"unitPixels", "Pixels", C},
    {"sizeUnit", "SizeUnit", C},
    {"widthLable", "W", C},
    {"heightLbale", "H", C},
    {"sizeLable", "Size", C},
    {"basicTabTitle", "Basic Settings", C},
    {"advancedTabTitle", "Advanced Settings", C},
    {"adjustmentTabTitle", "Image Adjustment", C},
    {"scanSourceLable", "Scan From", C},
    {"scanSourceFlatBed", "Document Glass", C},
    {"scanSourceADF", "Auto Document Feeder", C},
    {"scanSourceADF_AutoDuplex", "Auto Document Feeder(Auto Duplex)", C},
    {"colorModeLable", "Color Mode", C},
    {"colorModeBlackAndWhite", "Black & White", C},
    {"colorModeGrayScale", "Grayscale", C},
    {"colorModeColor", "Color (24-bit)", C},
    {"resolutionLbale", "Resolution", C},
    {"resolutionUnitLable", "ResolutionUnit", C},
    {"resolution75", "75 Resolution", C},
    {"resolution150", "150 Resolution", C},
    {"resolution300", "300 Resolution", C},
    {"resolution600", "600 Resolution", C},
    {"resolution1200", "1200 Resolution", C},
    {"scanSizeLable", "Scan Size", C},
    {"scanSizeA4", "A4 Size", C},
    {"scanSizeA5", "A5 Size", C},
    {"scanSizeA6", "A6 Size", C},
    {"scanSizeA5Landscape", "A5 Landscape Size", C},
    {"scanSizeB5", "B5 Size", C},
    {"scanSizeFull", "Full Size", C},
    {"scanSizeLetter", "Letter Size", C},
    {"scanSizeBussinessCard", "Business Card Size", C},
    {"scanSizeLegal", "Legal Size", C},
    {"scanSizeFolio", "Folio Size", C},
    {"scanSizeCustom", "Custom Size", C},
    {"resetButtonTitle", "Reset", C},
    {"quickSettingsBoxTitle", "Quick Settings", C},
    {"factorySettingsValue", "Default All", C},
    {"untitledValue", "Untitled", C},
    {"detailButtonTitle", "Detail", C},
    {"saveButtonTitle", "Save", C},
    {"deleteButtonTitle", "Delete", C},
    {"exceedMaxQuickSettings", "WARNNING_MAXCOUNT", C},
    {"settingOveride", "WARNING_SETTINGCOVER", C},
    {"nameNull", "WARNING_CLEAR_UNAMED", C},
    {"quickSettingName", "WARNING_SET_NAME", C},
    {"notFoundMFP", "POWER_OFF", C},
    {"imageProcessBoxTitle", "Image Process", C},
    {"descreenLable", "Descreen", C},
    {"descreenOnValue", "On", C},
    {"descreenOffValue", "Off", C},
    {"fadecorrectLable", "Fade Correct", C},
    {"fadecorrectNoneValue", "None", C},
    {"fadecorrectLowValue", "Low", C},
    {"fadecorrectMediumValue", "Medium", C},
    {"fadecorrectHighValue", "High", C},
    {"rotationLable", "Rotation", C},
    {"rotationNone", "No Rotation", C},
    {"rotation90CW", "90 degrees clockwise", C},
    {"rotation90CCW", "90 degrees counterclockwise", C},
    {"rotation180", "180 degrees", C},
    {"imageAdjBoxTitle", "Image Adjustment", C},
    {"brightnessAndContrastTitle", "Brightness/Contrast", C},
    {"gammaAndThresholdTitle", "Gamma/Threshold", C},
    {"histogramTitle", "Histogram", C},
    {"toneCurveTitle", "Tone Curve", C},
    {"channelLable", "Color Channel", C},
    {"channelRGB", "RGB", C},
    {"channelRed", "Red", C},
    {"channelGreen", "Green", C},
    {"channelBlue", "Blue", C},
    {"brightnessLable", "Brightness", C},
    {"contrastLable", "Contrast", C},
    {"defaultButtonTitle", "Defaults", C},
    {"gammaLable", "Gamma", C},
    {"thresholdLable", "Threshold", C},
    {"histMeanLable", "Hist Mean", C},
    {"histStdDevLable", "Hist Std Dev", C},
    {"histMedian", "Hist Median", C},
    {"histPixels", "Hist Pixels", C},
    {"chooseToneCurveBoxTitle", "Choose Tone Curve", C},
    {"toneCurveNone", "TC None", C},
    {"toneCurveOverExposure", "TC Over Exposure", C},
    {"toneCurveUnderExposure", "TC Under Exposure", C},
    {"toneCurveHighContrast", "TC High Contrast", C},
    {"toneCurveNegative", "TC Negative", C},
    {"deholingLable", "Hole Filling", C},
    {"expandLable", "Unfold", C},
    {"foldLable", "Folding", C},
    {"moreSettingsLable", "More Settings", C},
    {"imageTypeLable", "Image Type", C},
    {"twainDriver", "Varnix KS875 Series TWAIN", C},
    {"aboutTitle", "About", C},
    {"versionLable", "VersionInfo", C},
    {"copyrightLable", "Copyright", C},
    {"okButtonTitle", "OK", C},
    {"scanProgressTitle", "Scan Progress", C},
    {"scanningLable", "Scanning", C},
    {"cancelButtonTitle", "Cancel", C},
    {"warnningTitle", "MESSAGE_TITLE", C},
    {"clearPreviewPrompt", "WARNING_CLEAR_PREVIEW", C},
    {"outOfMemery", "OUT_OF_MEMERY", C},
    {"imageTooLarge", "IMAGE_TOO_LARGE", C},
    {"warnningOutfrange", "WARNING_OUTOFRANGE", C},
    {"warnningInputValue", "WARNING_CLEAR_INPUTVALUE", C},
    {"label_IDCardScan", "idcard scan", L},
    {"label_PageUpDown", "page updown", L},
    {"label_HalfPageUpDown", "half page leftright", L},
    {"label_HalfPageLeftRight", "half page updown", L},
    {"label_A5LongSide", "A5 long side", L},
    {"autoCropLable", "Auto Crop", L},
    {"autoDeskewLable", "Auto Deskew", L},
    {"onLable", "On", L},
    {"offLable", "Off", L},
    {"topLable", "Top", L},
    {"bottomLable", "Bottom", L},
    {"leftLable", "Left", L},
    {"rightLable", "Right", L},
    {"sideScanLable", "Side by Side Scan", L},
    {"scanAssistLable", "Scanning Assistant", L},
    {"connetTypeLable", "Connetion Type", L},
    {"textLableLable", "Text", L},
    {"imageLable", "Image", L},
    {"imageAndTextLable", "Text and Image", L},
    {"noiseOptimizatLable", "Noise Optimization", L},
    {"connetionTypeLable", "Connetion Type", L},
    {"edgeWhiteLable", "Edge Whitening", L},
    {"usbPortLable", "USB Port", L},
    {"linkScannerLable", "Link Scanner", L},
};

// Small tables: "ru" lacks "Help" and "Auto Crop".
const std::map<QString, QHash<QString, QString>> kTestTables = {
    {"ru",
     {{"OK", "ОК"},
      {"About", "О программе"},
      {"Auto Deskew", "Автовыравнивание"},
      {"ResolutionUnit", "т/д"}}},
    {"en",
     {{"Help", "Help (en)"},
      {"Auto Crop", "Auto Crop (en)"},
      {"OK", "OK (en)"},
      {"ResolutionUnit", "dpi"}}},
    {"zh-Hans", {{"OK", "确定"}, {"Help", "帮助"}}},
};

// One way of looking texts up: a small table together with the fallback that applies to its gaps.
struct Mode
{
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    // A language code that must exist in kTestTables.
    const char* table;
    // True stands for a locale dictionary, where a missing CopyLocalized key has no text; false
    // stands for the platform's choice, where each missing key is its own text.
    bool dictionary;
};

// Used by the TEST_P case only. The plain TEST cases under the same suite name do not derive from
// it; they run once each, without a Mode.
class KeyTable : public ::testing::TestWithParam<Mode>
{};

// Works out the expected text from the row, the table and the mode, then asks the class by
// property name. With RussianDictionary, "OK" is found in the table, "Auto Crop" is missing but
// falls back to its key as a LocalString, and "Help" is missing under CopyLocalized and so must be
// null. With PlatformChinese the missing "About" gives "About".
TEST_P(KeyTable, EveryPropertyByItsKeyWithTheFallbacks)
{
    const Mode& mode = GetParam();
    // at() throws for an unknown code, so a mistyped table name fails the test instead of running
    // it on an empty table.
    const auto& table = kTestTables.at(mode.table);
    const MapTextLookup lookup(table, mode.dictionary);
    const VXQD7176_MainWindowLocalize texts(lookup);

    // The title has no row in kRows because it is the same in all four modes, though none of the
    // small tables contains it. The accessor and the access by name must agree.
    EXPECT_EQ(texts.mainWindowTitle(), "Varnix KS875 Series TWAIN (USB)");
    EXPECT_EQ(texts.text(u"mainWindowTitle"), "Varnix KS875 Series TWAIN (USB)");
    for (const Row& row : kRows) {
        const QString key = QString::fromUtf8(row.key);
        // Starts out null and stays so in the one case neither branch below covers: a missing
        // CopyLocalized key with a dictionary.
        QString expected;
        // Presence is asked for separately because value() of an absent key is a null string too,
        // which would hide whether a fallback is due.
        if (table.contains(key))
            expected = table.value(key);
        else if (row.lookup == L || !mode.dictionary)
            expected = key;
        const QString got = texts.text(QString::fromLatin1(row.property));
        // The message names the mode and the property, as one loop covers all rows and a failure
        // does not stop it.
        EXPECT_EQ(got, expected) << mode.name << " " << row.property;
        // QString compares null and empty as equal, so the comparison above would let an empty
        // string pass for "no text". This check tells the two apart.
        EXPECT_EQ(got.isNull(), expected.isNull()) << mode.name << " " << row.property;
    }
    // These properties have no text in any of the four modes, not even where a missing key would
    // be its own text.
    for (const char* empty : {"resolution200", "imageSpecLabel", "imageSizeLabel"})
        EXPECT_TRUE(texts.text(QString::fromLatin1(empty)).isNull()) << empty;
    EXPECT_TRUE(texts.resolution200().isNull());
    // An unknown property name gives null and is not echoed back, unlike a missing key under the
    // platform's choice.
    EXPECT_TRUE(texts.text(u"noSuchProperty").isNull());
}

// "en" appears with both flags so that the same gap shows both results: "Scan" is null in
// EnglishDictionary and "Scan" in PlatformEnglish. The generator at the end replaces the numeric
// suffix with the mode's name.
INSTANTIATE_TEST_SUITE_P(Modes, KeyTable,
                         ::testing::Values(Mode{"RussianDictionary", "ru", true},
                                           Mode{"EnglishDictionary", "en", true},
                                           Mode{"PlatformChinese", "zh-Hans", false},
                                           Mode{"PlatformEnglish", "en", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// Compares the class's own table with kRows entry by entry, so a property that is added, dropped,
// moved or given another key or lookup shows up here even if its text happens to be right.
TEST(KeyTable, TheClassTableMatchesInOrder)
{
    const auto& table = VXQD7176_MainWindowLocalize::textTable();
    // Has to be an ASSERT: the loop below reads up to table[std::size(kRows)] and would run past
    // the end of a shorter table. The sum is the title, 143 rows and three further entries.
    ASSERT_EQ(table.size(), 1 + std::size(kRows) + 3); // 147 texts
    EXPECT_STREQ(table.front().property, "mainWindowTitle");
    // The title takes index 0 of the class table, so row i is found at i + 1.
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        // Compares characters; EXPECT_EQ on two const char pointers would compare addresses.
        EXPECT_STREQ(table[i + 1].property, kRows[i].property) << i;
        EXPECT_STREQ(table[i + 1].key, kRows[i].key) << i;
        EXPECT_EQ(table[i + 1].lookup, kRows[i].lookup) << i;
    }
}

// Repeats the main fallbacks with literal results, so that they do not depend on the expectation
// worked out in the parameterized test.
TEST(KeyTable, SpotChecksOfTheFallbacks)
{
    const MapTextLookup ru(kTestTables.at("ru"), true);
    const VXQD7176_MainWindowLocalize texts(ru);
    EXPECT_EQ(texts.autoCropLable(), "Auto Crop"); // localString: the key
    EXPECT_TRUE(texts.helpButtonTitle().isNull()); // CopyLocalizedString: no text
    EXPECT_EQ(texts.okButtonTitle(), "ОК");

    // Without a dictionary (French, say) a missing key is its own text for both.
    const MapTextLookup platform(kTestTables.at("en"), false);
    // Without a dictionary the two lookups cannot be told apart by a missing key; the next line
    // gets the same answer through the other one.
    EXPECT_EQ(platform.copyLocalizedString("Clear Tool"), "Clear Tool");
    EXPECT_EQ(platform.localString("Clear Tool"), "Clear Tool");
    // A text in the table wins over the fallback.
    EXPECT_EQ(platform.copyLocalizedString("Help"), "Help (en)");

    // Nothing installed: every key is its own text.
    EXPECT_EQ(DataSourceTexts()->copyLocalizedString("Help"), "Help");
}

// Pins the lengths of the lists and some entries by index. The small English table has just four
// texts, so the lengths must not depend on the keys being found.
TEST(KeyTable, Lists)
{
    const MapTextLookup en(kTestTables.at("en"), true);
    const VXQD7176_MainWindowLocalize texts(en);
    EXPECT_EQ(texts.arrayScanSize().size(), 27);
    // Fixes the position as well as the text: an entry inserted in front of index 2 or 24 moves
    // these and fails the test.
    EXPECT_EQ(texts.arrayScanSize().at(2), "A3");
    EXPECT_EQ(texts.arrayScanSize().at(24), "Auto ADF Size");
    EXPECT_EQ(texts.arrayResolution().size(), 11);
    // "dpi" is also what the small table gives for "ResolutionUnit".
    EXPECT_EQ(texts.arrayResolution().at(0), "75 dpi");
    EXPECT_EQ(texts.arrayResolution().at(10), "19200 dpi");
    EXPECT_TRUE(texts.arrayScanSize_adf().isEmpty());
    EXPECT_EQ(texts.arrayScanSource().size(), 5);
    EXPECT_EQ(texts.arrayScanSource().at(3), "Auto Document Feeder(Manual Duplex)");
    EXPECT_EQ(texts.arrayColorMode().size(), 4);
    // None of the four is in the small table, and the dictionary flag is set, so each can only
    // appear as its own key, which is the LocalString fallback. Under CopyLocalized they would be
    // null.
    EXPECT_EQ(texts.arrayImageText(), QStringList({"None", "Text", "Text and Image", "Image"}));
    EXPECT_EQ(texts.arrayUnit().size(), 3);
    EXPECT_EQ(texts.arrayDescreen().size(), 2);
    EXPECT_EQ(texts.arrayFadecorrect().size(), 4);
    EXPECT_EQ(texts.arrayRotation().size(), 4);
    EXPECT_EQ(texts.arrayChannel().size(), 4);
    EXPECT_EQ(texts.arrayToneCurve().size(), 5);
    // Lists can be fetched by name too; an unknown name gives an empty list.
    EXPECT_EQ(texts.list(u"arrayToneCurve"), texts.arrayToneCurve());
    EXPECT_TRUE(texts.list(u"arrayNothing").isEmpty());

    // Takes the same kind of lookup as the main window's class. Its keys are missing from the
    // small table, and with a dictionary the result is no text rather than the key.
    const VXQD7176_ScanProgressLocalize progress(en);
    EXPECT_EQ(progress.scanProgressTitle(), QString()); // not in the small table
    EXPECT_EQ(progress.cancelButtonTitle(), QString());
}

// Both rules take a language code that may carry a region, as in "ar-EG" or "de-DE".
TEST(LanguageRules, RightToLeftAndComma)
{
    for (const char* l : {"ar", "ar-EG", "he", "he-IL"})
        EXPECT_TRUE(IsRightToLeftLanguage(l)) << l;
    for (const char* l : {"en", "fa", "zh-Hans"})
        EXPECT_FALSE(IsRightToLeftLanguage(l)) << l;
    // The region may follow a hyphen or an underscore: "de-DE" and "fr_CA" get the comma just like
    // "de" and "fr".
    for (const char* l : {"fr", "it", "nb", "sv", "de", "tr", "pl", "de-DE", "fr_CA"})
        EXPECT_EQ(DecimalCharacter(QString::fromLatin1(l)), QLatin1Char(',')) << l;
    // "french" begins with "fr" but gets the point, so the language part must match as a whole and
    // not as a prefix.
    for (const char* l : {"en", "es", "ru", "nl", "french"})
        EXPECT_EQ(DecimalCharacter(QString::fromLatin1(l)), QLatin1Char('.')) << l;
}

// The keys the facade's messages, the progress, port, turn-over and detail windows and the
// scan window use,
// besides the scan window's text properties and lists.
const char* const kMoreKeys[] = {"ERROR_INTERNAL",
                                 "WARMING_UP",
                                 "MFP_IN_USE",
                                 "OPEN_DEVICE_FAIL",
                                 "POWER_OFF",
                                 "PAPER_JAM",
                                 "PAPER_EMPTY",
                                 "NET_INTRP",
                                 "USB_INTRP",
                                 "TIMEOUT",
                                 "ACCESS_ERROR",
                                 "DRIVER_ERROR",
                                 "BUTTON_SCAN",
                                 "OUT_OF_MEMERY",
                                 "ADF_COVER_UP",
                                 "IMAGE_TOO_LARGE",
                                 "ADF_NOT_CONNECTED",
                                 "NETWORK_OFF",
                                 "Panelscan Canceled",
                                 "unsupport paper size",
                                 "FB cover open",
                                 "Unsupport ADF",
                                 "Scanner Not Ready",
                                 "SCAN BE DISABLE",
                                 "MISS PICK",
                                 "MESSAGE_TITLE",
                                 "Page",
                                 "Image Size",
                                 "Image Space",
                                 "Inches",
                                 "Orientation",
                                 "Orientation Up",
                                 "Orientation Left",
                                 "Blank Page",
                                 "Fill Hole",
                                 "Remove Background",
                                 "Halftone",
                                 "USB_TO_USE",
                                 "NETWORK_AUTO_SEARCH",
                                 "MANUAL_INPUT",
                                 "REFRESH",
                                 "NETWORK_SEARCHING",
                                 "next",
                                 "turn over the IDCard"};

// Collects every key the windows use and holds each shipped table against that set in both
// directions: no key without a text, and no text without a key.
TEST(ShippedTables, EveryLanguageHasEveryKey)
{
    // The folder comes from a macro set at build time, which must be a string literal. If it does
    // not exist the list is empty and the loop over the folders checks nothing; the named
    // languages below catch that.
    const QStringList folders = QDir(QStringLiteral(VX_TWAIN_STRINGS_DIR))
                                    .entryList({"*.lproj"}, QDir::Dirs | QDir::NoDotAndDotDot);
    // English, simplified Chinese for the platform's choice, and the 14
    // languages the data source chooses a table of their own for.
    for (const char* code : {"English", "zh-Hans", "tr", "ru", "ar", "he", "ro", "bg", "th", "es",
                             "vi", "pt", "uk", "cs", "el", "hu"})
        EXPECT_TRUE(folders.contains(QString::fromLatin1(code) + ".lproj")) << code;

    QStringList keys;
    for (const Row& row : kRows)
        keys << QString::fromUtf8(row.key);
    // Keys that the lists use, which need not belong to a property in kRows.
    for (const char* k : VXQD7176_MainWindowLocalize::listKeys())
        keys << QString::fromUtf8(k);
    for (const char* k : kMoreKeys)
        keys << QString::fromUtf8(k);
    // Needed for the count at the end of the loop: a key such as "On" or "POWER_OFF" is gathered
    // more than once but stands in a table once.
    keys.removeDuplicates();
    // Goes over the folders found, not the languages named above, so a newly added language is
    // held to the same rule.
    for (const QString& folder : folders) {
        // Cuts off ".lproj", which is six characters: "zh-Hans.lproj" becomes "zh-Hans".
        const QString code = folder.chopped(6);
        // The English folder is named by the language's name while its table is asked for as "en".
        // The dictionary fallback matters: if a missing key came back as its own text, the check
        // for emptiness could not notice it.
        const MapTextLookup table =
            testing::ShippedTable(code == "English" ? QStringLiteral("en") : code, true);
        for (const QString& key : keys)
            EXPECT_FALSE(table.copyLocalizedString(key).isEmpty())
                << code.toStdString() << ": " << key.toStdString();
        // Every key was found above, so equal counts mean the table has no others. A text added to
        // the tables therefore needs its key in kRows, listKeys() or kMoreKeys.
        EXPECT_EQ(table.texts().size(), keys.size()) << code.toStdString(); // and nothing else
    }
    // Read back through the bundle's parser: markup and quotes survive.
    const MapTextLookup en = testing::ShippedTable("en", true);
    EXPECT_EQ(en.copyLocalizedString("Black & White"), "Black & White");
    // Covers the apostrophe, as the line before covers the ampersand.
    EXPECT_EQ(en.copyLocalizedString("BUTTON_SCAN"),
              "A scan was started from the scanner's panel.");
    EXPECT_EQ(testing::ShippedTable("zh-Hans", true).copyLocalizedString("OK"), "确定");
}

} // namespace
} // namespace vx::twain
