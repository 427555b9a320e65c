/*
 * Turns the locale settings of the environment into language tags and looks window texts up in Qt
 * translation tables kept as resources. PreferredLanguages passes what it reads through
 * LanguageTag; ModuleTexts walks the resulting list, keeps the first table that loads and holds
 * the English one beside it. After construction the tables are only read, so copies of a
 * ModuleTexts share them.
 */
#include "mac_Scanner/ica/windows/moduletexts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTranslator>

#include <cstdlib>

namespace vx::icawindows {

namespace {

constexpr const char* kTable = "Localizable";

QString TablePath(const QString& language)
{
    return QStringLiteral(":/vx/ica/lang/%1/%2.qm").arg(language, QLatin1String(kTable));
}

std::shared_ptr<const QTranslator> LoadTable(const QString& language)
{
    // QTranslator::load tries shortened file names when the exact one is absent, so the exact path
    // is checked first.
    if (language.isEmpty() || !QFile::exists(TablePath(language)))
        return nullptr;
    auto table = std::make_shared<QTranslator>();
    if (!table->load(TablePath(language)))
        return nullptr;
    return table;
}

QString Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? QString::fromLocal8Bit(v) : QString();
}

} // namespace

QString LanguageTag(const QString& locale)
{
    QString name = locale;
    const qsizetype cut = name.indexOf(QRegularExpression(QStringLiteral("[.@]")));
    if (cut >= 0)
        name.truncate(cut);
    name.replace(QLatin1Char('_'), QLatin1Char('-'));
    // Tested after the cut, so "C.UTF-8" counts as the C locale too.
    if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX"))
        return {};
    const QStringList parts = name.split(QLatin1Char('-'));
    const QString language = parts[0].toLower();
    const QString rest = parts.size() > 1 ? parts[1] : QString();
    if (language == QLatin1String("pt") && !rest.isEmpty())
        return QStringLiteral("pt-") + rest.toUpper();
    if (language == QLatin1String("zh")) {
        // The comparison is case-sensitive: "zh_TW" gives "zh-Hant", while "zh_SG" and a bare "zh"
        // give "zh-Hans".
        const bool traditional = rest == QLatin1String("Hant") || rest == QLatin1String("TW") ||
                                 rest == QLatin1String("HK") || rest == QLatin1String("MO");
        return traditional ? QStringLiteral("zh-Hant") : QStringLiteral("zh-Hans");
    }
    return language;
}

QStringList PreferredLanguages()
{
    QString locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        locale = Env(name);
        // The first variable that is set wins even when it names C: LC_ALL=C hides LANG=de_DE.
        if (!locale.isEmpty())
            break;
    }
    QStringList tags;
    const QString language = Env("LANGUAGE");
    if (!language.isEmpty() && !LanguageTag(locale).isEmpty()) {
        for (const QString& part : language.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString tag = LanguageTag(part);
            // Regions are dropped by now, so "de_AT:de_DE:en" yields just "de" and "en".
            if (!tag.isEmpty() && !tags.contains(tag))
                tags << tag;
        }
    }
    if (tags.isEmpty() && !LanguageTag(locale).isEmpty())
        tags << LanguageTag(locale);
    if (tags.isEmpty())
        tags << QStringLiteral("en");
    return tags;
}

bool UsesTimesFont(const QString& firstLanguage)
{
    return firstLanguage == QLatin1String("ru") || firstLanguage == QLatin1String("tr") ||
           firstLanguage == QLatin1String("pt-BR");
}

// ModuleTexts passes the language of the table in use, so an Arabic user who gets the English
// table sees a left-to-right window.
bool IsRightToLeft(const QString& language)
{
    return language.startsWith(QLatin1String("ar")) || language.startsWith(QLatin1String("he"));
}

ModuleTexts::ModuleTexts(const QStringList& languages)
    : m_language(languages.isEmpty() ? QStringLiteral("en") : languages.front())
{
    for (const QString& language : languages) {
        // "pt-BR" without a table of its own takes "pt"'s, and so on.
        const QString primary = language.section(QLatin1Char('-'), 0, 0);
        for (const QString& candidate : {language, primary}) {
            if (!m_table && (m_table = LoadTable(candidate)))
                m_tableLanguage = candidate;
        }
        if (m_table)
            break;
    }
    m_english = LoadTable(QStringLiteral("en"));
    if (!m_table) {
        // The English table may be null as well; text() then returns the key.
        m_table = m_english;
        m_tableLanguage = QStringLiteral("en");
    }
}

QString ModuleTexts::text(const QString& key) const
{
    const QByteArray utf8 = key.toUtf8();
    for (const auto& table : {m_table, m_english}) {
        if (!table)
            continue;
        // An empty result means no entry, so a key whose translation is empty also moves on to the
        // English table.
        const QString found = table->translate(kTable, utf8.constData());
        if (!found.isEmpty())
            return found;
    }
    return key;
}

} // namespace vx::icawindows
