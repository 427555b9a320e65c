// The module's bundle: the folder that holds the module program, its
// Info.plist beside it and its resources in "Resources/". Read-only.
#pragma once

#include <string>
#include <string_view>

#include "platform/ica/plistvalue.h"

namespace vx::ica {

// The bundle folder: the one set by SetBundlePath, else the running
// program's folder.
std::string BundlePath();
// Tests: use another folder ("" goes back to the program's).
void SetBundlePath(std::string path);

// "<bundle>/Resources/<name>.<type>" when that file exists, else "".
std::string BundleResourcePath(std::string_view name, std::string_view type);
// The bundle's Info.plist (null when it is missing or unreadable).
PlistPtr BundleInfo();
// A string value of Info.plist ("" when missing or not a string).
std::string BundleInfoString(std::string_view key);

} // namespace vx::ica
