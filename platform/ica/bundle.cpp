/*
 * Finds the module's folder and reads resources and Info.plist values from it. Each lookup starts
 * at BundlePath and nothing read from disk is kept, so a folder set by SetBundlePath takes effect
 * with the next call.
 */
#include "platform/ica/bundle.h"

#include <sys/stat.h>
#include <unistd.h>

#include <mutex>

namespace vx::ica {

namespace {

std::mutex g_mutex; // g_path
std::string g_path;

std::string ProgramFolder()
{
    char buffer[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return ".";
    // readlink adds no terminating zero, so the length must come from n.
    const std::string exe(buffer, std::size_t(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

bool IsFile(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::string BundlePath()
{
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_path.empty())
            return g_path;
    }
    return ProgramFolder();
}

void SetBundlePath(std::string path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_path = std::move(path);
}

std::string BundleResourcePath(std::string_view name, std::string_view type)
{
    std::string path = BundlePath() + "/Resources/" + std::string(name);
    // With an empty type no dot is added: "icon" looks for Resources/icon.
    if (!type.empty())
        path += "." + std::string(type);
    return IsFile(path) ? path : "";
}

PlistPtr BundleInfo() { return ReadPlistFile(BundlePath() + "/Info.plist"); }

std::string BundleInfoString(std::string_view key)
{
    // Kept in a local so that the tree outlives the read of its value below.
    PlistPtr info = BundleInfo();
    return StringValue(DictGet(info.get(), key)).value_or("");
}

} // namespace vx::ica
