// CTScanner_A3: the scan job. StartScan (host's thread) starts the scan
// thread; Scan locks the device, sends the settings and runs the packet
// parser, which stores every data packet in m_DataPoolFormMFP and starts the
// data-adjustment thread at the first packet. The host reads finished pages
// from m_DataPoolToTwain with ReadScanData, asks for further feeder pages
// with GetADFStatus and may cancel at any point.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/base/winport.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/base/guard.h"

using a3wire::SCAN_DATA_HEADER_A3;

namespace {

constexpr unsigned int kReadPiece = 65536;            // bytes per stream read of packet data
constexpr std::size_t kReadBufferMin = 2u << 20;      // the read buffer's first size
constexpr std::uint32_t kMaxPacketBytes = 512u << 20; // larger packets are a device fault

} // namespace

// ---------------------------------------------------------------- start

unsigned int CTScanner_A3::StartScan()
{
    const int st = m_state.load();
    LldLog(m_log, "CTScanner_A3::StartScan, m_state: %d\n", st);
    // A call while the job runs is answered with success and starts no second thread.
    if (st == A3_State_Start || st == 2)
        return 0;
    if (st == A3_State_Stop) {
        // A stop without a recorded code still needs one, or the host would take the returned 0
        // for a started scan. A cancel becomes ERROR_Abortscanjob, anything else
        // ERROR_ParameterInvalid.
        if (m_nLastError.load() == 0) {
            if (m_bCancel.load()) {
                LldLog(m_log, "CTScanner_A3:::StartScan()::CancelScan from SW !!!!!!.\n");
                m_nLastError = lld::ERROR_Abortscanjob;
            } else {
                m_nLastError = lld::ERROR_ParameterInvalid;
            }
        }
        return m_nLastError.load();
    }
    // This refusal leaves m_state as it was, unlike the failed page buffer below, which moves it
    // to A3_State_Stop.
    if (st != A3_State_Open || !m_bParamSet) {
        m_nLastError = lld::ERROR_ParameterInvalid;
        return lld::ERROR_ParameterInvalid;
    }
    // The product is taken in 64 bits so that a long page with wide rows does not wrap in the
    // multiplication.
    const std::uint64_t pageBytes = std::uint64_t(m_inLength + 32) * (m_iLineBytesIn + 164);
    if (!m_pImageBuffer && !EnsurePageBuffer(static_cast<std::size_t>(pageBytes))) {
        LldLog(m_log, "CTScanner_A3::StartScan: m_pImageBuffer == NULL\n");
        m_state = A3_State_Stop;
        return lld::ERROR_NoEnoughMemory;
    }

    // Automatic source: the host's thread learns now whether the feeder holds
    // paper; an empty feeder makes the job a flatbed job.
    if (m_settings.Source == 0) {
        m_bLocking = true;
        // Clears m_bLocking on every way out of this block, the early error returns included.
        struct LockingMark
        {
            std::atomic<bool>& flag;
            ~LockingMark() { flag = false; }
        } mark{m_bLocking};
        // A lock taken here is kept when the checks pass: Scan locks only if LockState is 0, so
        // the scan thread carries on with it. The error returns after this point give it back.
        if (m_session.LockState() == 0) {
            const unsigned int ret = cmdLockScanner();
            if (ret != 0) {
                SetLastErrorIfNone(ret);
                m_state = A3_State_Stop;
                LldLog(m_log, "CTScanner_A3::StartScan: mvLockScanner error: %d\n",
                       static_cast<int>(ret));
                return m_nLastError.load();
            }
        }
        unsigned char base[128] = {};
        // Only type 13 builds on the settings the device holds; for the other types the block
        // under the job's values stays all zeros.
        if (m_platformType == 13) {
            const unsigned int ret = cmdGetScanSetting(base);
            if (ret != 0) {
                m_nLastError = ret;
                m_state = A3_State_Stop;
                cmdUnlockScanner();
                return ret;
            }
        }
        SCAN_JOB_SETTINGS_A3 s = SCAN_JOB_SETTINGS_A3::Decode(base);
        s.DataType = m_settings.DataType;
        s.top = m_settings.top;
        s.left = m_settings.left;
        s.bottom = m_settings.bottom;
        s.right = m_settings.right;
        s.BitsPerPixel = m_settings.BitsPerPixel;
        s.Resolution = m_settings.Resolution;
        s.ScanType = m_settings.ScanType;
        s.Source = m_settings.Source;
        s.MixedSize = m_settings.MixedSize;
        s.CompressMode = m_settings.CompressMode;
        unsigned char block[128];
        s.Encode(block, base);
        // A failed settings command does not end the job here. The paper query is skipped, the
        // source stays as it was, and the scan thread is still started.
        if (cmdSetScanSetting(block) == 0) {
            std::uint32_t paper = 0;
            unsigned int ret = (m_platformType == 11 || m_platformType == 15)
                                   ? cmdGetADFPaperStatus(&paper, 0)
                                   : cmdGetADFPaperStatus(&paper);
            // An unsupported query becomes 35 and paper status 3 becomes "no documents"; both end
            // the job. Status 4 is no error here but turns the job into a flatbed one.
            if (ret == lld::ERROR_Unsupported)
                ret = 35;
            else if (ret == 0 && paper == 3)
                ret = lld::ScanDrv_STATUS_NO_DOCS;
            if (ret != 0) {
                m_nLastError = ret;
                m_state = A3_State_Stop;
                cmdUnlockScanner();
                LldLog(m_log, "CTScanner_A3::StartScan:ADFPaperStatus (ret=%d)\n",
                       static_cast<int>(ret));
                return ret;
            }
            m_adfStatus = paper;
            if (paper == 4) {
                // The change is made in m_nScanSrc and in both pools, which have to agree.
                // m_settings.Source is not touched, so Scan still sends source 0 to the device.
                m_nScanSrc = SCANSRC_FLATBED;
                const char poolSrc = m_param.ImageMerge ? 1 : 0;
                m_DataPoolToTwain.SetScanSource(poolSrc);
                m_DataPoolFormMFP.SetScanSource(poolSrc);
            }
        }
    }

    // The state is set before the thread exists. Set afterwards, it could overwrite the
    // A3_State_Stop of a scan that had already failed.
    m_state = A3_State_Start;
    m_bCancel = false;
    m_bWaitEnd = false;
    try {
        // m_hThread must not hold an unjoined thread at this point: assigning over a joinable
        // std::thread ends the process, and the catch below would not see it.
        m_hThread = std::thread([this] { ScanThread(); });
    } catch (...) {
        LldLog(m_log, "CTScanner::StartScan  State_Stop NULL == m_hThread\n");
        m_state = A3_State_Stop;
        m_nLastError = lld::ERROR_NoEnoughMemory;
        return lld::ERROR_ParameterInvalid;
    }
    return 0;
}

// ---------------------------------------------------------------- scan thread

unsigned int CTScanner_A3::Scan()
{
    LldLog(m_log, "CTScanner_A3::Scan(): start...\n");
    // Each job counts its pages from zero. ReadScanData and GetADFStatus compare m_PageNum with
    // m_ReadPages to tell whether a page is still unread, so counts left from an earlier job would
    // mislead both.
    m_PageNum = 0;
    m_ReadPages = 0;
    m_scanPages = 0;
    m_completePages = 0;
    m_bCancel = false;
    m_bJobRunning = false;
    m_hostLineBytes = 0;
    m_bWaitEnd = false;
    m_iMannalDuplexADFWaitState = 0;

    // StartScan may already hold the lock, for an automatic source. Once the lock is held, every
    // later return of this method unlocks the device; if an exception cuts it short, ScanThread
    // does.
    if (m_session.LockState() == 0) {
        const unsigned int ret = cmdLockScanner();
        if (ret != 0) {
            SetLastErrorIfNone(ret);
            m_state = A3_State_Stop;
            return m_nLastError.load();
        }
    }
    LldLog(m_log, "isLocked  :%d\n", m_session.LockState());

    unsigned char base[128] = {};
    const unsigned char type = m_platformType;
    if (type == 11 || type == 15) {
        const unsigned int ret = cmdSetScanDefaultSetting();
        if (ret != 0) {
            // The early failures come before the pools' StartJob, so the host learns of them from
            // m_state and m_nLastError: ReadScanData finds A3_State_Stop with no page unread and
            // returns the code.
            m_nLastError = ret;
            m_state = A3_State_Stop;
            LldLog(m_log, "CTScanner_A3::Scan: mvSetScanDefaultSetting error: %d\n",
                   static_cast<int>(ret));
            cmdUnlockScanner();
            return m_nLastError.load();
        }
    } else {
        const unsigned int ret = cmdGetScanSetting(base);
        if (ret != 0) {
            m_nLastError = ret;
            m_state = A3_State_Stop;
            LldLog(m_log, "CTScanner_A3::Scan: mvGetScanSetting error: %d\n",
                   static_cast<int>(ret));
            cmdUnlockScanner();
            return m_nLastError.load();
        }
    }
    // The settings read from the device serve as the base for type 13 alone. For the others they
    // are cleared, so whatever is not copied from m_settings below starts from zero.
    if (type != 13)
        std::memset(base, 0, sizeof base);
    const SCAN_JOB_SETTINGS_A3 device = SCAN_JOB_SETTINGS_A3::Decode(base);
    SCAN_JOB_SETTINGS_A3 s = device;
    if (m_param.PanelScanFlag && (type == 13 || type == 14)) {
        if (device.SideBySide != 0) {
            // The panel's choice is written to m_settings, not to s, because the copy below would
            // overwrite it in s. The edge-erase widths are dropped along with it.
            m_settings.SideBySide = device.SideBySide;
            m_param.EdgeEraseLeft = m_param.EdgeEraseTop = 0;
            m_param.EdgeEraseRight = m_param.EdgeEraseBottom = 0;
        }
        if (type == 13)
            m_settings.DocumentType = device.DocumentType;
    }
    s.DataType = m_settings.DataType;
    s.top = m_settings.top;
    s.left = m_settings.left;
    s.bottom = m_settings.bottom;
    s.right = m_settings.right;
    s.BitsPerPixel = m_settings.BitsPerPixel;
    s.Resolution = m_settings.Resolution;
    s.ScanType = m_settings.ScanType;
    s.MediaType = m_settings.MediaType;
    s.Source = m_settings.Source;
    s.DocumentType = m_settings.DocumentType;
    s.CardScanMode = m_settings.CardScanMode;
    s.ImageMerge = m_settings.ImageMerge;
    s.CompressMode = m_settings.CompressMode;
    s.MixedSize = m_settings.MixedSize;
    s.SideBySide = m_settings.SideBySide;
    LldLog(m_log, "settings.ScanType :%d  , m_settings.ScanType:%d\n", s.ScanType,
           m_settings.ScanType);
    LldLog(m_log, "settings.Source :%d  , m_settings.Source:%d\n", s.Source, m_settings.Source);
    LldLog(m_log, "settings.Resolution :%d  , m_settings.Resolution:%d\n", s.Resolution,
           m_settings.Resolution);
    unsigned char block[128];
    s.Encode(block, base);
    // The result is kept and acted on only after both pools have started their job, so a refused
    // settings block takes the same way out as a finished scan, with EndJob and the unlock.
    const unsigned int setRet = cmdSetScanSetting(block);
    Sleep(50);

    // A cancel that came in while the settings were exchanged ends the job here, before the device
    // is told to scan and before the pools start.
    if (m_bCancel.load()) {
        m_state = A3_State_Stop;
        LldLog(m_log, "CTScanner_A3::Scan: software Abort scan, error: %d\n",
               static_cast<int>(m_nLastError.load()));
        cmdUnlockScanner();
        return m_nLastError.load();
    }

    m_DataPoolFormMFP.StartJob();
    m_DataPoolToTwain.StartJob();
    unsigned int result = 0;
    if (setRet != 0) {
        m_nLastError = setRet;
        m_state = A3_State_Stop;
        result = setRet;
    } else {
        // Runs the whole job: it returns once the packet loop has ended, not when the device has
        // merely begun.
        result = cmdStartScan();
        LldLog(m_log, "CTScanner_A3::Scan: cmdStartScan return %d\n", static_cast<int>(result));
    }
    // Tells the page side that no further page will follow. The host's pool is not ended here if
    // the data-adjustment thread was started, since that thread can still have stored pages to
    // work through.
    m_DataPoolFormMFP.EndJob();
    if (!m_dataAdjStarted.load())
        m_DataPoolToTwain.EndJob(); // no page side ran: the host's reads must still end
    const unsigned int unlockRet = cmdUnlockScanner();
    LldLog(m_log,
           "CTScanner_A3::Scan: cmdUnlockScanner return %d, m_state = %d, m_nLastError = %d\n",
           static_cast<int>(unlockRet), m_state.load(), static_cast<int>(m_nLastError.load()));
    return result;
}

// The thread bodies catch at their top: an exception (no memory, a fault of
// ours) ends the job as a failed one with its code, and both pools end so
// that neither the other thread nor the host waits for data that will not
// come. It never ends the process.
namespace {
constexpr vx::GuardCodes kThreadCodes{lld::ERROR_NoEnoughMemory, lld::ERROR_DeviceIO};
}

void CTScanner_A3::ScanThread()
{
    // The return value of Scan is dropped, so a scan that failed in the ordinary way gives 0 here
    // too, and a non-zero code means that an exception was caught.
    const int code = vx::GuardBoundary(kThreadCodes, nullptr, [this] {
        Scan();
        return 0;
    });
    if (code == 0)
        return;
    SetLastErrorIfNone(static_cast<unsigned int>(code));
    // Error code and state are set before the pools end, so a host woken by the end of its pool
    // finds a failed job and not a finished one.
    m_state = A3_State_Stop;
    LldLog(m_log, "CTScanner_A3::Scan: ended by an exception (%d)\n", code);
    m_DataPoolFormMFP.EndJob();
    if (!m_dataAdjStarted.load())
        m_DataPoolToTwain.EndJob();
    // Unlocking talks to the device and could throw again, so it gets a guard of its own; an
    // exception that left the thread body would end the process.
    vx::GuardBoundary(kThreadCodes, nullptr,
                      [this] { return static_cast<int>(cmdUnlockScanner()); });
}

void CTScanner_A3::DataAdjThread()
{
    const int code = vx::GuardBoundary(kThreadCodes, nullptr, [this] {
        DataAdj();
        return 0;
    });
    if (code == 0) {
        // ReadScanData holds most errors back until this flag is set, so it must be raised on
        // every way out of the thread and only after the last page work.
        m_dataAdjDone = true;
        return;
    }
    FailPage(static_cast<unsigned int>(code));
    LldLog(m_log, "CTScanner_A3::DataAdj: ended by an exception (%d)\n", code);
    // The scan thread can still be reading packets for pages that nobody will finish. The cancel
    // reaches it through m_bCancel, which its packet loop polls.
    vx::GuardBoundary(kThreadCodes, nullptr, [this] { return static_cast<int>(CancelScan()); });
    // The pool ends before the flag goes up, so whoever sees the page side as done does not then
    // wait on an open pool.
    m_DataPoolToTwain.EndJob();
    m_dataAdjDone = true;
}

unsigned int CTScanner_A3::SendCancelOnce(bool fromScanThread)
{
    // m_bCancelWritten goes up only when the command went out without error, so a failed write is
    // tried again at the next poll. m_bCancelSent goes up before the attempt and keeps
    // cmdReadImageData from clearing the error code in the meantime.
    if (m_bCancelWritten.load())
        return 0;
    LldLog(m_log, "CommandNoResponse( e_A3_CancelScanJob )\n");
    m_bCancelSent = true;
    const unsigned int ret = CommandNoResponse(e_A3_CancelScanJob);
    if (ret == 0)
        m_bCancelWritten = true;
    // On the scan thread the cancel's code replaces whatever was recorded before. CancelScan
    // passes false and deals with the code itself.
    if (fromScanThread)
        m_nLastError = lld::ERROR_Abortscanjob;
    return ret;
}

unsigned int CTScanner_A3::cmdStartScan()
{
    LldLog(m_log, "CTScanner_A3::cmdStartScan()\n");
    // Both marks belong to one job. Left set from the last one, m_bCancelWritten would make
    // SendCancelOnce return without sending anything.
    m_bCancelSent = false;
    m_bCancelWritten = false;
    unsigned int ret = CommandResponse(e_A3_StartScanJob);
    Sleep(100);
    m_session.SetTimeoutOnce(120);
    if (ret != 0) {
        LldLog(m_log, "ScanDevice::Scan: Error: e_A3_StartScanJob failed!\n");
        return ret;
    }
    // While this is true, CancelScan may write the cancel command itself on type 15, so it has to
    // be false again on every way out of this method.
    m_bJobRunning = true;
    const bool fbMerge = m_param.ImageMerge == 1 && m_nScanSrc.load() == SCANSRC_FLATBED;
    ret = CommandNoResponse(e_A3_RequestImageData);
    if (ret != 0) {
        LldLog(m_log, "CTScanner_A3::Scan:  send e_A3_RequestImageData fail!\n");
        m_bJobRunning = false;
        return ret;
    }

    unsigned int result = 0;
    bool pageOpen = false;
    bool mergeWait = false;
    for (;;) {
        // Sending the cancel does not leave the loop. Packets are read on until the device ends
        // the job or a read fails, so whatever it still sends is taken off the stream.
        if (m_bCancel.load() && !m_bCancelWritten.load())
            SendCancelOnce(true);
        if (mergeWait) {
            LldLog(m_log, "CTScanner_A3::Scan: FB Merge Scan Wait ....\n");
            // The pause after a page of a flatbed merge job is 30 steps of 100 ms, three seconds
            // in all, cut up so that a cancel is sent within about one step.
            for (int i = 0; i < 30; ++i) {
                Sleep(100);
                if (m_bCancel.load() && !m_bCancelWritten.load())
                    SendCancelOnce(true);
            }
            mergeWait = false;
        }
        LldLog(m_log, "Read ReadScanHeaderPacket()\n");
        SCAN_DATA_HEADER_A3 h{};
        if (ReadDataHeader(&h) != 0) {
            LldLog(m_log, "ScanDevice::Scan: ReadScanHeaderPacket failed\n");
            result = 0; // the error is in m_nLastError
            break;
        }
        // The first header starts the page side, whatever its status. m_dataAdjDone is cleared
        // before the thread exists, so a quick finish is not overwritten. m_dataAdjStarted is
        // raised only once the thread runs; if it cannot be made, the flag stays false and Scan
        // ends the host's pool itself.
        if (!m_dataAdjStarted.load()) {
            try {
                m_dataAdjDone = false;
                m_hDataAdjThread = std::thread([this] { DataAdjThread(); });
                m_dataAdjStarted = true;
            } catch (...) {
                m_nLastError = lld::ERROR_NoEnoughMemory;
                result = lld::ERROR_NoEnoughMemory;
                break;
            }
        }
        // A break inside the switch leaves only the switch; stop carries the decision to end the
        // packet loop past it.
        bool stop = false;
        switch (h.status) {
        case e_A3_Success:
        case e_A3_ImageStart:
            // Either status opens a page if none is open, so data that arrives without an
            // ImageStart still gets its page. Later packets of the same page find pageOpen set and
            // only add data.
            if (!pageOpen) {
                if (!m_DataPoolFormMFP.ResetPool()) {
                    // No page file can be made: the job fails, nothing waits.
                    SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
                    result = lld::ERROR_NoEnoughSpace;
                    stop = true;
                    break;
                }
                ++m_scanPages;
                m_ReadImageLength = 0;
                pageOpen = true;
            }
            if (h.DataLength != 0) {
                const unsigned int r = cmdReadImageData(h);
                if (r != 0) {
                    result = r;
                    stop = true;
                }
            }
            break;
        case e_A3_ImageEnd: {
            unsigned int r = 0;
            // DataLength includes the rest of the header, so an ImageEnd brings image bytes only
            // when it is greater than that tail. If no page is open then, this packet is a whole
            // page by itself and opens one first.
            if (h.DataLength > a3wire::kDataHeaderTail) {
                if (!pageOpen) {
                    if (!m_DataPoolFormMFP.ResetPool()) {
                        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
                        result = lld::ERROR_NoEnoughSpace;
                        stop = true;
                        break;
                    }
                    ++m_scanPages;
                    m_ReadImageLength = 0;
                    pageOpen = true;
                }
                r = cmdReadImageData(h);
            }
            // A record with no bytes but a row count is what NoteReportedHeight takes as the
            // page's height: 1500 rows here give a height of 1500. It must be put before EndData
            // to belong to this page. Its fixed type 14 does not turn a raw page into JPEG,
            // because the first record has already decided the kind.
            if (m_param.MixedSize || (m_param.PanelScanFlag && m_platformType == 13)) {
                A3ChunkRecord end{};
                end.DataType = 14;
                end.NumberOfRows = h.NumberOfRows;
                end.PixelsPerRow = h.PixelsPerRow;
                end.row = h.row;
                end.BytesPerPixelPerColor = h.BytesPerPixelPerColor;
                end.resolution = static_cast<std::uint32_t>(m_nRes);
                end.bytes = 0;
                end.DuplexSide = h.DuplexSide;
                unsigned int written = 0;
                m_DataPoolFormMFP.Put(&end, sizeof end, &written);
            }
            if (pageOpen)
                m_DataPoolFormMFP.EndData();
            // Whole in the pool: the page side delivers it whatever happens next.
            if (pageOpen && r == 0)
                ++m_completePages;
            pageOpen = false;
            // The pause is only noted here and takes place at the top of the loop, after the page
            // has been closed, so the page side can work on the page meanwhile.
            mergeWait = fbMerge;
            if (r != 0) {
                result = r;
                stop = true;
            }
            break;
        }
        case e_A3_MunualDuplexWaitStart:
            // The marker lets GetADFStatus report the wait to a host that polls, next to the
            // callback for one that registered it.
            m_manualDuplexMarker = lld::ERROR_ManualDuplexWait;
            m_bManualDuplexJob = true;
            // The wait state runs from 0 (none) to 1 (wait seen), 2 (start callback made) and 3
            // (end callback due). It returns to 0 only after the packet loop, so a repeated wait
            // packet does not call the host again in the same job.
            if (m_iMannalDuplexADFWaitState.load() == 0) {
                m_iMannalDuplexADFWaitState = 1;
                if (m_ScanCallBackFun != nullptr) {
                    m_clock->SleepMs(1500);
                    LldLog(m_log, "Scan parser: calling HandleStartMannalDuplexWait\n");
                    m_ScanCallBackFun(m_pCallBackUser, MANUAL_DUPLEX_WAIT_START, 0, nullptr);
                    m_iMannalDuplexADFWaitState = 2;
                }
            }
            break;
        case e_A3_MunualDuplexWaitEnd:
            m_manualDuplexMarker = 0;
            // State 2 shows that the host was told of the start, so it is owed the end. m_bWaitEnd
            // goes up before the callback, so a read that the host makes from inside it no longer
            // sees the wait as open.
            if (m_iMannalDuplexADFWaitState.load() == 2) {
                m_bWaitEnd = true;
                if (m_ScanCallBackFun != nullptr) {
                    m_iMannalDuplexADFWaitState = 3;
                    LldLog(m_log, "Scan parser: calling HandleEndMannalDuplexWait\n");
                    m_ScanCallBackFun(m_pCallBackUser, MANUAL_DUPLEX_WAIT_END, 0, nullptr);
                }
            } else {
                // Without a callback nobody was told to turn the stack; the
                // pages after this packet are still the back sides.
                m_bWaitEnd = true;
            }
            break;
        // No new request is sent: the loop waits 100 ms and reads the next header.
        case e_A3_NotReady:
            Sleep(100);
            break;
        case e_A3_AbortJob: {
            m_nLastError = lld::ERROR_JobEndedByDevice;
            m_bJobRunning = false;
            result = lld::ERROR_JobEndedByDevice;
            // On type 14 four header fields form one number, the lowest bits first. DataType 3
            // with the others zero gives reason 3, and kReason[3] is 7. Reasons outside 1 to 8
            // become 15, which also keeps the index inside the table.
            if (m_platformType == 14) {
                static const unsigned char kReason[9] = {15, 6, 22, 7, 8, 33, 2, 15, 5};
                const std::uint32_t reason =
                    static_cast<std::uint32_t>(h.DataType) |
                    (static_cast<std::uint32_t>(h.DuplexSide) << 8) |
                    (static_cast<std::uint32_t>(h.BytesPerPixelPerColor) << 16) |
                    (static_cast<std::uint32_t>(h.reserved) << 24);
                result = reason >= 1 && reason <= 8 ? kReason[reason] : 15;
                m_nLastError = result;
                LldLog(m_log, "Scan parser received dataHdr: 0x%x, 0x%x, 0x%x, 0x%x\n", h.cookie,
                       h.direction | (h.status << 16), h.DataLength, reason);
            }
            stop = true;
            break;
        }
        case e_A3_ScanEnd:
            result = 0;
            // After a cancel an open page is to be expected, so it adds no error of its own.
            if (pageOpen && !m_bCancel.load()) {
                // The job ended inside a page (no ImageEnd): the page is not
                // whole and is reported, not padded out and delivered.
                LldLog(m_log, "CTScanner_A3::Scan: ScanEnd inside a page\n");
                SetLastErrorIfNone(lld::ERROR_JobEndedByDevice);
                result = lld::ERROR_JobEndedByDevice;
            }
            stop = true;
            break;
        default:
            LldLog(m_log, "ScanDevice::Scan: Invalid response: , response = %u\n", h.status);
            result = DevStatusToLLDErr(h.status);
            m_nLastError = result;
            stop = true;
            break;
        }
        if (stop)
            break;
    }

    // A page the device left open still ends, so the page side is not kept waiting.
    if (pageOpen)
        m_DataPoolFormMFP.EndData();
    // State 2 at this point means that the host was told of the wait but no end packet followed.
    // It still gets the matching end callback, so it does not go on waiting for the stack to be
    // turned.
    if (m_iMannalDuplexADFWaitState.load() == 2 && m_ScanCallBackFun != nullptr)
        m_ScanCallBackFun(m_pCallBackUser, MANUAL_DUPLEX_WAIT_END, 0, nullptr);
    m_iMannalDuplexADFWaitState = 0;
    m_manualDuplexMarker = 0;
    m_bJobRunning = false;
    m_session.SetTimeoutOnce(30);
    // Sent after failed jobs as well once the packet loop was entered; its own outcome does not
    // replace the job's result.
    cmdEndScanJob();
    return result;
}

unsigned int CTScanner_A3::cmdReadImageData(const SCAN_DATA_HEADER_A3& h)
{
    // The packet's bytes are still read after a cancel. Left in the stream, they would be taken
    // for the next header.
    if (m_bCancel.load() && !m_bCancelWritten.load())
        SendCancelOnce(true);
    std::uint32_t length = 0;
    if (h.DataLength >= a3wire::kDataHeaderTail) {
        // A packet never holds more than the job's page could: twice the
        // page's bytes at the job's size and depth (and 1 MiB at least, for
        // a JPEG stream of a small window), so a header cannot make the host
        // commit memory the job does not need.
        const std::uint32_t limit = static_cast<std::uint32_t>(
            std::clamp<std::uint64_t>(2 * m_inPageBytes, std::uint64_t(1) << 20, kMaxPacketBytes));
        // For a page of 200 KB the limit is 1 MiB, as twice the page is less than that. The upper
        // bound of 512 MiB keeps the limit, and later the record plus the data, within 32 bits.
        const unsigned int bad = a3wire::CheckDataLength(h, limit, &length);
        if (bad != 0) {
            LldLog(m_log, "ReadImageData: DataLength %u beyond what a job can hold\n",
                   h.DataLength);
            SetLastErrorIfNone(bad);
            return bad;
        }
    } else {
        LldLog(m_log, "ReadImageData: DataLength %u below the header's 20 bytes\n", h.DataLength);
        SetLastErrorIfNone(lld::ERROR_DeviceIO);
        return lld::ERROR_DeviceIO;
    }
    if (!m_firstPacketLogged) {
        m_firstPacketLogged = true;
        LldLog(m_log,
               "dataHdr.DataType = %d  dataHdr.PixelsPerRowPadded "
               "=%d,dataHdr.BytesPerPixelPerColor=%d, "
               "DuplexSide=%d\n",
               h.DataType, h.PixelsPerRowPadded, h.BytesPerPixelPerColor, h.DuplexSide);
    }
    m_curRow = h.row;
    m_curDataType = h.DataType;

    // The from-device pool's page record: the pool keeps the first of a page.
    TagPageInfo info{};
    const bool jpeg = h.DataType == 14;
    if (jpeg) {
        info.datatype = 1;
    } else {
        info.datatype = 0;
        const bool colour = a3pages::IsColourRawType(h.DataType);
        info.colorKind = colour ? 4 : 2;
        info.bpp = colour ? 24 : 8;
        info.res = static_cast<std::uint16_t>(m_nRes);
        // A colour row of 828 pixels takes 828 * 24 / 8 = 2484 bytes, a gray one 828. For JPEG
        // these size fields stay zero. info.h holds the rows of this packet, not of the page.
        info.lineBytes = h.PixelsPerRow * info.bpp / 8;
        info.w = h.PixelsPerRow;
        info.h = h.NumberOfRows;
    }
    // Between the engine's own threads the back-side byte also marks the
    // pages after a manual-duplex turn: the scan thread sees the turn in
    // packet order, the page thread may run pages behind.
    info.isDADFBackSide =
        (h.DuplexSide == 2 || (m_bManualDuplexJob.load() && m_bWaitEnd.load())) ? 1 : 0;
    info.isAutoSrcADF = h.DuplexSide == 3 ? 1 : 2;
    m_DataPoolFormMFP.SetImageInfo(&info);
    m_DataPoolFormMFP.SetDataType(jpeg ? 1 : 0);

    if (length < 1)
        LldLog(m_log, "ReadImageData: No Data, ...Do nothing\n");
    const std::size_t need = sizeof(A3ChunkRecord) + length;
    // The buffer only grows. Its first size leaves room for 2 MiB of data, so packets up to that
    // size never reallocate it.
    if (m_pReadImageBuffer.size() < need) {
        const std::size_t want = m_pReadImageBuffer.empty()
                                     ? std::max(need, sizeof(A3ChunkRecord) + kReadBufferMin)
                                     : need;
        try {
            // The old block is released before the larger one is requested. Its contents are not
            // needed, and a plain resize would hold both at once and copy the old bytes.
            std::vector<unsigned char>().swap(m_pReadImageBuffer);
            m_pReadImageBuffer.resize(want);
        } catch (const std::bad_alloc&) {
            LldLog(m_log, "m_pReadImageBuffer(%u) == NULL\n", length);
            CancelScan();
            LldLog(m_log, "CTScanner_A3::cmdReadImageData: mERROR_NoEnoughMemory and Abort Scan\n");
            // Assigned after CancelScan, which records ERROR_Abortscanjob; the other way round the
            // host could be told of a cancel instead of the lack of memory.
            m_nLastError = lld::ERROR_NoEnoughMemory;
            return lld::ERROR_NoEnoughMemory;
        }
    }
    // The data goes behind a gap of 36 bytes, which the record fills once the whole packet has
    // arrived.
    unsigned char* data = m_pReadImageBuffer.data() + sizeof(A3ChunkRecord);
    // A packet of 150000 bytes is read as 65536, 65536 and 18928. If one piece fails, nothing of
    // the packet reaches the pool.
    for (std::uint32_t done = 0; done < length;) {
        const unsigned int piece = std::min<std::uint32_t>(kReadPiece, length - done);
        const unsigned int r = Read(data + done, piece);
        if (r != 0) {
            LldLog(m_log, "ret = %d, numToRead = %u\n", static_cast<int>(r), piece);
            LldLog(m_log, "ReadImageData: Read failed\n");
            SetLastErrorIfNone(r);
            return r;
        }
        done += piece;
    }
    // Despite its name this counts rows, not bytes; it returns to 0 when a page is opened.
    m_ReadImageLength += h.NumberOfRows;
    // A packet without image bytes stores no record: one with rows and zero bytes would be read as
    // a report of the page's height.
    if (length > 0) {
        A3ChunkRecord rec{};
        rec.DataType = h.DataType;
        rec.NumberOfRows = h.NumberOfRows;
        rec.PixelsPerRow = h.PixelsPerRow;
        rec.row = h.row;
        rec.BytesPerPixelPerColor = h.BytesPerPixelPerColor;
        rec.resolution = jpeg ? 0 : static_cast<std::uint32_t>(m_nRes);
        rec.bytes = length;
        rec.DuplexSide = h.DuplexSide;
        std::memcpy(m_pReadImageBuffer.data(), &rec, sizeof rec);
        // Record and bytes in one call: the page side never sees half a chunk.
        unsigned int written = 0;
        m_DataPoolFormMFP.Put(m_pReadImageBuffer.data(), static_cast<unsigned int>(need), &written);
        if (written != need)
            LldLog(m_log, "CTScanner_A3::cmdReadImageData: pool took %u of %u bytes\n", written,
                   static_cast<unsigned>(need));
    }
    // A complete packet clears an error that a command reported earlier in
    // the job; a cancel's code stands.
    if (!m_bCancelSent.load() && !m_bCancel.load() && !m_bPageSideError.load() &&
        m_nLastError.load() != 0) {
        LldLog(m_log, "ReadImageData: set m_nLastError = ERROR_None\n");
        m_nLastError = 0;
    }
    return 0;
}

// ---------------------------------------------------------------- cancel

unsigned int CTScanner_A3::CancelScan()
{
    // The job may be just about to start. StartScan sets m_bCancel to false before it makes the
    // thread, so a cancel set too early would be lost. The wait is at most 80 * 100 ms, eight
    // seconds, after which the cancel goes ahead in any state.
    if (m_state.load() == A3_State_Open) {
        LldLog(m_log, "CTScanner_A3::CancelScan  wait scan start\n");
        for (int i = 0; i < 80 && m_state.load() == A3_State_Open; ++i)
            Sleep(100);
        LldLog(m_log, "CTScanner_A3::CancelScan  wait scan end\n");
    }
    m_bCancel = true;
    // The state stops the host's calls at once; the scan thread does not look at it in its packet
    // loop but at m_bCancel, and may still be running when this method returns.
    m_state = A3_State_Stop;
    LldLog(m_log, "CTScanner_A3::CancelScan  A3_State_Stop\n");
    // Type 15 gets the command straight from the calling thread. For the other types, and if this
    // write fails, the packet loop sends it at its next poll.
    if (m_platformType == 15 && m_bJobRunning.load() && !m_bCancelWritten.load())
        SendCancelOnce(false);
    SetLastErrorIfNone(lld::ERROR_Abortscanjob);
    return 0;
}

unsigned int CTScanner_A3::AbortScan()
{
    CancelScan();
    return 0;
}

// ---------------------------------------------------------------- feeder

unsigned int CTScanner_A3::GetNextPushStatus()
{
    // Narrows the answer to three: another page (0), the manual-duplex wait, or the end of the
    // job. An empty feeder and every device error become ERROR_JobEndedByDevice.
    const unsigned int ret = GetADFStatus();
    return (ret == 0 || ret == lld::ERROR_ManualDuplexWait)
               ? ret
               : static_cast<unsigned int>(lld::ERROR_JobEndedByDevice);
}

unsigned int CTScanner_A3::AdfStatusDuringJob()
{
    LldLog(m_log, "GetADFStatus A3_State_Start, wait for new page or end job event\n");
    const unsigned int start = GetTickCount();
    for (;;) {
        const unsigned int err = m_nLastError.load();
        if (err == lld::ERROR_JobEndedByDevice)
            return err;
        // The unsigned difference stays right when the tick count wraps round. After two minutes
        // without a page, or at any recorded error, the wait ends: codes 7, 8, 22 and 34 are
        // passed on, while the others and the timeout read as "no documents".
        if (GetTickCount() - start >= 120000u || err != 0) {
            if (err == 7 || err == 8 || err == 22 || err == 34)
                return err;
            return lld::ScanDrv_STATUS_NO_DOCS;
        }
        const int w = m_DataPoolToTwain.WaitForDateLen(1000);
        if (w == lld::END_OF_JOB)
            return lld::ScanDrv_STATUS_NO_DOCS;
        // Checked again after the wait, since the page side may have counted a new page meanwhile;
        // a page not yet read is the next one to fetch.
        if (m_PageNum.load() > m_ReadPages.load())
            return 0;
        Sleep(100);
        const bool allRead = m_ReadPages.load() >= m_PageNum.load();
        // The host hears of the wait only when it has read every page so far; otherwise it would
        // ask for the stack to be turned with first-side pages still unread.
        if (m_param.PanelScanFlag && m_manualDuplexMarker.load() == lld::ERROR_ManualDuplexWait &&
            (m_iMannalDuplexADFWaitState.load() == 1 || m_iMannalDuplexADFWaitState.load() == 2) &&
            allRead)
            return lld::ERROR_ManualDuplexWait;
        // A merge job is answered with success as soon as everything is read, without waiting for
        // a further page.
        if (m_param.ImageMerge && allRead) {
            LldLog(m_log, "GetADFStatus, ImageMerge scan return OK\n");
            return 0;
        }
    }
}

unsigned int CTScanner_A3::GetADFStatus()
{
    unsigned int ret = 0;
    const int st = m_state.load();
    // An open scanner asks the device; a running job must not, as its packets occupy the
    // connection, so it watches the host's pool instead. In any other state, a stopped one
    // included, the answer is 0.
    if (st == A3_State_Open)
        ret = Dev_GetADFStatus();
    else if (st == A3_State_Start || st == 2)
        ret = AdfStatusDuringJob();
    m_adfStatus = 0;
    LldLog(m_log, "GetADFStatus ret:%d\n", static_cast<int>(ret));
    return ret;
}

unsigned int CTScanner_A3::Dev_GetADFStatus()
{
    LldLog(m_log, "GetADFStatus A3_State_Open \n");
    // Tells a lock taken by this call from one held before. Only the former is given back when
    // there are no documents; with paper present it is kept for the scan that follows.
    bool tookLock = false;
    if (m_session.LockState() == 0) {
        const unsigned int ret = cmdLockScanner();
        if (ret != 0) {
            if (!(ret == 1 || ret == 2 || ret == 6 || ret == 7 || ret == 8))
                Sleep(1000);
            SetLastErrorIfNone(ret);
            m_state = A3_State_Stop;
            LldLog(m_log, "CTScanner_A3::GetADFStatus: mvLockScanner fail(%d)\n",
                   static_cast<int>(ret));
            return m_nLastError.load();
        }
        tookLock = true;
    }
    std::uint32_t src = 2;
    // Without parameters, and for sources 0 and 1, the question is put for source 2; any other
    // source is used as set.
    if (m_bParamSet && m_settings.Source != 0)
        src = m_settings.Source == 1 ? 2 : m_settings.Source;
    std::uint32_t paper = 0;
    unsigned int ret;
    if (m_platformType == 13 || m_platformType == 14) {
        unsigned char block[128] = {};
        ret = cmdGetScanSetting(block);
        if (ret == 0) {
            // The paper query carries no source on these types, so the source is first written
            // into byte 41 of the block just read from the device, and the other bytes go back
            // unchanged.
            block[41] = static_cast<unsigned char>(src);
            ret = cmdSetScanSetting(block);
        }
        if (ret != 0) {
            m_nLastError = ret;
            m_state = A3_State_Stop;
            cmdUnlockScanner();
            return m_nLastError.load();
        }
        ret = cmdGetADFPaperStatus(&paper);
    } else {
        ret = cmdGetADFPaperStatus(&paper, src);
    }
    m_adfStatus = paper;
    // Statuses 3 and 4 both mean "no documents" here, whereas StartScan goes on with a flatbed job
    // on status 4.
    if (ret == lld::ERROR_Unsupported)
        ret = 35;
    else if (ret == 0 && paper == 3)
        ret = lld::ScanDrv_STATUS_NO_DOCS;
    else if (ret == 0 && paper == 4)
        ret = lld::ScanDrv_STATUS_NO_DOCS;
    if (ret == 0)
        LldLog(m_log, "ADFPaperStatus %u\n", paper);
    if (ret == lld::ScanDrv_STATUS_NO_DOCS && tookLock) {
        const unsigned int u = cmdUnlockScanner();
        LldLog(m_log,
               "CTScanner_A3::GetADFStatus: ScanDrv_STATUS_NO_DOCS mvUnlockScanner return %d, "
               "m_state = "
               "%d, m_nLastError = %d\n",
               static_cast<int>(u), m_state.load(), static_cast<int>(m_nLastError.load()));
    }
    return ret;
}

// ---------------------------------------------------------------- host reads

unsigned int CTScanner_A3::ReadScanData(unsigned char* buf, int len, unsigned int* count)
{
    if (count == nullptr)
        return lld::ERROR_NULL_Point;
    *count = 0;
    if (buf == nullptr || len <= 0)
        return lld::ERROR_ParameterInvalid;

    // With m_PageNum at 3 this is true from two pages read onwards, that is, also while the last
    // page is still being read.
    auto allButOneRead = [this] { return m_ReadPages.load() >= m_PageNum.load() - 1; };
    auto allRead = [this] { return m_ReadPages.load() >= m_PageNum.load(); };

    // Error gate: deliver the pages that are complete, then the error. The
    // page side may still be turning complete pages into host pages: the error
    // waits for it.
    auto pageSideDone = [this] { return !m_dataAdjStarted.load() || m_dataAdjDone.load(); };
    const int st = m_state.load();
    if (st == A3_State_Stop || st == A3_State_Closed ||
        (m_nLastError.load() != 0 && allButOneRead())) {
        unsigned int err = m_nLastError.load();
        if (err == 0) {
            err = m_bCancel.load() ? lld::ERROR_Abortscanjob : lld::ERROR_ParameterInvalid;
            SetLastErrorIfNone(err);
            err = m_nLastError.load();
            LldLog(m_log,
                   "CTScanner_A3::ReadScanData:A unexpect error occur in ReadScanData() !!!!!! "
                   "m_nLastError = %d.\n",
                   static_cast<int>(err));
        }
        // A cancel or a lack of memory is returned at once, even with pages unread. Any other
        // error falls through to the reads below until the finished pages are delivered.
        if ((allRead() && pageSideDone()) || err == lld::ERROR_Abortscanjob ||
            err == lld::ERROR_NoEnoughMemory)
            return err;
    }

    unsigned int want = static_cast<unsigned int>(len);
    const unsigned int lineBytes = m_hostLineBytes.load();
    // Reads are cut to whole rows: 65536 bytes with rows of 828 become 79 rows, 65412 bytes. A
    // buffer shorter than one row is used in full, and so is any buffer while the row length is 0.
    if (lineBytes != 0 && lineBytes < want)
        want = want / lineBytes * lineBytes;

    auto pageEnd = [this]() -> unsigned int {
        // The page counts as read before the look ahead, because the error checks and GetADFStatus
        // compare this count with m_PageNum.
        ++m_ReadPages;
        m_hostLineBytes = 0;
        // Until the stack has been turned no next page can arrive, so looking ahead would block
        // the host that has to ask for the turn.
        const bool panelWait =
            m_param.PanelScanFlag && m_bManualDuplexJob.load() && !m_bWaitEnd.load();
        if (panelWait)
            return lld::END_OF_PAGE;
        for (;;) {
            // One byte is enough to learn whether anything follows. The end of the job is then
            // reported together with the last page, which spares the host another read.
            const int w = m_DataPoolToTwain.WaitForDateLen(1);
            if (w == POOL_WAIT_WRITER) {
                Sleep(100);
                continue;
            }
            if (w == lld::END_OF_JOB) {
                // A job that ended by an error or a cancel is not reported as
                // finished: the page ends here and the next read returns the
                // code (all begun pages are read by then).
                if (m_nLastError.load() != 0)
                    return lld::END_OF_PAGE;
                LldLog(m_log, "CTScanner_A3::ReadScanData:  scan finished.\n");
                return lld::END_OF_JOB;
            }
            return lld::END_OF_PAGE;
        }
    };

    for (int tries = 0;; ++tries) {
        const int ret = m_DataPoolToTwain.WaitForDateLen(want);
        const unsigned int err = m_nLastError.load();
        // The gate above is repeated on each round, since an error can be recorded while this call
        // waits for data.
        if (err != 0) {
            if (allRead() && pageSideDone()) {
                if (err == 1)
                    LldLog(m_log, "CTScanner_A3::ReadScanData:  ScanDrv_STATUS_UNCONNECT.\n");
                return err;
            }
            if (err == lld::ERROR_Abortscanjob || err == lld::ERROR_NoEnoughMemory)
                return err;
        }
        switch (ret) {
        case lld::ERROR_IMAGE_INFO: {
            // Tested before GetImageInfo is called, so the record is not taken from the pool for a
            // buffer that cannot hold it.
            if (len < static_cast<int>(sizeof(TagPageInfo))) {
                LldLog(m_log,
                       "CTScanner_A3::ReadScanData  : buffer of read data is no enough. "
                       "count(%d)<imageInfoSize(%d)\n",
                       len, static_cast<int>(sizeof(TagPageInfo)));
                return lld::ERROR_NoEnoughMemory;
            }
            TagPageInfo info{};
            if (m_DataPoolToTwain.GetImageInfo(&info) != 0)
                break; // taken meanwhile: ask again
            std::memcpy(buf, &info, sizeof info);
            // Kept for the rounding of the reads that follow; pageEnd clears it, as the next page
            // may have rows of another length.
            m_hostLineBytes = info.lineBytes;
            *count = sizeof info;
            return lld::ERROR_IMAGE_INFO;
        }
        case 0: {
            unsigned int got = 0;
            // The last bytes of a page come together with END_OF_PAGE, so the count is set first
            // and the host has to use the data even when the code says that the page or the job
            // has ended.
            const int r = m_DataPoolToTwain.Get(buf, want, &got);
            *count = got;
            if (r != lld::END_OF_PAGE)
                return static_cast<unsigned int>(r);
            return pageEnd();
        }
        case lld::END_OF_JOB:
            // An ended pool with an error recorded is a failed job, so the host gets the code and
            // not a normal end.
            if (err != 0 && allButOneRead())
                return err;
            m_hostLineBytes = 0;
            return lld::END_OF_JOB;
        case POOL_STILL_SCANNING:
        case POOL_WAIT_WRITER:
            // Four waits of 100 ms are made; the fifth try returns NOT_READY, so the host gets
            // control back and can cancel or call again.
            if (tries >= 4) {
                if (tries % 20 == 0)
                    LldLog(m_log,
                           "CTScanner_A3::ReadScanData:: data not ready (nRead=%u, ret =%d)>>>\n",
                           *count, ret);
                *count = 0;
                return lld::NOT_READY;
            }
            Sleep(100);
            continue;
        case lld::ERROR_MisPick:
            // A cancel outranks the misfeed, and an error already recorded outranks the pool's
            // plain code.
            if (m_bCancel.load())
                return lld::ERROR_Abortscanjob;
            return err != 0 ? err : static_cast<unsigned int>(lld::ERROR_MisPick);
        case lld::ERROR_EndOfData: {
            unsigned int got = 0;
            // Asking for zero bytes moves no image data; it only finds out whether the page has
            // reached its end, in which case it is closed like any other.
            if (m_DataPoolToTwain.Get(buf, 0, &got) == lld::END_OF_PAGE)
                return pageEnd();
            if (m_bCancel.load())
                return lld::ERROR_Abortscanjob;
            if (err != 0 && allButOneRead())
                return err;
            return lld::ERROR_EndOfData;
        }
        default:
            return static_cast<unsigned int>(ret);
        }
    }
}
