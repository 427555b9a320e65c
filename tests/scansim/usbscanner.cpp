#include "tests/scansim/usbscanner.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace scansim {

UsbScanner::UsbScanner(vx::usb::DeviceId id, Config config)
    : m_a3(std::make_unique<Device>(std::move(config)))
{
    m_a3Link = std::make_unique<Link>(*m_a3);
    Connect(std::move(id), m_a3Link->HostFd());
}

UsbScanner::UsbScanner(vx::usb::DeviceId id, HeaderConfig config)
    : m_header(std::make_unique<HeaderDevice>(std::move(config)))
{
    m_headerLink = std::make_unique<HeaderLink>(*m_header);
    m_headerHostFd.reset(m_headerLink->TakeHostFd());
    Connect(std::move(id), m_headerHostFd.get());
}

void UsbScanner::Connect(vx::usb::DeviceId id, int hostFd)
{
    m_host = std::make_shared<HostEnd>();
    m_host->fd = hostFd;
    m_usb = std::make_shared<vx::usb::SimDevice>(
        std::move(id), std::vector<vx::usb::SimInterfaceSpec>{vx::usb::ScannerInterfaceSpec(0)});
    // What the host writes to bulk OUT goes to the scanner as it came.
    m_usb->SetOutHandler(
        [host = m_host](std::uint8_t, const std::uint8_t* data, std::size_t length) {
            std::lock_guard<std::mutex> lock(host->mutex);
            while (length > 0 && !host->closed) {
                const ssize_t n = ::send(host->fd, data, length, MSG_NOSIGNAL);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return;
                data += n;
                length -= std::size_t(n);
            }
        });
    m_pump = std::thread([this, fd = hostFd] {
        std::vector<std::uint8_t> buf(65536);
        for (;;) {
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0 || !m_usb->WaitForRoom(kUsbBulkIn, kUsbInAhead))
                return;
            m_usb->FeedIn(kUsbBulkIn, buf.data(), std::size_t(n));
        }
    });
}

UsbScanner::~UsbScanner()
{
    m_usb->Unplug(); // wakes the pump if it waits for room
    if (m_a3)
        m_a3->Stop();
    // Ends the scanner's stream both ways: a write blocked in the OUT
    // handler returns, the pump reads the end, the scanner's Serve ends.
    ::shutdown(m_host->fd, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> lock(m_host->mutex);
        m_host->closed = true; // a later OUT handler sends nothing to a closed descriptor
    }
    if (m_pump.joinable())
        m_pump.join();
}

void UsbScanner::PushPanelEvent(const std::array<std::uint8_t, 6>& event)
{
    std::vector<std::uint8_t> packet(1 + event.size(), 'V');
    std::copy(event.begin(), event.end(), packet.begin() + 1);
    PushInterruptPacket(packet);
}

void UsbScanner::PushInterruptPacket(const std::vector<std::uint8_t>& packet)
{
    m_usb->FeedIn(kUsbInterruptIn, packet.data(), packet.size());
}

void UsbScanner::SetFeederSheets(int sheets)
{
    if (m_a3) {
        Config config = m_a3->GetConfig();
        config.feederSheets = sheets;
        m_a3->SetConfig(config);
    } else {
        m_header->SetFeederSheets(sheets);
    }
}

int UsbScanner::FeederSheets() const
{
    return m_a3 ? m_a3->GetConfig().feederSheets : m_header->SheetsLeft();
}

} // namespace scansim
