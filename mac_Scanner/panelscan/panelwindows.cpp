/*
 * Writes a log line for each window call, with two flags recording which window counts as shown,
 * so that a close with nothing open, or a second close, logs nothing.
 */
#include "mac_Scanner/panelscan/panelwindows.h"

// The owner is left unused, so no cancel ever starts from this class.
void LoggingPanelWindows::showMergeScanWindow(PanelScanOwner*)
{
    m_progressShown = true;
    vx::Log(m_log, vx::LogLevel::Info, "progress window: 0%, page 1 (no display)");
}

void LoggingPanelWindows::mergeScanCloseWindow()
{
    if (m_progressShown)
        vx::Log(m_log, vx::LogLevel::Info, "progress window closed");
    m_progressShown = false;
}

void LoggingPanelWindows::setProgress(double percent)
{
    // The cast matches the %d format and drops the fraction: 42.9 is logged as 42.
    vx::LogF(m_log, vx::LogLevel::Debug, "progress %d%%", int(percent));
}

void LoggingPanelWindows::setPage(int page)
{
    vx::LogF(m_log, vx::LogLevel::Info, "progress window: page %d", page);
}

void LoggingPanelWindows::setCancelEnabled(bool enabled)
{
    vx::Log(m_log, vx::LogLevel::Debug, enabled ? "cancel enabled" : "cancel disabled");
}

void LoggingPanelWindows::showManualDuplexTipsWindow()
{
    m_tipsShown = true;
    vx::Log(m_log, vx::LogLevel::Info,
            "manual duplex: turn the stack over and put it back in the feeder (no display)");
}

void LoggingPanelWindows::closeManualDuplexTipsWindow()
{
    if (m_tipsShown)
        vx::Log(m_log, vx::LogLevel::Info, "manual duplex tips closed");
    m_tipsShown = false;
}

void LoggingPanelWindows::showAlert(const std::string& key)
{
    // The key itself is logged, not a text looked up for it.
    vx::Log(m_log, vx::LogLevel::Warning,
            "alert \"" + vx::EscapeForLog(key) + "\" (no display, answered OK)");
}
