/*
 * Reads the scan-destination property list and turns its folder text into a real path.
 * ReadScanDestinationSettings starts from the defaults and overwrites only what it can read, so it
 * has no error result, and it keeps the folder text as written. That text goes through
 * ExpandDestination and then to IsUsableDestination, because neither earlier step looks at whether
 * the folder exists.
 */
#include "mac_Scanner/scandest/scandestination.h"

#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>
#include <vector>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"
#include "platform/workspace/workspace.h"

namespace {

// A settings file of the scan-settings application is a few hundred bytes.
constexpr off_t kMaxSettingsBytes = 1 << 20;

struct PlistFree
{
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The whole file, when it is a regular file of a sensible size.
bool ReadSmallFile(const std::string& path, std::vector<char>* bytes)
{
    // Opening a FIFO for reading would wait for a writer; with O_NONBLOCK it returns at once and
    // the regular-file test below turns it away. That test uses the open descriptor, so it speaks
    // of the very file that is then read.
    vx::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat st
    {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > kMaxSettingsBytes)
        return false;
    bytes->resize(std::size_t(st.st_size));
    // A file that shrank after fstat gives a short read, which counts as failure.
    return vx::ReadFull(fd.get(), bytes->data(), bytes->size()) == long(bytes->size());
}

// A flag as the scan-settings application's platform reads one: a boolean,
// a number (non-zero is on) or a text that starts, after blanks, signs and
// zeros, with Y, T or a digit 1 to 9. Nothing for anything else.
std::optional<bool> FlagValue(plist_t node)
{
    if (!node)
        return std::nullopt;
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        std::uint8_t v = 0;
        plist_get_bool_val(node, &v);
        return v != 0;
    }
    case PLIST_UINT: {
        std::uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return v != 0;
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v != 0;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        const std::string t = text ? text : "";
        std::free(text);
        std::size_t i = t.find_first_not_of(" \t\n\r");
        // Only one sign is skipped. "-007" reaches the 7 and is on; "000" runs to the end and is
        // off; "0.5" stops at the point and is off, unlike the real number 0.5. A blank text
        // leaves i at npos, which fails both size tests below, so it is off rather than nothing.
        if (i != std::string::npos && (t[i] == '+' || t[i] == '-'))
            ++i;
        while (i < t.size() && t[i] == '0')
            ++i;
        return i < t.size() && std::strchr("YyTt123456789", t[i]) != nullptr;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

std::string ScanDestinationFile(std::string_view relative)
{
    return vx::paths::HomeDir() + "/" + std::string(relative);
}

ScanDestinationSettings ReadScanDestinationSettings(const std::string& file)
{
    ScanDestinationSettings settings;
    std::vector<char> bytes;
    if (!ReadSmallFile(file, &bytes) || bytes.empty())
        return settings;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), std::uint32_t(bytes.size()), &root);
    // Owns the whole tree from here on, so the early return below frees it too. Nodes got from the
    // dictionary belong to it and must not be freed.
    const PlistPtr owner(root);
    if (!root || plist_get_node_type(root) != PLIST_DICT)
        return settings;

    plist_t dest = plist_dict_get_item(root, "DestPath");
    if (dest && plist_get_node_type(dest) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(dest, &text);
        if (text)
            settings.destPath = text;
        std::free(text);
    }
    auto flag = [&](const char* key, bool* out) {
        if (const std::optional<bool> v = FlagValue(plist_dict_get_item(root, key)))
            *out = *v;
    };
    flag("OpenImage", &settings.openImage);
    flag("OpenImageFolder", &settings.openImageFolder);
    return settings;
}

std::string ExpandDestination(std::string_view destPath)
{
    if (destPath.empty())
        return {};
    std::string path(destPath);
    if (path == "~" || path.compare(0, 2, "~/") == 0) {
        const std::string_view rest = destPath.substr(1); // "" or "/..."
        const std::string_view desktop = "/Desktop";
        // The name must end here or at a slash: "~/Desktops" has an s at position 8 of rest and so
        // stays in the home folder.
        if (rest.compare(0, desktop.size(), desktop) == 0 &&
            (rest.size() == desktop.size() || rest[desktop.size()] == '/'))
            path = vx::workspace::DesktopDir() + std::string(rest.substr(desktop.size()));
        else
            path = vx::paths::HomeDir() + std::string(rest);
    } else if (path[0] != '/') {
        // A background program's working folder means nothing to the user.
        path = vx::paths::HomeDir() + "/" + path;
    }
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

bool IsUsableDestination(const std::string& path)
{
    struct stat st
    {};
    // Making a file in a folder takes both write and search permission, so W_OK alone would not be
    // enough.
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(path.c_str(), W_OK | X_OK) == 0;
}
