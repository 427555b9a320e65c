// printmonitor: watches the series' local print queues from the start of a
// print job until the printer's status clears, and shows the status window
// while something needs the user. Runs in the user's desktop session.
#include "platform/paths/paths.h"
#include "tools/foundation/BaseClass/systeminfo.h"
#include "tools/foundation/BaseClass/toolstart.h"
#include "tools/mac_statusmonitor/monitorprogram.h"
#include "tools/mac_statusmonitor/testchannel.h"

#include <QApplication>
#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <sys/stat.h>

using namespace vx::statusmonitor;

int main(int argc, char** argv)
{
    const std::string productRoot = vx::paths::InRoot(VX_PRODUCT_ROOT);
    VXApp::Info info;
    info.bundleIdentifier = "com.varnix.printmonitor." VX_SERIES;
    // The tool counts as a bundle inside the product modules, so its
    // product-modules folder is the installed one.
    info.bundlePath = productRoot + "/ProductModules/Apps/printmonitor.app";
    info.version = VX_VERSION;
    info.build = VX_BUILD;
    struct stat st
    {};
    if (::stat((productRoot + "/ProductModules").c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0; // the package's resources are not installed: nothing to watch

    QApplication qapp(argc, argv);
    QApplication::setApplicationName(QStringLiteral("printmonitor"));
    QApplication::setOrganizationName(QStringLiteral("com.varnix"));
    QApplication::setApplicationVersion(QStringLiteral(VX_VERSION));
    QApplication::setQuitOnLastWindowClosed(false); // closing the window only hides it

    const QString systemVersion = vx::foundation::ParseProfile(vx::foundation::SystemProfileText())
                                      .value(QStringLiteral("System Version"));
    vx::foundation::VXExceptionHandler::Info crash{
        QStringLiteral("printmonitor"), QString::fromLocal8Bit(argv[0]),
        QString::fromStdString(info.bundleIdentifier), QStringLiteral(VX_VERSION " (" VX_BUILD ")"),
        QString()};
    const vx::foundation::ToolLogging logging =
        vx::foundation::StartToolLogging(QStringLiteral("printmonitor"), crash);
    if (logging.file)
        logging.file->OpenNow(QDateTime::currentDateTime());
    const vx::LogFn log = vx::foundation::Logger::Shared().AsLogFn();
    vx::Log(log, vx::LogLevel::Info, "System Version: " + systemVersion.toStdString());

    QSettings defaults;
    MonitorConfig config;
    config.appInfo = info;
    config.libraryRoot = productRoot;
    config.log = log;
    if (logging.file)
        config.logDirPath = QFileInfo(logging.file->CurrentPath()).absolutePath().toStdString();
    config.defaults = &defaults;
    config.testChannelPath = TestChannelSettingsPath();
    MonitorProgram program(config);
    QTimer::singleShot(0, &qapp, [&program] { program.Launch(); });
    return qapp.exec();
}
