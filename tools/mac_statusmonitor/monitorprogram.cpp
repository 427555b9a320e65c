/*
 * Builds the monitor's objects in dependency order and connects them: language, app, window,
 * framework server, service and delegate. The objects refer to one another by raw pointer while
 * the program owns them, so the order of construction and of teardown matters. Construction only
 * wires things up; Launch hands over to the delegate, which starts observing and monitoring.
 * Status flows from the watchers through the show model to the window.
 */
#include "tools/mac_statusmonitor/monitorprogram.h"

#include "tools/mac_statusmonitor/monitorlanguage.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace vx::statusmonitor {

// Posting takes two steps: a queued call brings the task to the context's thread, and a timer
// there applies the delay. The weak pointer drops tasks whose context is gone.
PostMainFn QtPostMain(QObject* context)
{
    QPointer<QObject> target = context;
    return [target](std::uint64_t delayMs, std::function<void()> task) {
        if (!target)
            return;
        // The timer is made on the main thread, whichever thread posts.
        QMetaObject::invokeMethod(
            target.data(),
            [target, delayMs, task = std::move(task)] {
                // Checked again because the context may have been destroyed between posting and
                // running.
                if (target)
                    QTimer::singleShot(std::chrono::milliseconds(delayMs), target.data(), task);
            },
            Qt::QueuedConnection);
    };
}

std::string SharedLanguage::Apply(VXApp& app)
{
    // One lock covers both Apply and Text, so no text is looked up while the attached language is
    // being switched.
    std::lock_guard<std::mutex> lock(m_mutex);
    return ApplyMonitorLanguage(app, m_bundle);
}

std::optional<std::string> SharedLanguage::Text(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return MonitorLocalize(m_bundle)(key);
}

std::vector<std::string> SharedLanguage::ResourceNames() const
{
    std::vector<std::string> names;
    const QStringList entries =
        QDir(m_bundle.ResourceRoot()).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    // Folder names become bundle-style names: a folder "en" is reported as "en.lproj".
    for (const QString& e : entries)
        names.push_back(e.toStdString() + ".lproj");
    return names;
}

MonitorProgram::MonitorProgram(MonitorConfig config) : m_config(std::move(config))
{
    const LogFn log = m_config.log;
    m_language = std::make_unique<SharedLanguage>(m_config.langRoot, m_config.defaults);
    m_app = std::make_unique<VXApp>(m_config.appInfo, log);
    if (!m_config.libraryRoot.empty())
        m_app->setLibraryRoot(m_config.libraryRoot);
    SharedLanguage* language = m_language.get();
    m_app->setLanguageInputs([language] {
        LanguageInputs in = SystemLanguageInputs(std::string());
        // Replaces the resource names from the system inputs with the folders present, read afresh
        // at each choice of language.
        in.resourceNames = language->ResourceNames();
        return in;
    });
    m_app->setLogDirPath(m_config.logDirPath);

    ShowViewEnv env;
    env.app = m_app.get();
    VXApp* appForView = m_app.get();
    env.applyLanguage = [language, appForView] { return language->Apply(*appForView); };
    env.localize = [language](const std::string& key) { return language->Text(key); };
    env.openUrl = m_config.openUrl;
    env.log = log;
    m_window = std::make_unique<VXStatusWindow>(env);
    m_showModel = std::make_unique<VXShowViewModel>(m_window.get(), log);

    // The framework: module path, configuration path, log level and file.
    roziz::ServerConfig sc;
    sc.log = log;
    sc.modulePath = m_app->modelDir();
    sc.cfgPath = sc.modulePath + "/product.cfg";
    sc.logLevel = 255;
    if (!m_config.logDirPath.empty())
        sc.logFilePath = m_config.logDirPath + "/VXCore-StatusMonitor.log";
    // Runs after the defaults are filled in and before the server is built, so it can override any
    // of them; the paths logged below are the final ones.
    if (m_config.tuneServer)
        m_config.tuneServer(sc);
    Log(log, LogLevel::Info, "App Version: " + m_app->appFullVersion());
    Log(log, LogLevel::Info, "cfg和module目录: " + sc.modulePath);
    Log(log, LogLevel::Info, "cfg文件: " + sc.cfgPath);
    m_server = std::make_unique<roziz::Server>(sc);

    m_notify = MakePlatformNotifyCenter();
    m_watcherDeps.server = m_server.get();
    m_watcherDeps.app = m_app.get();
    // Watchers get the show model, not the window itself.
    m_watcherDeps.window = m_showModel.get();
    m_watcherDeps.clock = sc.clock;
    m_watcherDeps.localize = env.localize;
    m_watcherDeps.log = log;

    ServiceDeps sd;
    sd.log = log;
    // A configured queue list replaces the system's, which is read only when none is given.
    sd.queueList = m_config.queueList ? m_config.queueList
                                      : QueueListFn([log] { return GetSystemPrinterList(log); });
    VXApp* app = m_app.get();
    sd.supported = [app, log](const std::string& makeAndModel) {
        return VXPrinter::isSupportedWithPrinterType(makeAndModel, *app, log);
    };
    // Bound to the window: tasks posted for the service are dropped once the window is gone.
    sd.postMain = QtPostMain(m_window.get());
    sd.notify = m_notify.get();
    sd.server = m_config.bonjour ? m_server.get() : nullptr;
    sd.pollMs = m_config.pollMs;
    // Read when a watcher is made, by then with the service as its owner.
    const WatcherDeps* wd = &m_watcherDeps;
    sd.makeWatcher = [wd](const QueueEntry& entry) {
        return VXPrinter::initWithPrinterInfo(entry, *wd);
    };
    m_service = std::make_unique<VXServer>(sd);
    // Closes a circle: the service needs the watcher factory and the watchers need the service.
    // The factory holds a pointer to these settings, so it sees the owner set here.
    m_watcherDeps.owner = m_service.get();

    AppDelegate::Deps dd;
    dd.app = m_app.get();
    dd.service = m_service.get();
    dd.defaults = m_config.defaults;
    // A copy, taken after the owner is set; later changes to m_watcherDeps would not reach the
    // delegate.
    dd.watcherDeps = m_watcherDeps;
    // With no path the key stays unset, which leaves the test channel off.
    if (!m_config.testChannelPath.empty())
        dd.testKey = LoadTestChannelKey(m_config.testChannelPath, log, m_config.testChannelOwner);
    dd.ownUid = ::getuid();
    dd.postMain = QtPostMain(m_window.get());
    dd.log = log;
    m_delegate = std::make_unique<AppDelegate>(dd);
}

MonitorProgram::~MonitorProgram()
{
    // Inbound channels first, then the poll and the registrations; the
    // framework's pending replies still reach the watchers, the service's
    // table and the window, so those go after it.
    m_delegate.reset();
    m_service->stopMonitor();
    m_server.reset();
    m_service.reset();
}

void MonitorProgram::Launch() { m_delegate->applicationDidFinishLaunching(); }

} // namespace vx::statusmonitor
