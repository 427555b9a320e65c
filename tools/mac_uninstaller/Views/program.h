// removaltool put together: the manager, the three pages in the window and
// the close guard, with the quit path wired to the application object's
// farewell and the end of the event loop. main builds one after the start
// checks; tests build one on a private product root and run the real quit
// path through exec().
#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "platform/process/privileged.h"
#include "platform/process/proctable.h"
#include "tools/mac_uninstaller/Views/uninstallviews.h"

namespace vx::foundation {
class VXApp;
}

namespace vx::removaltool {

struct RemovalToolConfig
{
    foundation::VXApp* app = nullptr; // the tool's application object (required)
    QString bundleIdentifier;         // "org.varnix.removaltool.<series>"
    QString productRoot;              // holds ProductModules/ and removaltool/
    vx::process::PrivilegedRunner* runner = nullptr;
    vx::process::ProcessTable* processes = nullptr;
    uid_t trustedOwner = 0; // owner of the uninstall script and its folders
    // The package's programs that a complete uninstall stops (absolute paths).
    QStringList packagePrograms;
    int finishQuitMs = 10000; // the finish page ends the tool this long after it appears
    // CUPS stand-ins for tests (the local CUPS server when empty).
    std::function<std::vector<QueueRecord>()> queueList;
    std::function<int(const QString& queue)> activeJobs;
    std::function<ScriptResult(const QString& queue)> deletePrinter;
};

class RemovalToolProgram
{
public:
    explicit RemovalToolProgram(RemovalToolConfig config);
    ~RemovalToolProgram();
    RemovalToolProgram(const RemovalToolProgram&) = delete;
    RemovalToolProgram& operator=(const RemovalToolProgram&) = delete;

    // Shows the window with the list page; the close guard starts at 0.
    void Start();

    VXUninstallManager& manager() { return *m_manager; }
    RemovalWindow& window() { return *m_window; }
    UninstallFlow& flow() { return *m_flow; }
    WidgetAlert& alert() { return *m_alert; }
    VXUninstallView* listPage() const { return m_list; }

private:
    RemovalToolConfig m_config;
    std::unique_ptr<VXUninstallManager> m_manager;
    std::unique_ptr<WidgetAlert> m_alert;
    std::unique_ptr<UninstallFlow> m_flow;
    std::unique_ptr<RemovalWindow> m_window;
    VXUninstallView* m_list = nullptr;
};

} // namespace vx::removaltool
