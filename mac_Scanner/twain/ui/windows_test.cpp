// The warning, about and progress windows offscreen: answers from the main
// thread and from a worker (which blocks until the user answers), the about
// text, the progress window driven from a scan thread, right-to-left
// mirroring, and screenshots in English, simplified Chinese and Arabic under
// <build>/screenshots/.
#include "mac_Scanner/twain/ui/aboutcontroller.h"
#include "mac_Scanner/twain/ui/scanprogresscontroller.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "mac_Scanner/twain/ui/uitest_env.h"
#include "mac_Scanner/twain/ui/warnningcontroller.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::twain {
namespace {

using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;
using testing::Language;
using testing::PixelOf;

// Plain RGB without alpha; the tests mask grabbed pixels with 0xFFFFFF before comparing them with
// these.
constexpr QRgb kWarningAmber = 0xF5A623;
constexpr QRgb kTipsBlue = 0x2F7DE1;

// Finds the dialog by searching the top-level widgets, since showWarnning doesn't hand its dialog
// out. The visibility check skips one that is constructed but not yet shown.
VXQD7176_WarnningController_newui* OpenWarning()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<VXQD7176_WarnningController_newui*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// Runs `answer` on the warning window once it is shown (from the event loop
// the window runs).
void AnswerWhenShown(std::function<void(VXQD7176_WarnningController_newui*)> answer)
{
    // Arm this before the blocking call that opens the window, and on the main thread, whose event
    // loop fires the timer. It lives on the heap because it outlasts this function.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (auto* d = OpenWarning()) {
            // Stopped before the answer runs: an answer may spin the event loop itself, as the
            // worker test does with qWait(50), and a 5 ms timer would then answer the same window
            // again.
            timer->stop();
            timer->deleteLater();
            answer(d);
        }
    });
    timer->start();
}

class Windows : public ::testing::Test
{
protected:
    // The fixture is built anew for each test, so UiApp() runs before the body creates a widget.
    Windows() { UiApp(); }
};

TEST_F(Windows, WarningAnswersFromTheMainThread)
{
    const Language en("en");
    struct Case
    {
        const char* name;
        int type;
        const char* press; // "ok", "cancel", "close", "escape"
        int result;
        bool cancelShown;
    };
    // Types 2 and 3 offer Cancel, 0 and 1 don't, and 9 stands for a number outside that set. Close
    // box and Escape must give the same 0 as Cancel although neither presses a button.
    const Case cases[] = {
        {"QuestionOk", 3, "ok", 1, true},
        {"QuestionCancel", 3, "cancel", 0, true},
        {"QuestionCloseBox", 3, "close", 0, true},
        {"QuestionEscape", 3, "escape", 0, true},
        {"WarningOk", 1, "ok", 1, false},
        {"TipsOk", 0, "ok", 1, false},
        {"TipsQuestionCancel", 2, "cancel", 0, true},
        {"UnknownTypeIsAWarning", 9, "ok", 1, false},
    };
    for (const Case& c : cases) {
        bool cancelShown = false;
        QRgb icon = 0;
        // Captures by reference work because showWarnning doesn't return until the window is
        // answered. What the checks need is copied out before the press, as the dialog is gone
        // once the call returns.
        AnswerWhenShown([&](VXQD7176_WarnningController_newui* d) {
            cancelShown = d->cancelButton()->isVisible();
            const QImage shot = d->grab().toImage();
            icon = PixelOf(shot, d, d->warnImageView(), QPoint(12, 38)).rgb() & 0xFFFFFF;
            const std::string press = c.press;
            if (press == "ok")
                QTest::mouseClick(d->okButton(), Qt::LeftButton);
            else if (press == "cancel")
                QTest::mouseClick(d->cancelButton(), Qt::LeftButton);
            else if (press == "escape")
                QTest::keyClick(d, Qt::Key_Escape);
            else
                d->close();
        });
        const int result = VXQD7176_WarnningController_newui::showWarnning(
            c.type, "Message", "Something happened.", en.env());
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(cancelShown, c.cancelShown) << c.name;
        // The icon colour follows the type separately from the Cancel button: 0 and 2 share the
        // blue icon, yet only 2 has Cancel. Type 9 must come out amber.
        const bool tips = c.type == 0 || c.type == 2;
        EXPECT_EQ(icon, tips ? kTipsBlue : kWarningAmber) << c.name;
    }
}

TEST_F(Windows, WarningFromAWorkerBlocksUntilAnswered)
{
    const Language en("en");
    // showWarnning answers 0 or 1, so -1 can only mean that the worker is still waiting.
    std::atomic<int> result{-1};
    bool windowThread = false;
    int whileShown = 0;
    QString message;
    AnswerWhenShown([&](VXQD7176_WarnningController_newui* d) {
        // The request comes from the worker, but the dialog must belong to the application's
        // thread, where widgets have to live.
        windowThread = d->thread() == QApplication::instance()->thread();
        QTest::qWait(50); // the window stays up: the worker is still waiting
        whileShown = result.load();
        message = d->messageField()->text();
        QTest::mouseClick(d->okButton(), Qt::LeftButton);
    });
    std::thread worker([&] {
        result = VXQD7176_WarnningController_newui::showWarnning(
            3, "Message", "Replace the quick setting?", en.env());
    });
    // qWaitFor keeps the main event loop turning, which the worker's window needs in order to open
    // and be answered. Joining straight away would deadlock: the main thread would wait for the
    // worker and the worker for the main thread.
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
    worker.join();
    EXPECT_EQ(result.load(), 1);
    EXPECT_EQ(whileShown, -1);
    EXPECT_TRUE(windowThread);
    EXPECT_EQ(message, "Replace the quick setting?");

    // Back to the waiting value; otherwise the second wait would end at once on the 1 left by the
    // first worker.
    result = -1;
    AnswerWhenShown([](VXQD7176_WarnningController_newui* d) { d->close(); });
    std::thread closer([&] {
        result = VXQD7176_WarnningController_newui::showWarnning(3, "Message", "?", en.env());
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.load() != -1; }, 10000));
    closer.join();
    EXPECT_EQ(result.load(), 0);
}

TEST_F(Windows, WarningScreenshotsAndMirroring)
{
    for (const char* code : {"en", "zh-Hans", "ar"}) {
        const Language lang(code);
        // Built directly instead of through showWarnning, so the dialog outlives its modal run and
        // its button text can be checked afterwards.
        VXQD7176_WarnningController_newui d(lang.env());
        d.warnning(3, lang.texts().warnningTitle(), lang.texts().clearPreviewPrompt());
        AnswerWhenShown([&](VXQD7176_WarnningController_newui* shown) {
            EXPECT_TRUE(SaveScreenshot(shown, QStringLiteral("twain-warning-%1").arg(code)));
            const QImage shot = shown->grab().toImage();
            EXPECT_EQ(PixelOf(shot, shown, shown->warnImageView(), QPoint(12, 38)).rgb() & 0xFFFFFF,
                      kWarningAmber)
                << code;
            // Positions are mapped to the window, because a child's own x is relative to its
            // parent and the widgets may have different parents.
            const int iconX = shown->warnImageView()->mapTo(shown, QPoint(0, 0)).x();
            const int textX = shown->messageField()->mapTo(shown, QPoint(0, 0)).x();
            const int okX = shown->okButton()->mapTo(shown, QPoint(0, 0)).x();
            const int cancelX = shown->cancelButton()->mapTo(shown, QPoint(0, 0)).x();
            if (std::string(code) == "ar") {
                EXPECT_GT(iconX, textX); // the icon on the right
                EXPECT_LT(okX, cancelX); // OK at the far left
            } else {
                EXPECT_LT(iconX, textX);
                EXPECT_GT(okX, cancelX);
            }
            shown->ok();
        });
        EXPECT_EQ(d.showModal(), 1);
        EXPECT_EQ(d.okButton()->text(), lang.tables().copyLocalizedString("OK"));
    }
    const Language zh("zh-Hans");
    // The loop compares the button with the same table it was filled from, so this literal pins
    // that the Chinese table really holds a translation.
    EXPECT_EQ(zh.tables().copyLocalizedString("OK"), "确定");
}

TEST_F(Windows, AboutShowsTheVersion)
{
    for (const char* code : {"en", "zh-Hans", "ar"}) {
        const Language lang(code);
        VXQD7176_AboutController about(lang.env());
        // The version text is the same in all three languages, while title and button follow the
        // language.
        EXPECT_EQ(about.versionNumber()->text(), "1.1.79.2");
        EXPECT_EQ(about.windowTitle(), lang.texts().aboutTitle());
        EXPECT_EQ(about.okButton()->text(), lang.texts().okButtonTitle());
        about.adjustSize();
        about.show();
        ASSERT_TRUE(SaveScreenshot(&about, QStringLiteral("twain-about-%1").arg(code)));
        // The version's digits are drawn in the label's text colour.
        const QImage shot = about.grab().toImage();
        // The label's rectangle is in logical pixels and the grabbed image in device pixels. At a
        // ratio of 2, a label at (10, 20) sized 100 by 16 is scanned at (20, 40) over 200 by 32.
        const QRect label(about.versionNumber()->mapTo(&about, QPoint(0, 0)) *
                              shot.devicePixelRatio(),
                          about.versionNumber()->size() * shot.devicePixelRatio());
        int dark = 0;
        for (int y = label.top(); y <= label.bottom(); ++y)
            for (int x = label.left(); x <= label.right(); ++x)
                dark += qGray(shot.pixel(x, y)) < 100;
        EXPECT_GT(dark, 10) << code;
        // Queued beforehand because showModal blocks; the click is delivered once the event loop
        // runs.
        QTimer::singleShot(0, &about,
                           [&about] { QTest::mouseClick(about.okButton(), Qt::LeftButton); });
        about.showModal();
        EXPECT_FALSE(about.isVisible());
    }
}

TEST_F(Windows, ProgressWindowPageCancelAndKeys)
{
    const Language en("en");
    int cancelCalls = 0;
    VXQD7176_ScanProgressController w(en.env());
    w.setCancelAction([&] { ++cancelCalls; });
    w.setPage(0);
    // Unlike the warning's showModal, this one returns while the window is still up, so the test
    // can go on driving it.
    w.showModal();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.windowModality(), Qt::ApplicationModal);
    EXPECT_FALSE(w.pageNumTextField()->isVisible()); // page 0: hidden
    w.setPage(2);
    w.setProgress(40);
    EXPECT_EQ(w.pageNumTextField()->text(), "Page 2");
    EXPECT_EQ(w.progressText()->text(), "40");
    EXPECT_EQ(w.progressIndicator()->value(), 40);
    QTest::keyClick(&w, Qt::Key_Escape); // no key closes or cancels
    w.close();                           // nor the close box
    EXPECT_TRUE(w.isVisible());
    EXPECT_FALSE(w.canceled());
    // Cancel only records the wish and runs the action once; closing is left to closeWindow.
    QTest::mouseClick(w.cancelButton(), Qt::LeftButton);
    EXPECT_TRUE(w.canceled());
    EXPECT_EQ(cancelCalls, 1);
    EXPECT_TRUE(w.isVisible()); // until the scan ends
    w.showModal();              // the next scan starts afresh
    EXPECT_FALSE(w.canceled());
    EXPECT_EQ(w.progress(), 0);
    w.closeWindow();
    EXPECT_FALSE(w.isVisible());
}

TEST_F(Windows, ProgressScreenshotsAndMirroring)
{
    for (const char* code : {"en", "zh-Hans", "ar"}) {
        const Language lang(code);
        VXQD7176_ScanProgressController w(lang.env());
        w.setPage(3);
        w.showModal();
        // Set after showModal, which starts progress again at 0 and would wipe an earlier value.
        w.setProgress(25);
        QApplication::processEvents();
        ASSERT_TRUE(SaveScreenshot(&w, QStringLiteral("twain-progress-%1").arg(code)));
        const QImage shot = w.grab().toImage();
        QProgressBar* bar = w.progressIndicator();
        // A quarter filled: the filled end and the empty end differ, and the
        // filled end is the left one, or the right one right-to-left.
        const int y = bar->height() / 2;
        // Samples at one eighth and seven eighths of the width, well away from the edge of the
        // fill. On a bar 200 wide at 25 percent, the fill ends at 50 and the samples sit at 25 and
        // 175.
        const QColor left = PixelOf(shot, &w, bar, QPoint(bar->width() / 8, y));
        const QColor right = PixelOf(shot, &w, bar, QPoint(bar->width() * 7 / 8, y));
        const QColor highlight = w.palette().color(QPalette::Highlight);
        // Adds up the three channel differences and allows less than 90, which leaves room for a
        // style's shading. Differences of 20, 10 and 10 make 40 and still match.
        auto near = [](const QColor& a, const QColor& b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                       std::abs(a.blue() - b.blue()) <
                   90;
        };
        const bool rtl = std::string(code) == "ar";
        EXPECT_TRUE(near(rtl ? right : left, highlight)) << code;
        EXPECT_FALSE(near(rtl ? left : right, highlight)) << code;
        // Label, number and symbol must read in that order from the starting side, so their x
        // positions rise left-to-right and fall in Arabic.
        const int labelX = w.progressTextLabel()->mapTo(&w, QPoint(0, 0)).x();
        const int numberX = w.progressText()->mapTo(&w, QPoint(0, 0)).x();
        const int symbolX = w.progressTextSymbol()->mapTo(&w, QPoint(0, 0)).x();
        if (rtl) {
            EXPECT_GT(labelX, numberX) << code;
            EXPECT_GT(numberX, symbolX) << code;
        } else {
            EXPECT_LT(labelX, numberX) << code;
            EXPECT_LT(numberX, symbolX) << code;
        }
        EXPECT_EQ(w.progressTextLabel()->text(), lang.texts().scanningLable());
        w.closeWindow();
    }
}

} // namespace
} // namespace vx::twain
