// CTScanner_A3: the protocol engine of the scanners of platform types 11, 13,
// 14 and 15 (every device of the package's table is type 11). It speaks the A3
// scanner protocol over one transport stream and runs a scan job on two
// threads of its own:
//   - the scan thread (Scan) locks the device, sends the job settings, starts
//     the job and writes every data packet into m_DataPoolFormMFP as a 36-byte
//     chunk record followed by the packet's image bytes;
//   - the data-adjustment thread (DataAdj), started at the job's first packet,
//     collects each page from those chunks, decodes JPEG pages, fits the page
//     to the window the host asked for, runs the image effects and writes the
//     finished page with its TagPageInfo into m_DataPoolToTwain;
//   - the host's thread drains m_DataPoolToTwain with ReadScanData.
// The threads meet only through the two pools (which carry their own locks)
// and through the atomic flags and counters below, polled in 100 ms steps.
//
// Wire byte order: little-endian. Sizes are pixels and lines at the device's
// resolution (m_nResMFP) for the "in" side and at the requested resolution for
// the "out" side.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/a3/a3pagechunks.h"
#include "mac_Scanner/swlld/a3/a3session.h"
#include "mac_Scanner/swlld/a3/a3settings.h"
#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/imageeffect/imageinfo.h"
#include "mac_Scanner/swlld/core/a3wire.h"
#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "mac_Scanner/swlld/core/enginedeps.h"
#include "mac_Scanner/swlld/core/iscanner.h"
#include "mac_Scanner/swlld/core/itstream.h"

// Packet kinds (status field of SCAN_DATA_HEADER_A3).
enum : std::uint16_t
{
    e_A3_Success = 0,
    e_A3_AbortJob = 13,
    e_A3_MunualDuplexWaitStart = 14,
    e_A3_MunualDuplexWaitEnd = 15,
    e_A3_ImageStart = 16,
    e_A3_ImageEnd = 17,
    e_A3_ScanEnd = 18,
    e_A3_NotReady = 19,
};

// A new A3 engine for platform types 11, 13, 14 and 15, else nullptr.
IScanner* MakeA3Engine(unsigned char platformType, const EngineDeps& deps);

class CTScanner_A3 : public IScanner
{
public:
    explicit CTScanner_A3(const EngineDeps& deps);
    ~CTScanner_A3() override;
    CTScanner_A3(const CTScanner_A3&) = delete;
    CTScanner_A3& operator=(const CTScanner_A3&) = delete;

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
    unsigned int ResetTimeOut() override;
    unsigned int LapControl(unsigned char on) override;
    unsigned int SetSerialNumber(unsigned char* data, unsigned short len) override;
    unsigned int GetSerialNumber(unsigned char* data, unsigned short len) override;
    unsigned int SetSleepMode(unsigned short first, unsigned short second,
                              unsigned short third) override;
    unsigned int GetSleepMode(unsigned short* first, unsigned short* second,
                              unsigned short* third) override;
    unsigned int SetLanguage(unsigned int language) override;
    unsigned int GetLanguage(unsigned int* language) override;
    unsigned int CheckVersion(unsigned int* version) override;
    unsigned int GetFWVersion(unsigned char* data, unsigned short len) override;
    unsigned int SetPIDVID(unsigned short pid, unsigned short vid) override;
    unsigned int GetPIDVID(unsigned short* pid, unsigned short* vid) override;
    unsigned int SetOemName(unsigned char* data, unsigned short len) override;
    unsigned int GetOemName(unsigned char* data, unsigned short len) override;
    unsigned int GetDeviceInfo(unsigned int* first, unsigned int* second) override;
    unsigned int SetTime(unsigned short year, unsigned char month, unsigned char day,
                         unsigned char hour, unsigned char minute, unsigned char second) override;
    unsigned int GetTime(unsigned short* year, unsigned char* month, unsigned char* day,
                         unsigned char* hour, unsigned char* minute,
                         unsigned char* second) override;
    unsigned int SendData(void* data, unsigned int len) override;
    unsigned int RecieveData(void* data, unsigned int len) override;
    unsigned int SetScanCallBackFun(ScanCallBackFun fn, void* user) override;
    unsigned int ReadUsbInterrupt(tagPanelScanButtonInfo* info) override;
    unsigned int AbortUsbInterrupt() override;
    unsigned int Scan() override;
    unsigned int GetCurScanLineNum(unsigned int* row, unsigned int* dataType) override;
    unsigned int GetCurTransferSize(int* first, int* second) override;

    // ---- command primitives (each returns an lld code) ----
    unsigned int Read(void* buf, unsigned int len);
    unsigned int Write(const void* buf, unsigned int len);
    unsigned int SetReadTimeout(int seconds);
    unsigned int CommandNoResponse(std::uint16_t message);
    unsigned int CommandResponse(std::uint16_t message);
    unsigned int CommandResponseReadBuf(std::uint16_t message, void* buf, std::uint32_t len);
    unsigned int CommandResponseWriteBuf(std::uint16_t message, const void* block,
                                         std::uint32_t len);
    unsigned int ReadDataHeader(a3wire::SCAN_DATA_HEADER_A3* header);
    unsigned int DevStatusToLLDErr(std::uint16_t status) const;
    static int MapIndex2DPI(int index);
    static int MapDPI2Index(int dpi);

    unsigned int cmdLockScanner();
    unsigned int cmdUnlockScanner();
    unsigned int cmdGetScanSetting(unsigned char* block128);
    unsigned int cmdSetScanSetting(const unsigned char* block128);
    unsigned int cmdSetScanDefaultSetting();
    unsigned int cmdEndScanJob();
    unsigned int cmdResetXmitBuffers();
    unsigned int cmdGetADFPaperStatus(std::uint32_t* status);                    // block form
    unsigned int cmdGetADFPaperStatus(std::uint32_t* status, std::uint32_t src); // 16-byte form
    unsigned int cmdGetScannerStatus() const { return m_session.LockState() != 0 ? 1 : 0; }

    // ---- for tests ----
    unsigned int LastError() const { return m_nLastError.load(); }
    int State() const { return m_state.load(); }
    // The resolution the device scans at (the full build's image-scale mode
    // may choose another than the one requested).
    int ResMFP() const { return DeviceRes(); }
    bool ImageScale() const
    {
#if VX_SCANLIB_FULL
        return m_bImageScale;
#else
        return false;
#endif
    }
    const SCAN_JOB_SETTINGS_A3& Settings() const { return m_settings; }
    unsigned int InWidth() const { return m_inWidth; }
    unsigned int InLength() const { return m_inLength; }
    unsigned int OutWidth() const { return m_outWidth; }
    unsigned int OutLength() const { return m_outLenght; }
    const std::string& InUseMarkerPath() const { return m_strDeviceInUse; }
    std::size_t ReadBufferBytes() const { return m_pReadImageBuffer.size(); }
    const vx::LogFn& Log() const override { return m_log; }

private:
    friend class A3PageAdjust;
    enum State : int
    {
        A3_State_Open = 0,
        A3_State_Start = 1,
        A3_State_Stop = 4,
        A3_State_Closed = 5
    };

    void SetLastErrorIfNone(unsigned int code);
    unsigned int SendCancelOnce(bool fromScanThread);
    unsigned int cmdStartScan();
    unsigned int cmdReadImageData(const a3wire::SCAN_DATA_HEADER_A3& header);
    unsigned int Dev_GetADFStatus();
    unsigned int ServiceRead(std::uint16_t message, unsigned char* out, std::uint32_t len);
    unsigned int ServiceWriteField(std::uint16_t message, const unsigned char* data,
                                   unsigned short len, unsigned short fieldSize);
    unsigned int ServiceReadField(std::uint16_t message, unsigned char* data, unsigned short len,
                                  unsigned short fieldSize);
    unsigned int ServiceRead32(std::uint16_t message, unsigned int* value);
    bool EnsurePageBuffer(std::size_t bytes);
    std::string BuildInUsePath() const;
    // The in-use marker: made fresh at open, removed only while it is still
    // the file this engine made (another process may have replaced it).
    bool CreateInUseMarker();
    void RemoveInUseMarker();
    bool MarkerHolds(const std::string& text) const;
    unsigned int AdfStatusDuringJob();
    void JoinThreads();

    // The bodies of the two threads: Scan and DataAdj, guarded.
    void ScanThread();
    void DataAdjThread();

    // The data-adjustment thread and the page side (a3pageadjust.cpp).
    void DataAdj();
    // One page's way through the page side: wait for the next chunk record,
    // take the chunk into the page's spool file, and at the page's end
    // decode, fit and deliver it. Leave ends the page side.
    struct PageSide;
    enum class PageStep
    {
        Chunk,   // a chunk record is ready (WaitForChunk) or was taken (TakeChunk)
        PageEnd, // the page's last data has come
        Again,   // nothing yet: wait again
        Leave,
    };
    bool PageComplete(const PageSide& ps) const;
    PageStep WaitForChunk(PageSide& ps);
    PageStep TakeChunk(PageSide& ps);
    // False ends the page side (the failure is recorded).
    bool FinishPage(PageSide& ps);
    // Decodes the JPEG file into m_pImageBuffer; false on any failure (the
    // code is in m_nLastError). Components are those of the job (1 or 3),
    // whatever the file holds.
    bool JpegToRawData(const std::string& path, unsigned int* width, unsigned int* height,
                       unsigned int* components);
    // Bytes a pixel of the pages the device sends in this job (1 or 3).
    unsigned int JobComponents() const;
    int DeviceRes() const;
    // Fits the page in m_pImageBuffer (width x height pixels of `bytesPP`
    // bytes, lines packed) to the host's window, adjusts it and puts it with
    // its page record into m_DataPoolToTwain. side: 1 one-sided/front, 2
    // feeder page, 3 back side. FitPage chooses FitData or, for a page the
    // full build scales from a lower device resolution, FitDataScale.
    void FitPage(unsigned int width, unsigned int height, unsigned int bytesPP, int side,
                 bool backSide);
    void FitData(unsigned int width, unsigned int height, unsigned int bytesPP, int side,
                 bool backSide);
#if VX_SCANLIB_FULL
    void FitDataScale(unsigned int width, unsigned int height, unsigned int bytesPP, bool backSide);
#endif
    void FailPage(unsigned int code);
    // Tone chain, page record and pool for a fitted page (info describes data).
    // targetW x targetH: scale the page to that size (in bounded pieces,
    // each adjusted); 0: scale by ImageScaleRate when it asks for it (full
    // build only; the second build never scales).
    bool DeliverPage(ImageInfo& info, unsigned char* page, std::size_t pageCap, bool isBlank,
                     bool isColour, bool backSide, unsigned int targetW = 0,
                     unsigned int targetH = 0);
#if VX_SCANLIB_FULL
    bool DeliverScaled(ImageInfo& info, unsigned char* page, int type,
                       const AdjustParameter& adjust, TagPageInfo rec, unsigned int targetW,
                       unsigned int targetH);
#endif

    // ---- what the engine was given ----
    vx::Clock* m_clock;
    vx::LogFn m_log;
    StreamMaker m_makeStream;
    CNetworkStream::Options m_network;
    std::size_t m_scalePieceBytes;

    // ---- device and stream ----
    std::unique_ptr<ITStream> m_stream;
    bool m_bUSB = false;
    unsigned char m_platformType = 0;
    std::string m_modelName;
    std::string m_address;
    std::uint16_t m_vid = 0, m_pid = 0;
    std::string m_strDeviceInUse;
    bool m_inUseMine = false; // the marker at the path is the one we made:
    dev_t m_inUseDev = 0;     // its device
    ino_t m_inUseIno = 0;     // and inode
    std::string m_inUseText;  // and what we wrote in it
    unsigned int m_inUseCount = 0;
    bool m_bIDCardDevice = false;

    // ---- protocol state ----
    std::atomic<unsigned int> m_nLastError{0};
    std::atomic<bool> m_bCancel{false};
    std::atomic<bool> m_bCancelSent{false};
    std::atomic<bool> m_bCancelWritten{false};
    std::atomic<bool> m_bJobRunning{false};
    std::atomic<bool> m_bLocking{false}; // the host's thread locks in StartScan
    ScanCallBackFun m_ScanCallBackFun = nullptr;
    void* m_pCallBackUser = nullptr;
    std::atomic<int> m_state{A3_State_Closed};

    // ---- last packet (GetCurScanLineNum) ----
    std::atomic<unsigned int> m_curRow{0};
    std::atomic<unsigned int> m_curDataType{0};
    std::atomic<unsigned int> m_ReadImageLength{0}; // lines of the current page (scan thread)
    bool m_firstPacketLogged = false;

    // ---- buffers ----
    std::vector<unsigned char> m_pReadImageBuffer;   // scan thread: 36-byte record + packet bytes
    std::unique_ptr<unsigned char[]> m_pImageBuffer; // data-adjustment thread: one page
    std::size_t m_imageBufferSize = 0;

    // ---- pools and threads ----
    CDataPoolFile m_DataPoolToTwain;
    CDataPoolFile m_DataPoolFormMFP;
    std::thread m_hThread;
    std::thread m_hDataAdjThread;
    std::atomic<bool> m_dataAdjStarted{false};

    // ---- job geometry (set by SetScanParameter on the host's thread before
    // the threads start; read-only while they run) ----
    int m_colorMode = 0;
    unsigned int m_inWidth = 0, m_inLength = 0;
    unsigned int m_outWidth = 0, m_outLenght = 0;
    unsigned int m_iLineBytesIn = 0, m_iLineBytesOut = 0;
    int m_nRes = 0; // requested resolution
    int m_nBitsPerPixel = 24;
    std::uint64_t m_inPageBytes = 0;
#if VX_SCANLIB_FULL
    // The image-scale mode: the device scans at m_nResMFP and the page is
    // scaled to m_nRes (the second build always scans at m_nRes).
    bool m_bImageScale = false;
    unsigned int m_scaledWidth = 0, m_scaledHeight = 0, m_scaledLineBytes = 0;
    int m_nResMFP = 300;
#endif
    bool m_bDevicePanelSize = false;

    std::atomic<int> m_manualDuplexMarker{0}; // 25 while the device waits for the turn
    CImageEffect m_imageEffect;
    AdjustParameter m_adjust;
    bool m_bParamSet = false;
    std::atomic<unsigned int> m_hostLineBytes{0}; // line length of the page the host reads
    SCAN_JOB_SETTINGS_A3 m_settings;
    tagScanParameter m_param{};    // the engine's copy of the host's block
    std::uint32_t m_adfStatus = 3; // 2 paper, 4 empty, 0 after GetADFStatus

    std::atomic<int> m_PageNum{0};   // pages begun in m_DataPoolToTwain
    std::atomic<int> m_ReadPages{0}; // pages the host finished reading
    std::atomic<int> m_scanPages{0}; // pages begun by the scan thread
    // Pages whose ImageEnd the scan thread received with all their data: the
    // page side delivers them even when the job fails afterwards.
    std::atomic<int> m_completePages{0};
    std::atomic<bool> m_dataAdjDone{true}; // the page side has finished its job
    std::atomic<int> m_nScanSrc{0};
    std::atomic<bool> m_bManualDuplexJob{false};
    std::atomic<bool> m_bWaitEnd{false};
    std::atomic<int> m_iMannalDuplexADFWaitState{0};
    // The page side failed (decode, memory, file): its code must not be
    // cleared by later complete packets.
    std::atomic<bool> m_bPageSideError{false};

    // The protocol exchange over m_stream (attached while it is open); it
    // shares m_nLastError and m_bCancel, so it is declared after them.
    A3Session m_session;
};
