/*
 * Shows a modal question built from a generated form and filled with localised texts, and turns
 * the user's choice into a bool. The two buttons end the dialog through accept and reject; ask()
 * runs it and compares the result, so closing it in another way counts as a no.
 */
#include "mac_Scanner/twain/ui/scanwindow/idcardturnover.h"

#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"

#include "ui_idcardturnover.h"

namespace vx::twain {

VXQD7176_IDCardTurnOver::VXQD7176_IDCardTurnOver(TextEnv env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)), m_ui(std::make_unique<Ui::VXQD7176_IDCardTurnOver>())
{
    m_ui->setupUi(this);
    setModal(true);
    const TextLookup& strings = m_env.strings();
    setWindowTitle(m_env.localize().label_IDCardScan());
    m_ui->messageText->setText(strings.localString(QStringLiteral("next")));
    m_ui->informativeText->setText(strings.localString(QStringLiteral("turn over the IDCard")));
    m_ui->okButton->setText(strings.localString(QStringLiteral("OK")));
    m_ui->cancelButton->setText(strings.localString(QStringLiteral("Cancel")));
    m_ui->iconView->setPixmap(QPixmap(QStringLiteral(":/vx/twain/images/tips.png")));
    ApplyLanguageDirection(this, m_env.language);
    connect(m_ui->okButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here, where the form class is complete: the header only declares it, and unique_ptr
// needs the full type to delete it.
VXQD7176_IDCardTurnOver::~VXQD7176_IDCardTurnOver() = default;

QLabel* VXQD7176_IDCardTurnOver::messageText() const { return m_ui->messageText; }
QLabel* VXQD7176_IDCardTurnOver::informativeText() const { return m_ui->informativeText; }
QPushButton* VXQD7176_IDCardTurnOver::okButton() const { return m_ui->okButton; }
QPushButton* VXQD7176_IDCardTurnOver::cancelButton() const { return m_ui->cancelButton; }

bool VXQD7176_IDCardTurnOver::ask()
{
    // The size is fitted to the texts first, so that the centring works with the final width and
    // height.
    adjustSize();
    CenterOverScanWindow(this);
    return exec() == QDialog::Accepted;
}

} // namespace vx::twain
