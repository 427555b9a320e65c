// A simulated scanner of either protocol behind a simulated USB device, as
// the simulator program puts them on its bus. The host's writes to bulk OUT
// are the scanner's request stream; its replies and data packets come back
// on bulk IN, where at most kUsbInAhead bytes wait for the host (the scanner
// holds the rest, as a device does until the host reads); panel events go on
// the interrupt pipe. Test code only.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/usb/usbsim.h"
#include "tests/scansim/headersim.h"
#include "tests/scansim/scansim.h"

namespace scansim {

// The endpoints of the scanner interface (vx::usb::ScannerInterfaceSpec).
constexpr std::uint8_t kUsbBulkOut = 0x01;
constexpr std::uint8_t kUsbBulkIn = 0x82;
constexpr std::uint8_t kUsbInterruptIn = 0x83;
constexpr std::size_t kUsbInAhead = 1u << 20;

class UsbScanner
{
public:
    // The series' scanner (the A3 protocol, platform type 11).
    UsbScanner(vx::usb::DeviceId id, Config config);
    // The scanner of the scan-header protocol (platform types 7 and 1, 9,
    // 10, 12, 16).
    UsbScanner(vx::usb::DeviceId id, HeaderConfig config);
    // The device ends: transfers still waiting end with NoDevice. Take it off
    // its bus first, so that watchers hear of the removal.
    ~UsbScanner();
    UsbScanner(const UsbScanner&) = delete;
    UsbScanner& operator=(const UsbScanner&) = delete;

    const std::shared_ptr<vx::usb::SimDevice>& usb() const { return m_usb; }
    // The scanner itself: one of the two is set.
    Device* a3() const { return m_a3.get(); }
    HeaderDevice* header() const { return m_header.get(); }

    // A panel event: the 7-byte packet 'V' + the six bytes (resolution,
    // colour type, paper type, file type, source, merge flag).
    void PushPanelEvent(const std::array<std::uint8_t, 6>& event);
    // Any packet on the interrupt pipe.
    void PushInterruptPacket(const std::vector<std::uint8_t>& packet);
    void SetFeederSheets(int sheets);
    int FeederSheets() const;

private:
    // The host's end of the scanner's stream, shared with the OUT handler
    // that may still run on a transfer thread while the device ends.
    struct HostEnd
    {
        std::mutex mutex; // guards closed against the writes
        int fd = -1;
        bool closed = false;
    };
    void Connect(vx::usb::DeviceId id, int hostFd);

    // The scanner before the link that serves it: links end first.
    std::unique_ptr<Device> m_a3;
    std::unique_ptr<HeaderDevice> m_header;
    std::unique_ptr<Link> m_a3Link;
    std::unique_ptr<HeaderLink> m_headerLink;
    vx::UniqueFd m_headerHostFd;
    std::shared_ptr<HostEnd> m_host;
    std::shared_ptr<vx::usb::SimDevice> m_usb;
    std::thread m_pump; // scanner -> bulk IN
};

} // namespace scansim
