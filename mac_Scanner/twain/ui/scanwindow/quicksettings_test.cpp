// The quick settings on the scan window's controller, headless, with the
// simulated scanner: the file a first start writes, saving, overwriting,
// picking and deleting entries, the names refused, the untitled entry of
// another language, change detection, and what closing stores.
#include "mac_Scanner/twain/ui/scanwindow/controller_testutil.h"

#include "mac_Scanner/twain/settingkeys.h"
#include "mac_Scanner/twain/ui/scanwindow/quicksettingdetailtexts.h"

#include <gtest/gtest.h>

namespace vx::twain {
namespace {

using scanwindowtest::Controller;

// The texts of an entry as the file holds them (nothing checked).
QuickSettingValues Texts(const QuickSettingData& data, const std::string& name)
{
    // The entry is looked up by its key in the property list root, so the raw stored strings are
    // compared and not what the controller makes of them when it loads an entry.
    return ParseQuickSettingEntry(twain::PlistDictItem(data.root(), name));
}

// The helpers drive the box through the same handlers a user's typing, button press or pick would
// reach. Results are checked on two sides: the live objects, and the settings file read back from
// disk.
class QuickSettings : public Controller
{
protected:
    // Reads the disk again on each call. A copy kept in a local does not follow later writes, so
    // take it after the action under test.
    QuickSettingData File() const { return QuickSettingData::Read(TwainSettingsFilePath()); }

    // The user types text into the box, one character at a time.
    static void Type(VXQD7176_QuickSettings& q, const QString& text)
    {
        // The old text is cleared through the change handler, not by setting the property, so the
        // box sees the deletion as an edit.
        QString box = q.boxText();
        box.clear();
        q.controlTextDidChange(box);
        for (const QChar ch : text) {
            // Each key is added to what the box shows now, not to a prefix of text, because the
            // handler may have put back another text. Typing "Default All" in English, for
            // instance, ends at "Default Al".
            box = q.boxText() + ch;
            q.controlTextDidChange(box);
        }
    }
    // Types a name and presses the button beside the box.
    static void Save(VXQD7176_QuickSettings& q, const QString& name)
    {
        Type(q, name);
        // Presses the button in whatever form the typing left it. Typing the name of an existing
        // item still leads to saving, which is how the overwrite question is reached; deleting
        // needs Pick first.
        q.saveOrDelete();
    }
    // Picks an item of the box.
    static void Pick(VXQD7176_QuickSettings& q, const QString& name)
    {
        // Setting the box's text from code leaves settingName alone, so both are set before the
        // handlers run; comboBoxSelect works with settingName and would otherwise load the
        // previous name.
        q.setBoxText(name);
        q.setSettingName(name);
        q.comboBoxSelectionDidChange();
        q.comboBoxSelect();
    }
    // A file written by hand: "CurrentChoose" and entries.
    static void WriteFile(const std::string& current,
                          const std::vector<std::pair<std::string, QuickSettingValues>>& entries)
    {
        QuickSettingData data;
        data.setCurrentChoose(current);
        for (const auto& [name, values] : entries)
            data.setEntry(name, values);
        // Call this before Make(), since the controller reads the file while it starts. A failed
        // assertion here leaves only this helper, and the test itself goes on.
        ASSERT_TRUE(data.Write(TwainSettingsFilePath()));
    }
    static QuickSettingValues Values(const char* resolution)
    {
        // A complete set of factory values with one field changed. The factory resolution index is
        // 4, so tests pass 3 or 5 to tell a loaded entry from a fallback.
        QuickSettingValues v = FactoryQuickSettingValues(defaultDeviceInfo(), false, 0, 0, 10, 10);
        v.resolutionIndex_Str = resolution;
        return v;
    }
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (const auto& w : m_presenter->Shown())
            messages.push_back(w.message);
        return messages;
    }
};

TEST_F(QuickSettings, AFirstStartWritesTheFactoryNameAndTheUntitledEntry)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    const QuickSettingData file = File();
    EXPECT_EQ(file.currentChoose(), "Default All");
    // The factory settings have no stored entry: they exist only as a name under "CurrentChoose".
    // The untitled entry is the one body a first start writes.
    EXPECT_EQ(file.keys(), (std::vector<std::string>{"CurrentChoose", kUntitledKey}));
    const QuickSettingValues untitled = Texts(file, kUntitledKey);
    EXPECT_EQ(untitled.channelTone_Str, "0");
    EXPECT_EQ(untitled.scanSizeIndex_Str, std::to_string(vendor_default_papersize(c.deviceInfo())));
    EXPECT_EQ(untitled.threshold_Str, "72");
    // Lengths are kept as text with six decimals, so 2.5 is stored as "2.500000"; the comparison
    // is on the exact string.
    EXPECT_EQ(untitled.topPixelToFill_Str, "2.500000");
    EXPECT_GT(untitled.sizeWidth, 0); // the default paper at the preview's scale
    // The box: the factory settings alone, shown, the button "Delete" disabled.
    EXPECT_EQ(q.items(), QStringList{"Default All"});
    EXPECT_EQ(q.boxText(), "Default All");
    EXPECT_EQ(c.saveButtonState(), 3);
    EXPECT_TRUE(m_presenter->Shown().empty());
}

TEST_F(QuickSettings, SavingANameStoresTheWindowAndMakesItCurrent)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    c.setResolutionIndex(5);
    c.setAutoDeskew(true);
    c.setDenoise(true);
    c.setBottomPixelToFill(7.5f);
    // Gamma and brightness go to the shared settings object, while the lines above set window
    // properties. A saved entry has to gather both, and the port choice as well.
    c.settingsObject().setGamma(2.2);
    c.settingsObject().setBrightness(ST_CHANNEL{10, 20, 30, 40});
    SetPortChoice(kPortTyped, "scanner.example", "192.0.2.7");
    // The blanks around the name are dropped before it is used, so the item, the box's text and
    // the key in the file are all "Office".
    Save(q, "  Office ");
    EXPECT_EQ(q.items(), (QStringList{"Default All", "Office"}));
    EXPECT_EQ(q.boxText(), "Office");
    // Right after saving, the button has its delete form but is disabled; picking the entry is
    // what enables it (state 2).
    EXPECT_EQ(c.saveButtonState(), 3);
    EXPECT_TRUE(q.buttonDeletes());
    EXPECT_FALSE(q.saveButtonEnable());

    const QuickSettingData file = File();
    EXPECT_EQ(file.currentChoose(), "Office");
    const QuickSettingValues v = Texts(file, "Office");
    EXPECT_EQ(v.resolutionIndex_Str, "5");
    EXPECT_EQ(v.autoDeskew_Str, "1");
    EXPECT_EQ(v.denoise_Str, "1"); // under "MoreSetting"/"Denoise"
    EXPECT_EQ(v.bottomPixelToFill_Str, "7.500000");
    EXPECT_EQ(v.gamma_Str, "2.200000");
    // The channel order is master, red, green, blue: of {10, 20, 30, 40} the 20 lands in the red
    // text and the 10 in the plain brightness text.
    EXPECT_EQ(v.redBrightness_Str, "20");
    EXPECT_EQ(v.brightness_Str, "10");
    // The literal pins the number kPortTyped has in the file. Renumbering the constant would
    // change what entries already on disk mean.
    EXPECT_EQ(v.portType, 2);
    EXPECT_EQ(v.portIP, "scanner.example");
    EXPECT_EQ(v.portBonjourIP, "192.0.2.7");
    plist_t set =
        twain::PlistDictItem(twain::PlistDictItem(file.root(), "Office"), pList_SourceSet);
    EXPECT_EQ(twain::PlistString(twain::PlistDictItem(set, pList_Histogram)), "0");
    // Nothing changed since: no change is seen.
    EXPECT_FALSE(q.isChangeQuickSetting());
    // The setter alone is enough: the comparison reads the window's current values against the
    // reference texts and does not depend on the check box's action having run.
    c.setAutoDeskew(false);
    EXPECT_TRUE(q.isChangeQuickSetting());
}

TEST_F(QuickSettings, OverwritingAsksAndCancelKeepsTheOldEntry)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    c.setResolutionIndex(3);
    Save(q, "A");
    c.setResolutionIndex(5);
    m_presenter->answer = 0;
    Save(q, "A");
    // One message after two saves: the first save found no item "A" and asked nothing, the second
    // asked.
    ASSERT_EQ(m_presenter->Shown().size(), 1u);
    EXPECT_EQ(m_presenter->Shown()[0].type, 3);
    EXPECT_EQ(m_presenter->Shown()[0].message, m_english.texts().settingOveride().toStdString());
    EXPECT_EQ(Texts(File(), "A").resolutionIndex_Str, "3");
    m_presenter->answer = 1;
    // The window still holds resolution 5, because cancelling gave up the save without touching
    // the window. Only the answer differs from the attempt before.
    Save(q, "A");
    EXPECT_EQ(Texts(File(), "A").resolutionIndex_Str, "5");
    EXPECT_EQ(q.items(), (QStringList{"Default All", "A"}));
}

TEST_F(QuickSettings, NamesTheBoxRefuses)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    const std::string setName = m_english.texts().quickSettingName().toStdString();
    // The Chinese name is refused although the test runs in English, because names count in every
    // shipped language. "CurrentChoose" is refused because entries share the file's top level with
    // that key, and an entry of that name would replace the current choice.
    const struct
    {
        const char* name;
        QString text;
    } refused[] = {
        {"Empty", ""},
        {"Blanks", "    "},
        {"UntitledHere", "Untitled"},
        {"UntitledInChinese", QString::fromUtf8("未命名")},
        {"TheFilesOwnKey", "CurrentChoose"},
    };
    for (const auto& r : refused) {
        // Cleared for each case, so the comparison below also proves that a refusal warns exactly
        // once.
        m_presenter->shown.clear();
        Save(q, r.text);
        EXPECT_EQ(Messages(), std::vector<std::string>{setName}) << r.name;
    }
    EXPECT_EQ(q.items(), QStringList{"Default All"});
    // A refusal must leave the file as the first start wrote it, not just the list of items.
    EXPECT_EQ(File().keys(), (std::vector<std::string>{"CurrentChoose", kUntitledKey}));

    // Typing this language's factory name keeps the text before it; a
    // factory name of 16 characters (another language's) stays, and saving
    // it is refused.
    Type(q, "Default Al");
    q.controlTextDidChange("Default All");
    EXPECT_EQ(q.boxText(), "Default Al");
    EXPECT_EQ(c.saveButtonState(), 1);
    Type(q, "Factory Settings");
    EXPECT_EQ(c.saveButtonState(), 3);
    m_presenter->shown.clear();
    // The action is called directly although the button is disabled, so the refusal has to come
    // from the action itself.
    q.saveOrDelete();
    EXPECT_EQ(Messages(), std::vector<std::string>{setName});
    EXPECT_EQ(q.items(), QStringList{"Default All"});

    // A 17th character brings the 16-character text back; a pasted long
    // name is cut to 16.
    Type(q, "abcdefghijklmnop");
    q.controlTextDidChange("abcdefghijklmnopq");
    EXPECT_EQ(q.boxText(), "abcdefghijklmnop");
    Type(q, "ab");
    // The box held only 2 characters, so there is no full-length text to bring back; the 20 pasted
    // characters are cut to the ten digits and "abcdef".
    q.controlTextDidChange("0123456789abcdefghij");
    EXPECT_EQ(q.boxText(), "0123456789abcdef");

    // The box holds 16 items: the factory settings and 15 names.
    for (int i = 1; i <= 15; ++i)
        Save(q, QStringLiteral("Set %1").arg(i));
    // 1 factory item and 15 saved names make kMaxItems. The untitled entry is in the file but
    // takes no place in the box.
    EXPECT_EQ(q.items().size(), 16);
    m_presenter->shown.clear();
    Save(q, "One too many");
    EXPECT_EQ(Messages(),
              std::vector<std::string>{m_english.texts().exceedMaxQuickSettings().toStdString()});
    EXPECT_EQ(q.items().size(), 16);
    EXPECT_FALSE(File().hasEntry("One too many"));
}

TEST_F(QuickSettings, PickingAnEntryRestoresTheWindowTheSettingsAndThePort)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    c.setColorModeIndex(1);
    c.buttonSelect();
    c.setResolutionIndex(5);
    c.setFadeIndex(0);
    c.setRightPixelToFill(12.5f);
    // Threshold and tone curve are set on the settings object only, so finding them again later
    // shows that an entry restores more than the window's properties.
    c.settingsObject().setThreshold(99);
    c.settingsObject().setToneCurve(ST_CHANNEL{2, 0, 0, 0});
    Save(q, "Gray");
    // Everything back to the factory settings, then the entry again.
    Pick(q, "Default All");
    // The detour over the factory settings matters: mode 2 and resolution 4 replace the values set
    // above, so what is seen after picking "Gray" can only come from the entry.
    EXPECT_EQ(c.colorModeIndex(), 2);
    EXPECT_EQ(c.resolutionIndex(), 4);
    EXPECT_EQ(c.saveButtonState(), 3);
    // Changed after the entry was saved, so loading must replace the typed port with the USB port
    // stored in it.
    SetPortChoice(kPortTyped, "elsewhere", "192.0.2.99");
    Pick(q, "Gray");
    EXPECT_EQ(q.boxText(), "Gray");
    EXPECT_EQ(c.saveButtonState(), 2);
    EXPECT_EQ(c.colorModeIndex(), 1);
    EXPECT_EQ(c.resolutionIndex(), 5);
    EXPECT_EQ(c.rightPixelToFill(), 12.5f);
    VXQD7176_ScanImgSetting& s = c.settingsObject();
    // The window's properties and the shared settings object hold the same values separately;
    // loading an entry has to bring both into step.
    EXPECT_EQ(s.colorMode(), 1);
    EXPECT_EQ(s.resolution(), 5);
    EXPECT_EQ(s.threshold(), 99);
    EXPECT_EQ(s.toneCurve().gray, 2);
    EXPECT_EQ(s.rightPixelToFill(), 12.5f);
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortUsb); // the entry's port
    // Loading also sets the reference texts, so a freshly picked entry must compare as unchanged,
    // including lengths such as 12.5 that went through text.
    EXPECT_FALSE(q.isChangeQuickSetting());
}

TEST_F(QuickSettings, DeletingReturnsToTheFactorySettingsAndCurrentChooseFollows)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    c.setResolutionIndex(5);
    // Set on the settings object as well as the window, so that the reset to 4 is visible on both
    // after the deletion.
    c.settingsObject().setResolution(5);
    Save(q, "B");
    Save(q, "A");
    ASSERT_EQ(File().currentChoose(), "A");
    // Saving left the delete button disabled, so the entry is picked first, as a user would have
    // to.
    Pick(q, "A");
    ASSERT_TRUE(q.buttonDeletes());
    q.saveOrDelete();
    EXPECT_EQ(q.items(), (QStringList{"Default All", "B"}));
    EXPECT_EQ(q.boxText(), "Default All");
    EXPECT_EQ(c.saveButtonState(), 3);
    EXPECT_EQ(c.settingsObject().resolution(), 4); // reset
    EXPECT_EQ(c.resolutionIndex(), 4);
    const QuickSettingData file = File();
    EXPECT_FALSE(file.hasEntry("A"));
    EXPECT_TRUE(file.hasEntry("B"));
    // The file named the deleted entry as current: it now names the factory settings.
    EXPECT_EQ(file.currentChoose(), "Default All");
}

TEST_F(QuickSettings, AStartWithANamedEntryAppliesIt)
{
    PlugUsbScanner();
    // Resolution 3 in the untitled entry, 5 in "Scans" and 4 in the factory settings: the index
    // the window ends with tells which of the three was applied.
    WriteFile("Scans", {{kUntitledKey, Values("3")}, {"Scans", Values("5")}});
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    EXPECT_EQ(q.items(), (QStringList{"Default All", "Scans"}));
    EXPECT_EQ(q.boxText(), "Scans");
    EXPECT_EQ(c.resolutionIndex(), 5);
    EXPECT_EQ(c.settingsObject().resolution(), 5);
    EXPECT_EQ(c.saveButtonState(), 2);
    EXPECT_TRUE(q.deleteButtonEnable());
}

TEST_F(QuickSettings, AnEntryThatIsGoneStartsAsTheFactorySettings)
{
    PlugUsbScanner();
    // The untitled entry holds 5, yet the window must end at 4: a missing name falls back to the
    // factory settings, not to the untitled entry.
    WriteFile("Gone", {{kUntitledKey, Values("5")}});
    VXQD7176_MainScanController& c = Make();
    EXPECT_EQ(c.quickSettings().boxText(), "Default All");
    EXPECT_EQ(c.saveButtonState(), 3);
    EXPECT_EQ(c.resolutionIndex(), 4);
}

TEST_F(QuickSettings, AnIndexOutsideItsListIsReadAsTheFactoryValue)
{
    PlugUsbScanner();
    // 99 lies past the end of the resolution list and -4 before the start of the colour modes, so
    // both ends are covered. Each is replaced by its own factory value, 4 and 2.
    QuickSettingValues bad = Values("99");
    bad.colorModeIndex_Str = "-4";
    WriteFile("Untitled", {{kUntitledKey, bad}});
    VXQD7176_MainScanController& c = Make();
    EXPECT_EQ(c.resolutionIndex(), 4);
    EXPECT_EQ(c.colorModeIndex(), 2);
}

TEST_F(QuickSettings, UntitledWrittenInEnglishIsKnownInChinese)
{
    PlugUsbScanner();
    WriteFile("Untitled", {{kUntitledKey, Values("5")}, {"Mine", Values("3")}});
    const testing::Language chinese(QStringLiteral("zh-Hans"));
    MainScanDeps deps = ControllerDeps();
    deps.env = chinese.env();
    VXQD7176_MainScanController& c = Make(deps);
    VXQD7176_QuickSettings& q = c.quickSettings();
    // The file says "Untitled", but the box shows the name in the running language. The factory
    // item below is translated too, while the saved name "Mine" stays as written.
    EXPECT_EQ(q.boxText(), QString::fromUtf8("未命名"));
    EXPECT_EQ(c.resolutionIndex(), 5); // the untitled entry, applied
    EXPECT_EQ(q.items(), (QStringList{QString::fromUtf8("全部恢复默认"), "Mine"}));
}

TEST(QuickSettingNamesOfTheBundle, EveryShippedLanguagesNamesCount)
{
    const QuickSettingNames names =
        BundleQuickSettingNames(VX_TWAIN_STRINGS_DIR, "Untitled", "Default All");
    for (const char* untitled : {"Без имени", "Bez názvu", "Névtelen", "Không tên", "بدون عنوان"})
        EXPECT_TRUE(names.isUntitled(untitled)) << untitled;
    for (const char* factory : {"Все по умолчанию", "全部恢复默认", "Tümü varsayılan"})
        EXPECT_TRUE(names.isFactory(factory)) << factory;
    // The counter-check: a name wrongly taken for the untitled one could not be saved.
    EXPECT_FALSE(names.isUntitled("Office"));
}

// The blocks share one settings file and run in order: each start reads what the previous close
// stored, so they cannot be reordered or run alone.
TEST_F(QuickSettings, ClosingStoresTheWindowInTheEntryShown)
{
    PlugUsbScanner();
    {
        VXQD7176_MainScanController& c = Make();
        c.setResolutionIndex(6);
        c.setColorModeIndex(1);
        c.buttonSelect(); // marks the untitled entry
        EXPECT_EQ(c.quickSettings().boxText(), "Untitled");
        c.windowWillClose();
        c.windowWillClose(); // once only
        const QuickSettingData file = File();
        EXPECT_EQ(file.currentChoose(), "Untitled");
        EXPECT_EQ(Texts(file, kUntitledKey).resolutionIndex_Str, "6");
        EXPECT_EQ(Texts(file, kUntitledKey).colorModeIndex_Str, "1");
    }
    {
        // A named entry current: it takes the window's state.
        VXQD7176_MainScanController& c = Make();
        VXQD7176_QuickSettings& q = c.quickSettings();
        Save(q, "Named");
        c.setAutoCrop(true);
        // The check box's action marks the settings untitled, so the box's text has to be put back
        // for closing to store under "Named". Only the text is set: a full Pick would load the
        // entry and lose the auto crop just switched on.
        c.buttonClicked(true);
        q.setBoxText("Named"); // the user picked it again
        c.windowWillClose();
        EXPECT_EQ(Texts(File(), "Named").autoCrop_Str, "1");
        EXPECT_EQ(File().currentChoose(), "Named");
    }
    {
        // A name that is no longer an item: stored as the untitled entry.
        VXQD7176_MainScanController& c = Make();
        VXQD7176_QuickSettings& q = c.quickSettings();
        EXPECT_EQ(q.boxText(), "Named");
        c.setResolutionIndex(3);
        // Only the box loses the item; the entry is still in the file. Closing therefore has to go
        // by the box's items when it decides whether a name is still valid.
        QStringList items = q.items();
        items.removeAll("Named");
        q.setItems(items);
        q.setBoxText("Named");
        c.windowWillClose();
        EXPECT_EQ(File().currentChoose(), "Untitled");
        EXPECT_EQ(Texts(File(), kUntitledKey).resolutionIndex_Str, "3");
    }
    {
        // The factory settings shown: "CurrentChoose" names them, nothing else changes.
        VXQD7176_MainScanController& c = Make();
        Pick(c.quickSettings(), "Default All");
        // Taken after the pick, so that only what closing writes can make a difference.
        const QuickSettingValues before = Texts(File(), kUntitledKey);
        c.windowWillClose();
        EXPECT_EQ(File().currentChoose(), "Default All");
        EXPECT_TRUE(Texts(File(), kUntitledKey) == before);
    }
}

TEST(QuickSettingDetail, ValueTextsPerColourMode)
{
    const testing::Language en(QStringLiteral("en"));
    VXQD7176_ScanImgSetting s;
    s.setScanSource(0);
    s.setResolution(4);
    s.setBrightness(ST_CHANNEL{1, 2, 3, 4});
    s.setContrast(ST_CHANNEL{-5, 6, 7, 8});
    // In channel order 0 is None, 4 Negative, 1 Overexposure and 2 Underexposure, which gives the
    // four lines expected for the colour mode.
    s.setToneCurve(ST_CHANNEL{0, 4, 1, 2});
    s.setThreshold(90);
    struct Case
    {
        int mode;
        int view;
        const char* brightness;
        const char* contrast;
        const char* tone;
    };
    const Case cases[] = {
        {2, QuickSettingDetailTexts::kColorDetailView, "RGB:1 R:2 G:3 B:4", "RGB:-5 R:6 G:7 B:8",
         "RGB:None \nR:Negative \nG:Overexposure \nB:Underexposure\n"},
        {1, QuickSettingDetailTexts::kGrayDetailView, "RGB:1", "RGB:-5", "RGB:None"},
        {0, QuickSettingDetailTexts::kBWDetailView, "RGB:1", "RGB:-5", "RGB:None"},
        // Another mode: the colour view, the master values alone.
        {5, QuickSettingDetailTexts::kColorDetailView, "RGB:1", "RGB:-5", "RGB:None"},
    };
    for (const Case& c : cases) {
        s.setColorMode(std::uint8_t(c.mode));
        const QuickSettingDetailTexts t = DetailTextsFor(s, en.env());
        EXPECT_EQ(t.view, c.view) << c.mode;
        EXPECT_EQ(t.brightnessValue, c.brightness) << c.mode;
        EXPECT_EQ(t.contrastValue, c.contrast) << c.mode;
        EXPECT_EQ(t.toneCurveValue.toStdString(), c.tone) << c.mode;
    }
    // The settings object still has mode 5 from the last case, and the empty colour mode text
    // below depends on that.
    const QuickSettingDetailTexts t = DetailTextsFor(s, en.env());
    EXPECT_EQ(t.scanFromValue, "Document Glass");
    EXPECT_EQ(t.resValue, 300);
    EXPECT_EQ(t.resValueStr, "300 dpi");
    EXPECT_EQ(t.thresholdValue, 90);
    EXPECT_EQ(t.colorModeValue, ""); // mode 5 is past the list
    EXPECT_EQ(t.imageSizeLabel, "Image Size");
    // Gamma to one decimal, rounded by the formatting.
    for (const auto& [gamma, shown] : {std::pair{1.86, 1.9}, {1.84, 1.8}, {2.25, 2.2}}) {
        // 2.25 is exact in binary, so it is a true tie and goes to the even digit, 2.2 and not
        // 2.3. 1.86 and 1.84 are no ties and go to the nearer value.
        s.setGamma(gamma);
        EXPECT_DOUBLE_EQ(DetailTextsFor(s, en.env()).gammaValue, shown) << gamma;
    }
}

} // namespace
} // namespace vx::twain
