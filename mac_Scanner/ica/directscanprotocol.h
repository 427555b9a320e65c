// ScanProtocol: the module's protocol object that speaks the SCAN_HEADER
// scanner protocol itself, over a communication interface (the USB or TCP
// interface a device URI names), instead of going through the scanner
// manager. It answers the messages every protocol object answers (session,
// lock, job settings, feeder status, scan, cancel, panel events) and raises
// the same scan events as the bridge; it also holds off system sleep while
// the scanner is locked.
//
// A job runs on the caller's thread (startScan returns when it has ended).
// The panel-event monitor runs on a thread of its own; sleep notifications
// arrive on the thread that delivers them. stopScan, the monitor's calls and
// the sleep handler may run while a job does; everything else is called from
// one thread at a time.
//
// Every job ends through one path: the page file is closed, the device is
// unlocked and the callback hears the end-of-scan event, whatever went wrong.
//
// Files: the page files are the caller's base path and numbered siblings
// (made afresh, mode 0600, links not followed). The stores of a job (the
// back sides of a two-sided job, the JPEG streams and their decoded rows)
// live in a private folder of the calling user (mode 0700) under the user's
// temporary folder, removed with the object.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/ica/scanprotocol.h"
#include "mac_Scanner/ica/systempower.h"
#include "mac_Scanner/scannermanager/common/comminterface.h"
#include "mac_Scanner/swlld/header/scanheaderwire.h"
#include "platform/io/privatefolder.h"
#include "platform/io/uniquefd.h"

class USBInterface;

// Module codes of this protocol object beside those of ScnrError.
constexpr int kScnrErrBadReply = 1002;  // an unexpected reply or packet
constexpr int kScnrErrFileWrite = 1010; // a page or store file took less than written

struct ScanProtocolDeps
{
    // The clock of every wait (the interface's time-outs, the pauses between
    // lock attempts, the monitor's retries), the log, the USB bus.
    CommDeps comm;
    SystemPower* power = nullptr; // null: ProcessSystemPower()
    // The module's bundle folder: while the scanner is locked it is held
    // locked too (flock), when its path names "icascan" or "MacPanelScan", so
    // that the module's processes take the device one at a time.
    std::string bundlePath;
    // Where the private folder of the stores is made ("": the user's
    // temporary folder).
    std::string workParent;
};

// An interface code as a module code: 0 gives 0, 2 gives 1005, 3 gives 1006,
// 4 and 5 give 1001, 6 gives 1011; any other code gives `fallback`.
int MapCommResult(int code, int fallback);

// The page file of a page: the base path for the first page (n = 0), else the
// base with "_n" inserted before the extension of its last component
// ("/tmp/test.raw", 1 -> "/tmp/test_1.raw"; appended when there is none).
std::string PageFilePath(const std::string& base, int n);

// The fill margins of a job, in pixels at its resolution.
struct FillMargins
{
    int top = 0, left = 0, right = 0, bottom = 0;
};

// Whitens (0xFF) the margins in a band of `rows` rows of bytesPerRow bytes:
// the band's rows among the page's first m.top rows and from row
// imageHeight - m.bottom on, the first min(imageWidth, m.left) pixels of
// every row and every row's pixels from pixelsPerRow - m.right to its end.
// rowsBefore: rows of that side of the page before the band. Never writes
// outside rows x bytesPerRow bytes.
void WhitenMargins(std::uint8_t* band, std::uint32_t rows, std::size_t bytesPerRow,
                   std::uint32_t bytesPerPixel, std::uint32_t imageWidth,
                   std::uint32_t pixelsPerRow, std::uint32_t rowsBefore, std::uint32_t imageHeight,
                   const FillMargins& m);

class ScanProtocol final : public ScannerProtocol
{
public:
    // Null when no interface can be had for the URI.
    static std::unique_ptr<ScanProtocol> scanProtocolWithURI(const std::string& uri,
                                                             ScanProtocolDeps deps = {});
    ~ScanProtocol() override;
    ScanProtocol(const ScanProtocol&) = delete;
    ScanProtocol& operator=(const ScanProtocol&) = delete;

    // Takes the interface for the URI and starts observing system sleep:
    // 0; 1001 when an interface is set already, 1005 when there is none.
    int setDeviceFromURI(const std::string& uri);
    // Ends the sleep observer and the panel monitor, ends a running job,
    // unlocks and closes the interface for good.
    void releaseDevice() override;
    int openSession() override;
    // Ends a running job and the panel monitor, unlocks and closes the
    // interface (openSession opens it again).
    void closeSession() override;
    // Up to `tries` lock requests, `seconds` apart while the device is busy.
    // 1018 or 1017 when the device names a cover or jam, 1007 when it stays
    // busy. A lock within two seconds of the last unlock waits for them first.
    int lockScanner(int tries, int seconds) override;
    int unlockScanner() override; // 0, or 1008 when the device refused
    bool isLocked() override;
    int getCurScanLineNum(int* line, int* dataType) override;
    // Sends the job block (gamma, tone, data type and scannable area forced;
    // the window fitted to the source's area); 1002 when the device refuses
    // it. Colour type 3 (black and white) is sent as 0 and read back as 3.
    int setScanJobSettings(const JobSettingParams* settings) override;
    int getScanJobSettings(JobSettingParams* settings) override;
    int setDefaultScanJobSetting() override;
    void setBaseOutputFile(const std::string& path) override;
    // status: 1 device error, 2 paper in the feeder, 3 feeder empty.
    int getADFPaperStatus(int* status) override;
    bool adfIsPaperPresent();
    // Runs a whole job on this thread; 0 or a module code.
    int startScan() override;
    // Asks the running job to stop: it sends the device one cancel, drops the
    // page and band events still to come and reports its end as an abort.
    int stopScan() override;
    // stopScan while a job runs; else sends the device the cancel itself.
    int cancelScanJob() override;
    int setCallbackFun(ScnrNotifyCallback callback, void* handler) override;
    // Watches the USB interrupt pipe for panel events (kind 11) on a thread
    // of its own; 1001 for a network device, a monitor already running or no
    // interrupt pipe. Three failed reads in a row end it.
    int startMonitoringPushEvent() override;
    // Ends the monitor (its pending read is aborted).
    void stopMonitoringPushEvent() override;

    // The raw senders. param1 and param2 go into the header as they are (the
    // caller passes them in wire order); results are module codes, or the
    // reply's status for the calls that wait for a reply.
    int sendMessage(int message, int param1, int param2) override;
    int sendMessageAndReturn(int message, int param1, int param2) override;
    // The reply's payload into out (at most *outSize bytes; the rest is read
    // and dropped); *outSize gets the bytes stored.
    int sendMessageWithParam(int message, int param1, int param2, void* out, int* outSize) override;
    int sendMessageAndRead(int message, int param1, int param2, void* out, int* outSize) override;
    int sendMessageAndWrite(int message, const void* in, int inSize, int param1,
                            int param2) override;

    bool isLockingScanner() const { return mIsLockingScanner.load(); }
    bool isMonitoring() const { return !mIsInterruptThreadEnded.load(); }
    bool isObservingPower() const { return !mObservingThreadEnded.load(); }
    const FillMargins& fillMargins() const { return m_fill; }
    // The private folder of the stores ("" until a job needed one).
    const std::string& storeFolder() const { return m_stores.path; }

private:
    explicit ScanProtocol(ScanProtocolDeps deps);

    void Logf(vx::LogLevel level, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void SleepMs(std::uint64_t ms);
    USBInterface* Usb() const;

    // ---- wire ----
    int WriteBytes(const void* data, std::size_t size);
    int SendHeader(std::uint32_t message, std::uint32_t param1, std::uint32_t param2,
                   std::uint32_t length, const void* payload = nullptr);
    // Exactly size bytes (short transfers continued); an interface code.
    int ReadBytes(void* buffer, std::size_t size);
    int ReadHeader(shwire::SCAN_HEADER* header);
    int Drain(std::uint64_t bytes);
    // Request and reply; *status is the reply's status (1 on a transport
    // failure). Returns the interface code.
    int SendAndReturn(std::uint32_t message, shwire::SCAN_HEADER* reply, int* status);
    int CleanUpAfterLock(const unsigned char first[shwire::kHeaderBytes],
                         shwire::SCAN_HEADER* reply, int* status);
    int SendWithReply(int message, int param1, int param2, const void* in, std::size_t inSize,
                      shwire::SCAN_HEADER* reply);

    // ---- lock, session, threads ----
    void TakeBundleLock();
    void ReleaseBundleLock();
    void DropLock(); // the lock is gone (refused unlock, time-out)
    void EndRunningScan();
    void EndMonitor();
    void MonitorLoop();
    PowerAnswer OnPowerMessage(PowerMessage message);
    void EndObservingPower();
    bool OnScanThread() const;

    // ---- the job (directscanjob.cpp) ----
    void Notify(int kind, long length = 0, const void* data = nullptr);
    void SendCancelIfAsked();
    int ReadNextPacket(bool* done);
    int HandleStartJob(const shwire::SCAN_HEADER& header);
    int HandleStartPage();
    int HandleEndPage();
    int HandleScanData(const shwire::SCAN_HEADER& header);
    int HandleJpegData(std::uint32_t count);
    int HandleRawData(const shwire::SCAN_DATA_HEADER& data, std::uint32_t count);
    int SendJpegStore(vx::UniqueFd& store, bool startPage);
    int ReplayBackSide();
    void EndOfScan(bool done, int result);
    std::uint64_t PacketLimit() const;
    int OpenStore(const char* name, vx::UniqueFd* fd);
    void CloseStores();

    ScanProtocolDeps m_deps;
    vx::Clock& m_clock;
    SystemPower* m_power;
    std::unique_ptr<CommInterfaceProtocol> mInterface;
    void* callbackHandler = nullptr;
    ScnrNotifyCallback notifyCallback = nullptr;

    std::uint32_t mDataType = 0;
    std::uint32_t mColorType = 0;
    std::uint32_t mDPI = 0;
    std::vector<std::uint8_t> mDataBufr; // the band buffer
    std::atomic<bool> mlocked{false};
    std::uint32_t mNumRowsToScan = 0;
    std::uint32_t mTotalScanlines = 0;
    // The record of the band-information events: dataType, imageHeight,
    // imageWidth, bytesPerRow, bytesPerPixel (bytes per colour), dataSize
    // (bytes of the band), rowsInBand.
    ScnrPageInfo blockInfo{};
    std::atomic<int> mState{0}; // 0 idle, 1 scanning
    int mJobState = 0;          // 0 job started, 2 in a page, 3 page ended
    bool mIsBW = false;
    int mPage = 0; // pages started
    vx::UniqueFd mFid;
    std::string mBaseFilePath;
    std::string mCurrentFile;
    bool mCancelJobSent = false;
    std::atomic<bool> mIsCancelled{false};
    std::atomic<bool> mIsAbortReceived{false};
    std::atomic<bool> mIsInterruptThreadStarted{false};
    std::atomic<bool> mIsInterruptThreadEnded{true};
    std::thread m_monitor;
    std::atomic<unsigned> mReadDataTimeOut{120000}; // ms
    std::mutex mUnlockScannerMutex, mCloseSessionMutex, mReleaseDeviceMutex;
    FillMargins m_fill;
    std::atomic<bool> mShouldEndObservingPowerState{false};
    std::atomic<bool> mObservingThreadEnded{true};
    int m_powerId = 0;
    std::atomic<bool> mIsLockingScanner{false};
    std::uint32_t mDuplexScanParam = 0;
    vx::UniqueFd mEvenImageFile; // the back sides of a two-sided page
    std::uint32_t mTotalScanlinesForEvenImage = 0;
    int mTimeOfWrite = 0; // records in the back-side store
    bool mIsDuplexScanning = false;
    vx::UniqueFd mOddJpegImageFile, mEvenJpegImageFile;
    std::uint64_t m_oddJpegBytes = 0, m_evenJpegBytes = 0;
    bool shouldOpenImageFile = false;
    vx::UniqueFd fp;               // the bundle lock
    std::uint64_t mUnlockTick = 0; // clock ms of the last unlock, 0: none yet
    std::atomic<std::thread::id> m_scanThread{};
    bool m_bandLogged = false;
    shwire::SCAN_JOB_SETTINGS m_sent{}; // the block last sent
    bool m_haveSent = false;
    shwire::SCAN_JOB_SETTINGS m_job{}; // the block the device started the job with
    bool m_haveJob = false;
    vx::PrivateFolder m_stores;
};
