/*
 * Brings a windowed tool from its command line to a QApplication, or to an exit status. Begin goes
 * from checks that need no display to the lock and then the application object, so a refused start
 * returns before Qt connects to anything. MakeApplication puts its own message handler in place
 * while QApplication is constructed. The two share globals because Qt's handler is a plain
 * function that carries no context of its own.
 */
#include "tools/foundation/BaseClass/toolapp.h"

#include <unistd.h>

#include <cstdio>
#include <utility>
#include <vector>

namespace vx::foundation {

namespace {

void PrintError(const QString& text)
{
    std::fputs((text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
}

QtMessageHandler g_previousHandler = nullptr;
QByteArray g_startingProgram;
// Qt's warnings while the application object is made: shown only when it
// is made, so a display that cannot be opened gives one line, ours.
std::vector<std::pair<QtMsgType, QString>> g_heldMessages;

void StartMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtFatalMsg) {
        g_heldMessages.emplace_back(type, msg);
        return;
    }
    // Qt gives up on a display it cannot open: one line, our status, no core.
    const QByteArray display = qgetenv("DISPLAY");
    std::fprintf(stderr, "%s: cannot start: the display could not be opened%s%s%s\n",
                 g_startingProgram.constData(),
                 display.isEmpty() ? "" : " (DISPLAY=", display.constData(),
                 display.isEmpty() ? "" : ")");
    std::fflush(stderr);
    ::_exit(kExitCannotStart);
}

} // namespace

std::unique_ptr<QApplication> MakeApplication(const QString& program, int& argc, char** argv)
{
    g_startingProgram = program.toLocal8Bit();
    g_previousHandler = qInstallMessageHandler(StartMessageHandler);
    // QApplication keeps the reference to argc, so the caller's argc and argv must outlive the
    // returned object.
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(g_previousHandler);
    // Held messages are replayed in their order, with an empty context since only type and text
    // were kept.
    for (const auto& [type, msg] : g_heldMessages) {
        if (g_previousHandler)
            g_previousHandler(type, QMessageLogContext(), msg);
    }
    g_heldMessages.clear();
    return app;
}

// ---- ToolStart

std::optional<int> ToolStart::Begin(int& argc, char** argv)
{
    // This tests whether a status is present, not its value: --help gives 0 and still ends the
    // start.
    if (auto status = HandleCommandLine(m_tool, argc, argv))
        return status;
    if (m_tool.cannotStart) {
        const QString why = m_tool.cannotStart();
        if (!why.isEmpty()) {
            PrintError(QStringLiteral("%1: cannot start: %2").arg(m_tool.program, why));
            return kExitCannotStart;
        }
    }
    const QString noDisplay = MissingDisplay(argc, argv);
    if (!noDisplay.isEmpty()) {
        PrintError(QStringLiteral("%1: cannot start: %2").arg(m_tool.program, noDisplay));
        return kExitCannotStart;
    }
    m_instance = std::make_unique<SingleInstance>(m_tool.program);
    if (!m_instance->Acquired()) {
        PrintError(QStringLiteral("%1: cannot start: another instance is already running "
                                  "for this user (lock %2)")
                       .arg(m_tool.program, m_instance->LockPath()));
        return kExitCannotStart;
    }
    m_app = MakeApplication(m_tool.program, argc, argv);
    // The watch's socket notifier needs the application object. Members are destroyed in reverse
    // order, so the lock is released only after the application is gone.
    m_term = std::make_unique<TerminationWatch>();
    return std::nullopt;
}

} // namespace vx::foundation
