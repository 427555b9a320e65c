// The module's windows offscreen: the language and its texts, the progress
// models' rules (percent, page, cancel and its owner), the font rule, the
// alerts, the module's Qt windows with and without a display, and
// screenshots of each window in English, simplified Chinese and Arabic under
// <build>/screenshots/, checked on pixels whose colour the forms fix.
#include "mac_Scanner/ica/windows/modulealert.h"
#include "mac_Scanner/ica/windows/modulewindowcontrollers.h"
#include "mac_Scanner/ica/windows/qtmodulewindows.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace vx::icawindows {
namespace {

using foundation::testing::PixelOf;
using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;

// These colours are plain 0xRRGGBB with no alpha byte, so a sampled pixel can equal them only
// after it has gone through Rgb().
constexpr QRgb kFill = 0x2F7DE1;   // the progress indicator's filled part, the tips' bar
constexpr QRgb kTrough = 0xE6E6E6; // its empty part
constexpr QRgb kWhite = 0xFFFFFF;  // the windows' background

// Keeps the cancel requests in the order they arrive, so a test can tell the direct stop from the
// cancel by message and can see a repeated or an unexpected request.
class Owner : public ScanOwner
{
public:
    void cancelScaning() override { calls.push_back("cancelScaning"); }
    void cancelScaningBySendingMessage() override
    {
        calls.push_back("cancelScaningBySendingMessage");
    }
    std::vector<std::string> calls;
};

// QColor::rgb() sets the top byte to an opaque alpha. The mask drops it, so 0xFF2F7DE1 becomes
// 0x2F7DE1 and compares equal to kFill.
QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

// Answers the next module alert (from the event loop it runs) and records
// what it showed.
void AnswerAlert(QString* title, QString* text, QString* button)
{
    // A modal alert holds up its caller, so this must be called before the alert is opened; the
    // timer then fires inside the alert's own event loop. The timer is on the heap because this
    // function returns before the first tick. The lambda copies only the three pointers, so the
    // caller's strings must live until the alert is answered.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [=] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* alert = qobject_cast<ModuleAlert*>(w);
            if (!alert || !alert->isVisible())
                continue;
            // The timer is stopped first so that it cannot answer a second alert, and
            // deleteLater() is used because this code runs inside the timer's own signal.
            timer->stop();
            timer->deleteLater();
            *title = alert->windowTitle();
            *text = alert->text();
            *button = alert->okButton()->text();
            // The click ends the alert, so it comes after the title, text and button label have
            // been copied out.
            alert->okButton()->click();
            return;
        }
    });
    timer->start();
}

TEST(IcaWindowTexts, LocaleNamesBecomeTheTablesLanguageTags)
{
    // The encoding after the dot and the modifier after the @ are dropped. The region survives
    // only where it picks a table: Portuguese keeps it (pt_BR gives pt-BR), Chinese turns it into
    // a script (zh_TW gives zh-Hant), and en_US@euro is just en. C, POSIX and an empty name give
    // an empty tag.
    const std::pair<const char*, const char*> cases[] = {{"pt_BR.UTF-8", "pt-BR"},
                                                         {"pt_PT", "pt-PT"},
                                                         {"zh_CN.UTF-8", "zh-Hans"},
                                                         {"zh_TW", "zh-Hant"},
                                                         {"ru_RU.UTF-8", "ru"},
                                                         {"tr_TR", "tr"},
                                                         {"en_US@euro", "en"},
                                                         {"ar_EG.UTF-8", "ar"},
                                                         {"C", ""},
                                                         {"POSIX", ""},
                                                         {"", ""},
                                                         {"de", "de"}};
    for (const auto& [locale, tag] : cases)
        EXPECT_EQ(LanguageTag(QString::fromLatin1(locale)), QString::fromLatin1(tag)) << locale;
}

TEST(IcaWindowTexts, PreferredLanguagesFollowTheEnvironment)
{
    // These are cleared before the checks so that the settings of the machine running the test
    // cannot change the result.
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char* n : names) {
        const char* v = std::getenv(n);
        // A variable can be set and yet empty, so an unset one is stored as the marker \x01. The
        // loop at the end then knows whether to unset it or to write the old value back.
        saved.emplace_back(n, v ? v : "\x01");
        ::unsetenv(n);
    }
    EXPECT_EQ(PreferredLanguages(), QStringList{"en"});
    ::setenv("LANG", "ru_RU.UTF-8", 1);
    EXPECT_EQ(PreferredLanguages(), QStringList{"ru"});
    ::setenv("LANGUAGE", "pt_BR:zh_CN", 1);
    // LANGUAGE is a list separated by colons. It wins over LANG, and its order is kept as the
    // order of preference.
    EXPECT_EQ(PreferredLanguages(), (QStringList{"pt-BR", "zh-Hans"}));
    ::setenv("LANG", "C", 1); // LANGUAGE counts only beside a real locale
    EXPECT_EQ(PreferredLanguages(), QStringList{"en"});
    // The checks above are EXPECT and not ASSERT, so a failed one still reaches this loop and the
    // environment is put back for later tests.
    for (const auto& [n, v] : saved) {
        if (v == "\x01")
            ::unsetenv(n.c_str());
        else
            ::setenv(n.c_str(), v.c_str(), 1);
    }
}

TEST(IcaWindowTexts, EachLanguageHasItsTableAndOthersFallBackToEnglish)
{
    EXPECT_EQ(ModuleTexts({"en"}).text("Cancel"), "Cancel");
    EXPECT_EQ(ModuleTexts({"zh-Hans"}).text("Cancel"), QString::fromUtf8("取消"));
    EXPECT_EQ(ModuleTexts({"ar"}).text("OK"), QString::fromUtf8("موافق"));
    EXPECT_EQ(ModuleTexts({"ru"}).text("Waiting..."), QString::fromUtf8("Ожидание..."));
    EXPECT_EQ(ModuleTexts({"pt-BR"}).text("Cancel"), "Cancelar");
    // A language without a table of its own: the next one that has one.
    const ModuleTexts german({"de", "zh-Hans"});
    // language() stays the first language asked for, while tableLanguage() names the table the
    // texts really come from. The two differ when the first choice has no table.
    EXPECT_EQ(german.language(), "de");
    EXPECT_EQ(german.tableLanguage(), "zh-Hans");
    EXPECT_EQ(ModuleTexts({"de"}).text("Cancel"), "Cancel");
    // An unknown key comes back unchanged. The loop below relies on this: a text that equals its
    // key means the table has no entry for it.
    EXPECT_EQ(ModuleTexts({"en"}).text("NO_SUCH_KEY"), "NO_SUCH_KEY");
    // Every alert has its text in every table.
    for (const char* lang : {"en", "zh-Hans", "ar", "ru", "tr", "pt-BR"})
        for (const char* key : {"SCAN_BE_DISABLE_MSG", "DUPLEX_NOT_SUPPORT_600dpi_MSG",
                                "ADF_JAM_MSG", "ADF_COVER_OPEN_MSG", "NON_ENGOUTH_SPACE_MSG",
                                "The destination path specified was not found.", "UNCONNECT",
                                "MISS PICK", "ManualTips"}) {
            const ModuleTexts texts({lang});
            EXPECT_EQ(texts.tableLanguage(), lang);
            // English states the missing destination in its own key.
            if (std::string(lang) != "en" || std::string(key)[0] != 'T') {
                EXPECT_NE(texts.text(key), key) << lang << " " << key;
            }
        }
}

TEST(IcaProgressModel, PercentPageAndCancelFollowTheRules)
{
    const ModuleTexts en({"en"});
    ScanProgressModel progress(ScanProgressModel::Kind::Progress, en);
    progress.setDoubleValue(57.9);
    // The percent is cut, not rounded: 57.9 shows as 57.
    EXPECT_EQ(progress.percentText(), en.text("ProgressPrefix") + "57" + en.text("ProgressSuffix"));
    EXPECT_EQ(progress.percent(), 57);
    // Without an owner the button stays as it is.
    progress.cancleScan();
    progress.disableCancelButton();
    EXPECT_TRUE(progress.cancelEnabled());
    EXPECT_EQ(progress.cancelTitle(), "Cancel");

    Owner owner;
    progress.setScanOwner(&owner);
    progress.cancleScan();
    EXPECT_FALSE(progress.cancelEnabled());
    EXPECT_EQ(progress.cancelTitle(), "Waiting...");
    // Only one call is recorded: the cancel made before the owner was set is dropped, not kept and
    // delivered later.
    EXPECT_EQ(owner.calls, std::vector<std::string>{"cancelScaning"});

    ScanProgressModel merge(ScanProgressModel::Kind::Merge, en);
    EXPECT_EQ(merge.page(), 1);
    merge.setPageValue(3);
    EXPECT_EQ(merge.pageText(), "Page: 3");
    Owner mergeOwner;
    merge.setScanOwner(&mergeOwner);
    // Disabling the button changes its state and title but sends nothing to the owner, unlike
    // cancleScan().
    merge.disableCancelButton(); // the module's session open during a panel scan
    EXPECT_EQ(merge.cancelTitle(), "Waiting...");
    EXPECT_TRUE(mergeOwner.calls.empty());
    // reset() brings back the button and page 1 but keeps the owner, since the cancels below still
    // reach mergeOwner.
    merge.reset();
    EXPECT_TRUE(merge.cancelEnabled());
    EXPECT_EQ(merge.page(), 1);
    // Between two pages the job is cancelled by message, during one by a stop.
    merge.setIsWaitingForNextPage(true);
    merge.cancleScan();
    merge.reset();
    merge.setIsWaitingForNextPage(false);
    merge.cancleScan();
    EXPECT_EQ(mergeOwner.calls,
              (std::vector<std::string>{"cancelScaningBySendingMessage", "cancelScaning"}));
    EXPECT_FALSE(merge.cancelEnabled());
}

class IcaWindows : public ::testing::Test
{
protected:
    // Qt needs a QApplication before the first widget is built, so UiApp() runs in the
    // constructor, ahead of each test body. The text and model tests above build no widgets and
    // use plain TEST.
    IcaWindows() { UiApp(); }
};

TEST_F(IcaWindows, TimesNewRomanForRussianTurkishAndBrazilianPortugueseOnly)
{
    const QString times = QStringLiteral("Times New Roman");
    for (const char* lang : {"ru", "tr", "pt-BR", "pt-PT", "en"}) {
        // European Portuguese and English are the counterexamples: pt-PT must not be caught by a
        // test on "pt" alone.
        const bool rule =
            std::string(lang) == "ru" || std::string(lang) == "tr" || std::string(lang) == "pt-BR";
        const ModuleTexts texts({lang});
        MergeScanWindowController merge(texts);
        ManualDuplexWindowController tips(texts);
        // The casts give the list one element type, which the loop needs because the fields and
        // the button are of different classes.
        for (QWidget* w : {static_cast<QWidget*>(merge.percentTextField()),
                           static_cast<QWidget*>(merge.pageTextField()),
                           static_cast<QWidget*>(merge.cancelButton()),
                           static_cast<QWidget*>(tips.manualTextField())}) {
            // Comparing with the rule checks both directions, so the font must be absent for the
            // other languages too. family() is the name asked for, so the check doesn't depend on
            // the font being installed.
            EXPECT_EQ(w->font().family() == times, rule) << lang;
            if (rule) {
                EXPECT_EQ(w->font().pointSize(), 14) << lang;
            }
        }
    }
}

TEST_F(IcaWindows, CancelInTheWindowLeavesItWaitingAndTheCloseBoxIsACancel)
{
    Owner owner;
    ProgressWindowController progress(ModuleTexts({"en"}));
    progress.model().setScanOwner(&owner);
    progress.showWindow();
    QTest::mouseClick(progress.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(progress.cancelButton()->text(), "Waiting...");
    EXPECT_FALSE(progress.cancelButton()->isEnabled());
    // close() returns false when the window refuses the close event.
    EXPECT_TRUE(progress.close() == false); // the close box does not close it...
    EXPECT_TRUE(progress.isVisible());
    // One request came from the click and one from close(), so the close box reaches the owner
    // even while the button is disabled.
    EXPECT_EQ(owner.calls.size(), 2u); // ...it asks for the cancel again
    // closeWindow() is the way to take the window down from code; it is not refused as close() is.
    progress.closeWindow();
    EXPECT_FALSE(progress.isVisible());

    MergeScanWindowController merge(ModuleTexts({"en"}));
    Owner mergeOwner;
    merge.model().setScanOwner(&mergeOwner);
    merge.setIsWaitingForNextPage(true);
    merge.showWindow();
    QTest::mouseClick(merge.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(mergeOwner.calls, std::vector<std::string>{"cancelScaningBySendingMessage"});
    EXPECT_EQ(merge.cancelButton()->text(), "Waiting...");
    merge.closeWindow();
}

// One run of the screenshot test: the language and the direction its layout must take.
struct Shot
{
    const char* language;
    bool rightToLeft;
};

// IcaWindows already derives from Test, so only the parameter interface is added here;
// TestWithParam would bring in a second Test base.
class IcaWindowShots : public IcaWindows, public ::testing::WithParamInterface<Shot>
{};

TEST_P(IcaWindowShots, EachWindowLooksRight)
{
    const Shot& s = GetParam();
    const ModuleTexts texts({s.language});
    const QString lang = QString::fromLatin1(s.language);

    ProgressWindowController progress(texts);
    progress.setDoubleValue(30.6);
    progress.showWindow();
    EXPECT_EQ(progress.percentTextField()->text(),
              texts.text("ProgressPrefix") + "30" + texts.text("ProgressSuffix"));
    ASSERT_TRUE(SaveScreenshot(&progress, "ica-progress-" + lang));
    QProgressBar* bar = progress.progressIndicator();
    const int y = bar->height() / 2;
    // The samples at 10% and 90% lie well clear of the edge of the fill. At 30% a bar 200 wide is
    // filled from 0 to 60, so x = 20 is filled and x = 180 is trough. Mirrored, the fill runs from
    // 140 to 200 and the two swap.
    const int early = bar->width() / 10, late = bar->width() * 9 / 10;
    // Filled from the leading edge: the left, or the right for Arabic.
    EXPECT_EQ(Rgb(PixelOf(&progress, bar, {s.rightToLeft ? late : early, y})), kFill);
    EXPECT_EQ(Rgb(PixelOf(&progress, bar, {s.rightToLeft ? early : late, y})), kTrough);
    EXPECT_EQ(Rgb(PixelOf(&progress, &progress, {2, 2})), kWhite);
    // The Cancel button sits at the trailing edge.
    const QRect button = progress.cancelButton()->geometry();
    EXPECT_EQ(button.center().x() > progress.width() / 2, !s.rightToLeft);
    progress.closeWindow();

    MergeScanWindowController merge(texts);
    merge.setDoubleValue(30);
    merge.setPageValue(3);
    merge.showWindow();
    EXPECT_EQ(merge.pageTextField()->text(), texts.text("Page:") + " 3");
    ASSERT_TRUE(SaveScreenshot(&merge, "ica-merge-" + lang));
    QProgressBar* mbar = merge.progressIndicator();
    // The page is 3 but the bar stands at 30%, so a point 3 pixels in is filled from the left, and
    // the one at 90% of the width is filled when mirrored.
    EXPECT_EQ(Rgb(PixelOf(&merge, mbar, {s.rightToLeft ? mbar->width() * 9 / 10 : 3, 7})), kFill);
    EXPECT_EQ(merge.pageTextField()->geometry().center().x() < merge.width() / 2, !s.rightToLeft);
    merge.closeWindow();

    ManualDuplexWindowController tips(texts);
    tips.showWindow();
    EXPECT_EQ(tips.manualTextField()->text(), texts.text("ManualTips"));
    ASSERT_TRUE(SaveScreenshot(&tips, "ica-tips-" + lang));
    const int mid = tips.height() / 2;
    // The accent bar on the leading edge, the text beside it on white.
    EXPECT_EQ(Rgb(PixelOf(&tips, &tips, {s.rightToLeft ? tips.width() - 4 : 3, mid})), kFill);
    EXPECT_EQ(Rgb(PixelOf(&tips, &tips, {s.rightToLeft ? 3 : tips.width() - 4, mid})), kWhite);
    tips.closeWindow();
}

INSTANTIATE_TEST_SUITE_P(Languages, IcaWindowShots,
                         ::testing::Values(Shot{"en", false}, Shot{"zh-Hans", false},
                                           Shot{"ar", true}),
                         [](const auto& info) {
                             std::string name = info.param.language;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so zh-Hans becomes zhHans.
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(IcaWindows, AnAlertHasABlankTitleItsTextAndOneOkButton)
{
    const ModuleTexts zh({"zh-Hans"});
    QString title, text, button;
    // This has to come before RunModuleAlert(), which does not return until the alert has been
    // answered.
    AnswerAlert(&title, &text, &button);
    RunModuleAlert(zh, "ADF_JAM_MSG");
    EXPECT_EQ(title, " ");
    EXPECT_EQ(text, zh.text("ADF_JAM_MSG"));
    EXPECT_EQ(button, QString::fromUtf8("确定"));

    // Here the alert is built directly and opened with show(), which returns at once, so it can be
    // inspected and captured while it is still open.
    ModuleAlert alert(ModuleTexts({"ar"}), "UNCONNECT");
    alert.show();
    EXPECT_EQ(alert.buttons().size(), 1);
    EXPECT_EQ(alert.layoutDirection(), Qt::RightToLeft);
    ASSERT_TRUE(SaveScreenshot(&alert, "ica-alert-ar"));
    alert.okButton()->click();
}

TEST_F(IcaWindows, WithoutADisplayNothingWaitsAndEveryAlertIsAnsweredOk)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    vx::LogFn log = [&](vx::LogLevel, std::string_view line) {
        // The lock lets the log function be called from more than one thread.
        std::lock_guard<std::mutex> lock(mutex);
        lines.emplace_back(line);
    };
    QtModuleWindows headless(log, ModuleTexts({"en"}), false);
    EXPECT_FALSE(headless.Windows());
    headless.ShowAlert("ADF_JAM_MSG"); // returns at once
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("no display, answered OK"), std::string::npos) << lines.back();
    // The log line carries the English text of the alert, not just its key, so the log alone tells
    // what would have been shown.
    EXPECT_NE(lines.back().find("Paper is jammed"), std::string::npos) << lines.back();
    EXPECT_EQ(headless.LocalizedString("ADF_COVER_OPEN_MSG"),
              ModuleTexts({"en"}).text("ADF_COVER_OPEN_MSG").toStdString());
    Owner owner;
    headless.ShowProgressWindow(&owner);
    headless.SetProgress(50);
    headless.ShowManualDuplexTips();
    headless.CloseManualDuplexTips();
    headless.CloseProgressWindow();
    // With no display the show call builds no window, and the calls that follow must cope with
    // that.
    EXPECT_EQ(headless.progressWindow(), nullptr);
    EXPECT_TRUE(owner.calls.empty());
}

TEST_F(IcaWindows, TheModulesWindowsComeAndGoAsTheDeviceObjectAsks)
{
    std::vector<std::string> lines;
    QtModuleWindows windows([&](vx::LogLevel, std::string_view l) { lines.emplace_back(l); },
                            ModuleTexts({"en"}), true);
    ASSERT_TRUE(windows.Windows());
    Owner owner;
    windows.ShowProgressWindow(&owner);
    ASSERT_NE(windows.progressWindow(), nullptr);
    EXPECT_TRUE(windows.progressWindow()->isVisible());
    windows.SetProgress(42.5);
    // The bar holds whole numbers, so 42.5 arrives as 42.
    EXPECT_EQ(windows.progressWindow()->progressIndicator()->value(), 42);
    windows.DisableProgressCancel();
    EXPECT_FALSE(windows.progressWindow()->cancelButton()->isEnabled());
    windows.CloseProgressWindow();
    // Closing drops the window and the accessor returns null, so a pointer taken earlier must not
    // be kept across a close.
    EXPECT_EQ(windows.progressWindow(), nullptr);

    windows.ShowMergeWindow(&owner);
    windows.SetMergePage(2);
    // The waiting flag travels through to the window's model: the click below is therefore sent as
    // a message and not as a direct stop.
    windows.SetMergeWaiting(true);
    QTest::mouseClick(windows.mergeWindow()->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(owner.calls, std::vector<std::string>{"cancelScaningBySendingMessage"});
    windows.CloseMergeWindow();

    windows.ShowManualDuplexTips();
    // ASSERT stops the test here, since the next line would dereference a null pointer.
    ASSERT_NE(windows.tipsWindow(), nullptr);
    EXPECT_TRUE(windows.tipsWindow()->isVisible());
    windows.CloseManualDuplexTips();
    EXPECT_EQ(windows.tipsWindow(), nullptr);

    QString title, text, button;
    AnswerAlert(&title, &text, &button);
    windows.ShowAlert("SCAN_BE_DISABLE_MSG");
    EXPECT_EQ(text, ModuleTexts({"en"}).text("SCAN_BE_DISABLE_MSG"));
    EXPECT_EQ(button, "OK");
}

} // namespace
} // namespace vx::icawindows
