// CTScanner: the job: start and cancel, the scan thread with its settings
// exchange, and the packet parser that stores every image packet in the
// from-device pool.
#include "mac_Scanner/swlld/header/tscanner.h"

#include <algorithm>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/base/endian.h"
#include "platform/base/guard.h"

using shwire::SCAN_DATA_HEADER;
using shwire::SCAN_HEADER;
using shwire::SCAN_JOB_SETTINGS;

// ---------------------------------------------------------------- job control

unsigned int CTScanner::StartScan()
{
    const int state = m_state.load();
    LldLog(m_log, "CTScaner::StartScan, m_state: %d\n", state);
    // A running job is not an error: the call reports success and starts nothing.
    if (state == State_Start || state == 2)
        return 0;
    if (state != State_Open) {
        const int pages = m_PageNum.load(), read = m_ReadPages.load();
        // Outside State_Open a start is accepted only when the page count is above 10000 and the
        // pages read have reached the count less 10000. With 10003 pages, 3 read pass and 2 do
        // not.
        if (!(pages > 10000 && read >= pages - 10000)) {
            m_nLastError = lld::ERROR_ParameterInvalid;
            return lld::ERROR_ParameterInvalid;
        }
        LldLog(m_log, "All page transfered (%d/%d), start another scan job\n", read, pages);
    }
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    // A thread that has finished is still joinable until it is joined, and assigning a new
    // std::thread over a joinable one would terminate the process.
    if (m_hThread.joinable()) {
        // A second job on one opened engine: the host opens and closes the
        // engine around every job.
        m_nLastError = lld::ERROR_ParameterInvalid;
        return lld::ERROR_ParameterInvalid;
    }
    // Set before the thread exists. Set afterwards, it could overwrite a State_Stop that a quickly
    // failing job had already stored.
    m_state = State_Start;
    m_bCancel = false;
    try {
        m_hThread = std::thread([this] { ScanThread(); });
    } catch (const std::system_error&) {
        LldLog(m_log, "CTScanner::StartScan  State_Stop NULL == m_hThread\n");
        // No thread runs, so the state must not stay at State_Start, or later calls would take the
        // job for a running one.
        m_state = State_Stop;
        SetLastErrorIfNone(lld::ERROR_NoEnoughMemory);
        return lld::ERROR_ParameterInvalid;
    }
    return 0;
}

unsigned int CTScanner::AbortScan()
{
    CancelScan();
    return 0;
}

// Only raises the flag and changes the state. The command to the device goes out from the scan
// thread, in SendPendingCancel, so it does not collide with other traffic of the parser.
unsigned int CTScanner::CancelScan()
{
    if (m_state.load() == State_Open) {
        LldLog(m_log, "%s::CancelScan  wait scan start\n", ClassName());
        // An opened engine may be about to start, and starting clears m_bCancel. The wait gives it
        // up to 80 times 100 ms, 8 seconds, to leave State_Open, so that the flag is raised after
        // that reset.
        for (int i = 0; i < 80 && m_state.load() == State_Open; ++i)
            m_clock->SleepMs(100);
        LldLog(m_log, "%s::CancelScan  wait scan end\n", ClassName());
    }
    m_bCancel = true;
    m_state = State_Stop;
    LldLog(m_log, "%s::CancelScan  State_Stop", ClassName());
    SetLastErrorIfNone(lld::ERROR_Abortscanjob);
    return 0;
}

namespace {
constexpr vx::GuardCodes kThreadCodes{lld::ERROR_NoEnoughMemory, lld::ERROR_DeviceIO};
}

// The thread bodies catch at their top: an exception ends the job with its
// code, and both pools end so that nobody waits for data that will not come.
void CTScanner::ScanThread()
{
    // The body returns 0 whatever Scan reports, so a non-zero code here means an exception. Scan's
    // own failures reach the host through m_nLastError.
    const int code = vx::GuardBoundary(kThreadCodes, nullptr, [this] {
        Scan();
        return 0;
    });
    if (code == 0)
        return;
    SetLastErrorIfNone(static_cast<unsigned int>(code));
    m_state = State_Stop;
    LldLog(m_log, "%s::Scan: ended by an exception (%d)\n", ClassName(), code);
    m_DataPoolFormMFP.EndJob();
    m_DataPoolToTwain.EndJob();
}

void CTScanner::DataAdjThread()
{
    const int code = vx::GuardBoundary(kThreadCodes, nullptr, [this] {
        DataAdj();
        return 0;
    });
    if (code == 0)
        return;
    SetLastErrorIfNone(static_cast<unsigned int>(code));
    m_state = State_Stop;
    LldLog(m_log, "%s::DataAdj: ended by an exception (%d)\n", ClassName(), code);
    // Ends just the pool this thread feeds; the from-device pool belongs to the scan thread, which
    // ends it itself.
    m_DataPoolToTwain.EndJob();
}

unsigned int CTScanner::Scan()
{
    // Counters and flags start afresh before the first command, since a later failure already
    // reports through the same members.
    m_PageNum = 0;
    m_ReadPages = 0;
    m_startPages = 0;
    m_pageFault = 0;
    m_rawDropped = false;
    m_bCancel = false;
    m_iSendDataLineLen = 0;

    // Common exit for failures before the pools' StartJob calls. It unlocks only when the lock is
    // held, so a failed lock command is not followed by an unlock.
    auto fail = [this](unsigned int code, const char* what) {
        m_nLastError = code;
        m_state = State_Stop;
        LldLog(m_log, "%s::Scan: %s error: %d\n", ClassName(), what, static_cast<int>(code));
        // Nothing will come: let the host's reads end.
        m_DataPoolToTwain.EndJob();
        if (m_lockState.load() == 1)
            cmdUnlockScanner();
        return code;
    };
    unsigned int ret = 0;
    // A scanner locked earlier is not locked twice, but it is still unlocked at the end of this
    // job.
    if (m_lockState.load() == 1) {
        LldLog(m_log, "%s::Scan: No need to call mvLockScanner, scanner already locked\n",
               ClassName());
    } else if ((ret = cmdLockScanner()) != 0) {
        return fail(ret, "mvLockScanner");
    }
    if ((ret = BeforeSettings()) != 0)
        return fail(ret, "cmdGetADFPaperStatus");
    // The device first loads its defaults, which are then read back and overlaid with the host's
    // choices. Fields that are not overwritten below therefore keep valid device values.
    if ((ret = cmdSetScanDefaultSetting()) != 0)
        return fail(ret, "mvSetScanDefaultSetting");
    SCAN_JOB_SETTINGS device;
    if ((ret = cmdGetScanSetting(&device)) != 0)
        return fail(ret, "mvGetScanSetting");

    device.ColorType = m_settings.ColorType;
    device.Resolution = m_settings.Resolution;
    device.scan_window = m_settings.scan_window;
    // SetWindow used fixed limits; this one comes from the device. A right edge of 853 on a device
    // that reports 850 is cut to 850.
    if (device.scan_window.right > device.ScannableArea.right) {
        LldLog(m_log, "scan window right(%d) greater than scannable right(%d)\n",
               static_cast<int>(device.scan_window.right),
               static_cast<int>(device.ScannableArea.right));
        device.scan_window.right = device.ScannableArea.right;
    }
    if (device.scan_window.bottom > device.ScannableArea.bottom) {
        LldLog(m_log, "scan window bottom(%d) greater than scannable bottom(%d)\n",
               static_cast<int>(device.scan_window.bottom),
               static_cast<int>(device.ScannableArea.bottom));
        device.scan_window.bottom = device.ScannableArea.bottom;
    }
    // Only the source bits are taken from m_settings; the other flags stay as the device returned
    // them.
    device.flags |= m_settings.flags & shwire::kFlagSourceMask;
    device.reserved3 = 0;
    LldLog(m_log, "Remote scan:%d\n", 0);
    (void)cmdSetScanSetting(&device); // its result is not checked

    // Both pools must be open before the parser runs, because cmdStartScan stores packets as they
    // arrive and starts the page thread that works beside it.
    m_DataPoolFormMFP.StartJob();
    m_DataPoolToTwain.StartJob();
    ret = cmdStartScan();
    OnParserEnd();
    // Tells the page side that no more device data follows, so this comes after the parser has
    // returned.
    m_DataPoolFormMFP.EndJob();
    if (!m_hDataAdjThread.joinable())
        m_DataPoolToTwain.EndJob(); // no page side started: the host's reads end here
    cmdUnlockScanner();
    return ret;
}

// Runs on the scan thread before each header and after each image data header, so a cancel also
// gets through during a long page. It sends at most once per job.
void CTScanner::SendPendingCancel()
{
    if (!m_bCancel.load() || m_bCancelSent.load())
        return;
    LldLog(m_log, "CommandNoResponse( e_CancelScanJob )\n");
    // Marked before the write, so a failed write is not repeated; m_bCancelWritten records whether
    // it went out.
    m_bCancelSent = true;
    if (CommandNoResponse(shwire::e_CancelScanJob) == 0)
        m_bCancelWritten = true;
    m_nLastError = lld::ERROR_Abortscanjob;
}

// Accepts any settings. A false return would make cmdStartScan stop with m_nLastError.
bool CTScanner::OnStartJobPacket(const SCAN_JOB_SETTINGS&) { return true; }

// On false, *result is what cmdStartScan returns. It starts at 0 there, so a failure has to set it
// or the job would end as a success.
bool CTScanner::OnStartPage(unsigned int* result)
{
    if (!m_DataPoolFormMFP.ResetPool()) {
        // No page file: the page would be lost, so the job fails.
        LldLog(m_log, "%s::cmdStartScan: no page file for the page\n", ClassName());
        SetLastErrorIfNone(lld::ERROR_NoEnoughSpace);
        *result = lld::ERROR_NoEnoughSpace;
        return false;
    }
    ++m_startPages;
    m_strFileName = PageFileName("ScanData_", m_pageFileCounter++, false);
    return true;
}

// Closes the page's data in the from-device pool while the job itself stays open for further
// pages.
bool CTScanner::OnEndPage(unsigned int*)
{
    m_DataPoolFormMFP.EndData();
    return true;
}

// A message without a case of its own does not end the job; only a failure to read its payload
// does.
bool CTScanner::OnOtherPacket(const SCAN_HEADER& header, unsigned int* result)
{
    LldLog(m_log, "ScanDevice::Scan: Invalid response: , response = %u\n", header.message);
    // Its payload, if it announces one, is read and dropped so the next
    // header is read where it starts.
    const unsigned int ret = DiscardPayload(header.dataLength);
    if (ret != 0) {
        SetLastErrorIfNone(ret);
        *result = ret;
        return false;
    }
    return true;
}

// Reads packets until the job ends, the device aborts or a read fails. Each packet that lets the
// loop go on must have its payload consumed completely, otherwise the next header would be read
// from the middle of data.
unsigned int CTScanner::cmdStartScan()
{
    m_bCancelSent = false;
    m_bCancelWritten = false;
    unsigned int ret = CommandResponse(shwire::e_StartScanJob);
    SetTimeout(90);
    if (ret != 0) {
        LldLog(m_log, "ScanDevice::Scan: Error: e_StartScanJob failed!\n");
        return ret;
    }
    AfterStartJobSent();
    for (;;) {
        // Checked before the read, which may block until the device sends something.
        SendPendingCancel();
        SCAN_HEADER pkt;
        ret = ReadScanHeaderPacket(&pkt);
        if (ret != 0) {
            m_nLastError = ret;
            return ret;
        }
        unsigned int result = 0;
        switch (pkt.message) {
        case shwire::e_AbortScanJob: {
            static const unsigned char kReason[9] = {2, 5, 19, 4, 6, 22, 7, 8, 9};
            // Status 1 to 9 indexes the table from 0, so status 3 gives kReason[2], which is 19.
            // The range check keeps other values from reading outside it.
            if (pkt.status >= 1 && pkt.status <= 9)
                m_nLastError = kReason[pkt.status - 1];
            else
                SetLastErrorIfNone(lld::ERROR_JobEndedByDevice);
            LldLog(m_log, "Scan parser received e_AbortScanJob! pkt.Status = %d, LastError = %d\n",
                   static_cast<int>(pkt.status), static_cast<int>(m_nLastError.load()));
            return m_nLastError.load();
        }
        case shwire::e_ScanImageData:
            ret = cmdReadImageData(pkt);
            if (ret != 0)
                return ret;
            break;
        case shwire::e_StartJob: {
            unsigned char block[shwire::kSettingsBytes];
            if (m_stream->Read(block, sizeof block) != 0) {
                m_nLastError = lld::ERROR_ParameterInvalid;
                LldLog(m_log, "ScanDevice::HandleStartJob: Communications failure.\n");
                return 0;
            }
            // A packet announcing more than the block: the rest is dropped.
            if (pkt.dataLength > shwire::kSettingsBytes) {
                // What was read above is exactly kSettingsBytes long, so a packet of that size
                // plus 20 has 20 bytes dropped here.
                ret = DiscardPayload(pkt.dataLength - shwire::kSettingsBytes);
                if (ret != 0) {
                    SetLastErrorIfNone(ret);
                    return ret;
                }
            }
            // Page file names are numbered from 0 again with each job packet.
            m_pageFileCounter = 0;
            if (!OnStartJobPacket(shwire::ScanJobSettingsToh(block)))
                return m_nLastError.load();
            // Started on the first job packet and kept if another one follows. Should the thread
            // fail to start, the exception travels up to ScanThread, which ends both pools.
            if (!m_hDataAdjThread.joinable())
                m_hDataAdjThread = std::thread([this] { DataAdjThread(); });
            break;
        }
        case shwire::e_StartPage:
            // The payload is dropped before the hook runs, so the stream already stands at the
            // next header whatever the hook does.
            if ((ret = DiscardPayload(pkt.dataLength)) != 0) {
                SetLastErrorIfNone(ret);
                return ret;
            }
            if (!OnStartPage(&result))
                return result;
            break;
        // The regular end of a job. The loop is left at once, so nothing further is read from the
        // stream.
        case shwire::e_EndJob:
            return 0;
        case shwire::e_EndPage:
            if ((ret = DiscardPayload(pkt.dataLength)) != 0) {
                SetLastErrorIfNone(ret);
                return ret;
            }
            if (!OnEndPage(&result))
                return result;
            break;
        case shwire::e_StartSheet:
        case shwire::e_EndSheet:
        case shwire::e_NewScanPage:
            LldLog(m_log, "ScanDevice::Scan: packet %u\n", pkt.message);
            if ((ret = DiscardPayload(pkt.dataLength)) != 0) {
                SetLastErrorIfNone(ret);
                return ret;
            }
            break;
        default:
            if (!OnOtherPacket(pkt, &result))
                return result;
            break;
        }
    }
}

// Upper bound for the payload of one image packet. A gray page of 2550 by 3300 gives 8415000 +
// 65536 = 8480536 bytes; a length of 0 counts as one line.
std::uint64_t CTScanner::PacketLimit() const
{
    // A packet never holds more than a whole page of the job (a JPEG page is
    // smaller than its raw lines; the margin covers the headers of a tiny one).
    return std::uint64_t(m_iLineBytesIn) * std::max(m_inLength, 1u) + 65536;
}

bool CTScanner::EnsureReadBuffer(std::uint64_t bytes)
{
    // Room for a ScanHeaderChunk is kept in front of the data, and ReadImageBytes places the
    // payload behind it.
    const std::uint64_t need = bytes + sizeof(ScanHeaderChunk);
    if (m_pReadImageBuffer.size() >= need)
        return true;
    try {
        if (m_pReadImageBuffer.empty()) {
            m_pReadImageBuffer.resize(std::max<std::uint64_t>(ReadBufferStart(), need));
        } else {
            // The old block is released before the larger one is requested, so that both need not
            // fit in memory together. The contents are lost, which does no harm because the caller
            // refills the buffer.
            m_pReadImageBuffer.clear();
            m_pReadImageBuffer.shrink_to_fit();
            m_clock->SleepMs(100);
            m_pReadImageBuffer.resize(need);
        }
    } catch (const std::bad_alloc&) {
        // After a failed growth the vector is empty, so the next call takes the first-allocation
        // branch.
        return false;
    }
    return true;
}

// Called for each image packet before its bytes enter the pool, so the page description is in
// place when the data is.
void CTScanner::StorePageInfoFromPacket(const SCAN_DATA_HEADER& d)
{
    TagPageInfo info{};
    // A JPEG packet leaves size, depth and line length at 0; only raw packets have them filled in
    // from the header.
    if (d.DataType == shwire::kDataTypeJpeg) {
        m_DataPoolFormMFP.SetDataType(1);
        info.datatype = 1;
    } else {
        m_DataPoolFormMFP.SetDataType(0);
        const bool colour = shwire::IsColourDataType(d.DataType);
        info.datatype = 0;
        info.w = d.PixelsPerRowPadded;
        info.h = d.NumberOfRows;
        info.colorKind = colour ? 4 : 2;
        info.bpp = colour ? 24 : 8;
        // Computed in 64 bits because width times 24 can exceed 32 bits. For 2552 colour pixels
        // the result is 7656 bytes.
        info.lineBytes = static_cast<std::uint32_t>(std::uint64_t(info.w) * info.bpp / 8);
        info.res = static_cast<std::uint16_t>(m_nRes);
    }
    m_DataPoolFormMFP.SetImageInfo(&info);
}

// Writes one record to the pool: a fixed chunk header, then count bytes. The header carries that
// count so the record's length is known from the header alone.
bool CTScanner::PutChunk(const SCAN_DATA_HEADER& d, const unsigned char* bytes, std::uint32_t count)
{
    ScanHeaderChunk chunk;
    chunk.DataType = d.DataType;
    chunk.NumberOfRows = d.NumberOfRows;
    chunk.PixelsPerRowPadded = d.PixelsPerRowPadded;
    chunk.RowNumber = d.RowNumber;
    chunk.BytesPerPixelPerColor = d.BytesPerPixelPerColor;
    chunk.bytes = count;
    unsigned int written = 0;
    m_DataPoolFormMFP.Put(&chunk, sizeof chunk, &written);
    // If the header did not fit completely, the payload is left out, since bytes without their
    // header could not be told apart.
    if (written != sizeof chunk)
        return false;
    if (count > 0)
        m_DataPoolFormMFP.Put(bytes, count, &written);
    return count == 0 || written == count;
}

unsigned int CTScanner::ReadImageDataHeader(const SCAN_HEADER& header, SCAN_DATA_HEADER* d)
{
    // Every length from the wire is checked before it sizes anything.
    if (header.dataLength < shwire::kDataHeaderBytes ||
        header.dataLength - shwire::kDataHeaderBytes > PacketLimit()) {
        LldLog(m_log, "ReadImageData: packet length %u out of range\n", header.dataLength);
        SetLastErrorIfNone(lld::ERROR_Protocol);
        return lld::ERROR_Protocol;
    }
    unsigned char wire[shwire::kDataHeaderBytes];
    const unsigned int ret = m_stream->Read(wire, sizeof wire);
    if (ret != 0) {
        LldLog(m_log, "ReadImageData: ReadDataHeader failed\n");
        SetLastErrorIfNone(ret);
        return ret;
    }
    *d = shwire::ScanDataHeaderToh(wire);
    // The second place where a cancel goes out; the payload of this packet is still read
    // afterwards, which keeps the stream in step.
    SendPendingCancel();
    if (!m_firstPacketLogged) {
        m_firstPacketLogged = true;
        LldLog(m_log, "ReadImageData: DataType=%u, PixelsPerRowPadded=%u, BytesPerPixel=%u\n",
               d->DataType, d->PixelsPerRowPadded, d->BytesPerPixelPerColor);
    }
    m_curRow = d->RowNumber;
    m_curDataType = d->DataType;
    m_lastDataType = d->DataType;
    return 0;
}

// Hands out a pointer into the shared read buffer. It is good until a larger packet makes
// EnsureReadBuffer replace the memory, so the caller must use it up before the next read.
unsigned int CTScanner::ReadImageBytes(std::uint32_t count, unsigned char** bytes)
{
    if (!EnsureReadBuffer(count)) {
        CancelScan();
        LldLog(m_log, "%s::cmdReadImageData: mERROR_NoEnoughMemory and Abort Scan\n", ClassName());
        return lld::ERROR_NoEnoughMemory;
    }
    *bytes = m_pReadImageBuffer.data() + sizeof(ScanHeaderChunk);
    // The count was checked against PacketLimit with the header, and the buffer has been made
    // large enough just above.
    const unsigned int ret = ReadPacketBytes(*bytes, count);
    if (ret != 0) {
        LldLog(m_log, "ReadImageData: Read failed\n");
        SetLastErrorIfNone(ret);
    }
    return ret;
}

unsigned int CTScanner::cmdReadImageData(const SCAN_HEADER& header)
{
    SCAN_DATA_HEADER d;
    unsigned int ret = ReadImageDataHeader(header, &d);
    if (ret != 0)
        return ret;
    StorePageInfoFromPacket(d);
    // Cannot wrap, since ReadImageDataHeader has refused anything shorter than the header.
    const std::uint32_t count = header.dataLength - shwire::kDataHeaderBytes;
    if (count > 0) {
        unsigned char* bytes = nullptr;
        if ((ret = ReadImageBytes(count, &bytes)) != 0)
            return ret;
        // A pool that takes less than the packet is logged and the job goes on; the payload has
        // already left the stream, so the next header is still found.
        if (!PutChunk(d, bytes, count))
            LldLog(m_log, "ReadImageData: the pool took less than the packet\n");
    } else {
        LldLog(m_log, "ReadImageData: No Murin, ...Do nothing\n");
    }
    // A good packet clears an earlier error. Once a cancel has been sent the error stays,
    // otherwise packets still arriving would wipe out the abort code.
    if (!m_bCancelSent.load()) {
        LldLog(m_log, "ReadImageData: set m_nLastError = ERROR_None\n");
        m_nLastError = 0;
    }
    return 0;
}
