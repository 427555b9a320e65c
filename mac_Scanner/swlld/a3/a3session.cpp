// A3Session: the request/reply primitives of the A3 protocol, the protocol
// lock with its relock pause, and the 16-byte feeder query.
#include "mac_Scanner/swlld/a3/a3session.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/base/endian.h"

using a3wire::SCAN_DATA_HEADER_A3;
using a3wire::SCAN_HEADER_A3;

namespace {

// One value for the whole process, so a lock through one session also waits for an unlock sent
// through another.
std::atomic<std::uint32_t> gA3UnlockTick{0};

// `length` counts only the block that follows the header: a bare request passes 0, the feeder
// query 4. `out` needs room for 12 bytes, and callers put their block at offset 12.
void EncodeRequest(std::uint16_t message, std::uint32_t length, unsigned char out[12])
{
    a3wire::EncodeHeader(SCAN_HEADER_A3{a3wire::kCookie, a3wire::kDirRequest, message, length},
                         out);
}

} // namespace

std::uint32_t A3LastUnlockTick() { return gA3UnlockTick.load(); }

void SetA3LastUnlockTick(std::uint32_t seconds) { gA3UnlockTick.store(seconds); }

A3Session::A3Session(vx::Clock& clock, vx::LogFn log, std::atomic<unsigned int>& lastError,
                     const std::atomic<bool>& cancel)
    : m_clock(clock), m_log(std::move(log)), m_nLastError(lastError), m_bCancel(cancel)
{
}

void A3Session::SetLastErrorIfNone(unsigned int code)
{
    unsigned int expected = 0;
    // The exchange stores `code` only while the error is still 0, in one atomic step, so two
    // threads reporting at once cannot both win. If an error is already there the call fails and
    // that error stays.
    m_nLastError.compare_exchange_strong(expected, code);
}

unsigned int A3Session::Read(void* buf, unsigned int len)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    const unsigned int last = m_nLastError.load();
    // Once the job's error is 1 or 2 the stream is no longer touched and the caller gets that same
    // code. Other recorded errors still let bytes through, so an unlock can be sent after a failed
    // job step.
    if (last == 1 || last == 2) {
        LldLog(m_log, " CTScanner_A3::Read: fail with lasterror= %d, and return\n",
               static_cast<int>(last));
        return last;
    }
    return m_stream->Read(buf, len);
}

unsigned int A3Session::Write(const void* buf, unsigned int len)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    const unsigned int last = m_nLastError.load();
    if (last == 1 || last == 2) {
        LldLog(m_log, " CTScanner_A3::write: fail with lasterror= %d, and return\n",
               static_cast<int>(last));
        return last;
    }
    return m_stream->Write(buf, len);
}

unsigned int A3Session::SetReadTimeout(int seconds)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    if (m_timeOutSet == seconds)
        return lld::ERROR_DeviceIO;
    m_timeOutSet = seconds;
    return m_stream->SetMFPTimeOut(seconds);
}

unsigned int A3Session::SetTimeoutOnce(int seconds)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    if (m_timeOutSet == seconds)
        return 0;
    m_timeOutSet = seconds;
    return m_stream->SetMFPTimeOut(seconds);
}

unsigned int A3Session::CommandNoResponse(std::uint16_t message)
{
    if (!m_stream) {
        LldLog(m_log, "CommandNoResponse: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    unsigned char head[12];
    EncodeRequest(message, 0, head);
    // Whatever nonzero code Write gives, the caller sees ERROR_DeviceIO. The failure is not put
    // into the job's error, unlike in SendRequest.
    if (Write(head, sizeof head) != 0) {
        LldLog(m_log, "CommandNoResponse:IO Write Error...\n");
        return lld::ERROR_DeviceIO;
    }
    return 0;
}

// Writes one request; a failed write is logged under `who` and kept as the
// job's error unless an earlier one is.
unsigned int A3Session::SendRequest(const char* who, const void* data, unsigned int len)
{
    const unsigned int ret = Write(data, len);
    if (ret != 0) {
        LldLog(m_log, "%s: IO Write Error...\n", who);
        SetLastErrorIfNone(ret);
    }
    return ret;
}

// Reads `len` reply bytes; a failed read is logged and kept like a failed write.
unsigned int A3Session::ReceiveReply(const char* who, void* data, unsigned int len)
{
    const unsigned int ret = Read(data, len);
    if (ret != 0) {
        LldLog(m_log, "%s: IO Read Error...\n", who);
        SetLastErrorIfNone(ret);
    }
    return ret;
}

// Reads the 12-byte reply header to `message` and checks it.
unsigned int A3Session::ReadReply(const char* who, std::uint16_t message)
{
    unsigned char reply[12];
    const unsigned int ret = ReceiveReply(who, reply, sizeof reply);
    if (ret != 0)
        return ret;
    return ReplyCheck(who, message, a3wire::DecodeHeader(reply));
}

// Steps 2 to 6 of the reply check, shared by every primitive with a reply.
unsigned int A3Session::ReplyCheck(const char* who, std::uint16_t message, const SCAN_HEADER_A3& r)
{
    unsigned int ret = 0;
    // `who` is more than a log label here: the text "CommandResponseReadBuf" switches on two
    // exceptions for the settings query, which accept direction 0 here and status 7 below.
    // Changing that label at the caller would turn such replies into errors.
    const bool dirOk = r.direction == a3wire::kDirReply ||
                       (message == e_A3_GetScanJobSettings && r.direction == 0 &&
                        std::strcmp(who, "CommandResponseReadBuf") == 0);
    if (r.cookie != a3wire::kCookie || !dirOk) {
        LldLog(m_log, "%s: return Cookie [0x%x] not equal to org Cookie [0x%x]\n", who, r.cookie,
               a3wire::kCookie);
        if (!dirOk)
            LldLog(m_log, "%s: return Direction [0x%x] not equal to org Direction [0x80]\n", who,
                   r.direction);
        ret = lld::ERROR_Protocol;
        SetLastErrorIfNone(ret);
    } else if (r.message == 0 || (message == e_A3_GetScanJobSettings && r.message == 7 &&
                                  std::strcmp(who, "CommandResponseReadBuf") == 0)) {
        ret = 0;
    } else {
        // In a reply the message field holds the device's status, not a message number.
        ret = DevStatusToLLDErr(r.message);
        // An unlock answered with the error the job already has counts as done: if the job's error
        // is the code for busy and the unlock status maps to that same code, ret becomes 0 and
        // cmdUnlockScanner moves to state 0. A different error is returned, and kept only if none
        // was there before.
        if (message == e_A3_UnlockScanner && ret == m_nLastError.load()) {
            LldLog(m_log, "%s: Unlock success with error ret = %d & m_nLastError=%d\n", who,
                   static_cast<int>(ret), static_cast<int>(m_nLastError.load()));
            ret = 0;
        } else {
            SetLastErrorIfNone(ret);
        }
    }
    LldLog(m_log, "%s: return status [%d] & ret = %d & m_nLastError=%d\n", who, r.message,
           static_cast<int>(ret), static_cast<int>(m_nLastError.load()));
    return ret;
}

unsigned int A3Session::CommandResponse(std::uint16_t message)
{
    // Tested before SendRequest, which would record the missing stream as the job's error; this
    // way a call on a detached session leaves that error alone.
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    unsigned char head[12];
    EncodeRequest(message, 0, head);
    const unsigned int ret = SendRequest("CommandResponse", head, sizeof head);
    if (ret != 0)
        return ret;
    return ReadReply("CommandResponse", message);
}

unsigned int A3Session::CommandResponseReadBuf(std::uint16_t message, void* buf, std::uint32_t len)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    unsigned char head[12];
    EncodeRequest(message, 0, head);
    unsigned int ret = SendRequest("CommandResponseReadBuf", head, sizeof head);
    if (ret != 0)
        return ret;
    // Header and block in one read, into a zeroed buffer of at least 2,048 bytes.
    std::vector<unsigned char> reply(std::max<std::size_t>(2048, std::size_t(len) + 12), 0);
    ret = ReceiveReply("CommandResponseReadBuf", reply.data(), len + 12);
    if (ret != 0)
        return ret;
    const SCAN_HEADER_A3 r = a3wire::DecodeHeader(reply.data());
    // With the right cookie and a nonzero status, the start of the reply is logged eight bytes a
    // line, up to 64 bytes: len 4 gives 16 bytes on two lines, len 128 gives eight lines.
    if (r.message != 0 && r.cookie == a3wire::kCookie) {
        for (std::size_t i = 0; i + 8 <= std::size_t(len) + 12 && i < 64; i += 8)
            LldLog(
                m_log,
                "CommandResponseReadBuf: 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, "
                "0x%02x\n",
                reply[i], reply[i + 1], reply[i + 2], reply[i + 3], reply[i + 4], reply[i + 5],
                reply[i + 6], reply[i + 7]);
    }
    ret = ReplyCheck("CommandResponseReadBuf", message, r);
    // `buf` is written only after the check passes, so an error leaves the caller's data
    // unchanged. A null `buf` drops the block but still returns the result of the check.
    if (ret == 0 && buf != nullptr)
        std::memcpy(buf, reply.data() + 12, a3wire::ReplyBlockBytes(r, len));
    return ret;
}

unsigned int A3Session::CommandResponseWriteBuf(std::uint16_t message, const void* block,
                                                std::uint32_t len)
{
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    LldLog(m_log, "CommandResponseWriteBuf: message=%d, size=%u\n", message, len);
    std::vector<unsigned char> out;
    try {
        out.resize(std::size_t(len) + 12);
    } catch (const std::bad_alloc&) {
        LldLog(m_log, "CommandResponseWriteBuf: No memory\n");
        return lld::ERROR_NoEnoughMemory;
    }
    EncodeRequest(message, len, out.data());
    // With len 0 the copy is skipped, so `block` may then be null.
    if (len > 0)
        std::memcpy(out.data() + 12, block, len);
    LldLog(m_log, "CommandResponseWriteBuf: sendLen=%u\n", static_cast<unsigned>(out.size()));
    const unsigned int ret =
        SendRequest("CommandResponseWriteBuf", out.data(), static_cast<unsigned int>(out.size()));
    if (ret != 0)
        return ret;
    return ReadReply("CommandResponseWriteBuf", message);
}

unsigned int A3Session::ReadDataHeader(SCAN_DATA_HEADER_A3* header)
{
    unsigned char raw[a3wire::kDataHeaderBytes];
    // Read is called directly because ReceiveReply would keep an earlier error. When Read refuses
    // for error 1 or 2 it returns that same code, so storing it changes nothing. `*header` is
    // filled only on success.
    const unsigned int ret = Read(raw, sizeof raw);
    if (ret != 0) {
        LldLog(m_log, "ReadDataHeader: Read failed...\n");
        m_nLastError = ret; // overwrites: the connection is the job's real end
        return ret;
    }
    *header = a3wire::DecodeDataHeader(raw);
    return 0;
}

unsigned int A3Session::DevStatusToLLDErr(std::uint16_t status) const
{
    const unsigned int err = a3wire::DevStatusToLLDErr(status);
    LldLog(m_log, "CTScanner_A3:: DevErrToAPPErr: iDevErr = %d, iErr = %d\n", status,
           static_cast<int>(err));
    return err;
}

// ---------------------------------------------------------------- lock

unsigned int A3Session::cmdLockScanner()
{
    LldLog(m_log, "CTScanner_A3::Lock scanner\n");
    SetTimeoutOnce(45);
    // The device must not be locked again within 8 seconds of an unlock by
    // this process (unsigned difference: a tick of 0 never waits).
    const std::uint32_t last = gA3UnlockTick.load();
    // If the clock reads less than the stored tick, the subtraction wraps to a huge value and no
    // pause follows: last 100 and now 98 give 4294967294, far above 7.
    const std::uint32_t diff = NowSeconds() - last;
    if (last != 0 && diff <= 7) {
        LldLog(m_log, "CTScanner_A3::cmdLockScanner:locakScanner - sleeptime \n");
        // The pause covers the rest of the 8 seconds in 100 ms steps: diff 7 gives 10 steps, diff
        // 3 gives 50 and diff 0 the full 80.
        const unsigned int steps = (8 - diff) * 10;
        for (unsigned int i = 0; i < steps; ++i) {
            // Tested before each step, so a cancel is noticed after at most one more 100 ms sleep.
            // The lock request has not been sent at this point, and the lock state stays as it
            // was.
            if (m_bCancel.load()) {
                LldLog(m_log, "CTScanner_A3::cmdLockScanner:locakScanner with cancel(%d)\n",
                       static_cast<int>(m_nLastError.load()));
                return m_nLastError.load();
            }
            m_clock.SleepMs(100);
        }
    }
    const unsigned int ret = CommandResponse(e_A3_LockScanner);
    if (ret == 0)
        m_lockState = 1;
    return ret;
}

unsigned int A3Session::cmdUnlockScanner()
{
    LldLog(m_log, "CTScanner_A3::Unlock scanner\n");
    const int state = m_lockState.load();
    // State 2 is set further down when an unlock ends with code 1. From then on unlock calls send
    // nothing until a successful lock sets the state to 1 again.
    if (state == 2) {
        LldLog(m_log, "CTScanner_A3::scanner unlock fail with ERROR_NoConnet\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    if (state == 0) {
        LldLog(m_log, "CTScanner_A3::scanner has been unlocked\n");
        return 0;
    }
    SetTimeoutOnce(30);
    const unsigned int ret = CommandResponse(e_A3_UnlockScanner);
    // Any other failure leaves state 1, so a later call tries the unlock again.
    if (ret == 0)
        m_lockState = 0;
    else if (ret == 1)
        m_lockState = 2;
    // Stamped after a failed unlock as well, so the next lock waits either way. The two early
    // returns above leave the tick alone because no unlock was attempted.
    gA3UnlockTick.store(NowSeconds());
    return ret;
}

// ---------------------------------------------------------------- feeder

unsigned int A3Session::cmdGetADFPaperStatus(std::uint32_t* status, std::uint32_t src)
{
    // Tested before anything is sent. `*status` is written only at the very end, so each error
    // return leaves it unchanged.
    if (status == nullptr)
        return lld::ERROR_ParameterInvalid;
    if (!m_stream)
        return lld::ScanDrv_STATUS_UNCONNECT;
    unsigned char req[16];
    EncodeRequest(e_A3_GetADFPaperStatus, 4, req);
    vx::PutLE32(req + 12, src);
    unsigned int ret = SendRequest("cmdGetADFPaperStatus2", req, sizeof req);
    if (ret != 0)
        return ret;
    unsigned char reply[16] = {};
    ret = ReceiveReply("cmdGetADFPaperStatus2", reply, sizeof reply);
    if (ret != 0)
        return ret;
    const SCAN_HEADER_A3 r = a3wire::DecodeHeader(reply);
    // This query checks the reply itself: a bad cookie or direction gives ERROR_DeviceIO, where
    // ReplyCheck gives ERROR_Protocol, and the exceptions for the settings query do not apply.
    if (r.cookie != a3wire::kCookie || r.direction != a3wire::kDirReply) {
        LldLog(m_log,
               "cmdGetADFPaperStatus2: return Cookie [0x%x] not equal to org Cookie [0x%x]\n",
               r.cookie, a3wire::kCookie);
        SetLastErrorIfNone(lld::ERROR_DeviceIO);
        return lld::ERROR_DeviceIO;
    }
    if (r.message != 0) {
        LldLog(m_log,
               "cmdGetADFPaperStatus2: 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, 0x%02x, "
               "0x%02x\n",
               reply[0], reply[1], reply[2], reply[3], reply[4], reply[5], reply[6], reply[7]);
        ret = DevStatusToLLDErr(r.message);
        SetLastErrorIfNone(ret);
        return ret;
    }
    // Zeroed first so that the value still decodes if fewer than 4 bytes are copied: two bytes 01
    // 00 give 1, which counts as paper, and no bytes give 0, which counts as empty.
    unsigned char v[4] = {0, 0, 0, 0};
    std::memcpy(v, reply + 12, a3wire::ReplyBlockBytes(r, 4));
    const std::uint32_t value = vx::GetLE32(v);
    LldLog(m_log, "cmdGetADFPaperStatus::get status(%u)!\n", value);
    // The device's value decides, whatever source was asked about: an empty
    // feeder must never read as paper.
    *status = value != 0 ? 2 : 4;
    return 0;
}
