// What the windows and formatters take from outside: the interface language
// and the texts. By default the process-wide ones (the first preferred
// language, the shared localiser and the data source's texts); the tests
// hand in their own to show one window in several languages.
#pragma once

#include "mac_Scanner/twain/ui/mainwindowlocalize.h"
#include "mac_Scanner/twain/ui/textlookup.h"

#include <QString>

#include <memory>

namespace vx::twain {

struct TextEnv
{
    QString language;                                   // the first preferred language
    const VXQD7176_MainWindowLocalize* texts = nullptr; // the shared localiser when null
    std::shared_ptr<const TextLookup> lookup;           // no tables when null

    static TextEnv current();
    QChar decimal() const;
    bool rightToLeft() const;
    const VXQD7176_MainWindowLocalize& localize() const;
    const TextLookup& strings() const;
};

} // namespace vx::twain
