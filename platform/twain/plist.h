// Property lists (XML or binary, through libplist): reading and writing
// whole files and the few typed look-ups the bundle and settings code needs.
// A PlistPtr owns a node tree; dictionary and array look-ups return borrowed
// nodes that live as long as the tree.
#pragma once

#include <plist/plist.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vx::twain {

struct PlistFree
{
    void operator()(void* node) const noexcept { plist_free(static_cast<plist_t>(node)); }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

// The tree in bytes that hold an XML or a binary property list; null when
// they hold neither.
PlistPtr ParsePlist(std::string_view bytes);
// The tree of a file; null when it cannot be read or parsed. Files over
// maxBytes are refused (a property list of ours is small).
PlistPtr ReadPlistFile(const std::string& path, std::size_t maxBytes = 16u << 20);
// Writes the tree to path as XML (binary when asked): the bytes go to a new
// file beside it (made with O_EXCL, mode 0600) that then replaces path, so a
// reader never sees half a file and a link at path is replaced, not
// followed. False when anything fails.
bool WritePlistFile(const std::string& path, plist_t root, bool binary = false);

// Typed values of a node (nothing when the node is missing or of another type).
std::optional<std::string> PlistString(plist_t node);
// Integers are stored as 64-bit two's complement, so negative values survive.
std::optional<std::int64_t> PlistInteger(plist_t node);
std::optional<double> PlistReal(plist_t node);
std::optional<bool> PlistBool(plist_t node);
// A number of any kind (integer, real or boolean) as a double.
std::optional<double> PlistNumber(plist_t node);
plist_t PlistNewInteger(std::int64_t value);

// Calls visit with each key and value of a dictionary (the value borrowed
// from the tree); false when node is not a dictionary.
bool ForEachPlistDictItem(plist_t node, const std::function<void(const char*, plist_t)>& visit);

// The string values of a dictionary by their keys (values of other types
// are left out); nothing when node is not a dictionary.
std::optional<std::map<std::string, std::string>> PlistStringDict(plist_t node);

// The item under key of a dictionary (null when node is not a dictionary or
// has no such key).
plist_t PlistDictItem(plist_t dict, const std::string& key);

} // namespace vx::twain
