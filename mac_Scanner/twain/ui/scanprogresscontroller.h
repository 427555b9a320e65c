// The scan progress window: the page, the percentage and a Cancel button.
// It lives on the windows' thread; the data source's progress functions
// drive it from any thread through dswindows.h, and read its cancel flag
// from there.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;

namespace Ui {
class VXQD7176_ScanProgressController;
}

namespace vx::twain {

class VXQD7176_ScanProgressController : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(int progress READ progress WRITE setProgress)
    Q_PROPERTY(bool canceled READ canceled)
    Q_PROPERTY(int pageNum READ pageNum WRITE setPage)

public:
    explicit VXQD7176_ScanProgressController(TextEnv env = TextEnv::current(),
                                             QWidget* parent = nullptr);
    ~VXQD7176_ScanProgressController() override;

    // Resets cancel and progress, centres the window over the scan window
    // and shows it modal to the application; returns at once.
    void showModal();
    void setProgress(int percent);
    int progress() const { return m_progress; }
    void setPage(int page);
    int pageNum() const { return m_pageNum; }
    // Readable from any thread.
    bool canceled() const { return m_canceled.load(); }
    // What Cancel does besides setting the flag (the facade's cancelScan).
    void setCancelAction(std::function<void()> action) { m_cancelAction = std::move(action); }
    // Closes the window (the only way it closes).
    void closeWindow();

    QLabel* pageNumTextField() const;
    QLabel* progressTextLabel() const;
    QLabel* progressText() const;
    QLabel* progressTextSymbol() const;
    QProgressBar* progressIndicator() const;
    QPushButton* cancelButton() const;

public slots:
    void cancelScan();
    void reject() override; // Escape and the close box do nothing

protected:
    void keyPressEvent(QKeyEvent* event) override; // no key closes or cancels
    void closeEvent(QCloseEvent* event) override;

private:
    void windowDidLoad();

    TextEnv m_env;
    std::unique_ptr<Ui::VXQD7176_ScanProgressController> m_ui;
    std::atomic<bool> m_canceled{false};
    std::function<void()> m_cancelAction;
    int m_progress = 0;
    int m_pageNum = 0;
    bool m_closing = false;
};

} // namespace vx::twain
