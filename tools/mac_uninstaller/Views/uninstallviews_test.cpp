#include "tools/mac_uninstaller/Views/uninstallviews.h"

#include <QApplication>
#include <QTest>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

using testing::ProductRoot;
using testing::RecordingAlert;

struct Pages : ::testing::Test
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
    VXUninstallView* list = nullptr;
    VXUninastallProgressView* progress = nullptr;
    VXFinishView* finish = nullptr;

    void SetUp() override
    {
        vx::foundation::testing::UiApp();
        vx::foundation::VXApp::Env env;
        env.resourceRoot = ":/vx/removaltool/lang";
        env.localeLanguageCode = [] { return QString("zh"); };
        env.preferredLanguages = [] { return QStringList{"zh-Hans-CN"}; };
        app = std::make_unique<vx::foundation::VXApp>(env);
        vx::foundation::VXApp::SetShared(app.get());
        ASSERT_EQ(app->appLanguage(), "zh-Hans");

        VXUninstallManager::Env menv = root.Env(&runner);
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
        finish = new VXFinishView(exitApp, window.get());
        progress = new VXUninastallProgressView(manager.get(), finish, window.get());
        list = new VXUninstallView(flow.get(), progress, window.get());
        finish->hide();
        progress->hide();
        window->setContentView(list);
        window->show();
    }
    void TearDown() override { vx::foundation::VXApp::SetShared(nullptr); }
};

TEST_F(Pages, ListPageShowsTheQueuesAndTheChoice)
{
    ASSERT_EQ(list->deletePrinterTableView->count(), 2);
    EXPECT_FALSE(list->deleteOneBtn->isEnabled());
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), "removaltool_list"));
    flow->selectRowAt(1);
    EXPECT_TRUE(list->deleteOneBtn->isEnabled());
    auto* cell = qobject_cast<VXUninstallTableCellView*>(
        list->deletePrinterTableView->itemWidget(list->deletePrinterTableView->item(1)));
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->isSelect());
    EXPECT_EQ(cell->label1->text(), "KS785ADN Lab");
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), "removaltool_list_selected"));
}

TEST_F(Pages, CloseGuardFollowsTheCloseState)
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
    EXPECT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(exits, 1);
    manager->setCloseEnable(1);
    window->close();
    EXPECT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(exits, 2);
}

TEST_F(Pages, DeleteAllWalksThroughProgressToFinish)
{
    list->deleteAllBtn->mouseEnteredAction();
    list->deleteAllBtn->mouseDownAction();
    list->deleteAllBtn->mouseUpAction();
    EXPECT_EQ(manager->closeEnable(), 2);
    for (int i = 0; i < 1000 && window->contentView() != progress; ++i) {
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    ASSERT_EQ(window->contentView(), progress);
    progress->timer->stop(); // the test steps the 0.1 s ticks itself
    EXPECT_EQ(progress->progressValue, 2);
    for (int i = 0; i < 24; ++i)
        progress->tick();
    EXPECT_EQ(progress->installProgressView->progress(), 50u);
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), "removaltool_progress"));
    window->close();
    EXPECT_EQ(exits, 0); // still running
    int ticks = 0;
    while (window->contentView() == progress && ticks < 100) {
        progress->tick();
        ++ticks;
    }
    EXPECT_EQ(ticks, 26); // 2 .. 100 in steps of 2, then the step to the finish page
    EXPECT_EQ(window->contentView(), finish);
    EXPECT_EQ(manager->closeEnable(), 1);
    EXPECT_TRUE(finish->quitTimer->isActive());
    EXPECT_EQ(finish->quitTimer->interval(), 10000);
    EXPECT_EQ(finish->conLabel->text(),
              QString::fromUtf8("恭喜，您已成功卸载驱动，感谢您的使用。"));
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(window.get(), "removaltool_finish"));
    finish->quitTimer->setInterval(0); // what 10 s later brings
    finish->quitTimer->start();
    QTest::qWait(20);
    EXPECT_EQ(exits, 1);
}

TEST_F(Pages, RefusedRemovalIsNoSuccess)
{
    UninstallFlow::Env fenv{manager.get(), &alert, &processes};
    fenv.activeJobs = [](const QString&) { return 0; };
    fenv.deletePrinter = [](const QString& q) { return ScriptResult{q != "KS785ADN", QString()}; };
    UninstallFlow refusing(fenv);
    bool pushed = false;
    QObject::connect(&refusing, &UninstallFlow::pushProgress, [&] { pushed = true; });
    bool finished = false;
    QObject::connect(&refusing, &UninstallFlow::scriptFinished, [&] { finished = true; });
    refusing.viewDidApear();
    refusing.deleteAllAction();
    for (int i = 0; i < 1000 && !finished; ++i)
        QTest::qWait(5);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(pushed);
    EXPECT_EQ(manager->closeEnable(), 0);
    EXPECT_EQ(refusing.FailedRemovals(), QStringList{"KS785ADN Lab"});
    ASSERT_FALSE(alert.shown.empty());
    EXPECT_EQ(alert.shown.back().msg, QString::fromUtf8("打印机驱动KS785ADN Lab卸载失败。"));

    // Delete one: the tip before, then the failure.
    alert.shown.clear();
    refusing.selectRowAt(1);
    refusing.deleteOneAction();
    ASSERT_EQ(alert.shown.size(), 2u);
    EXPECT_EQ(alert.shown[1].msg, QString::fromUtf8("打印机驱动KS785ADN Lab卸载失败。"));
}

TEST_F(Pages, SheetsAndTheToolsButton)
{
    WidgetAlert sheets([this]() -> QWidget* { return window.get(); });
    int answered = -1;
    sheets.vx_showTips(QString::fromUtf8("扫描程序正在使用中，无法执行卸载。"),
                       QString::fromUtf8("确定"), [&](int r) { answered = r; });
    ASSERT_TRUE(sheets.Current());
    EXPECT_EQ(sheets.Current()->informativeText(),
              QString::fromUtf8("扫描程序正在使用中，无法执行卸载。"));
    sheets.Current()->resize(420, 160);
    EXPECT_TRUE(vx::foundation::testing::SaveScreenshot(sheets.Current(), "removaltool_alert"));
    sheets.Current()->buttons().first()->click();
    EXPECT_EQ(answered, 1000);
    sheets.vx_showTips("x", "", [&](int r) { answered = r; }); // no button: nothing shown
    EXPECT_EQ(answered, 1000);

    VXButton b("Back");
    b.awakeFromNib();
    EXPECT_EQ(b.cornerRadius(), 4.0);
    EXPECT_EQ(b.title(), "Back      "); // zh-Hans interface
}

} // namespace
} // namespace vx::removaltool
