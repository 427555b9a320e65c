/*
 * Turns the numeric settings of a scan settings object into display texts, and finds those texts
 * again by name. DetailTextsFor fills one struct from the settings and the localized lists and
 * leaves its opener part empty for the caller to set; text() then serves both groups.
 */
#include "mac_Scanner/twain/ui/scanwindow/quicksettingdetailtexts.h"

#include "mac_Scanner/twain/commonutilities.h"
#include "mac_Scanner/twain/scanimgsetting.h"

#include <charconv>

namespace vx::twain {

namespace {

// Guards the list lookups: an index below 0 or past the end gives a null string, so a setting that
// a list doesn't cover shows as blank.
QString At(const QStringList& list, int index)
{
    return index >= 0 && index < list.size() ? list[index] : QString();
}

} // namespace

QuickSettingDetailTexts DetailTextsFor(const VXQD7176_ScanImgSetting& s, const TextEnv& env)
{
    const VXQD7176_MainWindowLocalize& texts = env.localize();
    QuickSettingDetailTexts t;
    const int mode = s.colorMode();
    // A mode other than 0 or 1 falls to the colour view, while the per-channel texts below need
    // exactly 2.
    t.view = mode == 0   ? QuickSettingDetailTexts::kBWDetailView
             : mode == 1 ? QuickSettingDetailTexts::kGrayDetailView
                         : QuickSettingDetailTexts::kColorDetailView;
    t.scanFromValue = At(texts.arrayScanSource(), s.scanSource());
    t.colorModeValue = At(texts.arrayColorMode(), mode);
    t.resValue = getResolution(s.resolution());
    // A resolution of 300 with a unit text of "dpi" reads "300 dpi".
    t.resValueStr = QStringLiteral("%1 %2").arg(t.resValue).arg(texts.resolutionUnitLable());
    t.scanSizeValue = At(texts.arrayScanSize(), s.scanSize());
    t.desreenValue = At(texts.arrayDescreen(), s.descreen());
    t.fadeCorrectValue = At(texts.arrayFadecorrect(), s.fadecorrect());
    t.rotationValue = At(texts.arrayRotation(), s.rotation());
    const bool colour = mode == 2;
    // The gray member holds the value for all channels together: {10, 1, 2, 3} gives "RGB:10 R:1
    // G:2 B:3" in colour mode and just "RGB:10" in the others.
    const auto channels = [colour](const ST_CHANNEL& c) {
        return colour ? QStringLiteral("RGB:%1 R:%2 G:%3 B:%4")
                            .arg(c.gray)
                            .arg(c.red)
                            .arg(c.green)
                            .arg(c.blue)
                      : QStringLiteral("RGB:%1").arg(c.gray);
    };
    t.brightnessValue = channels(s.brightness());
    t.contrastValue = channels(s.contrast());
    // One decimal as "%.1f" rounds it, in every locale.
    char gamma[32];
    const auto end =
        std::to_chars(gamma, gamma + sizeof gamma, s.gamma(), std::chars_format::fixed, 1).ptr;
    // std::to_chars writes no terminating zero, so the length comes from its end pointer. A gamma
    // of 1.84 becomes "1.8" and then the number 1.8.
    t.gammaValue = QString::fromLatin1(gamma, int(end - gamma)).toDouble();
    t.thresholdValue = s.threshold();
    const QStringList& tones = texts.arrayToneCurve();
    const ST_CHANNEL tone = s.toneCurve();
    // The arg overload with several strings replaces all places in one pass, so a percent sign in
    // a curve's name can't be taken for a place marker.
    t.toneCurveValue = colour ? QStringLiteral("RGB:%1 \nR:%2 \nG:%3 \nB:%4\n")
                                    .arg(At(tones, tone.gray), At(tones, tone.red),
                                         At(tones, tone.green), At(tones, tone.blue))
                              : QStringLiteral("RGB:%1").arg(At(tones, tone.gray));
    t.imageSizeLabel = env.strings().localString(QStringLiteral("Image Size"));
    t.imageSpaceLabel = env.strings().localString(QStringLiteral("Image Space"));
    return t;
}

// Builds the whole table on each call and searches it in order, which suits the few labels of one
// window. Gamma and threshold are kept as numbers and become text here; trimming takes the last
// line break off the tone curve text but keeps those between the channels.
QString QuickSettingDetailTexts::text(const QString& property) const
{
    const struct
    {
        const char* name;
        QString value;
    } values[] = {
        {"scanFromValue", scanFromValue},
        {"colorModeValue", colorModeValue},
        {"resValueStr", resValueStr},
        {"scanSizeValue", scanSizeValue},
        {"desreenValue", desreenValue},
        {"fadeCorrectValue", fadeCorrectValue},
        {"rotationValue", rotationValue},
        {"brightnessValue", brightnessValue},
        {"contrastValue", contrastValue},
        {"gammaValue", QString::number(gammaValue, 'f', 1)},
        {"thresholdValue", QString::number(thresholdValue)},
        {"toneCurveValue", toneCurveValue.trimmed()},
        {"imageSizeLabel", imageSizeLabel},
        {"imageSpaceLabel", imageSpaceLabel},
        {"autoDeskewValue", opener.autoDeskewValue},
        {"autoCropValue", opener.autoCropValue},
        {"denoiseValue", opener.denoiseValue},
        {"fillHoleValue", opener.fillHoleValue},
        {"imageSpaceValue", opener.imageSpaceValue},
        {"imageSizeValue", opener.imageSizeValue},
    };
    for (const auto& v : values)
        if (property == QLatin1String(v.name))
            return v.value;
    return {};
}

} // namespace vx::twain
