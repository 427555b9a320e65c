// The shipped string tables in one language, as the build writes them for
// the bundle, for the tests of the windows and the formatters.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <memory>
#include <stdexcept>

namespace vx::twain::testing {

// The shipped table of a language ("en" is English.lproj).
inline MapTextLookup ShippedTable(const QString& code, bool dictionary)
{
    const QString folder = code == QLatin1String("en") ? QStringLiteral("English") : code;
    auto table = MapTextLookup::FromStringsFile(
        QStringLiteral(VX_TWAIN_STRINGS_DIR "/%1.lproj/StringTable.strings").arg(folder),
        dictionary);
    if (!table)
        throw std::runtime_error("no string table for " + code.toStdString());
    return *table;
}

// en and ar are served as locale dictionaries, zh-Hans by the platform's choice.
class Language
{
public:
    explicit Language(const QString& code)
        : m_lookup(std::make_shared<MapTextLookup>(
              ShippedTable(code, code != QLatin1String("zh-Hans")))),
          m_texts(std::make_unique<VXQD7176_MainWindowLocalize>(*m_lookup))
    {
        m_env = {code, m_texts.get(), m_lookup};
    }
    const TextEnv& env() const { return m_env; }
    const VXQD7176_MainWindowLocalize& texts() const { return *m_texts; }
    const TextLookup& tables() const { return *m_lookup; }

private:
    std::shared_ptr<MapTextLookup> m_lookup;
    std::unique_ptr<VXQD7176_MainWindowLocalize> m_texts;
    TextEnv m_env;
};

} // namespace vx::twain::testing
