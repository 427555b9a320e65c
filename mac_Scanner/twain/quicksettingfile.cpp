/*
 * Turns quick settings into property list entries and back, and keeps the named entries of one
 * file. On the way in, Read loads the root dictionary, and entry() parses the dictionary under a
 * name and checks each value against limits, taking factory values for bad ones. On the way out,
 * setEntry builds a dictionary from the values and Write stores the root. Values travel mostly as
 * texts, where "" means a missing key; the Quick functions turn them into numbers. The root also
 * holds the name of the current choice, which is not an entry.
 */
#include "mac_Scanner/twain/quicksettingfile.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <type_traits>

#include "mac_Scanner/twain/settingkeys.h"

using vx::twain::PlistPtr;

const char kUntitledKey[] = "未命名";

namespace {

// The names are listed in many languages so that a setting named under one language is still
// recognised under another. Contains stops at the first match, so the repeated 未命名 changes no
// answer.
const std::vector<std::string> kUntitledNames = {
    "未命名",       "Untitled",   "Без названия", "غير مسمى",    "Sin título", "Sans titre",
    "Senza titolo", "Uten navn",  "Namnlös",      "無題",        "未命名",     "Unbenannt",
    "Başlıksız",    "Brak nazwy", "ללא כותרת",    "Não nomeado", "Fără titlu", "ไม่มีชื่อ"};
const std::vector<std::string> kFactoryNames = {"出厂设置",
                                                "Factory Settings",
                                                "Заводские настройки",
                                                "الإعدادات الافتراضية",
                                                "Configuración de fábrica",
                                                "Paramètres d'usine",
                                                "Impostazioni di fabbrica",
                                                "Fabrikkinnstillinger",
                                                "Fabriksinställningar",
                                                "出荷時の設定",
                                                "出廠設定",
                                                "Werkseinstellungen",
                                                "Fabrika Ayarları",
                                                "Ustawienia fabryczne",
                                                "הגדרות יצרן",
                                                "Configurações de fábrica",
                                                "การตั้งค่าเริ่มต้น"};

// Compares bytes exactly: another case, a trailing blank or another Unicode form of the same
// letters is a different name.
bool Contains(const std::vector<std::string>& names, std::string_view name)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// ---- writing ----

void Set(plist_t dict, const char* key, plist_t value) { plist_dict_set_item(dict, key, value); }

void SetText(plist_t dict, const char* key, const std::string& text)
{
    // libplist copies the text, and the dictionary takes over the new node, so neither needs
    // freeing here. The text ends at its first zero byte.
    Set(dict, key, plist_new_string(text.c_str()));
}

// The caller owns the returned dictionary until it is put into a parent with Set.
plist_t Channels(const std::string& master, const std::string& red, const std::string& green,
                 const std::string& blue)
{
    plist_t d = plist_new_dict();
    SetText(d, pList_Master, master);
    SetText(d, pList_Red, red);
    SetText(d, pList_Green, green);
    SetText(d, pList_Blue, blue);
    return d;
}

// ---- reading ----

// A leaf as text: strings as they are, numbers and booleans as their
// decimal form (files edited by hand may hold them), anything else "".
std::string Leaf(plist_t node)
{
    // A missing key arrives here as null and becomes "", which the checks below treat as missing
    // rather than wrong.
    if (!node)
        return {};
    if (const auto s = vx::twain::PlistString(node))
        return *s;
    if (const auto i = vx::twain::PlistInteger(node))
        return std::to_string(*i);
    // A real gets six decimals, so 2.0 becomes "2.000000". That suits gamma or the edge widths,
    // but an integer field refuses it in CheckInt and takes its fallback.
    if (const auto r = vx::twain::PlistReal(node))
        return QuickText(*r);
    if (const auto b = vx::twain::PlistBool(node))
        return *b ? "1" : "0";
    return {};
}

std::string Leaf(plist_t dict, const char* key)
{
    return Leaf(vx::twain::PlistDictItem(dict, key));
}

plist_t Dict(plist_t dict, const char* key)
{
    // The parser passes a null result on to further lookups without testing it, so PlistDictItem
    // has to accept a null dictionary. An item of another type counts as missing.
    plist_t node = vx::twain::PlistDictItem(dict, key);
    return node && plist_get_node_type(node) == PLIST_DICT ? node : nullptr;
}

// The four channel texts of a channel dictionary.
void ReadChannels(plist_t dict, std::string* master, std::string* red, std::string* green,
                  std::string* blue)
{
    *master = Leaf(dict, pList_Master);
    *red = Leaf(dict, pList_Red);
    *green = Leaf(dict, pList_Green);
    *blue = Leaf(dict, pList_Blue);
}

// ---- checking ----

// The whole text is a number of that type (blanks around it and a leading
// "+" allowed; a real number must be finite).
template <typename T> std::optional<T> WholeNumber(std::string_view text)
{
    // The cast is needed because isspace is undefined for negative char values, which bytes of
    // UTF-8 text can be.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    // from_chars takes a minus sign but refuses a plus.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    T value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must reach the end of the text: "12" passes, while "12abc", "1.5" read as an
    // integer and a text of blanks do not.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if constexpr (std::is_floating_point_v<T>) {
        // from_chars also accepts "inf" and "nan". A NaN would slip through CheckDouble, since
        // both of its comparisons are false for NaN.
        if (!std::isfinite(value))
            return std::nullopt;
    }
    return value;
}

std::optional<long> WholeInt(std::string_view text) { return WholeNumber<long>(text); }
std::optional<double> WholeDouble(std::string_view text) { return WholeNumber<double>(text); }

// A present text that is no integer in [low, high] takes the fallback; a
// missing one ("") stays missing.
void CheckInt(std::string& text, long low, long high, const std::string& fallback)
{
    if (text.empty())
        return;
    // Both limits are allowed values. A good text is kept as written, so " 5 " keeps its blanks,
    // which QuickInt skips later.
    const auto v = WholeInt(text);
    if (!v || *v < low || *v > high)
        text = fallback;
}

void CheckDouble(std::string& text, double low, double high, const std::string& fallback)
{
    if (text.empty())
        return;
    // The same rule for reals, again with both limits allowed: "9.9" passes a limit of 9.9 and
    // "9.91" takes the fallback.
    const auto v = WholeDouble(text);
    if (!v || *v < low || *v > high)
        text = fallback;
}

// Limits of what the scan window can show.
constexpr long kSources = 4;         // 0 flatbed .. 4 automatic source
constexpr long kColorModes = 3;      // 0 black and white .. 3 automatic colour
constexpr long kResolutions = 10;    // resolution table index 0 .. 10
constexpr long kScanSizes = 26;      // paper items 0 .. 26 (custom)
constexpr long kFadeLevels = 3;      // none, low, medium, high
constexpr long kRotations = 3;       // none, 90, 270, 180
constexpr long kChannels = 3;        // gray, red, green, blue
constexpr long kToneCurves = 4;      // preset 0 .. 4
constexpr long kBrightnessMax = 100; // brightness and contrast -100 .. 100
constexpr long kThresholdMax = 255;
constexpr double kGammaMax = 9.9;
constexpr long kColorCorrections = 3; // 0 stands for the default 2
// The factory width of 2.5 lies exactly on the lower limit, so the limit has to stay inclusive.
constexpr double kFillMin = 2.5, kFillMax = 50.0;
// The highest PortType value in portchoice.h; a new type there needs a higher limit here, or
// stored entries with it lose their port.
constexpr long kPortTypes = 2;
// Has to match the limit of the same name in portchoice.h, or one side cuts addresses the other
// keeps.
constexpr std::size_t kPortTextMax = 127;

} // namespace

// Compares tuples of references, so nothing is copied. A field added to the struct must be added
// to the list too, or a change to it goes unnoticed. Texts are compared as texts: "1.8" and
// "1.800000" differ, and so do "" and "0".
bool QuickSettingValues::operator==(const QuickSettingValues& o) const
{
    const auto texts = [](const QuickSettingValues& v) {
        return std::tie(
            v.portType, v.portIP, v.portBonjourIP, v.scanSourceIndex_Str, v.colorModeIndex_Str,
            v.resolutionIndex_Str, v.scanSizeIndex_Str, v.desreenIndex_Str, v.fadeIndex_Str,
            v.rotationIndex_Str, v.masterBrightness_Str, v.redBrightness_Str, v.greenBrightness_Str,
            v.blueBrightness_Str, v.channelBrightness_Str, v.masterContrast_Str, v.redContrast_Str,
            v.greenContrast_Str, v.blueContrast_Str, v.masterToneCurve_Str, v.redToneCurve_Str,
            v.greenToneCurve_Str, v.blueToneCurve_Str, v.channelTone_Str, v.brightness_Str,
            v.contrast_Str, v.tone_Str, v.gamma_Str, v.threshold_Str, v.histogram_Str,
            v.channelHistogram_Str, v.colorCorrection_Str, v.orientationIndex_Str, v.autoDeskew_Str,
            v.autoCrop_Str, v.denoise_Str, v.sideToSideScan_Str, v.removeBackground_Str,
            v.topPixelToFill_Str, v.bottomPixelToFill_Str, v.leftPixelToFill_Str,
            v.rightPixelToFill_Str, v.arrayScanSource_Str, v.originX, v.originY, v.sizeWidth,
            v.sizeHeight);
    };
    return texts(*this) == texts(o);
}

// ---- names ----

QuickSettingNames::QuickSettingNames(std::vector<std::string> untitled,
                                     std::vector<std::string> factory)
    : m_untitled(kUntitledNames), m_factory(kFactoryNames)
{
    // Adds the caller's names to the built-in ones. Empty names are dropped, because otherwise an
    // empty name would count as untitled, and names already in the list are not added twice.
    for (auto& name : untitled)
        if (!name.empty() && !Contains(m_untitled, name))
            m_untitled.push_back(std::move(name));
    for (auto& name : factory)
        if (!name.empty() && !Contains(m_factory, name))
            m_factory.push_back(std::move(name));
}

bool QuickSettingNames::isUntitled(std::string_view name) const
{
    return Contains(m_untitled, name);
}

bool QuickSettingNames::isFactory(std::string_view name) const { return Contains(m_factory, name); }

// These two give the fixed lists, without the names a particular object received in its
// constructor.
const std::vector<std::string>& QuickSettingNames::builtInUntitled() { return kUntitledNames; }
const std::vector<std::string>& QuickSettingNames::builtInFactory() { return kFactoryNames; }

// ---- texts ----

std::string QuickText(int value) { return std::to_string(value); }

// Writes six decimals with a point whatever the locale, so 2.5 becomes "2.500000". QuickDouble and
// WholeDouble read this form back.
std::string QuickText(double value)
{
    // Very large values do not fit in fixed notation: 1e60 needs 61 digits, a point and six
    // decimals, 68 characters in all, and so becomes "0.000000".
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 6);
    if (ec != std::errc())
        return "0.000000";
    return std::string(buffer, end);
}

namespace {

// The leading number of a text as NSString reads it: blanks, a sign, digits
// (and for reals a fraction); what follows is ignored.
std::string_view NumberPrefix(std::string_view text, bool real)
{
    // For " +12.5mm" the result is "12.5" as a real and "12" as an integer. Exponents are not
    // read, so "1e3" gives "1".
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    if (real && i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i;
    }
    std::string_view number = text.substr(start, i - start);
    // from_chars would refuse the plus sign. A minus stays, and a lone "-" is left for the
    // callers' error check.
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    return number;
}

} // namespace

int QuickInt(std::string_view text)
{
    const std::string_view number = NumberPrefix(text, false);
    long long value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // On overflow from_chars leaves value at 0, so the sign has to come from the text. There is a
    // first character to look at, since only digits can overflow.
    if (ec == std::errc::result_out_of_range)
        return number.front() == '-' ? INT32_MIN : INT32_MAX;
    // No digits at all, as in "" or "abc", gives 0.
    if (ec != std::errc())
        return 0;
    // Handles numbers that fit in long long but not in int: "3000000000" becomes 2147483647.
    return int(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
}

double QuickDouble(std::string_view text)
{
    const std::string_view number = NumberPrefix(text, true);
    double value = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    (void)end;
    // A text without a number, or one too large for a double, gives 0.
    return ec == std::errc() && std::isfinite(value) ? value : 0.0;
}

// Skips blanks, one sign and leading zeros, then lets the next character decide: "1", "-1", "007"
// and "yes" are true, while "", "000", "no" and "0.5" are false.
bool QuickBool(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    while (i < text.size() && text[i] == '0')
        ++i;
    if (i >= text.size())
        return false;
    const char c = text[i];
    return (c >= '1' && c <= '9') || c == 'Y' || c == 'y' || c == 'T' || c == 't';
}

// ---- factory values ----

QuickSettingValues FactoryQuickSettingValues(const Struct_DeviceInfo* device, bool firstRun,
                                             double originX, double originY, double width,
                                             double height)
{
    QuickSettingValues v;
    // Stored as the 2 that a 0 would stand for.
    v.colorCorrection_Str = "2";
    v.orientationIndex_Str = v.arrayScanSource_Str = v.scanSourceIndex_Str = "0";
    v.colorModeIndex_Str = "2";
    v.resolutionIndex_Str = "4";
    // The device's own default paper size counts on the first run alone; later calls take item 1.
    v.scanSizeIndex_Str = firstRun ? QuickText(vendor_default_papersize(device)) : "1";
    v.desreenIndex_Str = "1";
    v.fadeIndex_Str = v.rotationIndex_Str = "0";
    // QuickText gives "2.500000", the same form a stored entry holds, so comparing the two as
    // texts works.
    v.topPixelToFill_Str = v.bottomPixelToFill_Str = v.leftPixelToFill_Str =
        v.rightPixelToFill_Str = QuickText(2.5);
    v.autoDeskew_Str = v.autoCrop_Str = v.denoise_Str = v.sideToSideScan_Str =
        v.removeBackground_Str = "0";
    // Writes through pointers into v, so a field added to this list starts at "0".
    for (std::string* s :
         {&v.histogram_Str, &v.channelHistogram_Str, &v.masterBrightness_Str, &v.redBrightness_Str,
          &v.greenBrightness_Str, &v.blueBrightness_Str, &v.masterContrast_Str, &v.redContrast_Str,
          &v.greenContrast_Str, &v.blueContrast_Str, &v.masterToneCurve_Str, &v.redToneCurve_Str,
          &v.greenToneCurve_Str, &v.blueToneCurve_Str, &v.channelBrightness_Str, &v.channelTone_Str,
          &v.brightness_Str, &v.contrast_Str, &v.tone_Str})
        *s = "0";
    // A device default of 10 gives "1.000000", and any other value gives "1.800000".
    v.gamma_Str = QuickText(vendor_default_gamma(device) == 10 ? 1.0 : 1.8);
    v.threshold_Str = "72";
    v.originX = originX;
    v.originY = originY;
    v.sizeWidth = width;
    v.sizeHeight = height;
    return v;
}

// ---- entries ----

PlistPtr MakeQuickSettingEntry(const QuickSettingValues& v)
{
    // Each group is built first and then handed to its parent with Set, which takes ownership. The
    // whole tree ends up under the one pointer returned, and readers find each value by the same
    // path in ParseQuickSettingEntry, so the two functions must change together.
    plist_t set = plist_new_dict();

    plist_t port = plist_new_dict();
    SetText(port, pList_PortType, QuickText(v.portType));
    SetText(port, pList_PortIP, v.portIP);
    SetText(port, pList_PortBonjourIP, v.portBonjourIP);
    Set(set, pList_PortSetting, port);

    plist_t bc = plist_new_dict();
    // Here the brightness key holds a dictionary of channels, while at the top level of the set
    // the same key holds a single text. The two sit in different dictionaries and do not clash.
    plist_t brightness = Channels(v.masterBrightness_Str, v.redBrightness_Str,
                                  v.greenBrightness_Str, v.blueBrightness_Str);
    // The channel number sits beside the four channel texts in the same dictionary; contrast below
    // has none of its own.
    SetText(brightness, pList_channelBrightness, v.channelBrightness_Str);
    Set(bc, pList_Brightness, brightness);
    Set(bc, pList_Contrast,
        Channels(v.masterContrast_Str, v.redContrast_Str, v.greenContrast_Str, v.blueContrast_Str));
    Set(set, pList_BrightnessContrast, bc);

    plist_t tone = Channels(v.masterToneCurve_Str, v.redToneCurve_Str, v.greenToneCurve_Str,
                            v.blueToneCurve_Str);
    SetText(tone, pList_channelTone, v.channelTone_Str);
    Set(set, pList_ToneCurve, tone);

    plist_t gt = plist_new_dict();
    SetText(gt, pList_Gamma, v.gamma_Str);
    SetText(gt, pList_Threshold, v.threshold_Str);
    Set(set, pList_GammaThreshold, gt);

    plist_t area = plist_new_dict();
    // The area is stored with six decimals. A value with more, such as 1.0 / 3, comes back
    // slightly changed and is then unequal under operator==.
    SetText(area, pList_OriginX, QuickText(v.originX));
    SetText(area, pList_OriginY, QuickText(v.originY));
    SetText(area, pList_SizeWidth, QuickText(v.sizeWidth));
    SetText(area, pList_SizeHeight, QuickText(v.sizeHeight));
    Set(set, pList_ScanRectArea, area);

    SetText(set, pList_ScanSource, v.scanSourceIndex_Str);
    SetText(set, pList_ColorMode, v.colorModeIndex_Str);
    SetText(set, pList_Resolution, v.resolutionIndex_Str);
    SetText(set, pList_ScanSize, v.scanSizeIndex_Str);
    SetText(set, pList_Desreen, v.desreenIndex_Str);
    SetText(set, pList_Fade, v.fadeIndex_Str);
    SetText(set, pList_Rotation, v.rotationIndex_Str);
    SetText(set, pList_Brightness, v.brightness_Str);
    SetText(set, pList_Contrast, v.contrast_Str);
    SetText(set, pList_Tone, v.tone_Str);
    // Written from the same field as the copy in the group above, so the two copies agree in an
    // entry made here.
    SetText(set, pList_Gamma, v.gamma_Str);
    SetText(set, pList_Threshold, v.threshold_Str);
    // The histogram record's address was once stored here; a constant keeps
    // the key for readers that expect it and tells nothing about the process.
    SetText(set, pList_Histogram, "0");
    SetText(set, pList_channelHistogram, v.channelHistogram_Str);

    plist_t other = plist_new_dict();
    // These keys are written out as literals, so their spelling must match the one in
    // ParseQuickSettingEntry.
    SetText(other, "colorCorrection", v.colorCorrection_Str);
    SetText(other, "orientationIndex", v.orientationIndex_Str);
    Set(set, "otherDic", other);

    plist_t more = plist_new_dict();
    SetText(more, pList_AutoDeskew, v.autoDeskew_Str);
    SetText(more, pList_AutoCrop, v.autoCrop_Str);
    SetText(more, pList_Denoise, v.denoise_Str);
    SetText(more, pList_sideToSideScan, v.sideToSideScan_Str);
    SetText(more, pList_removeBackground, v.removeBackground_Str);
    Set(set, pList_MoreSetting, more);

    plist_t edge = plist_new_dict();
    SetText(edge, pList_topPixelToFill, v.topPixelToFill_Str);
    SetText(edge, pList_bottomPixelToFill, v.bottomPixelToFill_Str);
    SetText(edge, pList_leftPixelToFill, v.leftPixelToFill_Str);
    SetText(edge, pList_rightPixelToFill, v.rightPixelToFill_Str);
    Set(set, pList_edgeWithe, edge);

    // The settings sit one level down, under the source set key, and the parser starts from that
    // same level.
    PlistPtr entry(plist_new_dict());
    Set(entry.get(), pList_SourceSet, set);
    return entry;
}

// Follows the layout of MakeQuickSettingEntry and checks no range. A missing group or key leaves
// "" in the text fields and 0 in the numbers; CheckedQuickSettingValues is the step that refuses
// bad values.
QuickSettingValues ParseQuickSettingEntry(plist_t entry)
{
    QuickSettingValues v;
    plist_t set = Dict(entry, pList_SourceSet);
    plist_t port = Dict(set, pList_PortSetting);
    // A missing or unreadable port type becomes 0, which is USB.
    v.portType = QuickInt(Leaf(port, pList_PortType));
    v.portIP = Leaf(port, pList_PortIP);
    v.portBonjourIP = Leaf(port, pList_PortBonjourIP);

    plist_t bc = Dict(set, pList_BrightnessContrast);
    plist_t brightness = Dict(bc, pList_Brightness);
    ReadChannels(brightness, &v.masterBrightness_Str, &v.redBrightness_Str, &v.greenBrightness_Str,
                 &v.blueBrightness_Str);
    v.channelBrightness_Str = Leaf(brightness, pList_channelBrightness);
    ReadChannels(Dict(bc, pList_Contrast), &v.masterContrast_Str, &v.redContrast_Str,
                 &v.greenContrast_Str, &v.blueContrast_Str);

    plist_t tone = Dict(set, pList_ToneCurve);
    ReadChannels(tone, &v.masterToneCurve_Str, &v.redToneCurve_Str, &v.greenToneCurve_Str,
                 &v.blueToneCurve_Str);
    v.channelTone_Str = Leaf(tone, pList_channelTone);

    plist_t gt = Dict(set, pList_GammaThreshold);
    v.gamma_Str = Leaf(gt, pList_Gamma);
    v.threshold_Str = Leaf(gt, pList_Threshold);

    plist_t area = Dict(set, pList_ScanRectArea);
    // An unreadable number becomes 0, which the area check later accepts as a valid value.
    v.originX = QuickDouble(Leaf(area, pList_OriginX));
    v.originY = QuickDouble(Leaf(area, pList_OriginY));
    v.sizeWidth = QuickDouble(Leaf(area, pList_SizeWidth));
    v.sizeHeight = QuickDouble(Leaf(area, pList_SizeHeight));

    v.scanSourceIndex_Str = Leaf(set, pList_ScanSource);
    v.colorModeIndex_Str = Leaf(set, pList_ColorMode);
    v.resolutionIndex_Str = Leaf(set, pList_Resolution);
    v.scanSizeIndex_Str = Leaf(set, pList_ScanSize);
    v.desreenIndex_Str = Leaf(set, pList_Desreen);
    v.fadeIndex_Str = Leaf(set, pList_Fade);
    v.rotationIndex_Str = Leaf(set, pList_Rotation);
    v.brightness_Str = Leaf(set, pList_Brightness);
    v.contrast_Str = Leaf(set, pList_Contrast);
    v.tone_Str = Leaf(set, pList_Tone);
    // "Gamma" and "Threshold" stand in the entry twice; the top-level pair
    // is read when "GammaThreshold" lacks them.
    if (v.gamma_Str.empty())
        v.gamma_Str = Leaf(set, pList_Gamma);
    // Tested apart from gamma, so one may come from the group and the other from the top level.
    if (v.threshold_Str.empty())
        v.threshold_Str = Leaf(set, pList_Threshold);
    v.histogram_Str = Leaf(set, pList_Histogram);
    v.channelHistogram_Str = Leaf(set, pList_channelHistogram);

    plist_t other = Dict(set, "otherDic");
    v.colorCorrection_Str = Leaf(other, "colorCorrection");
    v.orientationIndex_Str = Leaf(other, "orientationIndex");

    plist_t more = Dict(set, pList_MoreSetting);
    v.autoDeskew_Str = Leaf(more, pList_AutoDeskew);
    v.autoCrop_Str = Leaf(more, pList_AutoCrop);
    v.denoise_Str = Leaf(more, pList_Denoise);
    v.sideToSideScan_Str = Leaf(more, pList_sideToSideScan);
    v.removeBackground_Str = Leaf(more, pList_removeBackground);

    plist_t edge = Dict(set, pList_edgeWithe);
    v.topPixelToFill_Str = Leaf(edge, pList_topPixelToFill);
    v.bottomPixelToFill_Str = Leaf(edge, pList_bottomPixelToFill);
    v.leftPixelToFill_Str = Leaf(edge, pList_leftPixelToFill);
    v.rightPixelToFill_Str = Leaf(edge, pList_rightPixelToFill);
    return v;
}

// Works on its own copy of the values and returns it corrected. The fallbacks in f are not checked
// themselves, so they have to lie within the limits already. Missing texts stay "" and do not
// become factory values.
QuickSettingValues CheckedQuickSettingValues(QuickSettingValues v, const QuickSettingValues& f)
{
    // An unknown type takes all three port values from f, since an address belongs to the type it
    // was chosen with.
    if (v.portType < 0 || v.portType > kPortTypes) {
        v.portType = f.portType;
        v.portIP = f.portIP;
        v.portBonjourIP = f.portBonjourIP;
    }
    // The min matters: resizing to 127 alone would pad shorter texts with zero bytes.
    v.portIP.resize(std::min(v.portIP.size(), kPortTextMax));
    v.portBonjourIP.resize(std::min(v.portBonjourIP.size(), kPortTextMax));

    CheckInt(v.scanSourceIndex_Str, 0, kSources, f.scanSourceIndex_Str);
    CheckInt(v.colorModeIndex_Str, 0, kColorModes, f.colorModeIndex_Str);
    CheckInt(v.resolutionIndex_Str, 0, kResolutions, f.resolutionIndex_Str);
    CheckInt(v.scanSizeIndex_Str, 0, kScanSizes, f.scanSizeIndex_Str);
    CheckInt(v.desreenIndex_Str, 0, 1, f.desreenIndex_Str);
    CheckInt(v.fadeIndex_Str, 0, kFadeLevels, f.fadeIndex_Str);
    CheckInt(v.rotationIndex_Str, 0, kRotations, f.rotationIndex_Str);
    // The pairs hold pointers, so copying them in the loop still changes v. With factory values as
    // fallback, a brightness of "150" becomes "0" and "-100" stays.
    for (auto [text, fallback] : {std::pair{&v.masterBrightness_Str, &f.masterBrightness_Str},
                                  std::pair{&v.redBrightness_Str, &f.redBrightness_Str},
                                  std::pair{&v.greenBrightness_Str, &f.greenBrightness_Str},
                                  std::pair{&v.blueBrightness_Str, &f.blueBrightness_Str},
                                  std::pair{&v.masterContrast_Str, &f.masterContrast_Str},
                                  std::pair{&v.redContrast_Str, &f.redContrast_Str},
                                  std::pair{&v.greenContrast_Str, &f.greenContrast_Str},
                                  std::pair{&v.blueContrast_Str, &f.blueContrast_Str},
                                  std::pair{&v.brightness_Str, &f.brightness_Str},
                                  std::pair{&v.contrast_Str, &f.contrast_Str}})
        CheckInt(*text, -kBrightnessMax, kBrightnessMax, *fallback);
    // Tone curves are preset numbers from 0 to 4, so unlike brightness they have no negative side.
    for (auto [text, fallback] : {std::pair{&v.masterToneCurve_Str, &f.masterToneCurve_Str},
                                  std::pair{&v.redToneCurve_Str, &f.redToneCurve_Str},
                                  std::pair{&v.greenToneCurve_Str, &f.greenToneCurve_Str},
                                  std::pair{&v.blueToneCurve_Str, &f.blueToneCurve_Str},
                                  std::pair{&v.tone_Str, &f.tone_Str}})
        CheckInt(*text, 0, kToneCurves, *fallback);
    for (auto [text, fallback] : {std::pair{&v.channelBrightness_Str, &f.channelBrightness_Str},
                                  std::pair{&v.channelTone_Str, &f.channelTone_Str},
                                  std::pair{&v.channelHistogram_Str, &f.channelHistogram_Str}})
        CheckInt(*text, 0, kChannels, *fallback);
    // Gamma may have decimals, while a threshold of "72.5" is refused as no whole number.
    CheckDouble(v.gamma_Str, 0.0, kGammaMax, f.gamma_Str);
    CheckInt(v.threshold_Str, 0, kThresholdMax, f.threshold_Str);
    CheckInt(v.colorCorrection_Str, 0, kColorCorrections, f.colorCorrection_Str);
    CheckInt(v.orientationIndex_Str, 0, 1, f.orientationIndex_Str);
    // An edge width of "2" lies below 2.5 and takes the fallback; "50" is still allowed.
    for (auto [text, fallback] : {std::pair{&v.topPixelToFill_Str, &f.topPixelToFill_Str},
                                  std::pair{&v.bottomPixelToFill_Str, &f.bottomPixelToFill_Str},
                                  std::pair{&v.leftPixelToFill_Str, &f.leftPixelToFill_Str},
                                  std::pair{&v.rightPixelToFill_Str, &f.rightPixelToFill_Str}})
        CheckDouble(*text, kFillMin, kFillMax, *fallback);
    // Asking for "not all at least 0" also catches NaN, which "any below 0" would let through. One
    // bad number replaces the whole rectangle, so an origin is not paired with another area's
    // size.
    if (!(v.originX >= 0 && v.originY >= 0 && v.sizeWidth >= 0 && v.sizeHeight >= 0)) {
        v.originX = f.originX;
        v.originY = f.originY;
        v.sizeWidth = f.sizeWidth;
        v.sizeHeight = f.sizeHeight;
    }
    return v;
}

// ---- the file ----

QuickSettingData::QuickSettingData() : m_root(plist_new_dict()) {}

QuickSettingData QuickSettingData::Read(const std::string& path)
{
    QuickSettingData data;
    PlistPtr root = vx::twain::ReadPlistFile(path);
    // A file that cannot be read, or whose root is no dictionary, leaves the empty dictionary from
    // the constructor in place. The caller cannot tell this from an empty file.
    if (root && plist_get_node_type(static_cast<plist_t>(root.get())) == PLIST_DICT)
        data.m_root = std::move(root);
    return data;
}

bool QuickSettingData::Write(const std::string& path) const
{
    return vx::twain::WritePlistFile(path, m_root.get());
}

// The current choice counts as an item, so a file holding just that is not empty.
bool QuickSettingData::empty() const { return plist_dict_get_size(m_root.get()) == 0; }

std::vector<std::string> QuickSettingData::keys() const
{
    std::vector<std::string> keys;
    // The list includes the key of the current choice; hasEntry tells the settings from it.
    vx::twain::ForEachPlistDictItem(m_root.get(),
                                    [&](const char* key, plist_t) { keys.emplace_back(key); });
    return keys;
}

std::string QuickSettingData::currentChoose() const
{
    // Gives "" when no choice is stored.
    return Leaf(m_root.get(), pList_CurrentChoose);
}

void QuickSettingData::setCurrentChoose(const std::string& name)
{
    // Replaces an earlier choice. The name is not checked against the entries, so it may name one
    // that does not exist.
    SetText(m_root.get(), pList_CurrentChoose, name);
}

bool QuickSettingData::hasEntry(const std::string& name) const
{
    // The key of the current choice is reserved and is no entry, and a name whose item is not a
    // dictionary does not count either.
    return name != pList_CurrentChoose && Dict(m_root.get(), name.c_str()) != nullptr;
}

std::optional<QuickSettingValues> QuickSettingData::entry(const std::string& name,
                                                          const QuickSettingValues& factory) const
{
    // No value means that there is no such entry. An entry that lacks its inner groups still gives
    // a result, with empty texts and USB as its port.
    if (!hasEntry(name))
        return std::nullopt;
    return CheckedQuickSettingValues(ParseQuickSettingEntry(Dict(m_root.get(), name.c_str())),
                                     factory);
}

void QuickSettingData::setEntry(const std::string& name, const QuickSettingValues& values)
{
    // An entry of the same name is replaced. release() hands the tree to the root dictionary; if
    // the smart pointer kept it, the tree would be freed twice.
    Set(m_root.get(), name.c_str(), static_cast<plist_t>(MakeQuickSettingEntry(values).release()));
}

void QuickSettingData::removeEntry(const std::string& name)
{
    // An unknown name changes nothing, and the current choice cannot be removed this way. It keeps
    // its text even when it names the entry removed here.
    if (name != pList_CurrentChoose && vx::twain::PlistDictItem(m_root.get(), name))
        plist_dict_remove_item(m_root.get(), name.c_str());
}
