/*
 * Builds a warning box whose text and button title come from the module's string tables, and runs
 * it modally as a local object that is gone when the call returns.
 */
#include "mac_Scanner/ica/windows/modulealert.h"

#include <QPushButton>

namespace vx::icawindows {

ModuleAlert::ModuleAlert(const ModuleTexts& texts, const QString& key, QWidget* parent)
    : QMessageBox(parent)
{
    setObjectName(QStringLiteral("moduleAlert"));
    setWindowTitle(QStringLiteral(" "));
    setText(texts.text(key));
    setIcon(QMessageBox::Warning);
    QPushButton* ok = addButton(texts.text(QStringLiteral("OK")), QMessageBox::AcceptRole);
    m_ok = ok;
    setDefaultButton(ok);
    // Naming an escape button makes Escape and the close box answer as OK does.
    setEscapeButton(m_ok);
    setLayoutDirection(texts.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void RunModuleAlert(const ModuleTexts& texts, const QString& key, QWidget* parent)
{
    ModuleAlert alert(texts, key, parent);
    alert.setWindowModality(Qt::ApplicationModal);
    alert.raise();
    alert.activateWindow();
    alert.exec();
}

} // namespace vx::icawindows
