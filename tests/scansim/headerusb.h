// The simulated scan-header scanner (headersim) behind a simulated USB
// device: bulk OUT carries the host's requests to the scanner, its replies
// and job packets come back on bulk IN; tests send panel packets on the
// interrupt pipe themselves. Test code only; link vx_usb_sim and
// scansim_header.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"
#include "tests/scansim/headersim.h"

namespace scansim {

class HeaderUsbScanner
{
public:
    static constexpr std::uint16_t kVid = vx::usb::kMakerVendorId;
    static constexpr std::uint16_t kPid = 0x7176;
    static constexpr std::uint8_t kBulkIn = 0x82;
    static constexpr std::uint8_t kIntIn = 0x83;

    // Plugged into the bus at the location. Destroy it before the bus.
    HeaderUsbScanner(vx::usb::SimBus& bus, std::uint32_t location, HeaderConfig cfg,
                     std::string serial = "SIM0007")
        : m_device(std::move(cfg)), m_link(m_device), m_fd(m_link.TakeHostFd())
    {
        m_usb = std::make_shared<vx::usb::SimDevice>(
            vx::usb::DeviceId{kVid, kPid, location, std::move(serial)},
            std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)});
        const int fd = m_fd;
        m_usb->SetOutHandler([fd](std::uint8_t, const std::uint8_t* data, std::size_t length) {
            while (length > 0) {
                const ssize_t n = ::send(fd, data, length, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                data += n;
                length -= std::size_t(n);
            }
        });
        m_pump = std::thread([this, fd] {
            std::vector<std::uint8_t> buf(65536);
            for (;;) {
                const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
                if (n <= 0)
                    return;
                m_usb->FeedIn(kBulkIn, buf.data(), std::size_t(n));
            }
        });
        bus.Plug(m_usb);
    }
    ~HeaderUsbScanner()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_pump.join();
        ::close(m_fd);
    }
    HeaderUsbScanner(const HeaderUsbScanner&) = delete;
    HeaderUsbScanner& operator=(const HeaderUsbScanner&) = delete;

    // One packet on the interrupt pipe.
    void Panel(const std::vector<std::uint8_t>& packet)
    {
        m_usb->FeedIn(kIntIn, packet.data(), packet.size());
    }
    HeaderDevice& device() { return m_device; }
    vx::usb::SimDevice& usb() { return *m_usb; }

private:
    HeaderDevice m_device;
    HeaderLink m_link;
    int m_fd;
    std::shared_ptr<vx::usb::SimDevice> m_usb;
    std::thread m_pump;
};

} // namespace scansim
