/*
 * Keeps named sets of scan settings in a file and moves them between that file, the scan window
 * and the settings object. Values travel as texts: the window's state is gathered into a
 * reference, stored as an entry, and later read back into the reference and the window. The
 * reference is spread over m_ref, three channel structs and some texts held by the window, and
 * isChangeQuickSetting compares the live state with it. At start, loadAtStart must come before
 * applyCurrentAtStart, which needs the data and the list, and finishSetUp after it.
 */
#include "mac_Scanner/twain/ui/scanwindow/quicksettings.h"

#include "mac_Scanner/twain/commonutilities.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/settingkeys.h"
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"
#include "platform/twain/stringsfile.h"

#include <QDir>

namespace vx::twain {

namespace {

std::string Std(const QString& text) { return text.toStdString(); }
QString Q(const std::string& text) { return QString::fromStdString(text); }

ST_CHANNEL Channels(const std::string& gray, const std::string& red, const std::string& green,
                    const std::string& blue)
{
    return ST_CHANNEL{QuickInt(gray), QuickInt(red), QuickInt(green), QuickInt(blue)};
}

// The texts of the four channels.
void ChannelTexts(const ST_CHANNEL& c, std::string* gray, std::string* red, std::string* green,
                  std::string* blue)
{
    *gray = QuickText(c.gray);
    *red = QuickText(c.red);
    *green = QuickText(c.green);
    *blue = QuickText(c.blue);
}

bool Same(const ST_CHANNEL& a, const ST_CHANNEL& b)
{
    return a.gray == b.gray && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Shows the adjustment panel in view again, so it shows the settings
// object's tone values.
void RefreshPanels(AdjustmentPanels& panels)
{
    switch (panels.panel()) {
    case AdjustmentPanels::kGammaPanel:
        panels.showGamma();
        break;
    case AdjustmentPanels::kHistogramPanel:
        panels.showHistogram();
        break;
    case AdjustmentPanels::kTonePanel:
        panels.showTone();
        break;
    default:
        panels.showBrightness();
        break;
    }
}

} // namespace

// Gathers the untitled and factory names of each language in the resources folder, so that a name
// saved while another language was in use is still recognised. The given texts come first, so both
// lists have an entry even when the folder holds no language.
QuickSettingNames BundleQuickSettingNames(const std::string& resourcesFolder,
                                          const QString& untitled, const QString& factory)
{
    std::vector<std::string> untitledNames{Std(untitled)}, factoryNames{Std(factory)};
    const QDir folder(Q(resourcesFolder));
    for (const QString& language :
         folder.entryList({QStringLiteral("*.lproj")}, QDir::Dirs | QDir::NoDotAndDotDot)) {
        // A new table for each language: a key missing from one can't pick up the text of the
        // language before it.
        StringTable table;
        std::string error;
        ReadStringTable(Std(folder.filePath(language + QStringLiteral("/StringTable.strings"))),
                        &table, &error);
        if (const auto it = table.find("Untitled"); it != table.end())
            untitledNames.push_back(it->second);
        if (const auto it = table.find("Default All"); it != table.end())
            factoryNames.push_back(it->second);
    }
    return QuickSettingNames(std::move(untitledNames), std::move(factoryNames));
}

VXQD7176_QuickSettings::VXQD7176_QuickSettings(VXQD7176_MainScanController& window,
                                               QuickSettingsDeps deps, QObject* parent)
    : QObject(parent), m_window(window), m_deps(std::move(deps))
{
    if (m_deps.file.isEmpty())
        m_deps.file = Q(TwainSettingsFilePath());
}

VXQD7176_ScanImgSetting& VXQD7176_QuickSettings::S() const { return m_window.settingsObject(); }

// ---- names ----

QString VXQD7176_QuickSettings::untitledValue() const
{
    return m_deps.env.localize().untitledValue();
}

QString VXQD7176_QuickSettings::factoryValue() const
{
    return m_deps.env.localize().factorySettingsValue();
}

// Accepts the current language's text as well as the gathered names, because the file may hold a
// name written in another language.
bool VXQD7176_QuickSettings::isUntitledName(const QString& name) const
{
    return name == untitledValue() || m_deps.names.isUntitled(Std(name));
}

bool VXQD7176_QuickSettings::isFactoryName(const QString& name) const
{
    return name == factoryValue() || m_deps.names.isFactory(Std(name));
}

// Without a warn callback the message is dropped. This helper also drops the answer, so addSetting
// calls the callback itself when it has to ask a question.
void VXQD7176_QuickSettings::Warn(int type, const QString& text) const
{
    if (m_deps.warn)
        m_deps.warn(type, m_deps.env.localize().warnningTitle(), text);
}

// ---- reference texts ----

QuickSettingValues VXQD7176_QuickSettings::Factory(bool firstRun) const
{
    double x = 0, y = 0, w = 0, h = 0;
    // On the first run the area starts at 0, 0 and has the size of the default paper; later the
    // factory values keep the area now marked in the preview.
    if (firstRun) {
        // The device's default paper on the current source, at the preview's scale.
        const Struct_DeviceInfo* device = m_window.deviceInfo();
        const PaperInfo paper =
            getPaperInfo(m_window.scanSourceIndex() != 0, vendor_default_papersize(device), device);
        // Paper in millimetres is brought to inches, any other unit is taken as inches already. At
        // an xScale of 100, a width of 210 mm gives 210 / 25.4 * 100, about 826.8.
        const double inch = paper.unit == kUnitMillimetre ? 25.4 : 1.0;
        w = paper.width / inch * double(m_window.xScale());
        h = paper.height / inch * double(m_window.yScale());
    } else {
        const QRectF r = m_window.scanRect();
        x = r.x();
        y = r.y();
        w = r.width();
        h = r.height();
    }
    QuickSettingValues f = FactoryQuickSettingValues(m_window.deviceInfo(), firstRun, x, y, w, h);
    // The port is no factory default: the one in use now goes into the values, so they carry the
    // present connection.
    const PortChoice port = CurrentPortChoice();
    f.portType = port.g_portType;
    f.portIP = port.g_portIP;
    f.portBonjourIP = port.g_portBonjourIP;
    return f;
}

// Joins the two halves of the reference. The window holds five of the texts and the area, and
// these replace whatever m_ref has in the same fields, so code that needs the full reference has
// to call this and not read m_ref.
QuickSettingValues VXQD7176_QuickSettings::Reference() const
{
    QuickSettingValues v = m_ref;
    v.scanSourceIndex_Str = Std(m_window.scanSourceIndex_Str());
    v.colorModeIndex_Str = Std(m_window.colorModeIndex_Str());
    v.resolutionIndex_Str = Std(m_window.resolutionIndex_Str());
    v.scanSizeIndex_Str = Std(m_window.scanSizeIndex_Str());
    v.colorCorrection_Str = Std(m_window.colorCorrection_Str());
    const QRectF area = m_window.ScanRectArea_Rect();
    v.originX = area.x();
    v.originY = area.y();
    v.sizeWidth = area.width();
    v.sizeHeight = area.height();
    return v;
}

// The counterpart of Reference: it writes both halves. If the window's texts were left out, the
// next Reference call would bring the old ones back.
void VXQD7176_QuickSettings::SetReference(const QuickSettingValues& v)
{
    m_ref = v;
    m_window.setScanSourceIndex_Str(Q(v.scanSourceIndex_Str));
    m_window.setColorModeIndex_Str(Q(v.colorModeIndex_Str));
    m_window.setResolutionIndex_Str(Q(v.resolutionIndex_Str));
    m_window.setScanSizeIndex_Str(Q(v.scanSizeIndex_Str));
    m_window.setColorCorrection_Str(Q(v.colorCorrection_Str));
    m_window.setScanRectArea_Rect(QRectF(v.originX, v.originY, v.sizeWidth, v.sizeHeight));
}

// Makes the present state the new reference, so later comparisons are made against what the window
// holds now. It starts from the old reference, and fields not set here keep their values.
void VXQD7176_QuickSettings::TakeWindowState()
{
    const VXQD7176_MainScanController& w = m_window;
    AdjustmentPanels& panels = m_window.panels();
    const VXQD7176_ScanImgSetting& s = S();
    QuickSettingValues v = Reference();
    v.arrayScanSource_Str = "0";
    v.scanSourceIndex_Str = QuickText(w.scanSourceIndex());
    v.colorModeIndex_Str = QuickText(w.colorModeIndex());
    v.resolutionIndex_Str = QuickText(w.resolutionIndex());
    v.scanSizeIndex_Str = QuickText(w.scanSizeIndex());
    v.desreenIndex_Str = QuickText(w.desreenIndex() ? 1 : 0);
    v.fadeIndex_Str = QuickText(w.fadeIndex());
    v.rotationIndex_Str = QuickText(w.rotationIndex());
    // The fills are floats, widened for the text; isChangeQuickSetting narrows the text to float
    // again before it compares exactly.
    v.topPixelToFill_Str = QuickText(double(w.topPixelToFill()));
    v.bottomPixelToFill_Str = QuickText(double(w.bottomPixelToFill()));
    v.leftPixelToFill_Str = QuickText(double(w.leftPixelToFill()));
    v.rightPixelToFill_Str = QuickText(double(w.rightPixelToFill()));
    v.autoDeskew_Str = QuickText(w.autoDeskew() ? 1 : 0);
    v.autoCrop_Str = QuickText(w.autoCrop() ? 1 : 0);
    v.denoise_Str = QuickText(w.denoise() ? 1 : 0);
    v.sideToSideScan_Str = QuickText(w.sideToSideScan() ? 1 : 0);
    v.removeBackground_Str = QuickText(w.removeBackground() ? 1 : 0);

    // Channels are kept twice: as a struct for comparing and copying, and as texts for the file.
    // The gray value goes into two texts, so {5, 1, 2, 3} gives "5" for both masterBrightness_Str
    // and brightness_Str, then "1", "2" and "3".
    m_brightness_Struct = s.brightness();
    ChannelTexts(m_brightness_Struct, &v.masterBrightness_Str, &v.redBrightness_Str,
                 &v.greenBrightness_Str, &v.blueBrightness_Str);
    v.brightness_Str = v.masterBrightness_Str;
    v.channelBrightness_Str = QuickText(panels.channelBrightness());
    m_contrast_Struct = s.contrast();
    ChannelTexts(m_contrast_Struct, &v.masterContrast_Str, &v.redContrast_Str, &v.greenContrast_Str,
                 &v.blueContrast_Str);
    v.contrast_Str = v.masterContrast_Str;
    v.gamma_Str = QuickText(s.gamma());
    v.threshold_Str = QuickText(s.threshold());
    m_toneCurve_Struct = s.toneCurve();
    ChannelTexts(m_toneCurve_Struct, &v.masterToneCurve_Str, &v.redToneCurve_Str,
                 &v.greenToneCurve_Str, &v.blueToneCurve_Str);
    v.tone_Str = v.masterToneCurve_Str;
    v.channelTone_Str = QuickText(panels.channelTone());
    v.channelHistogram_Str = QuickText(panels.channelHistogram());
    const QRectF rect = w.scanRect();
    v.originX = rect.x();
    v.originY = rect.y();
    v.sizeWidth = rect.width();
    v.sizeHeight = rect.height();
    v.colorCorrection_Str = QuickText(w.colorCorrection());
    v.orientationIndex_Str = QuickText(w.orientationIndex());
    v.histogram_Str = "0";
    // Everything above went into a local copy; this makes it the reference, in m_ref and in the
    // window.
    SetReference(v);
}

void VXQD7176_QuickSettings::Write()
{
    // A failed write is only logged. m_data keeps the change, so the next successful write stores
    // it as well.
    if (!m_data.Write(Std(m_deps.file)))
        emit logLine(QStringLiteral("the quick settings cannot be written to ") + m_deps.file);
}

// ---- the file ----

void VXQD7176_QuickSettings::loadAtStart()
{
    m_data = QuickSettingData::Read(Std(m_deps.file));
    readORcreatePlistFile();
    // The list starts with the factory name alone, at index 0. showQuickSettingInfo appends to it,
    // and delSetting relies on index 0 not being a stored entry.
    setItems({factoryValue()});
    showQuickSettingInfo();
}

void VXQD7176_QuickSettings::readORcreatePlistFile()
{
    // Data already read from the file is left as it is; the rest runs only when there is none.
    if (!m_data.empty())
        return;
    // The reference is set before Reference is called below, since the window's texts would
    // otherwise go into the new entry with their old values.
    SetReference(Factory(true));
    m_window.setScanSizeIndex(vendor_default_papersize(m_window.deviceInfo()));
    QuickSettingValues entry = Reference();
    const PortChoice port = CurrentPortChoice();
    entry.portType = port.g_portType;
    entry.portIP = port.g_portIP;
    entry.portBonjourIP = port.g_portBonjourIP;
    QuickSettingData data;
    // The new file gets an untitled entry with the factory values, but its current choice is the
    // factory name, so the window starts on the factory settings.
    data.setCurrentChoose(Std(factoryValue()));
    data.setEntry(kUntitledKey, entry);
    m_data = std::move(data);
    Write();
    // Reads the file back so that m_data holds what a later start would find. When nothing comes
    // back, the data built above stays in use for this session.
    QuickSettingData back = QuickSettingData::Read(Std(m_deps.file));
    if (!back.empty())
        m_data = std::move(back);
}

void VXQD7176_QuickSettings::untitledSettingSave()
{
    // Must come before Reference, which would otherwise return the state of the last save or load.
    TakeWindowState();
    QuickSettingValues entry = Reference();
    const PortChoice port = CurrentPortChoice();
    entry.portType = port.g_portType;
    entry.portIP = port.g_portIP;
    entry.portBonjourIP = port.g_portBonjourIP;
    // The entry has one fixed key in all languages, while the current choice is the localized
    // name. isUntitledName accepts that name, and getUntitledInfo turns it into the key again.
    m_data.setEntry(kUntitledKey, entry);
    m_data.setCurrentChoose(Std(untitledValue()));
    Write();
}

// Saves the present state under the name in the box and makes it the current choice. The box must
// hold the final name beforehand, as addSetting ensures by putting the trimmed name there.
void VXQD7176_QuickSettings::writePlistFile()
{
    m_settingName = boxText();
    TakeWindowState();
    QuickSettingValues entry = Reference();
    const PortChoice port = CurrentPortChoice();
    entry.portType = port.g_portType;
    entry.portIP = port.g_portIP;
    entry.portBonjourIP = port.g_portBonjourIP;
    m_data.setEntry(Std(boxText()), entry);
    m_data.setCurrentChoose(Std(m_settingName));
    Write();
}

// Loads an entry into the reference, the panels' channels and the window, but not into the
// settings object. The caller has to follow with CopyEntryToSettings, or copy the tone values as
// getUntitledInfo does.
void VXQD7176_QuickSettings::readQuickSettingInfoForPlistFile(const QString& name)
{
    const auto entry = m_data.entry(Std(name), Factory(false));
    QuickSettingValues v;
    if (entry) {
        v = *entry;
        // An entry brings back the port it was saved with. A missing entry leaves the port choice
        // alone.
        SetPortChoice(v.portType, v.portIP, v.portBonjourIP);
    } else {
        // An entry that is gone (deleted, or never written) is the factory settings.
        emit logLine(QStringLiteral("no quick setting named ") + name);
        v = Factory(false);
    }
    // The area first: a custom size (26) shows the entry's own area.
    SetReference(v);
    AdjustmentPanels& panels = m_window.panels();
    panels.setChannelBrightness(QuickInt(v.channelBrightness_Str));
    panels.setChannelTone(QuickInt(v.channelTone_Str));
    panels.setChannelHistogram(QuickInt(v.channelHistogram_Str));
    m_brightness_Struct = Channels(v.masterBrightness_Str, v.redBrightness_Str,
                                   v.greenBrightness_Str, v.blueBrightness_Str);
    m_contrast_Struct =
        Channels(v.masterContrast_Str, v.redContrast_Str, v.greenContrast_Str, v.blueContrast_Str);
    m_toneCurve_Struct = Channels(v.masterToneCurve_Str, v.redToneCurve_Str, v.greenToneCurve_Str,
                                  v.blueToneCurve_Str);

    VXQD7176_MainScanController& w = m_window;
    w.setScanSourceIndex(QuickInt(v.scanSourceIndex_Str));
    w.setColorModeIndex(QuickInt(v.colorModeIndex_Str));
    w.setResolutionIndex(QuickInt(v.resolutionIndex_Str));
    w.setScanSizeIndex(QuickInt(v.scanSizeIndex_Str));
    w.setFadeIndex(QuickInt(v.fadeIndex_Str));
    w.setRotationIndex(QuickInt(v.rotationIndex_Str));
    w.setTopPixelToFill(float(QuickDouble(v.topPixelToFill_Str)));
    w.setBottomPixelToFill(float(QuickDouble(v.bottomPixelToFill_Str)));
    w.setLeftPixelToFill(float(QuickDouble(v.leftPixelToFill_Str)));
    w.setRightPixelToFill(float(QuickDouble(v.rightPixelToFill_Str)));
    w.setDesreenIndex(QuickBool(v.desreenIndex_Str));
    w.setAutoDeskew(QuickBool(v.autoDeskew_Str));
    w.setAutoCrop(QuickBool(v.autoCrop_Str));
    w.setDenoise(QuickBool(v.denoise_Str));
    w.setSideToSideScan(QuickBool(v.sideToSideScan_Str));
    w.setRemoveBackground(QuickBool(v.removeBackground_Str));

    w.setColorCorrection_Str(Q(v.colorCorrection_Str));
    w.setColorCorrection(QuickInt(v.colorCorrection_Str));
    // A stored colour correction of 0 is taken as 2. The window's number, its text and m_ref
    // change together, so isChangeQuickSetting doesn't see the replacement as a change by the
    // user.
    if (w.colorCorrection() == 0) {
        w.setColorCorrection(2);
        w.setColorCorrection_Str(QStringLiteral("2"));
        m_ref.colorCorrection_Str = "2";
    }
    w.setOrientationIndex(QuickInt(v.orientationIndex_Str));
}

void VXQD7176_QuickSettings::showQuickSettingInfo()
{
    // The stored choice is only remembered here; applyCurrentAtStart acts on it later.
    m_currentCheck = Q(m_data.currentChoose());
    const std::vector<std::string> keys = m_data.keys();
    // With no keys the list stays as it was.
    if (keys.empty())
        return;
    QStringList items = this->items();
    // Counts the appended names. With the factory name at index 0 the count equals the list index:
    // for the keys "A" and "B" and the choice "B", the list is factory, A, B and the index is 2.
    int n = 0;
    for (const std::string& key : keys) {
        const QString name = Q(key);
        if (isUntitledName(name)) {
            // The untitled entry has no row in the list, so 999 marks it. Counting on from there
            // is harmless: a later name that isn't untitled can't equal an untitled choice.
            if (isUntitledName(m_currentCheck))
                m_currentCheckIndex = n = 999;
            continue;
        }
        // The factory name is already in the list, and the current choice is a key of the file
        // itself, not a setting.
        if (isFactoryName(name) || key == pList_CurrentChoose || !m_data.hasEntry(key))
            continue;
        items.append(name);
        ++n;
        if (name == m_currentCheck)
            m_currentCheckIndex = n;
    }
    setItems(items);
}

void VXQD7176_QuickSettings::getUntitledInfo()
{
    // Loads whatever setting the box names, not just the untitled one; an untitled name in any
    // language is first turned into the fixed key of its entry.
    const QString name = isUntitledName(boxText()) ? QString::fromUtf8(kUntitledKey) : boxText();
    readQuickSettingInfoForPlistFile(name);
    VXQD7176_ScanImgSetting& s = S();
    // A gamma of 0.01 or less and a threshold of 0 are not taken over, so the settings object
    // keeps its own. CopyEntryToSettings has no such test.
    if (const double gamma = QuickDouble(m_ref.gamma_Str); gamma > 0.01)
        s.setGamma(gamma);
    if (const int threshold = QuickInt(m_ref.threshold_Str); threshold != 0)
        s.setThreshold(threshold);
    s.setBrightness(m_brightness_Struct);
    s.setContrast(m_contrast_Struct);
    s.setToneCurve(m_toneCurve_Struct);
    // Comes after the settings object is filled, because the window and the panels are brought up
    // to date from it.
    m_window.updateSettings(2);
    RefreshPanels(m_window.panels());
}

// Makes the factory values the reference: with 0 in any case, with 1 only while the box shows a
// factory name, and with other numbers not at all. The window's live settings and the settings
// object don't change, so the effect shows in the next comparison.
void VXQD7176_QuickSettings::setFactorySettingInfo(long what)
{
    if (what != 0 && what != 1)
        return;
    if (what == 1 && !isFactoryName(boxText()))
        return;
    SetReference(Factory(false));
    m_brightness_Struct = m_contrast_Struct = m_toneCurve_Struct = ST_CHANNEL{};
}

// Tells whether the live state differs from the reference and stops at the first difference. The
// scan area is not compared, so moving the frame alone doesn't count as a change. Index texts are
// turned into numbers first; gamma and threshold are compared as texts, which limits them to the
// precision QuickText writes.
bool VXQD7176_QuickSettings::isChangeQuickSetting() const
{
    const VXQD7176_MainScanController& w = m_window;
    const QuickSettingValues r = Reference();
    const AdjustmentPanels& panels = m_window.panels();
    const VXQD7176_ScanImgSetting& s = S();
    // 1. the scan settings
    if (w.scanSourceIndex() != QuickInt(r.scanSourceIndex_Str) ||
        w.colorModeIndex() != QuickInt(r.colorModeIndex_Str) ||
        w.resolutionIndex() != QuickInt(r.resolutionIndex_Str) ||
        w.scanSizeIndex() != QuickInt(r.scanSizeIndex_Str) ||
        w.fadeIndex() != QuickInt(r.fadeIndex_Str) ||
        w.rotationIndex() != QuickInt(r.rotationIndex_Str))
        return true;
    // 2. threshold and gamma as texts
    if (QuickText(s.threshold()) != r.threshold_Str || QuickText(s.gamma()) != r.gamma_Str)
        return true;
    // 3. the channels
    if (!Same(s.brightness(), m_brightness_Struct) || !Same(s.contrast(), m_contrast_Struct) ||
        !Same(s.toneCurve(), m_toneCurve_Struct))
        return true;
    // 4. colour correction and orientation
    if (w.colorCorrection() != QuickInt(r.colorCorrection_Str) ||
        w.orientationIndex() != QuickInt(r.orientationIndex_Str))
        return true;
    // 5. the switches
    if (w.autoDeskew() != QuickBool(r.autoDeskew_Str) ||
        w.autoCrop() != QuickBool(r.autoCrop_Str) || w.denoise() != QuickBool(r.denoise_Str) ||
        w.sideToSideScan() != QuickBool(r.sideToSideScan_Str) ||
        w.desreenIndex() != QuickBool(r.desreenIndex_Str) ||
        w.removeBackground() != QuickBool(r.removeBackground_Str))
        return true;
    // 6. the fills, exactly
    if (w.topPixelToFill() != float(QuickDouble(r.topPixelToFill_Str)) ||
        w.bottomPixelToFill() != float(QuickDouble(r.bottomPixelToFill_Str)) ||
        w.leftPixelToFill() != float(QuickDouble(r.leftPixelToFill_Str)) ||
        w.rightPixelToFill() != float(QuickDouble(r.rightPixelToFill_Str)))
        return true;
    // 7. the panels' channels
    return panels.channelBrightness() != QuickInt(r.channelBrightness_Str) ||
           panels.channelTone() != QuickInt(r.channelTone_Str) ||
           panels.channelHistogram() != QuickInt(r.channelHistogram_Str);
}

void VXQD7176_QuickSettings::quickSettingTitle(long what)
{
    // 0 and 1 change only what is shown, 2 and 3 store the current choice in the file. The save
    // button's state is 0 for an untitled setting, 2 for a named one and 3 for the factory
    // settings.
    switch (what) {
    case 0:
        setBoxText(untitledValue());
        m_window.setSaveButtonState(0);
        break;
    case 1:
        m_settingName = boxText();
        m_window.setSaveButtonState(isFactoryName(m_settingName) ? 3 : 2);
        break;
    case 2:
        m_data.setCurrentChoose(Std(untitledValue()));
        Write();
        break;
    case 3:
        m_settingName = boxText();
        m_data.setCurrentChoose(Std(m_settingName));
        Write();
        break;
    default:
        break;
    }
}

void VXQD7176_QuickSettings::untitledMarking()
{
    m_buttonSelectIsName = untitledValue();
    quickSettingTitle(0);
}

void VXQD7176_QuickSettings::checkBoxMarking() { quickSettingTitle(0); }

// ---- the box ----

void VXQD7176_QuickSettings::controlTextDidChange(const QString& text)
{
    setBoxText(text);
    // A factory name is never taken: the box goes back to the text before it.
    const bool factory = isFactoryName(text.trimmed());
    // m_old is the last accepted text, to which the box can return. While it is shorter than the
    // limit, it takes a text of any length, and the step below cuts it. Once it is exactly at the
    // limit, only a different text within the limit replaces it; a longer one is refused.
    if (!factory &&
        (m_old.size() <= kMaxNameLength - 1 ||
         (m_old.size() == kMaxNameLength && text.size() <= kMaxNameLength && text != m_old)))
        m_old = text;
    if (m_old.size() > kMaxNameLength) {
        m_old = m_old.left(kMaxNameLength);
        setBoxText(m_old);
    }
    // Needs m_old settled, since it may put that text back into the box.
    comboBoxTextChange();
    // Marks the typed name as not yet saved. comboBoxSelect then sends it to addSetting, which
    // does its work only while deleting is off.
    setSaveButtonEnable(true);
    setDeleteButtonEnable(false);
}

void VXQD7176_QuickSettings::comboBoxTextChange()
{
    const QString text = boxText();
    const QString trimmed = text.trimmed();
    int state = 0;
    // Too long a text is replaced by the last accepted one, and the buttons keep their state.
    if (text.size() > kMaxNameLength) {
        setBoxText(m_old);
        return;
    }
    if (text.size() == kMaxNameLength) {
        state = isFactoryName(trimmed) ? 3 : 0;
    } else if (isFactoryName(trimmed)) {
        setBoxText(m_old);
        state = 1;
    } else {
        // Only the remembered text is trimmed. The box keeps a space just typed, so a name of two
        // words can be entered.
        m_old = trimmed;
    }
    m_window.setSaveButtonState(state);
    // An edited name makes the shared button save again, not delete.
    setButtonDeletes(false);
}

void VXQD7176_QuickSettings::addSetting()
{
    // Deleting is on while a stored setting is selected, and then there is nothing to add.
    if (deleteButtonEnable())
        return;
    const QString name = boxText().trimmed();
    // writePlistFile takes the name from the box, so the trimmed form has to be there before it
    // runs.
    setBoxText(name);
    const VXQD7176_MainWindowLocalize& texts = m_deps.env.localize();
    if (name.isEmpty()) {
        m_window.setSaveButtonState(0);
        Warn(1, texts.quickSettingName());
        return;
    }
    // The count includes the factory name, so one place of the limit is not open to named
    // settings.
    if (items().size() >= kMaxItems) {
        Warn(1, texts.exceedMaxQuickSettings());
        return;
    }
    // The untitled and factory names of any language, and the file's own
    // key, would be taken for something else when the file is read again.
    if (isUntitledName(name) || isFactoryName(name) || name == QLatin1String(pList_CurrentChoose)) {
        Warn(1, texts.quickSettingName());
        return;
    }
    const int index = indexOfItemComboBox(name);
    if (index == kNotFound) {
        addSettingItem(name);
        writePlistFile();
        setSaveButtonEnable(false);
    } else if (index != 0) {
        // Overwriting needs the answer 1, so without a callback the stored setting stays
        // untouched. After a yes, the name moves from its old place to the end of the list, and
        // writePlistFile replaces the entry.
        if (m_deps.warn && m_deps.warn(3, texts.warnningTitle(), texts.settingOveride()) == 1) {
            QStringList list = items();
            list.removeAt(index);
            setItems(list);
            addSettingItem(name);
            writePlistFile();
        }
        setSaveButtonEnable(false);
    }
}

void VXQD7176_QuickSettings::addSettingItem(const QString& name)
{
    setItems(items() << name);
    m_window.setSaveButtonState(3);
    // The name just added is a stored setting, so the next press of the shared button deletes it.
    setButtonDeletes(true);
}

// The match is exact, with case and spaces counting, and the first match wins.
int VXQD7176_QuickSettings::indexOfItemComboBox(const QString& text) const
{
    const QStringList list = items();
    for (int i = 0; i < list.size(); ++i)
        if (list[i] == text)
            return i;
    return kNotFound;
}

void VXQD7176_QuickSettings::isQuickSettingNameExist(const QString& name)
{
    // The result goes into m_nameIndex, where saveOnClose reads it.
    m_nameIndex = indexOfItemComboBox(name);
}

void VXQD7176_QuickSettings::delSetting()
{
    if (isUntitledName(boxText())) {
        Warn(1, m_deps.env.localize().quickSettingName());
        return;
    }
    // Taken before the box changes to the factory name, because the entry is removed by this name
    // further down.
    const QString name = boxText();
    const int index = indexOfItemComboBox(name);
    // Index 0 is the factory name, which can't be deleted.
    if (index > 0) {
        QStringList list = items();
        list.removeAt(index);
        setItems(list);
        setBoxText(factoryValue());
        m_data.removeEntry(Std(name));
        // "CurrentChoose" never names an entry that is gone.
        if (Q(m_data.currentChoose()) == name)
            m_data.setCurrentChoose(Std(factoryValue()));
        Write();
    }
    m_window.setSaveButtonState(3);
    // Runs even when nothing was removed: the settings object goes back to its defaults first, and
    // the window and panels are then shown from it.
    S().resetBasicSetting();
    S().resetAdvancedSetting(1);
    m_window.updateSettings(2);
    m_window.updateSource();
    RefreshPanels(m_window.panels());
    ResetPreviewTools(false);
    m_window.loadSampleImage();
}

void VXQD7176_QuickSettings::saveOrDelete()
{
    // One button has two meanings. Typing sets it to save; adding a name or selecting one from the
    // list sets it to delete.
    if (buttonDeletes())
        delSetting();
    else
        addSetting();
}

void VXQD7176_QuickSettings::ResetPreviewTools(bool zoom)
{
    m_window.setPreviewButtonEnabled(true);
    // Without zoom only the preview button is enabled, and the zoom state and scan rectangle stay.
    if (!zoom)
        return;
    m_window.setPreviewToolsEnabled(true);
    m_window.setZoomInEnabled(true);
    m_window.previewView().resetScanRect();
    m_window.setZoomOutEnabled(false);
}

// Completes a load by bringing the settings object into line. Gamma and threshold come from m_ref,
// the channels from the three structs and the rest from the window, so
// readQuickSettingInfoForPlistFile must have filled them just before.
void VXQD7176_QuickSettings::CopyEntryToSettings()
{
    const VXQD7176_MainScanController& w = m_window;
    VXQD7176_ScanImgSetting& s = S();
    s.setGamma(QuickDouble(m_ref.gamma_Str));
    s.setThreshold(QuickInt(m_ref.threshold_Str));
    s.setBrightness(m_brightness_Struct);
    s.setContrast(m_contrast_Struct);
    s.setToneCurve(m_toneCurve_Struct);
    // These four indexes are narrowed to eight bits, so they must lie between 0 and 255.
    s.setScanSource(std::uint8_t(w.scanSourceIndex()));
    s.setColorMode(std::uint8_t(w.colorModeIndex()));
    s.setResolution(std::uint8_t(w.resolutionIndex()));
    s.setScanSize(std::uint8_t(w.scanSizeIndex()));
    s.setAutoCrop(w.autoCrop() ? 1 : 0);
    s.setAutoDeskew(w.autoDeskew() ? 1 : 0);
    // The blank page and fill hole switches are the window's present ones; loading an entry
    // doesn't set them.
    s.setBlankPage(w.blankPage() ? 1 : 0);
    s.setFillHole(w.fillHole() ? 1 : 0);
    s.setTopPixelToFill(w.topPixelToFill());
    s.setBottomPixelToFill(w.bottomPixelToFill());
    s.setLeftPixelToFill(w.leftPixelToFill());
    s.setRightPixelToFill(w.rightPixelToFill());
    s.setDenoise(w.denoise() ? 1 : 0);
    s.setColorCorrection(w.colorCorrection());
    s.setSideToSideScan(w.sideToSideScan() ? 1 : 0);
    s.setOrientation(w.orientationIndex());
    s.setRemoveBackground(w.removeBackground() ? 1 : 0);
    s.setDescreen(w.desreenIndex() ? 1 : 0);
    s.setFadecorrect(w.fadeIndex());
    s.setRotation(w.rotationIndex());
}

void VXQD7176_QuickSettings::comboBoxSelect()
{
    // Works from m_settingName, not from the box, so the caller must have set that name first.
    QString name = m_settingName;
    if (isFactoryName(name)) {
        ResetPreviewTools(true);
        S().resetBasicSetting();
        S().resetAdvancedSetting(1);
        m_window.updateAllSettings();
        m_window.setCurrentTab(0);
        m_window.updateSource();
        RefreshPanels(m_window.panels());
        m_window.setPreviewButtonEnabled(true);
        m_window.setSaveButtonState(3);
    } else if (isUntitledName(name)) {
        m_window.setSaveButtonState(0);
    } else {
        name = name.trimmed();
        if (name.isEmpty()) {
            Warn(1, m_deps.env.localize().quickSettingName());
            // An empty name is treated as untitled after the warning.
            m_window.setSaveButtonState(0);
        } else if (saveButtonEnable()) {
            // A typed name that isn't saved yet is added, not loaded. The same happens below for a
            // name that has no entry in the file.
            setBoxText(name);
            addSetting();
        } else if (!m_data.hasEntry(Std(name))) {
            setBoxText(name);
            addSetting();
        } else {
            // The order matters: reading fills the reference and the window, copying fills the
            // settings object from them, and the panels then show that object.
            readQuickSettingInfoForPlistFile(name);
            CopyEntryToSettings();
            RefreshPanels(m_window.panels());
            m_window.updateSource();
            // The preview is offered for source 0 only; for the others the scan rectangle is reset
            // before the preview is switched off.
            if (m_window.scanSourceIndex() != 0) {
                m_window.previewView().resetScanRect();
                m_window.enablePreview(false);
            } else {
                m_window.enablePreview(true);
            }
            m_window.setSaveButtonState(2);
        }
    }
    // Set last, so that the box ends on the chosen name whatever the steps above did to it. The
    // same name becomes the text to return to when later typing is refused.
    setBoxText(name);
    m_old = name;
}

void VXQD7176_QuickSettings::comboBoxSelectionDidChange()
{
    int state = 2;
    // The untitled state is judged by the box, the factory state by m_settingName.
    if (isUntitledName(boxText()))
        state = 0;
    else if (isFactoryName(m_settingName))
        state = 3;
    m_window.setSaveButtonState(state);
    // A setting picked from the list is stored already, so it can be deleted but has no need of
    // saving.
    setButtonDeletes(true);
    setSaveButtonEnable(false);
    setDeleteButtonEnable(true);
}

QuickSettingDetailValues VXQD7176_QuickSettings::detailValues() const
{
    const VXQD7176_MainWindowLocalize& texts = m_deps.env.localize();
    const VXQD7176_MainScanController& w = m_window;
    const auto onOff = [&texts](bool on) { return on ? texts.onLable() : texts.offLable(); };
    QuickSettingDetailValues v;
    v.autoDeskewValue = onOff(w.autoDeskew());
    v.autoCropValue = onOff(w.autoCrop());
    v.denoiseValue = onOff(w.denoise());
    // Fills are shown with one decimal: with the labels "Top" and "Bottom", 1 and 0.5 read
    // "Top:1.0 Bottom:0.5", followed by left and right.
    v.fillHoleValue = QStringLiteral("%1:%2 %3:%4 %5:%6 %7:%8")
                          .arg(texts.topLable())
                          .arg(double(w.topPixelToFill()), 0, 'f', 1)
                          .arg(texts.bottomLable())
                          .arg(double(w.bottomPixelToFill()), 0, 'f', 1)
                          .arg(texts.leftLable())
                          .arg(double(w.leftPixelToFill()), 0, 'f', 1)
                          .arg(texts.rightLable())
                          .arg(double(w.rightPixelToFill()), 0, 'f', 1);
    v.imageSpaceValue = QStringLiteral("%1 x %2").arg(w.widthText(), w.heightText());
    // strImageSizes needs a window that isn't const. The cast is valid because m_window itself is
    // a reference to a non-const window.
    v.imageSizeValue = const_cast<VXQD7176_MainScanController&>(w).strImageSizes();
    return v;
}

// Stores the state for the next start. Untitled saves everything, a factory name saves only the
// choice, and a listed name saves its entry again with the present values.
void VXQD7176_QuickSettings::saveOnClose()
{
    m_settingName = boxText();
    if (isUntitledName(m_settingName)) {
        untitledSettingSave();
    } else if (isFactoryName(m_settingName)) {
        quickSettingTitle(3);
    } else if (!m_old.isEmpty()) {
        isQuickSettingNameExist(m_settingName);
        // A name typed but never added has no row in the list, so the state is kept as the
        // untitled setting and no entry of that name appears.
        if (m_nameIndex == kNotFound) {
            untitledSettingSave();
        } else {
            quickSettingTitle(3);
            writePlistFile();
        }
    }
}

// ---- the window's start ----

void VXQD7176_QuickSettings::applyCurrentAtStart()
{
    if (isUntitledName(m_currentCheck)) {
        // The box is set first, because getUntitledInfo takes the entry's name from it.
        setBoxText(untitledValue());
        m_window.setSaveButtonState(0);
        getUntitledInfo();
        setSaveButtonEnable(true);
        setDeleteButtonEnable(false);
        return;
    }
    // A stored choice counts only when it has both an entry and a row in the list; otherwise the
    // window starts on the factory settings.
    if (isFactoryName(m_currentCheck) || !m_data.hasEntry(Std(m_currentCheck)) ||
        indexOfItemComboBox(m_currentCheck) == kNotFound) {
        setBoxText(factoryValue());
        m_window.setSaveButtonState(3);
        m_currentCheckIndex = 0;
        m_window.updateSettings(2);
        setSaveButtonEnable(false);
        setDeleteButtonEnable(false);
        return;
    }
    setBoxText(m_currentCheck);
    getUntitledInfo();
    // Set again after the load, so that the box shows the chosen name even if the load changed it.
    setBoxText(m_currentCheck);
    setSaveButtonEnable(false);
    setDeleteButtonEnable(true);
}

// Call it once the box shows its first name: that text becomes the starting name, the text to
// return to and the selected name.
void VXQD7176_QuickSettings::finishSetUp()
{
    m_buttonSelectIsName = boxText();
    m_old = boxText();
    m_startName = boxText();
}

void VXQD7176_QuickSettings::showStartName()
{
    setBoxText(m_startName);
    // Takes the name from the box, so it follows setBoxText; it also puts the name into
    // m_settingName and picks the matching state of the save button.
    quickSettingTitle(1);
}

} // namespace vx::twain
