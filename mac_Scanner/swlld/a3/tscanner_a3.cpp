// CTScanner_A3: construction, Open/Close, the command primitives of the A3
// protocol, the protocol lock, the feeder query, the device-service commands
// and the panel interface. The scan job lives in a3scanjob.cpp, the scan
// parameters in a3scanparam.cpp and the page side in a3pageadjust.cpp.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/winport.h"
#include "mac_Scanner/swlld/core/enginekind.h"
#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "platform/paths/paths.h"
#include "mac_Scanner/swlld/usb/usbpanel.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/base/endian.h"

using a3wire::SCAN_DATA_HEADER_A3;
using a3wire::SCAN_HEADER_A3;

// Opens and closes a scanner connection and turns the host's requests into A3 protocol commands.
// Open chooses a transport stream, attaches it to m_session and leaves an in-use marker file; the
// protocol commands then run through that session. Close and the destructor join the two job
// threads before they release the stream, pools or buffers those threads use. The service calls
// check their arguments, pack or unpack little-endian blocks, and leave the caller's outputs alone
// when a read fails.
IScanner* MakeA3Engine(unsigned char platformType, const EngineDeps& deps)
{
    if (EngineKindFor(platformType) != EngineKind::A3)
        return nullptr;
    // Failed allocation gives nullptr too, so the caller cannot tell it from a platform type this
    // engine does not serve.
    return new (std::nothrow) CTScanner_A3(deps);
}

// ---------------------------------------------------------------- life

CTScanner_A3::CTScanner_A3(const EngineDeps& deps)
    : m_clock(deps.clock != nullptr ? deps.clock : &vx::SystemClock()), m_log(deps.log),
      m_makeStream(deps.makeStream), m_network(deps.network),
      m_scalePieceBytes(deps.scalePieceBytes != 0 ? deps.scalePieceBytes : std::size_t(104857600)),
      m_session(*m_clock, m_log, m_nLastError, m_bCancel)
{
    // The options were copied from the deps; they need this engine's log before Open hands them to
    // a CNetworkStream.
    m_network.log = m_log;
    m_DataPoolToTwain.SetTwainFlag(true);
    m_DataPoolToTwain.SetLog(m_log);
    m_DataPoolFormMFP.SetLog(m_log);
    m_imageEffect.SetLog(m_log);
}

// Unlike Close, this cancels first, so destruction does not wait for a whole job to run out. A
// thread that has finished but was not joined is still joinable, so the cancel can also come after
// the work is done. After Close the stream is null and the middle block is skipped.
CTScanner_A3::~CTScanner_A3()
{
    // The threads hold `this`: they must be gone before any member goes.
    if (m_bCancel.load() == false && (m_hThread.joinable() || m_hDataAdjThread.joinable()))
        CancelScan();
    JoinThreads();
    if (m_stream) {
        // The unlock is a protocol command and needs the stream still open and attached, so it
        // comes before the close. The session is detached before the stream is freed, or it would
        // keep a dangling pointer.
        if (m_session.LockState() != 0)
            cmdUnlockScanner();
        m_stream->Close();
        m_session.Attach(nullptr);
        m_stream.reset();
    }
    RemoveInUseMarker();
}

// Returns true only when the file was created, identified and fully written. Up to three tries
// allow for another process putting a file back between the unlink and the next open.
bool CTScanner_A3::CreateInUseMarker()
{
    // A fresh file of our own (a link or a file planted at the path is
    // replaced, never followed or reused), remembered by its identity so that
    // only this engine removes it.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int fd = ::open(m_strDeviceInUse.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            // Only an existing name is worth another try, since removing it can help. Errors such
            // as a missing folder or denied permission end the attempt at once.
            if (errno != EEXIST)
                return false;
            ::unlink(m_strDeviceInUse.c_str());
            continue;
        }
        struct stat st
        {};
        // The identity is read from the descriptor, not the path, so it belongs to the file just
        // created even if the path is replaced meanwhile.
        const bool known = ::fstat(fd, &st) == 0;
        // The content tells this engine's marker from a later one that got
        // the same inode: process, engine and the moment it was made.
        char text[96];
        // The counter separates markers made by one engine within the same millisecond: at 5 ms,
        // counts 1 and 2 give 5001 and 5002.
        const int n = std::snprintf(
            text, sizeof text, "%ld %p %llu\n", static_cast<long>(::getpid()),
            static_cast<void*>(this),
            static_cast<unsigned long long>(vx::MonotonicMs() * 1000 + (++m_inUseCount % 1000)));
        // snprintf returns a negative number on an error; without the max it would turn into a
        // huge length here.
        m_inUseText.assign(text, static_cast<std::size_t>(std::max(n, 0)));
        const bool written = ::write(fd, m_inUseText.data(), m_inUseText.size()) ==
                             static_cast<ssize_t>(m_inUseText.size());
        ::close(fd);
        if (!known || !written)
            return false;
        // m_inUseMine is set last and only on success, so while it is true the device, inode and
        // text all describe a marker this engine wrote.
        m_inUseDev = st.st_dev;
        m_inUseIno = st.st_ino;
        m_inUseMine = true;
        return true;
    }
    return false;
}

// True only if the file at the path holds exactly `text`. A link at the path is refused by
// O_NOFOLLOW and counts as no match.
bool CTScanner_A3::MarkerHolds(const std::string& text) const
{
    const int fd = ::open(m_strDeviceInUse.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // One byte more than expected is requested so that a longer file shows up: for a 30-byte text,
    // a file of 31 bytes or more reads as 31 and fails the length test.
    std::string got(text.size() + 1, '\0');
    const ssize_t n = ::read(fd, got.data(), got.size());
    ::close(fd);
    return n == static_cast<ssize_t>(text.size()) && got.compare(0, text.size(), text) == 0;
}

void CTScanner_A3::RemoveInUseMarker()
{
    if (m_strDeviceInUse.empty() || !m_inUseMine)
        return;
    struct stat st
    {};
    // lstat looks at the path itself, so a link is not mistaken for its target. The inode alone is
    // not enough because file systems reuse inode numbers, hence the content check at the end.
    if (::lstat(m_strDeviceInUse.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_dev == m_inUseDev && st.st_ino == m_inUseIno && MarkerHolds(m_inUseText)) {
        LldLog(m_log, "CTScanner_A3::Close: Delete Used file\n");
        ::unlink(m_strDeviceInUse.c_str());
    }
    // Ownership is given up even when the file was someone else's and stayed in place, so the
    // destructor's call after Close does nothing.
    m_inUseMine = false;
}

// The scan thread goes first because the page thread is started at a job's first packet; once the
// scan thread has ended, no packet can start another. Joined threads are no longer joinable, so
// repeated calls are harmless.
void CTScanner_A3::JoinThreads()
{
    if (m_hThread.joinable())
        m_hThread.join();
    if (m_hDataAdjThread.joinable())
        m_hDataAdjThread.join();
}

// Keeps the first error of a job. The exchange succeeds only while the stored code is 0, in one
// atomic step, so when two threads report at once the later code is dropped and the root cause
// stays.
void CTScanner_A3::SetLastErrorIfNone(unsigned int code)
{
    unsigned int expected = 0;
    m_nLastError.compare_exchange_strong(expected, code);
}

// Builds the same path for the same model and address each time, which is how Open finds a marker
// left by an earlier session. Model "AB 12" with address "a.b:1" gives ".AB12_ab1_inUse" in the
// temp folder.
std::string CTScanner_A3::BuildInUsePath() const
{
    LldLog(m_log, "GetTempPath(): start...\n");
    std::string folder = vx::paths::UserTempDir();
    // The fallback must come before the slash test, because back() on an empty string is
    // undefined.
    if (folder.empty())
        folder = "/tmp";
    if (folder.back() != '/')
        folder += '/';
    std::string model;
    for (char c : m_modelName)
        if (!std::isspace(static_cast<unsigned char>(c)))
            model += c;
    if (model.empty())
        model = "KT785";
    std::string addr;
    const std::size_t brace = m_address.find("#{");
    const std::size_t pid = m_address.find("&pid");
    // When "&pid" stands before "#{", only the text between them is used: "x&pid_2#{y}" gives
    // "&pid_2". Any other address is used whole, without its separators.
    if (brace != std::string::npos && pid != std::string::npos && pid < brace) {
        addr = m_address.substr(pid, brace - pid);
    } else {
        for (char c : m_address)
            if (c != '.' && c != ':' && c != '/' && c != '\\')
                addr += c;
    }
    if (addr.empty())
        addr = "usb123456";
    // Neither part may lead out of the folder: a '/' left in the model text or
    // the "&pid" part is replaced as well.
    std::string name = "." + model + "_" + addr + "_inUse";
    std::replace(name.begin(), name.end(), '/', '_');
    return folder + name;
}

// On success the stream is open, the session attached and the state A3_State_Open. On failure the
// stream is closed and released again and the lld code is returned. Scan parameters do not carry
// over from an earlier connection.
unsigned int CTScanner_A3::Open(tagDevice* device)
{
    if (device == nullptr)
        return lld::ERROR_NULL_Point;
    // The names are fixed-size arrays that may fill up without a terminator, so the length is
    // bounded by the array size.
    const std::string model(device->modelName,
                            strnlen(device->modelName, sizeof device->modelName));
    const std::string address(device->address, strnlen(device->address, sizeof device->address));
    LldLog(m_log, "int CTScanner_A3::Open(%s)\n", address.c_str());
    m_nLastError = 0;
    m_modelName = model;
    m_address = address;

    unsigned int code = 0;
    // A stream maker from the deps takes precedence over both built-in transports, whatever the
    // connection type. m_bUSB still follows the connection type, so later code must not assume
    // that a USB stream is a CUSBStream.
    if (m_makeStream) {
        m_stream.reset(m_makeStream(*device));
        m_bUSB = device->connType == LLD_CONN_USB;
        if (!m_stream)
            code = lld::ScanDrv_STATUS_UNCONNECT;
    } else if (device->connType == LLD_CONN_USB) {
        auto usb = std::make_unique<CUSBStream>();
        usb->SetLog(m_log);
        // The stream is stored even when the lookup fails; the common failure path below then
        // closes and releases it.
        code = usb->GetUSBMfpDev(device);
        m_stream = std::move(usb);
        m_bUSB = true;
        m_vid = device->vendorId;
        m_pid = device->productId;
    } else {
        m_stream = std::make_unique<CNetworkStream>(m_network);
        m_bUSB = false;
    }
    m_session.Attach(m_stream.get());
    m_imageEffect.SetDevicePlatform(11);
    // Platform type 14 only: no device of this package has it, so the ID-card
    // model lists are empty.
    m_bIDCardDevice = false;

    if (code == 0) {
        LldLog(m_log, "open %s(%s) ...\n", m_modelName.c_str(), m_address.c_str());
        m_strDeviceInUse = BuildInUsePath();
        LldLog(m_log, "Open(): check used file: m_strDeviceInUse=%s\n", m_strDeviceInUse.c_str());
        struct stat st
        {};
        // A marker still present means an earlier session did not remove its own. The device gets
        // two seconds before it is opened, and the old file is deleted so that it does not delay
        // the next open as well.
        if (::lstat(m_strDeviceInUse.c_str(), &st) == 0) {
            LldLog(m_log, "CTScanner_A3::Open: Scan Execption last time and sleep 2s\n");
            m_clock->SleepMs(2000);
            ::unlink(m_strDeviceInUse.c_str());
        }
        code = m_stream->Open(device);
    }
    if (code != 0) {
        LldLog(m_log, "int CTScanner_A3::Open(%s): fail(%d)\n", m_address.c_str(),
               static_cast<int>(code));
        if (m_stream) {
            m_stream->Close();
            m_session.Attach(nullptr);
            m_stream.reset();
        }
        // With the path empty, neither Close nor the destructor will look for a marker of this
        // failed attempt.
        m_strDeviceInUse.clear();
        return code;
    }
    // The result is ignored on purpose of the flow: the marker only affects the next open's delay,
    // so failing to write it does not fail this one.
    CreateInUseMarker();
    LldLog(m_log, "Open(): Create used file: m_strDeviceInUse=%s\n", m_strDeviceInUse.c_str());
    m_state = A3_State_Open;
    m_nLastError = 0;
    m_platformType = device->platformType;
    m_bParamSet = false;
    return 0;
}

// Does not cancel a running job: the join waits until the job ends by itself or through an earlier
// CancelScan. The order is threads, device unlock, buffers, stream, pools, marker. It returns 0
// even if the unlock command failed, and can be called when nothing is open.
unsigned int CTScanner_A3::Close()
{
    LldLog(m_log, "int CTScanner_A3::Close()\n");
    m_manualDuplexMarker = 0;
    if (m_bLocking.load()) {
        LldLog(m_log, "CTScanner_A3::Close()  wait locking scanner in StartScan()\n");
        // StartScan may be in the middle of a lock exchange on the host's thread. The wait is
        // bounded at 200 steps of 100 ms, about 20 seconds, so a stuck lock cannot hold Close here
        // forever.
        for (int i = 0; i < 200 && m_bLocking.load(); ++i)
            Sleep(100);
        LldLog(m_log, "CTScanner_A3::Close()  wait locking scanner in StartScan() end\n");
    }
    JoinThreads();
    if (m_stream && m_session.LockState() != 0)
        cmdUnlockScanner();
    // clear() keeps the capacity, so shrink_to_fit() is what asks for the memory to be given back.
    m_pReadImageBuffer.clear();
    m_pReadImageBuffer.shrink_to_fit();
    m_pImageBuffer.reset();
    m_imageBufferSize = 0;
    if (m_stream) {
        // The USB stream has a lock of its own, apart from the protocol lock released above. The
        // cast gives null for a stream of another class, which is then just closed.
        if (m_bUSB)
            if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
                usb->UnLockScanner();
        m_stream->Close();
        m_session.Attach(nullptr);
        m_stream.reset();
    }
    // The pools are emptied only now because the joined threads were their writers.
    m_DataPoolFormMFP.Clear();
    m_DataPoolToTwain.Clear();
    // Removal needs the path, so the path is cleared after it.
    RemoveInUseMarker();
    m_strDeviceInUse.clear();
    m_nLastError = 0;
    m_modelName.clear();
    m_vid = m_pid = 0;
    m_bParamSet = false;
    LldLog(m_log, "close value \n");
    return 0;
}

// Takes the USB stream's own lock, not the device lock that cmdLockScanner asks for by protocol
// message. Over the network, or with no stream, there is nothing to take and it reports success.
unsigned int CTScanner_A3::LockScanner()
{
    LldLog(m_log, "CTScanner_A3::LockScanner\n");
    if (m_bUSB)
        if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
            return usb->LockScanner();
    return 0;
}

// The stream stays open, but the state becomes A3_State_Closed, and from then on GetCurScanLineNum
// leaves its outputs untouched.
unsigned int CTScanner_A3::UnlockScanner()
{
    if (m_bUSB)
        if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
            usb->UnLockScanner();
    m_state = A3_State_Closed;
    LldLog(m_log, "CTScanner_A3::UnlockScanner()\n");
    return 0;
}

// ---------------------------------------------------------------- primitives

// The protocol exchange lives in the session (a3session.cpp).
unsigned int CTScanner_A3::Read(void* buf, unsigned int len) { return m_session.Read(buf, len); }

unsigned int CTScanner_A3::Write(const void* buf, unsigned int len)
{
    return m_session.Write(buf, len);
}

unsigned int CTScanner_A3::SetReadTimeout(int seconds) { return m_session.SetReadTimeout(seconds); }

unsigned int CTScanner_A3::CommandNoResponse(std::uint16_t message)
{
    return m_session.CommandNoResponse(message);
}

unsigned int CTScanner_A3::CommandResponse(std::uint16_t message)
{
    return m_session.CommandResponse(message);
}

unsigned int CTScanner_A3::CommandResponseReadBuf(std::uint16_t message, void* buf,
                                                  std::uint32_t len)
{
    return m_session.CommandResponseReadBuf(message, buf, len);
}

unsigned int CTScanner_A3::CommandResponseWriteBuf(std::uint16_t message, const void* block,
                                                   std::uint32_t len)
{
    return m_session.CommandResponseWriteBuf(message, block, len);
}

unsigned int CTScanner_A3::ReadDataHeader(SCAN_DATA_HEADER_A3* header)
{
    return m_session.ReadDataHeader(header);
}

unsigned int CTScanner_A3::DevStatusToLLDErr(std::uint16_t status) const
{
    return m_session.DevStatusToLLDErr(status);
}

unsigned int CTScanner_A3::cmdLockScanner() { return m_session.cmdLockScanner(); }

unsigned int CTScanner_A3::cmdUnlockScanner() { return m_session.cmdUnlockScanner(); }

unsigned int CTScanner_A3::cmdGetADFPaperStatus(std::uint32_t* status, std::uint32_t src)
{
    return m_session.cmdGetADFPaperStatus(status, src);
}

unsigned int CTScanner_A3::SendData(void* data, unsigned int len) { return Write(data, len); }

unsigned int CTScanner_A3::RecieveData(void* data, unsigned int len) { return Read(data, len); }

int CTScanner_A3::MapIndex2DPI(int index) { return a3settings::IndexToDpi(index); }

int CTScanner_A3::MapDPI2Index(int dpi) { return a3settings::DpiToIndex(dpi); }

// ---------------------------------------------------------------- settings and feeder

unsigned int CTScanner_A3::cmdGetScanSetting(unsigned char* block128)
{
    if (block128 == nullptr)
        return lld::ERROR_ParameterInvalid;
    LldLog(m_log, "CTScanner_A3::GetScanJobSettings\n");
    // The length is fixed, so the caller's buffer must have room for all 128 bytes.
    return CommandResponseReadBuf(e_A3_GetScanJobSettings, block128, 128);
}

// The block is sent as given. To keep the device's values in bytes no field names, build it with
// Encode over a block read by cmdGetScanSetting.
unsigned int CTScanner_A3::cmdSetScanSetting(const unsigned char* block128)
{
    if (block128 == nullptr)
        return lld::ERROR_ParameterInvalid;
    LldLog(m_log, "CTScanner_A3::SetScanJobSettings\n");
    return CommandResponseWriteBuf(e_A3_SetScanJobSettings, block128, 128);
}

unsigned int CTScanner_A3::cmdSetScanDefaultSetting()
{
    LldLog(m_log, "CTScanner_A3:::ResetScanJobSettings\n");
    return CommandResponse(e_A3_ResetScanJobSettings);
}

unsigned int CTScanner_A3::cmdEndScanJob()
{
    LldLog(m_log, "CTScanner_A3:::cmdEndScanJob\n");
    return CommandResponse(e_A3_EndScanJob);
}

unsigned int CTScanner_A3::cmdResetXmitBuffers() { return CommandResponse(e_A3_ResetXmitBuffers); }

// Reduces the device's 32-bit answer to the codes used in m_adfStatus: any nonzero value becomes 2
// (paper) and zero becomes 4 (empty). On failure *status keeps its old value.
unsigned int CTScanner_A3::cmdGetADFPaperStatus(std::uint32_t* status)
{
    if (status == nullptr)
        return lld::ERROR_ParameterInvalid;
    unsigned char value[4] = {0, 0, 0, 0};
    const unsigned int ret = CommandResponseReadBuf(e_A3_GetADFPaperStatus, value, 4);
    if (ret == 0)
        *status = vx::GetLE32(value) != 0 ? 2 : 4;
    return ret;
}

// ---------------------------------------------------------------- device services

// A service message whose reply carries `len` block bytes.
unsigned int CTScanner_A3::ServiceRead(std::uint16_t message, unsigned char* out, std::uint32_t len)
{
    return CommandResponseReadBuf(message, out, len);
}

// A fixed-size field the device keeps (serial number, OEM name): at most
// `fieldSize` bytes of the caller's `len` are sent.
unsigned int CTScanner_A3::ServiceWriteField(std::uint16_t message, const unsigned char* data,
                                             unsigned short len, unsigned short fieldSize)
{
    if (data == nullptr || len == 0)
        return lld::ERROR_ParameterInvalid;
    // Short data is sent at its own length without padding: for a 16-byte field, 20 bytes are cut
    // to 16 and 5 bytes go out as 5.
    return CommandResponseWriteBuf(message, data, std::min(len, fieldSize));
}

// Reads a field of `fieldSize` (at most 16) bytes and copies as much of it as
// the caller's `len` holds; `data` is left alone when the read fails.
unsigned int CTScanner_A3::ServiceReadField(std::uint16_t message, unsigned char* data,
                                            unsigned short len, unsigned short fieldSize)
{
    if (data == nullptr || len == 0)
        return lld::ERROR_ParameterInvalid;
    unsigned char block[16] = {};
    // Holds the request to the local block, so a larger fieldSize cannot make the read run past
    // it.
    fieldSize = std::min<unsigned short>(fieldSize, sizeof block);
    // The whole field is requested even when the caller wants less: with len 4 and a 16-byte
    // field, 16 bytes are read and 4 copied. No terminator is added, so the caller must not treat
    // the result as a C string.
    const unsigned int ret = ServiceRead(message, block, fieldSize);
    if (ret == 0)
        std::memcpy(data, block, std::min(len, fieldSize));
    return ret;
}

// Reads one 32-bit value (little-endian on the wire).
unsigned int CTScanner_A3::ServiceRead32(std::uint16_t message, unsigned int* value)
{
    if (value == nullptr)
        return lld::ERROR_ParameterInvalid;
    // The value goes through a local array so that a failed read leaves *value unchanged.
    unsigned char v[4] = {};
    const unsigned int ret = ServiceRead(message, v, 4);
    if (ret == 0)
        *value = vx::GetLE32(v);
    return ret;
}

unsigned int CTScanner_A3::ResetTimeOut()
{
    LldLog(m_log, "CTScanner_A3::ResetTimeOut\n");
    return CommandResponse(e_A3_ResetTimeOut);
}

// Any nonzero `on` is sent as 1, widened to a 32-bit little-endian value.
unsigned int CTScanner_A3::LapControl(unsigned char on)
{
    LldLog(m_log, "CTScanner_A3::LapControl\n");
    unsigned char v[4];
    vx::PutLE32(v, on != 0 ? 1 : 0);
    return CommandResponseWriteBuf(e_A3_LapControl, v, 4);
}

unsigned int CTScanner_A3::SetSerialNumber(unsigned char* data, unsigned short len)
{
    LldLog(m_log, "CTScanner_A3::SetSerialNumber\n");
    return ServiceWriteField(e_A3_SetSerialNumber, data, len, 16);
}

unsigned int CTScanner_A3::GetSerialNumber(unsigned char* data, unsigned short len)
{
    LldLog(m_log, "CTScanner_A3::GetSerialNumber\n");
    return ServiceReadField(e_A3_GetSerialNumber, data, len, 16);
}

// A zero second or third delay skips its order check. Bytes 6 and 7 of the block stay zero.
unsigned int CTScanner_A3::SetSleepMode(unsigned short first, unsigned short second,
                                        unsigned short third)
{
    LldLog(m_log, "CTScanner_A3::SetSleepMode\n");
    // The later delays may not come before the earlier ones. With first = 90, second = 1 is
    // refused because 60 is below 90, while second = 2 passes at 120; after that third = 1 is
    // refused and third = 2 is accepted.
    if (first > 240 || second > 24 || third > 168)
        return lld::ERROR_ParameterInvalid;
    // The second and third delays count hours when the first counts minutes.
    if (second != 0 && second * 60 < first)
        return lld::ERROR_ParameterInvalid;
    if (third != 0 && third < second)
        return lld::ERROR_ParameterInvalid;
    unsigned char block[8] = {};
    vx::PutLE16(block, first);
    vx::PutLE16(block + 2, second);
    vx::PutLE16(block + 4, third);
    return CommandResponseWriteBuf(e_A3_SetSleepMode, block, 8);
}

// All three pointers are required, and they are written together or not at all.
unsigned int CTScanner_A3::GetSleepMode(unsigned short* first, unsigned short* second,
                                        unsigned short* third)
{
    LldLog(m_log, "CTScanner_A3::GetSleepMode\n");
    if (first == nullptr || second == nullptr || third == nullptr)
        return lld::ERROR_ParameterInvalid;
    unsigned char block[8] = {};
    const unsigned int ret = ServiceRead(e_A3_GetSleepMode, block, 8);
    if (ret == 0) {
        *first = vx::GetLE16(block);
        *second = vx::GetLE16(block + 2);
        *third = vx::GetLE16(block + 4);
    }
    return ret;
}

// No range is checked here, so a language the device refuses can show only in the returned code.
unsigned int CTScanner_A3::SetLanguage(unsigned int language)
{
    LldLog(m_log, "CTScanner_A3::SetLanguage\n");
    unsigned char v[4];
    vx::PutLE32(v, language);
    return CommandResponseWriteBuf(e_A3_SetLanguage, v, 4);
}

unsigned int CTScanner_A3::GetLanguage(unsigned int* language)
{
    LldLog(m_log, "CTScanner_A3::GetLanguage\n");
    return ServiceRead32(e_A3_GetLanguage, language);
}

unsigned int CTScanner_A3::CheckVersion(unsigned int* version)
{
    LldLog(m_log, "CTScanner_A3::CheckVersion\n");
    return ServiceRead32(e_A3_CheckVersion, version);
}

// The version is a raw field of eight bytes; a smaller `len` gets just its beginning.
unsigned int CTScanner_A3::GetFWVersion(unsigned char* data, unsigned short len)
{
    LldLog(m_log, "CTScanner_A3::GetFWVersion\n");
    return ServiceReadField(e_A3_GetFWVersion, data, len, 8);
}

// The product id comes first on the wire and the vendor id second, matching GetPIDVID. Zero is
// refused for either. m_pid and m_vid are not changed and keep what Open stored.
unsigned int CTScanner_A3::SetPIDVID(unsigned short pid, unsigned short vid)
{
    LldLog(m_log, "CTScanner_A3::SetPIDVID\n");
    if (pid == 0 || vid == 0)
        return lld::ERROR_ParameterInvalid;
    unsigned char v[4];
    vx::PutLE16(v, pid);
    vx::PutLE16(v + 2, vid);
    return CommandResponseWriteBuf(e_A3_SetPIDVID, v, 4);
}

unsigned int CTScanner_A3::GetPIDVID(unsigned short* pid, unsigned short* vid)
{
    LldLog(m_log, "CTScanner_A3::GetPIDVID\n");
    if (pid == nullptr || vid == nullptr)
        return lld::ERROR_ParameterInvalid;
    unsigned char v[4] = {};
    const unsigned int ret = ServiceRead(e_A3_GetPIDVID, v, 4);
    if (ret == 0) {
        *pid = vx::GetLE16(v);
        *vid = vx::GetLE16(v + 2);
    }
    return ret;
}

unsigned int CTScanner_A3::SetOemName(unsigned char* data, unsigned short len)
{
    LldLog(m_log, "CTScanner_A3::SetOemName\n");
    return ServiceWriteField(e_A3_SetOemName, data, len, 16);
}

unsigned int CTScanner_A3::GetOemName(unsigned char* data, unsigned short len)
{
    LldLog(m_log, "CTScanner_A3::GetOemName\n");
    return ServiceReadField(e_A3_GetOemName, data, len, 16);
}

// The reply is two 32-bit values back to back, and both outputs are written only when the read
// succeeds.
unsigned int CTScanner_A3::GetDeviceInfo(unsigned int* first, unsigned int* second)
{
    LldLog(m_log, "CTScanner_A3::GetDeviceInfo\n");
    if (first == nullptr || second == nullptr)
        return lld::ERROR_ParameterInvalid;
    unsigned char v[8] = {};
    const unsigned int ret = ServiceRead(e_A3_GetDeviceInfo, v, 8);
    if (ret == 0) {
        *first = vx::GetLE32(v);
        *second = vx::GetLE32(v + 4);
    }
    return ret;
}

// Checks the date as a whole before anything is sent, so an impossible day such as 31 April never
// reaches the device.
unsigned int CTScanner_A3::SetTime(unsigned short year, unsigned char month, unsigned char day,
                                   unsigned char hour, unsigned char minute, unsigned char second)
{
    LldLog(m_log, "CTScanner_A3::SetTime\n");
    if (year < 1900 || year > 2155 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 24 ||
        minute > 59 || second > 59)
        return lld::ERROR_ParameterInvalid;
    if ((month == 4 || month == 6 || month == 9 || month == 11) && day > 30)
        return lld::ERROR_ParameterInvalid;
    if (month == 2) {
        // Century years are leap years only when 400 divides them: 29 February is accepted for
        // 2000 and refused for 1900.
        const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
        if (day > (leap ? 29 : 28))
            return lld::ERROR_ParameterInvalid;
    }
    // The year takes two bytes and the other five values one each, which leaves byte 7 at zero.
    unsigned char block[8] = {};
    vx::PutLE16(block, year);
    block[2] = month;
    block[3] = day;
    block[4] = hour;
    block[5] = minute;
    block[6] = second;
    // The device has no set-time message of its own: the 8-byte time block
    // travels with the sleep-mode message number (18), which it accepts.
    return CommandResponseWriteBuf(e_A3_SetSleepMode, block, 8);
}

// Unpacks the layout SetTime packs, but under a message number of its own. The values are passed
// on as the device sent them, without SetTime's range checks.
unsigned int CTScanner_A3::GetTime(unsigned short* year, unsigned char* month, unsigned char* day,
                                   unsigned char* hour, unsigned char* minute,
                                   unsigned char* second)
{
    LldLog(m_log, "CTScanner_A3::GetTime\n");
    if (year == nullptr || month == nullptr || day == nullptr || hour == nullptr ||
        minute == nullptr || second == nullptr)
        return lld::ERROR_ParameterInvalid;
    unsigned char block[8] = {};
    const unsigned int ret = ServiceRead(e_A3_GetTime, block, 8);
    if (ret == 0) {
        *year = vx::GetLE16(block);
        *month = block[2];
        *day = block[3];
        *hour = block[4];
        *minute = block[5];
        *second = block[6];
    }
    return ret;
}

// Needs no open device, and Close does not clear it. The two members are plain, not atomic, so set
// them before a job's threads start; `user` must stay valid for as long as callbacks can come.
unsigned int CTScanner_A3::SetScanCallBackFun(ScanCallBackFun fn, void* user)
{
    LldLog(m_log, "CTScanner_A3::SetScanCallBackFun()\n");
    m_ScanCallBackFun = fn;
    m_pCallBackUser = user;
    return 0;
}

// ---------------------------------------------------------------- panel

unsigned int CTScanner_A3::ReadUsbInterrupt(tagPanelScanButtonInfo* info)
{
    if (info == nullptr)
        return lld::ERROR_ParameterInvalid;
    // m_bUSB outlives Close. Before the first Open the answer is therefore ERROR_Unsupported,
    // while after a closed USB session it is ScanDrv_STATUS_UNCONNECT.
    if (!m_bUSB)
        return lld::ERROR_Unsupported;
    if (!m_stream) {
        LldLog(m_log, "ReadUsbInterrupt: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // A failed or aborted read leaves the record as it was and still counts
    // as done; a 'V' packet shorter than its seven bytes is no event (its
    // missing bytes would start a scan with settings nobody chose).
    if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
        (void)ReadPanelEvent(*usb, info);
    return 0;
}

// Makes the same checks in the same order as ReadUsbInterrupt. With a stream that is not a
// CUSBStream there is nothing to abort and the call still succeeds.
unsigned int CTScanner_A3::AbortUsbInterrupt()
{
    if (!m_bUSB)
        return lld::ERROR_Unsupported;
    if (!m_stream) {
        LldLog(m_log, "ReadUsbInterrupt: No open device\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    if (auto* usb = dynamic_cast<CUSBStream*>(m_stream.get()))
        usb->AbortInterrupt();
    return 0;
}

// Writes only while the state is open or started (0 or 1); stopped (4) and closed (5) leave both
// outputs alone. It returns 0 either way, so callers should preset them. The two values are loaded
// separately and may come from neighbouring packets while a scan runs.
unsigned int CTScanner_A3::GetCurScanLineNum(unsigned int* row, unsigned int* dataType)
{
    if (row != nullptr && dataType != nullptr && m_state.load() <= 2) {
        *row = m_curRow.load();
        *dataType = m_curDataType.load();
    }
    return 0;
}

// Neither pointer is touched, so null is accepted and the caller's values stay as they were.
unsigned int CTScanner_A3::GetCurTransferSize(int*, int*) { return 0; }
