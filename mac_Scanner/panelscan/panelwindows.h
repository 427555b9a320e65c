// The windows of the panel-scan program as its controller sees them: the
// progress window of a job (percentage, page counter, Cancel), the tips
// window of a manual-duplex job and the alerts. The controller calls these
// on the main thread only. LoggingPanelWindows, the default, shows nothing
// and writes what would be shown to the log; a program with a display puts
// windows of its own in its place.
#pragma once

#include <string>

#include "platform/base/log.h"

// What the progress window's Cancel button (and its close box) asks of the
// program that runs the scan.
class PanelScanOwner
{
public:
    virtual ~PanelScanOwner() = default;
    // Stops the running job; the scan ends as cancelled.
    virtual int cancelScaning() = 0;
};

class PanelWindows
{
public:
    virtual ~PanelWindows() = default;

    // The progress window, made when there is none, at 0 percent, page 1
    // and Cancel enabled, brought to the front; its Cancel tells owner.
    virtual void showMergeScanWindow(PanelScanOwner* owner) = 0;
    // Closes and drops it (nothing when there is none).
    virtual void mergeScanCloseWindow() = 0;
    virtual void setProgress(double percent) = 0;
    virtual void setPage(int page) = 0;
    virtual void setCancelEnabled(bool enabled) = 0;

    // The tips window of a manual-duplex job: turn the stack over.
    virtual void showManualDuplexTipsWindow() = 0;
    virtual void closeManualDuplexTipsWindow() = 0;

    // A modal alert with the title " ", the text of key and one "OK"
    // button; returns when it is answered.
    virtual void showAlert(const std::string& key) = 0;
};

// No display: every window becomes a log line (progress at debug level);
// each alert is answered at once.
class LoggingPanelWindows final : public PanelWindows
{
public:
    explicit LoggingPanelWindows(vx::LogFn log) : m_log(std::move(log)) {}

    void showMergeScanWindow(PanelScanOwner* owner) override;
    void mergeScanCloseWindow() override;
    void setProgress(double percent) override;
    void setPage(int page) override;
    void setCancelEnabled(bool enabled) override;
    void showManualDuplexTipsWindow() override;
    void closeManualDuplexTipsWindow() override;
    void showAlert(const std::string& key) override;

private:
    vx::LogFn m_log;
    bool m_progressShown = false;
    bool m_tipsShown = false;
};
