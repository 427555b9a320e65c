// From the request for a scan to the pages in the host's hands: StartScan
// turns the settings object, the TWAIN frame and the resolution into the
// job's ScanSetting, checks it and starts the scan thread; the thread runs
// the job through the facade and tells the host that a transfer is ready;
// the host then reads each page by memory transfers and ends it with
// MSG_ENDXFER.
//
// Page rows leave exactly as the page files hold them (top row first, no
// header, no conversion), except black-and-white pages: their files keep a
// whole gray row per row with the bits packed at its start, and only the
// packed bytes, (width + 7) / 8 of them, are sent, described as one bit a
// pixel, 0 black.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

#include "mac_Scanner/scannermanager/scanrecords.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "platform/twain/twain.h"

// StartScan's answers besides the settings check's own codes.
constexpr int kStartScanNoDevice = -1;
constexpr int kStartScanNoDiskSpace = 3;
constexpr int kStartScanNoThread = -2; // the scan thread could not be started

// The job's ScanSetting from the settings object, the frame (inches) and the
// resolution; a3: the device scans A3 (decides the orientation field).
ScanSetting MakeScanSetting(const VXQD7176_ScanImgSetting& settings, const TW_IMAGELAYOUT& layout,
                            float xResolution, bool a3);

// Starts a scan of the current settings on the scan thread. running, when
// given, is cleared (0) when no thread was started and by the thread when it
// ends; the caller waits on it from another thread, hence an atomic. Answers 0 (started, settings
// accepted), kStartScanNoDevice, kStartScanNoDiskSpace (condition code TWCC_NODS),
// kStartScanNoThread, or the settings check's code (the thread is started all the same).
int StartScan(std::atomic<int>* running);
// The same for a scan the host asked for without the scan window: when
// such a job ends without a page, the host is asked to close the source
// (MSG_CLOSEDSREQ), since no window is left to try again from.
int StartScanWithoutWindow();

// Runs a job of the scan window's own (the ID-card scan) on the scan thread,
// as a scan runs: MSG_DISABLEDS cancels it from its first page on through
// the phase callback body receives (hand it to every scan of the job),
// MSG_CLOSEDS and a later scan wait for it to end, and running is cleared
// when it has. Answers 0, or kStartScanNoThread (running cleared, body not
// run).
int StartOwnScanJob(std::function<void(ScanPhaseCallback keepHostsCancel)> body,
                    std::atomic<int>* running);
// From such a job: the page becomes the facade's only page (the earlier
// pages' files deleted), the transfer cursors go to its start and the host
// is told a transfer is ready (state 600), all while the host is still
// enabled; false when it has left (nothing changes, the caller keeps the
// page's file).
bool DeliverOwnPage(const ScanedImageStruct& page);

// Host leaves state 5 (MSG_DISABLEDS): a running scan is cancelled (its
// pages are dropped when it ends), otherwise the last job's page files are
// deleted now. The state becomes newState under the same lock, so a scan
// that ends meanwhile never announces pages to a host that has left.
void LeaveScanState(TW_INT16 newState);
// Waits up to timeoutMs for a running scan thread to end; true when none runs.
bool WaitForScanThread(int timeoutMs);

// What starts the scan thread: false when no thread could be made. Tests put
// in one that fails; an empty one restores std::thread.
using ScanThreadStarter = std::function<bool(std::function<void()> body)>;
void SetScanThreadStarterForTesting(ScanThreadStarter starter);

// The triplets of the transfer.
TW_UINT16 DS_Image_ImageInfo(TW_UINT16 msg, TW_IMAGEINFO* info);
TW_UINT16 DS_Image_MemXfer(TW_UINT16 msg, TW_IMAGEMEMXFER* xfer);
TW_UINT16 DS_Control_PendingXfers(TW_UINT16 msg, TW_PENDINGXFERS* pending);

// Bytes of one transferred row of the page (the packed bytes of a
// black-and-white page); 0 for a page without rows.
std::uint32_t TransferBytesPerRow(const ScanedImageStruct& page);
// The most bytes one row of the coming or current job's pages can take:
// the pages' own in states 6 and 7, else the longer side of the frame at the
// current resolution and colour mode.
std::uint32_t WidestTransferRow();
