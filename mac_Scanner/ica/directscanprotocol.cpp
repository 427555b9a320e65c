/*
 * Runs one scanner over its communication interface: it opens the session, takes and gives back
 * the device's lock, sends and reads job settings, and passes on raw messages and panel events. A
 * request is a fixed-size header with an optional payload, and most requests read a header back
 * that carries a status. A device is set from a URI first, then the session is opened, the scanner
 * locked, and the settings sent. mState is 1 while a job runs, and during that time other threads
 * only raise mIsCancelled and wait. Besides the caller, a monitor thread and the power observer
 * share mlocked, mIsLockingScanner and the interface's life, so teardown ends both before it
 * closes the interface.
 */
#include "mac_Scanner/ica/directscanprotocol.h"

#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <type_traits>

#include "mac_Scanner/scannermanager/common/usbinterface.h"
#include "platform/base/endian.h"

namespace {

using shwire::SCAN_HEADER;

// Read time-out while a lock is being asked for, so that a silent device shows within seconds.
// lockScanner puts the job time-out back whichever way the attempt ends.
constexpr unsigned kLockTimeoutMs = 3000;
constexpr unsigned kJobTimeoutMs = 120000;
constexpr unsigned kJobTimeout1200Ms = 180000;
constexpr std::uint64_t kUnlockToLockMs = 2000; // the device's pause between jobs
constexpr std::size_t kCleanUpBlock = 1024;
// Reads that succeed but bring no bytes are tolerated twice; the third is treated as a time-out.
constexpr int kZeroReadStrikes = 3;
// Upper limit on the payload length a reply may announce. A longer one is answered as a bad reply
// without reading it, so a garbled length cannot keep the caller reading for long.
constexpr std::uint64_t kMaxReplyPayload = 65536;
constexpr int kMonitorFailures = 3;
constexpr std::size_t kPushEventBytes = 7;

// The forced parts of the job block.
constexpr std::uint32_t kGamma = 24; // 2.4
constexpr std::uint32_t kBrightness = 100;
constexpr std::uint32_t kContrast = 100;
constexpr std::uint32_t kSharp = 100;
constexpr std::uint32_t kBitsPerPixel = 8;
constexpr std::uint32_t kDataTypeRaw = 14;
constexpr std::int32_t kAreaBottom = 1500, kAreaRight = 864; // 1/100 inch
// Largest window the device scans, 1/100 inch.
constexpr std::int32_t kMaxRight = 850;
// 14 inches through the feeder, against 11.69 inches (the length of A4) on the glass.
constexpr std::int32_t kMaxBottomFeeder = 1400;
constexpr std::int32_t kMaxBottomFlatbed = 1169;
constexpr std::int32_t kMinExtent = 10;
// Known to callers only: the device is sent 0 instead, and mIsBW remembers the difference so that
// getScanJobSettings can put the 3 back.
constexpr std::uint32_t kColorTypeBW = 3;
// Margins the device leaves unscanned, in 1/100 mm per inch of resolution:
// 2.5 mm at the feeder's leading edge, 1.5 mm on the other feeder edges, and
// 2 mm top and 1.5 mm left of the flatbed's glass.
constexpr double kFeederTop = 9.84251968503937;
constexpr double kFeederEdge = 5.905511811023622;
constexpr double kFlatbedTop = 7.874015748031496;
constexpr double kFlatbedLeft = 5.905511811023622;

// Values of the second-lowest byte of the job's flags. A source that is neither of these is
// handled as the flatbed.
enum SourceByte : std::uint32_t
{
    kSourceByteFeeder = 2,
    kSourceByteFeederDuplex = 4,
};

// A parameter placed in the header as the caller gave it: its bytes in host
// order become the wire bytes.
std::uint32_t AsWire(int value)
{
    // On a little-endian host the value 1 lies in memory as 01 00 00 00 and comes back as
    // 0x01000000. Writing that word in network order then puts 01 00 00 00 on the wire.
    std::uint8_t bytes[4];
    std::memcpy(bytes, &value, sizeof bytes);
    return vx::GetBE32(bytes);
}

// Turns resolution times hundredths of an inch into whole pixels, rounding up so that a partly
// covered pixel counts as margin. Zero and negative products give 0, meaning nothing to fill.
int Ceil100(double v) { return v <= 0 ? 0 : int(std::ceil(v / 100.0)); }

// The module's job record and the wire record are the same 25 words in the
// same order (the module reads some of them signed).
static_assert(sizeof(JobSettingParams) == sizeof(shwire::SCAN_JOB_SETTINGS));
// Equal sizes alone would not reveal fields that had changed places, so a few offsets along the
// record are checked too. SameWords relies on this layout when it copies one record over the
// other.
static_assert(offsetof(JobSettingParams, flags) == offsetof(shwire::SCAN_JOB_SETTINGS, flags));
static_assert(offsetof(JobSettingParams, scan_window) ==
              offsetof(shwire::SCAN_JOB_SETTINGS, scan_window));
static_assert(offsetof(JobSettingParams, ColorType) ==
              offsetof(shwire::SCAN_JOB_SETTINGS, ColorType));

// Copies the bytes instead of casting the pointer, which would break the aliasing rules. It reads
// sizeof(To) bytes, so From must be at least that large; the assertions above ensure this for the
// two settings records.
template <class To, class From> To SameWords(const From& from)
{
    static_assert(std::is_trivially_copyable_v<To> && std::is_trivially_copyable_v<From>);
    To to;
    std::memcpy(static_cast<void*>(&to), &from, sizeof to);
    return to;
}

// The window after the device's rules: at least 10/100 inch each way, and
// within the source's area (moved rather than shrunk where it can be).
SCAN_DIMENSIONS FitWindow(SCAN_DIMENSIONS w, bool feeder)
{
    // The difference is taken in 64 bits because two extreme 32-bit edges could overflow. An
    // inverted window, with right below left, is also caught here and becomes 10 wide.
    if (std::int64_t(w.right) - w.left < kMinExtent)
        w.right = w.left + kMinExtent;
    if (std::int64_t(w.bottom) - w.top < kMinExtent)
        w.bottom = w.top + kMinExtent;
    // A window from 100 to 900 is moved by 50 to become 50 to 850. One from 0 to 1000 cannot move
    // left, so it is cut to 0 to 850.
    if (w.right > kMaxRight) {
        w.left = std::max<std::int32_t>(0, w.left - (w.right - kMaxRight));
        w.right = kMaxRight;
    }
    const std::int32_t maxBottom = feeder ? kMaxBottomFeeder : kMaxBottomFlatbed;
    // On the flatbed 100 to 1200 becomes 69 to 1169, while the feeder's limit of 1400 leaves the
    // same window as it is.
    if (w.bottom > maxBottom) {
        w.top = std::max<std::int32_t>(0, w.top - (w.bottom - maxBottom));
        w.bottom = maxBottom;
    }
    return w;
}

} // namespace

// Translates transport codes into the module's own errors. The caller supplies the fallback
// because an unlisted failure means different things in different places: openSession reports it
// as not connected, most requests as a general error.
int MapCommResult(int code, int fallback)
{
    switch (code) {
    case kCommOk:
        return eScnrErr_success;
    case kCommNoDevice:
        return eScnrErr_notConnected;
    case kCommNotOpen:
        return eScnrErr_noSessionOpen;
    case kCommExclusive:
    case kCommNoBulkPipe:
        return eScnrErr_general;
    case kCommTimeout:
        return eScnrErr_timeout;
    default:
        return fallback;
    }
}

std::string PageFilePath(const std::string& base, int n)
{
    // Page 0 keeps the plain name. Later pages get their number before the extension, so page 2 of
    // /tmp/scan.tiff is /tmp/scan_2.tiff.
    if (n == 0)
        return base;
    const std::size_t slash = base.rfind('/');
    const std::size_t dot = base.rfind('.');
    const std::string number = "_" + std::to_string(n);
    // A dot before the last slash belongs to a directory, not to an extension: /tmp/a.b/scan
    // becomes /tmp/a.b/scan_2.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return base + number;
    return base.substr(0, dot) + number + base.substr(dot);
}

// ---- creation and release ----

std::unique_ptr<ScanProtocol> ScanProtocol::scanProtocolWithURI(const std::string& uri,
                                                                ScanProtocolDeps deps)
{
    std::unique_ptr<ScanProtocol> object(new ScanProtocol(std::move(deps)));
    // On a new object this fails only when the factory has no interface for the URI. The caller
    // then gets a null pointer rather than a protocol object without a device.
    if (object->setDeviceFromURI(uri) != 0)
        return nullptr;
    return object;
}

// The clock and power initialisers read m_deps, not the parameter, which has been moved from by
// then. m_deps must therefore be declared ahead of them in the class.
ScanProtocol::ScanProtocol(ScanProtocolDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.comm.clock ? *m_deps.comm.clock : vx::SystemClock()),
      m_power(m_deps.power ? m_deps.power : &ProcessSystemPower())
{
    // Interfaces made from these dependencies use this object's own copy of the clock, so the
    // object must stay at its address and outlive them.
    m_deps.comm.clock = &m_clock;
}

ScanProtocol::~ScanProtocol()
{
    // Comes first because it ends the observer, the monitor and a running job; only then can the
    // stores be closed and their directory removed.
    releaseDevice();
    CloseStores();
    if (!m_stores.path.empty())
        vx::RemoveTree(m_stores.path);
}

// Lines are cut at 511 characters, and without a log sink nothing is formatted at all.
void ScanProtocol::Logf(vx::LogLevel level, const char* format, ...)
{
    if (!m_deps.comm.log)
        return;
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    m_deps.comm.log(level, line);
}

void ScanProtocol::SleepMs(std::uint64_t ms)
{
    // Sleeps in steps of at most one second: 2500 ms becomes 1000, 1000 and 500. This also keeps
    // each step within the clock's 32-bit argument.
    while (ms > 0) {
        const std::uint32_t step = std::uint32_t(std::min<std::uint64_t>(ms, 1000));
        m_clock.SleepMs(step);
        ms -= step;
    }
}

// Null both when there is no interface and when it is not a USB one, so callers need a single
// test.
USBInterface* ScanProtocol::Usb() const
{
    return mInterface && mInterface->isUsb() ? dynamic_cast<USBInterface*>(mInterface.get())
                                             : nullptr;
}

bool ScanProtocol::OnScanThread() const
{
    // The state is tested along with the id because the system may give a finished thread's id to
    // a new one.
    return mState.load() == 1 && m_scanThread.load() == std::this_thread::get_id();
}

int ScanProtocol::setDeviceFromURI(const std::string& uri)
{
    // One object serves one interface at a time; another URI is accepted only after releaseDevice
    // has reset it.
    if (mInterface)
        return eScnrErr_general;
    mInterface = CommInterfaceFactory::interfaceForUri(uri, m_deps.comm);
    if (!mInterface)
        return eScnrErr_notConnected;
    // The observer: the device is never left locked by a computer that
    // went to sleep in the middle of a job.
    mShouldEndObservingPowerState = false;
    m_powerId = m_power->Register([this](PowerMessage m) { return OnPowerMessage(m); });
    // A failed registration does not fail the call: scanning still works, only without the guard
    // against sleep. Id 0 also tells EndObservingPower that there is nothing to deregister.
    if (m_powerId == 0) {
        Logf(vx::LogLevel::Warning, "IORegisterForSystemPower failed");
        mObservingThreadEnded = true;
    } else {
        Logf(vx::LogLevel::Debug, "PowerState Enter. (self = %p)", static_cast<void*>(this));
        mObservingThreadEnded = false;
    }
    return 0;
}

void ScanProtocol::EndObservingPower()
{
    // Must be set before Deregister, which waits for a running handler. That handler may itself be
    // waiting for the lock to go away and leaves its loop on seeing this flag; in the other order
    // both could wait on each other.
    mShouldEndObservingPowerState = true;
    if (m_powerId != 0) {
        // Returns once a handler still running (a sleep waiting for the
        // unlock, say) has returned: it stops waiting when asked to end.
        m_power->Deregister(m_powerId);
        m_powerId = 0;
        Logf(vx::LogLevel::Debug, "PowerState Exit (self = %p)", static_cast<void*>(this));
    }
    mObservingThreadEnded = true;
}

void ScanProtocol::EndRunningScan()
{
    if (mState.load() != 1)
        return;
    stopScan();
    // The job's own thread finishes it (sending the cancel, unlocking) and
    // is the only one to touch the interface until then.
    if (OnScanThread())
        return;
    // Polls once a second and has no limit of its own, so it lasts until the job's thread moves
    // mState away from 1.
    while (mState.load() == 1)
        m_clock.SleepMs(1000);
}

// Tears down in dependency order: first the two outside threads that use this object, then the
// job, then the device's lock, and last the interface. The mutex keeps two callers from closing
// the same interface.
void ScanProtocol::releaseDevice()
{
    std::lock_guard<std::mutex> guard(mReleaseDeviceMutex);
    EndObservingPower();
    EndMonitor();
    if (!mInterface)
        return;
    Logf(vx::LogLevel::Info, "ScanProtocol.closeDeviceInterface");
    EndRunningScan();
    // The unlock request travels over the interface, so it has to go out before the close below.
    if (mlocked.load())
        unlockScanner();
    if (OnScanThread())
        return; // the job's thread closes nothing under itself
    mInterface->close();
    mInterface.reset();
    mState = 0;
}

// Needs a device set by setDeviceFromURI. A failure that MapCommResult does not list counts as not
// connected.
int ScanProtocol::openSession()
{
    Logf(vx::LogLevel::Info, "ScanProtocol.openSession");
    if (!mInterface)
        return eScnrErr_notConnected;
    return MapCommResult(mInterface->open(), eScnrErr_notConnected);
}

void ScanProtocol::closeSession()
{
    // Unlike releaseDevice, this keeps the interface object and the power observer, so openSession
    // can be called again on the same device.
    std::lock_guard<std::mutex> guard(mCloseSessionMutex);
    Logf(vx::LogLevel::Info, "ScanProtocol.closeSession");
    EndRunningScan();
    // The monitor reads from the interface: it ends before the interface is
    // closed under it.
    EndMonitor();
    if (mlocked.load())
        unlockScanner();
    if (mInterface && !OnScanThread())
        mInterface->close();
    mState = 0;
}

// ---- the wire ----

int ScanProtocol::WriteBytes(const void* data, std::size_t size)
{
    if (!mInterface)
        return kCommNotOpen;
    std::size_t written = 0;
    const int rc = mInterface->writeSynchronouslyFromBuffer(data, size, &written);
    if (rc != kCommOk)
        Logf(vx::LogLevel::Error, "ERROR: SendMessage err: 0x%08x", unsigned(rc));
    return rc;
}

// With a null payload only the header goes out, although the given length still stands in its
// dataLength field.
int ScanProtocol::SendHeader(std::uint32_t message, std::uint32_t param1, std::uint32_t param2,
                             std::uint32_t length, const void* payload)
{
    SCAN_HEADER h;
    h.message = message;
    h.param1 = param1;
    h.param2 = param2;
    h.dataLength = length;
    // Header and payload in one write: a device reads the request whole.
    std::vector<unsigned char> out(shwire::kHeaderBytes + (payload ? length : 0));
    shwire::ScanHeaderTon(h, out.data());
    if (payload && length > 0)
        std::memcpy(out.data() + shwire::kHeaderBytes, payload, length);
    return WriteBytes(out.data(), out.size());
}

// Collects short reads until exactly size bytes have arrived. A size of 0 succeeds without
// touching the interface, which callers use for replies with no payload. On an error the buffer
// may be partly filled.
int ScanProtocol::ReadBytes(void* buffer, std::size_t size)
{
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t got = 0;
    int strikes = 0;
    while (got < size) {
        if (!mInterface)
            return kCommNotOpen;
        std::size_t n = size - got;
        // Fetched again for each read, so a time-out changed during a long transfer applies from
        // the next read on.
        const unsigned timeout = mReadDataTimeOut.load();
        const int rc = mInterface->readSynchronouslyIntoBuffer(out + got, &n, timeout, timeout);
        // The clamp keeps the position inside the buffer even if the interface reports more bytes
        // than it was asked for.
        got += std::min(n, size - got);
        if (rc != kCommOk)
            return rc;
        // A device that keeps answering with nothing has stopped sending.
        if (n == 0 && ++strikes >= kZeroReadStrikes)
            return kCommTimeout;
        // Only empty reads in a row count, so a slow device that still delivers something is not
        // given up.
        if (n > 0)
            strikes = 0;
    }
    return kCommOk;
}

// Judges the transport only; whether the cookie and message fit the request is left to the caller.
int ScanProtocol::ReadHeader(SCAN_HEADER* header)
{
    unsigned char wire[shwire::kHeaderBytes];
    const int rc = ReadBytes(wire, sizeof wire);
    if (rc != kCommOk) {
        Logf(vx::LogLevel::Warning, "ReadPipeToBuffer err: 0x%08x", unsigned(rc));
        return rc;
    }
    Logf(vx::LogLevel::Debug, "ReadPipeToBuffer returned: 0x%08x", unsigned(rc));
    *header = shwire::ScanHeaderToh(wire);
    return kCommOk;
}

// Throws away payload bytes so that the next read starts at a header. 10000 bytes are taken as
// 4096, 4096 and 1808.
int ScanProtocol::Drain(std::uint64_t bytes)
{
    unsigned char sink[4096];
    while (bytes > 0) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(bytes, sizeof sink));
        const int rc = ReadBytes(sink, n);
        if (rc != kCommOk)
            return rc;
        bytes -= n;
    }
    return kCommOk;
}

// The status starts at 1, so a failed send or read also looks like a refusal. unlockScanner and
// setDefaultScanJobSetting depend on this, as they look at the status and not at the return code.
int ScanProtocol::SendAndReturn(std::uint32_t message, SCAN_HEADER* reply, int* status)
{
    *status = 1;
    int rc = SendHeader(message, 0, 0, 0);
    if (rc != kCommOk)
        return rc;
    unsigned char wire[shwire::kHeaderBytes];
    rc = ReadBytes(wire, sizeof wire);
    if (rc != kCommOk) {
        Logf(vx::LogLevel::Warning, "ReadPipeToBuffer err: 0x%08x", unsigned(rc));
        return rc;
    }
    *reply = shwire::ScanHeaderToh(wire);
    if (reply->cookie != shwire::kCookie || reply->message != message) {
        Logf(vx::LogLevel::Error,
             "ERROR: SendMessageAndReturn bad return message = %u or cookie = %u", reply->message,
             reply->cookie);
        Logf(vx::LogLevel::Error, "ERROR: sent Message = %u  return Message = %u", message,
             reply->message);
        Logf(vx::LogLevel::Error, "ERROR: sent Cookie = %u  return Cookie = %u", shwire::kCookie,
             reply->cookie);
        if (message == shwire::e_LockScanResource)
            return CleanUpAfterLock(wire, reply, status);
    }
    *status = int(reply->status);
    return kCommOk;
}

// The device still sent data of an earlier job when the lock's reply was
// due: read everything there is until the device falls silent; the lock's
// reply is then the last 32 bytes.
int ScanProtocol::CleanUpAfterLock(const unsigned char first[shwire::kHeaderBytes],
                                   SCAN_HEADER* reply, int* status)
{
    Logf(vx::LogLevel::Info, "try to clean up data from last scan job.");
    const unsigned saved = mReadDataTimeOut.exchange(kLockTimeoutMs);
    unsigned char tail[shwire::kHeaderBytes];
    // The bytes already taken as a header belong to the same stream: the real reply may begin in
    // them and end in the next block, so they are the first content of the tail.
    std::memcpy(tail, first, sizeof tail);
    unsigned char block[kCleanUpBlock];
    std::uint64_t total = 0;
    int rc = kCommOk;
    int strikes = 0;
    // A time-out is the expected end of this loop, since it shows that the device has nothing more
    // to send.
    while (rc == kCommOk) {
        if (!mInterface)
            return kCommNotOpen;
        std::size_t n = sizeof block;
        rc = mInterface->readSynchronouslyIntoBuffer(block, &n, kLockTimeoutMs, kLockTimeoutMs);
        n = std::min(n, sizeof block);
        total += n;
        // Keep the last 32 bytes of everything received.
        if (n >= sizeof tail) {
            std::memcpy(tail, block + n - sizeof tail, sizeof tail);
        } else if (n > 0) {
            // With 10 new bytes, the last 22 old ones move to the front and the new ones follow at
            // offset 22, so the tail stays in stream order.
            std::memmove(tail, tail + n, sizeof tail - n);
            std::memcpy(tail + sizeof tail - n, block, n);
        }
        if (rc == kCommOk && n == 0 && ++strikes >= kZeroReadStrikes)
            rc = kCommTimeout;
    }
    *status = 1;
    // Any other code is a real transport failure, and the tail cannot be taken for the reply.
    if (rc != kCommTimeout) {
        Logf(vx::LogLevel::Error, "error = 0x%08x,size = %d", unsigned(rc), int(total));
        return rc;
    }
    *reply = shwire::ScanHeaderToh(tail);
    if (reply->cookie != shwire::kCookie || reply->message != shwire::e_LockScanResource) {
        Logf(vx::LogLevel::Error, "data is error");
        return kCommFailed;
    }
    mReadDataTimeOut = saved;
    Logf(vx::LogLevel::Info, "try to clean up data from last scan job. total bytes = %u.",
         unsigned(total));
    *status = int(reply->status);
    // The code only says how the reading ended, even though the reply was found. The outcome is in
    // *status, which lockScanner looks at first.
    return kCommTimeout;
}

// ---- lock ----

int ScanProtocol::lockScanner(int tries, int seconds)
{
    Logf(vx::LogLevel::Info, "ScanProtocol.locakScanner");
    // A lock already held counts as success, with no second request and no second notice.
    if (mlocked.load())
        return 0;
    if (!mInterface)
        return eScnrErr_notConnected;
    // Makes the power handler refuse or delay sleep during the attempt, so each return below has
    // to clear it again.
    mIsLockingScanner = true;
    mReadDataTimeOut = kLockTimeoutMs;
    // A tick of 0 means nothing has been unlocked yet. After an unlock 500 ms ago, the code below
    // sleeps the remaining 1500 ms before asking.
    if (mUnlockTick != 0) {
        const std::uint64_t since = m_clock.NowMs() - mUnlockTick;
        if (since < kUnlockToLockMs) {
            Logf(vx::LogLevel::Info, "ScanProtocol.locakScanner - sleeptime");
            SleepMs(kUnlockToLockMs - since);
        }
    }
    // Zero or negative seconds mean the tries follow each other without a pause.
    const std::uint64_t pause = seconds > 0 ? std::uint64_t(seconds) * 1000 : 0;
    int status = 1;
    const auto refused = [&](int code) {
        Logf(vx::LogLevel::Error, "ERROR: lockScanner.SendMessageAndReturn> response: %d", status);
        mIsLockingScanner = false;
        mReadDataTimeOut = kJobTimeoutMs;
        return code;
    };
    // After a time-out the reply may still come: the next tries wait for it
    // before asking again.
    bool awaitLate = false;
    // A refusal or a time-out uses up a try. A different error while waiting for a late reply does
    // not: the next turn simply asks again. With no tries at all nothing is sent and the result is
    // device busy.
    for (int left = tries; left > 0;) {
        SCAN_HEADER reply;
        int rc = kCommOk;
        if (awaitLate) {
            rc = ReadHeader(&reply);
            if (rc == kCommTimeout) {
                SleepMs(pause);
                --left;
                continue;
            }
            awaitLate = false;
            if (rc != kCommOk)
                continue;
            status = reply.cookie == shwire::kCookie ? int(reply.status) : 1;
        } else {
            Logf(vx::LogLevel::Debug,
                 "ScanProtocol.locakScanner - befor message e_LockScanResource");
            rc = SendAndReturn(shwire::e_LockScanResource, &reply, &status);
            Logf(vx::LogLevel::Debug,
                 "ScanProtocol.locakScanner - after message e_LockScanResource");
        }
        if (status == 0)
            break;
        // An open cover or a jam will not clear by asking again, so these two end the attempt at
        // once, whatever tries are left.
        if (status == 8)
            return refused(eScnrErr_adfCoverOpen);
        if (status == 7)
            return refused(eScnrErr_adfJam);
        SleepMs(pause);
        --left;
        // Only after a time-out may the answer still be under way. Asking again then could leave
        // two replies in the pipe, the second of which would be read as the answer to a later
        // request.
        awaitLate = rc == kCommTimeout;
    }
    mReadDataTimeOut = kJobTimeoutMs;
    if (status != 0) {
        Logf(vx::LogLevel::Error, "ERROR: lockScanner.SendMessageAndReturn> response: %d", status);
        mIsLockingScanner = false;
        return eScnrErr_deviceBusy;
    }
    Notify(eScnrNotify_lock);
    // Set before mIsLockingScanner is cleared. The power handler tests that flag first and mlocked
    // second, so this order leaves no moment at which a freshly locked device looks free.
    mlocked = true;
    mIsLockingScanner = false;
    TakeBundleLock();
    return 0;
}

// Adds a lock between processes to the device's own, using the bundle path as the lock file. It
// applies only to paths with one of the two names below, and the descriptor stays open for as long
// as the lock is held.
void ScanProtocol::TakeBundleLock()
{
    const std::string& path = m_deps.bundlePath;
    if (path.find("icascan") == std::string::npos && path.find("MacPanelScan") == std::string::npos)
        return;
    if (fp.valid())
        return;
    // Close-on-exec keeps a child program from inheriting the descriptor, which would hold the
    // lock after this process closed its own. If the path cannot be opened, the device lock stands
    // without the file lock.
    fp.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    Logf(vx::LogLevel::Info, "scanlib-lockPath is:%s", vx::EscapeForLog(path).c_str());
    if (!fp.valid())
        return;
    // Another process of the module holds the device: wait for it.
    if (::flock(fp.get(), LOCK_EX) != 0)
        Logf(vx::LogLevel::Warning, "scanlib-file already flock");
}

// Does nothing when no file lock is held, so it can be called after any unlock. The reset lets the
// next TakeBundleLock open the path afresh.
void ScanProtocol::ReleaseBundleLock()
{
    if (!fp.valid())
        return;
    if (::flock(fp.get(), LOCK_UN) == 0)
        Logf(vx::LogLevel::Info, "scanlib-unlok");
    fp.reset();
}

// Forgets the lock on this side only: nothing is sent to the device and no notice goes out.
void ScanProtocol::DropLock()
{
    mlocked = false;
    ReleaseBundleLock();
}

int ScanProtocol::unlockScanner()
{
    // Of two threads unlocking at once, the second finds mlocked already false and sends no second
    // request.
    std::lock_guard<std::mutex> guard(mUnlockScannerMutex);
    if (mlocked.load()) {
        Logf(vx::LogLevel::Info, "ScanProtocol.unlockScanner");
        SCAN_HEADER reply;
        int status = 1;
        SendAndReturn(shwire::e_UnlockScanResource, &reply, &status);
        if (status != 0) {
            Logf(vx::LogLevel::Error,
                 "ERROR: ScanProtocol.unlockScanner.SendMessageAndReturn> response: %d", status);
            // The lock is gone either way: so is the module's hold on the device.
            DropLock();
            // Recorded after a failed unlock too, because the device may need its pause before the
            // next lock all the same.
            mUnlockTick = m_clock.NowMs();
            return eScnrErr_scannerNotLocked;
        }
        mlocked = false;
        Notify(eScnrNotify_unlock);
    }
    ReleaseBundleLock();
    mUnlockTick = m_clock.NowMs();
    return 0;
}

bool ScanProtocol::isLocked() { return mInterface && mlocked.load(); }

// ---- job settings and feeder ----

int ScanProtocol::getScanJobSettings(JobSettingParams* settings)
{
    if (!settings)
        return eScnrErr_general;
    int rc = SendHeader(shwire::e_GetScanJobSettings, 0, 0, 0);
    SCAN_HEADER reply;
    if (rc == kCommOk)
        rc = ReadHeader(&reply);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_general);
    if (reply.cookie != shwire::kCookie || reply.message != shwire::e_GetScanJobSettings) {
        Logf(vx::LogLevel::Error,
             "GetScanJobSettings packetHdr.Message(%u) != e_GetScanJobSettings", reply.message);
        return kScnrErrBadReply;
    }
    Logf(vx::LogLevel::Debug, "Begin to read scan job settings");
    if (reply.dataLength != shwire::kSettingsBytes) {
        // Not a settings block: read past it and leave the record alone.
        if (reply.dataLength <= kMaxReplyPayload && (rc = Drain(reply.dataLength)) != kCommOk)
            return MapCommResult(rc, eScnrErr_general);
        return kScnrErrBadReply;
    }
    // Read into a local block first, so a transfer that breaks off leaves the caller's record
    // untouched.
    unsigned char block[shwire::kSettingsBytes];
    rc = ReadBytes(block, sizeof block);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_general);
    *settings = SameWords<JobSettingParams>(shwire::ScanJobSettingsToh(block));
    // Black and white was sent as 0, so a 0 coming back is ambiguous; mIsBW, from the last
    // settings sent, decides whether the caller sees 3.
    if (settings->ColorType == 0 && mIsBW)
        settings->ColorType = kColorTypeBW;
    return 0;
}

int ScanProtocol::setDefaultScanJobSetting()
{
    SCAN_HEADER reply;
    int status = 1;
    SendAndReturn(shwire::e_SetDefaultScanJobSettings, &reply, &status);
    if (status != 0) {
        Logf(vx::LogLevel::Error,
             "ScanProtocol.setDefaultScanJobSetting -- e_SetDefaultScanJobSettings failed.");
        return eScnrErr_general;
    }
    return 0;
}

int ScanProtocol::setScanJobSettings(const JobSettingParams* in)
{
    if (!in)
        return eScnrErr_general;
    // Works on a copy: the caller's record keeps its values while the image controls below are
    // overwritten. mIsDuplexScanning, mIsBW and m_fill change even if the device then refuses the
    // block.
    JobSettingParams p = *in;
    // Flags of 0x0400 give source 4, the duplex feeder; 0x0200 gives 2, the one-sided feeder.
    const std::uint32_t source = (std::uint32_t(p.flags) >> 8) & 0xFF;
    const bool feeder = source == kSourceByteFeeder || source == kSourceByteFeederDuplex;
    mIsDuplexScanning = source == kSourceByteFeederDuplex;
    p.Gamma = kGamma;
    p.Brightness = kBrightness;
    p.Contrast = kContrast;
    p.XYScale = {1, 1, 1, 1};
    p.Sharp = kSharp;
    p.Smooth = 0;
    p.BitsPerPixel = kBitsPerPixel;
    p.reserved1 = p.reserved2 = p.reserved3 = 0;
    p.DataType = kDataTypeRaw;
    // In the order top, left, bottom, right, as in the log line below.
    p.ScannableArea = {0, 0, kAreaBottom, kAreaRight};
    mIsBW = p.ColorType == kColorTypeBW;
    if (mIsBW)
        p.ColorType = 0;
    // Has to come before the fill sizes, since the flatbed's margins are measured from the window
    // as it will be sent.
    p.scan_window = FitWindow(p.scan_window, feeder);

    const double r = p.Resolution;
    if (feeder) {
        // At 300 dpi the leading edge gives 29.5 and so 30 pixels, the other edges 17.7 and so 18.
        // The feeder's margins do not depend on the window.
        m_fill.top = Ceil100(r * kFeederTop);
        m_fill.left = m_fill.right = m_fill.bottom = Ceil100(r * kFeederEdge);
    } else {
        // Only the part of the margin inside the window is filled. At 300 dpi a top of 0 gives 24
        // pixels, a top of 5 gives 9, and from 8 on the window starts below the margin and needs
        // none.
        m_fill.top = p.scan_window.top <= 7 ? Ceil100(r * (kFlatbedTop - p.scan_window.top)) : 0;
        m_fill.left =
            p.scan_window.left <= 5 ? Ceil100(r * (kFlatbedLeft - p.scan_window.left)) : 0;
        m_fill.right = m_fill.bottom = 0;
    }
    Logf(vx::LogLevel::Info, "mTopPixelToFill = %d, mLeftPixelToFill = %d", m_fill.top,
         m_fill.left);
    Logf(vx::LogLevel::Info, "SetScanJobSettings");
    Logf(vx::LogLevel::Info, "   Gamma %d", p.Gamma);
    Logf(vx::LogLevel::Info, "   Brightness %d", p.Brightness);
    Logf(vx::LogLevel::Info, "   Contrast %d", p.Contrast);
    Logf(vx::LogLevel::Info, "   Resolution %d", p.Resolution);
    Logf(vx::LogLevel::Info, "   XYScale X(%u/%u), Y(%u/%u)", p.XYScale.x_numerator,
         p.XYScale.x_denominator, p.XYScale.y_numerator, p.XYScale.y_denominator);
    Logf(vx::LogLevel::Info, "   Sharp %d", p.Sharp);
    Logf(vx::LogLevel::Info, "   Smooth %d", p.Smooth);
    Logf(vx::LogLevel::Info, "   BitsPerPixel %u", p.BitsPerPixel);
    Logf(vx::LogLevel::Info, "   flags %d", p.flags);
    Logf(vx::LogLevel::Info, "   DataType %d", p.DataType);
    Logf(vx::LogLevel::Info, "   scan_window (%d, %d, %d, %d)", p.scan_window.top,
         p.scan_window.left, p.scan_window.bottom, p.scan_window.right);
    Logf(vx::LogLevel::Info, "   ScannableArea (%d, %d, %d, %d)", p.ScannableArea.top,
         p.ScannableArea.left, p.ScannableArea.bottom, p.ScannableArea.right);
    Logf(vx::LogLevel::Info, "   ColorType %u", p.ColorType);

    const auto wire = SameWords<shwire::SCAN_JOB_SETTINGS>(p);
    unsigned char block[shwire::kSettingsBytes];
    shwire::ScanJobSettingsTon(wire, block);
    int rc = SendHeader(shwire::e_SetScanJobSettings, 0, 0, sizeof block, block);
    SCAN_HEADER reply;
    if (rc == kCommOk)
        rc = ReadHeader(&reply);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_notConnected);
    if (reply.cookie != shwire::kCookie || reply.message != shwire::e_SetScanJobSettings) {
        Logf(vx::LogLevel::Error, "ERROR: SetScanJobSetting bad return message =  %u",
             reply.message);
        return kScnrErrBadReply;
    }
    if (reply.status != 0) {
        Logf(vx::LogLevel::Error, "ERROR: SetScanJobSetting bad Status return =  %u", reply.status);
        return kScnrErrBadReply;
    }
    // Kept only once the device has accepted the block, so m_sent holds settings that are in force
    // and not merely asked for.
    m_sent = wire;
    m_haveSent = true;
    // 1200 dpi gets the longer wait. lockScanner resets this time-out, so the settings have to be
    // sent after the lock for the longer value to last.
    mReadDataTimeOut = p.Resolution == 1200 ? kJobTimeout1200Ms : kJobTimeoutMs;
    return 0;
}

int ScanProtocol::getADFPaperStatus(int* status)
{
    SCAN_HEADER reply;
    int replyStatus = 1;
    const int rc = SendAndReturn(shwire::e_GetADFPaperStatus, &reply, &replyStatus);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_general);
    // 1 means the device reported a problem, 2 that param1 is set and 3 that it is zero. The
    // method itself returns 0 in all three cases, as the exchange worked.
    if (status)
        *status = replyStatus != 0 ? 1 : reply.param1 != 0 ? 2 : 3;
    return 0;
}

bool ScanProtocol::adfIsPaperPresent()
{
    SCAN_HEADER reply;
    int status = 1;
    const int rc = SendAndReturn(shwire::e_GetADFPaperStatus, &reply, &status);
    mDPI = 300;
    // A failed exchange or a non-zero status counts as no paper, so the caller cannot tell an
    // empty feeder from a device that did not answer; getADFPaperStatus can.
    return rc == kCommOk && status == 0 && reply.param1 == 1;
}

void ScanProtocol::setBaseOutputFile(const std::string& path) { mBaseFilePath = path; }

int ScanProtocol::getCurScanLineNum(int* line, int* dataType)
{
    if (line)
        *line = int(mTotalScanlines);
    if (dataType)
        *dataType = int(mDataType);
    return 0;
}

int ScanProtocol::setCallbackFun(ScnrNotifyCallback callback, void* handler)
{
    // Both pointers are required, so a null callback does not clear an earlier one: the old pair
    // stays in place.
    if (!callback || !handler)
        return eScnrErr_noProtocol;
    notifyCallback = callback;
    callbackHandler = handler;
    return 0;
}

int ScanProtocol::stopScan()
{
    Logf(vx::LogLevel::Info, "ScanDevice.stopScan");
    // Only raises the flag and returns at once. The job may still be running, so a caller that
    // needs it finished must wait for mState, as EndRunningScan does.
    mIsCancelled = true;
    return 0;
}

int ScanProtocol::cancelScanJob()
{
    // While a job runs its own thread owns the interface, and a cancel written from here could
    // land in the middle of its exchange. Without a job the message is sent directly and no reply
    // is read.
    if (mState.load() == 1)
        return stopScan();
    Logf(vx::LogLevel::Info, "ScanDevice.CancelScanJob");
    return MapCommResult(SendHeader(shwire::e_CancelScanJob, 0, 0, 0), eScnrErr_general);
}

// ---- raw senders ----

int ScanProtocol::SendWithReply(int message, int param1, int param2, const void* in,
                                std::size_t inSize, SCAN_HEADER* reply)
{
    int rc = SendHeader(std::uint32_t(message), AsWire(param1), AsWire(param2),
                        std::uint32_t(inSize), in);
    if (rc == kCommOk)
        rc = ReadHeader(reply);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_general);
    // Any payload announced in dataLength is still unread at this point. The caller must read or
    // drain it, or the next request would take those bytes for its reply.
    if (reply->cookie != shwire::kCookie)
        return kScnrErrBadReply;
    return 0;
}

int ScanProtocol::sendMessage(int message, int param1, int param2)
{
    // No reply is read. If the device does answer this message, the next request will find that
    // answer first.
    return MapCommResult(SendHeader(std::uint32_t(message), AsWire(param1), AsWire(param2), 0),
                         eScnrErr_general);
}

int ScanProtocol::sendMessageAndReturn(int message, int param1, int param2)
{
    SCAN_HEADER reply;
    const int rc = SendWithReply(message, param1, param2, nullptr, 0, &reply);
    if (rc != 0)
        return rc;
    if (reply.dataLength > kMaxReplyPayload)
        return kScnrErrBadReply;
    const int drained = Drain(reply.dataLength);
    // Callers get either an error of this module or the device's own status through the same
    // number; 0 means both went well.
    return drained != kCommOk ? MapCommResult(drained, eScnrErr_general) : int(reply.status);
}

int ScanProtocol::sendMessageWithParam(int message, int param1, int param2, void* out, int* outSize)
{
    if (!out || !outSize || *outSize < 0)
        return eScnrErr_general;
    SCAN_HEADER reply;
    int rc = SendWithReply(message, param1, param2, nullptr, 0, &reply);
    if (rc != 0)
        return rc;
    if (reply.dataLength > kMaxReplyPayload)
        return kScnrErrBadReply;
    // With room for 16 bytes and a payload of 40, 16 are kept and 24 drained. *outSize is updated
    // only on success and then tells how many bytes were stored.
    const std::size_t keep = std::min<std::size_t>(reply.dataLength, std::size_t(*outSize));
    rc = ReadBytes(out, keep);
    if (rc == kCommOk)
        rc = Drain(reply.dataLength - keep);
    if (rc != kCommOk)
        return MapCommResult(rc, eScnrErr_general);
    *outSize = int(keep);
    return int(reply.status);
}

int ScanProtocol::sendMessageAndRead(int message, int param1, int param2, void* out, int* outSize)
{
    return sendMessageWithParam(message, param1, param2, out, outSize);
}

int ScanProtocol::sendMessageAndWrite(int message, const void* in, int inSize, int param1,
                                      int param2)
{
    // A null buffer is accepted with size 0, and the request is then a bare header.
    if (inSize < 0 || (!in && inSize > 0))
        return eScnrErr_general;
    SCAN_HEADER reply;
    const int rc = SendWithReply(message, param1, param2, in, std::size_t(inSize), &reply);
    if (rc != 0)
        return rc;
    if (reply.dataLength > kMaxReplyPayload)
        return kScnrErrBadReply;
    const int drained = Drain(reply.dataLength);
    return drained != kCommOk ? MapCommResult(drained, eScnrErr_general) : int(reply.status);
}

// ---- panel events ----

int ScanProtocol::startMonitoringPushEvent()
{
    Logf(vx::LogLevel::Info, "startMonitoringPushEvent enter!");
    USBInterface* usb = Usb();
    if (!usb) {
        Logf(vx::LogLevel::Info, "startMonitoringPushEvent return false 1!");
        return eScnrErr_general;
    }
    if (mIsInterruptThreadStarted.load()) {
        Logf(vx::LogLevel::Info, "startMonitoringPushEvent return false 2!");
        return eScnrErr_general;
    }
    if (usb->interruptPipeMaxPacketSize() == 0) {
        Logf(vx::LogLevel::Info,
             "startMonitoringPushEvent there is no interrupt EP in this device!");
        return eScnrErr_general;
    }
    // A finished thread stays joinable until it is joined, and assigning a new thread over a
    // joinable one would terminate the program.
    if (m_monitor.joinable())
        m_monitor.join(); // one that ended on its own
    // Set before the thread starts, because MonitorLoop runs only while it is true and would
    // otherwise leave at once.
    mIsInterruptThreadStarted = true;
    mIsInterruptThreadEnded = false;
    Logf(vx::LogLevel::Info, "Begin to launch the inttrupt moniter thread!");
    m_monitor = std::thread([this] { MonitorLoop(); });
    return 0;
}

void ScanProtocol::MonitorLoop()
{
    USBInterface* usb = Usb();
    int failures = 0;
    while (usb && mIsInterruptThreadStarted.load()) {
        unsigned char packet[kPushEventBytes] = {};
        std::size_t n = sizeof packet;
        const int rc = usb->readInterruptPipeSync(packet, &n);
        // Checked ahead of the result code: an aborted read returns as well, and must not be
        // counted as a failure or reported as an event.
        if (!mIsInterruptThreadStarted.load())
            break; // stopped while it waited
        if (rc == kCommOk) {
            failures = 0;
            // A panel request is a full packet of 7 bytes starting with 'V'. Other packets are
            // logged and the loop goes on.
            if (n == kPushEventBytes && packet[0] == 'V') {
                Logf(vx::LogLevel::Info, "Push2 Event Occured!!!! New Routine");
                Notify(eScnrNotify_panelScan, long(n), packet);
            } else if (n == kPushEventBytes) {
                Logf(vx::LogLevel::Info, "Not Push Event, buf[0 = 0x%x]", unsigned(packet[0]));
            } else {
                Logf(vx::LogLevel::Info, "read Interrupt FAILED bytesRead= %d", int(n));
            }
            continue;
        }
        Logf(vx::LogLevel::Warning, "read Interrupt err = %d", rc);
        // Only kCommFailed is tried again, after a second's pause, and the third in a row ends the
        // loop. A good read sets the count back to 0.
        if (rc != kCommFailed || ++failures >= kMonitorFailures)
            break;
        m_clock.SleepMs(1000);
    }
    // Cleared here too, so that after the loop has ended on its own startMonitoringPushEvent can
    // start a new one.
    mIsInterruptThreadStarted = false;
    mIsInterruptThreadEnded = true;
}

void ScanProtocol::stopMonitoringPushEvent()
{
    // The exchange lets only one of several callers go on to the abort, and does nothing if the
    // monitor has already ended.
    if (!mIsInterruptThreadStarted.exchange(false))
        return;
    // The monitor's read has no time-out: end it, or the monitor would run
    // until the next panel event.
    if (USBInterface* usb = Usb())
        usb->abortInt();
}

void ScanProtocol::EndMonitor()
{
    stopMonitoringPushEvent();
    // A thread cannot join itself, so a call from the monitor's own thread only asks it to stop. A
    // monitor that ended by itself is still joined here.
    if (m_monitor.joinable() && m_monitor.get_id() != std::this_thread::get_id())
        m_monitor.join();
}

// ---- system sleep ----

PowerAnswer ScanProtocol::OnPowerMessage(PowerMessage message)
{
    switch (message) {
    case PowerMessage::CanSystemSleep:
        Logf(vx::LogLevel::Info, "kIOMessageCanSystemSleep");
        if (mIsLockingScanner.load()) {
            Logf(vx::LogLevel::Info, "weakSelf.mIsLockingScanner");
            return PowerAnswer::Refuse;
        }
        // A held lock is reason enough to refuse, even with no job running, since a sleeping
        // computer could not give it back.
        return mlocked.load() ? PowerAnswer::Refuse : PowerAnswer::Allow;
    case PowerMessage::SystemWillSleep:
        Logf(vx::LogLevel::Info, "kIOMessageSystemWillSleep");
        // This message announces a sleep that can no longer be refused, only delayed by answering
        // late. An attempt to lock is waited out first, as it may end with the device locked.
        while (mIsLockingScanner.load() && !mShouldEndObservingPowerState.load()) {
            Logf(vx::LogLevel::Info, "locking the sanner...");
            m_clock.SleepMs(1000);
        }
        if (mlocked.load()) {
            if (mState.load() == 1)
                stopScan();
            // The handler sends no unlock itself: it waits for the thread that holds the lock to
            // give it back. Once the observer is being ended it stops waiting and lets the system
            // sleep.
            while (mlocked.load() && !mShouldEndObservingPowerState.load()) {
                Logf(vx::LogLevel::Info, "unlocking the sanner...");
                m_clock.SleepMs(1000);
            }
        }
        return PowerAnswer::Allow;
    case PowerMessage::SystemHasPoweredOn:
        Logf(vx::LogLevel::Info, "kIOMessageSystemHasPoweredOn");
        return PowerAnswer::Allow;
    case PowerMessage::SystemWillPowerOn:
        Logf(vx::LogLevel::Info, "kIOMessageSystemWillPowerOn");
        return PowerAnswer::Allow;
    default:
        return PowerAnswer::Ignored;
    }
}
