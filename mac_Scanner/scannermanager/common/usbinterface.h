// One interface of a USB device with its bulk pipes and interrupt pipe, over
// the project's USB host layer. The layer does not report interface class
// codes, so the interface used is the first one that, once claimed, has both
// a bulk-in and a bulk-out pipe (the scanner interface of the series).
#pragma once

#include <atomic>
#include <thread>
#include <vector>

#include "mac_Scanner/scannermanager/common/comminterface.h"
#include "platform/usb/usb.h"

class USBInterface final : public CommInterfaceProtocol
{
public:
    // Finds the device by vendor and product id (and serial number when one is
    // given). No device: null at once; a device without interfaces is looked
    // for again once a second, 20 attempts in all.
    static std::unique_ptr<USBInterface> interfaceForVid(int vid, int pid,
                                                         const std::string& serialNumber,
                                                         int interfaceClass, int subclass,
                                                         int protocol, const CommDeps& deps = {});
    ~USBInterface() override;

    bool isUsb() const override { return true; }
    int open() override;
    int close() override;
    int writeSynchronouslyFromBuffer(const void* buffer, std::size_t size,
                                     std::size_t* written) override;
    int readSynchronouslyIntoBuffer(void* buffer, std::size_t* size, unsigned noDataTimeoutMs,
                                    unsigned completionTimeoutMs) override;

    // Bulk transfers with 5000 ms time-outs.
    int write(const void* buffer, std::size_t size);
    int read(void* buffer, std::size_t size);
    // A blocking interrupt read without time-out; abortInt ends it.
    int readInterrupt(void* buffer, std::size_t size);
    int abortInt();
    int getLocationID(std::uint32_t* locationId) const;
    // Starts one asynchronous interrupt read; on completion the callback
    // receives (user, packet, max packet size of the interrupt pipe).
    int readInterruptPipeAsync(void* user, InterruptCallback callback);
    int readInterruptPipeSync(void* buffer, std::size_t* size);
    std::uint16_t interruptPipeMaxPacketSize() const { return mInterruptPipeMaxPacketSize; }

private:
    explicit USBInterface(const CommDeps& deps) : m_deps(deps) {}
    int MapStatus(vx::usb::Status status) const;
    vx::usb::Status ReadPipeClearingStall(int pipe, void* buffer, std::size_t* length,
                                          unsigned timeoutMs);
    void JoinAsync();

    CommDeps m_deps;
    vx::usb::DeviceId m_id;
    std::unique_ptr<vx::usb::Device> m_device;
    std::vector<std::unique_ptr<vx::usb::Interface>> m_interfaces;
    vx::usb::Interface* mInterface = nullptr; // the claimed interface, null when closed
    int mBulkOutPipe = 0;
    std::uint16_t mBulkOutPipeMaxPacketSize = 0;
    int mBulkInPipe = 0;
    std::uint16_t mBulkInPipeMaxPacketSize = 0;
    std::vector<std::uint8_t> mBuffer; // one bulk-in packet kept between reads
    std::size_t mBufferPos = 0;
    std::size_t mBytesInBuffer = 0;
    int mInterruptPipe = 0;
    std::uint16_t mInterruptPipeMaxPacketSize = 0;
    std::vector<std::uint8_t> mInterruptBuffer;
    std::thread m_async; // the asynchronous interrupt read
};
