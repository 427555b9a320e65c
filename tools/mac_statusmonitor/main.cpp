// printmonitor: watches the series' local print queues from the start of a
// print job until the printer's status clears, and shows the status window
// while something needs the user. Runs in the user's desktop session.
#include "platform/paths/paths.h"
#include "tools/foundation/BaseClass/systeminfo.h"
#include "tools/foundation/BaseClass/toolapp.h"
#include "tools/mac_statusmonitor/monitorprogram.h"
#include "tools/mac_statusmonitor/testchannel.h"

#include <QFileInfo>
#include <QSettings>
#include <QTimer>

#include <sys/stat.h>

using namespace vx::statusmonitor;

int main(int argc, char** argv)
{
    const std::string productRoot = vx::paths::InRoot(VX_PRODUCT_ROOT);
    const std::string modules = productRoot + "/ProductModules";
    vx::foundation::ToolStart start(
        {QStringLiteral("printmonitor"),
         QStringLiteral("Watches the print queues of the " VX_SERIES
                        " series while they print and shows the\n"
                        "printer's status (paper out, jam, cover open, toner) in a window."),
         QStringLiteral(VX_VERSION " (" VX_BUILD ")"),
         QStringLiteral("It starts with every desktop session and needs no window of its own until "
                        "a printer\nreports something. Product data: ") +
             QString::fromStdString(modules),
         [modules] {
             struct stat st
             {};
             if (::stat(modules.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
                 return QString();
             return QStringLiteral("the driver package's product data is missing (%1): nothing "
                                   "to watch")
                 .arg(QString::fromStdString(modules));
         }});
    if (auto status = start.Begin(argc, argv))
        return *status;
    QApplication& qapp = start.app();
    VXApp::Info info;
    info.bundleIdentifier = "com.varnix.printmonitor." VX_SERIES;
    // The tool counts as a bundle inside the product modules, so its
    // product-modules folder is the installed one.
    info.bundlePath = modules + "/Apps/printmonitor.app";
    info.version = VX_VERSION;
    info.build = VX_BUILD;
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
    // SIGTERM ends the loop; the program then unwinds: the registrations go
    // and with them their sockets.
    MonitorProgram program(config);
    QTimer::singleShot(0, &qapp, [&program] { program.Launch(); });
    return qapp.exec();
}
