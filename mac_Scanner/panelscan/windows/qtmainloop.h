// The panel-scan program's main thread with windows: Qt's event loop runs
// the main queue's tasks and takes the termination signals, so window work
// sent by the job thread and the windows' own events share one thread.
#pragma once

#include <functional>

#include "mac_Scanner/panelscan/mainqueue.h"

namespace vx::panelwindows {

// Runs the application's event loop (the application object must exist)
// until the queue is told to quit; returns Quit's status. onSignal as for
// MainQueue::Run.
int RunQtMainLoop(MainQueue& main, std::function<void(int signal)> onSignal = {});

} // namespace vx::panelwindows
