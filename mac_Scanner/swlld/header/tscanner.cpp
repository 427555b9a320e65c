// CTScanner: construction, Open/Close, the command primitives of the
// SCAN_HEADER protocol, the protocol lock, the feeder status and the panel
// interface. The scan parameters live in headerparam.cpp, the job and its
// packet parser in headerscan.cpp, the page side (data-adjustment thread,
// host reads) in headerpage.cpp.
#include "mac_Scanner/swlld/header/tscanner.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <new>

#include "mac_Scanner/swlld/core/enginekind.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/page/pagespool.h"
#include "mac_Scanner/swlld/usb/usbpanel.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/base/endian.h"
#include "platform/base/guard.h"
#include "platform/paths/paths.h"

using shwire::SCAN_DATA_HEADER;
using shwire::SCAN_HEADER;
using shwire::SCAN_JOB_SETTINGS;

namespace {

// Image bytes are read in pieces of at most this many bytes.
constexpr std::uint32_t kReadPiece = 65536;
// Payload of a packet the engine has no use for: read and dropped up to this
// many bytes so the stream stays in step; a larger one is not this protocol.
constexpr std::uint32_t kMaxDiscard = 1u << 20;

} // namespace

// Null means either a platform of another engine kind or a failed allocation. The engine comes
// from a plain new, so the caller has to dispose of it.
IScanner* MakeScanHeaderEngine(unsigned char platformType, const EngineDeps& deps)
{
    if (EngineKindFor(platformType) != EngineKind::ScanHeader)
        return nullptr;
    return new (std::nothrow) CTScanner(deps);
}

CTScanner::CTScanner(const EngineDeps& deps)
    : m_clock(deps.clock != nullptr ? deps.clock : &vx::SystemClock()), m_log(deps.log),
      m_makeStream(deps.makeStream), m_network(deps.network)
{
    // A log already set in the network settings is kept; an empty one takes the engine's.
    if (!m_network.log)
        m_network.log = m_log;
    m_DataPoolToTwain.SetLog(m_log);
    m_DataPoolFormMFP.SetLog(m_log);
    m_imageEffect.SetLog(m_log);
}

// The order matters: the flags are set first, the unlock command needs the stream still open, and
// closing the stream comes before the join. The stream object is freed last because the threads
// may use it until they have ended.
CTScanner::~CTScanner()
{
    // A host that never called Close: the threads end with the stream.
    m_bCancel = true;
    m_state = State_Stop;
    if (m_stream) {
        if (m_lockState.load() == 1)
            cmdUnlockScanner();
        m_stream->Close();
    }
    JoinThreads();
    m_stream.reset();
}

// The first error wins: the exchange succeeds only while the stored code is 0, so after a 7 a
// later 2 is ignored. Being one atomic step, it can be called from several threads. Code 0 is
// dropped, which lets callers pass a result on without testing it.
void CTScanner::SetLastErrorIfNone(unsigned int code)
{
    unsigned int expected = 0;
    if (code != 0)
        m_nLastError.compare_exchange_strong(expected, code);
}

// The joinable tests make a second call harmless, as when the destructor runs after Close, or when
// no job was started.
void CTScanner::JoinThreads()
{
    if (m_hThread.joinable())
        m_hThread.join();
    if (m_hDataAdjThread.joinable())
        m_hDataAdjThread.join();
}

// ---------------------------------------------------------------- open, close

unsigned int CTScanner::Open(tagDevice* device)
{
    if (device == nullptr)
        return lld::ERROR_NULL_Point;
    unsigned int code = 0;
    m_nLastError = 0;
    // A supplied stream factory goes before the connection type, yet m_bUSB still follows the
    // type. A stream made this way need not be a CUSBStream, which is why the USB calls below use
    // dynamic_cast and accept null.
    if (m_makeStream) {
        m_stream.reset(m_makeStream(*device));
        m_bUSB = device->connType == LLD_CONN_USB;
        if (!m_stream)
            code = lld::ScanDrv_STATUS_UNCONNECT;
    } else if (device->connType == LLD_CONN_USB) {
        // The lookup gets the caller's device record before the stream is opened. The stream is
        // stored even if the lookup fails, so that the common failure path below closes and frees
        // it.
        auto usb = std::make_unique<CUSBStream>(m_log);
        code = usb->GetUSBMfpDev(device);
        m_stream = std::move(usb);
        m_bUSB = true;
    } else {
        m_stream = std::make_unique<CNetworkStream>(m_network);
        m_bUSB = false;
    }
    m_imageEffect.SetDevicePlatform(device->platformType);
    if (code == 0)
        code = m_stream->Open(device);
    if (code != 0) {
        // The address is printed with a bounded length because it may fill its array with no
        // terminating zero.
        LldLog(m_log, "int %s::Open(%.*s): fail(%d)\n", ClassName(),
               static_cast<int>(strnlen(device->address, sizeof device->address)), device->address,
               static_cast<int>(code));
        if (m_stream)
            m_stream->Close();
        m_stream.reset();
        return code;
    }
    // Platform and state change only after a successful open; a failed one leaves both as they
    // were and m_stream empty.
    m_platformType = device->platformType;
    m_state = State_Open;
    return 0;
}

// The threads are joined first so that the unlock command and its reply do not mix with a job's
// own reads. Unlike the destructor, this does not set m_bCancel: it waits until the threads end,
// so a running job has to be finishing or cancelled beforehand.
unsigned int CTScanner::Close()
{
    JoinThreads();
    if (m_stream && m_lockState.load() == 1)
        cmdUnlockScanner();
    // clear alone keeps the capacity; shrink_to_fit asks for the memory back.
    m_pReadImageBuffer.clear();
    m_pReadImageBuffer.shrink_to_fit();
    if (m_stream) {
        // The USB stream's own lock is separate from the protocol lock released above, and is
        // given back while the stream is still open.
        if (m_bUSB)
            if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
                usb->UnLockScanner();
        m_stream->Close();
        m_stream.reset();
    }
    m_DataPoolFormMFP.Clear();
    m_DataPoolToTwain.Clear();
    // Reset last, since the unlock command above may have recorded an error.
    m_nLastError = 0;
    return 0;
}

// This is the USB stream's lock, not the protocol lock of cmdLockScanner. Without a USB stream
// there is nothing to take, and the call succeeds.
unsigned int CTScanner::LockScanner()
{
    if (m_bUSB)
        if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
            return usb->LockScanner();
    return 0;
}

// The state becomes State_Closed on a network connection too, although nothing is released there.
unsigned int CTScanner::UnlockScanner()
{
    if (m_bUSB)
        if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
            usb->UnLockScanner();
    m_state = State_Closed;
    return 0;
}

// ---------------------------------------------------------------- commands

unsigned int CTScanner::SetReadTimeout(int seconds) { return SetTimeout(seconds); }

unsigned int CTScanner::SetTimeout(int seconds)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    return m_stream->SetMFPTimeOut(seconds);
}

// Device statuses 7, 8 and 9 already equal the engine's codes and pass unchanged. A status not
// listed counts as a protocol error, so a new device status has to be added here to be told apart.
unsigned int CTScanner::ReplyStatusToCode(std::uint32_t status) const
{
    switch (status) {
    case 0:
        return 0;
    case 2:
        return lld::ScanDrv_STATUS_DEVICE_BUSY;
    case 5:
        return lld::ScanDrv_STATUS_NO_DOCS;
    case 6:
        return lld::ERROR_PaperJam;
    case 7:
    case 8:
    case 9:
        return status;
    default:
        return lld::ERROR_Protocol;
    }
}

// For messages the device does not answer, such as cancel; waiting for a reply would take the next
// packet for it or run into the timeout. A failure is returned but not stored in m_nLastError.
unsigned int CTScanner::CommandNoResponse(std::uint32_t message)
{
    if (!m_stream) {
        LldLog(m_log, "CommandNoResponse: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // A fresh header already holds the cookie and zeros, so only the message number has to be
    // filled in.
    SCAN_HEADER h;
    h.message = message;
    unsigned char wire[shwire::kHeaderBytes];
    shwire::ScanHeaderTon(h, wire);
    if (m_stream->Write(wire, sizeof wire) != 0) {
        LldLog(m_log, "CommandNoResponse:IO Write Error...\n");
        return lld::ERROR_DeviceIO;
    }
    return 0;
}

// The core of the command calls: sends a bare header, reads a 32-byte reply into the same buffer,
// then checks cookie, message number and status in that order. The message check catches a stream
// out of step, where the reply belongs to another request.
unsigned int CTScanner::CommandResponseGetParam(std::uint32_t message, void* out, std::uint32_t len)
{
    const char* who = out != nullptr ? "CommandResponseGetParam" : "CommandResponse";
    if (!m_stream) {
        LldLog(m_log, "%s: No open device\n", who);
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    SCAN_HEADER h;
    h.message = message;
    unsigned char wire[shwire::kHeaderBytes];
    shwire::ScanHeaderTon(h, wire);
    unsigned int ret = m_stream->Write(wire, sizeof wire);
    if (ret != 0) {
        LldLog(m_log, "%s: IO Write Error...\n", who);
    } else if ((ret = m_stream->Read(wire, sizeof wire)) != 0) {
        LldLog(m_log, "%s: IO Read Error...\n", who);
    } else {
        const SCAN_HEADER r = shwire::ScanHeaderToh(wire);
        // Copied before the checks, in host order, so that a caller can look into a refused reply;
        // cmdGetADFPaperStatus depends on this. The smaller of the two sizes limits the copy.
        if (out != nullptr)
            std::memcpy(out, &r, std::min<std::uint32_t>(len, sizeof r));
        if (r.cookie != shwire::kCookie) {
            LldLog(m_log, "%s: return cookie [%d] not equal to org cookie [%d]\n", who,
                   static_cast<int>(r.cookie), static_cast<int>(shwire::kCookie));
            ret = lld::ERROR_Protocol;
        } else if (r.message != message) {
            LldLog(m_log, "%s: return message [%d] not equal to org message [%d]\n", who,
                   static_cast<int>(r.message), static_cast<int>(message));
            ret = lld::ERROR_Protocol;
        } else {
            ret = ReplyStatusToCode(r.status);
        }
        // A busy answer to a lock request is retried; only the final
        // result of the lock counts (the host may be reading meanwhile, and
        // a busy code seen then would end its job).
        const bool busyLock =
            ret == lld::ScanDrv_STATUS_DEVICE_BUSY && message == shwire::e_LockScanResource;
        if (ret != 0 && !busyLock)
            SetLastErrorIfNone(ret);
        LldLog(m_log, "%s: return status [%d] & ret = %d & m_nLastError=%d\n", who,
               static_cast<int>(r.status), static_cast<int>(ret),
               static_cast<int>(m_nLastError.load()));
        return ret;
    }
    // Reached only when the write or the read failed; out has not been touched then.
    SetLastErrorIfNone(ret);
    return ret;
}

unsigned int CTScanner::CommandResponse(std::uint32_t message)
{
    return CommandResponseGetParam(message, nullptr, 0);
}

// The block is read only after a reply with status 0. Its size is not taken from the reply, so len
// has to be exactly what the device sends, or the stream falls out of step.
unsigned int CTScanner::CommandResponseReadBuf(std::uint32_t message, void* buf, std::uint32_t len)
{
    unsigned int ret = CommandResponse(message);
    if (ret != 0) {
        LldLog(m_log, "CommandResponseGetParam::CommandResponse() failed!\n");
        return ret;
    }
    // CommandResponse has already refused a missing stream, so m_stream can be used here.
    ret = m_stream->Read(buf, len);
    SetLastErrorIfNone(ret);
    return ret;
}

// Header and block go out in a single write: 32 + 100 = 132 bytes for the job settings. Any
// non-zero reply status becomes ERROR_Protocol here, so a busy device is not told apart as it is
// in CommandResponse.
unsigned int CTScanner::CommandResponseWriteBuf(std::uint32_t message, const void* block,
                                                std::uint32_t len)
{
    if (!m_stream) {
        LldLog(m_log, "CommandResponseWriteBuf: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    std::vector<unsigned char> wire;
    try {
        wire.resize(std::size_t(len) + shwire::kHeaderBytes);
    } catch (const std::bad_alloc&) {
        LldLog(m_log, "CommandResponseWriteBuf: No memory\n");
        return lld::ERROR_NoEnoughMemory;
    }
    SCAN_HEADER h;
    h.message = message;
    h.dataLength = len;
    shwire::ScanHeaderTon(h, wire.data());
    std::memcpy(wire.data() + shwire::kHeaderBytes, block, len);
    unsigned int ret = m_stream->Write(wire.data(), static_cast<unsigned int>(wire.size()));
    if (ret == 0) {
        unsigned char reply[shwire::kHeaderBytes];
        ret = m_stream->Read(reply, sizeof reply);
        if (ret == 0) {
            const SCAN_HEADER r = shwire::ScanHeaderToh(reply);
            if (r.cookie != shwire::kCookie || r.message != message || r.status != 0)
                ret = lld::ERROR_Protocol;
        }
    }
    SetLastErrorIfNone(ret);
    return ret;
}

// Needs an open stream. The header is filled in even when its cookie is wrong, so use it only on a
// 0 result. Errors are returned without being stored in m_nLastError.
unsigned int CTScanner::ReadScanHeaderPacket(SCAN_HEADER* header)
{
    unsigned char wire[shwire::kHeaderBytes];
    const unsigned int ret = m_stream->Read(wire, sizeof wire);
    if (ret != 0)
        return ret;
    *header = shwire::ScanHeaderToh(wire);
    if (header->cookie != shwire::kCookie) {
        LldLog(m_log, "ReadScanHeaderPacket: return message [%d] not equal to org message [%d]\n",
               static_cast<int>(header->cookie), static_cast<int>(shwire::kCookie));
        return lld::ERROR_Protocol;
    }
    return 0;
}

// The buffer must hold len bytes. A length of 150000 is read as 65536, 65536 and 18928; if a piece
// fails, the earlier ones stay in the buffer.
unsigned int CTScanner::ReadPacketBytes(void* buf, std::uint64_t len)
{
    auto* p = static_cast<unsigned char*>(buf);
    while (len > 0) {
        const std::uint32_t piece =
            static_cast<std::uint32_t>(std::min<std::uint64_t>(len, kReadPiece));
        const unsigned int ret = m_stream->Read(p, piece);
        if (ret != 0)
            return ret;
        p += piece;
        len -= piece;
    }
    return 0;
}

unsigned int CTScanner::DiscardPayload(std::uint32_t len)
{
    if (len == 0)
        return 0;
    // Tested before anything is read: exactly 1048576 bytes still pass, one more is refused with
    // the payload left in the stream.
    if (len > kMaxDiscard) {
        LldLog(m_log, "%s: packet payload of %u bytes refused\n", ClassName(), len);
        return lld::ERROR_Protocol;
    }
    std::vector<unsigned char> sink(std::min<std::uint32_t>(len, kReadPiece));
    while (len > 0) {
        const std::uint32_t piece = std::min<std::uint32_t>(len, kReadPiece);
        const unsigned int ret = m_stream->Read(sink.data(), piece);
        if (ret != 0)
            return ret;
        len -= piece;
    }
    return 0;
}

unsigned int CTScanner::DevErrToAPPErr(int devErr) const
{
    static const unsigned char kMap[22] = {1, 2, 2,  2, 2, 2, 2, 2, 15, 5, 2,
                                           7, 8, 22, 4, 2, 2, 2, 6, 2,  9, 17};
    // Device codes count from 1, so code 1 reads entry 0 and code 22 the last one. Zero, negative
    // and larger codes give 2.
    const unsigned int err = devErr >= 1 && devErr <= 22 ? kMap[devErr - 1] : 2u;
    LldLog(m_log, "CTScanner:: DevErrToAPPErr: iDevErr = %d, iErr = %d\n", devErr,
           static_cast<int>(err));
    return err;
}

// ---------------------------------------------------------------- lock

unsigned int CTScanner::cmdLockScanner()
{
    SetTimeout(30);
    const std::uint64_t start = m_clock->NowMs();
    unsigned int ret = CommandResponse(shwire::e_LockScanResource);
    // Only a busy answer is retried. With instant replies the requests go out at 0, 1000, 2000 and
    // 3000 ms, and the fourth busy answer is returned. The limit is tested between requests, so
    // slow replies can stretch the total.
    while (ret == lld::ScanDrv_STATUS_DEVICE_BUSY) {
        if (m_clock->NowMs() - start >= 3000)
            return ret;
        m_clock->SleepMs(1000);
        ret = CommandResponse(shwire::e_LockScanResource);
    }
    // m_lockState is 0 when unlocked, 1 when this engine holds the lock and 2 when an unlock found
    // the connection gone.
    if (ret == 0)
        m_lockState = 1;
    return ret;
}

unsigned int CTScanner::cmdUnlockScanner()
{
    LldLog(m_log, "%s::Unlock scanner\n", ClassName());
    if (m_lockState.load() == 2) {
        LldLog(m_log, "%s::scanner unlock fail with ERROR_NoConnet\n", ClassName());
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // Unlocking twice is a success and sends nothing.
    if (m_lockState.load() == 0) {
        LldLog(m_log, "%s::scanner has been unlocked\n", ClassName());
        return 0;
    }
    SetTimeout(30);
    const unsigned int ret = CommandResponse(shwire::e_UnlockScanResource);
    if (ret == lld::ScanDrv_STATUS_UNCONNECT) {
        m_lockState = 2;
        return ret;
    }
    // After any other failure the state stays 1, so Close or the destructor will try the unlock
    // again.
    if (ret == 0)
        m_lockState = 0;
    return ret;
}

unsigned int CTScanner::cmdSetScanDefaultSetting()
{
    LldLog(m_log, "CTScanner:::ResetScanJobSettings\n");
    return CommandResponse(shwire::e_SetDefaultScanJobSettings);
}

unsigned int CTScanner::cmdGetScanSetting(SCAN_JOB_SETTINGS* settings)
{
    unsigned char block[shwire::kSettingsBytes];
    const unsigned int ret =
        CommandResponseReadBuf(shwire::e_GetScanJobSettings, block, sizeof block);
    // The caller's settings are replaced only on success, and are in host order.
    if (ret == 0)
        *settings = shwire::ScanJobSettingsToh(block);
    return ret;
}

unsigned int CTScanner::cmdSetScanSetting(SCAN_JOB_SETTINGS* settings)
{
    LldLog(m_log, "%s::SetScanJobSettings\n", ClassName());
    unsigned char block[shwire::kSettingsBytes];
    // Converted into a local block, so the caller's settings stay in host order and can be used
    // again.
    shwire::ScanJobSettingsTon(*settings, block);
    return CommandResponseWriteBuf(shwire::e_SetScanJobSettings, block, sizeof block);
}

// ---------------------------------------------------------------- feeder

unsigned int CTScanner::cmdGetADFPaperStatus(std::uint32_t* out)
{
    *out = 0;
    SCAN_HEADER reply;
    // A new SCAN_HEADER starts with a valid cookie. Clearing it makes sure that a reply that never
    // arrived cannot pass the cookie test below.
    reply.cookie = 0;
    const unsigned int ret =
        CommandResponseGetParam(shwire::e_GetADFPaperStatus, &reply, sizeof reply);
    // The result is 2 for paper, 3 for an empty feeder, 1 when the device refused the query with a
    // status, and 0 when no usable reply came.
    if (ret == 0)
        *out = reply.param1 == 0 ? 3 : 2;
    else if (reply.cookie == shwire::kCookie && reply.message == shwire::e_GetADFPaperStatus &&
             reply.status != 0)
        *out = 1; // the device answered with a status of its own
    return ret;
}

// Asks the device itself, taking the protocol lock if it is not yet held. A lock taken here is
// given back when the feeder is empty; when 0 is returned it stays held.
unsigned int CTScanner::Dev_GetADFStatus()
{
    LldLog(m_log, "GetADFStatus State_Open \n");
    bool lockedHere = false;
    if (m_lockState.load() != 1) {
        unsigned int ret = 0;
        // cmdLockScanner already retries a busy device for about 3 seconds. With the extra second
        // after every failure, a device that stays busy costs about 3 x (3 + 1) = 12 seconds.
        for (int attempt = 0; attempt < 3; ++attempt) {
            ret = cmdLockScanner();
            if (ret == 0)
                break;
            m_clock->SleepMs(1000);
        }
        if (ret != 0) {
            // Stored outright, because a busy answer to the lock request is deliberately kept out
            // of m_nLastError.
            m_nLastError = ret;
            m_state = State_Stop;
            LldLog(m_log, "%s::GetADFStatus: mvLockScanner ScanDrv_STATUS_DEVICE_BUSY\n",
                   ClassName());
            return ret;
        }
        lockedHere = true;
    }
    std::uint32_t status = 0;
    const unsigned int cmd = cmdGetADFPaperStatus(&status);
    m_adfStatus = status;
    LldLog(m_log, "ADFPaperStatus %d\n", static_cast<int>(status));
    if (cmd != 0 && status == 0)
        return cmd; // the transport failed
    // Only status 3 reports an empty feeder. Status 1, a query the device refused, gives 0 just as
    // paper does.
    const unsigned int ret = status == 3 ? unsigned(lld::ScanDrv_STATUS_NO_DOCS) : 0u;
    if (lockedHere && ret != 0) {
        const unsigned int u = cmdUnlockScanner();
        LldLog(m_log,
               "%s::GetADFStatus: ScanDrv_STATUS_NO_DOCS mvUnlockScanner return %d, m_state = "
               "%d, m_nLastError = %d\n",
               ClassName(), static_cast<int>(u), m_state.load(),
               static_cast<int>(m_nLastError.load()));
    }
    return ret;
}

// Sends no command, since the job is reading the same stream; it watches the state shared with the
// job's threads instead. It ends on an error, the end of the job, a further page, a manual duplex
// wait or after 120 seconds.
unsigned int CTScanner::AdfStatusDuringJob()
{
    LldLog(m_log, "GetADFStatus State_Start, wait for new page or end job event\n");
    const std::uint64_t start = m_clock->NowMs();
    for (;;) {
        // Read once per round, so that all the tests below judge the same value even if a thread
        // stores an error meanwhile.
        const unsigned int err = m_nLastError.load();
        if (err == lld::ERROR_JobEndedByDevice)
            return err;
        if (m_clock->NowMs() - start >= 120000 || err != 0) {
            LldLog(m_log, "GetADFStatus: get next page TIMEOUT or m_nLastError = %d\n",
                   static_cast<int>(err));
            // These four codes reach the caller as they are. Any other error, and the timeout, is
            // reported as no more documents.
            if (err == 7 || err == 8 || err == 22 || err == 34)
                return err;
            return lld::ScanDrv_STATUS_NO_DOCS;
        }
        const int w = m_DataPoolToTwain.WaitForDateLen(1000);
        if (w == lld::END_OF_JOB)
            return lld::ScanDrv_STATUS_NO_DOCS;
        // A page has begun that the host has not read: with 2 pages read and m_PageNum at 3, the
        // answer is 0. The end of the job is tested first and wins if both hold.
        if (m_PageNum.load() > m_ReadPages.load())
            return 0;
        const unsigned int wait = ManualDuplexWaitAnswer();
        if (wait != 0)
            return wait;
        m_clock->SleepMs(100);
    }
}

// An open, idle engine asks the device, a running job is watched, and any other state gives 0
// without a check.
unsigned int CTScanner::GetADFStatus()
{
    unsigned int ret = 0;
    const int state = m_state.load();
    if (state == State_Open)
        ret = Dev_GetADFStatus();
    else if (state == State_Start || state == 2)
        ret = AdfStatusDuringJob();
    // The value that Dev_GetADFStatus stored lasts only for the call; callers have to go by the
    // return value.
    m_adfStatus = 0;
    LldLog(m_log, "GetADFStatus ret:%d\n", static_cast<int>(ret));
    return ret;
}

// Narrows the feeder answer to three results: 0 for a further page, the manual duplex wait, or the
// end of the job. An empty feeder or a jam thus also reads as ERROR_JobEndedByDevice.
unsigned int CTScanner::GetNextPushStatus()
{
    const unsigned int ret = GetADFStatus();
    return ret == 0 || ret == lld::ERROR_ManualDuplexWait ? ret
                                                          : unsigned(lld::ERROR_JobEndedByDevice);
}

// ---------------------------------------------------------------- raw, panel

unsigned int CTScanner::SendData(void* data, unsigned int len)
{
    // Raw bytes without a header. Errors go back to the caller and are not stored in m_nLastError.
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    return m_stream->Write(data, len);
}

unsigned int CTScanner::RecieveData(void* data, unsigned int len)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    return m_stream->Read(data, len);
}

unsigned int CTScanner::SetScanCallBackFun(ScanCallBackFun fn, void* user)
{
    m_ScanCallBackFun = fn;
    m_pCallBackUser = user;
    return 0;
}

// A result of 0 does not prove that an event was read, as the outcome of the read is dropped. Fill
// info with a known value before the call and compare afterwards.
unsigned int CTScanner::ReadUsbInterrupt(tagPanelScanButtonInfo* info)
{
    if (!m_bUSB)
        return lld::ERROR_Unsupported;
    if (!m_stream) {
        LldLog(m_log, "ReadUsbInterrupt: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    if (info == nullptr)
        return lld::ERROR_NULL_Point;
    // A failed or aborted read leaves the record as the caller passed it.
    if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
        (void)ReadPanelEvent(*usb, info);
    return 0;
}

unsigned int CTScanner::AbortUsbInterrupt()
{
    if (!m_bUSB)
        return lld::ERROR_Unsupported;
    if (!m_stream) {
        LldLog(m_log, "ReadUsbInterrupt: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // For a stream that is not a CUSBStream the cast gives null and the call does nothing, still
    // returning 0.
    if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
        usb->AbortInterrupt();
    return 0;
}

// Returns 0 even when nothing is written, which happens if either pointer is null or the state is
// above 2, so callers should set both values first. The two are loaded one after the other and may
// belong to different moments of a running job.
unsigned int CTScanner::GetCurScanLineNum(unsigned int* row, unsigned int* dataType)
{
    if (row != nullptr && dataType != nullptr && m_state.load() <= 2) {
        *row = m_curRow.load();
        *dataType = m_curDataType.load();
    }
    return 0;
}

// ---------------------------------------------------------------- files

std::string CTScanner::GetTempDir() const
{
    LldLog(m_log, "GetTempPath(): start...\n");
    std::string dir = vx::paths::UserTempDir();
    if (dir.empty())
        dir = "/tmp";
    // dir cannot be empty here because of the fallback above, so back() is valid. Callers can
    // append a file name directly.
    if (dir.back() != '/')
        dir += '/';
    LldLog(m_log, "GetTempPath(): %s\n", dir.c_str());
    return dir;
}

std::string CTScanner::PageFileName(const char* prefix, int counter, bool monthFromOne,
                                    const char* suffix)
{
    // The engine's spool files live in the from-device pool's private folder
    // (0700, removed with the pool), never in the shared temporary folder.
    const std::string folder = m_DataPoolFormMFP.PrivateFolder();
    // An empty result means there is no private folder. Callers must treat it as a failure, since
    // a name built on an empty folder would point outside the pool's own directory.
    if (folder.empty())
        return std::string();
    return SpoolFileName(folder, prefix, counter, monthFromOne, suffix);
}
