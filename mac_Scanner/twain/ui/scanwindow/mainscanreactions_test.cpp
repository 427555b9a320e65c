// The scan window's reactions to changed settings and its enabling rules,
// seen through the settings object and the controls' states; the resets
// with their quick-setting part; what marks the quick setting untitled; and
// the window's answer to the user's close.
#include "mac_Scanner/twain/ui/scanwindow/controller_testutil.h"

#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/settingkeys.h"
#include "platform/process/proctable.h"

#include <gtest/gtest.h>

namespace vx::twain {
namespace {

using scanwindowtest::Controller;

using Reactions = Controller;

TEST_F(Reactions, AutoCropAndDeskewFollowTheResolution)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    const struct
    {
        int index, dpi;
        bool enabled;
    } cases[] = {{6, 1200, false}, {5, 600, true}, {7, 2400, false}, {0, 75, true}};
    for (const auto& k : cases) {
        c.setResolutionIndex(k.index);
        EXPECT_EQ(c.autoCropEnabled(), k.enabled) << k.dpi;
        EXPECT_EQ(c.settingsObject().resolution(), k.index) << k.dpi;
    }
}

TEST_F(Reactions, BlackAndWhiteStoresDescreenAndFadeBeforeTheColourMode)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    c.setColorModeIndex(2);
    c.setDesreenIndex(true);
    c.setFadeIndex(2);
    c.setDenoise(true);
    VXQD7176_ScanImgSetting& s = c.settingsObject();
    ASSERT_EQ(s.fadecorrect(), 2);
    // Each reprocessing of the preview, with the colour mode the settings
    // object held then.
    std::vector<int> modes;
    QObject::connect(&c, &VXQD7176_MainScanController::previewImageChanged, &c,
                     [&] { modes.push_back(s.colorMode()); });
    c.setColorModeIndex(0);
    EXPECT_EQ(s.descreen(), 0);
    EXPECT_EQ(s.fadecorrect(), 0);
    EXPECT_EQ(s.colorMode(), 0);
    EXPECT_EQ(modes, (std::vector<int>{2, 2, 0}));
    EXPECT_FALSE(c.desreenEnabled());
    EXPECT_FALSE(c.fadeEnabled());
    EXPECT_FALSE(c.brightnessButtonEnabled());
    EXPECT_TRUE(c.denoise()); // black and white leaves denoise as it is

    // Gray: denoise off, no fading correction; colour: denoise off.
    c.setFadeIndex(1);
    c.setDenoise(true);
    c.setColorModeIndex(1);
    EXPECT_FALSE(c.denoise());
    EXPECT_EQ(s.fadecorrect(), 0);
    EXPECT_TRUE(c.desreenEnabled());
    EXPECT_FALSE(c.fadeEnabled());
    c.setDenoise(true);
    c.setColorModeIndex(3);
    EXPECT_FALSE(c.denoise());
    EXPECT_TRUE(c.fadeEnabled());
}

TEST_F(Reactions, FillSteppersStopAtTheirLimits)
{
    VXQD7176_MainScanController& c = Make();
    using C = VXQD7176_MainScanController;
    // The set-up raised every fill to 2.5: the down steppers are off.
    EXPECT_FALSE(c.bottomPixelToFillDownEnable());
    c.setBottomPixelToFill(49.9f);
    c.topPixelToFillUp(C::kBottomUp);
    EXPECT_EQ(c.bottomPixelToFill(), 50.0f);
    EXPECT_FALSE(c.bottomPixelToFillUpEnable());
    c.topPixelToFillUp(C::kBottomUp); // at 50: nothing
    EXPECT_EQ(c.bottomPixelToFill(), 50.0f);
    c.topPixelToFillUp(C::kBottomDown);
    EXPECT_EQ(c.bottomPixelToFill(), 49.9f);
    EXPECT_TRUE(c.bottomPixelToFillUpEnable());
    // 2.6 steps down to 2.5, and that edge's down stepper goes off.
    c.setLeftPixelToFill(2.6f);
    EXPECT_TRUE(c.leftPixelToFillDownEnable());
    c.topPixelToFillUp(C::kLeftDown);
    EXPECT_EQ(c.leftPixelToFill(), 2.5f);
    EXPECT_FALSE(c.leftPixelToFillDownEnable());
    // Side-to-side scans: all eight off.
    c.setTopPixelToFill(10);
    c.setSideToSideScan(true);
    for (bool on : {c.topPixelToFillUpEnable(), c.topPixelToFillDownEnable(),
                    c.leftPixelToFillUpEnable(), c.leftPixelToFillDownEnable(),
                    c.bottomPixelToFillUpEnable(), c.bottomPixelToFillDownEnable(),
                    c.rightPixelToFillUpEnable(), c.rightPixelToFillDownEnable()})
        EXPECT_FALSE(on);
    // Each fill change marks the quick setting untitled.
    EXPECT_EQ(c.quickSettings().boxText(), "Untitled");
}

TEST_F(Reactions, ToneValuesMarkUntitledOnlyWhenTheyDiffer)
{
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    AdjustmentPanels& p = c.panels();
    VXQD7176_ScanImgSetting& s = c.settingsObject();
    QSignalSpy marked(&c, &VXQD7176_MainScanController::untitledMarking);
    // Gamma as the settings object holds it (within 0.000001): no marking.
    p.setGamma(s.gamma() + 0.0000004);
    EXPECT_EQ(marked.count(), 0);
    EXPECT_EQ(q.boxText(), "Default All");
    p.setGamma(s.gamma() + 0.5);
    EXPECT_EQ(marked.count(), 1);
    EXPECT_EQ(q.boxText(), "Untitled");
    EXPECT_EQ(c.saveButtonState(), 0);
    EXPECT_EQ(q.buttonSelectIsName(), "Untitled");
    // Brightness and contrast against the channel in the brightness panel.
    s.setBrightness(ST_CHANNEL{0, 30, 0, 0});
    p.setChannelBrightness(1);
    const int before = marked.count();
    p.setBrightness(30);
    EXPECT_EQ(marked.count(), before);
    p.setContrast(5);
    EXPECT_EQ(marked.count(), before + 1);
    // The tone curve against the channel in the tone panel.
    s.setToneCurve(ST_CHANNEL{0, 0, 3, 0});
    p.setChannelTone(2);
    const int tone = marked.count();
    p.setToneCurve(3);
    EXPECT_EQ(marked.count(), tone);
    p.setToneCurve(1);
    EXPECT_EQ(marked.count(), tone + 1);
}

TEST_F(Reactions, ActionsOfTheSizePopUpAndTheCheckBoxes)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    // A check box other than the eight processing ones marks nothing.
    c.buttonClicked(false);
    EXPECT_EQ(q.boxText(), "Default All");
    q.setBoxText("Default All");
    q.finishSetUp(); // the compared name: the factory settings
    c.setAutoDeskew(true);
    c.buttonClicked(true);
    EXPECT_EQ(q.boxText(), "Untitled");
    EXPECT_EQ(q.buttonSelectIsName(), "Default All"); // the compared name stays
    // The size pop-up: a size other than the reference one marks.
    q.setBoxText("Default All");
    c.buttonScanSizeIndexSelect();
    EXPECT_EQ(q.boxText(), "Default All");
    c.setScanSizeIndex(c.scanSizeIndex() == 1 ? 2 : 1);
    c.buttonScanSizeIndexSelect();
    EXPECT_EQ(q.boxText(), "Untitled");
}

TEST_F(Reactions, ResetsWithAQuickSettingInTheBox)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    VXQD7176_ScanImgSetting& s = c.settingsObject();
    // With the factory settings shown, only the window's own part runs.
    s.setResolution(5);
    c.setResolutionIndex(5);
    c.resetBasicSetting();
    EXPECT_EQ(s.resolution(), 5);
    EXPECT_EQ(q.boxText(), "Default All");

    // A named entry: the settings object goes back to the factory values
    // and the untitled entry takes them.
    c.setColorModeIndex(1);
    c.settingsObject().setDescreen(0);
    q.controlTextDidChange("Mine");
    q.saveOrDelete();
    q.setSettingName("Mine");
    c.resetBasicSetting();
    EXPECT_EQ(s.resolution(), 4);
    EXPECT_EQ(s.colorMode(), 2);
    EXPECT_EQ(c.colorModeIndex(), 2);
    EXPECT_EQ(q.boxText(), "Untitled");
    const QuickSettingData file = QuickSettingData::Read(TwainSettingsFilePath());
    EXPECT_EQ(file.currentChoose(), "Untitled");
    EXPECT_EQ(ParseQuickSettingEntry(PlistDictItem(file.root(), kUntitledKey)).colorModeIndex_Str,
              "2");
    EXPECT_EQ(q.settingName(), "Untitled");

    // The advanced reset: image processing back to none, the untitled entry written.
    c.setFadeIndex(3);
    c.setRotationIndex(2);
    ASSERT_EQ(s.fadecorrect(), 3);
    c.resetAdvancedSettingAction();
    EXPECT_EQ(s.fadecorrect(), 0);
    EXPECT_EQ(c.fadeIndex(), 0);
    EXPECT_EQ(c.rotationIndex(), 0);
    const QuickSettingValues after = ParseQuickSettingEntry(
        PlistDictItem(QuickSettingData::Read(TwainSettingsFilePath()).root(), kUntitledKey));
    EXPECT_EQ(after.fadeIndex_Str, "0");
    EXPECT_EQ(after.rotationIndex_Str, "0");
}

TEST_F(Reactions, EachKindOfChangeIsSeen)
{
    VXQD7176_MainScanController& c = Make();
    VXQD7176_QuickSettings& q = c.quickSettings();
    q.untitledSettingSave(); // the reference texts: the window as it is
    ASSERT_FALSE(q.isChangeQuickSetting());
    VXQD7176_ScanImgSetting& s = c.settingsObject();
    const std::vector<std::pair<const char*, std::function<void(bool)>>> changes = {
        {"Source", [&](bool on) { c.setScanSourceIndex(on ? 1 : 0); }},
        {"Rotation", [&](bool on) { c.setRotationIndex(on ? 3 : 0); }},
        {"Threshold", [&, t = s.threshold()](bool on) { s.setThreshold(on ? t + 1 : t); }},
        {"Gamma", [&, g = s.gamma()](bool on) { s.setGamma(on ? g + 0.000001 : g); }},
        {"BlueContrast",
         [&](bool on) {
             s.setContrast(ST_CHANNEL{0, 0, 0, on ? 4 : 0});
         }},
        {"Orientation", [&](bool on) { c.setOrientationIndex(on ? 1 : 0); }},
        {"AutoDeskewOnly", [&](bool on) { c.setAutoDeskew(on); }},
        {"Descreen", [&, d = c.desreenIndex()](bool on) { c.setDesreenIndex(on ? !d : d); }},
        {"FillByATenth", [&](bool on) { c.setLeftPixelToFill(on ? 2.6f : 2.5f); }},
        {"HistogramChannel", [&](bool on) { c.panels().setChannelHistogram(on ? 3 : 0); }},
    };
    for (const auto& [name, change] : changes) {
        change(true);
        EXPECT_TRUE(q.isChangeQuickSetting()) << name;
        change(false);
        EXPECT_FALSE(q.isChangeQuickSetting()) << name;
    }
}

// ---- closing ----

struct CloseRecord
{
    int requests = 0;
    std::vector<std::string> launched;
    std::vector<std::string> log;
};

WindowCloseDeps Recording(CloseRecord& r, double version, process::ProcessTable* table)
{
    WindowCloseDeps deps;
    deps.appKitVersion = [version] { return version; };
    deps.processes = table;
    deps.launch = [&r](const std::string& url) {
        r.launched.push_back(url);
        return true;
    };
    deps.closeRequest = [&r] { ++r.requests; };
    deps.log = [&r](LogLevel, std::string_view line) { r.log.emplace_back(line); };
    return deps;
}

TEST_F(Reactions, CloseIsRefusedWhileAJobRunsAndOtherwiseAsksTheHost)
{
    CloseRecord r;
    process::FakeProcessTable table;
    MainScanDeps deps = ControllerDeps();
    deps.close = Recording(r, 0, &table);
    VXQD7176_MainScanController& c = Make(deps);
    SetMainIdentifier("com.example.host");
    g_bGIMPClosed.store(false);
    VXQD7176_MainScanController::isScanning() = 1;
    EXPECT_FALSE(c.windowShouldClose());
    EXPECT_EQ(r.requests, 0);
    VXQD7176_MainScanController::isScanning() = 0;
    EXPECT_TRUE(c.windowShouldClose());
    EXPECT_EQ(r.requests, 1);
    EXPECT_FALSE(g_bGIMPClosed.load());
    SetMainIdentifier("");
}

TEST(WindowClose, AHostWithoutBundleIdentifierTakesTheProcessRoad)
{
    struct Case
    {
        const char* name;
        double version;
        std::vector<pid_t> ended;
        bool launched;
    };
    const Case cases[] = {
        {"Above1349EndsTheDaemons", 1350, {11, 13}, false},
        {"From1138LaunchesTheTool", 1138, {}, true},
        {"Upto1349LaunchesTheTool", 1349, {}, true},
        {"Below1138Nothing", 1137, {}, false},
        {"ThisSystemNothing", 0, {}, false},
    };
    SetMainIdentifier("");
    for (const Case& k : cases) {
        process::FakeProcessTable table;
        table.Add(11, "/usr/libexec/icdd");
        table.Add(12, "/usr/bin/gimp");
        table.Add(13, "/usr/libexec/icdd-helper");
        CloseRecord r;
        g_bGIMPClosed.store(false);
        EXPECT_TRUE(ScanWindowShouldClose(false, Recording(r, k.version, &table))) << k.name;
        EXPECT_EQ(r.requests, 1) << k.name;
        EXPECT_TRUE(g_bGIMPClosed.load()) << k.name;
        EXPECT_EQ(table.Terminated(), k.ended) << k.name;
        EXPECT_EQ(r.launched.size(), k.launched ? 1u : 0u) << k.name;
        ASSERT_FALSE(r.log.empty());
        EXPECT_EQ(r.log[0], "if(g_MainIdentifier == NULL)//GIMP");
    }
    g_bGIMPClosed.store(false);
    // Scanning: nothing at all.
    CloseRecord r;
    EXPECT_FALSE(ScanWindowShouldClose(true, Recording(r, 1350, nullptr)));
    EXPECT_EQ(r.requests, 0);
    EXPECT_FALSE(g_bGIMPClosed.load());
}

} // namespace
} // namespace vx::twain
