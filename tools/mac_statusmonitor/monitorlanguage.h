// The status monitor's side of the tools' language classes: its variant of
// moving a language to the front of "AppleLanguages", choosing and attaching
// the interface language before a status is shown, and the texts of the
// monitor's own string table for the status engine.
#pragma once

#include "tools/foundation/BaseClass/language.h"
#include "tools/mac_statusmonitor/printerwatcher.h"
#include "tools/mac_statusmonitor/vxapp.h"

#include <QSettings>

namespace vx::statusmonitor {

// Moves the first entry that equals `code` or contains it anywhere to the
// front of "AppleLanguages" (else inserts `code` there), writes the list and
// answers it; an empty code writes nothing. (The shared classes take an entry
// that begins with the code.)
QStringList MonitorSetAppLanguage(const vx::foundation::LanguageBundle& bundle, QSettings* settings,
                                  const QString& code);

// Chooses the language afresh (VXApp::appLanguage), records it and attaches
// its folder; answers the language. The status window calls this every time
// it shows a status.
std::string ApplyMonitorLanguage(VXApp& app, vx::foundation::LanguageBundle& bundle);

// The engine's lookup of the monitor's own texts ("powerOffTitle",
// "powerOffConfirm", "购买耗材"): the attached language's text, or nothing
// when the table has none.
Localize MonitorLocalize(const vx::foundation::LanguageBundle& bundle);

} // namespace vx::statusmonitor
