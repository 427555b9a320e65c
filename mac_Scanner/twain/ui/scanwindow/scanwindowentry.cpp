/*
 * Hands the TWAIN entry a factory that makes the scan window, and gives that window the callbacks
 * which start its scans. The entry works through a small wrapper, whose show and close both run
 * their work on the windows' thread, so only that thread touches the pointer to the Qt window. The
 * page and ID-card callbacks pass along the window's running flag.
 */
#include "mac_Scanner/twain/ui/scanwindow/scanwindowentry.h"

#include "mac_Scanner/twain/capability.h"
#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/idcardscan.h"
#include "mac_Scanner/twain/ui/dswindows.h"
#include "mac_Scanner/twain/ui/scanwindow/mainscanwindow.h"
#include "mac_Scanner/twain/ui/uihost.h"

#include <QPointer>

namespace vx::twain {

namespace {

// What the window hands the scan: the frame into the TWAIN image layout and
// the resolution into both TWAIN resolutions, then the data source's scan start.
MainScanDeps EntryDeps()
{
    MainScanDeps deps;
    deps.startScan = [](std::atomic<int>* running) { return StartScan(running); };
    deps.setFrame = [](const FrameInches& frame, float dpi) {
        // Starts from the current layout so that its other fields, such as the document and page
        // numbers, survive; only the frame is replaced.
        TW_IMAGELAYOUT layout = CurrentImageLayout();
        layout.Frame.Left = FloatToFIX32(frame.left);
        layout.Frame.Top = FloatToFIX32(frame.top);
        layout.Frame.Right = FloatToFIX32(frame.right);
        layout.Frame.Bottom = FloatToFIX32(frame.bottom);
        SetCurrentImageLayout(layout);
        g_xResolution = dpi;
        g_yResolution = dpi;
    };
    deps.startCardScan = [](int layout, std::function<bool()> ask, std::atomic<int>* running) {
        // The job captures layout and ask by value, so it does not depend on this callback's
        // arguments still existing when it runs.
        return StartOwnScanJob(
            [layout, ask](ScanPhaseCallback keepHostsCancel) {
                IDCardScanDeps card;
                card.askTurnOver = ask;
                card.callback = keepHostsCancel;
                IDScan(layout, card);
            },
            running);
    };
    return deps;
}

class QtMainScanWindow final : public MainScanWindow
{
public:
    ~QtMainScanWindow() override { close(); }
    void showWindow() override
    {
        RunOnWindowThread(
            [this] {
                // The window deletes itself when closed, which clears the QPointer; the next show
                // then builds a new one, while a window still open is shown again.
                if (!m_window) {
                    m_window = new VXQD7176_MainScanWindow(EntryDeps());
                    m_window->setAttribute(Qt::WA_DeleteOnClose);
                }
                m_window->showWindow();
            },
            true);
    }
    void close() override
    {
        RunOnWindowThread(
            [this] {
                if (m_window) {
                    m_window->closeByHost();
                    // If closing has already deleted the window, the QPointer is null and this
                    // delete does nothing.
                    delete m_window.data();
                }
            },
            true);
    }

private:
    QPointer<VXQD7176_MainScanWindow> m_window; // the windows' thread only
};

std::shared_ptr<MainScanWindow> MakeScanWindow()
{
    if (!PrepareDataSourceWindows())
        return nullptr; // no display: the host's enable with the window fails
    return std::make_shared<QtMainScanWindow>();
}

} // namespace

void InstallScanWindow() { SetMainScanWindowFactory(&MakeScanWindow); }

void UninstallScanWindow() { SetMainScanWindowFactory({}); }

} // namespace vx::twain
