// The device layer: the abstract Device with the device URI parser,
// DeviceManager (the Device the scanner manager owns, dispatching to an
// installed USB or network device) and DeviceInterface (the Device hosts
// install, built on a communication interface made from the URI). The scan
// traffic itself runs through the low-level driver's own streams; of this
// layer the scan path uses parseUrl, init for network devices and
// getUniqueInfo.
#pragma once

#include <cstddef>
#include <memory>

#include "mac_Scanner/scannermanager/common/comminterface.h"

enum DeviceKind : int
{
    kDeviceUsb = 0,
    kDeviceNet = 1,
    kDeviceUnknown = -1,
};

class Device
{
public:
    virtual ~Device() = default;
    virtual int init(const char* url) = 0;
    virtual int exit() = 0;
    virtual int type() = 0;
    virtual int open(const char* url) = 0;
    virtual int close() = 0;
    virtual int write(const void* buffer, int length) = 0;
    virtual int read(void* buffer, int length) = 0;
    virtual int superRead(void* buffer, int* length) = 0;
    virtual int writeThenRead(const void* out, int outLength, void* in, int inLength) = 0;
    virtual bool supportInterrupt() { return false; }
    virtual int readInterrupt(void* buffer, int length) = 0;
    virtual int readInterruptAsync(InterruptCallback callback, void* user) = 0;
    virtual int abortInt() = 0;
    // ms <= 0 restores the 5000 ms default.
    virtual int setTimeout(int ms)
    {
        m_timeout = ms <= 0 ? kDefaultTimeoutMs : ms;
        return 0;
    }
    // USB: *locationID; network: the address text (cut to addressSize - 1).
    virtual int getUniqueInfo(char* address, std::size_t addressSize, int* locationID) = 0;
    int timeout() const { return m_timeout; }

    // "usb://vid/pid/location[/...]": a, b, c from the first three hexadecimal
    // components (missing ones left as they were), kind 0. "net://address[:port]":
    // address = the text before the last ':' and b its decimal port, else the
    // whole rest and 9200; kind 1. Anything else: -1. The address is cut to
    // addressSize - 1 bytes and terminated.
    static int parseUrl(const char* url, int& a, int& b, int& c, char* address,
                        std::size_t addressSize);

    static constexpr int kDefaultTimeoutMs = 5000;

protected:
    int m_timeout = kDefaultTimeoutMs;
};

// A Device over a communication interface made from the URI by
// CommInterfaceFactory. Each object holds at most one interface: a second
// init while one is held is refused.
class DeviceInterface final : public Device
{
public:
    explicit DeviceInterface(CommDeps deps = {}) : m_deps(std::move(deps)) {}
    ~DeviceInterface() override;
    int init(const char* url) override;
    int exit() override;
    int type() override { return m_type; }
    int open(const char* url) override;
    int close() override;
    int write(const void* buffer, int length) override;
    int read(void* buffer, int length) override;
    int superRead(void* buffer, int* length) override;
    int writeThenRead(const void* out, int outLength, void* in, int inLength) override;
    int readInterrupt(void* buffer, int length) override;
    int readInterruptAsync(InterruptCallback callback, void* user) override;
    int abortInt() override;
    int getUniqueInfo(char* address, std::size_t addressSize, int* locationID) override;

    static constexpr int kReadPiece = 16384;

private:
    CommDeps m_deps;
    int m_type = kDeviceNet;
    std::unique_ptr<CommInterfaceProtocol> m_interface;
    InterruptCallback m_callback = nullptr; // kept until the asynchronous read completes
    void* m_user = nullptr;
};

// The Device the scanner manager owns: slot 0 the USB device, slot 1 the
// network device; init and open pick the slot by the URL and make it current.
class DeviceManager final : public Device
{
public:
    DeviceManager() = default;
    ~DeviceManager() override;
    DeviceManager(const DeviceManager&) = delete;
    DeviceManager& operator=(const DeviceManager&) = delete;

    // slot 0: USB, any other value: network. Takes ownership; the device that
    // was in the slot is deleted. Returns 0.
    int installDevice(int slot, Device* device);
    Device* current() const { return m_current; }

    int init(const char* url) override;
    int exit() override;
    int type() override;
    int open(const char* url) override;
    int close() override;
    int write(const void* buffer, int length) override;
    int read(void* buffer, int length) override;
    int superRead(void* buffer, int* length) override;
    int writeThenRead(const void* out, int outLength, void* in, int inLength) override;
    bool supportInterrupt() override;
    int readInterrupt(void* buffer, int length) override;
    int readInterruptAsync(InterruptCallback callback, void* user) override;
    int abortInt() override;
    int setTimeout(int ms) override;
    int getUniqueInfo(char* address, std::size_t addressSize, int* locationID) override;

private:
    Device* Pick(const char* url);
    Device* m_usb = nullptr;
    Device* m_net = nullptr;
    Device* m_current = nullptr;
};
