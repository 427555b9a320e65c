/*
 * Moves a language to the front of the preferred list, attaches the app's chosen language to a
 * bundle, and wraps the bundle's texts as a lookup function.
 */
#include "tools/mac_statusmonitor/monitorlanguage.h"

namespace vx::statusmonitor {

QStringList MonitorSetAppLanguage(const vx::foundation::LanguageBundle& bundle, QSettings* settings,
                                  const QString& code)
{
    QStringList languages = bundle.getCurrentLanguage();
    if (code.isEmpty())
        return languages;
    int found = -1;
    // The first match wins: "en" in {zh-Hans-CN, en-US, x-en} picks en-US, not x-en.
    for (int i = 0; i < languages.size() && found < 0; ++i) {
        if (languages[i] == code || languages[i].contains(code))
            found = i;
    }
    if (found >= 0)
        languages.move(found, 0);
    else
        languages.prepend(code);
    if (settings)
        settings->setValue(QStringLiteral("AppleLanguages"), languages);
    return languages;
}

std::string ApplyMonitorLanguage(VXApp& app, vx::foundation::LanguageBundle& bundle)
{
    const std::string language = app.appLanguage();
    app.setAppLanguage(language);
    bundle.showLanguage(QString::fromStdString(language));
    return language;
}

Localize MonitorLocalize(const vx::foundation::LanguageBundle& bundle)
{
    // Holds the bundle by reference, so the bundle must outlive the returned function.
    return [&bundle](const std::string& key) -> std::optional<std::string> {
        const QString k = QString::fromStdString(key);
        const QString text = bundle.localizedString(k);
        // A result equal to the key counts as no translation, letting the caller use its default.
        if (text == k || text.isEmpty())
            return std::nullopt;
        return text.toStdString();
    };
}

} // namespace vx::statusmonitor
