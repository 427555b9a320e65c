// The windows plugged into the data source's core: texts from the built
// bundle's string tables in the language the first call chose, the progress
// functions driving the progress window from a scan thread, and warnings
// from a worker answered in the window, or headless when the windows'
// thread runs no event loop.
#include "mac_Scanner/twain/ui/dswindows.h"

#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/ui/scanprogresscontroller.h"
#include "mac_Scanner/twain/ui/warnningcontroller.h"
#include "mac_Scanner/twain/warning.h"
#include "platform/twain/dsm.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace vx::twain {
namespace {

using foundation::testing::UiApp;

template <class W> W* Shown()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<W*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The built bundle, in Russian.
class DataSourceWindows : public ::testing::Test
{
protected:
    DataSourceWindows()
    {
        UiApp();
        auto bundle = Bundle::Open(VX_TWAINDS_BUNDLE);
        EXPECT_TRUE(bundle.has_value());
        LoadLocale(*bundle, "ru-RU");
        SetDataSourceBundle(std::make_shared<const Bundle>(std::move(*bundle)));
        InstallDataSourceWindows();
    }
    ~DataSourceWindows() override { UninstallDataSourceWindows(); }
};

TEST_F(DataSourceWindows, TextsComeFromTheBundlesTables)
{
    const VXQD7176_MainWindowLocalize texts(*DataSourceTexts());
    EXPECT_EQ(texts.okButtonTitle(), "ОК");
    EXPECT_EQ(texts.scanProgressTitle(), "Ход сканирования");
    EXPECT_EQ(DataSourceTexts()->copyLocalizedString("no such key"), QString()); // a dictionary
    EXPECT_EQ(DataSourceTexts()->localString("no such key"), "no such key");
    UninstallDataSourceWindows();
    EXPECT_EQ(DataSourceTexts()->copyLocalizedString("OK"), "OK"); // no tables
}

TEST_F(DataSourceWindows, ProgressFunctionsDriveTheWindow)
{
    std::atomic<int> step{0};
    std::atomic<int> cancelled{-1};
    std::thread scan([&] {
        ShowProgressDlg(1);
        SetProgressDlgPage(2);
        SetProgressDlg(40);
        step = 1;
        while (step.load() != 2)
            std::this_thread::yield();
        cancelled = SetProgressDlg(60);
        DestroyProgressDlg();
        step = 3;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            auto* w = Shown<VXQD7176_ScanProgressController>();
            return w && w->progress() == 40;
        },
        10000));
    auto* w = Shown<VXQD7176_ScanProgressController>();
    EXPECT_EQ(w->windowTitle(), "Ход сканирования");
    EXPECT_EQ(w->pageNumTextField()->text(), "Страница 2");
    QTest::mouseClick(w->cancelButton(), Qt::LeftButton);
    QPointer<VXQD7176_ScanProgressController> watched = w;
    step = 2;
    ASSERT_TRUE(QTest::qWaitFor([&] { return step.load() == 3; }, 10000));
    scan.join();
    EXPECT_EQ(cancelled.load(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
}

TEST_F(DataSourceWindows, CloseWithoutTheFinalHundred)
{
    ShowProgressDlg(0);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return Shown<VXQD7176_ScanProgressController>() != nullptr; }, 10000));
    QPointer<VXQD7176_ScanProgressController> watched = Shown<VXQD7176_ScanProgressController>();
    std::vector<int> shown;
    QObject::connect(watched->progressIndicator(), &QProgressBar::valueChanged,
                     [&](int v) { shown.push_back(v); });
    SetProgressDlg(30);
    CloseProgressDlg();
    ASSERT_TRUE(QTest::qWaitFor([&] { return watched.isNull(); }, 10000));
    EXPECT_EQ(shown, std::vector<int>({30})); // never 100
}

TEST_F(DataSourceWindows, WarningsFromAWorker)
{
    SetWindowThreadWait(std::chrono::milliseconds(50));
    // The windows' thread busy elsewhere (no event loop): answered headless.
    int headless = -1;
    std::thread first([&] { headless = showWarnning(3, "Сообщение", "?"); });
    first.join();
    EXPECT_EQ(headless, 0);

    std::atomic<int> answer{-1};
    std::thread second([&] { answer = showWarnning(3, "Сообщение", "Заменить?"); });
    // The window runs its own loop; answer it from there.
    QTimer* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer] {
        if (auto* d = Shown<VXQD7176_WarnningController_newui>()) {
            timer->stop();
            timer->deleteLater();
            EXPECT_EQ(d->okButton()->text(), "ОК");
            QTest::mouseClick(d->okButton(), Qt::LeftButton);
        }
    });
    timer->start(5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return answer.load() != -1; }, 10000));
    second.join();
    EXPECT_EQ(answer.load(), 1);
}

TEST_F(DataSourceWindows, AHostWaitingInTheSourceManagersLoopRunsTheWindows)
{
    // A host without a loop of its own: it opens the source manager and
    // waits in its main loop, while a window's work waits in Qt's queue.
    TW_IDENTITY app{};
    app.ProductName[0] = 4;
    std::memcpy(app.ProductName + 1, "host", 4);
    TW_MEMREF parent = nullptr;
    ASSERT_EQ(DSM_Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &parent), TWRC_SUCCESS);
    ASSERT_TRUE(PrepareDataSourceWindows());
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_EQ(VXDSM_RunMainLoop(200), 0);
    EXPECT_TRUE(ran);
    // Without the windows the loop waits on the source manager alone.
    UninstallDataSourceWindows();
    ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    EXPECT_EQ(VXDSM_RunMainLoop(20), 0);
    EXPECT_FALSE(ran);
    QApplication::processEvents();
    EXPECT_TRUE(ran);
    EXPECT_EQ(DSM_Entry(&app, nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &parent),
              TWRC_SUCCESS);
}

} // namespace
} // namespace vx::twain
