/*
 * Builds the uninstaller's objects in dependency order and ties them together by plain pointers:
 * manager, alert, window, flow, then the pages. The window owns the pages as their parent, so
 * teardown has to start with it.
 */
#include "tools/mac_uninstaller/Views/program.h"

#include "tools/foundation/BaseClass/vxapp.h"

namespace vx::removaltool {

RemovalToolProgram::RemovalToolProgram(RemovalToolConfig config) : m_config(std::move(config))
{
    VXUninstallManager::Env env;
    env.bundleIdentifier = m_config.bundleIdentifier;
    env.productCfgPath = m_config.productRoot + QStringLiteral("/ProductModules/product.cfg");
    env.resourcesDir = m_config.productRoot + QStringLiteral("/removaltool");
    env.runner = m_config.runner;
    env.trustedOwner = m_config.trustedOwner;
    // The default set in Env stays in force unless the configuration supplies its own function.
    if (m_config.queueList)
        env.queueList = m_config.queueList;
    m_manager = std::make_unique<VXUninstallManager>(env);

    foundation::VXApp* app = m_config.app;
    auto exitApp = [app] { app->vx_exitApp(); };
    // The window does not exist yet, so the alert gets a function that looks it up when a sheet is
    // shown.
    m_alert = std::make_unique<WidgetAlert>([this]() -> QWidget* { return m_window.get(); });
    m_window = std::make_unique<RemovalWindow>(m_manager.get(), exitApp, m_alert.get());
    UninstallFlow::Env fenv;
    fenv.manager = m_manager.get();
    fenv.alert = m_alert.get();
    fenv.processes = m_config.processes;
    fenv.packagePrograms = m_config.packagePrograms;
    if (m_config.activeJobs)
        fenv.activeJobs = m_config.activeJobs;
    if (m_config.deletePrinter)
        fenv.deletePrinter = m_config.deletePrinter;
    m_flow = std::make_unique<UninstallFlow>(fenv);
    // Pages are made in reverse order of appearance, because each takes a pointer to the one that
    // follows it.
    auto* finish = new VXFinishView(exitApp, m_config.finishQuitMs, m_window.get());
    auto* progress = new VXUninastallProgressView(m_manager.get(), finish, m_window.get());
    m_list = new VXUninstallView(m_flow.get(), progress, m_window.get());
    finish->hide();
    progress->hide();
}

RemovalToolProgram::~RemovalToolProgram()
{
    // The manager and the alert outlive this body and are destroyed afterwards as members.
    m_window.reset(); // the pages go first: they hold the flow's model
    m_flow.reset();
}

void RemovalToolProgram::Start()
{
    m_manager->setCloseEnable(0);
    m_window->setContentView(m_list);
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace vx::removaltool
