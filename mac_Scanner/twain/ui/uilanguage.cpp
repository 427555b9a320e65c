#include "mac_Scanner/twain/ui/uilanguage.h"

#include <QLocale>

#include <mutex>

namespace vx::twain {

namespace {

std::mutex g_sourceMutex; // guards g_source
std::function<QStringList()> g_source;

QString PrimarySubtag(const QString& language)
{
    qsizetype cut = 0;
    while (cut < language.size() && language[cut] != QLatin1Char('-') &&
           language[cut] != QLatin1Char('_'))
        ++cut;
    return language.left(cut).toLower();
}

} // namespace

QStringList PreferredLanguages()
{
    std::function<QStringList()> source;
    {
        std::lock_guard<std::mutex> lock(g_sourceMutex);
        source = g_source;
    }
    return source ? source() : QLocale::system().uiLanguages();
}

void SetPreferredLanguagesSource(std::function<QStringList()> source)
{
    std::lock_guard<std::mutex> lock(g_sourceMutex);
    g_source = std::move(source);
}

QString FirstLanguage()
{
    const QStringList languages = PreferredLanguages();
    return languages.isEmpty() ? QStringLiteral("en") : languages.first();
}

bool IsRightToLeftLanguage(const QString& language)
{
    return language.startsWith(QLatin1String("ar")) || language.startsWith(QLatin1String("he"));
}

bool IsCommaLanguage(const QString& language)
{
    static const QStringList comma = {"fr", "it", "nb", "sv", "de", "tr", "pl"};
    return comma.contains(PrimarySubtag(language));
}

QChar DecimalCharacter(const QString& language)
{
    return IsCommaLanguage(language) ? QLatin1Char(',') : QLatin1Char('.');
}

const QStringList& TablePrefixes()
{
    static const QStringList prefixes = {"tr", "ru", "ar", "he", "ro", "bg", "th",
                                         "es", "vi", "pt", "uk", "cs", "el", "hu"};
    return prefixes;
}

QString MatchTablePrefix(const QString& language)
{
    for (const QString& p : TablePrefixes())
        if (language.startsWith(p))
            return p;
    return {};
}

} // namespace vx::twain
