// Where the package keeps its files: temporary folders, preferences, the
// user's documents. Every place hangs off one root so that tests can run the
// whole system inside a private temporary folder: set VX_ROOT (or call
// SetRoot) and "/tmp" becomes "$VX_ROOT/tmp", the home folder "$VX_ROOT/home".
// Without a root the real folders are used.
#pragma once

#include <string>
#include <string_view>

namespace vx::paths {

// The current root, "" when none is set. Read from VX_ROOT on first use.
std::string Root();
// Replaces the root for this process ("" restores the real folders).
void SetRoot(std::string_view root);

// An absolute system path moved under the root ("/tmp/x" -> "$VX_ROOT/tmp/x").
std::string InRoot(std::string_view absolutePath);

// The shared temporary folder ("/tmp"), created when it lies under a root.
std::string TempDir();
// The user's temporary-items folder: $TMPDIR when set and usable, else TempDir().
std::string UserTempDir();
// The user's home folder ($HOME, or "$VX_ROOT/home" under a root).
std::string HomeDir();
// "~/Library/Preferences" and "~/Documents", created on demand.
std::string PreferencesDir();
std::string DocumentsDir();

// The user's state folder for logs and history ($XDG_STATE_HOME when it is
// an absolute path, else "~/.local/state"; under a root always the latter).
// Not created here.
std::string StateDir();

// The user's private runtime folder (sockets, single-instance locks): the
// session's $XDG_RUNTIME_DIR when it is a folder of this user that nobody
// else may enter, else "vx-runtime-<uid>" in TempDir(), made mode 0700 and
// checked the same way (owned by this user, not a link, mode 0700). Under a
// root: "$VX_ROOT/run/user/<uid>". "" when no such folder can be had.
std::string UserRuntimeDir();

// mkdir -p with the given mode for the folders it creates; true when the
// folder exists afterwards.
bool MakeDirs(const std::string& path, unsigned mode = 0755);

} // namespace vx::paths
