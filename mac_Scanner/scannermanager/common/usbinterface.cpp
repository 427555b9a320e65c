/*
 * Finds a USB device by its ids, claims one of its interfaces and moves bytes over that
 * interface's pipes. interfaceForVid returns an object that owns the device and its interfaces;
 * open then picks one and sets the pipe numbers, packet sizes and buffers the transfers rely on,
 * and close undoes this but keeps the device, so open can run again. Statuses from the USB layer
 * become kComm codes in MapStatus. At most one background interrupt read exists at a time, and it
 * is joined before the next starts or the interface closes.
 */
#include "mac_Scanner/scannermanager/common/usbinterface.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr unsigned kBulkTimeoutMs = 5000;
// With one second between attempts, a device that stays unusable holds the caller for 19 sleeps,
// so about 19 seconds at least.
constexpr int kFindAttempts = 20;

// A bus passed in deps takes precedence over the process-wide one.
vx::usb::Bus& BusOf(const CommDeps& deps) { return deps.bus ? *deps.bus : vx::usb::CurrentBus(); }

} // namespace

std::unique_ptr<USBInterface> USBInterface::interfaceForVid(int vid, int pid,
                                                            const std::string& serialNumber, int,
                                                            int, int, const CommDeps& deps)
{
    std::unique_ptr<USBInterface> usb(new USBInterface(deps));
    for (int attempt = 1; attempt <= kFindAttempts; ++attempt) {
        // Each attempt enumerates afresh, so a device that has come back under another location is
        // still found. pick points into found and is valid only within this pass.
        const auto found = BusOf(deps).Enumerate(std::uint16_t(vid), std::uint16_t(pid));
        const vx::usb::DeviceId* pick = nullptr;
        for (const auto& id : found) {
            if (serialNumber.empty() || id.serialNumber == serialNumber) {
                pick = &id;
                break;
            }
        }
        // Absence ends the search at once, also on a later attempt. Only a device that is listed
        // but cannot be opened, or shows no interfaces, is worth waiting for.
        if (!pick)
            return nullptr;
        usb->m_id = *pick;
        std::unique_ptr<vx::usb::Device> device;
        if (BusOf(deps).OpenDevice(*pick, &device) == vx::usb::Status::Ok) {
            std::vector<std::unique_ptr<vx::usb::Interface>> interfaces;
            if (device->Interfaces(&interfaces) == vx::usb::Status::Ok && !interfaces.empty()) {
                // Both are kept together. m_device is declared before m_interfaces, so on
                // destruction the interfaces go first, while their device still exists.
                usb->m_device = std::move(device);
                usb->m_interfaces = std::move(interfaces);
                return usb;
            }
        }
        vx::Log(deps.log, vx::LogLevel::Info, std::to_string(attempt) + "s...");
        if (attempt < kFindAttempts)
            deps.clock->SleepMs(1000);
    }
    return nullptr;
}

USBInterface::~USBInterface() { close(); }

int USBInterface::MapStatus(vx::usb::Status status) const
{
    using vx::usb::Status;
    // Statuses without a case of their own, among them Stalled and Aborted, are logged and become
    // kCommFailed.
    switch (status) {
    case Status::Ok:
        return kCommOk;
    case Status::NoDevice:
        return kCommNoDevice;
    case Status::ExclusiveAccess:
        return kCommExclusive;
    case Status::NotOpen:
        return kCommNotOpen;
    case Status::Timeout:
        return kCommTimeout;
    default:
        vx::Log(m_deps.log, vx::LogLevel::Warning,
                std::string("mapIOReturn IO Error ") + vx::usb::StatusText(status));
        return kCommFailed;
    }
}

int USBInterface::open()
{
    // A second open changes nothing, so bytes kept in mBuffer survive it.
    if (mInterface)
        return kCommOk;
    // Without candidates the result stays kCommNoDevice; otherwise the caller gets the reason the
    // last candidate failed.
    int result = kCommNoDevice;
    for (auto& candidate : m_interfaces) {
        const vx::usb::Status st = candidate->Open();
        if (st != vx::usb::Status::Ok) {
            result = MapStatus(st);
            continue;
        }
        int count = 0;
        candidate->NumEndpoints(&count);
        int in = 0, out = 0, irq = 0;
        std::uint16_t inSize = 0, outSize = 0, irqSize = 0;
        // Pipes are numbered from 1, which leaves 0 free to mean "no such pipe". If several pipes
        // are of one kind, the last one is used.
        for (int pipe = 1; pipe <= count; ++pipe) {
            vx::usb::PipeProperties p;
            if (candidate->GetPipeProperties(pipe, &p) != vx::usb::Status::Ok)
                continue;
            if (p.type == vx::usb::TransferType::Interrupt &&
                p.direction == vx::usb::Direction::In) {
                irq = pipe;
                irqSize = p.maxPacketSize;
            } else if (p.type == vx::usb::TransferType::Bulk) {
                if (p.direction == vx::usb::Direction::In) {
                    in = pipe;
                    inSize = p.maxPacketSize;
                } else {
                    out = pipe;
                    outSize = p.maxPacketSize;
                }
            }
        }
        // A bulk-in packet size of zero is refused because readSynchronouslyIntoBuffer divides by
        // it. The interrupt pipe is optional: without one, the interrupt reads fail on their own.
        if (!in || !out || inSize == 0) {
            candidate->Close();
            result = kCommNoBulkPipe;
            continue;
        }
        // Points into m_interfaces, which stays the owner, so that vector must not change while
        // the interface is claimed.
        mInterface = candidate.get();
        mBulkInPipe = in;
        mBulkInPipeMaxPacketSize = inSize;
        mBulkOutPipe = out;
        mBulkOutPipeMaxPacketSize = outSize;
        mInterruptPipe = irq;
        mInterruptPipeMaxPacketSize = irqSize;
        mBuffer.assign(inSize, 0);
        // Bytes left from an earlier session must not appear as the start of a new one.
        mBufferPos = mBytesInBuffer = 0;
        mInterruptBuffer.assign(irqSize, 0);
        return kCommOk;
    }
    return result;
}

void USBInterface::JoinAsync()
{
    // The pending read has no time-out, so it must be aborted first or the join could wait
    // forever. A thread that has finished is still joinable and takes the same path. The callback
    // runs on this thread and so must not call anything that joins it.
    if (m_async.joinable()) {
        if (mInterface && mInterruptPipe)
            mInterface->AbortPipe(mInterruptPipe);
        m_async.join();
    }
}

int USBInterface::close()
{
    // The thread uses mInterface and mInterruptBuffer, so it has to end before either is given up.
    JoinAsync();
    if (mInterface) {
        mInterface->Close();
        mInterface = nullptr;
    }
    mBuffer.clear();
    mInterruptBuffer.clear();
    mBufferPos = mBytesInBuffer = 0;
    mInterruptPipe = 0;
    return kCommOk;
}

vx::usb::Status USBInterface::ReadPipeClearingStall(int pipe, void* buffer, std::size_t* length,
                                                    unsigned timeoutMs)
{
    // length holds the room on entry and the bytes received on return. A stall is cleared for the
    // next transfer, but this one is not repeated and the caller still gets Stalled.
    const vx::usb::Status st = mInterface->ReadPipe(pipe, buffer, length, timeoutMs);
    if (st == vx::usb::Status::Stalled) {
        const vx::usb::Status cleared = mInterface->ClearPipeStall(pipe);
        vx::Log(m_deps.log, vx::LogLevel::Warning,
                std::string("ClearPipeStall IO Error ") + vx::usb::StatusText(cleared));
    }
    return st;
}

int USBInterface::write(const void* buffer, std::size_t size)
{
    if (!mInterface)
        return kCommNoDevice;
    if (!buffer)
        return kCommInvalid;
    // The data goes out as a single transfer. After a stall the pipe is cleared but nothing is
    // sent again, and the call reports failure.
    const vx::usb::Status st = mInterface->WritePipe(mBulkOutPipe, buffer, size, kBulkTimeoutMs);
    if (st == vx::usb::Status::Stalled)
        mInterface->ClearPipeStall(mBulkOutPipe);
    return MapStatus(st);
}

int USBInterface::read(void* buffer, std::size_t size)
{
    if (!mInterface)
        return kCommNoDevice;
    if (!buffer)
        return kCommInvalid;
    std::size_t got = size;
    // Reads the pipe directly, past mBuffer: bytes kept there wait for the next
    // readSynchronouslyIntoBuffer. The received count goes only to the log.
    const vx::usb::Status st = ReadPipeClearingStall(mBulkInPipe, buffer, &got, kBulkTimeoutMs);
    vx::Log(m_deps.log, vx::LogLevel::Debug,
            "usb read:" + std::to_string(int(st)) + " " + std::to_string(size) + "-" +
                std::to_string(got));
    return MapStatus(st);
}

int USBInterface::readInterrupt(void* buffer, std::size_t size)
{
    if (!mInterface)
        return kCommNoDevice;
    if (!mInterruptPipe)
        return kCommFailed;
    if (!buffer)
        return kCommInvalid;
    std::size_t got = size;
    // When abortInt ends this read, the status is Aborted, which MapStatus turns into kCommFailed.
    const vx::usb::Status st = ReadPipeClearingStall(mInterruptPipe, buffer, &got, 0);
    vx::Log(m_deps.log, vx::LogLevel::Debug,
            "usb read interrupt:" + std::to_string(int(st)) + " " + std::to_string(size) + "-" +
                std::to_string(got));
    return MapStatus(st);
}

int USBInterface::abortInt()
{
    if (mInterface && mInterruptPipe)
        mInterface->AbortPipe(mInterruptPipe);
    return kCommOk;
}

int USBInterface::getLocationID(std::uint32_t* locationId) const
{
    // Uses 0 and -1 instead of kComm codes. The id was stored when the device was found, so this
    // works before open too.
    if (!locationId || !m_device)
        return -1;
    *locationId = m_id.locationId;
    return 0;
}

int USBInterface::readInterruptPipeAsync(void* user, InterruptCallback callback)
{
    if (!mInterface)
        return kCommNoDevice;
    if (!mInterruptPipe)
        return kCommFailed;
    if (!callback) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "USBInterface.readInterruptPipeAsync: Invalid parameter");
        return kCommInvalid;
    }
    // Assigning to a std::thread that is still joinable terminates the program, and two reads
    // would share mInterruptBuffer, so the earlier one is ended first.
    JoinAsync();
    m_async = std::thread([this, user, callback] {
        std::size_t got = mInterruptBuffer.size();
        const vx::usb::Status st =
            mInterface->ReadPipe(mInterruptPipe, mInterruptBuffer.data(), &got, 0);
        if (st == vx::usb::Status::Ok) {
            // Runs on the reading thread. The data lies in mInterruptBuffer, which the next
            // asynchronous read overwrites and close clears, so the callback must copy what it
            // wants to keep.
            callback(user, mInterruptBuffer.data(), int(mInterruptPipeMaxPacketSize));
        } else if (st != vx::usb::Status::Aborted) {
            // An abort is a wanted end and leaves the pipe alone; after other failures it is
            // cleared for the next read. In neither case is the callback called.
            mInterface->ClearPipeStall(mInterruptPipe);
        }
    });
    return kCommOk;
}

int USBInterface::readInterruptPipeSync(void* buffer, std::size_t* size)
{
    if (!mInterface)
        return kCommNoDevice;
    if (!mInterruptPipe)
        return kCommFailed;
    if (!buffer || !size)
        return kCommInvalid;
    const vx::usb::Status st = mInterface->ReadPipe(mInterruptPipe, buffer, size, 0);
    if (st != vx::usb::Status::Ok) {
        mInterface->ClearPipeStall(mInterruptPipe);
        *size = 0;
    }
    return MapStatus(st);
}

int USBInterface::writeSynchronouslyFromBuffer(const void* buffer, std::size_t size,
                                               std::size_t* written)
{
    if (!buffer || !written) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "USBInterface.writeSynchronouslyFromBuffer: Invalid parameter");
        return kCommInvalid;
    }
    // The layer below gives no partial count, so written is either the full size or 0.
    const int rc = write(buffer, size);
    *written = rc == kCommOk ? size : 0;
    return rc;
}

int USBInterface::readSynchronouslyIntoBuffer(void* buffer, std::size_t* size,
                                              unsigned noDataTimeoutMs, unsigned)
{
    if (!buffer || !size) {
        vx::Log(m_deps.log, vx::LogLevel::Error,
                "USBInterface.readSynchronouslyIntoBuffer: Invalid parameter");
        return kCommInvalid;
    }
    // size carries the request in and the result out. It is zeroed before the first check that can
    // fail, so after an error it counts only bytes really delivered.
    const std::size_t want = *size;
    *size = 0;
    if (!mInterface)
        return kCommNoDevice;
    auto* out = static_cast<unsigned char*>(buffer);
    // Bytes kept from an earlier packet first.
    const std::size_t kept = std::min(want, mBytesInBuffer);
    // If the kept bytes cover the request, whole and rest are both 0 and the device is not
    // touched. With 512-byte packets, 100 bytes kept and 1300 wanted, 1200 remain: 1024 are read
    // directly and 176 come from one more packet.
    std::memcpy(out, mBuffer.data() + mBufferPos, kept);
    mBufferPos += kept;
    mBytesInBuffer -= kept;
    *size = kept;
    const unsigned timeout = noDataTimeoutMs ? noDataTimeoutMs : kBulkTimeoutMs;
    // Whole packets straight into the caller's buffer.
    const std::size_t whole = (want - *size) / mBulkInPipeMaxPacketSize * mBulkInPipeMaxPacketSize;
    if (whole > 0) {
        std::size_t got = whole;
        // The received bytes are counted before the status is checked, so a transfer that fails
        // midway still reports what arrived.
        const vx::usb::Status st = ReadPipeClearingStall(mBulkInPipe, out + *size, &got, timeout);
        *size += got;
        if (st != vx::usb::Status::Ok) {
            vx::Log(m_deps.log, vx::LogLevel::Warning,
                    "USBInterface.readSynchronouslyIntoBuffer: ReadPipeTO returned " +
                        std::to_string(int(st)));
            return MapStatus(st);
        }
        if (got < whole)
            return kCommOk; // a short transfer: the caller counts it
    }
    // A remainder shorter than a packet: one packet into the kept buffer.
    const std::size_t rest = want - *size;
    if (rest > 0) {
        // A full packet is requested because the device may send one, and a smaller space could
        // not hold it. Overwriting mBuffer loses nothing: a remainder exists only after the kept
        // bytes are used up.
        std::size_t got = mBuffer.size();
        const vx::usb::Status st =
            ReadPipeClearingStall(mBulkInPipe, mBuffer.data(), &got, timeout);
        if (st != vx::usb::Status::Ok)
            return MapStatus(st);
        const std::size_t take = std::min(rest, got);
        std::memcpy(out + *size, mBuffer.data(), take);
        *size += take;
        // In the example above, 176 of 512 bytes are handed out, so position 176 and 336 bytes
        // stay for the next call. A packet no longer than the remainder leaves nothing.
        mBufferPos = take;
        mBytesInBuffer = got - take;
    }
    return kCommOk;
}
