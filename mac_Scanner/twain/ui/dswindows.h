// The data source's windows plugged into its core: the texts come from the
// data source's own lookups (CopyLocalizedString and localString over the
// bundle's string tables, in the language its first call chose), the
// progress functions drive the progress window, and showWarnning shows the
// warning window.
//
// Threads: the windows use the host's QApplication, or one this code makes
// on the host's thread (the thread that installed them) when a window is
// first needed there; never one on another thread. A progress window asked
// for on the scan thread before any application exists stays headless, so
// the TWAIN entry calls PrepareDataSourceWindows on the host's thread when it
// enables the source (the scan window, or a scan with CAP_INDICATORS on). A
// warning asked for on another thread waits for the user on the windows'
// thread; when that thread runs no event loop (a host with a loop of its own
// that never runs Qt's) it is answered as the headless sink does, so a scan
// never waits for ever.
#pragma once

#include <chrono>

namespace vx::twain {

// Installs the texts, the progress window maker and the warning presenter;
// call on the host's thread (the first call of DS_Entry). Makes no
// application yet.
void InstallDataSourceWindows();
// Makes sure the windows have an application, making one on this thread
// when the host has none; false when windows cannot be shown (no display).
// From then on a host waiting in the source manager's main loop
// (VXDSM_RunMainLoop) runs the windows' events meanwhile.
bool PrepareDataSourceWindows();
// Puts the headless sinks and the plain texts back.
void UninstallDataSourceWindows();
// How long a warning from another thread waits to see the windows' thread
// run Qt's events before it is answered headless (2 s; the tests shorten it).
void SetWindowThreadWait(std::chrono::milliseconds wait);

} // namespace vx::twain
