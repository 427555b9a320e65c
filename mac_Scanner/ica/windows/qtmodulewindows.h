// The module's windows in Qt: what the device object asks of ModuleWindows,
// shown with the window controllers of this folder. It runs on the module's
// main thread, which makes the application object the first time a window
// is needed. Without a display (a SANE frontend on a console, a server) no
// window is made: what would be shown is logged, and each alert takes its
// one answer, OK, at once, so a scan never waits for a click nobody can
// give. The texts come from the module's tables either way.
#pragma once

#include <memory>
#include <optional>

#include "mac_Scanner/ica/modulewindows.h"
#include "mac_Scanner/ica/windows/modulewindowcontrollers.h"
#include "platform/base/log.h"

namespace vx::icawindows {

class QtModuleWindows : public ModuleWindows
{
public:
    // display: whether windows may be made (default: whether the session has
    // a display to show them on, see DisplayAvailable).
    explicit QtModuleWindows(vx::LogFn log, ModuleTexts texts = ModuleTexts(),
                             std::optional<bool> display = std::nullopt);
    ~QtModuleWindows() override;

    std::string LocalizedString(const std::string& key) override;
    void ShowAlert(const std::string& key) override;
    void ShowProgressWindow(ScanOwner* owner) override;
    void CloseProgressWindow() override;
    void SetProgress(double percent) override;
    void DisableProgressCancel() override;
    void ShowMergeWindow(ScanOwner* owner) override;
    void CloseMergeWindow() override;
    void SetMergeProgress(double percent) override;
    void SetMergePage(int page) override;
    void SetMergeWaiting(bool waiting) override;
    void DisableMergeCancel() override;
    void ShowManualDuplexTips() override;
    void CloseManualDuplexTips() override;

    // Handles the windows' pending events; the module loop calls it while it
    // waits for the host, so the windows stay drawn and their buttons work.
    void ProcessEvents();
    // Whether windows are shown (false: headless).
    bool Windows();

    ProgressWindowController* progressWindow() const { return m_progress.get(); }
    MergeScanWindowController* mergeWindow() const { return m_merge.get(); }
    ManualDuplexWindowController* tipsWindow() const { return m_tips.get(); }

private:
    void Log(const std::string& line);

    vx::LogFn m_log;
    ModuleTexts m_texts;
    std::optional<bool> m_display;
    bool m_triedApplication = false;
    std::unique_ptr<ProgressWindowController> m_progress;
    std::unique_ptr<MergeScanWindowController> m_merge;
    std::unique_ptr<ManualDuplexWindowController> m_tips;
};

// Whether this session has a display windows can be shown on: a Wayland
// socket or an X display that answers (a DISPLAY naming nothing does not
// count), or a Qt platform chosen in QT_QPA_PLATFORM.
bool DisplayAvailable();

} // namespace vx::icawindows
