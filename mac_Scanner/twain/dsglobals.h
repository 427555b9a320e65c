// The data source's process-wide values: one copy per host process, set by
// the TWAIN entry's first call and read from the host's thread, the scan
// thread and the windows alike, so each sits behind an atomic or a lock.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "platform/twain/bundle.h"
#include "platform/twain/stringsfile.h"

// CAP_INDICATORS: whether the progress window is shown (initially true).
extern std::atomic<bool> g_bIndicator;
// True from the scan window's creation until MSG_DISABLEDS releases it.
extern std::atomic<bool> windowOpen;

// g_pBundle: the data source's own bundle; null until the first call found it.
std::shared_ptr<const vx::twain::Bundle> DataSourceBundle();
void SetDataSourceBundle(std::shared_ptr<const vx::twain::Bundle> bundle);

// g_MainIdentifier: the host application's bundle identifier, "" when it has none.
std::string MainIdentifier();
void SetMainIdentifier(std::string identifier);
// True when the host's bundle identifier contains text, compared without
// regard to case ("" is contained in every identifier, even an empty one).
bool isMainIdentifierEqualTo(std::string_view text);

// g_localeDictionary and g_localeHelpFilePath: the language's text table and
// help page chosen on the first call; null and "" when the language has none.
std::shared_ptr<const vx::twain::StringTable> LocaleDictionary();
std::string LocaleHelpFilePath();
void SetLocale(std::shared_ptr<const vx::twain::StringTable> table, std::string helpPath);
