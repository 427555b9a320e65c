// Texts of the .ui forms from the shared localiser, the way the windows bind
// their static texts to it: a widget names the localiser property of its
// text in the dynamic property "localizedText" (its window title in
// "localizedWindowTitle", its tool tip in "localizedToolTip"), and
// ApplyLocalizedTexts sets them all. A property without text leaves the
// widget's text empty, as a binding to a missing text would.
#pragma once

#include "mac_Scanner/twain/ui/mainwindowlocalize.h"

#include <QWidget>

namespace vx::twain {

void ApplyLocalizedTexts(QWidget* root, const VXQD7176_MainWindowLocalize& texts);

// Right-to-left for a first language beginning with "ar" or "he" (Qt mirrors
// the form's layouts), else left-to-right.
void ApplyLanguageDirection(QWidget* root, const QString& language);

} // namespace vx::twain
