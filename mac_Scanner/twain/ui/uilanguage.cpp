/*
 * Takes the first preferred language and derives from its tag the layout direction and the decimal
 * character. Without a preferred language it is "en".
 */
#include "mac_Scanner/twain/ui/uilanguage.h"

#include "platform/twain/bundle.h"

#include <QStringList>

namespace vx::twain {

namespace {

QString PrimarySubtag(const QString& language)
{
    qsizetype cut = 0;
    // Both separators end the subtag: "de-DE" and "de_DE" give "de", and a tag without one is kept
    // whole.
    while (cut < language.size() && language[cut] != QLatin1Char('-') &&
           language[cut] != QLatin1Char('_'))
        ++cut;
    return language.left(cut).toLower();
}

} // namespace

QString FirstLanguage()
{
    const std::vector<std::string> languages = PreferredLanguages();
    return languages.empty() ? QStringLiteral("en") : QString::fromStdString(languages.front());
}

bool IsRightToLeftLanguage(const QString& language)
{
    return language.startsWith(QLatin1String("ar")) || language.startsWith(QLatin1String("he"));
}

bool IsCommaLanguage(const QString& language)
{
    // Entries are lower case to match PrimarySubtag.
    static const QStringList comma = {"fr", "it", "nb", "sv", "de", "tr", "pl"};
    return comma.contains(PrimarySubtag(language));
}

QChar DecimalCharacter(const QString& language)
{
    return IsCommaLanguage(language) ? QLatin1Char(',') : QLatin1Char('.');
}

} // namespace vx::twain
