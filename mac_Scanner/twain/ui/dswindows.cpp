#include "mac_Scanner/twain/ui/dswindows.h"

#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"
#include "mac_Scanner/twain/ui/scanprogresscontroller.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "mac_Scanner/twain/ui/warnningcontroller.h"

#include "platform/twain/dsm.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <poll.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace vx::twain {

namespace {

std::mutex g_hostMutex; // guards g_hostThread
std::thread::id g_hostThread;
std::atomic<long long> g_windowThreadWaitMs{2000};

bool OnHostThread()
{
    std::lock_guard<std::mutex> lock(g_hostMutex);
    return std::this_thread::get_id() == g_hostThread;
}

// The data source's own lookups, in the language its first call chose.
class DataSourceLookup final : public TextLookup
{
public:
    QString localString(const QString& key) const override
    {
        return QString::fromStdString(::localString(key.toStdString()));
    }
    QString copyLocalizedString(const QString& key) const override
    {
        const auto text = ::CopyLocalizedString(key.toStdString());
        return text ? QString::fromStdString(*text) : QString();
    }
};

// True once the windows' thread is seen to run Qt's events: a call posted
// there runs within the wait. A thread that ran one once counts for good.
bool WindowThreadRuns(std::chrono::milliseconds wait)
{
    static std::atomic<bool> seen{false};
    if (seen.load() || OnWindowThread())
        return true;
    struct Probe
    {
        std::mutex mutex;
        std::condition_variable ran;
        bool done = false;
    };
    auto probe = std::make_shared<Probe>();
    if (!RunOnWindowThread(
            [probe] {
                std::lock_guard<std::mutex> lock(probe->mutex);
                probe->done = true;
                probe->ran.notify_all();
            },
            false))
        return false;
    std::unique_lock<std::mutex> lock(probe->mutex);
    if (probe->ran.wait_for(lock, wait, [&] { return probe->done; }))
        seen = true;
    return seen.load();
}

// The window of one scan's progress, driven from any thread; each call is
// handed to the windows' thread without waiting. Cancel sets the flag that
// the progress functions read and cancels the scan.
class QtProgressWindow final : public ::ScanProgressWindow,
                               public std::enable_shared_from_this<QtProgressWindow>
{
public:
    void showModal() override
    {
        auto self = shared_from_this();
        RunOnWindowThread(
            [self] {
                auto* w = new VXQD7176_ScanProgressController();
                w->setAttribute(Qt::WA_DeleteOnClose);
                w->setCancelAction([self] {
                    self->canceled.store(true);
                    g_PSM.cancelScan(true);
                });
                w->setPage(self->pageNum.load());
                self->m_window = w;
                w->showModal();
            },
            false);
    }
    void setProgress(int percent) override
    {
        Post([percent](VXQD7176_ScanProgressController* w) { w->setProgress(percent); });
    }
    void setPage(int page) override
    {
        Post([page](VXQD7176_ScanProgressController* w) { w->setPage(page); });
    }
    void close() override
    {
        auto self = shared_from_this();
        RunOnWindowThread(
            [self] {
                if (self->m_window)
                    self->m_window->closeWindow(); // deletes itself
                self->m_window = nullptr;
            },
            false);
    }

private:
    // Runs fn on the window, on the windows' thread, if the window is there.
    void Post(std::function<void(VXQD7176_ScanProgressController*)> fn)
    {
        auto self = shared_from_this();
        RunOnWindowThread(
            [self, fn] {
                if (self->m_window)
                    fn(self->m_window);
            },
            false);
    }

    QPointer<VXQD7176_ScanProgressController> m_window; // windows' thread only
};

std::shared_ptr<::ScanProgressWindow> MakeProgressWindow()
{
    if (!WindowApplication() && !(OnHostThread() && EnsureApplication()))
        return nullptr; // the headless window stands in
    return std::make_shared<QtProgressWindow>();
}

class QtWarningPresenter final : public WarningPresenter
{
public:
    int ShowWarning(int type, const std::string& title, const std::string& message) override
    {
        const bool app = WindowApplication() || (OnHostThread() && EnsureApplication());
        if (!app || !WindowThreadRuns(std::chrono::milliseconds(g_windowThreadWaitMs.load())))
            return showWarnningHeadless(type, title, message);
        return VXQD7176_WarnningController_newui::showWarnning(type, QString::fromStdString(title),
                                                               QString::fromStdString(message));
    }
};

// The windows' events while a host without a loop of its own waits in the
// source manager's main loop (VXDSM_RunMainLoop): Qt's loop runs until the
// source manager has something for the host or the time is up.
void QtMainLoopPump(int eventFd, int timeoutMs, void*)
{
    if (!OnWindowThread()) {
        pollfd p{eventFd, POLLIN, 0};
        ::poll(&p, 1, timeoutMs);
        return;
    }
    QEventLoop loop;
    QSocketNotifier notifier(eventFd, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &loop, &QEventLoop::quit);
    QTimer timer;
    timer.setSingleShot(true);
    if (timeoutMs >= 0) {
        QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
        timer.start(timeoutMs);
    }
    loop.exec();
}

} // namespace

void InstallDataSourceWindows()
{
    {
        std::lock_guard<std::mutex> lock(g_hostMutex);
        g_hostThread = std::this_thread::get_id();
    }
    SetDataSourceTexts(std::make_shared<DataSourceLookup>());
    SetScanProgressWindowFactory(MakeProgressWindow);
    SetWarningPresenter(std::make_shared<QtWarningPresenter>());
}

bool PrepareDataSourceWindows()
{
    if (!EnsureApplication())
        return false;
    // The code stays loaded as long as the application (uihost.h), so the
    // pump may stay installed.
    VXDSM_SetMainLoopPump(&QtMainLoopPump, nullptr);
    return true;
}

void SetWindowThreadWait(std::chrono::milliseconds wait) { g_windowThreadWaitMs = wait.count(); }

void UninstallDataSourceWindows()
{
    VXDSM_SetMainLoopPump(nullptr, nullptr);
    SetWarningPresenter(nullptr);
    SetScanProgressWindowFactory({});
    SetDataSourceTexts(nullptr);
}

} // namespace vx::twain
