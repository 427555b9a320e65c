// What the windows and formatters take from outside: the interface language
// and the texts. By default the process-wide ones (the first preferred
// language, the shared localiser and the data source's string tables); the
// tests hand in their own to show one window in several languages.
#pragma once

#include "mac_Scanner/twain/ui/mainwindowlocalize.h"

#include <QString>

namespace vx::twain {

struct TextEnv
{
    QString language;                                   // the first preferred language
    const VXQD7176_MainWindowLocalize* texts = nullptr; // the shared localiser when null
    const StringTables* tables = nullptr;               // DataSourceStrings() when null

    static TextEnv current();
    QChar decimal() const;
    bool rightToLeft() const;
    const VXQD7176_MainWindowLocalize& localize() const;
    const StringTables& strings() const;
};

} // namespace vx::twain
