// The texts of the scan window, its dialogs and the progress window, looked
// up once in the data source's string tables (textlookup.h) and served as
// read-only values. Every text is named by the property the windows bind to
// ("okButtonTitle") and looked up by its table key ("OK"): texts of the
// CopyLocalizedString kind have no text (a null QString) when a locale
// dictionary lacks their key, texts of the localString kind fall back to the
// key. The .ui forms name the property in a "localizedText" property of each
// widget (localizedforms.h).
#pragma once

#include "mac_Scanner/twain/ui/textlookup.h"

#include <QString>
#include <QStringList>

#include <vector>

// X(property, key): looked up like CopyLocalizedString.
#define VXQD7176_COPY_TEXTS(X)                                                                     \
    X(helpButtonTitle, "Help")                                                                     \
    X(aboutButtonTitle, "About")                                                                   \
    X(portButtonTitle, "PORT_NAME")                                                                \
    X(previewButtonTitle, "Preview")                                                               \
    X(scanButtonTitle, "Scan")                                                                     \
    X(closeButtonTitle, "Close")                                                                   \
    X(cropToolTip, "Crop Tool")                                                                    \
    X(dragToolTip, "Hand Tool")                                                                    \
    X(zoomInToolTip, "Zoom In")                                                                    \
    X(zoomOutToolTip, "Zoom Out")                                                                  \
    X(clearToolTip, "Clear Tool")                                                                  \
    X(rulerUnitLable, "Units")                                                                     \
    X(unitInches, "Inches")                                                                        \
    X(unitMillimetters, "Millimeters")                                                             \
    X(unitPixels, "Pixels")                                                                        \
    X(sizeUnit, "SizeUnit")                                                                        \
    X(widthLable, "W")                                                                             \
    X(heightLbale, "H")                                                                            \
    X(sizeLable, "Size")                                                                           \
    X(basicTabTitle, "Basic Settings")                                                             \
    X(advancedTabTitle, "Advanced Settings")                                                       \
    X(adjustmentTabTitle, "Image Adjustment")                                                      \
    X(scanSourceLable, "Scan From")                                                                \
    X(scanSourceFlatBed, "Document Glass")                                                         \
    X(scanSourceADF, "Auto Document Feeder")                                                       \
    X(scanSourceADF_AutoDuplex, "Auto Document Feeder(Auto Duplex)")                               \
    X(colorModeLable, "Color Mode")                                                                \
    X(colorModeBlackAndWhite, "Black & White")                                                     \
    X(colorModeGrayScale, "Grayscale")                                                             \
    X(colorModeColor, "Color (24-bit)")                                                            \
    X(resolutionLbale, "Resolution")                                                               \
    X(resolutionUnitLable, "ResolutionUnit")                                                       \
    X(resolution75, "75 Resolution")                                                               \
    X(resolution150, "150 Resolution")                                                             \
    X(resolution300, "300 Resolution")                                                             \
    X(resolution600, "600 Resolution")                                                             \
    X(resolution1200, "1200 Resolution")                                                           \
    X(scanSizeLable, "Scan Size")                                                                  \
    X(scanSizeA4, "A4 Size")                                                                       \
    X(scanSizeA5, "A5 Size")                                                                       \
    X(scanSizeA6, "A6 Size")                                                                       \
    X(scanSizeA5Landscape, "A5 Landscape Size")                                                    \
    X(scanSizeB5, "B5 Size")                                                                       \
    X(scanSizeFull, "Full Size")                                                                   \
    X(scanSizeLetter, "Letter Size")                                                               \
    X(scanSizeBussinessCard, "Business Card Size")                                                 \
    X(scanSizeLegal, "Legal Size")                                                                 \
    X(scanSizeFolio, "Folio Size")                                                                 \
    X(scanSizeCustom, "Custom Size")                                                               \
    X(resetButtonTitle, "Reset")                                                                   \
    X(quickSettingsBoxTitle, "Quick Settings")                                                     \
    X(factorySettingsValue, "Default All")                                                         \
    X(untitledValue, "Untitled")                                                                   \
    X(detailButtonTitle, "Detail")                                                                 \
    X(saveButtonTitle, "Save")                                                                     \
    X(deleteButtonTitle, "Delete")                                                                 \
    X(exceedMaxQuickSettings, "WARNNING_MAXCOUNT")                                                 \
    X(settingOveride, "WARNING_SETTINGCOVER")                                                      \
    X(nameNull, "WARNING_CLEAR_UNAMED")                                                            \
    X(quickSettingName, "WARNING_SET_NAME")                                                        \
    X(notFoundMFP, "POWER_OFF")                                                                    \
    X(imageProcessBoxTitle, "Image Process")                                                       \
    X(descreenLable, "Descreen")                                                                   \
    X(descreenOnValue, "On")                                                                       \
    X(descreenOffValue, "Off")                                                                     \
    X(fadecorrectLable, "Fade Correct")                                                            \
    X(fadecorrectNoneValue, "None")                                                                \
    X(fadecorrectLowValue, "Low")                                                                  \
    X(fadecorrectMediumValue, "Medium")                                                            \
    X(fadecorrectHighValue, "High")                                                                \
    X(rotationLable, "Rotation")                                                                   \
    X(rotationNone, "No Rotation")                                                                 \
    X(rotation90CW, "90 degrees clockwise")                                                        \
    X(rotation90CCW, "90 degrees counterclockwise")                                                \
    X(rotation180, "180 degrees")                                                                  \
    X(imageAdjBoxTitle, "Image Adjustment")                                                        \
    X(brightnessAndContrastTitle, "Brightness/Contrast")                                           \
    X(gammaAndThresholdTitle, "Gamma/Threshold")                                                   \
    X(histogramTitle, "Histogram")                                                                 \
    X(toneCurveTitle, "Tone Curve")                                                                \
    X(channelLable, "Color Channel")                                                               \
    X(channelRGB, "RGB")                                                                           \
    X(channelRed, "Red")                                                                           \
    X(channelGreen, "Green")                                                                       \
    X(channelBlue, "Blue")                                                                         \
    X(brightnessLable, "Brightness")                                                               \
    X(contrastLable, "Contrast")                                                                   \
    X(defaultButtonTitle, "Defaults")                                                              \
    X(gammaLable, "Gamma")                                                                         \
    X(thresholdLable, "Threshold")                                                                 \
    X(histMeanLable, "Hist Mean")                                                                  \
    X(histStdDevLable, "Hist Std Dev")                                                             \
    X(histMedian, "Hist Median")                                                                   \
    X(histPixels, "Hist Pixels")                                                                   \
    X(chooseToneCurveBoxTitle, "Choose Tone Curve")                                                \
    X(toneCurveNone, "TC None")                                                                    \
    X(toneCurveOverExposure, "TC Over Exposure")                                                   \
    X(toneCurveUnderExposure, "TC Under Exposure")                                                 \
    X(toneCurveHighContrast, "TC High Contrast")                                                   \
    X(toneCurveNegative, "TC Negative")                                                            \
    X(deholingLable, "Hole Filling")                                                               \
    X(expandLable, "Unfold")                                                                       \
    X(foldLable, "Folding")                                                                        \
    X(moreSettingsLable, "More Settings")                                                          \
    X(imageTypeLable, "Image Type")                                                                \
    X(twainDriver, "Varnix KS875 Series TWAIN")                                                    \
    X(aboutTitle, "About")                                                                         \
    X(versionLable, "VersionInfo")                                                                 \
    X(copyrightLable, "Copyright")                                                                 \
    X(okButtonTitle, "OK")                                                                         \
    X(scanProgressTitle, "Scan Progress")                                                          \
    X(scanningLable, "Scanning")                                                                   \
    X(cancelButtonTitle, "Cancel")                                                                 \
    X(warnningTitle, "MESSAGE_TITLE")                                                              \
    X(clearPreviewPrompt, "WARNING_CLEAR_PREVIEW")                                                 \
    X(outOfMemery, "OUT_OF_MEMERY")                                                                \
    X(imageTooLarge, "IMAGE_TOO_LARGE")                                                            \
    X(warnningOutfrange, "WARNING_OUTOFRANGE")                                                     \
    X(warnningInputValue, "WARNING_CLEAR_INPUTVALUE")

// X(property, key): looked up like localString.
#define VXQD7176_LOCAL_TEXTS(X)                                                                    \
    X(label_IDCardScan, "idcard scan")                                                             \
    X(label_PageUpDown, "page updown")                                                             \
    X(label_HalfPageUpDown, "half page leftright")                                                 \
    X(label_HalfPageLeftRight, "half page updown")                                                 \
    X(label_A5LongSide, "A5 long side")                                                            \
    X(autoCropLable, "Auto Crop")                                                                  \
    X(autoDeskewLable, "Auto Deskew")                                                              \
    X(onLable, "On")                                                                               \
    X(offLable, "Off")                                                                             \
    X(topLable, "Top")                                                                             \
    X(bottomLable, "Bottom")                                                                       \
    X(leftLable, "Left")                                                                           \
    X(rightLable, "Right")                                                                         \
    X(sideScanLable, "Side by Side Scan")                                                          \
    X(scanAssistLable, "Scanning Assistant")                                                       \
    X(connetTypeLable, "Connetion Type")                                                           \
    X(textLableLable, "Text")                                                                      \
    X(imageLable, "Image")                                                                         \
    X(imageAndTextLable, "Text and Image")                                                         \
    X(noiseOptimizatLable, "Noise Optimization")                                                   \
    X(connetionTypeLable, "Connetion Type")                                                        \
    X(edgeWhiteLable, "Edge Whitening")                                                            \
    X(usbPortLable, "USB Port")                                                                    \
    X(linkScannerLable, "Link Scanner")

// X(property): texts that hold nothing.
#define VXQD7176_EMPTY_TEXTS(X) X(resolution200) X(imageSpecLabel) X(imageSizeLabel)

// X(property): the lists, entry i being the text of choice i of a menu.
#define VXQD7176_TEXT_LISTS(X)                                                                     \
    X(arrayUnit)                                                                                   \
    X(arrayScanSource)                                                                             \
    X(arrayColorMode)                                                                              \
    X(arrayImageText)                                                                              \
    X(arrayResolution)                                                                             \
    X(arrayScanSize)                                                                               \
    X(arrayScanSize_adf)                                                                           \
    X(arrayDescreen)                                                                               \
    X(arrayFadecorrect)                                                                            \
    X(arrayRotation)                                                                               \
    X(arrayChannel)                                                                                \
    X(arrayToneCurve)

namespace vx::twain {

// Filled completely by its constructor and offering no setter afterwards, so readers can keep
// references to its strings while the object lives. The macro lists above generate most of it. One
// line such as X(helpButtonTitle, "Help") in the copy or local list produces the member
// m_helpButtonTitle, the getter helpButtonTitle(), a table entry, the loading step and the branch
// in text(). A new list name gives just the member, the getter and the branch in list(); its
// contents must be added by hand in loadStrings, or it stays empty.
class VXQD7176_MainWindowLocalize
{
public:
    // Describes how an entry of textTable() gets its text. The loader does not read it:
    // loadStrings picks the lookup by the macro list a name stands in, and the table is built from
    // those same lists, so the two agree. The kind belongs to the property and not to the key.
    // "On" serves descreenOnValue as CopyLocalized and onLable as LocalString, so with a locale
    // dictionary that lacks "On" the first is null and the second reads "On".
    enum class Lookup
    {
        // The text comes from kMainWindowTitle, so it is the same whichever tables the instance
        // was made from. It is also the first entry of the table, pushed before the macro lists
        // are expanded.
        Fixed,         // mainWindowTitle: not looked up
        // A widget bound to such a property ends up blank rather than showing its key. Code that
        // builds a sentence or a menu from one of these texts must therefore expect a null string.
        CopyLocalized, // no text when a locale dictionary lacks the key
        // The key itself can appear on screen, so its spelling matters: label_PageUpDown would
        // read "page updown" where there is no text for it. A result equal to the key does not
        // prove that an entry was found.
        LocalString,   // the key when there is no text
        // Covers resolution200, imageSpecLabel and imageSizeLabel. Their members exist so that the
        // getters compile, but loadStrings assigns nothing to them and they stay null.
        Empty          // holds nothing
    };
    // One row of textTable(), for code that has to go through the texts without naming each
    // getter, for example to compare the keys with a string table. okButtonTitle gives
    // {"okButtonTitle", "OK", CopyLocalized}. Both pointers refer to string literals, so they stay
    // valid for the whole run, and a copied Entry owns nothing that has to be freed.
    struct Entry
    {
        // Spelled exactly as the getter, because both come from the same macro argument. Unusual
        // spellings such as heightLbale or warnningOutfrange are thus part of the name: forms and
        // callers of text() must use them letter for letter, and changing one means changing the
        // forms that name it.
        const char* property;
        // Test it before building a string from it or comparing it. Keys are not unique among the
        // rows: "About" serves both aboutButtonTitle and aboutTitle, and "Image Adjustment" serves
        // adjustmentTabTitle and imageAdjBoxTitle. A map from key to property would therefore lose
        // rows, while property names are unique because they are also member names.
        const char* key; // null for Fixed and Empty
        // Tells a reader of the table what a missing key leads to: a null text for CopyLocalized,
        // the key itself for LocalString. For the other two kinds there is no key to look for.
        Lookup lookup;
    };
    // Every text property, in the order of filling.
    static const std::vector<Entry>& textTable();
    // Read by loadStrings while an instance is being filled and decoded as Latin-1, so characters
    // outside that set would come out wrong. The characters are const but the pointer is not;
    // pointing it elsewhere later would not alter instances that are already filled, since they
    // hold their own QString.
    static const char* kMainWindowTitle; // "Varnix KS875 Series TWAIN (USB)"
    // The keys the lists look up with localString besides the text properties.
    static const std::vector<const char*>& listKeys();

    // The shared instance over DataSourceTexts(), filled on the first call
    // (thread-safe) and kept until the process ends.
    static const VXQD7176_MainWindowLocalize& sharedMainLocalize();

    // An instance over other tables (the tests).
    explicit VXQD7176_MainWindowLocalize(const TextLookup& tables);

    // The text of a property by its name; null for an unknown name or a text
    // that holds nothing.
    QString text(QStringView property) const;
    // A list by its name; empty for an unknown name.
    QStringList list(QStringView property) const;

    // Returns a reference into this object, as the generated getters below do. With
    // sharedMainLocalize() it stays valid until the process ends, but with an instance over other
    // tables it dangles once that instance is destroyed. Copy the QString where the text has to
    // live longer; that is cheap, because Qt shares the character data until one side changes it.
    const QString& mainWindowTitle() const { return m_mainWindowTitle; }
// Generates one getter per text, named after the property. A misspelled getter is a compile error,
// whereas a misspelled name given to text() compiles and returns a null string at run time. Prefer
// the getter where the property is known in the code, and keep text() for names that arrive as
// data, such as those in the forms.
#define VX_TEXT_GETTER(name, key)                                                                  \
    const QString& name() const { return m_##name; }
    // The copy and local lists share this helper because their lines have the same two arguments;
    // the key is simply ignored here. The empty texts and the lists pass a name alone and so need
    // helpers of their own. Each helper is undefined right after use, which keeps these short
    // macro names from leaking into the files that include this header.
    VXQD7176_COPY_TEXTS(VX_TEXT_GETTER)
    VXQD7176_LOCAL_TEXTS(VX_TEXT_GETTER)
#undef VX_TEXT_GETTER
#define VX_EMPTY_GETTER(name)                                                                      \
    const QString& name() const { return m_##name; }
    VXQD7176_EMPTY_TEXTS(VX_EMPTY_GETTER)
#undef VX_EMPTY_GETTER
#define VX_LIST_GETTER(name)                                                                       \
    const QStringList& name() const { return m_##name; }
    VXQD7176_TEXT_LISTS(VX_LIST_GETTER)
#undef VX_LIST_GETTER

private:
    // Called once, from the constructor, and not meant to refresh an existing object: the
    // resolution list is appended to, so a second call would double its 11 entries. To show
    // another language, make a new instance. Inside, the single texts are loaded before the lists
    // that copy them, and that order must be kept when a list is added.
    void loadStrings(const TextLookup& tables);

    // Starts null, like the generated members, until loadStrings runs in the constructor body. It
    // is written out by hand because the title has no key and so fits none of the macro lists.
    QString m_mainWindowTitle;
// Declares one QString per line of the lists, in list order. A name used twice, even in two
// different lists, fails to compile as a repeated member, which is what keeps property names
// unique. Since a line added to a list also adds a member, it changes the size and layout of the
// class, and all code that includes this header has to be rebuilt.
#define VX_TEXT_MEMBER(name, key) QString m_##name;
    VXQD7176_COPY_TEXTS(VX_TEXT_MEMBER)
    VXQD7176_LOCAL_TEXTS(VX_TEXT_MEMBER)
#undef VX_TEXT_MEMBER
#define VX_EMPTY_MEMBER(name) QString m_##name;
    VXQD7176_EMPTY_TEXTS(VX_EMPTY_MEMBER)
#undef VX_EMPTY_MEMBER
#define VX_LIST_MEMBER(name) QStringList m_##name;
    VXQD7176_TEXT_LISTS(VX_LIST_MEMBER)
#undef VX_LIST_MEMBER
};

// The progress window's own three texts, looked up when it is made.
class VXQD7176_ScanProgressLocalize
{
public:
    // The default argument is evaluated at each call that leaves it out, so such an object reads
    // the tables current at that moment, independent of whether the shared main instance was
    // filled earlier. The reference is used during construction and not stored, so the tables may
    // go away afterwards. All three texts use the CopyLocalizedString lookup and can be null.
    explicit VXQD7176_ScanProgressLocalize(const TextLookup& tables = *DataSourceTexts());
    // Carries the same property name and key as in the main class, "Scan Progress", but is a
    // separate copy: the two can differ if they were filled from different tables.
    const QString& scanProgressTitle() const { return m_scanProgressTitle; }
    const QString& scanningLable() const { return m_scanningLable; }
    const QString& cancelButtonTitle() const { return m_cancelButtonTitle; }

private:
    // Set in the initialiser list and without a setter, so a progress window keeps its wording for
    // as long as it holds this object. None of the three depends on another, so their order is
    // free.
    QString m_scanProgressTitle, m_scanningLable, m_cancelButtonTitle;
};

} // namespace vx::twain
