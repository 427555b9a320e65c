// The panel-scan start: a panel event from the device becomes a job of its
// own, run on a thread of its own, whose events the panel-scan and merge-scan
// handlers take (panelscan.cpp, mergescan.cpp). This module's flows never
// start one: its lock always succeeds, so the panel watch is never started.
#include "mac_Scanner/ica/varnixscanner.h"

#include <cstdio>
#include <cstring>

#include "mac_Scanner/ica/pagefiles.h"
#include "platform/base/guard.h"

namespace ica = vx::ica;

namespace {

constexpr int kPanelLockKind = 3;

// The paper sizes of a panel event: bottom and right, hundredths of an inch.
struct PanelPaper
{
    // Bottom comes before right, the order the scan window is filled in below, so swapping the
    // fields would turn every page on its side.
    std::int32_t bottom, right;
};
// The paper byte of the packet indexes this table, so an entry's position is its code. The bound
// of 10 in startPanelScanWithData must follow the table's length.
constexpr PanelPaper kPanelPapers[] = {{1169, 827}, {827, 583},  {583, 827}, {1011, 717},
                                       {1169, 850}, {1100, 850}, {217, 354}, {1402, 850},
                                       {1300, 850}, {984, 693},  {582, 413}};
constexpr PanelPaper kPanelPaperOther = {1169, 850};
constexpr std::int32_t kPanelResolutions[] = {75, 150, 300, 600};

std::string Hex2(const std::uint8_t* bytes, std::size_t n)
{
    std::string text;
    char item[8];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(item, sizeof item, " 0x%02x", bytes[i]);
        text += item;
    }
    return text;
}

} // namespace

// ---- The panel path ----

void VarnixScanner::onPanelEvent(long length, const void* data)
{
    // Only a packet of the exact size passes, which keeps the fixed indexes used from here on in
    // range.
    if (length != long(kPushEventPacketSize) || !data)
        return;
    // The job's thread outlives this call, so it gets its own copy of the packet instead of the
    // caller's pointer.
    std::array<std::uint8_t, kPushEventPacketSize> packet{};
    std::memcpy(packet.data(), data, packet.size());
    Log(Hex2(packet.data(), packet.size()));
    const std::uint8_t fileType = packet[4], source = packet[5];
    // Manual duplex always merges, and so does a PDF from either feeder mode, whatever the panel's
    // merge byte says: source 2, file type 2, merge 0 runs as merge 1. A JPEG from the feeder
    // keeps its byte.
    if (((source == 1 || source == 3) && fileType == 2) || source == 2)
        packet[6] = 1;
    // The exchange tests and sets the flag in one step, so two events cannot both start a job. An
    // event that arrives during a job is dropped, not queued.
    if (m_isPanelScanning.exchange(true)) {
        Log("ignore pending push event.\n");
        return;
    }
    // Assigning to a std::thread that is still joinable would end the process. The flag clears
    // shortly before the old thread returns, so this wait is brief.
    if (m_panelThread.joinable())
        m_panelThread.join(); // the previous panel scan has ended: its thread is done
    m_panelThread = std::thread([this, packet] {
        vx::GuardBoundary({0, 0}, nullptr, [&] {
            startPanelScanWithData(packet);
            return 0;
        });
    });
}

void VarnixScanner::startPanelScanWithData(
    const std::array<std::uint8_t, kPushEventPacketSize>& packet)
{
    m_mergeScanImagePathArray.clear();
    m_madfFrontPathes.clear();
    m_madfBackPathes.clear();
    m_isMADFWaitStarted.store(false);
    m_terminateWhilePanel.store(false);
    m_isNotConnectPanelShowing.store(false);
    m_isFreeSizeNotEnoughWhenScanning = false;
    m_pageFailed.store(false);
    ScannerProtocol* protocol = m_currentProtocol.get();
    // A failure of the lock or of a settings call is only logged and the job goes on;
    // mvStartScan's result alone decides whether the error path runs.
    if (mvLockScanner(protocol, kPanelLockKind, 1) != 0)
        Log("mvLockScanner failed\n");
    if (mvSetScanDefaultSetting(protocol) != 0)
        Log("mvSetScanDefaultSetting failed\n");
    JobSettingParams job{};
    job.ColorType = 1;
    if (mvGetScanSetting(protocol, &job) != 0)
        Log("mvGetScanSetting failed\n");

    const std::uint8_t resolution = packet[1], color = packet[2], fileType = packet[4],
                       source = packet[5], merge = packet[6];
    // Read as signed, bytes from 0x80 up turn negative (0xff is -1) and take the fallback paper,
    // as codes above 10 do.
    const auto paperIndex = static_cast<std::int8_t>(packet[3]);
    // A code of 4 or more keeps the resolution that the settings read above left in the job.
    if (resolution < 4)
        job.Resolution = kPanelResolutions[resolution];
    // Gray and black and white both scan with ColorType 0; m_panelScanType, set further down,
    // tells them apart.
    if (color <= 2)
        job.ColorType = color == 2 ? 1 : 0;
    const PanelPaper paper =
        paperIndex >= 0 && paperIndex <= 10 ? kPanelPapers[paperIndex] : kPanelPaperOther;
    job.scan_window = {0, 0, paper.bottom, paper.right};
    // Needs the final resolution. Multiplying first keeps precision and the division drops the
    // fraction: A4 at 75 dpi gives 827 * 75 / 100 = 620 wide and 1169 * 75 / 100 = 876 high.
    m_pushAndMergeTargetImageWidth = std::uint32_t(paper.right * job.Resolution / 100);
    m_pushAndMergeTargetImageHeight = std::uint32_t(paper.bottom * job.Resolution / 100);
    switch (source) {
    case 1:
        job.flags |= kJobSourceFeeder;
        break;
    case 2:
        job.flags |= kJobSourceManualDuplex;
        m_isManualDuplexScanning.store(true);
        Log("*** manual duplex panel event\n");
        break;
    case 3:
        job.flags |= kJobSourceFeederDuplex;
        break;
    default:
        job.flags |= kJobSourceFlatbed;
        break;
    }
    if (merge == 1) {
        m_isPanelScanShouldMerge.store(true);
        Log("*** _isPanelScanShouldMerge = YES\n");
    } else if (merge == 0) {
        m_isPanelScanShouldMerge.store(false);
        Log("*** _isPanelScanShouldMerge = NO\n");
    }
    switch (fileType) {
    case 0:
        m_panelScanDocumentExtension = "tiff", m_panelScanDocumentUTI = kUTTypeTIFF;
        break;
    case 1:
        m_panelScanDocumentExtension = "jpeg", m_panelScanDocumentUTI = kUTTypeJPEG;
        break;
    case 2:
        m_panelScanDocumentExtension = "pdf", m_panelScanDocumentUTI = kUTTypePDF;
        break;
    case 3:
        // The one format whose extension and type identifier differ, so neither can be derived
        // from the other.
        m_panelScanDocumentExtension = "ofd", m_panelScanDocumentUTI = kUTTypeJPEG;
        break;
    default:
        // An unknown file type depends on the merge flag, so the flag has to be settled before
        // this switch.
        if (m_isPanelScanShouldMerge.load())
            m_panelScanDocumentExtension = "pdf", m_panelScanDocumentUTI = kUTTypePDF;
        else
            m_panelScanDocumentExtension = "tiff", m_panelScanDocumentUTI = kUTTypeTIFF;
        break;
    }
    ica::DictClear(m_panelScanImageSaverMetadata.get());
    ica::DictSetInt(m_panelScanImageSaverMetadata.get(), "DPIWidth", job.Resolution);
    ica::DictSetInt(m_panelScanImageSaverMetadata.get(), "DPIHeight", job.Resolution);
    if (color == 2) {
        m_panelScanType = 1;
        m_panelScanColorSyncMode = "scanner.reflective.RGB.positive";
    } else if (color == 1) {
        m_panelScanType = 0;
        m_panelScanColorSyncMode = "scanner.reflective.Gray.positive";
    } else if (color == 0) {
        m_panelScanType = 3;
        m_panelScanColorSyncMode = "scanner.reflective.Gray.positive";
    }
    m_panelScanDpi = job.Resolution;

    if (mvSetScanSetting(protocol, &job) != 0)
        Log("mvSetScanSetting failed\n");
    setSaveFilePath();
    mvSetBaseOutputFile(protocol, (icapages::ModuleTempFolder() + "/test.raw").c_str());
    Log("before mvStartScan\n");
    const int rc = mvStartScan(protocol);
    // Runs before the result is looked at, so the raw cache goes after a failed scan as well.
    RemoveRawCache();
    if (rc != 0) {
        Log("mvStartScan failed with err = " + std::to_string(rc) + "\n");
        mvUnlockScanner(protocol);
        if (rc == eScnrErr_notConnected) {
            Log(" eScnrErr_notConnected\n");
            m_isNotConnectPanelShowing.store(true);
        } else if (rc == eScnrErr_adfCoverOpen) {
            Log("eScnrErr_adfCoverOpen\n");
            showADFCoverOpenPanel();
        } else if (rc == eScnrErr_adfJam) {
            Log("eScnrErr_adfJam\n");
            showADFJamPanel();
        }
        if (m_isFreeSizeNotEnoughWhenScanning)
            showNoEnoughSpacePanel();
        // The window the job showed closes: a merge job's is the merge window.
        if (m_isPanelScanShouldMerge.load())
            mergeScanRespond(eScnrNotify_abort, 0, nullptr);
        else
            panelScanRespond(eScnrNotify_abort, 0, nullptr);
    }
    // Page files still listed are deleted whether the scan worked or not; one that cannot be
    // removed is logged and the rest still go.
    for (const std::string& path : m_mergeScanImagePathArray) {
        if (::unlink(path.c_str()) != 0)
            Log("cannot remove " + vx::EscapeForLog(path));
    }
    m_mergeScanImagePathArray.clear();
    m_madfFrontPathes.clear();
    m_madfBackPathes.clear();
    // Cleared only now because the abort branch above reads this flag to pick the window to close.
    m_isPanelScanShouldMerge.store(false);
    m_isManualDuplexScanning.store(false);
    // From here onPanelEvent accepts a new event, so the page lists and job flags must be reset
    // first. The new job still joins this thread before it starts.
    m_isPanelScanning.store(false);
    // A termination request noted during the job is answered only after its files and state are
    // cleaned up.
    if (m_terminateWhilePanel.load())
        ICDReplyToApplicationShouldTerminate(true);
    Log("after mvStartScan\n");
}
