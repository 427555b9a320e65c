// Switching the interface language inside the running tool. The tool's
// resource folder holds one folder per language, named by the language code
// ("en", "zh-Hans", "zh-Hant"), with one Linguist table ("<Table>.qm") per
// string table; a language is available when its folder holds a table.
// LanguageBundle answers every text lookup from the one attached language
// and, while a QCoreApplication runs, installs that language's tables so
// QCoreApplication::translate and the Designer forms' retranslateUi use it too.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTranslator>

#include <map>
#include <memory>

namespace vx::foundation {

class LanguageBundle
{
public:
    // resourceRoot: the tool's resource folder (a disk path or ":/...").
    // settings: the tool's user defaults (holds "AppleLanguages"); may be null.
    LanguageBundle(QString resourceRoot, QSettings* settings);
    ~LanguageBundle();
    LanguageBundle(const LanguageBundle&) = delete;
    LanguageBundle& operator=(const LanguageBundle&) = delete;

    const QString& ResourceRoot() const { return m_root; }

    // Attaches the language folder of `code` (replacing any earlier one); an
    // empty code, or one without a folder, detaches. True when attached now.
    bool showLanguage(const QString& code);
    QString AttachedLanguage() const { return m_attached; }

    // The attached language's text for `key` in `table`; without a language
    // or without the key: `value`, or the key itself when `value` is empty.
    QString localizedString(const QString& key, const QString& value, const QString& table) const;
    QString localizedString(const QString& key,
                            const QString& table = QStringLiteral("Localizable")) const
    {
        return localizedString(key, QString(), table);
    }

    // "AppleLanguages" of the user defaults (the system's preferred languages
    // while the tool has written none).
    QStringList getCurrentLanguage() const;
    // Moves the first entry equal to or beginning with `code` to the front
    // (else inserts `code` there), writes the list and answers it; an empty
    // code writes nothing and answers the list unchanged.
    QStringList setAppLanguage(const QString& code);

private:
    void Uninstall();

    QString m_root;
    QSettings* m_settings;
    QString m_attached;
    std::map<QString, std::unique_ptr<QTranslator>> m_tables; // table name -> table
};

} // namespace vx::foundation
