// The scan window as the TWAIN entry makes it: when a host enables the data
// source with its user interface, the entry asks for the window and shows
// it; when the host disables the source, it closes the window. The window
// lives on the windows' thread (uihost.h); the entry calls from the host's.
#pragma once

namespace vx::twain {

// Installs the maker of the scan window into the TWAIN entry; call on the
// host's thread with the other windows (dswindows.h).
void InstallScanWindow();
void UninstallScanWindow();

} // namespace vx::twain
