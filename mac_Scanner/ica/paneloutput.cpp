/*
 * Finds out where pages scanned from the device's panel go and gives finished files their names
 * there. ReadPanelDestination picks one of two sources of settings, expands the folder and tests
 * it. MoveToFreePanelName asks FirstFreePanelNumber where to begin and then tries the moves, so
 * the move and not the earlier look decides whether a name is free. Nothing is remembered between
 * calls: the caller holds the stamp and the next number.
 */
#include "mac_Scanner/ica/paneloutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "mac_Scanner/scandest/scandestination.h"
#include "platform/ica/bundle.h"
#include "platform/ica/plistvalue.h"
#include "platform/io/fileio.h"
#include "platform/io/pendingfile.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"

namespace ica = vx::ica;

namespace {

// Numbers tried for one name before giving up (a folder full of them).
constexpr int kMaxPanelNumber = 99999;

// Writes the defaults in place of the file (a new file renamed over it).
bool WriteDefaults(const std::string& path, plist_t dict)
{
    const std::string xml = ica::ToXml(dict);
    // The temporary file lies beside the target, so the rename stays within one file system and
    // readers see the old file or the new one.
    std::string tmpl = path + ".XXXXXX";
    vx::UniqueFd fd(::mkostemp(tmpl.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    // The steps stop at the first failure. The data is synced before the rename so that the final
    // name does not point to unwritten contents. release() hands the descriptor to close, which
    // keeps fd from closing it again.
    const bool ok = vx::WriteAll(fd.get(), xml.data(), xml.size()) && ::fsync(fd.get()) == 0 &&
                    ::close(fd.release()) == 0 && ::rename(tmpl.c_str(), path.c_str()) == 0;
    if (!ok)
        ::unlink(tmpl.c_str());
    return ok;
}

// The three keys of the module's own user defaults; the two flags are
// written there when missing.
ScanDestinationSettings ReadModuleDefaults(const vx::LogFn& log)
{
    const std::string file = ModuleDefaultsFile();
    ica::PlistPtr dict = ica::ReadPlistFile(file);
    // A missing file, or one that holds no dictionary, counts as empty: both flags then take their
    // fallbacks and the file is written anew.
    if (!ica::IsDict(dict.get()))
        dict = ica::NewDict();
    ScanDestinationSettings s;
    if (const auto dest = ica::StringValue(ica::DictGet(dict.get(), "DestPath")))
        s.destPath = *dest;
    bool changed = false;
    // Returns the stored flag, or puts the fallback into the dictionary and notes that the file
    // must be written.
    const auto flag = [&](const char* key, bool fallback) {
        if (const auto v = ica::BoolValue(ica::DictGet(dict.get(), key)))
            return *v;
        ica::DictSetBool(dict.get(), key, fallback);
        changed = true;
        return fallback;
    };
    s.openImage = flag("OpenImage", false);
    s.openImageFolder = flag("OpenImageFolder", true);
    if (changed && !WriteDefaults(file, dict.get()))
        vx::Log(log, vx::LogLevel::Warning, "cannot write " + vx::EscapeForLog(file));
    return s;
}

} // namespace

std::string ModuleDefaultsFile()
{
    std::string id = ica::BundleInfoString("CFBundleIdentifier");
    // The identifier becomes a file name, so a slash that would lead to another folder and a
    // leading dot that would hide the file are refused.
    if (id.empty() || id.find('/') != std::string::npos || id[0] == '.')
        id = "com.varnix.icascan.qd7176";
    return vx::paths::PreferencesDir() + "/" + id + ".plist";
}

PanelDestination ReadPanelDestination(const vx::LogFn& log)
{
    ScanDestinationSettings s;
    const ica::PlistPtr info = ica::BundleInfo();
    if (const auto file = ica::StringValue(ica::DictGet(info.get(), "DestPath"))) {
        vx::Log(log, vx::LogLevel::Info, "destPath:" + vx::EscapeForLog(*file));
        s = ReadScanDestinationSettings(ScanDestinationFile(*file));
    } else {
        s = ReadModuleDefaults(log);
    }
    PanelDestination d;
    d.folder = ExpandDestination(s.destPath.empty() ? "~/Desktop" : s.destPath);
    d.usable = IsUsableDestination(d.folder);
    d.openImage = s.openImage;
    d.openImageFolder = s.openImageFolder;
    vx::Log(log, vx::LogLevel::Info, "DestPath:" + vx::EscapeForLog(d.folder));
    return d;
}

std::string PanelStamp(std::time_t t)
{
    std::tm local{};
    // The twelve zeros remain if the time cannot be converted, so the file name keeps its shape.
    char stamp[32] = "000000000000";
    if (::localtime_r(&t, &local))
        std::strftime(stamp, sizeof stamp, "%y%m%d%H%M%S", &local);
    return stamp;
}

std::string PanelFileName(const std::string& folder, const std::string& stamp, int number,
                          const std::string& extension)
{
    char digits[16];
    // 7 becomes 007, while 1234 keeps its four digits.
    std::snprintf(digits, sizeof digits, "%03d", number);
    return folder + "/img-" + stamp + "-" + digits + "." + extension;
}

int FirstFreePanelNumber(const std::string& folder, const std::string& stamp,
                         const std::string& extension, int from)
{
    struct stat st
    {};
    int n = from;
    // A failing lstat ends the search whatever the reason; if it was not a free name, the move
    // reports the error. The limit itself is returned untested.
    while (n < kMaxPanelNumber &&
           ::lstat(PanelFileName(folder, stamp, n, extension).c_str(), &st) == 0)
        ++n;
    return n;
}

std::string MoveToFreePanelName(const std::string& file, const std::string& folder,
                                const std::string& stamp, const std::string& extension, int* next)
{
    for (int n = FirstFreePanelNumber(folder, stamp, extension, *next); n <= kMaxPanelNumber; ++n) {
        const std::string path = PanelFileName(folder, stamp, n, extension);
        if (vx::MoveFileNoReplace(file, path) == 0) {
            *next = n + 1;
            return path;
        }
        // A taken name leads to the next number. Other errors would recur with every number, so
        // they end the loop with errno as the move left it.
        if (errno != EEXIST)
            return {};
    }
    // Also reached without a single try when *next is already beyond the limit, so errno has to be
    // set here.
    errno = EEXIST;
    return {};
}
