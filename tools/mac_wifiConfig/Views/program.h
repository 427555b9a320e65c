// wifisetup put together: the access manager, the location gate and the
// wizard window, with the screens' outside actions wired to the
// real ones (the farewell and the end of the event loop, the desktop's
// printer settings). main builds one after the start checks; tests build
// one on a simulated printer and run the real quit path through exec().
#pragma once

#include <QSettings>

#include <functional>
#include <memory>
#include <string>

#include "platform/location/location.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/wizard.h"

namespace vx::foundation {
class VXApp;
}

namespace vx::wifisetup {

struct WifiSetupConfig
{
    foundation::VXApp* app = nullptr; // the tool's application object (required)
    std::string productRoot;          // holds ProductModules/product.cfg
    std::string frameworkLog;         // the framework's log file ("" for none)
    // Adjusts the framework's settings (tests: the simulated bus and Wi-Fi).
    std::function<void(roziz::ServerConfig&)> tuneServer;
    std::unique_ptr<location::Permission> location; // the system's when null
    QSettings* settings = nullptr;                  // "AddPrinterCommand"; the tool's own when null
    // The destinations of the busy test (CUPS when empty).
    std::function<std::vector<PrintDestination>()> destinations;
    std::function<void()> flushLogs;
};

class WifiSetupProgram
{
public:
    explicit WifiSetupProgram(WifiSetupConfig config);
    ~WifiSetupProgram();
    WifiSetupProgram(const WifiSetupProgram&) = delete;
    WifiSetupProgram& operator=(const WifiSetupProgram&) = delete;

    // Shows the window with the start screen (the USB search starts).
    void Start();

    VXManager& manager() { return *m_manager; }
    WifiWizard& wizard() { return *m_wizard; }

private:
    WifiSetupConfig m_config;
    std::unique_ptr<QSettings> m_ownSettings;
    std::unique_ptr<VXManager> m_manager;
    WizardEnv m_env;
    std::unique_ptr<WifiWizard> m_wizard;
};

// Starts the desktop's printer settings (or the program the setting
// "AddPrinterCommand" names: a list of program and arguments), directly,
// never through a shell. False when it could not be started.
bool OpenAddPrinter(QSettings& settings);

} // namespace vx::wifisetup
