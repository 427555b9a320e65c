/*
 * Supplies the windows' language and texts, using shared or empty ones where a pointer is null.
 */
#include "mac_Scanner/twain/ui/textenv.h"

#include "mac_Scanner/twain/ui/uilanguage.h"

namespace vx::twain {

TextEnv TextEnv::current() { return {FirstLanguage(), nullptr, DataSourceTexts()}; }

QChar TextEnv::decimal() const { return DecimalCharacter(language); }

bool TextEnv::rightToLeft() const { return IsRightToLeftLanguage(language); }

const VXQD7176_MainWindowLocalize& TextEnv::localize() const
{
    return texts ? *texts : VXQD7176_MainWindowLocalize::sharedMainLocalize();
}

const TextLookup& TextEnv::strings() const
{
    // Static, so the returned reference stays valid after the call.
    static const MapTextLookup none;
    return lookup ? *lookup : none;
}

} // namespace vx::twain
