// CUSBStream: the transport stream of a scanner on USB. It finds the device by
// location id ("usb=<decimal>" address), serial number (any other address) or
// vendor and product id (empty address), takes the device's cross-process lock
// file, claims the scanner interface and moves bytes over its bulk IN/OUT
// pipes; panel events arrive on its interrupt IN pipe.
//
// Lock file: TempDir()/.vxm_scan_lock_usb_<location id as signed decimal>.
// Holding an exclusive flock on it means owning the scanner; it is never
// written and never deleted, and closing the descriptor releases it.
//
// Threads: one stream belongs to one engine. The bulk pipes are used by one
// thread at a time. ReadInterrupt blocks its caller's thread; AbortInterrupt
// may be called from any other thread and is never lost: it ends the pending
// ReadInterrupt, or, when none is pending yet, the next one (until the
// interface is closed).
//
// Results are lld codes (lldtypes.h): 0, 1 device gone or not open, 2 other
// transfer failures (time-outs included), 5 busy, 20 null arguments.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "mac_Scanner/swlld/usb/enumusbdevice.h"
#include "mac_Scanner/swlld/core/itstream.h"
#include "platform/base/log.h"
#include "platform/usb/usb.h"

class CUSBStream : public ITStream
{
public:
    // log: where the stream's lines go (empty: nowhere).
    explicit CUSBStream(vx::LogFn log = {});
    ~CUSBStream() override; // closes the interface and the lock descriptor
    CUSBStream(const CUSBStream&) = delete;
    CUSBStream& operator=(const CUSBStream&) = delete;

    // Finds the device and takes its lock file: 0, 1 (no such device) or 5
    // (lock held by another process, or the file cannot be opened safely).
    unsigned int GetUSBMfpDev(tagDevice* device);

    // Finds the device and claims its scanner interface: 0, 1 (not found or
    // not openable) or 5 (the interface is held by another client). Takes no lock.
    unsigned int Open(tagDevice* device) override;
    // Clears the pipes' stalls and releases the interface; the lock stays. 0.
    unsigned int Close() override;
    // Reads exactly len bytes from the bulk IN pipe in pieces of at most
    // 4096 bytes, each bounded by the time-out; *count gets what arrived.
    unsigned int Read(void* buf, unsigned int len, unsigned int* count) override;
    // One write of the whole buffer to the bulk OUT pipe, without a time-out.
    unsigned int Write(const void* buf, unsigned int len, unsigned int* count) override;
    unsigned int Read(void* buf, unsigned int len) override;        // short: 2
    unsigned int Write(const void* buf, unsigned int len) override; // short: 2
    // Read time-out in seconds (writes are not bounded); 0.
    unsigned int SetMFPTimeOut(int seconds) override;

    // Waits without a time-out for one packet on the interrupt IN pipe;
    // *length gives the buffer size and receives the packet length. A stalled
    // pipe is cleared and gives 2; an aborted read gives 2.
    unsigned int ReadInterrupt(void* buf, unsigned int* length);
    // Ends a pending (or else the next) ReadInterrupt: 0, or 1 with no interface.
    unsigned int AbortInterrupt();

    // CLEAR_FEATURE(ENDPOINT_HALT) to the device, then the host side's record
    // of the stall; the result of the failing step (kIOReturnSuccess when both ran).
    std::uint32_t ClearEndpointStall(std::uint8_t pipe);
    // Drains what the device still has on the bulk IN pipe; 0.
    unsigned int ResetPipe();
    // Sets the bulk pipe indices directly.
    void SetUSBEndPoint_K(std::uint8_t bulkOut, std::uint8_t bulkIn);

    // The lock file of the stored location id: 0 or 5.
    unsigned int LockScanner();
    // Closes the lock descriptor (releasing the lock); 0.
    unsigned int UnLockScanner();

    // The lock file's path for a location id.
    static std::string LockPath(std::uint32_t locationId);

    // ---- state, for the engines' logs and tests ----
    std::uint32_t LocationId() const { return m_locationID; }
    std::uint8_t OpenMode() const
    {
        return m_openMode;
    } // 0 vid&pid, 1 location id, 2 serial number
    bool IsOpen() const;
    bool HoldsLock() const { return m_lockFd >= 0; }
    int InterfaceNumber() const; // -1 when none is open
    std::uint8_t BulkInPipe() const { return m_bulkIn; }
    std::uint8_t BulkOutPipe() const { return m_bulkOut; }
    std::uint8_t InterruptInPipe() const { return m_intIn; }
    std::uint8_t InterruptOutPipe() const { return m_intOut; }
    std::uint16_t BulkPacketSize() const { return m_bulkPacketSize; }
    std::uint16_t InterruptPacketSize() const { return m_intPacketSize; }
    // The read time-out below a second (SetMFPTimeOut takes whole seconds).
    void SetTimeOutMs(std::uint32_t ms) { m_timeOut = ms; }
    // Where the stream's lines go; empty: nowhere.
    void SetLog(vx::LogFn log) { m_log = std::move(log); }
    std::uint32_t TimeOutMs() const { return m_timeOut; }

private:
    enum class Caller
    {
        GetUSBMfpDev,
        Open
    };
    // Steps shared by GetUSBMfpDev and Open: the device the record names, its
    // location id and how it was chosen. 0 or 1.
    unsigned int FindDevice(const tagDevice* device, Caller caller, UsbDeviceObject* found);
    // Opens the lock file of m_locationID and locks it; `who` prefixes the logs.
    unsigned int TakeLock(const char* who);
    // Claims one interface and assigns its pipes: 0, 1 or 5.
    unsigned int OpenByInterfaceRef(std::shared_ptr<vx::usb::Interface> itf);
    bool DealWithPipes(vx::usb::Interface& itf, int endpoints);
    // Clears the pipes' stalls and releases the interface; the device stays open.
    void ReleaseInterface();
    void ForgetPipes();
    // The open interface, shared so that AbortInterrupt on another thread
    // never sees it destroyed under it.
    std::shared_ptr<vx::usb::Interface> CurrentInterface() const;

    std::uint8_t m_bulkOut = 0; // pipe indices, 0 none
    std::uint8_t m_bulkIn = 0;
    std::uint8_t m_intOut = 0;
    std::uint8_t m_intIn = 0;
    std::uint16_t m_bulkPacketSize = 0; // max packet size of the last bulk pipe assigned
    std::uint16_t m_intPacketSize = 0;  // ... of the last interrupt pipe assigned
    mutable std::mutex
        m_interfaceMutex; // guards m_interface (AbortInterrupt runs on other threads)
    std::shared_ptr<vx::usb::Interface> m_interface;
    std::unique_ptr<vx::usb::Device> m_device; // keeps m_interface's device open
    std::uint16_t m_vendorID = 0;
    std::uint16_t m_productID = 0;
    std::uint8_t m_platformType = 0;
    std::uint32_t m_locationID = 0;
    std::uint8_t m_openMode = 0;
    int m_lockFd = -1;
    std::uint32_t m_lockedLocation = 0; // location id whose lock m_lockFd holds
    std::uint32_t m_timeOut = 120000;   // read time-out, milliseconds
    vx::LogFn m_log;
};
