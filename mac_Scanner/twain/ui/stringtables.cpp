/*
 * Picks one translation table from the user's preferred languages and answers key lookups from it.
 * ChooseLocale decides between a fixed dictionary and the platform-style match, StringTables::use
 * loads the chosen file, and both lookups go through Lookup, differing only in what a missing key
 * gives. DataSourceStrings does this once, on first use, so a help-page test set after that has no
 * effect.
 */
#include "mac_Scanner/twain/ui/stringtables.h"

#include "mac_Scanner/twain/ui/uilanguage.h"

#include <QFileInfo>

#include <mutex>

namespace vx::twain {

namespace {

// The context must equal the one the .qm files were built with; otherwise every lookup comes back
// empty and falls to its fallback.
const char kContext[] = "StringTable";

QString TablePath(const QString& root, const QString& code)
{
    return root + QLatin1Char('/') + code + QStringLiteral("/StringTable.qm");
}

std::mutex g_helpMutex; // guards g_hasHelp
std::function<bool(const QString&)> g_hasHelp;

} // namespace

LocaleChoice ChooseLocale(const QStringList& preferred,
                          const std::function<bool(const QString&)>& hasTable,
                          const std::function<bool(const QString&)>& hasHelp)
{
    const QString first = preferred.isEmpty() ? QString() : preferred.first();
    const QString prefix = MatchTablePrefix(first);
    if (prefix.isEmpty())
        return {PlatformTable(preferred, hasTable), false, QString()};
    if (hasTable(prefix) && hasHelp(prefix))
        return {prefix, true, prefix};
    // English is returned without asking hasTable; if its table is missing too, use() loads
    // nothing and the lookups give their fallbacks.
    return {QStringLiteral("en"), true, QStringLiteral("en")};
}

QString PlatformTable(const QStringList& preferred,
                      const std::function<bool(const QString&)>& hasTable)
{
    for (QString code : preferred) {
        code.replace(QLatin1Char('_'), QLatin1Char('-'));
        const QString lower = code.toLower();
        if (lower == QLatin1String("zh") || lower.startsWith(QLatin1String("zh-cn")) ||
            lower.startsWith(QLatin1String("zh-sg")))
            code = QStringLiteral("zh-Hans");
        else if (lower.startsWith(QLatin1String("zh-tw")) ||
                 lower.startsWith(QLatin1String("zh-hk")) ||
                 lower.startsWith(QLatin1String("zh-mo")))
            code = QStringLiteral("zh-Hant");
        // Drops one trailing subtag per round: "de-AT" tries "de-AT", then "de". The underscores
        // were replaced first because only hyphens are cut here.
        for (;;) {
            if (hasTable(code))
                return code;
            const qsizetype cut = code.lastIndexOf(QLatin1Char('-'));
            if (cut <= 0)
                break;
            code.truncate(cut);
        }
    }
    return QStringLiteral("en");
}

StringTables::StringTables(QString root) : m_root(std::move(root)) {}

StringTables::~StringTables() = default;

bool StringTables::hasTable(const QString& code) const
{
    // Keeps the code a single folder name under the root: a slash or a leading dot, as in "..",
    // could lead elsewhere.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.startsWith(QLatin1Char('.')))
        return false;
    return QFileInfo::exists(TablePath(m_root, code));
}

void StringTables::use(const LocaleChoice& choice)
{
    m_choice = choice;
    m_table.reset();
    if (!hasTable(choice.table))
        return;
    auto table = std::make_unique<QTranslator>();
    if (table->load(TablePath(m_root, choice.table)))
        m_table = std::move(table);
}

QString StringTables::Lookup(const QString& key) const
{
    if (!m_table || key.isEmpty())
        return {};
    const QString text = m_table->translate(kContext, key.toUtf8().constData());
    // An empty translation becomes a null string, since both callers test isNull to detect a
    // missing key.
    return text.isEmpty() ? QString() : text;
}

QString StringTables::localString(const QString& key) const
{
    const QString text = Lookup(key);
    return text.isNull() ? key : text;
}

QString StringTables::copyLocalizedString(const QString& key) const
{
    const QString text = Lookup(key);
    if (!text.isNull() || m_choice.dictionary)
        return text;
    return key;
}

void SetHelpPagesTest(std::function<bool(const QString&)> hasHelp)
{
    std::lock_guard<std::mutex> lock(g_helpMutex);
    g_hasHelp = std::move(hasHelp);
}

StringTables& DataSourceStrings()
{
    // The tables are allocated once and not deleted, so references to them stay valid while the
    // process shuts down.
    static StringTables* tables = [] {
        auto* t = new StringTables();
        std::function<bool(const QString&)> hasHelp;
        {
            // The callback is copied under the lock and called after it is released, so it may
            // itself call SetHelpPagesTest without deadlock.
            std::lock_guard<std::mutex> lock(g_helpMutex);
            hasHelp = g_hasHelp;
        }
        if (!hasHelp)
            hasHelp = [](const QString&) { return true; };
        t->use(ChooseLocale(
            PreferredLanguages(), [t](const QString& code) { return t->hasTable(code); }, hasHelp));
        return t;
    }();
    return *tables;
}

QString localString(const QString& key) { return DataSourceStrings().localString(key); }

} // namespace vx::twain
