/*
 * Finds a macOS bundle's files and texts in the user's language. A new Bundle comes from Open,
 * which loads Info.plist; Containing works out a path and ends in Open too. Resource and string
 * look-ups walk the list from LocalizationFolders, which turns PreferredLanguages and the
 * development region into folder names and keeps those found on disk. That list is worked out
 * again at each look-up, while string tables stay in a cache.
 */
#include "platform/twain/bundle.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "platform/twain/plist.h"

namespace vx::twain {

// Held through a shared_ptr, so copies of a Bundle use one cache and one mutex. A table is not
// read again once filed, so a later change on disk goes unseen.
struct Bundle::TableCache
{
    std::mutex mutex;                          // guards tables
    std::map<std::string, StringTable> tables; // by file path; empty when unreadable
};

namespace {

bool IsDir(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsFile(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "es_MX.UTF-8@euro" -> "es-MX"; "" for the C locale and for nothing.
std::string LanguageTag(std::string_view locale)
{
    // Without a "." or "@" the find gives npos and the whole text is kept. Cutting first lets
    // "C.UTF-8" be recognised as "C".
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX")
        return {};
    std::string tag(locale);
    for (char& c : tag) {
        if (c == '_')
            c = '-';
    }
    return tag;
}

const char* EnglishName(std::string_view language)
{
    static const std::pair<const char*, const char*> kNames[] = {
        {"en", "English"}, {"fr", "French"},   {"de", "German"}, {"es", "Spanish"},
        {"it", "Italian"}, {"ja", "Japanese"}, {"nl", "Dutch"},
    };
    for (const auto& [code, name] : kNames) {
        if (language == code)
            return name;
    }
    return nullptr;
}

// "es-MX" adds es-MX, es_MX, es and Spanish, in that order. A plain "en" adds itself three times
// and then English; LocalizationFolders drops the repeats.
void AddCandidates(const std::string& tag, std::vector<std::string>* out)
{
    const std::string language = tag.substr(0, tag.find('-'));
    out->push_back(tag);
    std::string underscored = tag;
    for (char& c : underscored) {
        if (c == '-')
            c = '_';
    }
    out->push_back(underscored);
    out->push_back(language);
    if (const char* name = EnglishName(language))
        out->push_back(name);
}

} // namespace

Bundle::Bundle(std::string path, std::map<std::string, std::string> info)
    : m_path(std::move(path)), m_info(std::move(info)), m_tables(std::make_shared<TableCache>())
{
}

std::optional<Bundle> Bundle::Open(const std::string& path)
{
    std::string clean = path;
    // Stops at one character so that "/" itself survives.
    while (clean.size() > 1 && clean.back() == '/')
        clean.pop_back();
    const PlistPtr root = ReadPlistFile(clean + "/Contents/Info.plist");
    auto info = PlistStringDict(static_cast<plist_t>(root.get()));
    if (!info)
        return std::nullopt;
    return Bundle(std::move(clean), std::move(*info));
}

std::optional<Bundle> Bundle::Containing(const void* address)
{
    Dl_info dl{};
    if (::dladdr(address, &dl) == 0 || !dl.dli_fname)
        return std::nullopt;
    // Links are resolved first, so that the tests below see where the file really lies. realpath
    // allocates its result, hence the free.
    char* real = ::realpath(dl.dli_fname, nullptr);
    if (!real)
        return std::nullopt;
    std::string file(real);
    std::free(real);
    // .../X.ds/Contents/MacOS/<executable>
    const std::string marker = "/Contents/MacOS/";
    // The last marker counts, so of nested bundles the innermost is taken; a further slash means
    // the file is not directly in MacOS. "/L/X.ds/Contents/MacOS/X" has at = 7, which leaves
    // "/L/X.ds".
    const std::size_t at = file.rfind(marker);
    if (at == std::string::npos || file.find('/', at + marker.size()) != std::string::npos)
        return std::nullopt;
    return Open(file.substr(0, at));
}

std::string Bundle::InfoString(const std::string& key) const
{
    const auto it = m_info.find(key);
    return it == m_info.end() ? std::string() : it->second;
}

std::string Bundle::ExecutablePath() const
{
    const std::string name = InfoString("CFBundleExecutable");
    // A dot name or a name with a slash could lead out of the MacOS folder.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return {};
    return m_path + "/Contents/MacOS/" + name;
}

std::vector<std::string> Bundle::LocalizationFolders() const
{
    std::vector<std::string> candidates;
    for (const std::string& tag : PreferredLanguages())
        AddCandidates(tag, &candidates);
    std::string region = InfoString("CFBundleDevelopmentRegion");
    // The region may also be an English name: "English" passes LanguageTag unchanged and yields
    // "English.lproj".
    AddCandidates(region.empty() ? "en" : LanguageTag(region), &candidates);
    candidates.push_back("Base");
    std::vector<std::string> folders;
    for (const std::string& name : candidates) {
        const std::string folder = name + ".lproj";
        bool seen = false;
        for (const std::string& f : folders)
            seen = seen || f == folder;
        // The region's tag can be "", which would ask for a folder called ".lproj". Keeping the
        // first of equal names preserves the order of preference.
        if (!seen && !name.empty() && IsDir(ResourcesPath() + "/" + folder))
            folders.push_back(folder);
    }
    return folders;
}

std::string Bundle::PathForResource(std::string_view name, std::string_view type,
                                    std::string_view subfolder) const
{
    std::string file(name);
    if (!type.empty())
        file += "." + std::string(type);
    const std::string sub = subfolder.empty() ? std::string() : std::string(subfolder) + "/";
    for (const std::string& folder : LocalizationFolders()) {
        const std::string path = ResourcesPath() + "/" + folder + "/" + sub + file;
        if (IsFile(path))
            return path;
    }
    const std::string path = ResourcesPath() + "/" + sub + file;
    return IsFile(path) ? path : std::string();
}

std::string Bundle::LocalizedString(const std::string& key, const std::string& defaultValue,
                                    const std::string& table) const
{
    const std::string file = (table.empty() ? std::string("Localizable") : table) + ".strings";
    // A table without the key does not end the search; the next folder is tried. Unlike in
    // PathForResource, Resources itself is not searched.
    for (const std::string& folder : LocalizationFolders()) {
        const std::string path = ResourcesPath() + "/" + folder + "/" + file;
        // Held while the file is read and until the text is copied out, so two threads neither
        // read the same table twice nor touch the map together.
        std::lock_guard<std::mutex> lock(m_tables->mutex);
        auto it = m_tables->tables.find(path);
        if (it == m_tables->tables.end()) {
            StringTable read;
            if (!ReadStringTable(path, &read, nullptr))
                read.clear(); // an unreadable table has no keys
            it = m_tables->tables.emplace(path, std::move(read)).first;
        }
        const auto hit = it->second.find(key);
        if (hit != it->second.end())
            return hit->second;
    }
    return defaultValue;
}

std::vector<std::string> PreferredLanguages()
{
    std::vector<std::string> tags;
    const char* language = std::getenv("LANGUAGE");
    const char* locale = nullptr;
    // An empty variable counts as unset. The first one set decides even if it is C: LC_ALL=C with
    // LANG=es_MX gives "en".
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    // LANGUAGE only counts with a locale other than C, as gettext has it.
    if (language && *language && !LanguageTag(locale ? locale : "").empty()) {
        // "es_MX::fr" gives "es-MX" and "fr": empty entries and C are skipped.
        std::string_view rest(language);
        while (!rest.empty()) {
            const std::size_t colon = rest.find(':');
            const std::string tag = LanguageTag(rest.substr(0, colon));
            if (!tag.empty())
                tags.push_back(tag);
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        }
    }
    if (tags.empty() && locale) {
        const std::string tag = LanguageTag(locale);
        if (!tag.empty())
            tags.push_back(tag);
    }
    if (tags.empty())
        tags.push_back("en");
    return tags;
}

} // namespace vx::twain
