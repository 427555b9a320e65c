// The data source's string tables: one Linguist table "StringTable.qm" per
// language folder under a root ("<root>/<code>/StringTable.qm"; the shipped
// tables are built into the library under ":/vx/twain/lang"). Texts are looked
// up by their key, the English source text or code the windows use.
//
// Two ways to serve texts, chosen once for the process:
// - a locale dictionary: the one table of the language the first preferred
//   language selected (or the English table when that language's table or
//   help pages are missing). A key it lacks gives the key (localString) or
//   no text at all (copyLocalizedString: a null QString).
// - the platform's choice: the table that best matches the preferred
//   languages, else English. A key it lacks gives the key for both lookups.
// The tables are never installed into the host's QCoreApplication: the
// windows run inside someone else's application.
#pragma once

#include <QString>
#include <QStringList>
#include <QTranslator>

#include <functional>
#include <memory>

namespace vx::twain {

struct LocaleChoice
{
    QString table;           // language folder whose table is used; "" for none
    bool dictionary = false; // true: a locale dictionary; false: the platform's choice
    QString help;            // language folder of the help pages; "" for the platform's
};

// Chooses the table for the first preferred language: a language of
// TablePrefixes() gives its own dictionary when both its table and its help
// pages exist, else the English dictionary; any other language leaves the
// choice to the platform (PlatformTable over all preferred languages).
LocaleChoice ChooseLocale(const QStringList& preferred,
                          const std::function<bool(const QString&)>& hasTable,
                          const std::function<bool(const QString&)>& hasHelp);

// The table folder for the preferred languages as a platform picks a
// localisation: the first language whose code, or the code with its trailing
// subtags dropped, names a table ("zh-CN" and "zh" read as "zh-Hans", "zh-TW"
// and "zh-HK" as "zh-Hant"); "en" when none does.
QString PlatformTable(const QStringList& preferred,
                      const std::function<bool(const QString&)>& hasTable);

class StringTables
{
public:
    static QString DefaultRoot() { return QStringLiteral(":/vx/twain/lang"); }

    explicit StringTables(QString root = DefaultRoot());
    ~StringTables();
    StringTables(const StringTables&) = delete;
    StringTables& operator=(const StringTables&) = delete;

    const QString& root() const { return m_root; }
    bool hasTable(const QString& code) const;

    // Loads the choice's table (no table at all leaves every lookup to its
    // fallback). Not thread-safe: done once before the lookups start.
    void use(const LocaleChoice& choice);
    const LocaleChoice& choice() const { return m_choice; }
    bool hasDictionary() const { return m_choice.dictionary; }

    // Lookups; thread-safe once use() has run.
    QString localString(const QString& key) const;
    QString copyLocalizedString(const QString& key) const;

private:
    QString Lookup(const QString& key) const; // null when the table lacks the key

    QString m_root;
    LocaleChoice m_choice;
    std::unique_ptr<QTranslator> m_table;
};

// The process-wide tables of the data source, chosen on first use by
// ChooseLocale over PreferredLanguages(), with help pages taken as present
// unless SetHelpPagesTest() says otherwise. The first call fixes the
// language for the life of the process.
StringTables& DataSourceStrings();
void SetHelpPagesTest(std::function<bool(const QString&)> hasHelp);

// The scan window's lookup of one key: the text, or the key when there is none.
QString localString(const QString& key);

} // namespace vx::twain
