// The module's alerts: a modal box with the title " " (one blank), the text
// of its key and a single "OK" button. It runs its own event loop and
// returns when the user has answered; OK is the only answer.
#pragma once

#include <QMessageBox>

#include "mac_Scanner/ica/windows/moduletexts.h"

namespace vx::icawindows {

class ModuleAlert : public QMessageBox
{
    Q_OBJECT

public:
    ModuleAlert(const ModuleTexts& texts, const QString& key, QWidget* parent = nullptr);
    QAbstractButton* okButton() const { return m_ok; }

private:
    QAbstractButton* m_ok = nullptr;
};

// Shows the alert of key in front of every window and waits for the answer.
void RunModuleAlert(const ModuleTexts& texts, const QString& key, QWidget* parent = nullptr);

} // namespace vx::icawindows
