/*
 * Runs a modal dialog that mirrors a model and sends the user's clicks and typing back to it. Bind
 * wires both directions once, in the constructor; awakeFromNib then sets the texts, starts the
 * model and calls ShowAll, which copies the model's state onto the widgets. OK hands the work to
 * the model, whose finished signal decides whether the dialog is accepted. While that work runs
 * the model is busy, and closing or cancelling is refused.
 */
#include "mac_Scanner/twain/ui/scanwindow/portwindowcontroller.h"

#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"

#include "ui_portwindowcontroller.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QSignalBlocker>

namespace vx::twain {

VXQD7176_PortWindowController::VXQD7176_PortWindowController(TextEnv env, PortWindowDeps deps,
                                                             QWidget* parent)
    : QDialog(parent), m_env(std::move(env)),
      m_ui(std::make_unique<Ui::VXQD7176_PortWindowController>()),
      m_model(std::make_unique<VXQD7176_PortWindowModel>(std::move(deps)))
{
    m_ui->setupUi(this);
    setModal(true);
    // The widgets and the model must exist by now. Connecting before awakeFromNib lets the model's
    // first changes reach the widgets.
    Bind();
}

VXQD7176_PortWindowController::~VXQD7176_PortWindowController()
{
    // The model's threads end before the widgets they report to.
    m_model.reset();
}

void VXQD7176_PortWindowController::Bind()
{
    using M = VXQD7176_PortWindowModel;
    M* m = m_model.get();
    auto* group = new QButtonGroup(this);
    // The button ids 0, 1 and 2 double as the model's mode numbers and matrix rows, so they must
    // stay in step with selectMode.
    group->addButton(m_ui->radio_usb, 0);
    group->addButton(m_ui->radio_auto, 1);
    group->addButton(m_ui->radio_assign, 2);
    // idClicked comes from user clicks and not from setChecked, so the row handler below cannot
    // feed back into the model.
    connect(group, &QButtonGroup::idClicked, m, &M::radios_PortMode);
    connect(m, &M::matrixRowChanged, this, [group](int row) {
        if (QAbstractButton* b = group->button(row))
            b->setChecked(true);
    });
    // The enabled signals go to ShowAll rather than straight to a widget, because a control's
    // enabled state also depends on controlsEnabled.
    connect(m, &M::refreshEnabledChanged, this, &VXQD7176_PortWindowController::ShowAll);
    connect(m, &M::refreshShownChanged, m_ui->refreshButton, &QWidget::setVisible);
    connect(m, &M::popUpEnabledChanged, this, &VXQD7176_PortWindowController::ShowAll);
    connect(m, &M::popUpShownChanged, m_ui->popUpButton, &QWidget::setVisible);
    connect(m, &M::textFieldEnabledChanged, this, &VXQD7176_PortWindowController::ShowAll);
    connect(m, &M::usbPortDisplayShownChanged, m_ui->usbPortDisplay, &QWidget::setVisible);
    connect(m, &M::searchingShownChanged, m_ui->searchingLabel, &QWidget::setVisible);
    // Typed text comes back here through setText. The comparison skips the needless write, which
    // would move the cursor to the end in the middle of an edit.
    connect(m, &M::textChanged, this, [this](const QString& text) {
        if (m_ui->textField->text() != text)
            m_ui->textField->setText(text);
    });
    connect(m_ui->textField, &QLineEdit::textEdited, m, &M::setText);
    // Refilling the box changes its current index, and addItems on an empty box picks the first
    // entry. The index is therefore set again from the model, with the box's signals blocked
    // meanwhile.
    connect(m, &M::itemsChanged, this, [this, m](const QStringList& items) {
        const QSignalBlocker block(m_ui->popUpButton);
        m_ui->popUpButton->clear();
        m_ui->popUpButton->addItems(items);
        m_ui->popUpButton->setCurrentIndex(m->selectedItem());
    });
    connect(m, &M::selectedItemChanged, this, [this](int index) {
        const QSignalBlocker block(m_ui->popUpButton);
        m_ui->popUpButton->setCurrentIndex(index);
    });
    // activated reports a pick by the user, not an index set by code.
    connect(m_ui->popUpButton, qOverload<int>(&QComboBox::activated), m, &M::setSelectedItem);
    connect(m, &M::controlsEnabledChanged, this, &VXQD7176_PortWindowController::ShowAll);
    connect(m_ui->refreshButton, &QPushButton::clicked, m, &M::didClickRefreshButton);
    // The focus moves off the text field before the model reads the text.
    connect(m_ui->okButton, &QPushButton::clicked, this, [this, m] {
        m_ui->okButton->setFocus();
        m->done();
    });
    // reject is virtual, so this reaches the override below with its busy check.
    connect(m_ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    // A false value leaves the dialog open, so the user can try another choice.
    connect(m, &M::finished, this, [this](bool closeWindow) {
        if (closeWindow)
            accept();
    });
}

void VXQD7176_PortWindowController::awakeFromNib()
{
    // The general pass comes first; the setText calls below then have the last word on their
    // widgets.
    ApplyLocalizedTexts(this, m_env.localize());
    ApplyLanguageDirection(this, m_env.language);
    const TextLookup& strings = m_env.strings();
    const auto local = [&strings](const char* key) {
        return strings.localString(QString::fromUtf8(key));
    };
    m_ui->radio_usb->setText(local("USB_TO_USE"));
    m_ui->radio_auto->setText(local("NETWORK_AUTO_SEARCH"));
    m_ui->radio_assign->setText(local("MANUAL_INPUT"));
    m_ui->refreshButton->setText(local("REFRESH"));
    m_ui->okButton->setText(m_env.localize().okButtonTitle());
    m_ui->closeButton->setText(m_env.localize().cancelButtonTitle());
    m_ui->searchingLabel->setText(local("NETWORK_SEARCHING"));
    m_ui->linkScannerLabel->setText(local("Link Scanner"));
    m_ui->usbPortDisplay->setText(m_env.localize().usbPortLable());
    // The model starts browsing and applies the stored mode here. ShowAll follows to cover values
    // that did not change and so sent no signal.
    m_model->awakeFromNib();
    ShowAll();
}

void VXQD7176_PortWindowController::ShowAll()
{
    // Every control as the model has it (its signals tell only changes).
    const VXQD7176_PortWindowModel& m = *m_model;
    QAbstractButton* radios[] = {m_ui->radio_usb, m_ui->radio_auto, m_ui->radio_assign};
    // A row outside 0 to 2 leaves the radio buttons as they are and keeps the array index in
    // range.
    if (m.matrixRow() >= 0 && m.matrixRow() < 3)
        radios[m.matrixRow()]->setChecked(true);
    m_ui->refreshButton->setVisible(m.refreshShown());
    m_ui->popUpButton->setVisible(m.popUpShown());
    m_ui->usbPortDisplay->setVisible(m.usbPortDisplayShown());
    m_ui->searchingLabel->setVisible(m.searchingShown());
    if (m_ui->textField->text() != m.text())
        m_ui->textField->setText(m.text());
    // These five controls follow controlsEnabled alone, while the three below also need their own
    // mode's flag. In mode 2 the text field is on and the other two are off; during OK's work all
    // eight are off.
    const bool on = m.controlsEnabled();
    for (QWidget* w :
         {static_cast<QWidget*>(m_ui->radio_usb), static_cast<QWidget*>(m_ui->radio_auto),
          static_cast<QWidget*>(m_ui->radio_assign), static_cast<QWidget*>(m_ui->okButton),
          static_cast<QWidget*>(m_ui->closeButton)})
        w->setEnabled(on);
    m_ui->textField->setEnabled(on && m.textFieldEnabled());
    m_ui->refreshButton->setEnabled(on && m.refreshEnabled());
    m_ui->popUpButton->setEnabled(on && m.popUpEnabled());
}

bool VXQD7176_PortWindowController::showModal()
{
    // Texts and visibility are settled first, because adjustSize measures the dialog from them and
    // the centring needs the final size.
    awakeFromNib();
    adjustSize();
    CenterOverScanWindow(this);
    return exec() == QDialog::Accepted;
}

void VXQD7176_PortWindowController::closeEvent(QCloseEvent* event)
{
    if (m_model->busy()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void VXQD7176_PortWindowController::reject()
{
    // Escape and Cancel wait for OK's work like the close box.
    if (!m_model->busy())
        QDialog::reject();
}

} // namespace vx::twain
