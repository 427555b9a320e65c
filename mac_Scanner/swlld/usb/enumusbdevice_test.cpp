/*
 * Checks the device walk, the lookup by location id, the id readers and the status mapping against
 * a simulated bus, so no hardware is needed. The fixture plugs four devices and installs the bus
 * before each test, and the code under test reaches them through that installed bus. The expected
 * array indices rely on the walk giving the devices in the order they were plugged.
 */
#include "mac_Scanner/swlld/usb/enumusbdevice.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "platform/usb/usbsim.h"

namespace {

using vx::usb::DeviceId;
using vx::usb::SimBus;
using vx::usb::SimDevice;

// The serial number keeps its default, since no test here searches by it.
DeviceId Id(std::uint16_t vid, std::uint16_t pid, std::uint32_t location)
{
    DeviceId id;
    id.vendorId = vid;
    id.productId = pid;
    id.locationId = location;
    return id;
}

class EnumUsbDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Two scanners of one model, one of another model, a mouse.
        for (const DeviceId& id : {Id(0x0bad, 0x7176, 0x01200000), Id(0x0bad, 0x7176, 0x01310000),
                                   Id(0x0bad, 0x7177, 0x01400000), Id(0x0c01, 0x0001, 0x02100000)})
            m_bus.Plug(std::make_shared<SimDevice>(id, std::vector<vx::usb::SimInterfaceSpec>{}));
        // The bus is installed by raw pointer and stays a member of the fixture, so TearDown has
        // to uninstall it before m_bus is destroyed.
        vx::usb::InstallBus(&m_bus);
    }
    void TearDown() override { vx::usb::InstallBus(nullptr); }

    SimBus m_bus;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};

TEST_F(EnumUsbDeviceTest, ZeroIdsWalkEveryDevice)
{
    CEnumUsbDevice devices;
    ASSERT_EQ(devices.CreateEnum(0, 0), kIOReturnSuccess);
    UsbDeviceObject got[4];
    // A start value that no result can equal shows that Next wrote the count itself.
    unsigned int fetched = 99;
    ASSERT_EQ(devices.Next(4, got, &fetched), kIOReturnSuccess);
    EXPECT_EQ(fetched, 4u);
    // Index 3 is the mouse, plugged last; its other vendor id proves that 0 switches the vendor
    // filter off.
    EXPECT_EQ(got[3].vendorId, 0x0c01);
    EXPECT_EQ(devices.Next(1, got, &fetched), kIOReturnError); // the walk is over
}

TEST_F(EnumUsbDeviceTest, VendorAloneMatchesEveryProductOfTheVendor)
{
    CEnumUsbDevice devices;
    ASSERT_EQ(devices.CreateEnum(0x0bad, 0), kIOReturnSuccess);
    UsbDeviceObject got[3];
    unsigned int fetched = 0;
    // Three of the four devices carry vendor 0x0bad, so the request for three succeeds exactly,
    // and the last of them is the other model.
    ASSERT_EQ(devices.Next(3, got, &fetched), kIOReturnSuccess);
    EXPECT_EQ(got[2].productId, 0x7177);
}

TEST_F(EnumUsbDeviceTest, AskingForMoreThanIsLeftFailsAndUsesThemUp)
{
    CEnumUsbDevice devices;
    ASSERT_EQ(devices.CreateEnum(0x0bad, 0x7176), kIOReturnSuccess);
    UsbDeviceObject got[3];
    unsigned int fetched = 7;
    // Two devices match and three are asked for: the call fails, clears the 7 in fetched and uses
    // both up, so even a request for one fails next.
    EXPECT_EQ(devices.Next(3, got, &fetched), kIOReturnError);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(devices.Next(1, got, &fetched), kIOReturnError);
    // Reset starts the walk again.
    ASSERT_EQ(devices.Reset(), kIOReturnSuccess);
    ASSERT_EQ(devices.Next(2, got, &fetched), kIOReturnSuccess);
    EXPECT_EQ(fetched, 2u);
    EXPECT_EQ(got[0].locationId, 0x01200000u);
    EXPECT_EQ(got[1].locationId, 0x01310000u);
}

TEST_F(EnumUsbDeviceTest, SkipPassesOverDevicesAndStopsAtTheEnd)
{
    CEnumUsbDevice devices;
    ASSERT_EQ(devices.CreateEnum(0x0bad, 0x7176), kIOReturnSuccess);
    ASSERT_EQ(devices.Skip(1), kIOReturnSuccess);
    UsbDeviceObject got;
    unsigned int fetched = 0;
    ASSERT_EQ(devices.Next(1, &got, &fetched), kIOReturnSuccess);
    EXPECT_EQ(got.locationId, 0x01310000u);
    // Both devices are behind the walk by now, yet Skip succeeds with nothing left to pass over,
    // where Next would fail.
    EXPECT_EQ(devices.Skip(10), kIOReturnSuccess);
    EXPECT_EQ(devices.Next(1, &got, &fetched), kIOReturnError);
}

TEST_F(EnumUsbDeviceTest, CallsWithoutAWalkOrWithNullPointersFail)
{
    CEnumUsbDevice devices;
    UsbDeviceObject got;
    unsigned int fetched = 5;
    EXPECT_EQ(devices.Next(1, &got, &fetched), kIOReturnError);
    EXPECT_EQ(devices.Skip(1), kIOReturnError);
    EXPECT_EQ(devices.Reset(), kIOReturnError);
    ASSERT_EQ(devices.CreateEnum(0x0bad, 0x7176), kIOReturnSuccess);
    EXPECT_EQ(devices.Next(1, nullptr, &fetched), kIOReturnError);
    EXPECT_EQ(devices.Next(1, &got, nullptr), kIOReturnError);
    // Asking for nothing succeeds, so a count of 0 is not treated like a walk that has run out.
    EXPECT_EQ(devices.Next(0, &got, &fetched), kIOReturnSuccess);
    EXPECT_EQ(fetched, 0u);
}

TEST_F(EnumUsbDeviceTest, IdsOutsideSixteenBitsMatchNothing)
{
    CEnumUsbDevice devices;
    // Cut to 16 bits, 0x10bad would be 0x0bad and match two devices; finding none shows that the
    // ids are compared at full width.
    ASSERT_EQ(devices.CreateEnum(0x10bad, 0x7176), kIOReturnSuccess);
    UsbDeviceObject got;
    unsigned int fetched = 0;
    EXPECT_EQ(devices.Next(1, &got, &fetched), kIOReturnError);
}

TEST_F(EnumUsbDeviceTest, FindByLocation)
{
    // This is the second device of the model, so a lookup that took the first id match would fail
    // here.
    auto found = FindUsbDeviceByLocation(0x0bad, 0x7176, 0x01310000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->locationId, 0x01310000u);
    // The location of another model is not a device of this one.
    EXPECT_FALSE(FindUsbDeviceByLocation(0x0bad, 0x7176, 0x01400000));
    EXPECT_FALSE(FindUsbDeviceByLocation(0x0bad, 0x7176, 0x0F000000));
    // The location alone looks at every device.
    found = FindUsbDeviceByLocation(0x02100000);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->vendorId, 0x0c01);
}

TEST_F(EnumUsbDeviceTest, ReadingIds)
{
    const UsbDeviceObject dev = Id(0x0bad, 0x7176, 0x01310000);
    unsigned short vid = 0, pid = 0;
    unsigned int location = 0;
    ASSERT_TRUE(GetUsbVIDPID_ID(&dev, vid, pid, location));
    EXPECT_EQ(vid, 0x0bad);
    EXPECT_EQ(pid, 0x7176);
    EXPECT_EQ(location, 0x01310000u);
    EXPECT_EQ(GetLocationID(&dev), 0x01310000u);
    EXPECT_EQ(GetLocationID(nullptr), 0u);
    EXPECT_FALSE(GetUsbVIDPID(nullptr, vid, pid));
    m_log.clear();
    // The callback stores each line in m_log, which lets the test check both the number and the
    // text of the messages.
    const vx::LogFn log = [this](vx::LogLevel, std::string_view line) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        m_log.emplace_back(line);
    };
    EXPECT_FALSE(GetUsbVIDPID_ID(nullptr, vid, pid, location, log));
    // A null device logs two lines, the start line and the reason; the reason is matched in part,
    // so its other wording may change.
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_EQ(m_log[0], "GetUsbVIDPID_ID: start ....\n");
    EXPECT_NE(m_log[1].find("iodev=NULL"), std::string::npos);
}

// The values are written out instead of using the header's constants, so a changed constant shows
// up here. No bus is needed, hence no fixture.
TEST(IOReturnOfTest, StatusesKeepTheirSystemValues)
{
    using vx::usb::Status;
    EXPECT_EQ(IOReturnOf(Status::Ok), 0u);
    EXPECT_EQ(IOReturnOf(Status::NoDevice), 0xE00002C0u);
    EXPECT_EQ(IOReturnOf(Status::Timeout), 0xE00002D6u);
    EXPECT_EQ(IOReturnOf(Status::Aborted), 0xE00002EBu);
    EXPECT_EQ(IOReturnOf(Status::Stalled), 0xE000404Fu);
    EXPECT_EQ(IOReturnOf(Status::Error), 0xE00002BCu);
}

} // namespace
