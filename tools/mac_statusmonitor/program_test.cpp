// printmonitor run as its own process, as the desktop session starts it:
// the command line without a display, the package's product data missing
// (said, status 2, not a silent 0), one instance per user, and SIGTERM
// ending it cleanly: status 0, its log in the state folder, and the sockets
// of its job-start registrations removed.
#include "tests/cups/privatecupsd.h"
#include "tools/foundation/Common/programrun_testutil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

namespace vx::statusmonitor {
namespace {

namespace fs = std::filesystem;
using foundation::testing::Environment;
using foundation::testing::Program;
using foundation::testing::WaitUntil;

const std::string kProgram = PRINTMONITOR_EXE;

// A root holding the installed product data (VX_ROOT for the program).
struct InstalledRoot
{
    QTemporaryDir dir;
    InstalledRoot()
    {
        const fs::path modules =
            fs::path(dir.path().toStdString() + VX_PRODUCT_ROOT) / "ProductModules";
        fs::create_directories(modules);
        fs::copy_file(fs::path(VX_TEST_SOURCE_DIR) / "package/product.cfg",
                      modules / "product.cfg");
        fs::copy(fs::path(VX_TEST_SOURCE_DIR) / "tools/mac_statusmonitor/resources/QD7176",
                 modules / "QD7176", fs::copy_options::recursive);
    }
    QString path() const { return dir.path(); }
};

TEST(PrintMonitorCommandLine, AnswersWithoutADisplayAndSaysWhyItCannotStart)
{
    InstalledRoot root;
    foundation::testing::CheckToolCommandLine(kProgram, "printmonitor", root.path());
}

TEST(PrintMonitorCommandLine, MissingProductDataIsSaidNotSilent)
{
    QTemporaryDir empty;
    Program p({kProgram}, Environment({{"QT_QPA_PLATFORM", std::string("offscreen")},
                                       {"VX_ROOT", empty.path().toStdString()}}));
    EXPECT_EQ(p.Wait(std::chrono::seconds(20)), 2) << p.Output();
    EXPECT_NE(p.Output().find("printmonitor: cannot start: the driver package's product data is "
                              "missing"),
              std::string::npos)
        << p.Output();
}

TEST(PrintMonitorCommandLine, OneInstanceLogsInTheStateFolderAndEndsOnSigterm)
{
    InstalledRoot root;
    foundation::testing::CheckSingleInstanceAndLog(
        kProgram, "printmonitor", {{"CUPS_SERVER", std::string("127.0.0.1:1")}}, root.path());
}

// The sockets in the notification folder (one per registration).
int Sockets(const fs::path& dir)
{
    int n = 0;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec))
        n += fs::is_socket(e.status()) ? 1 : 0;
    return n;
}

TEST(PrintMonitorProcess, SigtermRemovesTheRegistrationSockets)
{
    using vx::testing::PrivateCupsd;
    if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
        GTEST_SKIP() << why;
    std::string error;
    auto cupsd = PrivateCupsd::Start(&error);
    ASSERT_TRUE(cupsd) << error;
    ASSERT_TRUE(cupsd->AddQueue(
        "office", VX_TEST_SOURCE_DIR "/print/gdifilter/ppd/Varnix_KS785N.ppd", &error))
        << error;
    InstalledRoot root;
    const fs::path notify = fs::path(root.path().toStdString()) / "notify";
    fs::create_directories(notify);
    Program monitor({kProgram}, Environment({{"DISPLAY", std::nullopt},
                                             {"QT_QPA_PLATFORM", std::string("offscreen")},
                                             {"VX_ROOT", root.path().toStdString()},
                                             {"VX_NOTIFY_DIR", notify.string()},
                                             {"CUPS_SERVER", cupsd->server()}}));
    // The first queue poll registers the series' queue: its socket appears.
    ASSERT_TRUE(WaitUntil([&] { return Sockets(notify) > 0 || !monitor.Running(); },
                          std::chrono::seconds(20)))
        << monitor.Output();
    ASSERT_TRUE(monitor.Running()) << monitor.Output();
    ASSERT_EQ(::kill(monitor.pid(), SIGTERM), 0);
    EXPECT_EQ(monitor.Wait(std::chrono::seconds(10)), 0) << monitor.Output();
    EXPECT_EQ(Sockets(notify), 0) << "the registrations' sockets are removed";
}

} // namespace
} // namespace vx::statusmonitor
