/*
 * Builds the about dialog from its generated form, fills in localized texts and the version, and
 * runs it centred over the scan window until it closes.
 */
#include "mac_Scanner/twain/ui/aboutcontroller.h"

#include "mac_Scanner/twain/ui/dialogrules.h"
#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "ui_aboutcontroller.h"

namespace vx::twain {

VXQD7176_AboutController::VXQD7176_AboutController(TextEnv env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_ui(std::make_unique<Ui::VXQD7176_AboutController>())
{
    m_ui->setupUi(this);
    setModal(true);
    ApplyLocalizedTexts(this, m_env.localize());
    ApplyLanguageDirection(this, m_env.language);
    // Set after the form's texts are localized, so the version is what the label ends up with.
    m_ui->versionNumber->setText(aboutVersionText());
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
}

// Defaulted here because the unique_ptr must see the complete Ui class to delete it, and the
// header only forward-declares that class.
VXQD7176_AboutController::~VXQD7176_AboutController() = default;

QLabel* VXQD7176_AboutController::versionNumber() const { return m_ui->versionNumber; }
QPushButton* VXQD7176_AboutController::okButton() const { return m_ui->okButton; }

void VXQD7176_AboutController::showModal()
{
    // Centring depends on the final size, so the dialog is fitted to its texts first.
    adjustSize();
    CenterOverScanWindow(this);
    exec();
}

} // namespace vx::twain
