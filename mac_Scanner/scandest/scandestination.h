// The user's scan-destination settings: the folder that the pages of a scan
// started at the device's panel go to, and what is opened once they are
// there. The separate scan-settings application writes them as a property
// list under the user's home folder (no program of this package writes it);
// the panel-scan program and the Image Capture module's panel path read them
// at the start of every job.
//
//   DestPath         string   the folder ("~/Desktop" when absent)
//   OpenImage        boolean  open every saved file (off when absent)
//   OpenImageFolder  boolean  open the folder when a job with pages ends
//                             (on when absent)
#pragma once

#include <string>
#include <string_view>

// Where the panel-scan program finds the file, relative to the home folder.
inline constexpr std::string_view kScanDeskSettingsFile =
    "Library/Preferences/com.varnix.ScanDesk.qd7176.plist";

struct ScanDestinationSettings
{
    std::string destPath = "~/Desktop"; // as written in the file; see ExpandDestination
    bool openImage = false;
    bool openImageFolder = true;
};

// The settings file named by a path relative to the home folder ("~/%s").
std::string ScanDestinationFile(std::string_view relative = kScanDeskSettingsFile);

// The settings of a property-list file (XML or binary). A file that is
// missing, unreadable or not a dictionary gives the three defaults; a key
// that is missing or holds another type gives its own default; the two flags
// are also read from numbers and texts (a text is on when it starts, after
// blanks, a sign and zeros, with Y, T or a digit 1 to 9).
ScanDestinationSettings ReadScanDestinationSettings(const std::string& file);

// The folder a DestPath names: "~" and "~/..." lie in the home folder,
// except that "~/Desktop" (and what lies in it) is the desktop folder of the
// user's session (vx::workspace::DesktopDir); a relative path lies in the
// home folder too. An empty text stays empty (a folder that is never there).
std::string ExpandDestination(std::string_view destPath);

// Whether pages can be saved in path: an existing folder (a link to one
// counts) that this user may write into and enter.
bool IsUsableDestination(const std::string& path);
