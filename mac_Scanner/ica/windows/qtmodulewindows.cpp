/*
 * Shows, updates and closes the module's windows on request, or logs what would be shown when
 * there is no display. The show calls ask Windows() first, which makes the application object if
 * needed; the update and close calls find a null pointer and leave the windows alone when none was
 * made. A window is created by its first show, reused while it is open and destroyed on close.
 * Showing, closing and changes of percent or page also run ProcessEvents, which can deliver a
 * Cancel click, so the owner may be called back from inside these methods.
 */
#include "mac_Scanner/ica/windows/qtmodulewindows.h"

#include <QApplication>
#include <QLabel>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "mac_Scanner/ica/windows/modulealert.h"
#include "platform/io/uniquefd.h"

namespace vx::icawindows {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Whether a Unix socket at path accepts a connection.
bool SocketAnswers(const std::string& path)
{
    sockaddr_un addr{};
    // The path must leave room for a terminating zero, which the zeroed structure supplies; a path
    // that fills sun_path is refused.
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    vx::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    return fd.valid() &&
           ::connect(fd.get(), reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
}

} // namespace

bool DisplayAvailable()
{
    // A platform named here may need no socket at all, "offscreen" for one, so it is accepted
    // without a probe.
    if (!Env("QT_QPA_PLATFORM").empty())
        return true;
    const std::string wayland = Env("WAYLAND_DISPLAY");
    if (!wayland.empty()) {
        const std::string runtime = Env("XDG_RUNTIME_DIR");
        // "wayland-0" with the runtime directory "/run/user/1000" is probed as
        // "/run/user/1000/wayland-0"; an absolute path is used as it stands. When nothing answers,
        // the X display is still tried.
        if (SocketAnswers(wayland[0] == '/' ? wayland : runtime + "/" + wayland))
            return true;
    }
    // A local X display ":N" or ":N.S" answers on its socket; a display on
    // another host is taken as there (Qt says so itself when it is not).
    const std::string x = Env("DISPLAY");
    if (x.empty())
        return false;
    if (x[0] != ':')
        return true;
    // For ":10.0" the dot is at 3, so two characters are taken and the socket is X10; ":1" has no
    // dot and gives X1.
    const std::string number =
        x.substr(1, x.find('.') == std::string::npos ? std::string::npos : x.find('.') - 1);
    return SocketAnswers("/tmp/.X11-unix/X" + number);
}

QtModuleWindows::QtModuleWindows(vx::LogFn log, ModuleTexts texts, std::optional<bool> display)
    : m_log(std::move(log)), m_texts(std::move(texts)), m_display(display)
{
}

QtModuleWindows::~QtModuleWindows() = default;

void QtModuleWindows::Log(const std::string& line) { vx::Log(m_log, vx::LogLevel::Info, line); }

bool QtModuleWindows::Windows()
{
    // True only when the option holds false; an unset option goes on and is settled by
    // DisplayAvailable below.
    if (m_display == false)
        return false;
    // An application object the process already has is used, provided it is one that supports
    // widgets.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        return true;
    if (m_triedApplication)
        return false;
    // One attempt only: after a failure a display that appears later is not probed again.
    m_triedApplication = true;
    // Qt allows a single application object, and QApplication ends the process when it cannot
    // reach a display, so both are checked before it is made.
    if (QCoreApplication::instance() || !m_display.value_or(DisplayAvailable()))
        return false;
    // Made once, on the module's main thread, for the life of the process.
    static int argc = 1;
    // QApplication keeps referring to argc and argv, so they are static and outlive this call.
    static char name[] = "icascan";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Otherwise closing the last window, as happens at the end of a scan, would tell the
    // application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    return true;
}

void QtModuleWindows::ProcessEvents()
{
    // Unlike Windows(), this never makes the application object; headless it does nothing.
    if (m_display != false && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QCoreApplication::processEvents();
}

std::string QtModuleWindows::LocalizedString(const std::string& key)
{
    return m_texts.text(QString::fromStdString(key)).toStdString();
}

void QtModuleWindows::ShowAlert(const std::string& key)
{
    const std::string text = LocalizedString(key);
    if (!Windows()) {
        Log("alert \"" + vx::EscapeForLog(text) + "\": no display, answered OK");
        return;
    }
    Log("alert \"" + vx::EscapeForLog(text) + "\"");
    // Gets the key, not the text, because the alert does its own lookup. The call blocks until the
    // user answers.
    RunModuleAlert(m_texts, QString::fromStdString(key));
}

void QtModuleWindows::ShowProgressWindow(ScanOwner* owner)
{
    if (!Windows()) {
        Log("progress window (no display)");
        return;
    }
    if (!m_progress)
        m_progress = std::make_unique<ProgressWindowController>(m_texts);
    // A window that is still open keeps its percentage and only has its owner replaced.
    m_progress->model().setScanOwner(owner);
    m_progress->showWindow();
    ProcessEvents();
}

void QtModuleWindows::CloseProgressWindow()
{
    if (m_progress)
        m_progress->closeWindow();
    // The next show thus starts with a new window, whose model is at its initial state and whose
    // close box is guarded again.
    m_progress.reset();
    ProcessEvents();
}

void QtModuleWindows::SetProgress(double percent)
{
    if (m_progress) {
        m_progress->setDoubleValue(percent);
        ProcessEvents();
    }
}

void QtModuleWindows::DisableProgressCancel()
{
    // The new title is painted when events are next processed. Without an owner the button stays
    // as it is.
    if (m_progress)
        m_progress->disableCancelButton();
}

void QtModuleWindows::ShowMergeWindow(ScanOwner* owner)
{
    if (!Windows()) {
        Log("merge-scan window (no display)");
        return;
    }
    if (!m_merge)
        m_merge = std::make_unique<MergeScanWindowController>(m_texts);
    m_merge->model().setScanOwner(owner);
    // Puts a merge window that is still open back to its starting values; a new one has them
    // already.
    m_merge->setIsWaitingForNextPage(false);
    m_merge->setDoubleValue(0);
    m_merge->setPageValue(1);
    m_merge->showWindow();
    ProcessEvents();
}

void QtModuleWindows::CloseMergeWindow()
{
    if (m_merge)
        m_merge->closeWindow();
    m_merge.reset();
    ProcessEvents();
}

void QtModuleWindows::SetMergeProgress(double percent)
{
    if (m_merge) {
        m_merge->setDoubleValue(percent);
        ProcessEvents();
    }
}

void QtModuleWindows::SetMergePage(int page)
{
    if (m_merge) {
        m_merge->setPageValue(page);
        ProcessEvents();
    }
}

void QtModuleWindows::SetMergeWaiting(bool waiting)
{
    // The flag is not drawn, so no events are run; it decides which cancel call the owner gets.
    if (m_merge)
        m_merge->setIsWaitingForNextPage(waiting);
}

void QtModuleWindows::DisableMergeCancel()
{
    if (m_merge)
        m_merge->disableCancelButton();
}

void QtModuleWindows::ShowManualDuplexTips()
{
    if (!Windows()) {
        Log("manual-duplex tips \"" +
            vx::EscapeForLog(m_texts.text(QStringLiteral("ManualTips")).toStdString()) +
            "\" (no display)");
        return;
    }
    if (!m_tips)
        m_tips = std::make_unique<ManualDuplexWindowController>(m_texts);
    m_tips->showWindow();
    ProcessEvents();
}

void QtModuleWindows::CloseManualDuplexTips()
{
    // The tips window refuses any other way of closing, so it has to go through closeWindow.
    if (m_tips)
        m_tips->closeWindow();
    m_tips.reset();
    ProcessEvents();
}

} // namespace vx::icawindows
