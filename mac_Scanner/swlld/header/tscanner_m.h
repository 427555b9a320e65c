// CTScanner_M: the engine of platform types 1, 9, 10, 12 and 16. It speaks
// the same SCAN_HEADER protocol as CTScanner and shares its threads and
// pools; on top of that it
//   - scans at a resolution the device has (m_nResMFP) and scales each page
//     to the one asked for;
//   - takes raw page data (XRGB, planar, mirrored planar, BGR) besides JPEG;
//   - spools the back sides of a duplex feeder sheet to a file while the
//     front arrives and replays them into the from-device pool as the page
//     after the front;
//   - follows the device's manual-duplex wait (packets 27 and 28) and tells
//     the host through its callback;
//   - refuses pages above 2048 MiB beyond 1200 dpi.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/header/tscanner.h"

// A new M engine for platform types 1, 9, 10, 12 and 16, else nullptr.
IScanner* MakeMEngine(unsigned char platformType, const EngineDeps& deps);

class CTScanner_M : public CTScanner
{
public:
    explicit CTScanner_M(const EngineDeps& deps);
    ~CTScanner_M() override;

    unsigned int Open(tagDevice* device) override;
    unsigned int Close() override;
    unsigned int SetScanParameter(int resX, int resY, int colorMode, unsigned int startX,
                                  unsigned int startY, unsigned int endX, unsigned int endY,
                                  int unused, int scanSrc) override;
    unsigned int SetScanParameter(tagScanParameter* param) override;
    unsigned int GetDeviceAbility(tagScannerAbility* ability) override;
    unsigned int StartScan() override;
    unsigned int cmdSerialNumConfirm() { return 18; }

    // ---- for tests ----
    // The resolution the device scans at (the full build's image-scale mode
    // may choose another than the one requested).
    int ResMFP() const
    {
#if VX_SCANLIB_FULL
        return m_nResMFP;
#else
        return m_nRes;
#endif
    }
    bool ImageScale() const { return ImageScaleOn(); }
    bool LongFlatbedGroup() const { return m_bLongFlatbed; }
    bool Platform10Group() const { return m_bPlatform10Group; }
    // The page buffer's size; 0 when there is none (read it only while no
    // job runs).
    std::size_t ImageBufferBytes() const { return m_pImageBuffer ? m_imageBufferSize : 0; }

protected:
    const char* ClassName() const override { return "CTScanner_M"; }
    std::size_t ReadBufferStart() const override { return std::size_t(1) << 20; }
    unsigned int BeforeSettings() override;
    unsigned int cmdSetScanSetting(shwire::SCAN_JOB_SETTINGS* settings) override;
    void AfterStartJobSent() override;
    bool OnStartJobPacket(const shwire::SCAN_JOB_SETTINGS& applied) override;
    bool OnStartPage(unsigned int* result) override;
    bool OnEndPage(unsigned int* result) override;
    bool OnOtherPacket(const shwire::SCAN_HEADER& header, unsigned int* result) override;
    void OnParserEnd() override;
    unsigned int cmdReadImageData(const shwire::SCAN_HEADER& header) override;
    bool TakeRawChunk(const ScanHeaderChunk& chunk, unsigned char* bytes) override;
    bool IsJpegChunk(const ScanHeaderChunk& chunk) override;
    bool IsBackPage() const override;
    bool FinishRawPage() override;
    void OnPageInfo(const TagPageInfo& info) override;
    void PageSideEnd() override;
    void FitData(std::unique_ptr<unsigned char[]> page, std::size_t len) override;
    std::uint16_t ThresholdOverrideFor() const override;
    void AdjustEdgeErase(St_EdgeEraseLen* e) const override;
    void AdjustGamma(AdjustParameter* a) const override;
    std::uint16_t IdCardThreshold() const override;
    int DeviceRes() const override;
    // The resolution the device takes for one it does not have (400, 200
    // and 100 dpi become 600, 300 and 150); others stay.
    static std::uint32_t DeviceResolutionFor(std::uint32_t resolution);
    unsigned int ManualDuplexWaitAnswer() override;
    std::uint64_t PacketLimit() const override;
    void LogReadRequest(int len, unsigned int lineLen) override;
    void LogNotReady(unsigned int nRead, int ret, int inCall) override;

private:
    struct FileClose
    {
        void operator()(std::FILE* f) const noexcept { std::fclose(f); }
    };
    using FilePtr = std::unique_ptr<std::FILE, FileClose>;

    void ChooseResolution(int resX, int scanSrc);
    void SetMWindow(int resX, std::uint32_t startX, std::uint32_t startY, int scanSrc);
    void Notify(EscanNotification kind);
    // Replays the spooled back side into the from-device pool as its own page.
    unsigned int ReplayBackSide();
    void RemoveBackFile();
#if VX_SCANLIB_FULL
    // Scaled pages at 1200 dpi and above, in slices of at most 100 MiB.
    void FitDataScale(std::size_t len);
#endif
    bool ImageScaleOn() const
    {
#if VX_SCANLIB_FULL
        return m_bImageScale;
#else
        return false;
#endif
    }
    std::uint64_t PageLimitBytes() const; // the 2048 MiB refusal
    // The page buffer grown to at least `bytes` (never shrunk), keeping its
    // first `keep` bytes; false when no buffer of that size can be had.
    bool GrowImageBuffer(std::uint64_t bytes, std::size_t keep);
    void FreeImageBuffer();
    // The page (m_decWidth x m_decHeight, `len` bytes) in the page buffer
    // cut or padded white to outW x outH, lines of outLine bytes, in place.
    bool FitInImageBuffer(std::size_t len, unsigned int outW, unsigned int outH,
                          std::size_t outLine);
    // Fits, scales and stores the page held in the page buffer.
    void FitPage(std::size_t len);

    // ---- device ----
    std::string m_modelName;
    std::string m_address;
    std::uint16_t m_vid = 0, m_pid = 0;
    bool m_bLongFlatbed = false;
    bool m_bPlatform10Group = false;

    // ---- resolution (host's thread before the job) ----
    int m_requestedRes = 0;
    bool m_resRewritten = false;
#if VX_SCANLIB_FULL
    // The image-scale mode: the device scans at m_nResMFP a page of
    // m_iWidthMFP x m_iHeightMFP, scaled to the request afterwards (the
    // second build always scans at the resolution requested).
    bool m_bImageScale = false;
    int m_nResMFP = 300;
    unsigned int m_iWidthMFP = 0, m_iHeightMFP = 0;
#endif
    // Black and white from the feeder: rows the device did not send are
    // erased with the bottom edge up to this many millimetres.
    static constexpr int kMaxMissingRowsErasedMm = 50;
    static constexpr std::uint16_t kPlatform10IdCardThreshold = 250;

    // ---- manual duplex ----
    std::atomic<bool> m_bManualSource{false};
    std::atomic<int> m_waitState{0};     // 0 none, 1 device waits, 2 host told, 3 ending
    std::atomic<int> m_backFromPage{0};  // first from-device page that is a back side, 0 none
    std::atomic<bool> m_pageBack{false}; // data-adjustment thread: the page is a back side

    // ---- duplex feeder back sides (scan thread) ----
    std::atomic<bool> m_bAutoDuplex{false};
    FilePtr m_JpegFileB;
    std::string m_strFileNameB;
    int m_frontCounter = 0, m_backCounter = 0;
    std::uint32_t m_frontWidth = 0, m_frontRows = 0;
    std::uint32_t m_backWidth = 0, m_backRows = 0, m_backDepth = 0;
    std::uint32_t m_backDataType = 0;
    bool m_backSeen = false;
    bool m_longWait = false;
    // Data-adjustment thread: the first chunk's type decides for the job.
    std::uint32_t m_jobDataType = 0xFFFFFFFFu;

    // ---- raw page (data-adjustment thread) ----
    FilePtr m_rawFile;
    std::string m_rawName;
    std::uint32_t m_rawWidth = 0, m_rawDepth = 0, m_rawRows = 0;
    int m_rawCounter = 0;
    std::size_t m_scalePieceBytes;

    // ---- host's reads (host's thread only) ----
    unsigned int m_requestReadCnt = 0;
    unsigned int m_notReadyCnt = 0;

    // ---- the page buffer ----
    // One buffer for decoded/read-back pages and their fitting, reused from
    // page to page and only ever grown, so a long job does not allocate and
    // free a page-sized block per page. Made by SetScanParameter or
    // StartScan on the host's thread before the scan threads start, used by
    // the data-adjustment thread during the job and freed at its end (or by
    // Close); never touched by two threads at once.
    std::unique_ptr<unsigned char[]> m_pImageBuffer;
    std::size_t m_imageBufferSize = 0;
    std::size_t m_pageBufferLimit;
};
