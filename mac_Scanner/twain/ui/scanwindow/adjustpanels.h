// The image-adjustment tab of the scan window, free of any display: four
// panels (brightness and contrast, gamma and threshold, histogram, tone
// curve), one shown at a time, editing the tone settings of the settings
// object (the one source of truth: every panel reads it again when it is
// shown) and holding the curves the panels' views draw. Every change of a
// setting ends with bnrHistogramChanged ("BNRHistogramChanged"), on which
// the window reprocesses its preview; a change that leaves the values as
// they were emits nothing.
//
// Main thread only. Channels: 0 gray (the "RGB" entry), 1 red, 2 green, 3 blue.
#pragma once

#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#include "mac_Scanner/twain/ui/scanwindow/adjustcurves.h"
#include "mac_Scanner/twain/ui/scanwindow/boundproperty.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

class VXQD7176_ScanImgSetting;
struct Struct_DeviceInfo;

namespace vx::twain {

class AdjustmentPanels : public QObject
{
    Q_OBJECT

    // Brightness and contrast of the chosen channel (-100 to 100).
    VX_BOUND_PROPERTY(int, brightness, setBrightness)
    VX_BOUND_PROPERTY(int, contrast, setContrast)
    VX_BOUND_PROPERTY(QStringList, channelsBrightness, setChannelsBrightness)
    // Gamma (gammaMin to gammaMax) and the black-and-white threshold (0 to 255).
    VX_BOUND_PROPERTY(double, gamma, setGamma)
    VX_BOUND_PROPERTY(int, threshold, setThreshold)
    VX_BOUND_PROPERTY(double, gammaMin, setGammaMin)
    VX_BOUND_PROPERTY(double, gammaMax, setGammaMax)
    VX_BOUND_PROPERTY(QString, gammaMin_Str, setGammaMin_Str)
    VX_BOUND_PROPERTY(QString, gammaMax_Str, setGammaMax_Str)
    VX_BOUND_PROPERTY(bool, isHalfTone, setIsHalfTone) // the halftone button's state
    VX_BOUND_PROPERTY(bool, halfToneEnabled, setHalfToneEnabled)
    VX_BOUND_PROPERTY(bool, gammaEnable, setGammaEnable)
    VX_BOUND_PROPERTY(bool, thresholdEnable, setThresholdEnable)
    // The gamma text black (else grey) and the threshold text black.
    VX_BOUND_PROPERTY(bool, gammaTextBlack, setGammaTextBlack)
    // The histogram's channel, its channels and statistics texts.
    VX_BOUND_PROPERTY(int, channelHistogram, setChannelHistogram)
    VX_BOUND_PROPERTY(QStringList, channelsHistogram, setChannelsHistogram)
    VX_BOUND_PROPERTY(QString, histAvgText, setHistAvgText)
    VX_BOUND_PROPERTY(QString, histMidText, setHistMidText)
    VX_BOUND_PROPERTY(QString, histDiffText, setHistDiffText)
    VX_BOUND_PROPERTY(QString, histPixelCountText, setHistPixelCountText)
    // The tone-curve channel (the channel pop-up's tag) and the preset shown.
    VX_BOUND_PROPERTY(int, channelTone, setChannelTone)
    VX_BOUND_PROPERTY(int, toneCurve, setToneCurve)
    VX_BOUND_PROPERTY(QStringList, channelsTone, setChannelsTone)

    // The brightness panel's channel: changing it commits the old channel's
    // pending values first, then shows the new channel's.
    Q_PROPERTY(int channelBrightness READ channelBrightness WRITE setChannelBrightness NOTIFY
                   channelBrightnessChanged)
    Q_PROPERTY(int panel READ panel NOTIFY panelChanged)

public:
    enum Panel
    {
        kBrightnessPanel = 0,
        kGammaPanel = 1,
        kHistogramPanel = 2,
        kTonePanel = 3
    };

    struct Deps
    {
        VXQD7176_ScanImgSetting* settings = nullptr;      // the shared object when null
        std::function<const Struct_DeviceInfo*()> device; // the facade's current device
        // The histogram of the working preview into the record.
        std::function<void(_Histogram*)> computeHistogram;
        // The first preferred language ("fr", "en-US").
        QString language;
        QStringList channelNames; // "RGB", red, green, blue
    };
    explicit AdjustmentPanels(Deps deps, QObject* parent = nullptr);

    int channelBrightness() const { return m_channelBrightness; }
    void setChannelBrightness(int channel);
    int panel() const { return m_panel; }

    // What the views draw: per channel (gray, red, green, blue).
    const std::array<CurvePath, 4>& brightnessCurves() const { return m_brightnessCurves; }
    int brightnessViewChannel() const { return m_brightnessViewChannel; }
    const std::array<CurvePath, 4>& toneCurves() const { return m_toneCurves; }
    int toneViewChannel() const { return m_toneViewChannel; }
    const std::array<std::array<int, 256>, 4>& histogramBars() const { return m_histogramBars; }
    int histogramViewChannel() const { return m_histogramViewChannel; }
    // The histogram view's height (0 without a view: bars of 0).
    void setHistogramViewHeight(double height) { m_histogramHeight = height; }
    // The per-channel values as the panel holds them.
    const std::array<int, 4>& changeBright() const { return m_changeBright; }
    const std::array<int, 4>& changeContrast() const { return m_changeContrast; }
    const std::array<int, 4>& access() const { return m_access; }

    // The process-wide defaults of the gamma panel (initially 1.0 and 127),
    // taken from a device record (its default gamma / 10 and threshold).
    static void getDefaultValue(const Struct_DeviceInfo* device);
    static double defaultGamma();
    static int defaultThreshold();

    // "." becomes "," in both texts for a first language of exactly "fr",
    // "it", "nb", "sv", "de", "tr" or "pl".
    static std::pair<QString, QString>
    decimalPointFormatter(const QString& language, const QString& low, const QString& high);

public slots:
    // The panel switch (brightness:, gamma:, histogram:, tone:).
    void showBrightness();
    void showGamma();
    void showHistogram();
    void showTone();

    // Brightness and contrast.
    void initBrightnessContrastView();
    void updateSetting();
    void changeBrightnessContrast();
    void reset();
    // Gamma and threshold.
    void initGammaView();
    void updateSettingGamma();
    void resetSettingGamma();
    void gammaEdited();     // the gamma controls' action (gammaChanged:)
    void thresholdEdited(); // the threshold controls' action (thresholdChanged:)
    void halfToneClick(bool on);
    // Histogram.
    void initHistogramView();
    void refreshController();
    // Tone curve.
    void initToneCurveView();
    void toneCurveChange();
    void channelChangeToneCurve();
    void updateSettingToneCurve();
    void resetSettingToneCurve();
    // The whole tab.
    void resetImageAdjust();

signals:
    void bnrHistogramChanged();
    void channelBrightnessChanged(int channel);
    void panelChanged(int panel);
    // The views must redraw: their curves, channel or values changed (also
    // sent when a panel is shown).
    void curvesChanged();

private:
    VXQD7176_ScanImgSetting& S() const;
    const Struct_DeviceInfo* Device() const;
    QStringList ChannelList() const;
    void ShowPanel(int panel);
    void FillBrightnessFromSettings();
    void ApplyGammaControls(bool project6375Reset);

    Deps m_deps;
    int m_panel = kBrightnessPanel;
    int m_channelBrightness = 0;
    std::array<int, 4> m_changeBright{}, m_changeContrast{};
    int m_oldBrightness = 0, m_oldContrast = 0;
    std::array<CurvePath, 4> m_brightnessCurves;
    int m_brightnessViewChannel = 0;
    std::array<int, 4> m_access{};
    std::array<CurvePath, kTonePresets> m_presetPaths;
    std::array<CurvePath, 4> m_toneCurves;
    int m_toneViewChannel = 0;
    _Histogram* m_histogram = nullptr;
    std::array<std::array<int, 256>, 4> m_histogramBars{};
    int m_histogramViewChannel = 0;
    double m_histogramHeight = 0;
};

} // namespace vx::twain
