/*
 * Reads property lists from memory or from a file, writes them back, and turns single nodes into
 * C++ values. A file read passes its size and type checks first and then goes through the same
 * parser as bytes in memory; a write reaches its target only as a finished file. The value readers
 * accept a null node and answer nullopt for it, so the result of a dictionary lookup can be handed
 * to them unchecked. The functions share no state.
 */
#include "platform/twain/plist.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

namespace vx::twain {

PlistPtr ParsePlist(std::string_view bytes)
{
    // The parser takes a 32-bit length, so a larger size would be cut by the cast below.
    if (bytes.empty() || bytes.size() > UINT32_MAX)
        return nullptr;
    plist_t root = nullptr;
    plist_from_memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &root);
    // Bytes that don't parse leave root null, so the caller gets an empty pointer.
    return PlistPtr(root);
}

PlistPtr ReadPlistFile(const std::string& path, std::size_t maxBytes)
{
    // O_NOFOLLOW refuses a link only as the last part of the path; linked folders above it still
    // work.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st
    {};
    // Checks the opened descriptor rather than the path, so the checks apply to the very file that
    // is read.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        std::size_t(st.st_size) > maxBytes)
        return nullptr;
    std::string bytes(std::size_t(st.st_size), '\0');
    // A file that became shorter since fstat is refused, not parsed with zero bytes at its end.
    if (ReadFull(fd.get(), bytes.data(), bytes.size()) != long(bytes.size()))
        return nullptr;
    return ParsePlist(bytes);
}

bool WritePlistFile(const std::string& path, plist_t root, bool binary)
{
    if (!root)
        return false;
    char* data = nullptr;
    std::uint32_t length = 0;
    if (binary)
        plist_to_bin(root, &data, &length);
    else
        plist_to_xml(root, &data, &length);
    std::unique_ptr<char, void (*)(void*)> owned(data, std::free);
    if (!data)
        return false;
    // mkostemp: a new file (O_EXCL) of mode 0600 under a name nobody can guess.
    std::string temp = path + ".XXXXXX";
    // The temporary file lies beside the target, because rename replaces a file in one step only
    // within one file system.
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return false;
    // The data is flushed before the rename, so the target name isn't given to a file whose
    // contents are still unwritten.
    const bool written = WriteAll(fd.get(), data, length) && ::fsync(fd.get()) == 0;
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> PlistString(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    char* value = nullptr;
    plist_get_string_val(node, &value);
    if (!value)
        return std::nullopt;
    std::string text(value);
    std::free(value);
    return text;
}

std::optional<std::int64_t> PlistInteger(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_UINT)
        return std::nullopt;
    std::uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return static_cast<std::int64_t>(value);
}

std::optional<double> PlistReal(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_REAL)
        return std::nullopt;
    double value = 0;
    plist_get_real_val(node, &value);
    return value;
}

std::optional<bool> PlistBool(plist_t node)
{
    if (!node || plist_get_node_type(node) != PLIST_BOOLEAN)
        return std::nullopt;
    std::uint8_t value = 0;
    plist_get_bool_val(node, &value);
    return value != 0;
}

// Tries integer, real and boolean in turn, so true gives 1.0. Integers beyond 2^53 may be rounded.
std::optional<double> PlistNumber(plist_t node)
{
    if (const auto i = PlistInteger(node))
        return double(*i);
    if (const auto r = PlistReal(node))
        return *r;
    if (const auto b = PlistBool(node))
        return *b ? 1.0 : 0.0;
    return std::nullopt;
}

// Negative values are stored as their unsigned 64-bit pattern; PlistInteger casts back, so -1
// returns as -1.
plist_t PlistNewInteger(std::int64_t value)
{
    return plist_new_uint(static_cast<std::uint64_t>(value));
}

// The key is freed after each visit and the value still belongs to the dictionary, so a visitor
// must copy what it keeps. An empty dictionary returns true without a visit.
bool ForEachPlistDictItem(plist_t node, const std::function<void(const char*, plist_t)>& visit)
{
    if (!node || plist_get_node_type(node) != PLIST_DICT)
        return false;
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!key)
            break;
        visit(key, value);
        std::free(key);
    }
    std::free(it);
    return true;
}

// Entries that aren't strings are skipped. An empty map therefore means a dictionary without
// strings, nullopt no dictionary at all.
std::optional<std::map<std::string, std::string>> PlistStringDict(plist_t node)
{
    std::map<std::string, std::string> strings;
    const bool dict = ForEachPlistDictItem(node, [&](const char* key, plist_t value) {
        if (const auto text = PlistString(value))
            strings[key] = *text;
    });
    if (!dict)
        return std::nullopt;
    return strings;
}

// The returned node still belongs to the dictionary and must not be freed by the caller.
plist_t PlistDictItem(plist_t dict, const std::string& key)
{
    if (!dict || plist_get_node_type(dict) != PLIST_DICT)
        return nullptr;
    return plist_dict_get_item(dict, key.c_str());
}

} // namespace vx::twain
