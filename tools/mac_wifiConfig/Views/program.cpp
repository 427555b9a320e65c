/*
 * Builds the running wizard out of its parts and takes it down again. The constructor fills the
 * gaps in the config, creates the manager, publishes it as the shared one, and then gives the
 * wizard an environment of plain pointers to these parts. Those pointers own nothing, so the
 * caller's application object and settings have to outlive this object.
 */
#include "tools/mac_wifiConfig/Views/program.h"

#include <QCoreApplication>
#include <QProcess>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::wifisetup {

bool OpenAddPrinter(QSettings& settings)
{
    QStringList argv = settings.value(QStringLiteral("AddPrinterCommand")).toStringList();
    // A list such as {"tool", "--add"} starts tool with the one argument --add. An unset value or
    // a blank first entry falls back to the default program, and any arguments are dropped with
    // it.
    if (argv.isEmpty() || argv.front().trimmed().isEmpty())
        argv = {QStringLiteral("system-config-printer")};
    const QString program = argv.takeFirst();
    if (QProcess::startDetached(program, argv))
        return true;
    VXLogError(QStringLiteral("cannot start %1").arg(program));
    return false;
}

WifiSetupProgram::WifiSetupProgram(WifiSetupConfig config) : m_config(std::move(config))
{
    if (!m_config.settings) {
        m_ownSettings = std::make_unique<QSettings>();
        m_config.settings = m_ownSettings.get();
    }
    if (!m_config.location)
        m_config.location = location::MakeSystemPermission();

    const std::string modules = m_config.productRoot + "/ProductModules";
    VXManager::Env menv;
    menv.productConfigPath = modules + "/product.cfg";
    menv.modulePath = modules;
    if (m_config.tuneServer)
        m_config.tuneServer(menv.serverBase);
    m_manager = std::make_unique<VXManager>(std::move(menv));
    VXManager::SetShared(m_manager.get());
    // The framework's log lies beside the tool's current log file.
    if (!m_config.frameworkLog.empty())
        m_manager->setLogPath(m_config.frameworkLog);

    foundation::VXApp* app = m_config.app;
    QSettings* settings = m_config.settings;
    m_env.manager = m_manager.get();
    m_env.app = app;
    m_env.location = m_config.location.get();
    m_env.productConfigPath = modules + "/product.cfg";
    if (m_config.destinations)
        m_env.destinations = m_config.destinations;
    m_env.actions.exitApp = [app] { app->vx_exitApp(); };
    m_env.actions.exitProcess = [](int status) { QCoreApplication::exit(status); };
    m_env.actions.openAddPrinter = [settings] { return OpenAddPrinter(*settings); };
    m_env.actions.flushLogs = m_config.flushLogs;
    m_wizard = std::make_unique<WifiWizard>(&m_env);
}

WifiSetupProgram::~WifiSetupProgram()
{
    m_manager->vx_stopDiscoverPrinter();
    // The wizard goes while the manager it points to still exists.
    m_wizard.reset();
    // Cleared only if it is still this object's, so a manager published later stays in place.
    if (VXManager::shared() == m_manager.get())
        VXManager::SetShared(nullptr);
}

void WifiSetupProgram::Start() { m_wizard->Start(); }

} // namespace vx::wifisetup
