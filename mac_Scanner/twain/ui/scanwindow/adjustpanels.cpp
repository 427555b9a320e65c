/*
 * Copies the tone settings between the settings object and the values, curves and button states
 * that four adjustment panels show. Showing a panel reads the settings afresh into the panel's own
 * copies; an edit goes the other way, from the bound property into the settings, and then asks for
 * the preview to be reprocessed. Setting a bound property alone changes only what is shown, so the
 * action methods must run for an edit to reach the settings. Brightness and contrast also keep the
 * last committed pair, which tells a pending edit from a settled one. Resets write the settings
 * first and then refresh the panels from them.
 */
#include "mac_Scanner/twain/ui/scanwindow/adjustpanels.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/varnixscannermanager.h"

#include <QLocale>

#include <algorithm>
#include <atomic>

namespace vx::twain {

namespace {

// The gamma panel's defaults for the whole data source.
std::atomic<double> g_defaultGamma{1.0};
std::atomic<int> g_defaultThreshold{127};

// The one device project whose gamma panel behaves differently; no device
// of this package's table has it.
constexpr int kProject6375 = 6375;

// The array order gray, red, green, blue is the panels' channel numbering, so a channel from 0 to
// 3 indexes these arrays directly.
std::array<int, 4> ToArray(const ST_CHANNEL& c) { return {c.gray, c.red, c.green, c.blue}; }
ST_CHANNEL ToChannel(const std::array<int, 4>& a) { return {a[0], a[1], a[2], a[3]}; }

// The channel entry a tag selects: 1 to 3 themselves, anything else gray.
int ChannelIndex(int tag) { return tag >= 1 && tag <= 3 ? tag : 0; }

// "###0.##": up to two decimals, no grouping, the language's decimal mark.
QString StatText(double value, const QString& language)
{
    QLocale locale(language);
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = locale.toString(value, 'f', 2);
    const QChar point = locale.decimalPoint().at(0);
    // Zeros are stripped only behind a decimal mark, since otherwise 100 would shrink to 1.
    // "12.50" becomes "12.5", and "100.00" loses two zeros, stops at the mark and then loses the
    // mark as well, leaving "100".
    if (text.contains(point)) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(point))
            text.chop(1);
    }
    return text;
}

} // namespace

AdjustmentPanels::AdjustmentPanels(Deps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Device() calls this function without testing it, and calling an empty std::function throws,
    // so a missing one is replaced here.
    if (!m_deps.device)
        m_deps.device = [] { return g_PSM.currentDeviceInfo(); };
    // The preset paths depend only on the preset, so they are built once and copied per channel
    // whenever a tone curve changes.
    for (int p = 0; p < kTonePresets; ++p)
        m_presetPaths[p] = PresetPath(p, {0, 0});
}

VXQD7176_ScanImgSetting& AdjustmentPanels::S() const
{
    return m_deps.settings ? *m_deps.settings : VXQD7176_ScanImgSetting::currentScanImgSetting();
}

const Struct_DeviceInfo* AdjustmentPanels::Device() const { return m_deps.device(); }

QStringList AdjustmentPanels::ChannelList() const
{
    // In colour mode 1 only the first channel can be chosen. An empty name list is returned as it
    // is, because first() needs at least one entry.
    if (S().colorMode() == 1 && !m_deps.channelNames.isEmpty())
        return {m_deps.channelNames.first()};
    return m_deps.channelNames;
}

void AdjustmentPanels::getDefaultValue(const Struct_DeviceInfo* device)
{
    // The device record holds gamma in tenths, so 18 becomes 1.8. The stored defaults are picked
    // up the next time initGammaView runs.
    g_defaultGamma = vendor_default_gamma(device) / 10.0;
    g_defaultThreshold = vendor_default_threshold(device);
}

double AdjustmentPanels::defaultGamma() { return g_defaultGamma.load(); }
int AdjustmentPanels::defaultThreshold() { return g_defaultThreshold.load(); }

std::pair<QString, QString> AdjustmentPanels::decimalPointFormatter(const QString& language,
                                                                    const QString& low,
                                                                    const QString& high)
{
    static const QStringList comma = {
        QStringLiteral("fr"), QStringLiteral("it"), QStringLiteral("nb"), QStringLiteral("sv"),
        QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("pl")};
    if (!comma.contains(language))
        return {low, high};
    QString a = low, b = high;
    a.replace(QLatin1Char('.'), QLatin1Char(','));
    b.replace(QLatin1Char('.'), QLatin1Char(','));
    return {a, b};
}

// ---- the panel switch ----

void AdjustmentPanels::ShowPanel(int panel)
{
    // Only a real switch is announced. The show methods still reload their panel when it is
    // already the one shown.
    if (m_panel != panel) {
        m_panel = panel;
        emit panelChanged(panel);
    }
}

void AdjustmentPanels::showBrightness()
{
    ShowPanel(kBrightnessPanel);
    initBrightnessContrastView();
}

void AdjustmentPanels::showGamma()
{
    ShowPanel(kGammaPanel);
    initGammaView();
    emit curvesChanged(); // the panel's values, changed or not
}

void AdjustmentPanels::showHistogram()
{
    ShowPanel(kHistogramPanel);
    // The record must be filled before initHistogramView, which takes the same record from the
    // settings and turns its numbers into texts and bars.
    if (m_deps.computeHistogram)
        m_deps.computeHistogram(S().histogram());
    initHistogramView();
}

void AdjustmentPanels::showTone()
{
    ShowPanel(kTonePanel);
    initToneCurveView();
}

// ---- brightness and contrast ----

void AdjustmentPanels::FillBrightnessFromSettings()
{
    m_changeBright = ToArray(S().brightness());
    m_changeContrast = ToArray(S().contrast());
    for (int c = 0; c < 4; ++c)
        m_brightnessCurves[c] = BrightnessContrastPath(m_changeBright[c], m_changeContrast[c], {});
    // The shown pair can only come from an existing entry; with a channel outside 0 to 3 the
    // controls keep what they had.
    if (m_channelBrightness >= 0 && m_channelBrightness <= 3) {
        setBrightness(m_changeBright[m_channelBrightness]);
        setContrast(m_changeContrast[m_channelBrightness]);
    }
    // Making the old pair equal to the shown one marks it as committed, so
    // changeBrightnessContrast does nothing until a control moves.
    m_oldBrightness = brightness();
    m_oldContrast = contrast();
    emit curvesChanged();
}

void AdjustmentPanels::initBrightnessContrastView()
{
    setChannelsBrightness(ChannelList());
    FillBrightnessFromSettings();
}

void AdjustmentPanels::updateSetting()
{
    // The refill must come before the channel switch, because setChannelBrightness commits pending
    // values. If red shows 30 when the settings are cleared, the refill makes both the shown and
    // the old value 0, so nothing is pending; in the other order the 30 would be written back into
    // the settings.
    FillBrightnessFromSettings();
    setChannelBrightness(0);
}

void AdjustmentPanels::changeBrightnessContrast()
{
    // An edit is pending when the shown pair differs from the last committed one. Without this
    // test a mere channel switch would ask for the preview to be reprocessed.
    if (brightness() == m_oldBrightness && contrast() == m_oldContrast)
        return;
    const int c = m_channelBrightness;
    if (c >= 0 && c <= 3) {
        m_brightnessCurves[c] = BrightnessContrastPath(brightness(), contrast(), {});
        m_oldBrightness = m_changeBright[c] = brightness();
        m_oldContrast = m_changeContrast[c] = contrast();
    }
    // The settings take all four channels at once, so the untouched ones are written back from the
    // panel's copies.
    S().setBrightness(ToChannel(m_changeBright));
    S().setContrast(ToChannel(m_changeContrast));
    emit curvesChanged();
    emit bnrHistogramChanged();
}

void AdjustmentPanels::setChannelBrightness(int channel)
{
    if (channel == m_channelBrightness)
        return;
    // This has to run while m_channelBrightness still names the old channel, since that is the
    // entry the values are filed under. With 20 pending on red (1) and a switch to green (2), the
    // 20 goes to entry 1.
    changeBrightnessContrast(); // the old channel's pending values first
    m_channelBrightness = channel;
    emit channelBrightnessChanged(channel);
    // The new channel's stored pair becomes both the old and the shown pair, so the switch itself
    // leaves no pending edit. A channel outside 0 to 3 has no entry and takes over the last
    // committed pair.
    if (channel >= 0 && channel <= 3) {
        m_oldBrightness = m_changeBright[channel];
        m_oldContrast = m_changeContrast[channel];
    }
    setBrightness(m_oldBrightness);
    setContrast(m_oldContrast);
    m_brightnessViewChannel = channel;
    emit curvesChanged();
}

void AdjustmentPanels::reset()
{
    S().setBrightness({});
    S().setContrast({});
    updateSetting();
    emit bnrHistogramChanged();
}

// ---- gamma and threshold ----

void AdjustmentPanels::initGammaView()
{
    // The fields take the defaults silently; updateSettingGamma then shows
    // the settings object's values with notifications.
    m_gamma = g_defaultGamma.load();
    m_threshold = g_defaultThreshold.load();
    const auto [low, high] =
        decimalPointFormatter(m_deps.language, QStringLiteral("0"), QStringLiteral("9.9"));
    setGammaMin_Str(low);
    setGammaMax_Str(high);
    setGammaMin(0);
    setGammaMax(9.9);
    updateSettingGamma();
}

// Derives the enabled states and the halftone button from the colour mode and the settings; the
// settings object is not written here. Threshold is usable only in mode 0 without halftone, gamma
// only in the other modes. Project 6375 differs in that its halftone button is disabled and off
// outside mode 0, and that a reset turns halftone on in mode 0, whatever the settings say.
void AdjustmentPanels::ApplyGammaControls(bool project6375Reset)
{
    const int m = S().colorMode();
    if (vendor_project(Device()) == kProject6375) {
        setHalfToneEnabled(m == 0);
        if (project6375Reset) {
            setThresholdEnable(false);
            setIsHalfTone(m == 0);
        } else if (S().isHalfTone() || m != 0) {
            setIsHalfTone(m == 0);
            setThresholdEnable(false);
        } else {
            setIsHalfTone(false);
            setThresholdEnable(true);
        }
    } else {
        setHalfToneEnabled(true);
        setIsHalfTone(S().isHalfTone() != 0);
        // Reads the halftone state set on the line before, so the order matters. In mode 0 with
        // halftone on, the threshold is disabled.
        setThresholdEnable(m == 0 && !isHalfTone());
    }
    setGammaEnable(m != 0);
    setGammaTextBlack(m != 0);
}

void AdjustmentPanels::updateSettingGamma()
{
    setGamma(S().gamma());
    setThreshold(S().threshold());
    ApplyGammaControls(false);
}

void AdjustmentPanels::resetSettingGamma()
{
    const Struct_DeviceInfo* device = Device();
    S().setGamma(vendor_default_gamma(device) / 10.0);
    S().setThreshold(vendor_default_threshold(device));
    setGamma(S().gamma());
    setThreshold(S().threshold());
    // For other projects this reset changes just the two values and leaves the halftone button and
    // the enabled states alone.
    if (vendor_project(device) == kProject6375)
        ApplyGammaControls(true);
    emit bnrHistogramChanged();
}

void AdjustmentPanels::gammaEdited()
{
    S().setGamma(gamma());
    emit bnrHistogramChanged();
}

void AdjustmentPanels::thresholdEdited()
{
    S().setThreshold(threshold());
    emit bnrHistogramChanged();
}

void AdjustmentPanels::halfToneClick(bool on)
{
    setIsHalfTone(on);
    S().setIsHalfTone(on ? 1 : 0);
    setThresholdEnable(!on);
    emit bnrHistogramChanged();
}

// ---- histogram ----

void AdjustmentPanels::initHistogramView()
{
    // The record is not copied: m_histogram points at the one the settings object hands out, which
    // must stay valid for later calls of refreshController.
    m_histogram = S().histogram();
    setChannelsHistogram(ChannelList());
    refreshController();
}

void AdjustmentPanels::refreshController()
{
    // There is nothing to show until initHistogramView has run once.
    if (!m_histogram)
        return;
    const int c = m_channelHistogram;
    // A channel outside 0 to 3 shows the gray statistics, while the view channel below keeps the
    // number as given.
    const int s = c >= 0 && c <= 3 ? c : 0;
    setHistAvgText(StatText(float(m_histogram->mean[s]), m_deps.language));
    setHistMidText(StatText(float(m_histogram->median[s]), m_deps.language));
    setHistDiffText(StatText(float(m_histogram->stddev[s]), m_deps.language));
    setHistPixelCountText(QString::number(m_histogram->count));
    const std::int32_t* tables[4] = {m_histogram->gray, m_histogram->red, m_histogram->green,
                                     m_histogram->blue};
    // Bars are made for all four channels, so the view can draw any of them.
    // setHistogramViewHeight only stores the height; a new one reaches the bars at the next call
    // of this method.
    for (int i = 0; i < 4; ++i)
        m_histogramBars[i] = HistogramBars(tables[i], m_histogram->count, m_histogramHeight);
    m_histogramViewChannel = c;
    emit curvesChanged();
}

// ---- tone curve ----

void AdjustmentPanels::initToneCurveView()
{
    m_access = ToArray(S().toneCurve());
    // The clamp keeps the lookup inside the preset table, so a stored 7 draws as preset 4 and a
    // stored -1 as preset 0. m_access keeps the number as stored.
    for (int c = 0; c < 4; ++c)
        m_toneCurves[c] = m_presetPaths[std::clamp(m_access[c], 0, kTonePresets - 1)];
    setChannelsTone(ChannelList());
    setToneCurve(m_access[ChannelIndex(m_channelTone)]);
    m_toneViewChannel = m_channelTone;
    emit curvesChanged();
}

void AdjustmentPanels::toneCurveChange()
{
    const int ch = ChannelIndex(m_channelTone);
    const int p = std::clamp(m_toneCurve, 0, kTonePresets - 1);
    // Unlike a loaded value, a chosen one is clamped before it is kept, so the settings receive a
    // preset from 0 to 4 for this channel.
    m_access[ch] = p;
    m_toneCurves[ch] = m_presetPaths[p];
    S().setToneCurve(ToChannel(m_access));
    m_toneViewChannel = m_channelTone;
    emit curvesChanged();
    emit bnrHistogramChanged();
}

void AdjustmentPanels::channelChangeToneCurve()
{
    // Expects channelTone to hold the new channel already. Nothing needs committing for the old
    // one, because toneCurveChange writes each choice to the settings at once.
    m_toneViewChannel = m_channelTone;
    setToneCurve(m_access[ChannelIndex(m_channelTone)]);
    emit curvesChanged();
}

void AdjustmentPanels::updateSettingToneCurve()
{
    m_access = ToArray(S().toneCurve());
    for (int c = 0; c < 4; ++c)
        m_toneCurves[c] = m_presetPaths[std::clamp(m_access[c], 0, kTonePresets - 1)];
    setChannelTone(0);
    setToneCurve(m_access[0]);
    m_toneViewChannel = 0;
    emit curvesChanged();
}

void AdjustmentPanels::resetSettingToneCurve()
{
    m_access = {};
    // updateSettingToneCurve loads m_access from the settings again, so they must be cleared
    // before it runs or the old presets would return.
    S().setToneCurve({});
    updateSettingToneCurve();
    emit bnrHistogramChanged();
}

// ---- the whole tab ----

void AdjustmentPanels::resetImageAdjust()
{
    const Struct_DeviceInfo* device = Device();
    S().setGamma(vendor_default_gamma(device) / 10.0);
    S().setThreshold(vendor_default_threshold(device));
    setGamma(S().gamma());
    setThreshold(S().threshold());
    // Must be stored before the controls are refreshed below, since both branches read the
    // halftone state back from the settings.
    S().setIsHalfTone(std::int8_t(vendor_default_halftone(device)));
    if (vendor_project(device) == kProject6375) {
        ApplyGammaControls(true);
    } else {
        setIsHalfTone(S().isHalfTone() != 0);
        setThresholdEnable(S().colorMode() == 0 && !isHalfTone());
    }
    m_access = {};
    S().setToneCurve({});
    // The update methods are used instead of reset and resetSettingToneCurve, which each emit
    // bnrHistogramChanged themselves. The whole reset thus asks for reprocessing once, at the end,
    // when every setting is in place.
    updateSettingToneCurve();
    S().setBrightness({});
    S().setContrast({});
    updateSetting();
    emit bnrHistogramChanged();
}

} // namespace vx::twain
