/*
 * Looks up interface texts and opens the help page. LoadLocale picks files for a language and
 * stores the table and help path through SetLocale; the look-ups read them back through
 * LocaleDictionary and LocaleHelpFilePath. Until a table is stored, texts come from the bundle, so
 * LoadLocale has to run before the look-ups that should use its language. showHelpFile finds a
 * page the same way, language first and bundle second, and hands it to the opener kept in g_opener
 * or to OpenWithDesktop.
 */
#include "mac_Scanner/twain/bundleutilities.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <mutex>
#include <thread>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "platform/twain/stringsfile.h"

extern char** environ;

namespace {

std::mutex g_openerMutex; // guards g_opener
HelpOpener g_opener;

bool IsFile(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FileUrl(const std::string& path)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            url.push_back(char(c));
        } else {
            url.push_back('%');
            url.push_back(kHex[c >> 4]);
            url.push_back(kHex[c & 15]);
        }
    }
    return url;
}

} // namespace

std::optional<std::string> CopyLocalizedString(const vx::twain::Bundle* bundle,
                                               std::string_view key, const char* suffix)
{
    if (const auto table = LocaleDictionary()) {
        const auto it = table->find(std::string(key));
        // A key missing from a loaded table ends the search here; the bundle is not asked, so
        // texts of two languages do not mix.
        if (it == table->end())
            return std::nullopt;
        return it->second;
    }
    const std::string k(key);
    std::optional<std::string> text = bundle ? bundle->LocalizedString(k, k, "StringTable") : k;
    if (suffix)
        return CombiningTwoString(text, std::string(suffix));
    return text;
}

std::optional<std::string> CopyLocalizedString(std::string_view key)
{
    const auto bundle = DataSourceBundle();
    if (!bundle)
        return std::nullopt;
    return CopyLocalizedString(bundle.get(), key, nullptr);
}

std::optional<std::string> CombiningTwoString(const std::optional<std::string>& a,
                                              const std::optional<std::string>& b)
{
    if (!a || !b)
        return a;
    return *a + *b;
}

bool FindString(std::string_view text, std::string_view part, bool caseInsensitive)
{
    if (!caseInsensitive)
        return text.find(part) != std::string_view::npos;
    const auto it =
        std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
        });
    // For an empty part std::search returns text.begin(), which equals text.end() when text is
    // empty too. The extra test keeps that case true, as the case-sensitive branch has it.
    return it != text.end() || part.empty();
}

std::string localString(std::string_view key)
{
    const std::string k(key);
    if (const auto table = LocaleDictionary()) {
        const auto it = table->find(k);
        return it == table->end() ? k : it->second;
    }
    const auto bundle = DataSourceBundle();
    const std::string text = bundle ? bundle->LocalizedString(k, "", "StringTable") : std::string();
    // An empty bundle text counts as missing and shows the key, while an empty value in a loaded
    // table is returned as it is.
    return text.empty() ? k : text;
}

std::string BundleGetResourcePath(const vx::twain::Bundle& bundle)
{
    return bundle.Path() + "/Contents/Resources/";
}

std::optional<LocaleFiles> ChooseLocaleFiles(const std::string& bundlePath,
                                             std::string_view language)
{
    static const char* const kCodes[] = {"tr", "ru", "ar", "he", "ro", "bg", "th",
                                         "es", "vi", "pt", "uk", "cs", "el", "hu"};
    for (const char* code : kCodes) {
        if (language.substr(0, 2) != code)
            continue;
        const std::string base = bundlePath + "/Contents/Resources/";
        LocaleFiles files{base + code + ".lproj/StringTable.strings",
                          base + code + ".lproj/WebHelp/index.html"};
        // Both files must exist, or both come from English, so that texts and help stay in one
        // language. The English paths are not checked here; LoadLocale copes with a table that
        // cannot be read.
        if (!IsFile(files.table) || !IsFile(files.help))
            files = {base + "English.lproj/StringTable.strings",
                     base + "English.lproj/WebHelp/index.html"};
        return files;
    }
    return std::nullopt;
}

void LoadLocale(const vx::twain::Bundle& bundle, std::string_view language)
{
    // The view need not end in a null character, so its length is passed as the precision.
    NSLogf("localeIdentifier = %.*s", int(language.size()), language.data());
    const auto files = ChooseLocaleFiles(bundle.Path(), language);
    if (!files) {
        // Clears what an earlier call stored; otherwise the previous language would go on
        // answering.
        SetLocale(nullptr, {});
        return;
    }
    NSLogf("localeFilePath = %s", files->table.c_str());
    auto table = std::make_shared<vx::twain::StringTable>();
    if (!vx::twain::ReadStringTable(files->table, table.get(), nullptr))
        table.reset(); // an unreadable table leaves the bundle's own texts in use
    SetLocale(std::move(table), files->help);
}

bool OpenWithDesktop(const std::string& page)
{
    // argv needs writable char pointers, hence the local copies. The page is one argv entry, so
    // spaces and quotes in it reach the program unchanged.
    std::string program = "xdg-open";
    std::string argument = page;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv, environ) != 0) {
        NSLogLine("the help page cannot be opened: xdg-open does not start");
        return false;
    }
    // The opener may run as long as the browser it starts; reap it in the
    // background rather than hold up the window.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait; without the retry the child would stay a zombie.
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

void SetHelpOpener(HelpOpener opener)
{
    std::lock_guard<std::mutex> lock(g_openerMutex);
    g_opener = std::move(opener);
}

bool showHelpFile()
{
    // A language's page is passed on as a plain path; only the bundle's page is turned into a
    // file: URL.
    std::string page = LocaleHelpFilePath();
    if (page.empty()) {
        if (const auto bundle = DataSourceBundle()) {
            const std::string path = bundle->PathForResource("index", "html", "WebHelp");
            if (!path.empty())
                page = FileUrl(path);
        }
    }
    if (page.empty()) {
        NSLogLine("no help page in the bundle");
        return false;
    }
    HelpOpener opener;
    {
        // The opener is copied under the lock and called after it is released, so a slow opener
        // does not block SetHelpOpener and one that calls SetHelpOpener does not deadlock.
        std::lock_guard<std::mutex> lock(g_openerMutex);
        opener = g_opener;
    }
    return opener ? opener(page) : OpenWithDesktop(page);
}
