/*
 * Loads the Qt translation tables (*.qm) of one language folder, looks strings up in them by table
 * name, and keeps the order of preferred languages in the settings. showLanguage replaces the
 * loaded tables, which localizedString then searches. setAppLanguage only reorders the stored list
 * and loads nothing, so changing both takes both calls. Without settings the system's languages
 * are used and nothing is stored.
 */
#include "tools/foundation/BaseClass/language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>

namespace vx::foundation {

LanguageBundle::LanguageBundle(QString resourceRoot, QSettings* settings)
    : m_root(std::move(resourceRoot)), m_settings(settings)
{
}

LanguageBundle::~LanguageBundle() { Uninstall(); }

void LanguageBundle::Uninstall()
{
    // The translators are detached before clear() destroys them. Without an application object
    // there is nothing to detach from.
    if (QCoreApplication::instance()) {
        for (auto& [name, t] : m_tables)
            QCoreApplication::removeTranslator(t.get());
    }
    m_tables.clear();
    m_attached.clear();
}

bool LanguageBundle::showLanguage(const QString& code)
{
    // The old language goes first, so a call that returns false leaves no tables loaded.
    Uninstall();
    // The code must be a plain folder name: "de" passes, "../de" does not.
    if (code.isEmpty() || code.contains(QLatin1Char('/')) || code.startsWith(QLatin1Char('.')))
        return false;
    const QDir folder(m_root + QLatin1Char('/') + code);
    if (!folder.exists())
        return false;
    const QFileInfoList tables =
        folder.entryInfoList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name);
    for (const QFileInfo& f : tables) {
        auto t = std::make_unique<QTranslator>();
        // A table that fails to load is skipped; one good table is enough for success.
        if (!t->load(f.absoluteFilePath()))
            continue;
        // Qt asks the translator installed last first, so in application-wide lookups later file
        // names win.
        if (QCoreApplication::instance())
            QCoreApplication::installTranslator(t.get());
        m_tables[f.completeBaseName()] = std::move(t);
    }
    if (m_tables.empty())
        return false;
    m_attached = code;
    return true;
}

QString LanguageBundle::localizedString(const QString& key, const QString& value,
                                        const QString& table) const
{
    const auto it = m_tables.find(table.isEmpty() ? QStringLiteral("Localizable") : table);
    if (it != m_tables.end()) {
        // The table's context is the table's own name.
        const QString text =
            it->second->translate(it->first.toUtf8().constData(), key.toUtf8().constData());
        if (!text.isEmpty())
            return text;
    }
    // With no translation the caller's value is used, and the key itself when that is empty.
    return value.isEmpty() ? key : value;
}

QStringList LanguageBundle::getCurrentLanguage() const
{
    if (m_settings && m_settings->contains(QStringLiteral("AppleLanguages")))
        return m_settings->value(QStringLiteral("AppleLanguages")).toStringList();
    return QLocale::system().uiLanguages();
}

QStringList LanguageBundle::setAppLanguage(const QString& code)
{
    QStringList languages = getCurrentLanguage();
    if (code.isEmpty())
        return languages;
    int found = -1;
    for (int i = 0; i < languages.size() && found < 0; ++i) {
        // A prefix is enough: "en" moves "en-US" to the front of "de-DE, en-US", while "fr"
        // matches neither and is added in front.
        if (languages[i] == code || languages[i].startsWith(code))
            found = i;
    }
    if (found >= 0)
        languages.move(found, 0);
    else
        languages.prepend(code);
    if (m_settings)
        m_settings->setValue(QStringLiteral("AppleLanguages"), languages);
    return languages;
}

} // namespace vx::foundation
