// Localised texts, bundle resources and the help page of the data source.
//
// Texts are looked up by key. When the first call chose a language table
// (LoadLocale), that table alone answers; otherwise the bundle's own
// "StringTable" for the user's preferred languages does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/twain/bundle.h"

// The text of key: with a language table, the table's value (nothing when
// the table lacks the key; the suffix is not used); without one, the
// bundle's localised text (the key itself when none has it) followed by the
// suffix when one is given. A missing bundle counts as one without texts.
std::optional<std::string> CopyLocalizedString(const vx::twain::Bundle* bundle,
                                               std::string_view key, const char* suffix);
// The same for the data source's own bundle, without a suffix; nothing
// while that bundle is not known.
std::optional<std::string> CopyLocalizedString(std::string_view key);
// a followed by b; a when either is missing.
std::optional<std::string> CombiningTwoString(const std::optional<std::string>& a,
                                              const std::optional<std::string>& b);
// True when part occurs in text (caseInsensitive: ASCII letters compared
// without regard to case).
bool FindString(std::string_view text, std::string_view part, bool caseInsensitive);
// The scan window's look-up: the table's value, else the bundle's text,
// else the key itself.
std::string localString(std::string_view key);

// The bundle's path followed by "/Contents/Resources/".
std::string BundleGetResourcePath(const vx::twain::Bundle& bundle);

// The language table and help page for a first preferred language: for a
// language beginning with one of "tr", "ru", "ar", "he", "ro", "bg", "th",
// "es", "vi", "pt", "uk", "cs", "el", "hu" (the first that matches),
// Contents/Resources/<code>.lproj/StringTable.strings and
// .../WebHelp/index.html of the bundle, or both of English.lproj when either
// file is missing; nothing for every other language.
struct LocaleFiles
{
    std::string table;
    std::string help;
};
std::optional<LocaleFiles> ChooseLocaleFiles(const std::string& bundlePath,
                                             std::string_view language);
// Chooses the files for the language and reads the table into the
// process-wide text table (LocaleDictionary) and help page; leaves both
// empty for a language without files.
void LoadLocale(const vx::twain::Bundle& bundle, std::string_view language);

// Opens the help page: the chosen language's, else the bundle's
// WebHelp/index.html (as a file: URL), with the desktop's opener. False when
// there is no page or the opener cannot be started.
bool showHelpFile();
// What opens a page: by default "xdg-open" with the page as its one
// argument, started without a shell and not waited for. Tests put another
// in; an empty one restores the default.
using HelpOpener = std::function<bool(const std::string& page)>;
void SetHelpOpener(HelpOpener opener);
// The default opener itself.
bool OpenWithDesktop(const std::string& page);
