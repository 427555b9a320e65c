// CTScanner: the protocol engine of platform type 7. It speaks the
// SCAN_HEADER protocol (scanheaderwire.h, big-endian) over one transport
// stream and runs a scan job on two threads of its own:
//   - the scan thread (Scan) locks the device, exchanges the job settings,
//     starts the job and parses the device's packet stream, storing every
//     image-data packet in m_DataPoolFormMFP as a 36-byte chunk record
//     followed by the packet's bytes;
//   - the data-adjustment thread (DataAdj), started at the job's first
//     e_StartJob packet, spools each JPEG page to a file, decodes it, fits it
//     to the host's window, runs the image effects and puts the finished page
//     with its TagPageInfo into m_DataPoolToTwain;
//   - the host's thread drains m_DataPoolToTwain through ReadScanData.
// The threads meet only through the two pools (which lock their own data)
// and the atomic flags and counters below, polled in 100 ms steps on the
// engine's clock.
//
// CTScanner_M (tscanner_m.h) is the variant of platform types 1, 9, 10, 12
// and 16; it overrides the virtual steps below.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "mac_Scanner/swlld/core/enginedeps.h"
#include "mac_Scanner/swlld/core/iscanner.h"
#include "mac_Scanner/swlld/core/itstream.h"
#include "mac_Scanner/swlld/header/scanheaderwire.h"

// The 36-byte record in front of each packet's bytes in the from-device
// pool: nine 32-bit host-order words. Only the engine's own threads see it.
struct ScanHeaderChunk
{
    std::uint32_t DataType = 0;
    std::uint32_t NumberOfRows = 0;
    std::uint32_t PixelsPerRowPadded = 0;
    std::uint32_t RowNumber = 0;
    std::uint32_t BytesPerPixelPerColor = 0;
    std::uint32_t zero1 = 0, zero2 = 0;
    std::uint32_t bytes = 0; // image bytes that follow
    std::uint32_t zero3 = 0;
};
static_assert(sizeof(ScanHeaderChunk) == 36);

// A new scan-header engine for platform type 7, else nullptr.
IScanner* MakeScanHeaderEngine(unsigned char platformType, const EngineDeps& deps);

class CTScanner : public IScanner
{
public:
    explicit CTScanner(const EngineDeps& deps);
    ~CTScanner() override;
    CTScanner(const CTScanner&) = delete;
    CTScanner& operator=(const CTScanner&) = delete;

    // ---- IScanner ----
    unsigned int Open(tagDevice* device) override;
    unsigned int Close() override;
    unsigned int LockScanner() override;
    unsigned int UnlockScanner() override;
    unsigned int SetScanParameter(int resX, int resY, int colorMode, unsigned int startX,
                                  unsigned int startY, unsigned int endX, unsigned int endY,
                                  int unused, int scanSrc) override;
    unsigned int GetScanParameter(unsigned int* pixelsPerLine, unsigned int* totalLines) override;
    unsigned int SetScanParameter(tagScanParameter* param) override;
    unsigned int GetScanParameter(tagScanParameter* param) override;
    unsigned int GetDeviceAbility(tagScannerAbility* ability) override;
    unsigned int StartScan() override;
    unsigned int AbortScan() override;
    unsigned int ReadScanData(unsigned char* buf, int len, unsigned int* count) override;
    unsigned int CancelScan() override;
    unsigned int GetNextPushStatus() override;
    unsigned int GetADFStatus() override;
    unsigned int ResetTimeOut() override { return lld::ERROR_Unsupported; }
    unsigned int LapControl(unsigned char) override { return lld::ERROR_Unsupported; }
    unsigned int SetSerialNumber(unsigned char*, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetSerialNumber(unsigned char*, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SetSleepMode(unsigned short, unsigned short, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetSleepMode(unsigned short*, unsigned short*, unsigned short*) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SetLanguage(unsigned int) override { return lld::ERROR_Unsupported; }
    unsigned int GetLanguage(unsigned int*) override { return lld::ERROR_Unsupported; }
    unsigned int CheckVersion(unsigned int*) override { return lld::ERROR_Unsupported; }
    unsigned int GetFWVersion(unsigned char*, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SetPIDVID(unsigned short, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetPIDVID(unsigned short*, unsigned short*) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SetOemName(unsigned char*, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetOemName(unsigned char*, unsigned short) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetDeviceInfo(unsigned int*, unsigned int*) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SetTime(unsigned short, unsigned char, unsigned char, unsigned char, unsigned char,
                         unsigned char) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int GetTime(unsigned short*, unsigned char*, unsigned char*, unsigned char*,
                         unsigned char*, unsigned char*) override
    {
        return lld::ERROR_Unsupported;
    }
    unsigned int SendData(void* data, unsigned int len) override;
    unsigned int RecieveData(void* data, unsigned int len) override;
    unsigned int SetScanCallBackFun(ScanCallBackFun fn, void* user) override;
    unsigned int ReadUsbInterrupt(tagPanelScanButtonInfo* info) override;
    unsigned int AbortUsbInterrupt() override;
    unsigned int Scan() override;
    unsigned int GetCurScanLineNum(unsigned int* row, unsigned int* dataType) override;
    unsigned int GetCurTransferSize(int*, int*) override { return 0; }
    const vx::LogFn& Log() const override { return m_log; }

    // ---- command primitives (each returns an lld code) ----
    unsigned int SetReadTimeout(int seconds);
    unsigned int CommandNoResponse(std::uint32_t message);
    unsigned int CommandResponse(std::uint32_t message);
    unsigned int CommandResponseGetParam(std::uint32_t message, void* out, std::uint32_t len);
    unsigned int CommandResponseReadBuf(std::uint32_t message, void* buf, std::uint32_t len);
    unsigned int CommandResponseWriteBuf(std::uint32_t message, const void* block,
                                         std::uint32_t len);
    unsigned int ReadScanHeaderPacket(shwire::SCAN_HEADER* header);
    unsigned int cmdLockScanner();
    unsigned int cmdUnlockScanner();
    unsigned int cmdGetScanSetting(shwire::SCAN_JOB_SETTINGS* settings);
    unsigned int cmdSetScanDefaultSetting();
    unsigned int cmdGetADFPaperStatus(std::uint32_t* out);
    unsigned int cmdGetScannerStatus() const { return m_lockState.load() != 0 ? 1 : 0; }
    // A device error number (1..22) as an lld code.
    unsigned int DevErrToAPPErr(int devErr) const;

    // ---- for tests ----
    unsigned int LastError() const { return m_nLastError.load(); }
    int State() const { return m_state.load(); }
    const shwire::SCAN_JOB_SETTINGS& Settings() const { return m_settings; }
    unsigned int InWidth() const { return m_inWidth; }
    unsigned int InLength() const { return m_inLength; }
    unsigned int OutWidth() const { return m_outWidth; }
    unsigned int OutLength() const { return m_outLenght; }

protected:
    enum State : int
    {
        State_Open = 0,
        State_Start = 1,
        State_Stop = 4,
        State_Closed = 5
    };

    // ---- steps the M engine changes ----
    virtual const char* ClassName() const { return "CTScanner"; }
    // Between the lock and the settings reset (the M engine's feeder check).
    virtual unsigned int BeforeSettings() { return 0; }
    virtual unsigned int cmdSetScanSetting(shwire::SCAN_JOB_SETTINGS* settings);
    // After e_StartScanJob and its time-out (the M engine's long flatbed waits).
    virtual void AfterStartJobSent() {}
    // Packets: each returns false when the parser must end with *result.
    virtual bool OnStartJobPacket(const shwire::SCAN_JOB_SETTINGS& applied);
    virtual bool OnStartPage(unsigned int* result);
    virtual bool OnEndPage(unsigned int* result);
    // Messages 27 and 28 (and any other unknown one): true when handled.
    virtual bool OnOtherPacket(const shwire::SCAN_HEADER& header, unsigned int* result);
    // Called whenever the parser ends.
    virtual void OnParserEnd() {}
    virtual unsigned int cmdReadImageData(const shwire::SCAN_HEADER& header);
    // The page of a raw (not JPEG) chunk stream; this engine drops such chunks.
    virtual bool TakeRawChunk(const ScanHeaderChunk& chunk, unsigned char* bytes);
    // Whether a chunk is part of a JPEG page.
    virtual bool IsJpegChunk(const ScanHeaderChunk& chunk)
    {
        return chunk.DataType == shwire::kDataTypeJpeg;
    }
    // Whether the page being fitted is a back side.
    virtual bool IsBackPage() const { return false; }
    // At the end of a page that had no JPEG chunks; false ends the thread.
    virtual bool FinishRawPage();
    // Page information of the from-device pool (the M engine's back sides).
    virtual void OnPageInfo(const TagPageInfo&) {}
    // When the data-adjustment thread ends.
    virtual void PageSideEnd() {}
    // Fits and delivers a decoded page held in `page` (the buffer is handed over).
    virtual void FitData(std::unique_ptr<unsigned char[]> page, std::size_t len);
    // ImageInfo::ThresholdOverride of a black-and-white page.
    virtual std::uint16_t ThresholdOverrideFor() const { return m_param.Threshold; }
    virtual void AdjustEdgeErase(St_EdgeEraseLen*) const {}
    virtual void AdjustGamma(AdjustParameter*) const {}
    // The resolution the device scans the job's pages at.
    virtual int DeviceRes() const { return m_nRes; }
    // The ThresholdOverride of the ID-card search (0xFFFF: none).
    virtual std::uint16_t IdCardThreshold() const { return 0xFFFF; }
    // During a job, when no page is ready: 25 for a manual-duplex wait, else 0.
    virtual unsigned int ManualDuplexWaitAnswer() { return 0; }
    // The host's read loop: one call asking for `len` bytes (lines of
    // `lineLen` bytes, 0 before the page record), and a not-ready answer,
    // the `inCall`th of its call.
    virtual void LogReadRequest(int /*len*/, unsigned int /*lineLen*/) {}
    virtual void LogNotReady(unsigned int nRead, int ret, int inCall);
    virtual std::size_t ReadBufferStart() const { return std::size_t(2) << 20; }

    // ---- shared pieces ----
    void SetLastErrorIfNone(unsigned int code);
    unsigned int SetTimeout(int seconds); // 1 without a stream
    unsigned int ReplyStatusToCode(std::uint32_t status) const;
    unsigned int ReadPacketBytes(void* buf, std::uint64_t len); // in 64 KiB pieces
    unsigned int DiscardPayload(std::uint32_t len);
    // Most image bytes one packet may carry in this job.
    virtual std::uint64_t PacketLimit() const;
    void SendPendingCancel();
    // Checks the packet's length, reads and converts its data header.
    unsigned int ReadImageDataHeader(const shwire::SCAN_HEADER& header,
                                     shwire::SCAN_DATA_HEADER* d);
    // Reads the packet's image bytes into the read buffer (after room for a
    // chunk record); *bytes points at them.
    unsigned int ReadImageBytes(std::uint32_t count, unsigned char** bytes);
    unsigned int cmdStartScan();
    unsigned int Dev_GetADFStatus();
    std::string GetTempDir() const;
    // A page file's path in the from-device pool's private folder; "" when
    // that folder cannot be made.
    std::string PageFileName(const char* prefix, int counter, bool monthFromOne,
                             const char* suffix = "");
    void StorePageInfoFromPacket(const shwire::SCAN_DATA_HEADER& d);
    bool PutChunk(const shwire::SCAN_DATA_HEADER& d, const unsigned char* bytes,
                  std::uint32_t count);
    bool EnsureReadBuffer(std::uint64_t bytes);
    // The geometry steps 6 to 10 of SetScanParameter (both forms).
    void SetGeometry(int resX, int colorMode, int scanSrc, std::uint32_t startX,
                     std::uint32_t startY, bool fromBlock);
    void SetLineSizesAndPools(int colorMode, int scanSrc, bool fromBlock);
    // Steps every engine applies to the host's block; false while a job runs
    // (the block is then ignored).
    bool CorrectParameters(tagScanParameter& p);
    void SetWindow(std::int64_t left, std::int64_t top, std::int64_t right, std::int64_t bottom,
                   int maxWidth, int maxHeight, int growWidthLimit, int growHeightLimit);
    void ApplyAdjustments(const tagScanParameter& p);
    unsigned int AdfStatusDuringJob();
    void JoinThreads();
    void ScanThread();
    void DataAdjThread();

    // The page side (headerpage.cpp).
    void DataAdj();
    // Decodes a spooled JPEG page; nullptr on failure (a decoding error or a
    // component count other than the job's is logged) with the page's fault
    // code in *fault.
    std::unique_ptr<unsigned char[]> JpegToRawData(const std::vector<std::uint8_t>& jpeg,
                                                   unsigned int* width, unsigned int* height,
                                                   unsigned int* components, unsigned int* fault);
    // A page that reaches the host without data: its record with no rows.
    // The first such fault of the job is reported at the job's end.
    void DeliverEmptyPage(unsigned int fault);
    // What the read at the end of the job returns: the page fault (once), the
    // code of a job that delivered no page, or 242.
    unsigned int JobEndResult();
    // The effect chain and the pool for a fitted page of m_outWidth x
    // m_outLenght (line m_iLineBytesOut) in `page` of `cap` bytes.
    void AdjustAndStore(unsigned char* page, std::size_t cap, bool backSide);
    // Turns a feeder-duplex back side (every second page) upright.
    void TurnBackSide(unsigned char* page);
    // The page cut or padded white to outW x outH (lines of outLine bytes);
    // *cap receives the buffer's size. nullptr when no buffer can be had.
    std::unique_ptr<unsigned char[]> FitToWindow(std::unique_ptr<unsigned char[]> page,
                                                 std::size_t len, unsigned int outW,
                                                 unsigned int outH, std::size_t outLine,
                                                 std::size_t* cap);
    unsigned int EndPageRead(); // after a Get of 241
    bool ReadsDoneAllButOne() const { return m_ReadPages.load() + 1 >= m_PageNum.load(); }
    bool ReadsDoneAll() const { return m_ReadPages.load() >= m_PageNum.load(); }

    static constexpr std::uint32_t kPollMs = 100; // the threads' waits for each other
    // The page side gives up waiting for the device when the host has read
    // one page and nothing more came for this long.
    static constexpr std::uint64_t kFirstPageReadTimeoutMs = 180000;

    // ---- what the engine was given ----
    vx::Clock* m_clock;
    vx::LogFn m_log;
    StreamMaker m_makeStream;
    CNetworkStream::Options m_network;

    // ---- device and stream ----
    std::unique_ptr<ITStream> m_stream;
    bool m_bUSB = false;
    unsigned char m_platformType = 0;

    // ---- protocol state ----
    std::atomic<int> m_lockState{0}; // 0 not locked, 1 locked, 2 connection lost
    std::atomic<int> m_state{State_Closed};
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bCancelSent{false};
    std::atomic<bool> m_bCancelWritten{false};
    std::atomic<unsigned int> m_nLastError{0};
    ScanCallBackFun m_ScanCallBackFun = nullptr;
    void* m_pCallBackUser = nullptr;

    // ---- last packet ----
    std::atomic<unsigned int> m_curRow{0};
    std::atomic<unsigned int> m_curDataType{0};
    bool m_firstPacketLogged = false;
    std::atomic<std::uint32_t> m_lastDataType{0};

    // ---- buffers ----
    std::vector<unsigned char> m_pReadImageBuffer; // scan thread: record + packet bytes

    // ---- pools and threads ----
    CDataPoolFile m_DataPoolToTwain;
    CDataPoolFile m_DataPoolFormMFP;
    std::thread m_hThread;
    std::thread m_hDataAdjThread;

    // ---- job geometry (host's thread before the job; read-only during it) ----
    int m_colorMode = 0;
    unsigned int m_inWidth = 0, m_inLength = 0;
    unsigned int m_outWidth = 0, m_outLenght = 0;
    unsigned int m_iLineBytesIn = 0, m_iLineBytesOut = 0;
    int m_nRes = 0;
    int m_nBitsPerPixel = 24;
    std::atomic<int> m_nScanSrc{0};
    shwire::SCAN_JOB_SETTINGS m_settings;
    tagScanParameter m_param{};
    AdjustParameter m_adjust;
    CImageEffect m_imageEffect;
    // Decoded page size, set by the data-adjustment thread for FitData.
    unsigned int m_decWidth = 0, m_decHeight = 0;

    // ---- counters ----
    std::atomic<int> m_PageNum{0};
    std::atomic<int> m_ReadPages{0};
    std::atomic<int> m_startPages{0}; // e_StartPage packets of the job
    // The first fault of a page that reached the host without data (0 none);
    // the read at the job's end reports it.
    std::atomic<unsigned int> m_pageFault{0};
    bool m_rawDropped = false; // data-adjustment thread: the page's raw chunks were dropped
    bool m_emptyPage = false;  // data-adjustment thread: the page goes without data
    std::atomic<std::uint32_t> m_adfStatus{3};
    std::atomic<unsigned int> m_iSendDataLineLen{0};
    int m_pageFileCounter = 0; // scan thread
    std::string m_strFileName; // scan thread: name of the current page (kept, never written)
};
