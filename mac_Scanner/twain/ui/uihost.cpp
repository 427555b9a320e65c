/*
 * Finds or makes the QApplication for the windows and runs work on its thread. Code that may be
 * the first to need a window calls EnsureApplication, since RunOnWindowThread returns false when
 * no application exists.
 */
#include "mac_Scanner/twain/ui/uihost.h"

#include <QApplication>
#include <QThread>

#include <dlfcn.h>

#include <cstdlib>
#include <mutex>

namespace vx::twain {

namespace {

std::mutex g_appMutex; // guards making the application

// A QPointer turns null when the window is destroyed, so ScanWindow() does not return a dangling
// pointer.
QPointer<QWidget>& ScanWindowPointer()
{
    static QPointer<QWidget> window;
    return window;
}

bool DisplayReachable()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

} // namespace

QApplication* WindowApplication()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance());
}

QApplication* EnsureApplication()
{
    std::lock_guard<std::mutex> lock(g_appMutex);
    // If the existing application is not a QApplication, the cast gives null and no second one is
    // made.
    if (QCoreApplication::instance())
        return WindowApplication();
    // QApplication ends the process when it cannot open a display, and here that process is the
    // host.
    if (!DisplayReachable())
        return nullptr;
    // Kept for the life of the host process: the host may load and unload
    // the data source, but Qt allows one application object per process. So
    // the code that made it stays loaded too.
    Dl_info self{};
    if (::dladdr(reinterpret_cast<void*>(&EnsureApplication), &self) && self.dli_fname)
        ::dlopen(self.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // QApplication keeps references to argc and argv, so they must live as long as it does.
    static int argc = 1;
    static char name[] = "twainds";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
}

bool OnWindowThread()
{
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

bool RunOnWindowThread(std::function<void()> fn, bool wait)
{
    QApplication* app = WindowApplication();
    if (!app)
        return false;
    // A blocking queued call to the caller's own thread would deadlock.
    if (OnWindowThread()) {
        fn();
        return true;
    }
    // Without wait, true means that fn was posted, not that it has run.
    return QMetaObject::invokeMethod(app, std::move(fn),
                                     wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

void SetScanWindow(QWidget* window) { ScanWindowPointer() = window; }

QWidget* ScanWindow() { return ScanWindowPointer().data(); }

void CenterOverScanWindow(QWidget* window)
{
    QWidget* over = ScanWindow();
    if (!over || !over->isVisible())
        over = QApplication::activeWindow();
    if (!over || over == window)
        return;
    const QRect frame = over->frameGeometry();
    QRect mine = window->frameGeometry();
    mine.moveCenter(frame.center());
    window->move(mine.topLeft());
}

} // namespace vx::twain
