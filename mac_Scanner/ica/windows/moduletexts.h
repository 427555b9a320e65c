// The texts and the language of the Image Capture module's windows, which
// the panel-scan program shows too. The texts are keys looked up in the
// module's string table ("Localizable", a Linguist table per language built
// into the library); a key without a text in the chosen table falls back to
// the English table, then to the key itself. Qt Core only: the module looks
// texts up without a display as well.
#pragma once

#include <QString>
#include <QStringList>

#include <memory>

class QTranslator;

namespace vx::icawindows {

// A locale name as the system gives it ("pt_BR.UTF-8", "zh_CN", "ru_RU",
// "de") in the form the module's tables are named by, as the system the
// windows were designed for names its languages: "pt-BR" and "pt-PT" keep
// their region, simplified and traditional Chinese become "zh-Hans" and
// "zh-Hant", every other language its code alone ("ru", "de"). "" for the C
// and POSIX locales and for nothing.
QString LanguageTag(const QString& locale);

// The user's preferred languages, first first: LANGUAGE (colon-separated,
// counted only with a locale other than C, as gettext has it), else the first
// of LC_ALL, LC_MESSAGES and LANG. Never empty: "en" when nothing is set.
QStringList PreferredLanguages();

// The text controls use "Times New Roman" at 14 points when the first
// preferred language is exactly "ru", "tr" or "pt-BR".
bool UsesTimesFont(const QString& firstLanguage);
// Arabic and Hebrew lay the windows out from the right.
bool IsRightToLeft(const QString& language);

class ModuleTexts
{
public:
    // The table of the first of the languages that has one (English when
    // none has).
    explicit ModuleTexts(const QStringList& languages = PreferredLanguages());

    // The text of key (the key when no table has one).
    QString text(const QString& key) const;
    // The first preferred language (it decides the font and the direction).
    const QString& language() const { return m_language; }
    // The language whose table answers.
    const QString& tableLanguage() const { return m_tableLanguage; }
    bool rightToLeft() const { return IsRightToLeft(m_tableLanguage); }

private:
    QString m_language;
    QString m_tableLanguage;
    std::shared_ptr<const QTranslator> m_table;
    std::shared_ptr<const QTranslator> m_english;
};

} // namespace vx::icawindows
