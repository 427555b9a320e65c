// What the device object tells the host and shows the user around a scan:
// the notifications it sends, the cancel requests of its windows, and the
// windows and alerts, always asked for on the module's main thread.
#include "mac_Scanner/ica/varnixscanner.h"

namespace ica = vx::ica;
using vx::ica::PlistPtr;

namespace {

// The framework version from which hosts expect a cancel notification when
// a scan is refused.
constexpr int kCancelNotificationVersion = 1504;

} // namespace

// ---- Helpers ----

PlistPtr VarnixScanner::NewNotification(const char* type) const
{
    PlistPtr n = ica::NewDict();
    // Before the host has attached its object record the number sent is 0. The caller owns the
    // returned dictionary and adds the keys its type needs.
    ica::DictSetInt(n.get(), kICANotificationICAObjectKey,
                    m_deviceObjectInfo ? m_deviceObjectInfo->icaObject : 0);
    ica::DictSetString(n.get(), kICANotificationTypeKey, type);
    return n;
}

void VarnixScanner::SendStatusError(const std::string& subtype)
{
    PlistPtr n = NewNotification(kICANotificationTypeDeviceStatusError);
    ica::DictSetString(n.get(), kICANotificationSubtypeKey, subtype);
    ICDSendNotification(n.get());
}

// Gives 0 for any reply but a user cancel, so a different error from the host does not stop the
// scan.
int VarnixScanner::SendWaiting(plist_t notification)
{
    if (ICDSendNotificationAndWaitForReply(notification) != kICAUserCanceledErr)
        return 0;
    // Remembered besides being returned, so that code outside this call chain can tell a cancel by
    // the host from other ends.
    m_hostCancelled.store(true);
    return eScnrErr_canceled;
}

// With wait false the request may run after this function has returned, so it must not capture the
// caller's locals by reference.
void VarnixScanner::OnMain(std::function<void(ModuleWindows&)> request, bool wait)
{
    ModuleWindows* windows = m_deps.windows;
    if (!windows)
        return;
    // Holds copies of the window pointer and the request, which therefore outlive this call.
    // Without windows nothing is queued at all.
    auto task = [windows, request] { request(*windows); };
    // Without a running framework (a device object used on its own) there
    // is no other thread to hand it to.
    if (!ICDPerformOnMainThread(task, wait))
        task();
}

std::string VarnixScanner::Localized(const char* key)
{
    // Without windows there is no string table to ask, and the key itself stands in for the text.
    return m_deps.windows ? m_deps.windows->LocalizedString(key) : std::string(key);
}

int VarnixScanner::Percent(std::uint32_t rows) const
{
    // The target height is 0 while it is not known; progress then stays at 0 and the division is
    // avoided.
    if (m_pushAndMergeTargetImageHeight == 0)
        return 0;
    // Widened to 64 bits first, since rows * 100 overflows 32 bits above 42,949,672 rows. The
    // result is rounded down: 3299 of 3300 rows give 99.
    return int(std::uint64_t(rows) * 100 / m_pushAndMergeTargetImageHeight);
}

// ---- Status notifications ----

void VarnixScanner::scannerBusyMsg() { SendStatusError("kICAErrStrScannerBusyErr"); }
void VarnixScanner::feederJamMsg() { SendStatusError("kICAErrStrDFPaperErr"); }
void VarnixScanner::feederNoPaperMsg() { SendStatusError("kICAErrStrDFEmptyErr"); }
void VarnixScanner::showIcaMsg(const std::string& text) { SendStatusError(text); }

// Sends the translated text as the subtype and the untranslated key beside it, so a receiver can
// recognise the message in any language.
void VarnixScanner::ShowIcaMsgKey(const char* key)
{
    PlistPtr n = NewNotification(kICANotificationTypeDeviceStatusError);
    ica::DictSetString(n.get(), kICANotificationSubtypeKey, Localized(key));
    ica::DictSetString(n.get(), kVXNotificationStatusKey, key);
    ICDSendNotification(n.get());
}

void VarnixScanner::communitionTimeOutMsg()
{
    // The host is told first, while the module still runs. After this call m_currentProtocol is
    // null and the module is ending, so a caller must not go on using the device.
    SendStatusError("kICAErrStrScannerComErr");
    closeDevice();
    ICDTerminateApplication();
}

void VarnixScanner::showScanCanceldMsg()
{
    PlistPtr n = NewNotification(kICANotificationTypeTransactionCanceled);
    ICDSendNotification(n.get());
}

void VarnixScanner::sendCancelNotificationAboveMacOS_10_12()
{
    // The limit is inclusive: version 1504 gets the notification, 1503 does not.
    if (m_deps.frameworkVersion >= kCancelNotificationVersion)
        showScanCanceldMsg();
}

// ---- Cancel requests ----

void VarnixScanner::cancelScaning() { mvStopScan(m_currentProtocol.get()); }

void VarnixScanner::cancelScaningBySendingMessage() { mvCancelScanJob(m_currentProtocol.get()); }

// ---- Windows and alerts ----

void VarnixScanner::showPanelScanWindow()
{
    // Waiting keeps this object in place until the request that captured it has run.
    OnMain([this](ModuleWindows& w) { w.ShowProgressWindow(this); }, true);
}

void VarnixScanner::closeWindow()
{
    OnMain([](ModuleWindows& w) { w.CloseProgressWindow(); }, true);
}

void VarnixScanner::updateProgressWindow()
{
    // Computed on the calling thread, so the main thread gets a plain number and does not read the
    // row counter while a scan moves it.
    const int percent = Percent(m_dataStartRow);
    OnMain([percent](ModuleWindows& w) { w.SetProgress(percent); }, true);
}

void VarnixScanner::showMergeScanWindow()
{
    OnMain([this](ModuleWindows& w) { w.ShowMergeWindow(this); }, true);
}

void VarnixScanner::mergeScanCloseWindow()
{
    OnMain([](ModuleWindows& w) { w.CloseMergeWindow(); }, true);
}

void VarnixScanner::mergeScanUpdateProgressWindow()
{
    const int percent = Percent(m_dataStartRow);
    OnMain([percent](ModuleWindows& w) { w.SetMergeProgress(percent); }, true);
}

void VarnixScanner::mergeScanUpdatePageNum()
{
    // The page being scanned is not in the array yet: with two stored pages this shows page 3.
    const int page = int(m_mergeScanImagePathArray.size()) + 1;
    OnMain([page](ModuleWindows& w) { w.SetMergePage(page); }, true);
}

void VarnixScanner::showManualDuplexTipsWindow()
{
    OnMain([](ModuleWindows& w) { w.ShowManualDuplexTips(); }, true);
}

void VarnixScanner::closeManualDuplexTipsWindow()
{
    OnMain([](ModuleWindows& w) { w.CloseManualDuplexTips(); }, true);
}

void VarnixScanner::disablePanelScanCancel()
{
    // Read once here, so the choice between the two windows is fixed before the request reaches
    // the main thread.
    const bool merge = m_isPanelScanShouldMerge.load();
    OnMain(
        [merge](ModuleWindows& w) {
            if (merge)
                w.DisableMergeCancel();
            else
                w.DisableProgressCancel();
        },
        true);
}

void VarnixScanner::showScanBeDisable()
{
    Log(std::string("alert: ") + kAlertScanBeDisable);
    // Not waited for: the scan can finish and report its result without depending on when the main
    // thread shows the alert. The other alerts queued with false work the same way.
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertScanBeDisable); }, false);
}

void VarnixScanner::showDuplexNotSupport60dpi() { Alert(kAlertDuplex600); }

void VarnixScanner::showADFJamPanel()
{
    Log(std::string("alert: ") + kAlertAdfJam);
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertAdfJam); }, false);
}

void VarnixScanner::showADFCoverOpenPanel()
{
    Log(std::string("alert: ") + kAlertAdfCoverOpen);
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertAdfCoverOpen); }, false);
}

void VarnixScanner::showNoEnoughSpacePanel()
{
    Log(std::string("alert: ") + kAlertNoEnoughSpace);
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertNoEnoughSpace); }, false);
}

void VarnixScanner::showNotFindDestinationPanel()
{
    Log(std::string("alert: ") + kAlertNotFindDestination);
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertNotFindDestination); }, false);
}

void VarnixScanner::showNotConnectPanel()
{
    Log(std::string("alert: ") + kAlertUnconnect);
    OnMain([](ModuleWindows& w) { w.ShowAlert(kAlertUnconnect); }, false);
}
