// printmonitor put together: the application object, the communication
// framework's server, the status window, the monitor service and the
// application delegate, in the order they need each other. main builds one
// from the installed layout; the end-to-end test builds one on a simulated
// printer.
#pragma once

#include "platform/roziz/roziz.h"
#include "tools/foundation/BaseClass/language.h"
#include "tools/mac_statusmonitor/appdelegate.h"
#include "tools/mac_statusmonitor/vxapp.h"
#include "tools/mac_statusmonitor/vxserver.h"
#include "tools/mac_statusmonitor/vxshowview.h"

#include <QSettings>
#include <QUrl>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace vx::statusmonitor {

struct MonitorConfig
{
    VXApp::Info appInfo;
    std::string libraryRoot; // the product-modules folder is looked for under it
    QString langRoot = QStringLiteral(":/vx/printmonitor/lang");
    LogFn log;
    std::string logDirPath;        // the file log's folder; the framework logs beside it
    QSettings* defaults = nullptr; // the user defaults
    std::string testChannelPath;   // TestChannelSettingsPath() in the program
    unsigned testChannelOwner = 0; // root
    // Adjusts the framework's settings (tests: the simulated bus, the clock).
    std::function<void(roziz::ServerConfig&)> tuneServer;
    QueueListFn queueList; // the local CUPS queues when empty
    std::function<bool(const QUrl&)> openUrl;
    std::uint64_t pollMs = 2000;
    bool bonjour = true;
};

// The attached interface language, shared by the window (main thread) and
// the watchers' texts (their threads).
class SharedLanguage
{
public:
    SharedLanguage(const QString& root, QSettings* settings) : m_bundle(root, settings) {}
    // Chooses the language afresh, records it in the application object and
    // attaches it; answers it.
    std::string Apply(VXApp& app);
    // nullopt when the attached table has no text for the key.
    std::optional<std::string> Text(const std::string& key);
    // The languages the tool carries, as ".lproj" folder names (the
    // language choice's resource listing).
    std::vector<std::string> ResourceNames() const;

private:
    std::mutex m_mutex;
    foundation::LanguageBundle m_bundle;
};

class MonitorProgram
{
public:
    explicit MonitorProgram(MonitorConfig config);
    ~MonitorProgram();
    MonitorProgram(const MonitorProgram&) = delete;
    MonitorProgram& operator=(const MonitorProgram&) = delete;

    // What applicationDidFinishLaunching does: observers, ignore level, start.
    void Launch();

    VXApp& app() { return *m_app; }
    roziz::Server& server() { return *m_server; }
    VXServer& service() { return *m_service; }
    AppDelegate& delegate() { return *m_delegate; }
    VXStatusWindow& window() { return *m_window; }
    WatcherDeps watcherDeps() const { return m_watcherDeps; }

private:
    MonitorConfig m_config;
    std::unique_ptr<SharedLanguage> m_language;
    std::unique_ptr<VXApp> m_app;
    std::unique_ptr<VXStatusWindow> m_window;
    std::unique_ptr<VXShowViewModel> m_showModel;
    std::unique_ptr<roziz::Server> m_server;
    std::unique_ptr<NotifyCenter> m_notify;
    std::unique_ptr<VXServer> m_service;
    std::unique_ptr<AppDelegate> m_delegate;
    WatcherDeps m_watcherDeps;
};

// Runs tasks on the Qt main thread after a delay (context: a main-thread
// object; tasks are dropped once it is gone).
PostMainFn QtPostMain(QObject* context);

} // namespace vx::statusmonitor
