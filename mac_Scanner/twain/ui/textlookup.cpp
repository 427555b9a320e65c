/*
 * Looks texts up by key and keeps the process-wide lookup behind a mutex. Callers get a shared
 * pointer, so a lookup they hold outlives its replacement by SetDataSourceTexts.
 */
#include "mac_Scanner/twain/ui/textlookup.h"

#include "platform/twain/stringsfile.h"

#include <mutex>

namespace vx::twain {

namespace {

std::mutex g_lookupMutex; // guards g_lookup
std::shared_ptr<const TextLookup> g_lookup;

} // namespace

std::optional<MapTextLookup> MapTextLookup::FromStringsFile(const QString& path, bool dictionary)
{
    StringTable table;
    if (!ReadStringTable(path.toStdString(), &table, nullptr))
        return std::nullopt;
    QHash<QString, QString> texts;
    for (const auto& [key, text] : table)
        texts.insert(QString::fromStdString(key), QString::fromStdString(text));
    return MapTextLookup(std::move(texts), dictionary);
}

QString MapTextLookup::localString(const QString& key) const
{
    const auto it = m_texts.constFind(key);
    // An empty text counts as missing, so a label shows its key rather than nothing.
    return it == m_texts.constEnd() || it->isEmpty() ? key : *it;
}

QString MapTextLookup::copyLocalizedString(const QString& key) const
{
    const auto it = m_texts.constFind(key);
    if (it != m_texts.constEnd() && !it->isEmpty())
        return *it;
    // A null string tells the caller that the dictionary lacks a usable text.
    return m_dictionary ? QString() : key;
}

std::shared_ptr<const TextLookup> DataSourceTexts()
{
    // One shared empty table, so the result is not null before an installation.
    static const auto none = std::make_shared<const MapTextLookup>();
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    return g_lookup ? g_lookup : none;
}

void SetDataSourceTexts(std::shared_ptr<const TextLookup> lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

} // namespace vx::twain
