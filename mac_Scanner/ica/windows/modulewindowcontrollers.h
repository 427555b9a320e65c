// The Image Capture module's three windows, which the panel-scan program
// shows too: the progress window of a panel scan, the merge-scan window with
// its page counter, and the tips window of a manual-duplex job. Each is made
// from its own Designer form, shows its model and forwards the user's
// actions; they live on the thread of the application's windows.
//
// As each window is made, the text controls (and the Cancel button) get
// "Times New Roman" at 14 points when the first preferred language is "ru",
// "tr" or "pt-BR", and Arabic and Hebrew lay it out from the right.
#pragma once

#include <QDialog>

#include <memory>

#include "mac_Scanner/ica/windows/progressmodel.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class ProgressWindowController;
class MergeScanWindowController;
class ManualDuplexWindowController;
} // namespace Ui

namespace vx::icawindows {

// What the two progress windows share: a model shown in a percentage text, a
// progress indicator and a Cancel button. The close box is a Cancel.
class ScanProgressWindow : public QDialog
{
    Q_OBJECT

public:
    ScanProgressModel& model() { return m_model; }
    QLabel* percentTextField() const { return m_percent; }
    QProgressBar* progressIndicator() const { return m_indicator; }
    QPushButton* cancelButton() const { return m_cancel; }

    // Places the window at the middle of the main screen, brings it to the
    // front and makes it the key window.
    void showWindow();
    // Closes the window for good (the close box only asks for a cancel).
    void closeWindow();

    // The controller methods the owner sends.
    void setDoubleValue(double percent) { m_model.setDoubleValue(percent); }
    void cancleScan() { m_model.cancleScan(); }
    void disableCancelButton() { m_model.disableCancelButton(); }

protected:
    ScanProgressWindow(ScanProgressModel::Kind kind, const ModuleTexts& texts, QWidget* parent);
    // Called by the subclasses once their form is set up.
    void Bind(QLabel* percent, QProgressBar* indicator, QPushButton* cancel, QLabel* page);
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape: the same as the close box

private:
    void Show();

    ScanProgressModel m_model;
    QLabel* m_percent = nullptr;
    QProgressBar* m_indicator = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_page = nullptr;
    bool m_closing = false;
};

class ProgressWindowController : public ScanProgressWindow
{
    Q_OBJECT

public:
    explicit ProgressWindowController(const ModuleTexts& texts = ModuleTexts(),
                                      QWidget* parent = nullptr);
    ~ProgressWindowController() override;

private:
    std::unique_ptr<Ui::ProgressWindowController> m_ui;
};

class MergeScanWindowController : public ScanProgressWindow
{
    Q_OBJECT

public:
    explicit MergeScanWindowController(const ModuleTexts& texts = ModuleTexts(),
                                       QWidget* parent = nullptr);
    ~MergeScanWindowController() override;

    QLabel* pageTextField() const;
    void setPageValue(int page) { model().setPageValue(page); }
    void setIsWaitingForNextPage(bool waiting) { model().setIsWaitingForNextPage(waiting); }

private:
    std::unique_ptr<Ui::MergeScanWindowController> m_ui;
};

// Tells the user to turn the stack over; it closes with the wait.
class ManualDuplexWindowController : public QDialog
{
    Q_OBJECT

public:
    explicit ManualDuplexWindowController(const ModuleTexts& texts = ModuleTexts(),
                                          QWidget* parent = nullptr);
    ~ManualDuplexWindowController() override;

    QLabel* manualTextField() const;
    void showWindow();
    void closeWindow();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    std::unique_ptr<Ui::ManualDuplexWindowController> m_ui;
    bool m_closing = false;
};

// The middle of the main screen for a window of that size (the screen counts
// as size 0 when there is none).
QPoint CenteredOrigin(const QSize& window);

} // namespace vx::icawindows
