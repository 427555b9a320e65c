/*
 * Runs a modal warning dialog and reduces the way it ended to 1 or 0. showWarnning moves to the
 * window thread, builds a dialog on the stack, stores the request with warnning and calls
 * showModal, which fills the widgets from that request, runs the event loop and returns m_result.
 * Only ok() sets m_result to 1, so closing the window in another way reads as 0.
 */
#include "mac_Scanner/twain/ui/warnningcontroller.h"

#include "mac_Scanner/twain/ui/dialogrules.h"
#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "ui_warnningcontroller.h"

namespace vx::twain {

VXQD7176_WarnningController_newui::VXQD7176_WarnningController_newui(TextEnv env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)),
      m_ui(std::make_unique<Ui::VXQD7176_WarnningController_newui>())
{
    // setupUi creates the buttons, so it has to run before the connections below.
    m_ui->setupUi(this);
    setModal(true);
    connect(m_ui->okButton, &QPushButton::clicked, this, &VXQD7176_WarnningController_newui::ok);
    connect(m_ui->cancelButton, &QPushButton::clicked, this,
            &VXQD7176_WarnningController_newui::cancel);
}

// Defaulted here because the header only forward-declares the generated Ui class, and unique_ptr
// needs the complete type to delete it.
VXQD7176_WarnningController_newui::~VXQD7176_WarnningController_newui() = default;

QLabel* VXQD7176_WarnningController_newui::titleText() const { return m_ui->titleText; }
QLabel* VXQD7176_WarnningController_newui::messageField() const { return m_ui->messageField; }
QLabel* VXQD7176_WarnningController_newui::warnImageView() const { return m_ui->warnImageView; }
QPushButton* VXQD7176_WarnningController_newui::okButton() const { return m_ui->okButton; }
QPushButton* VXQD7176_WarnningController_newui::cancelButton() const { return m_ui->cancelButton; }

int VXQD7176_WarnningController_newui::showWarnning(int type, const QString& title,
                                                    const QString& message)
{
    return showWarnning(type, title, message, TextEnv::current());
}

int VXQD7176_WarnningController_newui::showWarnning(int type, const QString& title,
                                                    const QString& message, const TextEnv& env)
{
    // The lambda writes this local by reference, so the call below must not return before it has
    // run; if no window runs, the answer stays 0.
    int result = 0;
    RunOnWindowThread(
        [&] {
            VXQD7176_WarnningController_newui controller(env);
            controller.warnning(type, title, message);
            result = controller.showModal();
        },
        true);
    return result;
}

void VXQD7176_WarnningController_newui::warnning(int type, const QString& title,
                                                 const QString& message)
{
    m_type = type;
    m_title = title;
    m_strContent = message;
}

void VXQD7176_WarnningController_newui::windowDidLoad()
{
    ApplyLocalizedTexts(this, m_env.localize());
    ApplyLanguageDirection(this, m_env.language);
    setWindowTitle(m_title);
    m_ui->titleText->setText(m_title);
    m_ui->titleText->setVisible(!m_title.isEmpty());
    m_ui->messageField->setText(m_strContent);
    m_ui->cancelButton->setText(m_env.strings().copyLocalizedString(QStringLiteral("Cancel")));
    m_ui->okButton->setText(m_env.strings().copyLocalizedString(QStringLiteral("OK")));
    const WarningLook look = warningLookFor(m_type);
    m_image = QPixmap(QStringLiteral(":/vx/twain/images/") + QString::fromLatin1(look.icon));
    m_ui->warnImageView->setPixmap(m_image);
    m_ui->cancelButton->setVisible(look.cancelShown);
    // Cleared for each run, so an OK from an earlier showModal on the same object isn't reported
    // again.
    m_result = 0;
}

int VXQD7176_WarnningController_newui::showModal()
{
    windowDidLoad();
    // Sized after the texts are set and Cancel is shown or hidden, and before centring, which
    // needs the final size.
    adjustSize();
    CenterOverScanWindow(this);
    exec();
    return m_result;
}

void VXQD7176_WarnningController_newui::ok()
{
    m_result = 1;
    accept();
}

void VXQD7176_WarnningController_newui::cancel() { reject(); }

} // namespace vx::twain
