// The scan progress window: the page, the percentage and a Cancel button.
// VXQD7176_ScanProgressController is the window (windows' thread only);
// ScanProgressWindow drives it from any thread the way the data source's
// progress functions need: show, set the percentage or the page (answering
// whether the user cancelled), and close, each posted to the windows' thread
// without waiting.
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
    bool canceled() const { return m_canceled->load(); }
    // The flag the window sets; ScanProgressWindow shares it with the scan thread.
    void shareCanceled(std::shared_ptr<std::atomic<bool>> flag) { m_canceled = std::move(flag); }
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
    std::shared_ptr<std::atomic<bool>> m_canceled;
    std::function<void()> m_cancelAction;
    int m_progress = 0;
    int m_pageNum = 0;
    bool m_closing = false;
};

class ScanProgressWindow
{
public:
    // cancelAction runs on the windows' thread when the user presses Cancel.
    explicit ScanProgressWindow(std::function<void()> cancelAction = {},
                                TextEnv env = TextEnv::current());
    ~ScanProgressWindow();
    ScanProgressWindow(const ScanProgressWindow&) = delete;
    ScanProgressWindow& operator=(const ScanProgressWindow&) = delete;

    // False when no window can be shown (no application): then nothing shows
    // and every call answers "not cancelled".
    bool available() const;

    // Shows a window for the page, unless one is shown.
    void show(int page);
    // Percentage or page; true when the user has cancelled.
    bool setProgress(int percent);
    bool setPage(int page);
    // Shows 100 % and closes.
    void destroy();
    // Closes without the final 100 %.
    void close();
    bool shown() const { return m_shown; }

    // The window while it exists (windows' thread only; for the tests).
    VXQD7176_ScanProgressController* window() const;

private:
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    TextEnv m_env;
    std::atomic<bool> m_shown{false};
};

} // namespace vx::twain
