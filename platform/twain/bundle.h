// Bundles as the TWAIN data sources ship on macOS: a folder
//
//     Name.ds/Contents/Info.plist            identifier, executable name, version
//     Name.ds/Contents/MacOS/<executable>    the shared library
//     Name.ds/Contents/Resources/            resources, with one "<lang>.lproj"
//                                            folder per localisation
//
// A Bundle is a value: its path and its Info.plist, read once when it is
// opened. Localised look-ups follow the user's preferred languages.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/twain/stringsfile.h"

namespace vx::twain {

class Bundle
{
public:
    // The bundle at path (trailing slashes dropped); nothing when it has no
    // readable Contents/Info.plist holding a dictionary.
    static std::optional<Bundle> Open(const std::string& path);
    // The bundle whose executable holds the code or data at address (the
    // bundle of the calling library: pass the address of one of its
    // functions); nothing when that file does not lie in a bundle.
    static std::optional<Bundle> Containing(const void* address);

    const std::string& Path() const { return m_path; }
    // CFBundleIdentifier ("" when missing).
    std::string Identifier() const { return InfoString("CFBundleIdentifier"); }
    // A string of Info.plist; "" when missing or not a string.
    std::string InfoString(const std::string& key) const;
    // Contents/MacOS/ + CFBundleExecutable; "" when the key is missing or
    // names anything but a plain file name.
    std::string ExecutablePath() const;
    // Path() + "/Contents/Resources".
    std::string ResourcesPath() const { return m_path + "/Contents/Resources"; }

    // The localisation folders looked in, best first: for each preferred
    // language ("es-MX") its region folder, its language folder and the
    // language's English name ("es-MX.lproj", "es_MX.lproj", "es.lproj",
    // "Spanish.lproj"), then the development region's (CFBundleDevelopmentRegion,
    // "en" when missing) and "Base.lproj". Only folders that exist are listed.
    std::vector<std::string> LocalizationFolders() const;
    // The file name.type of subfolder ("" for none) in the first localisation
    // folder that has it, else in Resources itself; "" when there is none.
    std::string PathForResource(std::string_view name, std::string_view type,
                                std::string_view subfolder = {}) const;
    // The text of key in the string table "<table>.strings" of the first
    // localisation folder whose table has the key; defaultValue when none has.
    std::string LocalizedString(const std::string& key, const std::string& defaultValue,
                                const std::string& table) const;

private:
    struct TableCache;
    Bundle(std::string path, std::map<std::string, std::string> info);

    std::string m_path;
    std::map<std::string, std::string> m_info; // the string values of Info.plist
    std::shared_ptr<TableCache> m_tables;      // string tables read so far
};

// The user's preferred languages, best first, as language tags ("es-MX",
// "pt-BR", "en"): from LANGUAGE (a colon list), else the first of LC_ALL,
// LC_MESSAGES and LANG that is set; "C" and "POSIX" mean English. Never empty.
std::vector<std::string> PreferredLanguages();

} // namespace vx::twain
