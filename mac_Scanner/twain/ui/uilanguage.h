// The interface language of the data source's windows. The windows run
// inside someone else's application, so the language is the user's, never
// the host's: the first of the user's preferred languages decides the string
// table, right-to-left layout ("ar", "he") and the decimal character.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace vx::twain {

// The user's preferred languages, most preferred first ("de-DE", "zh-Hans").
// By default the system's (LANGUAGE / LANG through QLocale); a source set
// here replaces it (the tests, and a host that keeps its own list). Thread-safe.
QStringList PreferredLanguages();
void SetPreferredLanguagesSource(std::function<QStringList()> source);
// The first preferred language, "en" when the list is empty.
QString FirstLanguage();

// The dialogs mirror for a first language beginning with "ar" or "he".
bool IsRightToLeftLanguage(const QString& language);

// "fr", "it", "nb", "sv", "de", "tr" and "pl" write decimals with a comma.
// The language's primary subtag decides, so "de-DE" is a comma language as
// "de" is.
bool IsCommaLanguage(const QString& language);
QChar DecimalCharacter(const QString& language);
inline QChar DecimalCharacter() { return DecimalCharacter(FirstLanguage()); }

// The languages that have a string table and help pages of their own, tested
// as prefixes of the first preferred language in this order; "" when none
// matches (English, Chinese, French and every other language).
QString MatchTablePrefix(const QString& language);
const QStringList& TablePrefixes();

} // namespace vx::twain
