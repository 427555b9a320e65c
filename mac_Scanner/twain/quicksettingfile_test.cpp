// The quick settings' file: entries written and read back through libplist,
// the checks on what is read, the special names in every language, and the
// way the scan window reads the texts.
#include "mac_Scanner/twain/quicksettingfile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "mac_Scanner/twain/settingkeys.h"
#include "mac_Scanner/twain/twaintest_util.h"

namespace {

// Reads in binary mode so the checks see the exact bytes on disk. A file that cannot be opened
// gives "", which makes the caller's text checks fail.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A value of every field that differs from the factory values.
QuickSettingValues Changed()
{
    // Each text set below has to lie inside the range QuickSettingData::entry accepts. One outside
    // it would come back as the factory's text and break the round trip.
    QuickSettingValues v = FactoryQuickSettingValues(defaultDeviceInfo(), false, 0, 0, 100, 200);
    v.portType = 2;
    v.portIP = "scanner.example";
    v.portBonjourIP = "fe80::1%en0";
    v.scanSourceIndex_Str = "1";
    v.colorModeIndex_Str = "1";
    v.resolutionIndex_Str = "5";
    // 26 is the custom size, the last index accepted; 27 is refused in the cases further down. It
    // goes with the custom area set at the end.
    v.scanSizeIndex_Str = "26";
    v.desreenIndex_Str = "0";
    v.fadeIndex_Str = "2";
    v.rotationIndex_Str = "3";
    // The gray channel is held under two names, so both fields get the same text here, as they do
    // for contrast and tone below.
    v.masterBrightness_Str = v.brightness_Str = "-20";
    v.redBrightness_Str = "5";
    v.greenBrightness_Str = "6";
    v.blueBrightness_Str = "7";
    v.channelBrightness_Str = "2";
    v.masterContrast_Str = v.contrast_Str = "30";
    v.redContrast_Str = "-1";
    v.greenContrast_Str = "-2";
    v.blueContrast_Str = "-3";
    v.masterToneCurve_Str = v.tone_Str = "4";
    v.redToneCurve_Str = "1";
    v.greenToneCurve_Str = "2";
    v.blueToneCurve_Str = "3";
    v.channelTone_Str = "3";
    v.gamma_Str = "2.200000";
    v.threshold_Str = "200";
    // The writer puts "0" here whatever the field holds, so any other text could not come back
    // equal.
    v.histogram_Str = "0";
    v.channelHistogram_Str = "1";
    v.colorCorrection_Str = "3";
    v.orientationIndex_Str = "1";
    v.autoDeskew_Str = v.autoCrop_Str = v.denoise_Str = v.sideToSideScan_Str =
        v.removeBackground_Str = "1";
    v.topPixelToFill_Str = "3.100000";
    // 50 and, on the next line, 2.5 are the two ends of the allowed fill range, so the round trip
    // also shows that both limits are accepted.
    v.bottomPixelToFill_Str = "50.000000";
    v.leftPixelToFill_Str = "2.500000";
    v.rightPixelToFill_Str = "10.500000";
    // These numbers are exact in binary and need at most three decimals, so the six-decimal text
    // gives back the same double. A value such as 1/3 would lose digits on the way.
    v.originX = 12.5;
    v.originY = 7.25;
    v.sizeWidth = 100.125;
    v.sizeHeight = 90;
    return v;
}

// Gives each test a file path below the base class's m_root and a set of factory values to fall
// back on. The path is put together on each call, so nothing here depends on when m_root gets its
// value.
class QuickSettingFile : public twaintest::PrivateRoot
{
protected:
    std::string Path() const { return m_root + "/com.varnix.twain.qd7176.plist"; }
    // The 1 by 1 area differs from the 100.125 by 90 of Changed(), so a fallback to the factory
    // area cannot pass for the stored one.
    const QuickSettingValues m_factory =
        FactoryQuickSettingValues(defaultDeviceInfo(), false, 0, 0, 1, 1);
};

TEST_F(QuickSettingFile, AnEntryComesBackAsItWasWrittenInTheFileItself)
{
    QuickSettingData data;
    data.setCurrentChoose("Mine");
    data.setEntry("Mine", Changed());
    ASSERT_TRUE(data.Write(Path()));

    // XML on disk, private to the user, every leaf a string.
    const std::string xml = ReadAll(Path());
    // Searching backwards from position 0 can match only at the very start, so this tests that the
    // file begins with the XML declaration.
    EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
    EXPECT_NE(xml.find("<key>SideToSideScan</key>"), std::string::npos);
    // portType is an integer in the struct, yet it too has to be written as a string node.
    EXPECT_EQ(xml.find("<integer>"), std::string::npos);
    struct stat st
    {};
    ASSERT_EQ(::stat(Path().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group and others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const QuickSettingData back = QuickSettingData::Read(Path());
    EXPECT_EQ(back.currentChoose(), "Mine");
    // The factory values stand in for texts that fail their check. Here none should, so one
    // factory text in the result would make the comparison below fail.
    const auto entry = back.entry("Mine", m_factory);
    ASSERT_TRUE(entry);
    EXPECT_TRUE(*entry == Changed());
    // The same texts sit in the nested dictionaries the file's readers know.
    plist_t set =
        vx::twain::PlistDictItem(vx::twain::PlistDictItem(back.root(), "Mine"), pList_SourceSet);
    // Gamma is stored twice, inside its own dictionary and directly in "SourceSet", and both
    // copies must agree. The nodes looked up here belong to the tree that back owns, so back must
    // outlive them.
    EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(
                  vx::twain::PlistDictItem(set, pList_GammaThreshold), pList_Gamma)),
              "2.200000");
    EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(set, pList_Gamma)), "2.200000");
    EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(set, pList_Brightness)), "-20");
    EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(
                  vx::twain::PlistDictItem(set, pList_PortSetting), pList_PortType)),
              "2");
}

TEST_F(QuickSettingFile, HistogramIsWrittenAsZeroWhateverTheWindowHeld)
{
    QuickSettingValues v = Changed();
    v.histogram_Str = "140737488355328"; // an address an old file may hold
    QuickSettingData data;
    data.setEntry(kUntitledKey, v);
    // Looks at the tree in memory, with no Write before it, so the zero has to come from building
    // the entry and not from saving the file.
    plist_t set = vx::twain::PlistDictItem(vx::twain::PlistDictItem(data.root(), kUntitledKey),
                                           pList_SourceSet);
    EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(set, pList_Histogram)), "0");
}

TEST_F(QuickSettingFile, KeysKeepTheirOrderAndReplacingAnEntryKeepsItsPlace)
{
    QuickSettingData data;
    data.setCurrentChoose("B");
    data.setEntry(kUntitledKey, m_factory);
    data.setEntry("B", Changed());
    data.setEntry("A", Changed());
    // Second write of "B": the new value must take the old one's place. Removing and adding it
    // again would move "B" behind "A".
    data.setEntry("B", m_factory);
    EXPECT_EQ(data.keys(), (std::vector<std::string>{"CurrentChoose", kUntitledKey, "B", "A"}));
    data.removeEntry("B");
    data.removeEntry("CurrentChoose"); // not an entry: stays
    // Removing a name that is not there leaves the keys as they are.
    data.removeEntry("none");
    EXPECT_EQ(data.keys(), (std::vector<std::string>{"CurrentChoose", kUntitledKey, "A"}));
    // "CurrentChoose" is listed by keys() but is not an entry, so code that walks the keys has to
    // tell the two apart.
    EXPECT_FALSE(data.hasEntry("CurrentChoose"));
    ASSERT_TRUE(data.Write(Path()));
    EXPECT_EQ(QuickSettingData::Read(Path()).keys(), data.keys());
}

TEST_F(QuickSettingFile, AMissingOrForeignFileReadsAsEmpty)
{
    // Four inputs give the same empty result: no file, text that is no property list, a valid list
    // with the wrong top level, and a file of zero length.
    EXPECT_TRUE(QuickSettingData::Read(Path()).empty());
    twaintest::WriteFile(Path(), "not a property list");
    EXPECT_TRUE(QuickSettingData::Read(Path()).empty());
    // This one parses without error, but its root is an array. Only a check of the root's type,
    // after parsing, turns it away.
    twaintest::WriteFile(Path(), "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
    EXPECT_TRUE(QuickSettingData::Read(Path()).empty());
    twaintest::WriteFile(Path(), "");
    EXPECT_TRUE(QuickSettingData::Read(Path()).empty());
}

// An entry written by hand or by another program: one key changed in
// "SourceSet" (path "a/b" for nested keys).
plist_t EntryWith(const std::string& path, plist_t value)
{
    // release() gives up ownership, so the returned tree belongs to the caller. The tests hand it
    // on to plist_dict_set_item, which makes it part of the data's own tree.
    plist_t entry = static_cast<plist_t>(MakeQuickSettingEntry(Changed()).release());
    plist_t dict = vx::twain::PlistDictItem(entry, pList_SourceSet);
    std::string key = path;
    // Splits at the first slash, one level deep: "GammaThreshold/Threshold" changes "Threshold"
    // inside "GammaThreshold", while "Resolution" has no slash and is changed in "SourceSet"
    // itself.
    if (const auto slash = path.find('/'); slash != std::string::npos) {
        dict = vx::twain::PlistDictItem(dict, path.substr(0, slash));
        key = path.substr(slash + 1);
    }
    // The dictionary takes ownership of the value and replaces the text Changed() put there. A
    // null value removes the key, which is how the missing-key cases are made.
    if (value)
        plist_dict_set_item(dict, key.c_str(), value);
    else
        plist_dict_remove_item(dict, key.c_str());
    return entry;
}

// One row of the range checks: a single key of an otherwise valid entry is changed, and one field
// of the result is compared. The member pointer lets the same test body pick that field from both
// the entry read and the factory values.
struct CheckCase
{
    // Becomes part of the test's name, so it must be unique in the list and hold only letters,
    // digits or underscores.
    const char* name;
    const char* key;
    const char* text;                       // null: the key is removed
    std::string QuickSettingValues::*field; // the reference text read
    const char* expected;                   // null: the factory value
};

// Adds the parameter to the fixture through WithParamInterface, because TestWithParam would bring
// in a second Test base class beside the one the fixture already has.
class EntryChecks : public QuickSettingFile, public ::testing::WithParamInterface<CheckCase>
{};

TEST_P(EntryChecks, ReadValuesOutsideTheirRangeFallBackToFactory)
{
    const CheckCase& c = GetParam();
    QuickSettingData data;
    // Puts the entry straight into the tree, past setEntry, so the text reaches the reading side
    // just as a foreign file would hold it.
    plist_dict_set_item(data.root(), "E",
                        EntryWith(c.key, c.text ? plist_new_string(c.text) : nullptr));
    const auto entry = data.entry("E", m_factory);
    ASSERT_TRUE(entry);
    // Null and "" mean different things in expected: null asks for the factory's text, "" asks for
    // an empty text, as a missing key gives.
    EXPECT_EQ((*entry).*c.field, c.expected ? std::string(c.expected) : m_factory.*c.field);
}

// Several rows sit on either side of a limit: source "4" is kept and "5" refused, resolution "10"
// is kept and "11" refused. Others cover texts that are no whole number ("1.5", "colour"), one too
// large for an int, and " 5 ", which passes and keeps its blanks. When a list grows, its limit
// rows have to move with it.
INSTANTIATE_TEST_SUITE_P(
    Texts, EntryChecks,
    ::testing::Values(CheckCase{"SourcePastAutomatic", "ScanSource", "5",
                                &QuickSettingValues::scanSourceIndex_Str, nullptr},
                      CheckCase{"SourceNegative", "ScanSource", "-1",
                                &QuickSettingValues::scanSourceIndex_Str, nullptr},
                      CheckCase{"SourceAutomaticKept", "ScanSource", "4",
                                &QuickSettingValues::scanSourceIndex_Str, "4"},
                      CheckCase{"ColourModeWord", "ColorMode", "colour",
                                &QuickSettingValues::colorModeIndex_Str, nullptr},
                      CheckCase{"ResolutionPastTable", "Resolution", "11",
                                &QuickSettingValues::resolutionIndex_Str, nullptr},
                      CheckCase{"ResolutionLastKept", "Resolution", "10",
                                &QuickSettingValues::resolutionIndex_Str, "10"},
                      CheckCase{"ScanSizePastCustom", "ScanSize", "27",
                                &QuickSettingValues::scanSizeIndex_Str, nullptr},
                      CheckCase{"ScanSizeHuge", "ScanSize", "99999999999999999999",
                                &QuickSettingValues::scanSizeIndex_Str, nullptr},
                      CheckCase{"FadePastHigh", "Fade", "4", &QuickSettingValues::fadeIndex_Str,
                                nullptr},
                      CheckCase{"RotationHalf", "Rotation", "1.5",
                                &QuickSettingValues::rotationIndex_Str, nullptr},
                      CheckCase{"MissingChannelsStayEmpty", "BrightnessContrast/Brightness",
                                nullptr, &QuickSettingValues::masterBrightness_Str, ""},
                      CheckCase{"TonePresetPastNegative", "ToneCurve/Master", "5",
                                &QuickSettingValues::masterToneCurve_Str, nullptr},
                      CheckCase{"ToneChannelPastBlue", "ToneCurve/channelTone", "4",
                                &QuickSettingValues::channelTone_Str, nullptr},
                      CheckCase{"HistogramChannelPastBlue", "channelHistogram", "9",
                                &QuickSettingValues::channelHistogram_Str, nullptr},
                      CheckCase{"BrightnessPast100", "Brightness", "101",
                                &QuickSettingValues::brightness_Str, nullptr},
                      CheckCase{"ThresholdPast255", "GammaThreshold/Threshold", "256",
                                &QuickSettingValues::threshold_Str, nullptr},
                      CheckCase{"GammaPastLimit", "GammaThreshold/Gamma", "12.0",
                                &QuickSettingValues::gamma_Str, nullptr},
                      CheckCase{"GammaNotANumber", "GammaThreshold/Gamma", "nan",
                                &QuickSettingValues::gamma_Str, nullptr},
                      CheckCase{"FillBelowLimit", "edgeWithe/topPixelToFill", "1.0",
                                &QuickSettingValues::topPixelToFill_Str, nullptr},
                      CheckCase{"OrientationPastLeft", "otherDic/orientationIndex", "2",
                                &QuickSettingValues::orientationIndex_Str, nullptr},
                      CheckCase{"ColourCorrectionZeroKept", "otherDic/colorCorrection", "0",
                                &QuickSettingValues::colorCorrection_Str, "0"},
                      CheckCase{"MissingKeyStaysEmpty", "ColorMode", nullptr,
                                &QuickSettingValues::colorModeIndex_Str, ""},
                      CheckCase{"BlanksAroundANumberKept", "Resolution", " 5 ",
                                &QuickSettingValues::resolutionIndex_Str, " 5 "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QuickSettingFile, NumbersStoredAsNumbersReadAsTheirText)
{
    QuickSettingData data;
    // An integer node instead of a string: it is turned into the text "6" and then accepted like
    // any other index.
    plist_dict_set_item(data.root(), "E", EntryWith("Resolution", plist_new_uint(6)));
    const auto entry = data.entry("E", m_factory);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->resolutionIndex_Str, "6");
}

TEST_F(QuickSettingFile, ABadPortTypeTakesTheFactoryPortAndLongAddressesAreCut)
{
    QuickSettingData data;
    plist_t entry = EntryWith("PortSetting/PortType", plist_new_string("7"));
    plist_dict_set_item(data.root(), "E", entry);
    const auto bad = data.entry("E", m_factory);
    ASSERT_TRUE(bad);
    // Type 7 is outside 0 to 2, and the port falls back as a whole: the valid address
    // "scanner.example" in the same entry is dropped as well, since it belonged to the refused
    // type.
    EXPECT_EQ(bad->portType, 0);
    EXPECT_EQ(bad->portIP, "");

    QuickSettingValues v = Changed();
    // The port type stays valid here, so the address is shortened and not replaced: 300 characters
    // go in and the first lookup gives 127. A fallback would have given the factory's empty text.
    v.portIP = std::string(300, 'a');
    data.setEntry("Long", v);
    const auto cut = data.entry("Long", m_factory);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->portIP.size(), 127u);
}

TEST_F(QuickSettingFile, ANegativeOrUnreadableAreaTakesTheFactoryArea)
{
    // Four different numbers, so each field of the result shows whether it came from the factory
    // area.
    const QuickSettingValues f =
        FactoryQuickSettingValues(defaultDeviceInfo(), false, 1, 2, 30, 40);
    QuickSettingData data;
    plist_dict_set_item(data.root(), "E",
                        EntryWith("ScanRectArea/SizeWidth", plist_new_string("-5")));
    const auto entry = data.entry("E", f);
    ASSERT_TRUE(entry);
    // Only the width was bad, but the stored origin 12.5 is given up too. The area is taken or
    // refused as one, so a stored origin is not combined with a factory size.
    EXPECT_EQ(entry->originX, 1);
    EXPECT_EQ(entry->sizeWidth, 30);
    EXPECT_EQ(entry->sizeHeight, 40);
}

TEST(QuickSettingFactory, FirstRunTakesTheDevicesPaperAndGamma)
{
    const QuickSettingValues first =
        FactoryQuickSettingValues(defaultDeviceInfo(), true, 0, 0, 595, 842);
    // The expected size is asked of the device table, not written out, so the test follows a
    // change of the device's default paper.
    EXPECT_EQ(first.scanSizeIndex_Str,
              std::to_string(vendor_default_papersize(defaultDeviceInfo())));
    // The device function gives gamma as a whole number: 10 stands for 1.0, and any other value
    // leads to 1.8.
    EXPECT_EQ(first.gamma_Str,
              vendor_default_gamma(defaultDeviceInfo()) == 10 ? "1.000000" : "1.800000");
    EXPECT_EQ(first.threshold_Str, "72");
    EXPECT_EQ(first.colorModeIndex_Str, "2");
    EXPECT_EQ(first.resolutionIndex_Str, "4");
    EXPECT_EQ(first.desreenIndex_Str, "1");
    EXPECT_EQ(first.channelTone_Str, "0");
    EXPECT_EQ(first.colorCorrection_Str, "2");
    EXPECT_EQ(first.topPixelToFill_Str, "2.500000");
    EXPECT_EQ(first.sizeHeight, 842);
    // Same device and area, only firstRun is false: the paper is now A4, index "1", whatever the
    // device's default.
    const QuickSettingValues later =
        FactoryQuickSettingValues(defaultDeviceInfo(), false, 0, 0, 595, 842);
    EXPECT_EQ(later.scanSizeIndex_Str, "1");
}

TEST(QuickSettingNamesTest, EveryLanguagesNamesCountAndExtrasJoinThem)
{
    // One extra name for each list, joined to the built-in names of this object.
    const QuickSettingNames names({"Без имени"}, {"Default All"});
    for (const char* untitled : {"未命名", "Untitled", "Sans titre", "ไม่มีชื่อ", "Без имени"})
        EXPECT_TRUE(names.isUntitled(untitled)) << untitled;
    for (const char* factory :
         {"Factory Settings", "出厂设置", "Werkseinstellungen", "Default All"})
        EXPECT_TRUE(names.isFactory(factory)) << factory;
    EXPECT_FALSE(names.isUntitled("untitled")); // case matters
    EXPECT_FALSE(names.isUntitled(""));
    EXPECT_FALSE(names.isFactory("Untitled"));
    // A second object made without extras does not know "Default All", so extras stay with the
    // object they were given to.
    EXPECT_FALSE(QuickSettingNames().isFactory("Default All"));
}

TEST(QuickSettingTexts, ReadTheWayTheWindowReadsThem)
{
    // One text with the three values it must give when read as integer, real and boolean.
    struct Case
    {
        const char* text;
        int i;
        double d;
        bool b;
    };
    // Reading stops at the first character that does not fit: " -3x" gives -3, and "1e3" gives 1
    // because exponents are not read. "-0.5" is 0 as an integer and false as a boolean, while
    // "007" is true since its leading zeros are passed over. The last row is too large for an int
    // and stops at INT32_MAX, but the real keeps its value.
    const Case cases[] = {
        {"", 0, 0, false},
        {"12", 12, 12, true},
        {" -3x", -3, -3, true},
        {"2.500000", 2, 2.5, true},
        {"+7", 7, 7, true},
        {"YES", 0, 0, true},
        {"no", 0, 0, false},
        {"007", 7, 7, true},
        {"true", 0, 0, true},
        {"abc", 0, 0, false},
        {"1e3", 1, 1, true},
        {"-0.5", 0, -0.5, false},
        {"99999999999", INT32_MAX, 99999999999.0, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuickInt(c.text), c.i) << c.text;
        EXPECT_DOUBLE_EQ(QuickDouble(c.text), c.d) << c.text;
        EXPECT_EQ(QuickBool(c.text), c.b) << c.text;
    }
    // The argument's type picks the form: a double gets six decimals, an int none. 1.86 has no
    // exact binary form, but rounding to six decimals gives the expected text.
    EXPECT_EQ(QuickText(2.5), "2.500000");
    EXPECT_EQ(QuickText(1.86), "1.860000");
    EXPECT_EQ(QuickText(-4), "-4");
}

} // namespace
