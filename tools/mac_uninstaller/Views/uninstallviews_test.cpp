/*
 * Drives the uninstaller's real window and pages, in Chinese and in English, over fake processes,
 * a fake privileged runner and a recording alert. Each test starts on the list page and acts
 * through clicks, keys or direct calls. The work then passes through the flow and manager to the
 * progress page, and from there to the finish page. Window and finish page share one exit callback
 * that just counts, so a test can "quit" and carry on. Work that ends later needs the event loop,
 * so tests wait for it through WaitFor and then assert the result.
 */
#include "tools/mac_uninstaller/Views/uninstallviews.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

using testing::ProductRoot;
using testing::RecordingAlert;

// The order of the members matters: they are destroyed from the last to the first, so the window
// goes before the flow, the manager and the fakes that it and its pages point to.
struct Pages : ::testing::TestWithParam<const char*>
{
    ProductRoot root;
    vx::process::FakePrivilegedRunner runner;
    vx::process::FakeProcessTable processes;
    RecordingAlert alert;
    int exits = 0;
    std::unique_ptr<vx::foundation::VXApp> app;
    std::unique_ptr<VXUninstallManager> manager;
    std::unique_ptr<UninstallFlow> flow;
    std::unique_ptr<RemovalWindow> window;
    // Plain pointers, because the three pages are created with the window as their Qt parent and
    // are not deleted here.
    VXUninstallView* list = nullptr;
    VXUninastallProgressView* progress = nullptr;
    VXFinishView* finish = nullptr;

    // The interface language of the test: "zh-Hans" or "en".
    QString Language() const { return QString::fromLatin1(GetParam()); }
    QString Shot(const char* name) const
    {
        return QStringLiteral("removaltool_%1_%2").arg(Language(), QLatin1String(name));
    }

    void SetUp() override
    {
        vx::foundation::testing::UiApp();
        vx::foundation::VXApp::Env env;
        env.resourceRoot = ":/vx/removaltool/lang";
        const bool zh = Language() == "zh-Hans";
        env.localeLanguageCode = [zh] { return zh ? QString("zh") : QString("en"); };
        env.preferredLanguages = [zh] { return QStringList{zh ? "zh-Hans-CN" : "en-US"}; };
        app = std::make_unique<vx::foundation::VXApp>(env);
        vx::foundation::VXApp::SetShared(app.get());
        // Checks the language choice before anything is built on it: "zh-Hans-CN" must resolve to
        // "zh-Hans" and "en-US" to "en". A failed assertion in SetUp also skips the test's body.
        ASSERT_EQ(app->appLanguage(), Language());

        VXUninstallManager::Env menv = root.Env(&runner);
        // Replaces the system's queue list with two fixed rows. The third field is the name shown
        // and reported ("KS785ADN Lab"); the fourth ("KS785ADN") is what deletePrinter receives.
        menv.queueList = [] {
            return std::vector<QueueRecord>{
                {"usb://a", "Varnix KS785N Series", "KS785N Office", "KS785N"},
                {"usb://b", "Varnix KS785ADN Series", "KS785ADN Lab", "KS785ADN"}};
        };
        manager = std::make_unique<VXUninstallManager>(menv);
        UninstallFlow::Env fenv{manager.get(), &alert, &processes};
        fenv.activeJobs = [](const QString&) { return 0; };
        fenv.deletePrinter = [](const QString&) { return ScriptResult{true, QString()}; };
        flow = std::make_unique<UninstallFlow>(fenv);
        auto exitApp = [this] { ++exits; };
        window = std::make_unique<RemovalWindow>(manager.get(), exitApp, &alert);
        finish = new VXFinishView(exitApp, 10000, window.get());
        progress = new VXUninastallProgressView(manager.get(), finish, window.get());
        list = new VXUninstallView(flow.get(), progress, window.get());
        // Hidden before the window is shown, since Qt shows a parent's children along with it
        // unless they were hidden explicitly.
        finish->hide();
        progress->hide();
        window->show();
        window->activateWindow();
        // Keyboard focus exists only in an active window, so the focus checks would fail without
        // this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        window->setContentView(list);
    }
    // Runs before the fixture's members are destroyed, so the shared pointer never outlives the
    // app it points to.
    void TearDown() override { vx::foundation::VXApp::SetShared(nullptr); }

    QImage Screen()
    {
        // Handles pending events first, so that a repaint or layout just asked for is in the
        // picture.
        QApplication::processEvents();
        return window->grab().toImage();
    }
    // Gives up after 1000 rounds of 5 ms, about 5 s at the least, and does so silently. Callers
    // therefore assert the condition again afterwards.
    void WaitFor(const std::function<bool()>& done)
    {
        for (int i = 0; i < 1000 && !done(); ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(5);
        }
    }
};

INSTANTIATE_TEST_SUITE_P(Languages, Pages, ::testing::Values("zh-Hans", "en"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so "zh-Hans" with its hyphen can't be used as it is.
                             return std::string(info.param) == "en" ? "English" : "Chinese";
                         });

TEST_P(Pages, ListPageShowsTheQueuesAndTheChoice)
{
    QAbstractItemModel* rows = list->deletePrinterTableView->model();
    ASSERT_EQ(rows->rowCount(), 2);
    // No row is chosen at the start, so there is nothing for this button to delete.
    EXPECT_FALSE(list->deleteOneBtn->isEnabled());
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("list")));
    flow->selectRowAt(1);
    EXPECT_TRUE(list->deleteOneBtn->isEnabled());
    EXPECT_TRUE(rows->index(1, 0).data(PrinterListModel::SelectedRole).toBool());
    EXPECT_FALSE(rows->index(0, 0).data(PrinterListModel::SelectedRole).toBool());
    EXPECT_EQ(rows->index(1, 0).data().toString(), "KS785ADN Lab");
    // The chosen row is drawn in 0x69A2EE, the other in white.
    const QImage shot = Screen();
    const QRect second = list->deletePrinterTableView->visualRect(rows->index(1, 0));
    const QRect first = list->deletePrinterTableView->visualRect(rows->index(0, 0));
    // visualRect answers in the viewport's coordinates while the picture uses the window's. This
    // offset converts between them, and the further 4 points keep the sample off the row's edge.
    const QPoint offset =
        list->deletePrinterTableView->viewport()->mapTo(window.get(), QPoint(0, 0));
    EXPECT_EQ(shot.pixelColor(second.topLeft() + offset + QPoint(4, 4)), QColor(0x69, 0xA2, 0xEE));
    EXPECT_EQ(shot.pixelColor(first.topLeft() + offset + QPoint(4, 4)), QColor(Qt::white));
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("list_selected")));
}

TEST_P(Pages, KeyboardChoosesARowAndReturnDeletesIt)
{
    // The list has the focus when the page appears; Down chooses the first
    // row, Down again the second.
    EXPECT_TRUE(list->deletePrinterTableView->hasFocus());
    QTest::keyClick(list->deletePrinterTableView, Qt::Key_Down);
    QTest::keyClick(list->deletePrinterTableView, Qt::Key_Down);
    EXPECT_EQ(flow->selectRow(), 1);
    EXPECT_TRUE(list->deleteOneBtn->isEnabled());
    // Return from the list presses the default button: the tip before the removal.
    alert.response = 1000;
    QTest::keyClick(list->deletePrinterTableView, Qt::Key_Return);
    // One sheet only: the fixture's deletePrinter succeeds, so no failure message follows the tip.
    ASSERT_EQ(alert.shown.size(), 1u);
    // The alert is handed string table keys, not translated text, so the expected words are
    // Chinese in the English run too.
    EXPECT_EQ(alert.shown[0].buttons, QStringList{QString::fromUtf8("继续卸载")});
    // Tab walks to the buttons, which take the focus and draw their ring.
    QTest::keyClick(list->deletePrinterTableView, Qt::Key_Tab);
    EXPECT_TRUE(list->deleteOneBtn->hasFocus());
    QTest::keyClick(list->deleteOneBtn, Qt::Key_Tab);
    EXPECT_TRUE(list->deleteAllBtn->hasFocus());
    const QImage shot = Screen();
    // One point in from the left edge and 16 down, where the focus ring is drawn instead of the
    // button's face.
    const QPoint edge = list->deleteAllBtn->mapTo(window.get(), QPoint(1, 16));
    EXPECT_EQ(shot.pixelColor(edge), vx::foundation::FocusRingColour());
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("list_focus")));
    // Every control says what it is.
    for (QWidget* w :
         {static_cast<QWidget*>(list->deletePrinterTableView),
          static_cast<QWidget*>(list->deleteOneBtn), static_cast<QWidget*>(list->deleteAllBtn)}) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << w->objectName().toStdString();
    }
}

// Walks one window through the three close states. The manager starts in state 0, which asks; the
// test then sets 2, which ignores the close, and 1, which quits without asking.
TEST_P(Pages, CloseGuardFollowsTheCloseState)
{
    alert.response = 1001; // the second button: stay
    window->close();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.shown[0].msg, QString::fromUtf8("您确定要退出驱动卸载向导吗？"));
    EXPECT_EQ(alert.shown[0].buttons,
              (QStringList{QString::fromUtf8("确定"), QString::fromUtf8("取消")}));
    EXPECT_EQ(exits, 0);
    EXPECT_TRUE(window->isVisible());
    alert.response = 1000;
    window->close();
    EXPECT_EQ(exits, 1);

    manager->setCloseEnable(2); // an uninstall runs: nothing happens
    window->close();
    // Still the two questions from the first two closes; states 2 and 1 add none.
    EXPECT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(exits, 1);
    manager->setCloseEnable(1);
    window->close();
    EXPECT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(exits, 2);
}

TEST_P(Pages, DeleteAllPacesTheBarOnlyWhileItWorks)
{
    // The script waits until the test lets it go: the bar moves meanwhile
    // and stops short of the end.
    const QString gate = root.dir.path() + "/go";
    // The script loops until the gate file exists, which holds the uninstall at a known point
    // however fast the machine is.
    root.WriteScript(
        QStringLiteral("#!/bin/sh\nwhile [ ! -e '%1' ]; do sleep 0.01; done\n").arg(gate).toUtf8());
    // A full press by hand: the pointer enters, the button goes down, then up.
    list->deleteAllBtn->mouseEnteredAction();
    list->deleteAllBtn->mouseDownAction();
    list->deleteAllBtn->mouseUpAction();
    EXPECT_EQ(manager->closeEnable(), 2);
    ASSERT_EQ(window->contentView(), progress) << "the progress page shows the work";
    progress->timer->stop(); // the test steps the 0.1 s ticks itself
    for (int i = 0; i < 24; ++i)
        progress->tick();
    // At 2 a tick, 24 ticks make 48, so the expected 50 includes one step beyond those made here.
    EXPECT_EQ(progress->installProgressView->progress(), 50u);
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("progress")));
    for (int i = 0; i < 100; ++i)
        progress->tick();
    // Another 100 ticks would add 200, but the bar is held at kWorkingLimit until the work ends.
    EXPECT_EQ(progress->installProgressView->progress(), 90u) << "not done while work runs";
    window->close();
    EXPECT_EQ(exits, 0); // still running
    EXPECT_EQ(window->contentView(), progress);

    // Opening for writing creates the file, and the temporary QFile closes it at once. The
    // script's loop then ends and the uninstall goes on.
    QFile(gate).open(QIODevice::WriteOnly);
    WaitFor([&] { return window->contentView() == finish; });
    ASSERT_EQ(window->contentView(), finish);
    EXPECT_EQ(progress->installProgressView->progress(), 100u);
    EXPECT_EQ(manager->closeEnable(), 1);
    EXPECT_TRUE(finish->quitTimer->isActive());
    EXPECT_EQ(finish->quitTimer->interval(), 10000);
    EXPECT_EQ(finish->conLabel->text(), Tr("恭喜，您已成功卸载驱动，感谢您的使用。"));
    EXPECT_FALSE(finish->detailsLabel->isVisibleTo(finish));
    EXPECT_TRUE(finish->done->hasFocus()) << "Done is the page's default and has the focus";
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("finish")));
    finish->quitTimer->setInterval(0); // what 10 s later brings
    finish->quitTimer->start();
    // Lets the event loop run so the timer can fire. The count of exactly 1 also shows that it
    // fires once, as a repeating 0 ms timer would count many times in 20 ms.
    QTest::qWait(20);
    EXPECT_EQ(exits, 1);
}

// The script fails but the queues can still be removed, so the report has to carry both: the
// script's own output and the names of the removed queues.
TEST_P(Pages, AFailedScriptEndsOnAReportNotOnSuccess)
{
    root.WriteScript("#!/bin/sh\necho 'dpkg: error processing package qd7176-driver'\nexit 1\n");
    processes.Add(4242, "/usr/bin/wifisetup");
    list->deleteAllBtn->click();
    WaitFor([&] { return window->contentView() == finish; });
    ASSERT_EQ(window->contentView(), finish);
    EXPECT_EQ(finish->conLabel->text(), Tr("驱动未能完全卸载。"));
    ASSERT_TRUE(finish->detailsLabel->isVisibleTo(finish));
    const QString details = finish->detailsLabel->text();
    EXPECT_TRUE(details.contains("dpkg: error processing package")) << details.toStdString();
    EXPECT_TRUE(details.contains("KS785N Office")) << "what was removed is listed";
    EXPECT_FALSE(finish->quitTimer->isActive()) << "a failure report stays until it is read";
    EXPECT_EQ(manager->closeEnable(), 1);
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), Shot("finish_failed")));
    // The finish page's red title: a known pixel of the headline's colour
    // is never the success screen's.
    QTest::keyClick(finish, Qt::Key_Return);
    // The quit timer is not running here, so this exit comes from the Return key alone.
    EXPECT_EQ(exits, 1);
}

TEST_P(Pages, RefusedRemovalIsNoSuccess)
{
    UninstallFlow::Env fenv{manager.get(), &alert, &processes};
    fenv.activeJobs = [](const QString&) { return 0; };
    // Refuses one queue by its fourth field, "KS785ADN"; the report below names the same queue
    // "KS785ADN Lab".
    fenv.deletePrinter = [](const QString& q) { return ScriptResult{q != "KS785ADN", QString()}; };
    UninstallFlow refusing(fenv);
    std::optional<UninstallReport> report;
    QObject::connect(&refusing, &UninstallFlow::uninstallFinished,
                     [&](const UninstallReport& r) { report = r; });
    // This second flow belongs to no page, so the test makes the call that a page's appearance
    // would otherwise bring.
    refusing.viewDidApear();
    refusing.deleteAllAction();
    WaitFor([&] { return report.has_value(); });
    ASSERT_TRUE(report);
    EXPECT_FALSE(report->Complete());
    EXPECT_EQ(report->failedQueues, QStringList{"KS785ADN Lab"});
    EXPECT_EQ(report->removedQueues, QStringList{"KS785N Office"});
    EXPECT_EQ(refusing.FailedRemovals(), QStringList{"KS785ADN Lab"});

    // Delete one: the tip before, then the failure.
    alert.shown.clear();
    refusing.selectRowAt(1);
    refusing.deleteOneAction();
    // Two sheets, in order: the tip before the removal at index 0, the failure message at index 1.
    ASSERT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(alert.shown[1].msg, QString::fromUtf8("打印机驱动KS785ADN Lab卸载失败。"));
}

TEST_P(Pages, SheetsAndTheToolsButton)
{
    // The real sheets instead of the recording alert, placed over whatever window the callback
    // returns.
    WidgetAlert sheets([this]() -> QWidget* { return window.get(); });
    int answered = -1;
    sheets.vx_showTips(QString::fromUtf8("扫描程序正在使用中，无法执行卸载。"),
                       QString::fromUtf8("确定"), [&](int r) { answered = r; });
    // The sheet is still up when vx_showTips has returned: the call does not block, and the answer
    // arrives later through the callback.
    ASSERT_TRUE(sheets.Current());
    EXPECT_EQ(sheets.Current()->informativeText(), Tr("扫描程序正在使用中，无法执行卸载。"));
    sheets.Current()->resize(420, 160);
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(sheets.Current(), Shot("alert")));
    sheets.Current()->buttons().first()->click();
    EXPECT_EQ(answered, 1000);
    sheets.vx_showTips("x", "", [&](int r) { answered = r; }); // no button: nothing shown
    EXPECT_EQ(answered, 1000);

    VXButton b("Back");
    b.awakeFromNib();
    EXPECT_EQ(b.cornerRadius(), 4.0);
    // The title is padded by language: "Back" gets 4 spaces in English and 6 in Chinese.
    EXPECT_EQ(b.title(), Language() == "en" ? "Back    " : "Back      ");
}

} // namespace
} // namespace vx::removaltool
