// What the quick-setting detail window shows, free of any display: the
// texts it reads from the settings object and the shared texts (the
// opener adds the values only the scan window knows,
// QuickSettingDetailValues), and which of its three content views fits
// the colour mode.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/quicksettings.h"
#include "mac_Scanner/twain/ui/textenv.h"

#include <QString>

class VXQD7176_ScanImgSetting;

namespace vx::twain {

struct QuickSettingDetailTexts
{
    enum View
    {
        kBWDetailView = 0,
        kGrayDetailView = 1,
        kColorDetailView = 2
    };
    int view = kColorDetailView;
    QString scanFromValue, colorModeValue;
    int resValue = 0;
    QString resValueStr, scanSizeValue, desreenValue, fadeCorrectValue, rotationValue;
    QString brightnessValue, contrastValue;
    double gammaValue = 0; // rounded to one decimal
    int thresholdValue = 0;
    QString toneCurveValue;
    QString imageSizeLabel, imageSpaceLabel;
    QuickSettingDetailValues opener;

    // A value by its property name ("scanFromValue"); null for an unknown name.
    QString text(const QString& property) const;
};

// The window's own values: list entries by the settings' indexes (an index
// past its list shows nothing); the per-channel forms of brightness,
// contrast and tone curve only in colour mode (2).
QuickSettingDetailTexts DetailTextsFor(const VXQD7176_ScanImgSetting& settings, const TextEnv& env);

} // namespace vx::twain
