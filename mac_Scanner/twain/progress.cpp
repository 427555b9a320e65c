#include "mac_Scanner/twain/progress.h"

#include <cstdio>
#include <mutex>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"

std::atomic<int> jpegProgress{0};

namespace {

class HeadlessProgressWindow final : public ScanProgressWindow
{
public:
    void showModal() override {}
    void setProgress(int) override {}
    void setPage(int) override {}
    void close() override {}
};

// The scan thread shows and updates the window while the host's thread may
// close it (MSG_DISABLEDS), so the window and its flag sit behind one lock.
std::mutex g_progressMutex; // guards the three values below
ScanProgressWindowFactory g_factory;
std::shared_ptr<ScanProgressWindow> progressWindow;
bool progressShown = false;

// The window of a new scan, made outside the lock: a window's maker may need
// its own thread, which may be waiting for the lock itself.
std::shared_ptr<ScanProgressWindow> MakeWindow()
{
    ScanProgressWindowFactory factory;
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        factory = g_factory;
    }
    if (factory) {
        if (auto window = factory())
            return window;
    }
    return std::make_shared<HeadlessProgressWindow>();
}

// The shown window, or null.
std::shared_ptr<ScanProgressWindow> Shown()
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    return progressShown ? progressWindow : nullptr;
}

void Release(bool final100)
{
    if (!g_bIndicator.load())
        return;
    std::shared_ptr<ScanProgressWindow> window;
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        if (!progressShown || !progressWindow)
            return;
        window = std::move(progressWindow);
        progressWindow.reset();
        progressShown = false;
    }
    if (final100)
        window->setProgress(100);
    window->close();
}

} // namespace

void SetScanProgressWindowFactory(ScanProgressWindowFactory factory)
{
    std::lock_guard<std::mutex> lock(g_progressMutex);
    g_factory = std::move(factory);
}

void ShowProgressDlg(int pageNumber)
{
    if (!g_bIndicator.load())
        return;
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        if (progressShown)
            return;
    }
    std::shared_ptr<ScanProgressWindow> window = MakeWindow();
    window->canceled.store(false);
    window->pageNum.store(pageNumber);
    {
        std::lock_guard<std::mutex> lock(g_progressMutex);
        if (progressShown)
            return; // another thread showed one meanwhile
        if (progressWindow) {
            NSLogf("!!!================== %p not release ==================!!!",
                   static_cast<void*>(progressWindow.get()));
            progressWindow.reset();
        }
        progressWindow = window;
        progressShown = true;
    }
    window->showModal();
}

namespace {

// Hands one value to the shown window; answers its cancel state as it was
// before the call.
int Forward(void (ScanProgressWindow::*call)(int), int value)
{
    if (!g_bIndicator.load())
        return 0;
    const auto window = Shown();
    if (!window)
        return 0;
    const int cancelled = window->canceled.load() ? 1 : 0;
    ((*window).*call)(value);
    return cancelled;
}

} // namespace

int SetProgressDlg(int percent) { return Forward(&ScanProgressWindow::setProgress, percent); }

int SetProgressDlgPage(int page) { return Forward(&ScanProgressWindow::setPage, page); }

void DestroyProgressDlg() { Release(true); }

void CloseProgressDlg() { Release(false); }
