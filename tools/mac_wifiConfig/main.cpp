// wifisetup: the wizard that puts a USB-connected printer of the series on a
// Wi-Fi network (or guides the user through WPS).
#include <QApplication>
#include <QFileInfo>

#include <unistd.h>

#include "platform/paths/paths.h"
#include "tools/foundation/BaseClass/toolapp.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/mac_wifiConfig/Views/program.h"

using namespace vx::wifisetup;
using vx::foundation::VXApp;

// Runs the start sequence of the wizard and then hands control to Qt's event loop. Command-line
// handling comes first and may end the process; after it come the application's identity, the
// shared application object, logging, and last the wizard program with its configuration. The
// order matters, since later steps read what earlier ones set. The objects are locals of main,
// destroyed in reverse order, so the program goes before the log and application object it refers
// to.
int main(int argc, char** argv)
{
    vx::foundation::ToolStart start(
        {QStringLiteral("wifisetup"),
         QStringLiteral("Puts a USB-connected printer of the series on a Wi-Fi network, or guides\n"
                        "you through WPS at the printer and the router."),
         QStringLiteral(VX_VERSION " (" VX_BUILD ")"), QString()});
    // A status that is set becomes the exit code, before any logging or wizard object exists.
    if (auto status = start.Begin(argc, argv))
        return *status;
    QApplication& app = start.app();
    QApplication::setApplicationName(QStringLiteral("wifisetup"));
    QApplication::setApplicationVersion(QStringLiteral(VX_VERSION));
    app.setProperty("vxBundleIdentifier", QStringLiteral("org.varnix.wifisetup"));
    app.setProperty("vxBundleVersion", QStringLiteral(VX_BUILD));

    // The identifier is read back from the property set above; reading it earlier would give an
    // empty string. osVersion is filled in later, as it needs vxapp.
    vx::foundation::VXExceptionHandler::Info info{
        QStringLiteral("wifisetup"), QString::fromLocal8Bit(argv[0]),
        app.property("vxBundleIdentifier").toString(), QStringLiteral(VX_VERSION " (" VX_BUILD ")"),
        QString()};
    VXApp vxapp(VXApp::SystemEnv(QStringLiteral(":/vx/wifisetup/lang")));
    VXApp::SetShared(&vxapp);
    info.osVersion = vxapp.systemVersion();
    const vx::foundation::ToolLogging logging =
        vx::foundation::StartToolLogging(QStringLiteral("wifisetup"), info);
    for (const char* line : {"*********************************************",
                             "*                                           *",
                             "*              Wi-Fi Setup                  *",
                             "*                                           *",
                             "*   puts a USB printer on a Wi-Fi network   *",
                             "*                                           *",
                             "*            ---- started ----              *",
                             "*                                           *",
                             "*********************************************"})
        VXLogInfo(QString::fromLatin1(line));
    vxapp.vx_systemLog();

    WifiSetupConfig config;
    config.app = &vxapp;
    config.productRoot = vx::paths::InRoot(VX_PRODUCT_ROOT);
    // Placed beside the current log: /a/b/x.log gives /a/b/VXCore-wifisetup.log.
    config.frameworkLog = QFileInfo(logging.file->CurrentPath()).absolutePath().toStdString() +
                          "/VXCore-wifisetup.log";
    // Captures logging by reference, so the callback must not outlive main's local. A negative
    // descriptor means there is nothing to sync.
    config.flushLogs = [&logging] {
        const int fd = logging.file->CurrentFd();
        if (fd >= 0)
            ::fsync(fd);
    };
    vxapp.appLanguage(); // the screens' texts come from its tables
    WifiSetupProgram program(std::move(config));
    program.Start();
    return app.exec();
}
