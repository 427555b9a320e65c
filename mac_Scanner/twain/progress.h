// The progress window of a scan and the five plain functions through which
// the facade and the TWAIN entry drive it, from any thread. Every function
// does nothing (and answers 0, not cancelled) while CAP_INDICATORS
// (g_bIndicator) is false.
//
// A ScanProgressWindow is made per scan by the installed factory; the scan
// dialog installs one that shows its window, and until then a headless
// window stands in, which shows nothing and is never cancelled. The window
// object is shared: the functions below drop their reference when the scan
// ends, while a window may still hold one for calls queued to its thread.
#pragma once

#include <atomic>
#include <functional>
#include <memory>

class ScanProgressWindow
{
public:
    virtual ~ScanProgressWindow() = default;
    // Called on the scan's thread or the host's; a window with a thread of
    // its own hands each call over without waiting for it.
    virtual void showModal() = 0;
    virtual void setProgress(int percent) = 0;
    virtual void setPage(int page) = 0;
    virtual void close() = 0;

    std::atomic<bool> canceled{false}; // set by the window's Cancel button
    std::atomic<int> pageNum{0};
};

using ScanProgressWindowFactory = std::function<std::shared_ptr<ScanProgressWindow>()>;
// Installs the maker of progress windows; an empty one restores the headless window.
void SetScanProgressWindowFactory(ScanProgressWindowFactory factory);

// A new window (pageNum = the page, not cancelled), shown, unless one is shown.
void ShowProgressDlg(int pageNumber);
// The percentage to show; answers 1 when the user cancelled, else 0.
int SetProgressDlg(int percent);
// The page to show; answers the cancel state likewise.
int SetProgressDlgPage(int page);
// Shows 100 %, then closes and releases the window.
void DestroyProgressDlg();
// Closes and releases the window without the final 100 %.
void CloseProgressDlg();

// The invented percentage shown while JPEG data arrives (the facade's phase callback).
extern std::atomic<int> jpegProgress;
