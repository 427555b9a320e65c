// Where the data source's windows live. The data source runs inside a host
// application: it shows its windows with the host's QApplication when there
// is one, and otherwise makes one on the host's thread (the thread that
// calls the data source) when a window is first needed. It never runs a
// second event loop on another thread: work for the windows is posted to the
// application's thread, and a caller that needs an answer waits for it
// there (a blocking queued call), or runs it inline when it already is on
// that thread.
#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QApplication;

namespace vx::twain {

// The application the windows use: the host's QApplication, or one made now
// on the calling thread (call it on the host's thread). Null when windows
// cannot be shown: the host runs a QCoreApplication or QGuiApplication
// without widgets, the calling thread is not the one to make it on, or no
// display is reachable (no QT_QPA_PLATFORM, DISPLAY or WAYLAND_DISPLAY).
QApplication* EnsureApplication();
// The application if there is one already (never makes one).
QApplication* WindowApplication();
// True on the thread of the windows' application.
bool OnWindowThread();

// Runs fn on the windows' thread: inline when called there, else posted,
// and with wait set the caller blocks until fn has run. False (fn not run)
// without an application. A waiting caller must not hold anything the
// windows' thread waits for.
bool RunOnWindowThread(std::function<void()> fn, bool wait);

// The scan window, when there is one: modal windows centre over it, else
// over the application's active window.
void SetScanWindow(QWidget* window);
QWidget* ScanWindow();
void CenterOverScanWindow(QWidget* window);

} // namespace vx::twain
