// The interface language of the data source's windows. The windows run
// inside someone else's application, so the language is the user's, never
// the host's: the first of the user's preferred languages
// (vx::twain::PreferredLanguages) decides right-to-left layout ("ar", "he")
// and the decimal character; the string tables are chosen by the data
// source when it starts (bundleutilities.h).
#pragma once

#include <QString>

namespace vx::twain {

// The first preferred language ("de-DE", "zh-Hans").
QString FirstLanguage();

// The dialogs mirror for a first language beginning with "ar" or "he".
bool IsRightToLeftLanguage(const QString& language);

// "fr", "it", "nb", "sv", "de", "tr" and "pl" write decimals with a comma.
// The language's primary subtag decides, so "de-DE" is a comma language as
// "de" is.
bool IsCommaLanguage(const QString& language);
QChar DecimalCharacter(const QString& language);

} // namespace vx::twain
