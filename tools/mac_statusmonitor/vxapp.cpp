/*
 * Chooses the interface language, finds the product-modules folder and loads the tables that say
 * which statuses are ignored or combined. ChooseLanguage works from its inputs alone, and
 * VXApp::appLanguage feeds it either an installed source or SystemLanguageInputs, then stores the
 * answer. updateIgnore_statusArray builds on modelDir and seriesName to reach the series folder,
 * reads the files the level selects through ReadIgnoreFile and installs the merged list. Texts and
 * cached paths sit behind one non-recursive mutex, so a method must not call another locking
 * method while holding it. The two tables go around that mutex through atomic shared-pointer loads
 * and stores.
 */
#include "tools/mac_statusmonitor/vxapp.h"

#include "platform/paths/paths.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace vx::statusmonitor {

namespace {

bool StartsWith(const std::string& s, const std::string& p)
{
    // compare clips to the length of s, so a shorter s simply compares unequal; an empty p matches
    // everything, which is why ChooseLanguage tests for an empty preference first.
    return s.compare(0, p.size(), p) == 0;
}
bool Contains(const std::string& s, const std::string& p) { return s.find(p) != std::string::npos; }
bool EndsWith(const std::string& s, const std::string& p)
{
    return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

bool IsDir(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string Join(const std::string& a, const std::string& b)
{
    // An empty a gives b unchanged rather than "/b", which would turn a relative path into an
    // absolute one.
    if (a.empty())
        return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

std::vector<std::string> Components(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    // getline reports no field after a final separator, so it is added here: "a." gives "a" and
    // "", while an empty text gives no parts at all.
    if (!text.empty() && text.back() == sep)
        parts.emplace_back();
    return parts;
}

} // namespace

std::string ChooseLanguage(const LanguageInputs& in, const LogFn& log)
{
    // Steps 1 and 2 look at the first preference alone; the rest of the list counts only in the
    // walk of step 3.
    const std::string p = in.preferredLanguages.empty() ? "" : in.preferredLanguages.front();
    Log(log, LogLevel::Info, "macOS Preferred Language:" + p);
    // Logs the final choice and passes it through, so a return by way of chosen leaves the same
    // log line.
    auto chosen = [&](const std::string& language) {
        Log(log, LogLevel::Info, "App Language:" + language + " (最终显示语言)");
        return language;
    };
    std::vector<std::string> lproj;
    for (const std::string& name : in.resourceNames)
        if (EndsWith(name, ".lproj"))
            lproj.push_back(name.substr(0, name.size() - 6));
    // 1: the first folder the preferred language begins with.
    for (const std::string& l : lproj)
        if (!p.empty() && StartsWith(p, l))
            return chosen(l);
    // 2: Chinese scripts and regions, folder or not.
    if (Contains(p, "Hans"))
        return chosen("zh-Hans");
    // Script is tested before region, so "zh-Hans-HK" is settled as zh-Hans by the test above and
    // does not reach the HK row below.
    if (Contains(p, "Hant"))
        return chosen("zh-Hant");
    if (StartsWith(p, "zh_CN") || StartsWith(p, "zh-CN"))
        return chosen("zh-Hans");
    for (const char* r : {"zh_TW", "zh-TW", "zh_HK", "zh-HK", "zh_MO", "zh-MO"})
        if (StartsWith(p, r))
            return chosen("zh-Hant");
    // 3: the locale's language code.
    const std::string c = in.localeLanguageCode;
    Log(log, LogLevel::Info, "NSLocaleLanguageCode:" + c);
    // With no language code there is nothing left to match, so the answer is "en" whether or not
    // such a folder exists.
    if (c.empty()) {
        Log(log, LogLevel::Error, "Error LanguageCode");
        return "en";
    }
    std::string choice;
    if (c == "zh") {
        // Stops at the first entry that decides. With "yue" then "en_TW" the first says nothing
        // and the second gives zh-Hant, because the marks are looked for anywhere in the entry.
        for (std::size_t i = 0; i < in.preferredLanguages.size() && choice.empty(); ++i) {
            const std::string& e = in.preferredLanguages[i];
            Log(log, LogLevel::Info, "System Language List " + std::to_string(i + 1) + ":" + e);
            if (Contains(e, "Hans") || Contains(e, "_CN"))
                choice = "zh-Hans";
            else if (Contains(e, "Hant") || Contains(e, "_TW") || Contains(e, "_HK") ||
                     Contains(e, "_MO"))
                choice = "zh-Hant";
        }
    } else {
        choice = c;
    }
    // Unlike step 2, this step needs a folder of exactly that name. A choice left empty by the
    // walk matches nothing and falls through to "en".
    for (const std::string& l : lproj)
        if (!choice.empty() && l == choice)
            return chosen(l);
    Log(log, LogLevel::Info, "App Language:en (最终显示语言)");
    return "en";
}

LanguageInputs SystemLanguageInputs(const std::string& resourceDir)
{
    LanguageInputs in;
    // A folder that cannot be opened leaves resourceNames empty; the language can then still come
    // from step 2 of ChooseLanguage or from its "en" fallback.
    if (DIR* d = ::opendir(resourceDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..")
                in.resourceNames.push_back(name);
        }
        ::closedir(d);
        // readdir's order is the file system's; a stable listing order.
        std::sort(in.resourceNames.begin(), in.resourceNames.end());
    }
    // Cuts the encoding or modifier first, then turns underscores into hyphens; without "." or "@"
    // the whole text is kept.
    auto tag = [](std::string v) {
        v = v.substr(0, v.find_first_of(".@"));
        std::replace(v.begin(), v.end(), '_', '-');
        return v;
    };
    // The first variable that is set, not empty and neither "C" nor "POSIX" wins, in the order
    // listed.
    std::string first;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v && std::string(v) != "C" && std::string(v) != "POSIX") {
            first = v;
            break;
        }
    }
    // LANGUAGE replaces the locale variables for the preferences but not for the language code:
    // LANGUAGE "de:en" with LANG "fr_FR" gives preferences de and en, and code fr.
    if (const char* list = std::getenv("LANGUAGE"); list && *list) {
        for (const std::string& item : Components(list, ':'))
            if (!item.empty())
                in.preferredLanguages.push_back(tag(item));
    } else if (!first.empty()) {
        in.preferredLanguages.push_back(tag(first));
    }
    in.localeLanguageCode = first.substr(0, first.find_first_of("_.@-"));
    return in;
}

VXApp::VXApp(Info info, LogFn log)
    : m_info(std::move(info)), m_log(std::move(log)),
      m_libraryRoot(paths::InRoot("/Library/Printers"))
{
}

std::string VXApp::appBundleName() const
{
    // Trailing slashes go first, or the name after the last slash would be empty. A path without
    // any slash also works, since npos + 1 is 0.
    std::string name = m_info.bundlePath;
    while (!name.empty() && name.back() == '/')
        name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (EndsWith(name, ".app"))
        name.resize(name.size() - 4);
    return name;
}

std::string VXApp::seriesName() const
{
    const auto parts = Components(m_info.bundleIdentifier, '.');
    return parts.empty() ? std::string() : parts.back();
}

std::string VXApp::appLanguage()
{
    // The source is copied under the lock and run outside it, so a source that calls back into
    // this object does not deadlock on m_mutex.
    std::function<LanguageInputs()> source;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        source = m_inputs;
    }
    const LanguageInputs in = source ? source() : SystemLanguageInputs(m_info.resourceDir);
    const std::string language = ChooseLanguage(in, m_log);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_language = language;
    return language;
}

std::string VXApp::lastLanguage() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_language;
}

void VXApp::setAppLanguage(const std::string& language)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_language = language;
}

void VXApp::setLanguageInputs(std::function<LanguageInputs()> source)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs = std::move(source);
}

std::string VXApp::modelDir()
{
    // The lock is held for the whole computation, so concurrent first callers get one result. Once
    // m_modelDir is set, a later setLibraryRoot has no effect on it.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_modelDir)
        return *m_modelDir;
    std::string path = m_info.bundlePath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // Drops the bundle and the folder holding it: ".../ProductModules/QD7176/printmonitor.app"
    // becomes ".../ProductModules". A path that runs out of parents stays at "/".
    for (int i = 0; i < 2; ++i) {
        const auto slash = path.find_last_of('/');
        path = slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    }
    // A bundle outside the library root gets a folder built from its identifier: the second
    // component with a capital first letter and the rest lower case, so "com.VARNIX.printmonitor"
    // gives "Varnix". An identifier without a dot is used whole, its case untouched.
    if (!StartsWith(path, m_libraryRoot)) {
        const auto parts = Components(m_info.bundleIdentifier, '.');
        std::string maker = m_info.bundleIdentifier;
        if (parts.size() >= 2) {
            maker = parts[1];
            for (std::size_t i = 0; i < maker.size(); ++i)
                maker[i] = char(i == 0 ? std::toupper(static_cast<unsigned char>(maker[i]))
                                       : std::tolower(static_cast<unsigned char>(maker[i])));
        }
        path = Join(m_libraryRoot, maker + "/Agents/ProductModules");
    }
    m_modelDir = path;
    return path;
}

std::string VXApp::seriesNamePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Empty until updateIgnore_statusArray has run once.
    return m_seriesPath;
}

std::optional<IgnoreList> ReadIgnoreFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // nullopt means the file could not be opened. An empty file is a list with one empty entry,
    // because the loop below stores the piece after the last line feed even when it is empty.
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    IgnoreList lines;
    std::size_t start = 0;
    for (;;) {
        const auto nl = text.find('\n', start);
        lines.push_back(
            text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

void VXApp::updateIgnore_statusArray()
{
    // Taken once, so a level changed from another thread during the rebuild cannot mix two
    // selections.
    const std::uint8_t level = m_pureMode;
    // modelDir takes m_mutex itself, so it has to be called before the lock below.
    const std::string series = Join(modelDir(), seriesName());
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_seriesPath = series;
    }
    if (!IsDir(series)) {
        Log(m_log, LogLevel::Warning, "状态监视器资源文件路径错误：" + series);
        return;
    }
    const std::string other = Join(series, "Other");
    IgnoreList list;
    // Level 0 prefers its own file and falls back to the general one; if neither opens, the list
    // becomes empty.
    if (level == 0) {
        std::string file = Join(other, "ignore_status_level_0.cfg");
        if (!std::ifstream(file))
            file = Join(other, "ignore_status.cfg");
        list = ReadIgnoreFile(file).value_or(IgnoreList{});
    } else if (level != 255) {
        // The level is a bit mask: bit n - 1 selects file n, so 5 (binary 101) joins files 1 and 3
        // in that order, duplicates kept. A missing file is skipped, and 255 bypasses the loop and
        // gives an empty list.
        for (unsigned n = 1; n <= 7; ++n) {
            if (!(level & (1u << (n - 1))))
                continue;
            const auto lines =
                ReadIgnoreFile(Join(other, "ignore_status_level_" + std::to_string(n) + ".cfg"));
            if (lines)
                list.insert(list.end(), lines->begin(), lines->end());
        }
    }
    for (const std::string& id : list)
        Log(m_log, LogLevel::Info, "状态监视器忽略：" + EscapeForLog(id));
    setIgnore_status(std::move(list));
}

std::shared_ptr<const IgnoreList> VXApp::ignore_status() const
{
    auto list = std::atomic_load(&m_ignore);
    // Gives an empty list before the first store, so callers can dereference the result without a
    // check.
    return list ? list : std::make_shared<const IgnoreList>();
}

void VXApp::setIgnore_status(IgnoreList list)
{
    std::atomic_store(&m_ignore, std::shared_ptr<const IgnoreList>(
                                     std::make_shared<IgnoreList>(std::move(list))));
}

std::shared_ptr<const SpecialStatusTable> VXApp::special_status() const
{
    // Unlike ignore_status, this answers null when no table is set.
    return std::atomic_load(&m_special);
}

void VXApp::setSpecial_status(std::shared_ptr<const SpecialStatusTable> table)
{
    std::atomic_store(&m_special, std::move(table));
}

std::string VXApp::logDirPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_logDir;
}

void VXApp::setLogDirPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_logDir = path;
}

std::shared_ptr<const SpecialStatusTable> ParseSpecialStatus(const std::string& json)
{
    cJSON* root = cJSON_Parse(json.c_str());
    // cJSON_Parse gives null for malformed text; cJSON_IsArray and cJSON_Delete both accept null,
    // so bad JSON and a root of another type take the same way out.
    if (!cJSON_IsArray(root)) {
        cJSON_Delete(root);
        return nullptr;
    }
    auto table = std::make_shared<SpecialStatusTable>();
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, root)
    {
        SpecialStatus s;
        const cJSON* id = nullptr;
        cJSON_ArrayForEach(id, cJSON_GetObjectItemCaseSensitive(entry, "status_id"))
        {
            // Entries that are not strings are passed over. valuestring belongs to the cJSON tree,
            // so it is copied here, before the tree is deleted.
            if (cJSON_IsString(id))
                s.statusIds.push_back(id->valuestring);
        }
        const cJSON* newId = cJSON_GetObjectItemCaseSensitive(entry, "new_id");
        const cJSON* sub = cJSON_GetObjectItemCaseSensitive(entry, "sub_resume_id");
        if (cJSON_IsString(newId))
            s.newId = newId->valuestring;
        if (cJSON_IsString(sub))
            s.subResumeId = sub->valuestring;
        // An element lacking any of the fields is still stored, with those fields empty, so table
        // positions match the array's.
        table->push_back(std::move(s));
    }
    cJSON_Delete(root);
    return table;
}

} // namespace vx::statusmonitor
