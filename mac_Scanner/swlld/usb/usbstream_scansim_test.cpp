// The USB stream against the simulated A3 scanner: the scanner's device side
// sits behind a simulated USB device (bulk OUT carries the host's requests to
// it, its replies and data packets come back on bulk IN, its panel packets on
// the interrupt pipe), and the host speaks the scanner protocol by hand
// through CUSBStream, as an engine would.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/swlld/usb/usbpanel.h"
#include "mac_Scanner/swlld/usb/usbstream.h"
#include "platform/paths/paths.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"
#include "platform/base/endian.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using usbscantest::kBulkIn;
using usbscantest::kPid;
using usbscantest::kVid;
using usbscantest::UsbScanner;

class UsbScanSimTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "usbscansim_test.XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        m_root = tmpl;
        vx::paths::SetRoot(m_root);
        vx::usb::InstallBus(&m_bus);
    }
    void TearDown() override
    {
        vx::usb::InstallBus(nullptr);
        vx::paths::SetRoot("");
        std::error_code ec;
        fs::remove_all(m_root, ec);
    }

    // Sends one request; with `reply`, reads the 12-byte reply and its block
    // and returns the device status (or -1 on a transport failure).
    int Exchange(CUSBStream& s, std::uint16_t message, const std::vector<std::uint8_t>& block,
                 bool reply, std::vector<std::uint8_t>* replyBlock = nullptr)
    {
        std::vector<std::uint8_t> req(12);
        const std::uint32_t cookie = scansim::kCookie;
        for (int i = 0; i < 4; ++i) {
            req[std::size_t(i)] = std::uint8_t(cookie >> (8 * i));
            req[std::size_t(8 + i)] = std::uint8_t(block.size() >> (8 * i));
        }
        req[6] = std::uint8_t(message);
        req[7] = std::uint8_t(message >> 8);
        req.insert(req.end(), block.begin(), block.end());
        if (s.Write(req.data(), unsigned(req.size())) != 0)
            return -1;
        if (!reply)
            return 0;
        std::uint8_t head[12];
        if (s.Read(head, 12) != 0 || vx::GetLE32(head) != scansim::kCookie ||
            vx::GetLE16(head + 4) != 0x80)
            return -1;
        std::vector<std::uint8_t> tail(vx::GetLE32(head + 8));
        if (!tail.empty() && s.Read(tail.data(), unsigned(tail.size())) != 0)
            return -1;
        if (replyBlock)
            *replyBlock = std::move(tail);
        return vx::GetLE16(head + 6);
    }

    std::string m_root;
    vx::usb::SimBus m_bus;
};

TEST_F(UsbScanSimTest, AFlatbedPageCrossesTheBulkPipesIntact)
{
    constexpr int kWidth = 611, kHeight = 203; // odd sizes: packets end mid-piece
    UsbScanner scanner(m_bus, vx::usb::MakeLocationId(1, std::array<std::uint8_t, 1>{4}.data(), 1));

    tagDevice rec{};
    std::snprintf(rec.address, sizeof rec.address, "usb=%u", scanner.usb().Id().locationId);
    rec.vendorId = kVid;
    rec.productId = kPid;
    CUSBStream s;
    ASSERT_EQ(s.GetUSBMfpDev(&rec), 0u);
    ASSERT_EQ(s.Open(&rec), 0u);
    s.SetMFPTimeOut(10);

    ASSERT_EQ(Exchange(s, scansim::kLock, {}, true), 0);
    const auto settings = scansim::JobSettings::Encode(0, 0, 0, kWidth, kHeight, 8, 3, 1);
    ASSERT_EQ(Exchange(s, scansim::kSetSettings, {settings.begin(), settings.end()}, true), 0);
    ASSERT_EQ(Exchange(s, scansim::kStartJob, {}, true), 0);
    ASSERT_EQ(Exchange(s, scansim::kRequestData, {}, false), 0);

    std::vector<std::uint8_t> page;
    int pagesStarted = 0, pagesEnded = 0;
    for (int packets = 0; packets < 10000; ++packets) {
        std::uint8_t head[32];
        ASSERT_EQ(s.Read(head, 32), 0u);
        ASSERT_EQ(vx::GetLE32(head), scansim::kCookie);
        const std::uint16_t kind = vx::GetLE16(head + 6);
        if (kind == scansim::kPktScanEnd)
            break;
        const std::uint32_t dataLength = vx::GetLE32(head + 8);
        ASSERT_GE(dataLength, 20u);
        std::vector<std::uint8_t> image(dataLength - 20);
        if (!image.empty()) {
            ASSERT_EQ(s.Read(image.data(), unsigned(image.size())), 0u);
        }
        pagesStarted += kind == scansim::kPktImageStart;
        pagesEnded += kind == scansim::kPktImageEnd;
        page.insert(page.end(), image.begin(), image.end());
    }
    EXPECT_EQ(pagesStarted, 1);
    EXPECT_EQ(pagesEnded, 1);
    EXPECT_EQ(page, scansim::MakePage(1, kWidth, kHeight, 8));
    ASSERT_EQ(Exchange(s, scansim::kEndJob, {}, true), 0);
    ASSERT_EQ(Exchange(s, scansim::kUnlock, {}, true), 0);
    EXPECT_EQ(
        scanner.device().Messages(),
        (std::vector<std::uint16_t>{scansim::kLock, scansim::kSetSettings, scansim::kStartJob,
                                    scansim::kRequestData, scansim::kEndJob, scansim::kUnlock}));
    // Every bulk IN transfer asked for at most 4096 bytes.
    for (std::size_t n : scanner.usb().ReadRequests(kBulkIn))
        EXPECT_LE(n, 4096u);
    s.Close();
    s.UnLockScanner();
}

TEST_F(UsbScanSimTest, APanelEventArrivesOnTheInterruptPipe)
{
    UsbScanner scanner(m_bus, vx::usb::MakeLocationId(1, std::array<std::uint8_t, 1>{5}.data(), 1));
    tagDevice rec{};
    rec.vendorId = kVid;
    rec.productId = kPid;
    CUSBStream s;
    ASSERT_EQ(s.Open(&rec), 0u);

    scanner.device().PushInterruptPacket({0x01, 0x02}); // not a panel event
    scanner.device().PushPanelEvent({3, 4, 1, 2, 0, 1});
    tagPanelScanButtonInfo info{};
    ASSERT_EQ(ReadPanelEvent(s, &info), 0u);
    EXPECT_EQ(info.valid, 0);
    std::memset(&info, 0, sizeof info);
    ASSERT_EQ(ReadPanelEvent(s, &info), 0u);
    const std::uint8_t expected[8] = {1, 'V', 3, 4, 1, 2, 0, 1};
    EXPECT_EQ(std::memcmp(&info, expected, 8), 0);

    // The scan manager takes the device from the panel watcher: abort ends the wait.
    auto waiting = std::async(std::launch::async, [&] { return ReadPanelEvent(s, &info); });
    std::this_thread::sleep_for(20ms);
    s.AbortInterrupt();
    ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 2u);
}

} // namespace
