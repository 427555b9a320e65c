// A windowed tool's start up to its application object: the checks of
// toolstart.h in their order, then the QApplication, made so that a display
// Qt cannot open ends the tool with one line instead of an abort.
#pragma once

#include <QApplication>

#include <memory>
#include <optional>

#include "tools/foundation/BaseClass/toolstart.h"

namespace vx::foundation {

// The application object. A display that is named but cannot be opened
// makes Qt give up; that ends the process here with one line on standard
// error and kExitCannotStart instead of an abort.
std::unique_ptr<QApplication> MakeApplication(const QString& program, int& argc, char** argv);

// What every tool's main does before its windows: the command line, the
// display, the single-instance lock, the application object and the
// SIGTERM watch. Begin() gives an exit status when the tool must not go
// on; the reason is on standard error then.
class ToolStart
{
public:
    explicit ToolStart(ToolDescription tool) : m_tool(std::move(tool)) {}
    std::optional<int> Begin(int& argc, char** argv);
    QApplication& app() { return *m_app; }

private:
    ToolDescription m_tool;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<QApplication> m_app;
    std::unique_ptr<TerminationWatch> m_term;
};

} // namespace vx::foundation
