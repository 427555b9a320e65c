// The quick settings' file: "com.varnix.twain.qd7176.plist" in the user's
// preferences folder, an XML property list always written whole and
// atomically (a new file beside it replaces it). Its top level holds
// "CurrentChoose" (the name of the entry in use) and one entry per name:
// "未命名" for the untitled entry (the last settings used without a name)
// and each saved quick setting under its own name. An entry is
// { "SourceSet": { ... } } with every leaf a text; the scan window keeps
// the same texts as its reference values (QuickSettingValues) to tell
// whether its settings still match the entry last loaded or saved.
//
// Nothing here knows a window: the scan window's quick-setting logic
// (ui/quicksetting) reads and writes entries through these functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "platform/twain/plist.h"

// The reference texts of one quick setting. Integers are "%d", reals "%f"
// (six decimals, always with a point), switches "0" or "1".
struct QuickSettingValues
{
    // "PortSetting": the connection choice the entry was saved with.
    std::int32_t portType = 0;
    std::string portIP, portBonjourIP;

    std::string scanSourceIndex_Str, colorModeIndex_Str, resolutionIndex_Str, scanSizeIndex_Str;
    std::string desreenIndex_Str, fadeIndex_Str, rotationIndex_Str;
    // "BrightnessContrast" and "ToneCurve": the channels gray (master), red,
    // green, blue and the channel chosen in each panel.
    std::string masterBrightness_Str, redBrightness_Str, greenBrightness_Str, blueBrightness_Str;
    std::string channelBrightness_Str;
    std::string masterContrast_Str, redContrast_Str, greenContrast_Str, blueContrast_Str;
    std::string masterToneCurve_Str, redToneCurve_Str, greenToneCurve_Str, blueToneCurve_Str;
    std::string channelTone_Str;
    // The gray channel again, under keys of their own.
    std::string brightness_Str, contrast_Str, tone_Str;
    std::string gamma_Str, threshold_Str;
    std::string histogram_Str; // kept for old files; always "0" when written
    std::string channelHistogram_Str;
    std::string colorCorrection_Str, orientationIndex_Str; // "otherDic"
    std::string autoDeskew_Str, autoCrop_Str, denoise_Str, sideToSideScan_Str;
    std::string removeBackground_Str;
    std::string topPixelToFill_Str, bottomPixelToFill_Str, leftPixelToFill_Str;
    std::string rightPixelToFill_Str; // millimetres
    std::string arrayScanSource_Str = "0";
    // "ScanRectArea": the custom scan area (size 26) in preview points.
    double originX = 0, originY = 0, sizeWidth = 0, sizeHeight = 0;

    bool operator==(const QuickSettingValues& other) const;
};

// The names the file and the window use for the two special entries. The
// untitled entry is stored under "未命名" whatever the language; the
// factory settings are never stored. A name "counts as" untitled or factory
// when it is one of the names these entries have in any language (so
// "CurrentChoose" written in one language is understood in another).
extern const char kUntitledKey[]; // "未命名"
class QuickSettingNames
{
public:
    // The built-in names of every language, plus the names given (the
    // tables the data source ships, the language in use).
    QuickSettingNames(std::vector<std::string> untitled = {},
                      std::vector<std::string> factory = {});
    bool isUntitled(std::string_view name) const;
    bool isFactory(std::string_view name) const;

    static const std::vector<std::string>& builtInUntitled();
    static const std::vector<std::string>& builtInFactory();

private:
    std::vector<std::string> m_untitled, m_factory;
};

// The values of a new file's untitled entry and of the factory settings:
// colour, 300 dpi, the device's default paper size (firstRun) or A4 (index
// "1"), descreen on, fills 2.5 mm, gamma 1.0 or 1.8 by the device's default,
// threshold 72, everything else 0; the custom area and the port as given.
QuickSettingValues FactoryQuickSettingValues(const Struct_DeviceInfo* device, bool firstRun,
                                             double originX, double originY, double width,
                                             double height);

// Texts as the file keeps them.
std::string QuickText(int value);    // "%d"
std::string QuickText(double value); // "%f", with a point in every locale
// Their values the way the scan window reads a text: leading blanks, a sign
// and the digits that follow; "" and other texts are 0 (booleans: true for
// a first digit 1 to 9 or a first letter Y or T, in either case).
int QuickInt(std::string_view text);
double QuickDouble(std::string_view text);
bool QuickBool(std::string_view text);

// The file's contents in memory, keys in the file's order (new names are
// added at the end). Owns its tree.
class QuickSettingData
{
public:
    QuickSettingData();

    // The file's dictionary; an empty one when the file is missing, cannot be
    // read or does not hold a dictionary.
    static QuickSettingData Read(const std::string& path);
    // Writes the whole dictionary atomically; false when it could not.
    bool Write(const std::string& path) const;

    bool empty() const;
    std::vector<std::string> keys() const;
    // "CurrentChoose" as text ("" when missing).
    std::string currentChoose() const;
    void setCurrentChoose(const std::string& name);
    bool hasEntry(const std::string& name) const;
    // The entry's reference texts, each value checked: a text that is not a
    // number in its range (an index outside its list, a fill outside 2.5 to
    // 50 mm, a port type other than 0 to 2) takes the factory value given; a
    // missing key gives "" (read as 0), as files written without it expect.
    // Nothing when there is no such entry.
    std::optional<QuickSettingValues> entry(const std::string& name,
                                            const QuickSettingValues& factory) const;
    void setEntry(const std::string& name, const QuickSettingValues& values);
    void removeEntry(const std::string& name);

    plist_t root() const { return m_root.get(); }

private:
    vx::twain::PlistPtr m_root;
};

// The entry's dictionary ({ "SourceSet": ... }) and the texts read back from
// one (unchecked; QuickSettingData::entry checks them).
vx::twain::PlistPtr MakeQuickSettingEntry(const QuickSettingValues& values);
QuickSettingValues ParseQuickSettingEntry(plist_t entry);
// Replaces every text that is out of its range by the factory's.
QuickSettingValues CheckedQuickSettingValues(QuickSettingValues values,
                                             const QuickSettingValues& factory);
