// Where the pages of a scan started at the device's panel go: the user's
// scan-destination settings as the module reads them, the names of the
// files ("img-<yyMMddHHmmss>-<NNN>.<ext>") and the move of a finished file
// into the destination folder.
//
// A file is always made complete in the module's private folder first and
// then given its name in the destination by a move that never replaces
// anything there: a number that is taken (also meanwhile, by another
// program) passes to the next one. Across file systems the move is a copy
// that is synced before the private file goes.
#pragma once

#include <ctime>
#include <string>

#include "platform/base/log.h"

struct PanelDestination
{
    std::string folder;  // the destination, "~" expanded
    bool usable = false; // an existing folder the user can write into
    bool openImage = false;
    bool openImageFolder = true;
};

// The module's own user defaults: "<bundle identifier>.plist" in the
// user's preferences folder.
std::string ModuleDefaultsFile();

// The settings at the start of a job and at each save. With the key
// "DestPath" in the module's Info.plist, the property list that its value
// names below the home folder (missing keys: OpenImage off, OpenImageFolder
// on; the module's defaults are left alone); without it, the module's own
// user defaults, where a missing OpenImage is written as off and a missing
// OpenImageFolder as on. No DestPath: "~/Desktop" (the session's desktop).
PanelDestination ReadPanelDestination(const vx::LogFn& log);

// "yyMMddHHmmss" of t in local time.
std::string PanelStamp(std::time_t t);
// "<folder>/img-<stamp>-<NNN>.<extension>" (three digits at least).
std::string PanelFileName(const std::string& folder, const std::string& stamp, int number,
                          const std::string& extension);
// The first number from `from` on whose name nothing has (no link followed).
int FirstFreePanelNumber(const std::string& folder, const std::string& stamp,
                         const std::string& extension, int from = 1);
// Moves the regular file at file into folder under the first free number
// from *next on; *next then follows the number used. The new path, or "" with
// errno set (file stays where it was).
std::string MoveToFreePanelName(const std::string& file, const std::string& folder,
                                const std::string& stamp, const std::string& extension, int* next);
