// The panel-scan program's windows in Qt: the Image Capture module's
// merge-scan window (percentage, page, Cancel) as the progress window of
// every job, its manual-duplex tips window and its alert, made on the main
// thread, in this program's own variant: the text controls get "Times New
// Roman" at 14 points when the first preferred language begins with "ru" or
// "tr", and for no other language.
#pragma once

#include <memory>

#include "mac_Scanner/ica/windows/modulewindowcontrollers.h"
#include "mac_Scanner/ica/windows/moduletexts.h"
#include "mac_Scanner/panelscan/panelwindows.h"
#include "platform/base/log.h"

namespace vx::panelwindows {

// Whether this program's font rule asks for Times New Roman.
bool UsesTimesFont(const QString& firstLanguage);

// The text of a key in this program's own table (the alert texts only it
// shows), else in the module's; the key itself when neither has one.
QString PanelText(const icawindows::ModuleTexts& texts, const QString& key);

class QtPanelWindows final : public PanelWindows
{
public:
    // Needs the application object; used on its thread only.
    explicit QtPanelWindows(vx::LogFn log,
                            icawindows::ModuleTexts texts = icawindows::ModuleTexts());
    ~QtPanelWindows() override;

    void showMergeScanWindow(PanelScanOwner* owner) override;
    void mergeScanCloseWindow() override;
    void setProgress(double percent) override;
    void setPage(int page) override;
    void setCancelEnabled(bool enabled) override;
    void showManualDuplexTipsWindow() override;
    void closeManualDuplexTipsWindow() override;
    void showAlert(const std::string& key) override;

    icawindows::MergeScanWindowController* mergeScanWindowController() const
    {
        return m_merge.get();
    }
    icawindows::ManualDuplexWindowController* manualDuplexWindowController() const
    {
        return m_tips.get();
    }

private:
    class Owner;

    vx::LogFn m_log;
    icawindows::ModuleTexts m_texts;
    std::unique_ptr<Owner> m_owner;
    std::unique_ptr<icawindows::MergeScanWindowController> m_merge;
    std::unique_ptr<icawindows::ManualDuplexWindowController> m_tips;
    double m_percent = 0;
    int m_page = 1;
};

} // namespace vx::panelwindows
