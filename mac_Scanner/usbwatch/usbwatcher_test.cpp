/*
 * Runs UsbWatcher on a simulated bus with a launch function that starts nothing: it records the
 * command line and returns a chosen error. The tests plug and unplug devices, then compare the
 * recorded launches and log lines with what the device table should let through. The last test
 * needs no bus and checks that launch arguments survive formatting and parsing.
 */
#include "mac_Scanner/usbwatch/usbwatcher.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/panelscan/launchargs.h"
#include "platform/usb/usbsim.h"
#include "platform/usb/vendorid.h"

namespace {

constexpr std::uint16_t kVid = vx::usb::kMakerVendorId;

// Takes the vendor id first, the reverse of the launch arguments, where the product id leads.
std::shared_ptr<vx::usb::SimDevice> Device(std::uint16_t vid, std::uint16_t pid,
                                           std::uint32_t location)
{
    return std::make_shared<vx::usb::SimDevice>(vx::usb::DeviceId{vid, pid, location, "SIM"},
                                                std::vector{vx::usb::ScannerInterfaceSpec()});
}

// The launches and log lines of one watcher on a simulated bus.
class Watcher : public ::testing::Test
{
protected:
    // Devices plugged in before this call are picked up while the watch starts, later ones as
    // arrivals. The launchError value is what the fake launch returns for the whole test, 0
    // meaning success.
    UsbWatcher& Start(int launchError = 0)
    {
        UsbWatcherDeps deps;
        deps.bus = &m_bus;
        deps.program = "/opt/varnix/Agents/panelscan";
        deps.log = [this](vx::LogLevel, std::string_view line) {
            // The watcher may call back on the bus's thread while the test reads, so recordings
            // and reads share this mutex. It is not recursive: the launch function below must not
            // log through deps.log while holding it.
            std::lock_guard<std::mutex> lock(m_mutex);
            m_log.emplace_back(line);
        };
        deps.launch = [this, launchError](const std::string& program,
                                          const std::vector<std::string>& args) {
            std::lock_guard<std::mutex> lock(m_mutex);
            std::string line = program;
            for (const std::string& a : args)
                line += " " + a;
            m_launches.push_back(line);
            return launchError;
        };
        m_watcher = std::make_unique<UsbWatcher>(deps);
        EXPECT_TRUE(m_watcher->startListeningUSBDevices());
        return *m_watcher;
    }
    std::vector<std::string> Launches()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_launches;
    }
    // Compares whole lines, not parts of them, so counting "DeviceAttach" cannot pick up a longer
    // line that contains the word.
    int Count(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const std::string& l : m_log)
            n += l == line;
        return n;
    }
    // The watcher's destructor stops the watch and logs that. Left to member destruction, it would
    // run after m_log and m_mutex were gone, since members are destroyed in reverse order of
    // declaration.
    void TearDown() override { m_watcher.reset(); }

    vx::usb::SimBus m_bus;
    std::unique_ptr<UsbWatcher> m_watcher;
    std::mutex m_mutex;
    std::vector<std::string> m_log;
    std::vector<std::string> m_launches;
};

TEST_F(Watcher, TwoScannersPresentAtStartGetOneLaunchEach)
{
    m_bus.Plug(Device(kVid, 0x6301, 0x1200000));
    m_bus.Plug(Device(kVid, 0x6300, 0x14210000));
    Start();
    // The launches are expected in plug order, with the ids in hex: the vendor id prints as "bad",
    // its leading zero dropped.
    EXPECT_EQ(Launches(),
              (std::vector<std::string>{"/opt/varnix/Agents/panelscan 6301 bad 1200000",
                                        "/opt/varnix/Agents/panelscan 6300 bad 14210000"}));
    EXPECT_EQ(Count("startListeningUSBDevices"), 1);
    EXPECT_EQ(Count("DeviceAttach"), 2);
    EXPECT_EQ(Count("argumentsArray:(6301, bad, 1200000)"), 1);
    EXPECT_EQ(Count("monitor a  panelscanner in/opt/varnix/Agents/panelscan"), 2);

    // A scanner attached later, and the same one again after a removal:
    // a launch each time (the watcher keeps no record).
    m_bus.Plug(Device(kVid, 0x6316, 0x2000000));
    m_bus.Unplug(0x2000000);
    m_bus.Plug(Device(kVid, 0x6316, 0x2000000));
    // Two launches at the start plus one for each of the two later plugs make four; the unplug
    // between them adds none.
    EXPECT_EQ(Launches().size(), 4u);
    EXPECT_EQ(Launches().back(), "/opt/varnix/Agents/panelscan 6316 bad 2000000");
    m_watcher->stopListeningUSBDevices();
    EXPECT_EQ(Count("stopListeningUSBDevices"), 1);
    // A supported scanner, so a count still at four shows that the watch has ended, not that the
    // device was filtered out.
    m_bus.Plug(Device(kVid, 0x6300, 0x3000000));
    EXPECT_EQ(Launches().size(), 4u);
}

TEST_F(Watcher, DevicesOutsideTheTableOnlyLogTheirArrival)
{
    Start();
    m_bus.Plug(Device(kVid, 0x6310, 0x1100000));   // the maker's, not in the table
    // The three devices fail in different ways: an unlisted product id, a listed product id under
    // another vendor, and a zero product id. A check on the product id alone would let the second
    // through.
    m_bus.Plug(Device(0x046d, 0x6301, 0x1300000)); // another maker's, same product id
    m_bus.Plug(Device(kVid, 0x0000, 0x1400000));
    EXPECT_TRUE(Launches().empty());
    // The arrival is logged before the table is consulted, so refused devices count too.
    EXPECT_EQ(Count("DeviceAttach"), 3);
    EXPECT_EQ(Count("argumentsArray:(6310, bad, 1100000)"), 0);
}

TEST_F(Watcher, AFailedLaunchIsLoggedAndTheWatchGoesOn)
{
    Start(ENOENT);
    m_bus.Plug(Device(kVid, 0x6301, 0x1200000));
    m_bus.Plug(Device(kVid, 0x6302, 0x1300000));
    // Two recorded attempts show that the first failure neither stopped the watch nor blocked the
    // next device.
    EXPECT_EQ(Launches().size(), 2u);
    EXPECT_EQ(Count("cannot start /opt/varnix/Agents/panelscan: No such file or directory"), 2);
}

TEST(LaunchArguments, LowerCaseHexWithoutPrefixOrLeadingZeros)
{
    struct Case
    {
        DeviceLaunchArguments ids;
        std::vector<std::string> texts;
    };
    // Covers dropped leading zeros (0x000A gives "a"), the largest 16-bit and 32-bit values, and
    // zero, which must give "0" and not an empty text.
    const Case cases[] = {
        {{0x000A, 0x0BAD, 0x00000001}, {"a", "bad", "1"}},
        {{0x6301, 0x0BAD, 0x14200000}, {"6301", "bad", "14200000"}},
        {{0xFFFF, 0xFFFF, 0xFFFFFFFF}, {"ffff", "ffff", "ffffffff"}},
        {{0, 0, 0}, {"0", "0", "0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLaunchArguments(c.ids), c.texts);
        // What the panel-scan program reads back.
        const std::string path = "panelscan";
        // Laid out as main receives it: the program name, three arguments and a closing null that
        // the count of 4 leaves out.
        const char* argv[] = {path.c_str(), c.texts[0].c_str(), c.texts[1].c_str(),
                              c.texts[2].c_str(), nullptr};
        // The texts must be read as hex for the round trip to hold: "14200000" has to come back as
        // 0x14200000, not as a decimal number.
        const DeviceLaunchArguments back = ParseLaunchArguments(4, argv);
        EXPECT_EQ(back.pid, c.ids.pid);
        EXPECT_EQ(back.vid, c.ids.vid);
        EXPECT_EQ(back.locationID, c.ids.locationID);
    }
}

} // namespace
