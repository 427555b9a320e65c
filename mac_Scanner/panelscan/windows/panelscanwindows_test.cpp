// The panel-scan program's windows offscreen: its own font rule over the
// module's windows, its texts, the progress window as the controller drives
// it (page, percentage, Cancel to the owner, the cancel flag), the tips
// window, the alert, and the Qt loop that runs the main queue; screenshots
// under <build>/screenshots/, checked on pixels the forms fix.
#include "mac_Scanner/panelscan/windows/qtmainloop.h"
#include "mac_Scanner/panelscan/windows/qtpanelwindows.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

namespace vx::panelwindows {
namespace {

using foundation::testing::PixelOf;
using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;
using icawindows::ModuleTexts;

constexpr QRgb kFill = 0x2F7DE1;   // the progress indicator's filled part
constexpr QRgb kTrough = 0xE6E6E6; // its empty part

QRgb Rgb(const QColor& c) { return c.rgb() & 0xFFFFFF; }

class Owner : public PanelScanOwner
{
public:
    int cancelScaning() override
    {
        ++cancels;
        return 0;
    }
    int cancels = 0;
};

class PanelWindowsTest : public ::testing::Test
{
protected:
    PanelWindowsTest() { UiApp(); }
};

TEST_F(PanelWindowsTest, TimesNewRomanForRussianAndTurkishOnly)
{
    EXPECT_TRUE(UsesTimesFont("ru"));
    EXPECT_TRUE(UsesTimesFont("tr"));
    EXPECT_TRUE(UsesTimesFont("ru-RU"));
    EXPECT_FALSE(UsesTimesFont("pt-BR")); // the module's windows have it; this program's not
    EXPECT_FALSE(UsesTimesFont("en"));
    const QString times = QStringLiteral("Times New Roman");
    for (const char* lang : {"ru", "tr", "pt-BR", "en"}) {
        const bool rule = UsesTimesFont(lang);
        QtPanelWindows windows({}, ModuleTexts({lang}));
        Owner owner;
        windows.showMergeScanWindow(&owner);
        windows.showManualDuplexTipsWindow();
        icawindows::MergeScanWindowController* merge = windows.mergeScanWindowController();
        for (QWidget* w :
             {static_cast<QWidget*>(merge->percentTextField()),
              static_cast<QWidget*>(merge->pageTextField()),
              static_cast<QWidget*>(merge->cancelButton()),
              static_cast<QWidget*>(windows.manualDuplexWindowController()->manualTextField())}) {
            EXPECT_EQ(w->font().family() == times, rule) << lang;
            if (rule) {
                EXPECT_EQ(w->font().pointSize(), 14) << lang;
            }
        }
        windows.closeManualDuplexTipsWindow();
        windows.mergeScanCloseWindow();
        EXPECT_EQ(windows.mergeScanWindowController(), nullptr);
    }
}

TEST_F(PanelWindowsTest, TheProgramsOwnTextsThenTheModules)
{
    EXPECT_EQ(PanelText(ModuleTexts({"en"}), "Panelscan Canceled"), "The scan was canceled.");
    EXPECT_EQ(PanelText(ModuleTexts({"ru"}), "Panelscan Canceled"),
              QString::fromUtf8("Сканирование отменено."));
    EXPECT_EQ(PanelText(ModuleTexts({"zh-Hans"}), "Panelscan Canceled"),
              QString::fromUtf8("扫描已取消。"));
    // A language without a table: English.
    EXPECT_EQ(PanelText(ModuleTexts({"de"}), "Panelscan Canceled"), "The scan was canceled.");
    // The alerts the module has texts for come from its table.
    const ModuleTexts en({"en"});
    EXPECT_EQ(PanelText(en, "ADF_JAM_MSG"), en.text("ADF_JAM_MSG"));
    EXPECT_NE(PanelText(en, "ADF_JAM_MSG"), "ADF_JAM_MSG");
    EXPECT_EQ(PanelText(en, "no such key"), "no such key");
}

struct Shot
{
    const char* language;
    bool rightToLeft;
};

class PanelWindowShots : public PanelWindowsTest, public ::testing::WithParamInterface<Shot>
{};

TEST_P(PanelWindowShots, TheProgressWindowShowsPagePercentageAndCancel)
{
    const Shot& s = GetParam();
    const ModuleTexts texts({s.language});
    QtPanelWindows windows({}, texts);
    Owner owner;
    windows.showMergeScanWindow(&owner);
    windows.setPage(3);
    windows.setProgress(42);
    icawindows::MergeScanWindowController* merge = windows.mergeScanWindowController();
    ASSERT_NE(merge, nullptr);
    EXPECT_TRUE(merge->isVisible());
    EXPECT_EQ(merge->percentTextField()->text(),
              texts.text("ProgressPrefix") + "42" + texts.text("ProgressSuffix"));
    EXPECT_EQ(merge->pageTextField()->text(), texts.text("Page:") + " 3");
    QApplication::processEvents(); // the layout follows the longer text
    ASSERT_TRUE(SaveScreenshot(merge, QStringLiteral("panelscan-progress-") + s.language));
    QProgressBar* bar = merge->progressIndicator();
    const int y = bar->height() / 2;
    const int early = bar->width() / 10, late = bar->width() * 9 / 10;
    EXPECT_EQ(Rgb(PixelOf(merge, bar, {s.rightToLeft ? late : early, y})), kFill);
    EXPECT_EQ(Rgb(PixelOf(merge, bar, {s.rightToLeft ? early : late, y})), kTrough);

    // The cancel flag of a device holds the button, and lets it go at the
    // page's end with the page and percentage kept.
    windows.setCancelEnabled(false);
    EXPECT_FALSE(merge->cancelButton()->isEnabled());
    windows.setCancelEnabled(true);
    EXPECT_TRUE(merge->cancelButton()->isEnabled());
    EXPECT_EQ(merge->pageTextField()->text(), texts.text("Page:") + " 3");
    EXPECT_EQ(merge->progressIndicator()->value(), 42);

    // Cancel tells the program once and waits.
    QTest::mouseClick(merge->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(owner.cancels, 1);
    EXPECT_EQ(merge->cancelButton()->text(), texts.text("Waiting..."));
    EXPECT_FALSE(merge->cancelButton()->isEnabled());
    // The next job's window starts afresh.
    windows.mergeScanCloseWindow();
    windows.showMergeScanWindow(&owner);
    EXPECT_TRUE(windows.mergeScanWindowController()->cancelButton()->isEnabled());
    EXPECT_EQ(windows.mergeScanWindowController()->pageTextField()->text(),
              texts.text("Page:") + " 1");
    windows.mergeScanCloseWindow();

    windows.showManualDuplexTipsWindow();
    icawindows::ManualDuplexWindowController* tips = windows.manualDuplexWindowController();
    ASSERT_NE(tips, nullptr);
    EXPECT_EQ(tips->manualTextField()->text(), texts.text("ManualTips"));
    QApplication::processEvents();
    ASSERT_TRUE(SaveScreenshot(tips, QStringLiteral("panelscan-tips-") + s.language));
    windows.closeManualDuplexTipsWindow();
    EXPECT_EQ(windows.manualDuplexWindowController(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Languages, PanelWindowShots,
                         ::testing::Values(Shot{"en", false}, Shot{"ru", false},
                                           Shot{"zh-Hans", false}, Shot{"ar", true}),
                         [](const auto& info) {
                             std::string name = info.param.language;
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

TEST_F(PanelWindowsTest, AnAlertHasABlankTitleTheTextAndOneOkButton)
{
    QtPanelWindows windows({}, ModuleTexts({"en"}));
    QString title, text;
    int buttons = 0;
    QTimer::singleShot(10, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            title = box->windowTitle();
            text = box->text();
            buttons = int(box->buttons().size());
            SaveScreenshot(box, QStringLiteral("panelscan-alert-en"));
            box->buttons().front()->click();
        }
    });
    windows.showAlert("Panelscan Canceled");
    EXPECT_EQ(title, " ");
    EXPECT_EQ(text, "The scan was canceled.");
    EXPECT_EQ(buttons, 1);
}

TEST_F(PanelWindowsTest, TheQtLoopRunsTheQueueAndEndsOnQuitOrASignal)
{
    {
        MainQueue main;
        std::atomic<bool> onMain{false};
        const std::thread::id loop = std::this_thread::get_id();
        std::thread worker([&] {
            EXPECT_TRUE(main.PostAndWait([&] { onMain = std::this_thread::get_id() == loop; }));
            main.Quit(5);
        });
        EXPECT_EQ(RunQtMainLoop(main), 5);
        worker.join();
        EXPECT_TRUE(onMain.load());
        EXPECT_FALSE(main.PostAndWait([] {})); // ended: nothing waits
    }
    {
        // A quit asked for before the loop runs ends it at once.
        MainQueue main;
        main.Quit(3);
        EXPECT_EQ(RunQtMainLoop(main), 3);
    }
    {
        // A hang-up to the loop's thread, blocked there as the program blocks
        // it (with SIGTERM and SIGINT).
        sigset_t term, old;
        sigemptyset(&term);
        sigaddset(&term, SIGHUP);
        ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);
        MainQueue main;
        int received = 0;
        const pthread_t self = ::pthread_self();
        QTimer::singleShot(10, [self] { ::pthread_kill(self, SIGHUP); });
        const int status = RunQtMainLoop(main, [&](int signal) {
            received = signal;
            main.Quit(7);
        });
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
        EXPECT_EQ(received, SIGHUP);
        EXPECT_EQ(status, 7);
    }
}

} // namespace
} // namespace vx::panelwindows
