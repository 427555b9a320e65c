/*
 * Holds the values shared by the whole host process: two flags as atomics, and the bundle,
 * identifier, text table and help path behind one mutex. Getters return copies made under the
 * lock, so a table or bundle a caller holds stays alive after a setter replaces it.
 */
#include "mac_Scanner/twain/dsglobals.h"

#include <mutex>

#include "mac_Scanner/twain/bundleutilities.h"

std::atomic<bool> g_bIndicator{true};
std::atomic<bool> windowOpen{false};

namespace {

std::mutex g_globalsMutex; // guards the values below
std::shared_ptr<const vx::twain::Bundle> g_pBundle;
std::string g_MainIdentifier;
std::shared_ptr<const vx::twain::StringTable> g_localeDictionary;
std::string g_localeHelpFilePath;

} // namespace

std::shared_ptr<const vx::twain::Bundle> DataSourceBundle()
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    return g_pBundle;
}

void SetDataSourceBundle(std::shared_ptr<const vx::twain::Bundle> bundle)
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    g_pBundle = std::move(bundle);
}

std::string MainIdentifier()
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    return g_MainIdentifier;
}

void SetMainIdentifier(std::string identifier)
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    g_MainIdentifier = std::move(identifier);
}

bool isMainIdentifierEqualTo(std::string_view text)
{
    // MainIdentifier() has released the lock before the search runs on its copy. Locking
    // g_globalsMutex here as well would lock it twice, which std::mutex does not allow.
    return FindString(MainIdentifier(), text, true);
}

std::shared_ptr<const vx::twain::StringTable> LocaleDictionary()
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    return g_localeDictionary;
}

std::string LocaleHelpFilePath()
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    return g_localeHelpFilePath;
}

void SetLocale(std::shared_ptr<const vx::twain::StringTable> table, std::string helpPath)
{
    std::lock_guard<std::mutex> lock(g_globalsMutex);
    g_localeDictionary = std::move(table);
    g_localeHelpFilePath = std::move(helpPath);
}
