// Where the windows' texts come from. The data source looks every text up
// by key in its bundle's string tables (CopyLocalizedString and localString
// of bundleutilities.h, which also chose the language); the windows reach
// those lookups through a TextLookup, so the data source installs its own
// and the tests hand in tables of their choice.
#pragma once

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace vx::twain {

class TextLookup
{
public:
    virtual ~TextLookup() = default;
    // The key's text, or the key itself when there is none.
    virtual QString localString(const QString& key) const = 0;
    // The key's text; null when a chosen language table lacks the key.
    virtual QString copyLocalizedString(const QString& key) const = 0;
};

// One table of texts by key. As a locale dictionary (dictionary true) a key
// it lacks has no text for copyLocalizedString; as the platform's
// localisation (false) it is its own text for both lookups.
class MapTextLookup : public TextLookup
{
public:
    MapTextLookup() = default;
    MapTextLookup(QHash<QString, QString> texts, bool dictionary)
        : m_texts(std::move(texts)), m_dictionary(dictionary)
    {
    }
    // A bundle string table ("key" = "text"; UTF-8); nothing when the file
    // cannot be read.
    static std::optional<MapTextLookup> FromStringsFile(const QString& path, bool dictionary);

    QString localString(const QString& key) const override;
    QString copyLocalizedString(const QString& key) const override;
    bool dictionary() const { return m_dictionary; }
    const QHash<QString, QString>& texts() const { return m_texts; }

private:
    QHash<QString, QString> m_texts;
    bool m_dictionary = false;
};

// The data source's texts: what it installed, else no tables at all (every
// key is its own text); never null. Installing replaces the lookup for texts
// looked up from then on; the shared localiser keeps what it looked up first.
std::shared_ptr<const TextLookup> DataSourceTexts();
void SetDataSourceTexts(std::shared_ptr<const TextLookup> lookup);

} // namespace vx::twain
