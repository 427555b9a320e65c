// removaltool: removes the series' print queues and, on request, the whole
// driver package (through the series' uninstall script, run with
// administrator rights by pkexec).
#include <unistd.h>

#include "platform/paths/paths.h"
#include "platform/process/privileged.h"
#include "platform/process/proctable.h"
#include "tools/foundation/BaseClass/toolapp.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/mac_uninstaller/Manager/uitestservice.h"
#include "tools/mac_uninstaller/Views/program.h"

using namespace vx::removaltool;
using vx::foundation::VXApp;

int main(int argc, char** argv)
{
    vx::foundation::ToolStart start(
        {QStringLiteral("removaltool"),
         QStringLiteral("Removes the print queues of the " VX_SERIES
                        " series, one at a time or together with\n"
                        "the whole driver package (asks for an administrator password)."),
         QStringLiteral(VX_VERSION " (" VX_BUILD ")"),
         QStringLiteral("Without a window: sudo " VX_PRODUCT_ROOT "/removaltool/Projects/" VX_SERIES
                        "/uninstall.sh " VX_PRODUCT_ROOT "/removaltool"),
         {},
         // An unattended run of the windows (see VXUITestService).
         {QStringLiteral("UITest")}});
    if (auto status = start.Begin(argc, argv))
        return *status;
    QApplication& app = start.app();
    QApplication::setApplicationName(QStringLiteral("removaltool"));
    QApplication::setApplicationVersion(QStringLiteral(VX_VERSION));
    // The series is the identifier's last piece.
    app.setProperty("vxBundleIdentifier",
                    QStringLiteral("org.varnix.removaltool.") + QStringLiteral(VX_SERIES));
    app.setProperty("vxBundleVersion", QStringLiteral(VX_BUILD));

    vx::foundation::VXExceptionHandler::Info info{
        QStringLiteral("removaltool"), QString::fromLocal8Bit(argv[0]),
        app.property("vxBundleIdentifier").toString(), QStringLiteral(VX_VERSION " (" VX_BUILD ")"),
        QString()};
    VXApp vxapp(VXApp::SystemEnv(QStringLiteral(":/vx/removaltool/lang")));
    VXApp::SetShared(&vxapp);
    info.osVersion = vxapp.systemVersion();
    const vx::foundation::ToolLogging logging =
        vx::foundation::StartToolLogging(QStringLiteral("removaltool"), info);
    VXLogInfo(QStringLiteral("System Version: %1").arg(vxapp.systemVersion()));
    VXLogInfo(QStringLiteral("App Version: %1").arg(vxapp.appFullVersion()));
    vxapp.appLanguage();

    vx::process::PkexecRunner runner;
    // An unattended UI-test run with a test configuration answers the
    // password itself, through a pipe to sudo; every other run asks the user.
    const std::unique_ptr<vx::process::PrivilegedRunner> testRunner =
        VXUITestService::shared().adminRunner();
    if (testRunner)
        VXLogInfo(QStringLiteral("UI test: the administrator password comes from the test "
                                 "configuration"));
    vx::process::SystemProcessTable processes;
    RemovalToolConfig config;
    config.app = &vxapp;
    config.bundleIdentifier = app.property("vxBundleIdentifier").toString();
    config.productRoot = QString::fromStdString(vx::paths::InRoot(VX_PRODUCT_ROOT));
    config.runner = testRunner ? testRunner.get() : &runner;
    config.processes = &processes;
    // The package's other programs that may run while it is removed.
    for (const char* name : {"wifisetup", "panelscan"})
        config.packagePrograms << QStringLiteral(VX_BINDIR "/") + QLatin1String(name);
    RemovalToolProgram program(std::move(config));
    program.Start();
    return app.exec();
}
