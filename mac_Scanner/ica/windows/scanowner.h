// The owner of a scan progress window: what the window's Cancel button (and
// its close box) asks of the program that runs the scan. The Image Capture
// module's device object and the panel-scan program are owners. Plain C++,
// so the module's non-window code can be one.
#pragma once

class ScanOwner
{
public:
    virtual ~ScanOwner() = default;
    // Stops the running scan job (the scan in progress ends as cancelled).
    virtual void cancelScaning() = 0;
    // Cancels the job while it waits between two pages of a merge scan.
    virtual void cancelScaningBySendingMessage() = 0;
};
