// The module's windows as the device object sees them: the progress window
// of a panel scan, the progress window with a page counter of a merge scan,
// the tips window of a manual-duplex job and the modal alerts. The device
// object calls these on the module's main thread only; an implementation
// shows Qt windows (mac_Scanner/ica/windows) or, without a display, logs
// what it would show and takes each alert's one answer at once.
#pragma once

#include <string>

#include "mac_Scanner/ica/windows/scanowner.h"

// Keys of the alerts (and of the status texts sent to the host).
inline constexpr const char* kAlertScanBeDisable = "SCAN_BE_DISABLE_MSG";
inline constexpr const char* kAlertDuplex600 = "DUPLEX_NOT_SUPPORT_600dpi_MSG";
inline constexpr const char* kAlertAdfJam = "ADF_JAM_MSG";
inline constexpr const char* kAlertAdfCoverOpen = "ADF_COVER_OPEN_MSG";
inline constexpr const char* kAlertNoEnoughSpace = "NON_ENGOUTH_SPACE_MSG";
inline constexpr const char* kAlertNotFindDestination =
    "The destination path specified was not found.";
inline constexpr const char* kAlertUnconnect = "UNCONNECT";
inline constexpr const char* kTextMissPick = "MISS PICK";

class ModuleWindows
{
public:
    virtual ~ModuleWindows() = default;

    // The module's text of a key ("" default: the key itself when there is
    // no text).
    virtual std::string LocalizedString(const std::string& key) = 0;

    // A modal alert with the title " ", the text of key and one "OK"
    // button; returns when it is answered.
    virtual void ShowAlert(const std::string& key) = 0;

    // The panel scan's progress window: shown (made when there is none)
    // with the owner its Cancel button tells, closed and dropped.
    virtual void ShowProgressWindow(ScanOwner* owner) = 0;
    virtual void CloseProgressWindow() = 0;
    virtual void SetProgress(double percent) = 0;
    // "Waiting..." on the Cancel button, disabled, no cancel sent.
    virtual void DisableProgressCancel() = 0;

    // The merge scan's window: shown not waiting, at 0 and page 1.
    virtual void ShowMergeWindow(ScanOwner* owner) = 0;
    virtual void CloseMergeWindow() = 0;
    virtual void SetMergeProgress(double percent) = 0;
    virtual void SetMergePage(int page) = 0;
    // Between the end of one page and the start of the next.
    virtual void SetMergeWaiting(bool waiting) = 0;
    virtual void DisableMergeCancel() = 0;

    // The tips window of a manual-duplex job (turn the stack over).
    virtual void ShowManualDuplexTips() = 0;
    virtual void CloseManualDuplexTips() = 0;
};
