// Test helper: the simulated A3 scanner (tests/scansim) behind a simulated
// USB device. Bulk OUT carries the host's requests to the scanner, its
// replies and data packets come back on bulk IN, its panel packets on the
// interrupt pipe. Used by the stream tests and the engine-over-USB tests.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"
#include "tests/scansim/scansim.h"

namespace usbscantest {

constexpr std::uint16_t kVid = vx::usb::kMakerVendorId;
constexpr std::uint16_t kPid = 0x7176;
constexpr std::uint8_t kBulkOut = 0x01;
constexpr std::uint8_t kBulkIn = 0x82;
constexpr std::uint8_t kIntIn = 0x83;

// The simulated scanner on a simulated USB port. Destroy it before the bus.
class UsbScanner
{
public:
    // pid: the product id the device reports (a model of the device table's
    // to be found by discovery).
    UsbScanner(vx::usb::SimBus& bus, std::uint32_t location, scansim::Config config = {},
               std::string serial = "SIM0001", std::uint16_t pid = kPid)
        : m_device(std::move(config)), m_link(m_device)
    {
        m_usb = std::make_shared<vx::usb::SimDevice>(
            vx::usb::DeviceId{kVid, pid, location, std::move(serial)},
            std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)});
        const int fd = m_link.HostFd();
        m_usb->SetOutHandler([fd](std::uint8_t, const std::uint8_t* data, std::size_t length) {
            while (length > 0) {
                const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                data += n;
                length -= std::size_t(n);
            }
        });
        m_bulkPump = std::thread([this, fd] {
            std::vector<std::uint8_t> buf(65536);
            for (;;) {
                const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0)
                    return;
                m_usb->FeedIn(kBulkIn, buf.data(), std::size_t(n));
            }
        });
        // The scanner's own abort resets at the start of each of its reads, so
        // the pump polls instead of waiting for ever.
        m_irqPump = std::thread([this] {
            std::uint8_t packet[8];
            while (!m_stop.load()) {
                const int n = m_device.ReadInterrupt(packet, sizeof packet, 20);
                if (n >= 0)
                    m_usb->FeedIn(kIntIn, packet, std::size_t(n));
            }
        });
        bus.Plug(m_usb);
    }

    ~UsbScanner()
    {
        m_stop.store(true);
        ::shutdown(m_link.HostFd(), SHUT_RDWR); // ends the bulk pump and the device's Serve
        m_bulkPump.join();
        m_irqPump.join();
    }

    UsbScanner(const UsbScanner&) = delete;
    UsbScanner& operator=(const UsbScanner&) = delete;

    scansim::Device& device() { return m_device; }
    vx::usb::SimDevice& usb() { return *m_usb; }
    std::uint32_t location() const { return m_usb->Id().locationId; }

private:
    scansim::Device m_device;
    scansim::Link m_link;
    std::shared_ptr<vx::usb::SimDevice> m_usb;
    std::atomic<bool> m_stop{false};
    std::thread m_bulkPump;
    std::thread m_irqPump;
};

} // namespace usbscantest
