/*
 * Shows the progress of a scan and takes the user's request to cancel it. showModal() resets the
 * state and returns at once; setProgress() and setPage() then update the display, and cancelScan()
 * raises an atomic flag and runs the action that was set. Closing is guarded by m_closing, which
 * closeWindow() sets, so that keys and ordinary close requests leave the window open.
 */
#include "mac_Scanner/twain/ui/scanprogresscontroller.h"

#include "mac_Scanner/twain/ui/dialogrules.h"
#include "mac_Scanner/twain/ui/localizedforms.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "ui_scanprogresscontroller.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace vx::twain {

VXQD7176_ScanProgressController::VXQD7176_ScanProgressController(TextEnv env, QWidget* parent)
    : QDialog(parent), m_env(std::move(env)),
      m_ui(std::make_unique<Ui::VXQD7176_ScanProgressController>())
{
    m_ui->setupUi(this);
    // No close box: the window ends with the scan, or by Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(m_ui->cancelButton, &QPushButton::clicked, this,
            &VXQD7176_ScanProgressController::cancelScan);
    windowDidLoad();
}

VXQD7176_ScanProgressController::~VXQD7176_ScanProgressController() = default;

QLabel* VXQD7176_ScanProgressController::pageNumTextField() const { return m_ui->pageNumTextField; }
QLabel* VXQD7176_ScanProgressController::progressTextLabel() const
{
    return m_ui->progressTextLabel;
}
QLabel* VXQD7176_ScanProgressController::progressText() const { return m_ui->progressText; }
QLabel* VXQD7176_ScanProgressController::progressTextSymbol() const
{
    return m_ui->progressTextSymbol;
}
QProgressBar* VXQD7176_ScanProgressController::progressIndicator() const
{
    return m_ui->progressIndicatorText;
}
QPushButton* VXQD7176_ScanProgressController::cancelButton() const { return m_ui->cancelButton; }

void VXQD7176_ScanProgressController::windowDidLoad()
{
    ApplyLocalizedTexts(this, m_env.localize());
    // Right-to-left mirrors the percentage line: the label at the bar's
    // right end, the number and the percent sign to its left.
    ApplyLanguageDirection(this, m_env.language);
    // Runs after the texts are localized, so the page label is built from the current page number.
    setPage(m_pageNum);
}

void VXQD7176_ScanProgressController::showModal()
{
    // Cleared before the window appears, so that a cancel from an earlier scan does not count for
    // the new one.
    m_canceled.store(false);
    m_ui->cancelButton->setEnabled(true);
    setProgress(0);
    setWindowModality(Qt::ApplicationModal);
    adjustSize();
    CenterOverScanWindow(this);
    show();
}

void VXQD7176_ScanProgressController::setProgress(int percent)
{
    // The stored value and the text keep the number as given, and only the bar is limited: 120
    // reads "120" with the bar at 100.
    m_progress = percent;
    m_ui->progressText->setText(QString::number(percent));
    m_ui->progressIndicatorText->setValue(std::clamp(percent, 0, 100));
}

void VXQD7176_ScanProgressController::setPage(int page)
{
    m_pageNum = page;
    const QString text =
        progressPageText(m_env.strings().copyLocalizedString(QStringLiteral("Page")), page);
    m_ui->pageNumTextField->setText(text);
    // A null text means there is no page to show, so the label is hidden.
    m_ui->pageNumTextField->setVisible(!text.isNull());
}

void VXQD7176_ScanProgressController::cancelScan()
{
    // Set before the action runs, so that whatever the action calls already sees canceled() as
    // true.
    m_canceled.store(true);
    // The press is taken: a second one would only repeat the request.
    m_ui->cancelButton->setEnabled(false);
    if (m_cancelAction)
        m_cancelAction();
}

void VXQD7176_ScanProgressController::closeWindow()
{
    // Must be set before close(), because closeEvent() ignores the request otherwise.
    m_closing = true;
    close();
}

// QDialog also routes its own closing through reject(), so the guard is needed here as well as in
// closeEvent().
void VXQD7176_ScanProgressController::reject()
{
    if (m_closing)
        QDialog::reject();
}

// Accepting without calling the base class keeps Escape and Enter from QDialog's default handling.
void VXQD7176_ScanProgressController::keyPressEvent(QKeyEvent* event) { event->accept(); }

void VXQD7176_ScanProgressController::closeEvent(QCloseEvent* event)
{
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

} // namespace vx::twain
