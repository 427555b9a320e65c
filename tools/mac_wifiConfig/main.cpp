// wifisetup: the wizard that puts a USB-connected printer of the series on a
// Wi-Fi network (or guides the user through WPS).
#include <QApplication>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>

#include <unistd.h>

#include "platform/location/location.h"
#include "platform/paths/paths.h"
#include "tools/foundation/BaseClass/toolstart.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/mac_wifiConfig/Manager/mainqueue.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/wizard.h"

using namespace vx::wifisetup;
using vx::foundation::VXApp;

namespace {

// The desktop's printer settings, where the user adds the printer's queue.
// A setting ("AddPrinterCommand", a list: program and arguments) may name
// another program; it is started directly, never through a shell.
void OpenAddPrinter(QSettings& settings)
{
    QStringList argv = settings.value(QStringLiteral("AddPrinterCommand")).toStringList();
    if (argv.isEmpty() || argv.front().trimmed().isEmpty())
        argv = {QStringLiteral("system-config-printer")};
    const QString program = argv.takeFirst();
    if (!QProcess::startDetached(program, argv))
        VXLogError(QStringLiteral("cannot start %1").arg(program));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("wifisetup"));
    QApplication::setApplicationVersion(QStringLiteral(VX_VERSION));
    app.setProperty("vxBundleIdentifier", QStringLiteral("org.varnix.wifisetup"));
    app.setProperty("vxBundleVersion", QStringLiteral(VX_BUILD));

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

    const std::string productRoot = vx::paths::InRoot(VX_PRODUCT_ROOT);
    QtMainQueue queue(&app);
    VXManager::Env menv;
    menv.mainQueue = &queue;
    menv.productConfigPath = productRoot + "/ProductModules/product.cfg";
    menv.modulePath = productRoot + "/ProductModules";
    // The Wi-Fi list: the framework's default, NetworkManager.
    VXManager manager(std::move(menv));
    VXManager::SetShared(&manager);
    // The framework's log lies beside the tool's current log file.
    manager.setLogPath(QFileInfo(logging.file->CurrentPath()).absolutePath().toStdString() +
                       "/VXCore-wifisetup.log");
    vxapp.appLanguage();

    QSettings settings;
    std::unique_ptr<vx::location::Permission> location = vx::location::MakeSystemPermission();
    WizardEnv env;
    env.manager = &manager;
    env.queue = &queue;
    env.app = &vxapp;
    env.location = location.get();
    env.productConfigPath = productRoot + "/ProductModules/product.cfg";
    env.actions.exitApp = [&vxapp] { vxapp.vx_exitApp(); };
    env.actions.exitProcess = [](int status) { QCoreApplication::exit(status); };
    env.actions.openAddPrinter = [&settings] { OpenAddPrinter(settings); };
    env.actions.flushLogs = [&logging] {
        const int fd = logging.file->CurrentFd();
        if (fd >= 0)
            ::fsync(fd);
    };
    WifiWizard wizard(&env);
    wizard.Start();
    const int status = app.exec();
    manager.vx_stopDiscoverPrinter();
    return status;
}
