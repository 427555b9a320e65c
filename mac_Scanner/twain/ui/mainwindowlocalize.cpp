/*
 * Looks up the window texts in one pass and then answers requests by property name. The
 * constructor runs loadStrings, which first fills the single texts and then builds the menu lists,
 * partly from those texts and partly from further keys. The macro lists of the header are expanded
 * here for the table, the loading and the name search, which keeps the three in step.
 */
#include "mac_Scanner/twain/ui/mainwindowlocalize.h"

namespace vx::twain {

const char* VXQD7176_MainWindowLocalize::kMainWindowTitle = "Varnix KS875 Series TWAIN (USB)";

// Built once by the lambda on the first call. The property names come from the same macro lists as
// the members, through the # operator.
const std::vector<VXQD7176_MainWindowLocalize::Entry>& VXQD7176_MainWindowLocalize::textTable()
{
    static const std::vector<Entry> table = [] {
        std::vector<Entry> t;
        t.push_back({"mainWindowTitle", nullptr, Lookup::Fixed});
#define VX_COPY_ENTRY(name, key) t.push_back({#name, key, Lookup::CopyLocalized});
        VXQD7176_COPY_TEXTS(VX_COPY_ENTRY)
#undef VX_COPY_ENTRY
#define VX_LOCAL_ENTRY(name, key) t.push_back({#name, key, Lookup::LocalString});
        VXQD7176_LOCAL_TEXTS(VX_LOCAL_ENTRY)
#undef VX_LOCAL_ENTRY
#define VX_EMPTY_ENTRY(name) t.push_back({#name, nullptr, Lookup::Empty});
        VXQD7176_EMPTY_TEXTS(VX_EMPTY_ENTRY)
#undef VX_EMPTY_ENTRY
        return t;
    }();
    return table;
}

const std::vector<const char*>& VXQD7176_MainWindowLocalize::listKeys()
{
    // Kept by hand: these are the keys that loadStrings passes to its local helper. A key added
    // there must be added here too, as nothing else links the two.
    static const std::vector<const char*> keys = {"Auto Document Feeder(Manual Duplex)",
                                                  "Auto Source",
                                                  "Auto Color",
                                                  "None",
                                                  "Text",
                                                  "Text and Image",
                                                  "Image",
                                                  "ResolutionUnit",
                                                  "A4 Long",
                                                  "A3",
                                                  "A5 Long",
                                                  "B5 Long",
                                                  "Letter Long",
                                                  "B4",
                                                  "11x17",
                                                  "8K",
                                                  "16K",
                                                  "16K Long",
                                                  "Statement",
                                                  "Statement Long",
                                                  "ISO B5",
                                                  "ISO B5 Long",
                                                  "Executive",
                                                  "Executive Long",
                                                  "Oficio",
                                                  "Auto ADF Size"};
    return keys;
}

const VXQD7176_MainWindowLocalize& VXQD7176_MainWindowLocalize::sharedMainLocalize()
{
    // Allocated and not deleted, so references handed out stay valid even while other static
    // objects are destroyed at exit.
    static const VXQD7176_MainWindowLocalize* shared =
        new VXQD7176_MainWindowLocalize(*DataSourceTexts());
    return *shared;
}

VXQD7176_MainWindowLocalize::VXQD7176_MainWindowLocalize(const TextLookup& tables)
{
    // The tables are read during this call and no reference to them is kept.
    loadStrings(tables);
}

void VXQD7176_MainWindowLocalize::loadStrings(const TextLookup& tables)
{
    // The single texts must be filled before the lists below, which copy their current values; a
    // list built earlier would hold null strings.
    m_mainWindowTitle = QString::fromLatin1(kMainWindowTitle);
#define VX_COPY_LOAD(name, key) m_##name = tables.copyLocalizedString(QStringLiteral(key));
    VXQD7176_COPY_TEXTS(VX_COPY_LOAD)
#undef VX_COPY_LOAD
#define VX_LOCAL_LOAD(name, key) m_##name = tables.localString(QStringLiteral(key));
    VXQD7176_LOCAL_TEXTS(VX_LOCAL_LOAD)
#undef VX_LOCAL_LOAD

    auto local = [&tables](const char* key) { return tables.localString(QString::fromUtf8(key)); };
    m_arrayUnit = {m_unitInches, m_unitMillimetters, m_unitPixels};
    m_arrayScanSource = {m_scanSourceFlatBed, m_scanSourceADF, m_scanSourceADF_AutoDuplex,
                         local("Auto Document Feeder(Manual Duplex)"), local("Auto Source")};
    m_arrayColorMode = {m_colorModeBlackAndWhite, m_colorModeGrayScale, m_colorModeColor,
                        local("Auto Color")};
    m_arrayImageText = {local("None"), local("Text"), local("Text and Image"), local("Image")};
    const QString resolutionUnit = local("ResolutionUnit");
    // Entries are appended, unlike the other lists, which are assigned, so a second run on the
    // same object would give 22 entries instead of 11. The blank belongs to the number: "300 "
    // plus the unit text. If the unit has no text, its key is appended instead.
    for (const char* dpi : {"75 ", "100 ", "150 ", "200 ", "300 ", "600 ", "1200 ", "2400 ",
                            "4800 ", "9600 ", "19200 "})
        m_arrayResolution << QString::fromLatin1(dpi) + resolutionUnit;
    // Positions matter, since entry i is the text of choice i: 0 is A4, 25 the full size and 26
    // the custom size. A text missing from the dictionary remains as a null string in its place,
    // so later entries do not shift.
    m_arrayScanSize = {m_scanSizeA4,
                       local("A4 Long"),
                       local("A3"),
                       m_scanSizeA5,
                       local("A5 Long"),
                       m_scanSizeA6,
                       m_scanSizeB5,
                       local("B5 Long"),
                       m_scanSizeLetter,
                       local("Letter Long"),
                       m_scanSizeLegal,
                       m_scanSizeFolio,
                       local("B4"),
                       local("11x17"),
                       local("8K"),
                       local("16K"),
                       local("16K Long"),
                       local("Statement"),
                       local("Statement Long"),
                       local("ISO B5"),
                       local("ISO B5 Long"),
                       local("Executive"),
                       local("Executive Long"),
                       local("Oficio"),
                       local("Auto ADF Size"),
                       m_scanSizeFull,
                       m_scanSizeCustom};
    m_arrayScanSize_adf = {};
    m_arrayDescreen = {m_descreenOffValue, m_descreenOnValue};
    m_arrayFadecorrect = {m_fadecorrectNoneValue, m_fadecorrectLowValue, m_fadecorrectMediumValue,
                          m_fadecorrectHighValue};
    m_arrayRotation = {m_rotationNone, m_rotation90CW, m_rotation90CCW, m_rotation180};
    m_arrayChannel = {m_channelRGB, m_channelRed, m_channelGreen, m_channelBlue};
    m_arrayToneCurve = {m_toneCurveNone, m_toneCurveOverExposure, m_toneCurveUnderExposure,
                        m_toneCurveHighContrast, m_toneCurveNegative};
}

QString VXQD7176_MainWindowLocalize::text(QStringView property) const
{
    // Compared apart from the macros because the title stands in none of the lists.
    if (property == u"mainWindowTitle")
        return m_mainWindowTitle;
// The empty literal u"" joins with the stringised name into one UTF-16 literal, so helpButtonTitle
// is compared as u"helpButtonTitle". The comparison is exact, including case. Names of the empty
// kind have no branch and end at the null return.
#define VX_TEXT_CASE(name, key)                                                                    \
    if (property == u"" #name)                                                                     \
        return m_##name;
    VXQD7176_COPY_TEXTS(VX_TEXT_CASE)
    VXQD7176_LOCAL_TEXTS(VX_TEXT_CASE)
#undef VX_TEXT_CASE
    return {};
}

QStringList VXQD7176_MainWindowLocalize::list(QStringView property) const
{
// An unknown name and a known list without entries, such as arrayScanSize_adf, give the same empty
// result.
#define VX_LIST_CASE(name)                                                                         \
    if (property == u"" #name)                                                                     \
        return m_##name;
    VXQD7176_TEXT_LISTS(VX_LIST_CASE)
#undef VX_LIST_CASE
    return {};
}

VXQD7176_ScanProgressLocalize::VXQD7176_ScanProgressLocalize(const TextLookup& tables)
    : m_scanProgressTitle(tables.copyLocalizedString(QStringLiteral("Scan Progress"))),
      m_scanningLable(tables.copyLocalizedString(QStringLiteral("Scanning"))),
      m_cancelButtonTitle(tables.copyLocalizedString(QStringLiteral("Cancel")))
{
}

} // namespace vx::twain
