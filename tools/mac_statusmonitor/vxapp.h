// The status monitor's application object: its language choice, the
// product-modules folder, the ignore-status lists by level and the
// special-status (combination) table that the status engine loads.
//
// The tables are replaced whole (an atomically swapped shared pointer): a
// reader on a poll thread keeps the list it took while the main thread
// installs a new one.
#pragma once

#include "platform/base/log.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::statusmonitor {

// One entry of the special-status table: when the first status on show is
// one of `statusIds` and enough of the others are present too, the message
// of `newId` is shown, with the text under `subResumeId` added.
struct SpecialStatus
{
    std::vector<std::string> statusIds;
    std::string newId;
    std::string subResumeId;
};
using SpecialStatusTable = std::vector<SpecialStatus>;
using IgnoreList = std::vector<std::string>;

// What the language choice reads: the resource folder's top-level names in
// listing order, the user's preferred languages, the locale's language code.
struct LanguageInputs
{
    std::vector<std::string> resourceNames;
    std::vector<std::string> preferredLanguages;
    std::string localeLanguageCode;
};

// The language choice of the status monitor (en, zh-Hans, zh-Hant or a
// language the resources have a ".lproj" folder for).
std::string ChooseLanguage(const LanguageInputs& in, const LogFn& log);

// The inputs from this system: the names in resourceDir, LANGUAGE (a colon
// list) or else LC_ALL / LC_MESSAGES / LANG for the preferences ("zh_CN.UTF-8"
// becomes "zh-CN"), and the language part of the first of those.
LanguageInputs SystemLanguageInputs(const std::string& resourceDir);

class VXApp
{
public:
    struct Info
    {
        std::string bundlePath;       // the application bundle (…/printmonitor.app)
        std::string bundleIdentifier; // "com.varnix.printmonitor.QD7176"
        std::string resourceDir;      // holds the ".lproj" folders
        std::string version, build;
    };
    VXApp(Info info, LogFn log);

    const Info& info() const { return m_info; }
    std::string appBundleName() const;
    std::string appBundleID() const { return m_info.bundleIdentifier; }
    std::string appVersion() const { return m_info.version; }
    std::string appBuildVersion() const { return m_info.build; }
    std::string appFullVersion() const { return m_info.version + "(" + m_info.build + ")"; }
    // The last component of the bundle identifier.
    std::string seriesName() const;

    // Chooses the language afresh (currentLocale), stores and answers it.
    std::string appLanguage();
    std::string lastLanguage() const;
    void setAppLanguage(const std::string& language);
    // Replaces how the language inputs are read (tests).
    void setLanguageInputs(std::function<LanguageInputs()> source);

    // The product-modules folder, computed on the first call and kept.
    std::string modelDir();
    std::string seriesNamePath() const;

    // The monitor service's ignore level (pureMode).
    void setPureMode(std::uint8_t level) { m_pureMode = level; }
    std::uint8_t pureMode() const { return m_pureMode; }
    // Rebuilds the ignore list from the level's files.
    void updateIgnore_statusArray();
    std::shared_ptr<const IgnoreList> ignore_status() const;
    void setIgnore_status(IgnoreList list);

    std::shared_ptr<const SpecialStatusTable> special_status() const;
    void setSpecial_status(std::shared_ptr<const SpecialStatusTable> table);

    std::string logDirPath() const;
    void setLogDirPath(const std::string& path);

    // The Library root, "/Library/Printers" unless a test moves it.
    void setLibraryRoot(const std::string& root) { m_libraryRoot = root; }

private:
    Info m_info;
    LogFn m_log;
    mutable std::mutex m_mutex; // guards the texts below
    std::string m_language;
    std::string m_logDir;
    std::optional<std::string> m_modelDir;
    std::string m_seriesPath;
    std::string m_libraryRoot; // "/Library/Printers" under the test root, if any
    std::function<LanguageInputs()> m_inputs;
    std::atomic<std::uint8_t> m_pureMode{0};
    std::shared_ptr<const IgnoreList> m_ignore;          // atomic access only
    std::shared_ptr<const SpecialStatusTable> m_special; // atomic access only
};

// Reads an ignore list: lines split at line feeds, taken as they stand.
std::optional<IgnoreList> ReadIgnoreFile(const std::string& path);
// Parses the special-status table (a JSON array); nullptr when it is not one.
std::shared_ptr<const SpecialStatusTable> ParseSpecialStatus(const std::string& json);

} // namespace vx::statusmonitor
