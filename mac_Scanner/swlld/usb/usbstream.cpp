/*
 * Turns a scanner's USB device into a blocking byte stream. Open resolves the caller's device
 * record to a device, opens it and claims the first interface with both bulk pipes; the transfer
 * methods then each take a shared copy of that interface and use the pipe indices stored during
 * Open. A mutex guards the interface pointer so that another thread can end an interrupt wait.
 * Between processes, a lock file named after the location id marks the scanner as taken. Open does
 * not take that lock, and LockScanner uses the location id of the last successful search, so a
 * search has to come first.
 */
#include "mac_Scanner/swlld/usb/usbstream.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "platform/io/fileio.h"
#include "platform/paths/paths.h"

using vx::usb::Direction;
using vx::usb::Interface;
using vx::usb::PipeProperties;
using vx::usb::Status;
using vx::usb::TransferType;

namespace {

constexpr std::size_t kReadPiece = 4096;   // bytes per bulk IN transfer of Read
constexpr std::size_t kDrainPiece = 10240; // bytes per transfer of ResetPipe
constexpr unsigned kDrainTimeoutMs = 200;  // a drain read that waits this long found nothing
constexpr int kDrainMaxPieces = 4096;      // ResetPipe gives up after 40 MiB
// The lock file lets every user of the scanner open it (flock needs no write
// access, so it is opened read-only) and no one but its creator change it;
// the sticky /tmp keeps others from deleting or renaming it.
constexpr mode_t kLockMode = 0644;

// The text of a fixed-size, NUL-terminated record field that may lack its NUL.
std::string FieldText(const char* field, std::size_t size)
{
    // strnlen stops at the field's size, so a field filled to its last byte yields all its
    // characters without reading past it.
    return std::string(field, strnlen(field, size));
}

} // namespace

CUSBStream::CUSBStream(vx::LogFn log) : m_log(std::move(log)) {}

CUSBStream::~CUSBStream()
{
    // The device is let go before the lock, so a process that gets the lock next does not find
    // this stream still holding the interface.
    Close();
    UnLockScanner();
}

std::string CUSBStream::LockPath(std::uint32_t locationId)
{
    char name[64];
    // The id is printed as a signed decimal: 0x01200000 gives 18874368, and 0x80000000 gives
    // -2147483648. Processes exclude each other only if they build the same name, so the format
    // must not change on one side alone.
    std::snprintf(name, sizeof name, "%s%d", "/.vxm_scan_lock_usb_", static_cast<int>(locationId));
    return vx::paths::TempDir() + name;
}

// The copy keeps the interface object alive through a long transfer even if Close drops the member
// meanwhile. The mutex is held just for the copy, not for the transfer, so AbortInterrupt can get
// in while a read waits.
std::shared_ptr<Interface> CUSBStream::CurrentInterface() const
{
    std::lock_guard<std::mutex> lock(m_interfaceMutex);
    return m_interface;
}

bool CUSBStream::IsOpen() const { return CurrentInterface() != nullptr; }

int CUSBStream::InterfaceNumber() const
{
    const auto itf = CurrentInterface();
    return itf ? itf->Number() : -1;
}

// The record's address picks the search: empty means the first device with the ids, "usb=" a
// location id, anything else a serial number. *found and m_locationID are set only on success,
// while the ids and, past the address check, m_openMode change even when nothing is found.
unsigned int CUSBStream::FindDevice(const tagDevice* device, Caller caller, UsbDeviceObject* found)
{
    const bool open = caller == Caller::Open;
    const char* who = open ? "CUSBStream::Open:" : "CUSBStream::GetUSBMfpDev:";
    const std::string address = FieldText(device->address, sizeof device->address);
    m_vendorID = device->vendorId;
    m_productID = device->productId;
    if (open)
        LldLog(m_log, "CUSBStream::Open:Usb name --:( %s )\n",
               FieldText(device->modelName, sizeof device->modelName).c_str());

    bool serialSearched = false;
    if (address.empty()) {
        m_openMode = 0;
    } else if (address.find("usb=") != std::string::npos) {
        m_openMode = 1;
        // The number after "usb=" is decimal, though the log shows it in hexadecimal:
        // "usb=18874368" is location 0x01200000.
        const auto location =
            static_cast<std::uint32_t>(std::strtoul(address.c_str() + 4, nullptr, 10));
        LldLog(m_log, "%slocationID:0x%x\n", who, location);
        LldLog(m_log, "%s open device with locationID\n", who);
        // A miss does not return: control goes on to the search by ids below, which takes the
        // first device with the same vendor and product id.
        if (auto dev = FindUsbDeviceByLocation(m_vendorID, m_productID, location)) {
            *found = *dev;
            m_locationID = location;
            return lld::OK;
        }
    } else {
        m_openMode = 2;
        serialSearched = true;
        LldLog(m_log, "%s open device with SN\n", who);
        CEnumUsbDevice devices;
        devices.CreateEnum(m_vendorID, m_productID);
        UsbDeviceObject dev;
        unsigned int fetched = 0;
        // Devices are taken one at a time because Next fails, and uses up what is left, when asked
        // for more than remain.
        while (devices.Next(1, &dev, &fetched) == kIOReturnSuccess && fetched == 1) {
            bool match = false;
            if (strcasecmp(dev.serialNumber.c_str(), address.c_str()) == 0) {
                if (open)
                    LldLog(m_log, "Find scanner.\n");
                match = true;
            } else if (open && dev.serialNumber == address) {
                LldLog(m_log, "Find scanner2.\n");
                match = true;
            }
            if (match) {
                *found = dev;
                m_locationID = GetLocationID(&dev);
                return lld::OK;
            }
        }
    }

    // By vendor and product id. After a serial-number search the walk is used
    // up, so a serial number that matched nothing finds nothing here either.
    LldLog(m_log, "%s open device with vid&pid\n", who);
    if (serialSearched)
        return lld::ScanDrv_STATUS_UNCONNECT;
    CEnumUsbDevice devices;
    devices.CreateEnum(m_vendorID, m_productID);
    UsbDeviceObject dev;
    unsigned int fetched = 0;
    if (devices.Next(1, &dev, &fetched) != kIOReturnSuccess || fetched != 1)
        return lld::ScanDrv_STATUS_UNCONNECT;
    *found = dev;
    m_locationID = GetLocationID(&dev);
    return lld::OK;
}

// Finds the scanner and locks it without opening it. FindDevice must run first, as it sets the
// m_locationID that names the lock file.
unsigned int CUSBStream::GetUSBMfpDev(tagDevice* device)
{
    if (!device)
        return lld::ERROR_NULL_Point;
    UsbDeviceObject found;
    const unsigned int ret = FindDevice(device, Caller::GetUSBMfpDev, &found);
    if (ret != lld::OK)
        return ret;
    return TakeLock("GetUSBMfpDev");
}

unsigned int CUSBStream::LockScanner() { return TakeLock("LockScanner"); }

// Does not wait: a file that cannot be opened and a lock held elsewhere both give busy. An flock
// belongs to the open file, so two streams in one process also exclude each other, and the system
// drops the lock when the process ends.
unsigned int CUSBStream::TakeLock(const char* who)
{
    // Asking again for the lock already held keeps it: letting it go for a
    // moment would let another process take the scanner in between.
    if (m_lockFd >= 0 && m_lockedLocation == m_locationID)
        return lld::OK;
    // A lock on another location goes first, so if the new one cannot be had the stream holds none
    // at all.
    UnLockScanner();
    const std::string path = LockPath(m_locationID);
    const int fd = vx::OpenSharedLockFile(path, O_RDONLY, kLockMode);
    if (fd < 0) {
        LldLog(m_log, "%s: create %s fail! \n", who, path.c_str());
        return lld::ScanDrv_STATUS_DEVICE_BUSY;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        LldLog(m_log, "%s: scanner may be busy.\n", who);
        ::close(fd);
        return lld::ScanDrv_STATUS_DEVICE_BUSY;
    }
    // The descriptor stays open for as long as the lock is held, because closing it is what
    // releases the lock.
    m_lockFd = fd;
    m_lockedLocation = m_locationID;
    return lld::OK;
}

// The file itself stays in place. If it were deleted, one process could hold the lock on the old
// file while another locked a new file of the same name. A call without a lock does nothing.
unsigned int CUSBStream::UnLockScanner()
{
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
        m_lockFd = -1;
    }
    return lld::OK;
}

unsigned int CUSBStream::Open(tagDevice* device)
{
    if (!device)
        return lld::ERROR_NULL_Point;
    // The old connection ends before the search, so a failed Open leaves the stream closed and not
    // attached to the previous device. A null record returns earlier and leaves the connection
    // alone.
    Close();
    m_platformType = device->platformType;
    UsbDeviceObject found;
    const unsigned int ret = FindDevice(device, Caller::Open, &found);
    if (ret != lld::OK)
        return ret;

    // The device's interfaces of its first configuration.
    auto busy = [](Status st) {
        return st == Status::ExclusiveAccess || st == Status::Unsupported;
    };
    std::unique_ptr<vx::usb::Device> dev;
    Status st = vx::usb::CurrentBus().OpenDevice(found, &dev);
    if (st != Status::Ok) {
        LldLog(m_log, "CUSBStream::CreateInterfaceIterator: USBDeviceOpen fail: err=%x\n",
               IOReturnOf(st));
        return busy(st) ? lld::ScanDrv_STATUS_DEVICE_BUSY : lld::ScanDrv_STATUS_UNCONNECT;
    }
    if (dev->NumConfigurations() < 1) {
        LldLog(m_log, "CUSBStream::CreateInterfaceIterator: GetNumberOfConfigurations fail: no "
                      "configuration\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    std::vector<std::unique_ptr<Interface>> interfaces;
    st = dev->Interfaces(&interfaces);
    if (st != Status::Ok) {
        LldLog(m_log, "CUSBStream::CreateInterfaceIterator: CreateInterfaceIterator fail: err=%x\n",
               IOReturnOf(st));
        return busy(st) ? lld::ScanDrv_STATUS_DEVICE_BUSY : lld::ScanDrv_STATUS_UNCONNECT;
    }

    // The scanner interface is the first one with a bulk IN and a bulk OUT
    // pipe, interface number 0 tried first. A candidate another client holds
    // means the scanner is in use: that ends the search with busy rather than
    // claiming some other function of the device.
    std::stable_partition(interfaces.begin(), interfaces.end(),
                          [](const auto& itf) { return itf->Number() == 0; });
    // The member keeps the device alive together with the interface chosen below; on failure both
    // are dropped again at the end.
    m_device = std::move(dev);
    unsigned int result = lld::ScanDrv_STATUS_UNCONNECT;
    for (auto& candidate : interfaces) {
        std::shared_ptr<Interface> itf(std::move(candidate));
        // On success this has already stored the interface in m_interface and filled the pipe
        // indices, so a candidate without both bulk pipes has to be undone step by step below.
        const unsigned int r = OpenByInterfaceRef(itf);
        if (r == lld::ScanDrv_STATUS_DEVICE_BUSY) {
            result = r;
            break;
        }
        if (r != lld::OK)
            continue;
        if (m_bulkIn != 0 && m_bulkOut != 0)
            return lld::OK;
        // No scanner pipes here: let it go untouched and try the next one.
        itf->Close();
        {
            std::lock_guard<std::mutex> lock(m_interfaceMutex);
            m_interface.reset();
        }
        ForgetPipes();
    }
    interfaces.clear(); // before the device they belong to
    m_device.reset();
    return result;
}

// Opens one interface, records its pipes and makes it the current one; each failure after the open
// closes it again. Success does not mean that bulk pipes exist, which Open checks itself.
unsigned int CUSBStream::OpenByInterfaceRef(std::shared_ptr<Interface> itf)
{
    Status st = itf->Open();
    if (st != Status::Ok) {
        LldLog(m_log, "CUSBStream::OpenByInterfaceRef: USBInterfaceOpen fail: err=%x\n",
               IOReturnOf(st));
        return st == Status::ExclusiveAccess ? lld::ScanDrv_STATUS_DEVICE_BUSY
                                             : lld::ScanDrv_STATUS_UNCONNECT;
    }
    int endpoints = 0;
    st = itf->NumEndpoints(&endpoints);
    if (st != Status::Ok) {
        LldLog(m_log, "CUSBStream::OpenByInterfaceRef: GetNumEndpoints fail: err=%x\n",
               IOReturnOf(st));
        itf->Close();
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    if (endpoints == 0) {
        // Some devices park their pipes in alternate setting 1.
        st = itf->SetAlternateSetting(1);
        // The endpoint count belongs to the setting, so it is read again after the switch. If it
        // is still 0, this method succeeds with no pipes and Open passes on to the next interface.
        if (st == Status::Ok)
            st = itf->NumEndpoints(&endpoints);
        if (st != Status::Ok) {
            LldLog(m_log, "CUSBStream::OpenByInterfaceRef: SetAlternateInterface fail: err=%x\n",
                   IOReturnOf(st));
            itf->Close();
            return lld::ScanDrv_STATUS_UNCONNECT;
        }
    }
    if (!DealWithPipes(*itf, endpoints)) {
        itf->Close();
        ForgetPipes();
        LldLog(m_log, "CUSBStream::OpenByInterfaceRef: DealWithPipes fail\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    }
    // The interface is stored last, after the indices are filled, so a thread that gets it from
    // CurrentInterface does not meet indices still being set.
    std::lock_guard<std::mutex> lock(m_interfaceMutex);
    m_interface = std::move(itf);
    return lld::OK;
}

// Keeps the first pipe of each type and direction. Indices count from 1, which leaves 0 to mean
// "none": bulk OUT, bulk IN and interrupt IN in that order become 1, 2 and 3. On false some slots
// may already be filled, and the caller clears them.
bool CUSBStream::DealWithPipes(Interface& itf, int endpoints)
{
    ForgetPipes();
    // Pipe indices are one byte; no interface has more than 30 endpoints.
    endpoints = std::min(endpoints, 255);
    for (int pipe = 1; pipe <= endpoints; ++pipe) {
        PipeProperties props;
        if (itf.GetPipeProperties(pipe, &props) != Status::Ok)
            return false;
        const auto index = static_cast<std::uint8_t>(pipe);
        const bool in = props.direction == Direction::In;
        if (props.type == TransferType::Bulk) {
            std::uint8_t& slot = in ? m_bulkIn : m_bulkOut;
            if (slot == 0) {
                slot = index;
                m_bulkPacketSize = props.maxPacketSize;
            }
        } else if (props.type == TransferType::Interrupt) {
            std::uint8_t& slot = in ? m_intIn : m_intOut;
            if (slot == 0) {
                slot = index;
                m_intPacketSize = props.maxPacketSize;
            }
        }
    }
    return true;
}

void CUSBStream::ForgetPipes()
{
    m_bulkOut = m_bulkIn = m_intOut = m_intIn = 0;
    m_bulkPacketSize = m_intPacketSize = 0;
}

void CUSBStream::ReleaseInterface()
{
    if (const auto itf = CurrentInterface()) {
        // Halts are cleared while the interface is still open, since the requests go through it.
        // ClearEndpointStall locks m_interfaceMutex itself, so holding the mutex around this loop
        // would deadlock. Its results are ignored, so that an unplugged device can still be
        // closed.
        for (std::uint8_t pipe : {m_bulkOut, m_bulkIn, m_intIn})
            if (pipe != 0)
                ClearEndpointStall(pipe);
        itf->Close();
        std::lock_guard<std::mutex> lock(m_interfaceMutex);
        m_interface.reset();
    }
    ForgetPipes();
}

// The interface goes before the device it belongs to. Calling this on a closed stream is harmless,
// and the scanner lock is kept.
unsigned int CUSBStream::Close()
{
    ReleaseInterface();
    m_device.reset();
    return lld::OK;
}

// Repeats transfers until len bytes are in: 10000 bytes are asked for as 4096, 4096 and 1808 if
// each piece arrives whole, and a short piece just leads to another request. The time-out applies
// to each transfer, not to the whole call. On failure *count tells how many bytes came before it.
unsigned int CUSBStream::Read(void* buf, unsigned int len, unsigned int* count)
{
    if (count)
        *count = 0;
    if (!buf || len == 0 || !count)
        return lld::ERROR_NULL_Point;
    const auto itf = CurrentInterface();
    if (!itf)
        return lld::ScanDrv_STATUS_UNCONNECT;
    auto* out = static_cast<std::uint8_t*>(buf);
    unsigned int got = 0;
    while (got < len) {
        std::size_t n = std::min<std::size_t>(kReadPiece, len - got);
        const Status st = itf->ReadPipe(m_bulkIn, out + got, &n, m_timeOut);
        if (st != Status::Ok) {
            *count = got;
            if (st == Status::NoDevice) {
                LldLog(m_log, " ReadDataToBuffer from USB failed, ret = kIOReturnNoDevice.\n");
                return lld::ScanDrv_STATUS_UNCONNECT;
            }
            if (st == Status::NotOpen) {
                LldLog(m_log, "ReadDataToBuffer from USB failed, ret = kIOReturnNotOpen.\n");
                return lld::ScanDrv_STATUS_UNCONNECT;
            }
            LldLog(m_log, "SWLLD: ReadDataToBuffer from USB failed, unknowed error, ret = 0x%x.\n",
                   IOReturnOf(st));
            return lld::ERROR_DeviceIO;
        }
        // The cap keeps got from passing len; beyond it the unsigned len - got would wrap to a
        // huge number.
        got += static_cast<unsigned int>(std::min<std::size_t>(n, len - got));
    }
    *count = len;
    return lld::OK;
}

// Sends everything in one transfer with a time-out of 0, so the value from SetMFPTimeOut does not
// apply. *count is either len or 0; a failed write does not tell how much went out.
unsigned int CUSBStream::Write(const void* buf, unsigned int len, unsigned int* count)
{
    if (count)
        *count = 0;
    if (!buf || len == 0 || !count)
        return lld::ERROR_NULL_Point;
    const auto itf = CurrentInterface();
    if (!itf)
        return lld::ScanDrv_STATUS_UNCONNECT;
    const Status st = itf->WritePipe(m_bulkOut, buf, len, 0);
    if (st == Status::Ok) {
        *count = len;
        return lld::OK;
    }
    if (st == Status::NoDevice || st == Status::NotOpen)
        return lld::ScanDrv_STATUS_UNCONNECT;
    return lld::ERROR_DeviceIO;
}

// All or nothing for the caller: the number of bytes that arrived before a failure is dropped, so
// code that needs it uses the form with a count.
unsigned int CUSBStream::Read(void* buf, unsigned int len)
{
    unsigned int got = 0;
    const unsigned int ret = Read(buf, len, &got);
    if (ret != lld::OK) {
        LldLog(m_log, "CUSBStream::Read(): Read() failed!\n");
        return ret;
    }
    if (got < len) {
        LldLog(m_log, "CUSBStream::Read returned true with %u of %u bytes\n", got, len);
        return lld::ERROR_DeviceIO;
    }
    return lld::OK;
}

unsigned int CUSBStream::Write(const void* buf, unsigned int len)
{
    unsigned int done = 0;
    const unsigned int ret = Write(buf, len, &done);
    if (ret != lld::OK) {
        LldLog(m_log, "CUSBStream::Write(): Write failed! ret = %d\n", int(ret));
        return ret;
    }
    if (done < len) {
        LldLog(m_log, "CUSBStream::Write(): Write returned true with %u bytes of %u requested.\n",
               done, len);
        return lld::ERROR_DeviceIO;
    }
    return lld::OK;
}

unsigned int CUSBStream::SetMFPTimeOut(int seconds)
{
    // 0 (or less) waits for ever, as a zero time-out does on the pipe.
    const long long ms = seconds > 0 ? static_cast<long long>(seconds) * 1000 : 0;
    // The product is formed in 64 bits and then capped: 5 gives 5000 ms, while 4294968 seconds
    // would be 4294968000 ms, too large for 32 bits, and becomes 4294967295.
    m_timeOut = static_cast<std::uint32_t>(std::min<long long>(ms, 0xFFFFFFFFLL));
    return lld::OK;
}

// Reads one packet and waits without limit, whatever time-out is set. *length is the buffer size
// on entry and the packet's size on success; on failure it keeps its old value.
unsigned int CUSBStream::ReadInterrupt(void* buf, unsigned int* length)
{
    if (!buf || !length || *length == 0)
        return lld::ERROR_NULL_Point;
    const auto itf = CurrentInterface();
    if (!itf)
        return lld::ScanDrv_STATUS_UNCONNECT;
    std::size_t n = *length;
    const Status st = itf->ReadPipe(m_intIn, buf, &n, 0);
    switch (st) {
    case Status::Ok:
        *length = static_cast<unsigned int>(n);
        return lld::OK;
    case Status::NoDevice:
        LldLog(m_log, " ReadInterrupt from USB failed, ret = kIOReturnNoDevice.\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    case Status::NotOpen:
        LldLog(m_log, "ReadInterrupt from USB failed, ret = kIOReturnNotOpen.\n");
        return lld::ScanDrv_STATUS_UNCONNECT;
    case Status::Stalled:
        // The stall is cleared inside the argument list of the log call, so removing this line
        // would also remove the clearing. The read still fails; a later one can find the pipe
        // working.
        LldLog(m_log, "ClearPipeStall IO Error 0x%8.8X", ClearEndpointStall(m_intIn));
        return lld::ERROR_DeviceIO;
    // An aborted wait ends here too, so the caller gets the same code for AbortInterrupt as for a
    // failed transfer.
    default:
        LldLog(m_log, "ReadInterrupt from USB failed, unknowed error, ret = 0x%x.\n",
               IOReturnOf(st));
        return lld::ERROR_DeviceIO;
    }
}

// Meant for a thread other than the one waiting in ReadInterrupt, which holds no mutex while it
// waits.
unsigned int CUSBStream::AbortInterrupt()
{
    const auto itf = CurrentInterface();
    if (!itf)
        return lld::ScanDrv_STATUS_UNCONNECT;
    itf->AbortPipe(m_intIn);
    return lld::OK;
}

// Clears the halt in two places, first in the device by a control request, then in the host layer
// for the pipe. If the first fails, the second is not tried and its error is returned.
std::uint32_t CUSBStream::ClearEndpointStall(std::uint8_t pipe)
{
    const auto itf = CurrentInterface();
    if (!itf)
        return kIOReturnNotOpen;
    PipeProperties props;
    Status st = itf->GetPipeProperties(pipe, &props);
    if (st != Status::Ok)
        return IOReturnOf(st);
    // CLEAR_FEATURE(ENDPOINT_HALT): standard request to an endpoint, wIndex =
    // endpoint number with 0x80 for IN.
    const std::uint16_t index = std::uint16_t((props.endpointAddress & 0x0F) |
                                              (props.direction == Direction::In ? 0x80 : 0x00));
    // For the IN endpoint 0x82 the index is 2 with 0x80 added, 0x82 again; for OUT endpoint 0x01
    // it stays 0x01. The value 0 selects ENDPOINT_HALT, and no data follows.
    st = itf->ControlRequest(0x02, 0x01, 0, index, nullptr, 0);
    if (st != Status::Ok)
        return IOReturnOf(st);
    return IOReturnOf(itf->ClearPipeStall(pipe));
}

// Throws away what the scanner still has queued on bulk IN, so that old bytes are not taken for
// the next reply. Returns OK even when nothing is open.
unsigned int CUSBStream::ResetPipe()
{
    if (const auto itf = CurrentInterface()) {
        std::vector<std::uint8_t> buf(kDrainPiece);
        // The limit ends the loop for a device that keeps sending; a quiet one costs a single
        // time-out of 200 ms.
        for (int i = 0; i < kDrainMaxPieces; ++i) {
            std::size_t n = buf.size();
            const Status st = itf->ReadPipe(m_bulkIn, buf.data(), &n, kDrainTimeoutMs);
            // A time-out and a real error both count as empty and end the drain, so an error shows
            // up only in the next transfer.
            if (st != Status::Ok)
                n = 0;
            LldLog(m_log, "clearRemainData: actLen = %d\n", static_cast<int>(n));
            if (n == 0)
                break;
        }
    }
    LldLog(m_log, "CUSBStream::IOCTL_RESET_PIPE\n");
    return lld::OK;
}

// Replaces the indices found by Open, without a check. They are pipe indices, not endpoint
// addresses (2, say, not 0x82), and a later Open or Close resets them, so the call belongs after
// Open.
void CUSBStream::SetUSBEndPoint_K(std::uint8_t bulkOut, std::uint8_t bulkIn)
{
    m_bulkOut = bulkOut;
    m_bulkIn = bulkIn;
}
