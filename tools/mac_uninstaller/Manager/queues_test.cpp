/*
 * Runs the queue code and the uninstall flow against a real but private cupsd, so lpadmin, job
 * counts and queue lists are genuine while the machine's own queues stay untouched. CupsQueues
 * starts the server and covers listing, single deletion and the conditions that block it.
 * DeleteAll adds a fake privileged runner and a fake process table for the complete uninstall.
 * Most tests fill the server first, act through the flow, then read the remaining queues back from
 * CUPS.
 */
#include "tools/mac_uninstaller/Manager/queues.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cups/cups.h>

#include <QRegularExpression>

#include "platform/io/uniquefd.h"
#include "tools/mac_uninstaller/Manager/testsupport.h"

namespace vx::removaltool {
namespace {

using testing::ProductRoot;
using testing::RecordingAlert;

// The PPDs come from the source tree, so the tests need it in place when they run.
const std::string kPpdDir = VX_TEST_SOURCE_DIR "/print/gdifilter/ppd/";

// The series' queues, an AirPrint queue and another series' queue on a
// private cupsd that the CUPS calls of this process talk to.
struct CupsQueues : ::testing::Test
{
    std::unique_ptr<vx::testing::PrivateCupsd> cupsd;
    ProductRoot root;
    std::shared_ptr<vx::foundation::MemoryLogSink> sink =
        std::make_shared<vx::foundation::MemoryLogSink>();

    // Where a private cupsd cannot run the test is skipped, and a server that fails to start is a
    // failure; in both cases the test body does not run. The environment variables reach the
    // programs started later, such as lpadmin, while cupsSetServer covers the library calls made
    // on this thread.
    void SetUp() override
    {
        testing::CoreApp();
        const std::string why = vx::testing::PrivateCupsd::Unavailable();
        if (!why.empty())
            GTEST_SKIP() << why;
        std::string error;
        cupsd = vx::testing::PrivateCupsd::Start(&error);
        ASSERT_TRUE(cupsd) << error;
        ::setenv("CUPS_SERVER", cupsd->server().c_str(), 1);
        ::setenv("CUPS_STATEDIR", (cupsd->root() + "/run").c_str(), 1);
        cupsSetServer(cupsd->server().c_str()); // this thread's CUPS calls go there too
        vx::foundation::Logger::Shared().AddSink(sink);
    }
    void TearDown() override { vx::foundation::Logger::Shared().RemoveAllSinks(); }

    // A failed assertion in here leaves only this helper. The test is marked as failed, but the
    // caller goes on to its next line.
    void Add(const std::string& name, const std::string& ppd)
    {
        std::string error;
        ASSERT_TRUE(cupsd->AddQueue(name, ppd, &error)) << error;
    }
    // A copy of a series PPD whose make-and-model reads `nick`.
    std::string PpdNamed(const std::string& nick)
    {
        // Both names are replaced, so the make-and-model that CUPS reports cannot come from the
        // original. The file is named after a hash of `nick`, which gives different names
        // different files without putting blanks in the path. It is closed on return, before CUPS
        // reads it.
        QFile in(QString::fromStdString(kPpdDir + "Varnix_KS785N.ppd"));
        in.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(in.readAll());
        text.replace(QRegularExpression("\\*NickName: \"[^\"]*\""),
                     QString("*NickName: \"%1\"").arg(nick.c_str()));
        text.replace(QRegularExpression("\\*ModelName: \"[^\"]*\""),
                     QString("*ModelName: \"%1\"").arg(nick.c_str()));
        const std::string path = root.dir.path().toStdString() + "/" +
                                 std::to_string(std::hash<std::string>()(nick)) + ".ppd";
        QFile out(QString::fromStdString(path));
        out.open(QIODevice::WriteOnly);
        out.write(text.toUtf8());
        return path;
    }
    // Sorted, so that the tests can compare whole lists whatever order the server uses. Capitals
    // sort before small letters, which puts "q;echo$(id)" last.
    std::vector<QString> Names()
    {
        std::vector<QString> out;
        for (const QueueRecord& r : IPP_private::getSystemPrinterList())
            out.push_back(r.name);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Five queues, of which the uninstaller should claim three: KS785N, KS785ADN and the one with
    // the odd name. AirKS has a matching model name apart from its AirPrint ending, and KR8555 is
    // another series; both must survive every uninstall.
    void SetUpSeries()
    {
        Add("KS785N", kPpdDir + "Varnix_KS785N.ppd");
        Add("KS785ADN", kPpdDir + "Varnix_KS785ADN.ppd");
        Add("q;echo$(id)", kPpdDir + "Varnix_KS785N.ppd"); // shell-special characters
        Add("AirKS", PpdNamed("Varnix KS785N Series AirPrint"));
        Add("KR8555", kPpdDir + "Varnix_KR8555.ppd");
    }
};

// Having no queues is a normal state and must not look like a CUPS error in the log.
TEST_F(CupsQueues, EmptyServerGivesAnEmptyListWithoutALogLine)
{
    EXPECT_TRUE(IPP_private::getSystemPrinterList().empty());
    EXPECT_TRUE(sink->Texts().empty());
}

TEST_F(CupsQueues, ListShowsOnlyTheSeriesQueues)
{
    SetUpSeries();
    // The plain list holds all five queues; choosing the series is the manager's work, checked
    // further down.
    const auto all = IPP_private::getSystemPrinterList();
    ASSERT_EQ(all.size(), 5u);
    for (const QueueRecord& r : all) {
        EXPECT_TRUE(r.deviceUri.startsWith("file://")) << r.deviceUri.toStdString();
        EXPECT_FALSE(r.makeAndModel.isEmpty());
    }
    VXUninstallManager m(root.Env(nullptr));
    std::vector<QString> listed;
    for (const VXPrinter& p : m.configUninstallPrinters())
        listed.push_back(p.ppdName);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, (std::vector<QString>{"KS785ADN", "KS785N", "q;echo$(id)"}));
}

// The name with shell characters is the one deleted, since it would fall apart if it ever went
// through a shell. With two queues of the series left, the flow must not start the full uninstall,
// so neither a runner nor a process table is supplied.
TEST_F(CupsQueues, DeleteOneRemovesExactlyThatQueue)
{
    SetUpSeries();
    RecordingAlert alert;
    VXUninstallManager m(root.Env(nullptr));
    UninstallFlow flow({&m, &alert, nullptr});
    flow.viewDidApear();
    ASSERT_EQ(flow.list_printer().size(), 3u);
    // The row is looked up by name because the order of the list is not fixed.
    int row = -1;
    for (std::size_t i = 0; i < flow.list_printer().size(); ++i)
        if (flow.list_printer()[i].ppdName == "q;echo$(id)")
            row = static_cast<int>(i);
    flow.selectRowAt(row);
    flow.deleteOneAction();
    ASSERT_EQ(alert.shown.size(), 1u);
    EXPECT_EQ(alert.shown[0].title, QString::fromUtf8("温馨提示："));
    EXPECT_EQ(alert.shown[0].buttons, QStringList{QString::fromUtf8("继续卸载")});
    EXPECT_TRUE(alert.shown[0].msg.startsWith(QString::fromUtf8("打印机驱动")));
    EXPECT_EQ(Names(), (std::vector<QString>{"AirKS", "KR8555", "KS785ADN", "KS785N"}));
    EXPECT_EQ(flow.list_printer().size(), 2u);
    // The selection is cleared, as the old row number would now point at another queue or past the
    // end.
    EXPECT_EQ(flow.selectRow(), -1);
    EXPECT_TRUE(flow.FailedRemovals().isEmpty());
}

// Success means that the queue is absent from a list that could be read. The four calls cover a
// real removal, a queue already gone, a refusal by lpadmin and a server that gives no list.
TEST_F(CupsQueues, FailedRemovalIsReportedAsFailure)
{
    SetUpSeries();
    EXPECT_TRUE(VXScript::vx_deletePrinter("KR8555").ok);
    // Already gone (the uninstall script removed it): that is the wanted state.
    EXPECT_TRUE(VXScript::vx_deletePrinter("KR8555").ok);

    // An lpadmin that refuses (as for a user outside the lpadmin group): the
    // queue is still listed, so the removal failed, whatever was printed.
    QTemporaryDir bin;
    QFile fake(bin.path() + "/lpadmin");
    ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
    fake.write("#!/bin/sh\necho 'lpadmin: Forbidden'\nexit 1\n");
    fake.close();
    fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const std::string path = std::getenv("PATH");
    ::setenv("PATH", (bin.path().toStdString() + ":" + path).c_str(), 1);
    EXPECT_FALSE(VXScript::vx_deletePrinter("KS785N").ok);
    ::setenv("PATH", path.c_str(), 1);
    // Five queues less KR8555; the refused removal took nothing away.
    EXPECT_EQ(Names().size(), 4u);

    // CUPS that cannot be asked afterwards is no proof of removal either.
    cupsSetServer("127.0.0.1:1");
    // Only this thread's library calls are redirected; CUPS_SERVER still names the private server
    // for lpadmin. Whatever lpadmin achieves, the list cannot be read afterwards, so the answer is
    // false.
    EXPECT_FALSE(VXScript::vx_deletePrinter("KS785N").ok);
    cupsSetServer(cupsd->server().c_str());
}

TEST_F(CupsQueues, ActiveJobBlocksRemovalWithThePrintingTip)
{
    SetUpSeries();
    std::string out;
    // A disabled queue accepts jobs but does not print them, so the job below stays active for as
    // long as the test needs it.
    ASSERT_EQ(cupsd->RunClient({"/usr/sbin/cupsdisable", "-h", cupsd->server(), "KS785ADN"}, &out),
              0)
        << out;
    std::string error;
    ASSERT_GT(cupsd->Print("KS785ADN",
                           VX_TEST_SOURCE_DIR "/tools/mac_uninstaller/lang/en/Localizable.ts", {},
                           &error),
              0)
        << error;
    EXPECT_EQ(IPP_private::activeJobCount("KS785ADN"), 1);

    RecordingAlert alert;
    VXUninstallManager m(root.Env(nullptr));
    UninstallFlow flow({&m, &alert, nullptr});
    flow.viewDidApear();
    for (std::size_t i = 0; i < flow.list_printer().size(); ++i)
        if (flow.list_printer()[i].ppdName == "KS785ADN")
            flow.selectRowAt(static_cast<int>(i));
    // The job blocks both buttons although it is on only one of the three listed queues. Each
    // press shows its own alert, which makes two, and all five queues remain.
    flow.deleteOneAction();
    flow.deleteAllAction();
    ASSERT_EQ(alert.shown.size(), 2u);
    for (const auto& a : alert.shown) {
        EXPECT_EQ(a.msg, QString::fromUtf8("打印机正在打印，请完成打印后再卸载驱动。"));
        EXPECT_EQ(a.buttons, QStringList{QString::fromUtf8("确定")});
    }
    EXPECT_EQ(Names().size(), 5u);
    EXPECT_EQ(m.closeEnable(), 0);
}

TEST_F(CupsQueues, HeldScanLockBlocksBothButtons)
{
    SetUpSeries();
    // The first descriptor only makes sure that the file exists. flock belongs to the open file
    // and not to the process, so the lock taken through `other` also conflicts with a separate
    // open made by this same process.
    UniqueFd lock(::open(root.lockPath.toUtf8().constData(), O_RDWR | O_CREAT, 0666));
    UniqueFd other(::open(root.lockPath.toUtf8().constData(), O_RDWR));
    ASSERT_EQ(::flock(other.get(), LOCK_EX), 0);
    RecordingAlert alert;
    VXUninstallManager m(root.Env(nullptr));
    UninstallFlow flow({&m, &alert, nullptr});
    flow.viewDidApear();
    flow.selectRowAt(0);
    flow.deleteOneAction();
    flow.deleteAllAction();
    ASSERT_EQ(alert.shown.size(), 2u);
    for (const auto& a : alert.shown)
        EXPECT_EQ(a.msg, QString::fromUtf8("扫描程序正在使用中，无法执行卸载。"));
    EXPECT_EQ(Names().size(), 5u);
}

// The fakes stand in for the password prompt and the machine's processes; the queues are still
// removed from the real private server.
struct DeleteAll : CupsQueues
{
    vx::process::FakePrivilegedRunner runner;
    vx::process::FakeProcessTable processes;
    RecordingAlert alert;

    // Handles events until the flow reports the end of the script, for about five seconds at most
    // (1000 rounds of 5 ms). It is called after the action has begun, so it relies on the signal
    // arriving through the event loop and not during the button call.
    void Wait(UninstallFlow& flow)
    {
        bool done = false;
        QObject::connect(&flow, &UninstallFlow::scriptFinished, [&] { done = true; });
        for (int i = 0; i < 1000 && !done; ++i) {
            QCoreApplication::processEvents();
            ::usleep(5000);
        }
        ASSERT_TRUE(done);
    }
};

TEST_F(DeleteAll, RunsTheScriptStopsThePackagesProgramsAndRemovesEveryQueue)
{
    SetUpSeries();
    // A program is stopped only if its full path is in packagePrograms and it is not this process.
    // That leaves 100 and 105: 101 to 103 have other paths, and 104 has changed its program by the
    // time it would be signalled.
    processes.Add(100, "/usr/bin/wifisetup");
    processes.Add(101, "/opt/x/Panel Scan Desk"); // another package's program
    processes.Add(102, "/usr/bin/bash");
    processes.Add(103, "/opt/other/wifisetup"); // the same name elsewhere
    processes.Add(104, "/usr/bin/wifisetup");
    processes.Add(105, "/usr/bin/panelscan");
    processes.Add(::getpid(), "/usr/bin/wifisetup"); // never this process
    VXUninstallManager m(root.Env(&runner));
    UninstallFlow::Env env{&m, &alert, &processes};
    env.packagePrograms = {"/usr/bin/wifisetup", "/usr/bin/panelscan"};
    UninstallFlow flow(env);
    bool started = false;
    std::optional<UninstallReport> report;
    QObject::connect(&flow, &UninstallFlow::uninstallStarted, [&] { started = true; });
    QObject::connect(&flow, &UninstallFlow::uninstallFinished,
                     [&](const UninstallReport& r) { report = r; });
    flow.viewDidApear();
    // The process table changes before the signal: pid 104 now runs another program.
    processes.Replace(104, "/usr/bin/innocent");
    flow.deleteAllAction();
    // The script has not been waited for yet, so this is the state in which the uninstall is still
    // running.
    EXPECT_EQ(m.closeEnable(), 2);
    EXPECT_TRUE(started);
    Wait(flow);
    ASSERT_EQ(runner.Calls().size(), 1u);
    // The script's first argument is the resources folder.
    EXPECT_EQ(runner.Calls()[0][1], root.resources().toStdString());
    std::vector<pid_t> stopped = processes.Terminated();
    std::sort(stopped.begin(), stopped.end());
    EXPECT_EQ(stopped, (std::vector<pid_t>{100, 105}));
    EXPECT_EQ(Names(), (std::vector<QString>{"AirKS", "KR8555"}));
    EXPECT_TRUE(flow.list_printer().empty());
    ASSERT_TRUE(report);
    EXPECT_TRUE(report->Complete());
    EXPECT_EQ(report->removedQueues.size(), 3);
    // Two names for the two processes stopped; pid 104 and this process add nothing to the report.
    EXPECT_EQ(report->stoppedPrograms, (QStringList{"panelscan", "wifisetup"}));
}

// A script failure and the removal of the queues are reported separately. Here all three queues go
// and none fails, yet Complete() is false because of the script alone.
TEST_F(DeleteAll, AMissingOrFailingScriptIsReportedNotCalledSuccess)
{
    for (bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "script missing" : "script fails");
        // In the second round AirKS and KR8555 are still on the server, so adding a queue that
        // already exists has to work as well.
        SetUpSeries();
        if (missing)
            QFile::remove(root.scriptPath());
        else
            root.WriteScript("#!/bin/sh\necho 'dpkg: error processing package' >&2\nexit 1\n");
        VXUninstallManager m(root.Env(&runner));
        UninstallFlow flow({&m, &alert, &processes});
        std::optional<UninstallReport> report;
        QObject::connect(&flow, &UninstallFlow::uninstallFinished,
                         [&](const UninstallReport& r) { report = r; });
        flow.viewDidApear();
        flow.deleteAllAction();
        Wait(flow);
        ASSERT_TRUE(report);
        EXPECT_FALSE(report->Complete());
        EXPECT_FALSE(report->scriptOk);
        EXPECT_FALSE(report->scriptError.isEmpty());
        if (missing) {
            EXPECT_TRUE(report->scriptError.contains("not a regular file"))
                << report->scriptError.toStdString();
        }
        // The queues the user asked to remove still go, and the report says so.
        EXPECT_EQ(report->removedQueues.size(), 3);
        EXPECT_TRUE(report->failedQueues.isEmpty());
        // Puts a working script back, so that the next round does not start from the file this one
        // removed or spoiled.
        root.WriteScript("#!/bin/sh\necho \"removed from $1\"\n");
    }
}

// When the chosen queue is the only one listed, nothing would be left to use the package, so the
// single delete turns into the full uninstall and the runner is called once.
TEST_F(DeleteAll, OneListedQueueMakesDeleteOneUninstallEverything)
{
    Add("KS785N", kPpdDir + "Varnix_KS785N.ppd");
    VXUninstallManager m(root.Env(&runner));
    UninstallFlow flow({&m, &alert, &processes});
    flow.viewDidApear();
    flow.selectRowAt(0);
    flow.deleteOneAction();
    Wait(flow);
    EXPECT_EQ(runner.Calls().size(), 1u);
    EXPECT_TRUE(Names().empty());
}

// A cancelled prompt must come before any change: no process is stopped, all five queues stay and
// the list still shows its three. The flow signals uninstallCancelled instead of
// uninstallFinished, but scriptFinished still arrives, which is what Wait needs.
TEST_F(DeleteAll, CancelAtThePasswordPromptKeepsEverything)
{
    SetUpSeries();
    processes.Add(100, "/usr/bin/wifisetup");
    runner.SetOutcome(vx::process::FakePrivilegedRunner::Outcome::Cancel);
    VXUninstallManager m(root.Env(&runner));
    UninstallFlow flow({&m, &alert, &processes});
    bool finished = false, cancelled = false;
    QObject::connect(&flow, &UninstallFlow::uninstallFinished, [&] { finished = true; });
    QObject::connect(&flow, &UninstallFlow::uninstallCancelled, [&] { cancelled = true; });
    flow.viewDidApear();
    flow.deleteAllAction();
    Wait(flow);
    // Back at 0, the same value as when a removal was blocked, so the cancelled uninstall no
    // longer counts as running.
    EXPECT_EQ(m.closeEnable(), 0);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(processes.Terminated().empty());
    EXPECT_EQ(Names().size(), 5u);
    EXPECT_EQ(flow.list_printer().size(), 3u);
    bool logged = false;
    for (const QString& t : sink->Texts())
        logged = logged || t == "User Cancelled!";
    EXPECT_TRUE(logged);
}

} // namespace
} // namespace vx::removaltool
