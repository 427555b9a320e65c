// removaltool: removes the series' print queues and, on request, the whole
// driver package (through the series' uninstall script, run with
// administrator rights by pkexec).
#include <QApplication>
#include <QDir>

#include "platform/paths/paths.h"
#include "platform/process/privileged.h"
#include "platform/process/proctable.h"
#include "tools/foundation/BaseClass/toolstart.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/mac_uninstaller/Views/uninstallviews.h"

using namespace vx::removaltool;
using vx::foundation::VXApp;

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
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

    const QString productRoot = QString::fromStdString(vx::paths::InRoot(VX_PRODUCT_ROOT));
    vx::process::PkexecRunner runner;
    vx::process::SystemProcessTable processes;
    VXUninstallManager::Env env;
    env.bundleIdentifier = app.property("vxBundleIdentifier").toString();
    env.productCfgPath = productRoot + QStringLiteral("/ProductModules/product.cfg");
    env.resourcesDir = productRoot + QStringLiteral("/removaltool");
    env.runner = &runner;
    VXUninstallManager manager(env);

    auto exitApp = [&vxapp] { vxapp.vx_exitApp(); };
    RemovalWindow* windowPtr = nullptr;
    WidgetAlert alert([&windowPtr]() -> QWidget* { return windowPtr; });
    RemovalWindow window(&manager, exitApp, &alert);
    windowPtr = &window;
    UninstallFlow flow({&manager, &alert, &processes});
    auto* finish = new VXFinishView(exitApp, &window);
    auto* progress = new VXUninastallProgressView(&manager, finish, &window);
    auto* list = new VXUninstallView(&flow, progress, &window);
    finish->hide();
    progress->hide();
    manager.setCloseEnable(0);
    window.setContentView(list);
    window.show();
    window.raise();
    window.activateWindow();
    return app.exec();
}
