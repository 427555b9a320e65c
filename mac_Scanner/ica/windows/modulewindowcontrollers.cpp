/*
 * Puts the scan windows on screen and ties the progress windows to their model. A subclass
 * constructor sets up its form and hands the widgets to Bind, which connects the Cancel button to
 * the model and the model's changed signal to Show, so later model changes refresh the widgets.
 * The user's attempts to close a progress window become cancel requests, and those on the tips
 * window are dropped. closeWindow gets through because it sets m_closing before it closes.
 */
#include "mac_Scanner/ica/windows/modulewindowcontrollers.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

#include "ui_manualduplexwindowcontroller.h"
#include "ui_mergescanwindowcontroller.h"
#include "ui_progresswindowcontroller.h"

namespace vx::icawindows {

namespace {

constexpr int kTimesPointSize = 14;

// The language rules every window applies once it is made.
void ApplyLanguage(QWidget* window, const ModuleTexts& texts,
                   std::initializer_list<QWidget*> textControls)
{
    // The font follows the first preferred language but the direction follows the table in use, so
    // a "ru" user without a Russian table gets Times New Roman with English texts.
    if (UsesTimesFont(texts.language())) {
        for (QWidget* w : textControls) {
            if (w)
                w->setFont(QFont(QStringLiteral("Times New Roman"), kTimesPointSize));
        }
    }
    window->setLayoutDirection(texts.rightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void Present(QWidget* window)
{
    // The size must be final before the move, because the centre is computed from it.
    window->adjustSize();
    window->move(CenteredOrigin(window->size()));
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

QPoint CenteredOrigin(const QSize& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize s = screen ? screen->geometry().size() : QSize(0, 0);
    // A 400x200 window on a 1920x1080 screen goes to (760, 440); without a screen it goes to
    // (-200, -100).
    return {(s.width() - window.width()) / 2, (s.height() - window.height()) / 2};
}

// ---- ScanProgressWindow ----

ScanProgressWindow::ScanProgressWindow(ScanProgressModel::Kind kind, const ModuleTexts& texts,
                                       QWidget* parent)
    : QDialog(parent), m_model(kind, texts)
{
}

void ScanProgressWindow::Bind(QLabel* percent, QProgressBar* indicator, QPushButton* cancel,
                              QLabel* page)
{
    // The pointers are stored before the model's reset below, whose changed signal runs Show,
    // which uses them. Only page may be null.
    m_percent = percent;
    m_indicator = indicator;
    m_cancel = cancel;
    m_page = page;
    ApplyLanguage(this, m_model.texts(), {percent, cancel, page});
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancleScan(); });
    connect(&m_model, &ScanProgressModel::changed, this, &ScanProgressWindow::Show);
    m_model.reset();
    Show();
}

void ScanProgressWindow::Show()
{
    m_percent->setText(m_model.percentText());
    // The bar is held to 0..100 but the text is not: at 104 the text says 104 and the bar is given
    // 100.
    m_indicator->setValue(std::clamp(m_model.percent(), 0, 100));
    m_cancel->setText(m_model.cancelTitle());
    m_cancel->setEnabled(m_model.cancelEnabled());
    if (m_page)
        m_page->setText(m_model.pageText());
}

void ScanProgressWindow::showWindow() { Present(this); }

void ScanProgressWindow::closeWindow()
{
    // Set before close(), which delivers the close event at once; otherwise closeEvent would
    // refuse it and ask for a cancel. The flag is not cleared again, so a window shown after this
    // would no longer guard its close box.
    m_closing = true;
    close();
}

void ScanProgressWindow::closeEvent(QCloseEvent* event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // The close box asks for a cancel; the window goes with the scan.
    event->ignore();
    m_model.cancleScan();
}

void ScanProgressWindow::reject()
{
    // QDialog turns Escape into reject() rather than a close event, so the same test is needed
    // here.
    if (m_closing)
        QDialog::reject();
    else
        m_model.cancleScan();
}

// ---- The two progress windows ----

ProgressWindowController::ProgressWindowController(const ModuleTexts& texts, QWidget* parent)
    : ScanProgressWindow(ScanProgressModel::Kind::Progress, texts, parent),
      m_ui(std::make_unique<Ui::ProgressWindowController>())
{
    // setupUi creates the widgets, so it has to run before Bind receives them.
    m_ui->setupUi(this);
    Bind(m_ui->percentTextField, m_ui->progressIndicator, m_ui->cancelButton, nullptr);
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
ProgressWindowController::~ProgressWindowController() = default;

MergeScanWindowController::MergeScanWindowController(const ModuleTexts& texts, QWidget* parent)
    : ScanProgressWindow(ScanProgressModel::Kind::Merge, texts, parent),
      m_ui(std::make_unique<Ui::MergeScanWindowController>())
{
    m_ui->setupUi(this);
    Bind(m_ui->percentTextField, m_ui->progressIndicator, m_ui->cancelButton, m_ui->pageTextField);
}

MergeScanWindowController::~MergeScanWindowController() = default;

QLabel* MergeScanWindowController::pageTextField() const { return m_ui->pageTextField; }

// ---- The tips window ----

ManualDuplexWindowController::ManualDuplexWindowController(const ModuleTexts& texts,
                                                           QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::ManualDuplexWindowController>())
{
    m_ui->setupUi(this);
    ApplyLanguage(this, texts, {m_ui->manualTextField});
    m_ui->manualTextField->setText(texts.text(QStringLiteral("ManualTips")));
}

ManualDuplexWindowController::~ManualDuplexWindowController() = default;

QLabel* ManualDuplexWindowController::manualTextField() const { return m_ui->manualTextField; }

void ManualDuplexWindowController::showWindow() { Present(this); }

void ManualDuplexWindowController::closeWindow()
{
    m_closing = true;
    close();
}

void ManualDuplexWindowController::closeEvent(QCloseEvent* event)
{
    // The tips stay up for as long as the device waits for the stack.
    if (m_closing)
        event->accept();
    else
        event->ignore();
}

void ManualDuplexWindowController::reject()
{
    // Escape is simply dropped while the tips are up: this window has no model or owner to pass a
    // cancel to.
    if (m_closing)
        QDialog::reject();
}

} // namespace vx::icawindows
