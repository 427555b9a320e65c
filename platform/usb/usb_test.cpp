#include "platform/usb/usbsim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vx::usb {
namespace {

TEST(LocationId, BusInTheTopByteThenOneNibblePerPort)
{
    const std::uint8_t ports[] = {1, 4, 2};
    EXPECT_EQ(MakeLocationId(0x14, ports, 3), 0x14142000u);
    EXPECT_EQ(MakeLocationId(3, nullptr, 0), 0x03000000u);
    const std::uint8_t deep[] = {1, 2, 3, 4, 5, 6, 7};
    EXPECT_EQ(MakeLocationId(1, deep, 7), 0x01123456u); // the seventh level does not fit
}

TEST(SystemBus, EnumeratesWithoutFailingWhereThereIsNoUsb)
{
    // Containers often have no USB at all; the call must still come back.
    for (const DeviceId& id : SystemBus().Enumerate(0, 0))
        EXPECT_NE(id.locationId >> 24, 0u);
}

class SimBusTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dev = std::make_shared<SimDevice>(DeviceId{0x1234, 0x5678, 0x14100000, "AB12"},
                                            std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)});
        m_bus.Plug(
            std::make_shared<SimDevice>(DeviceId{0x1234, 0x9999, 0x14200000, ""},
                                        std::vector<SimInterfaceSpec>{ScannerInterfaceSpec(0)}));
        m_bus.Plug(m_dev);
        InstallBus(&m_bus);
    }
    void TearDown() override { InstallBus(nullptr); }

    std::unique_ptr<Interface> OpenScanner()
    {
        std::unique_ptr<Device> dev;
        EXPECT_EQ(CurrentBus().OpenDevice(m_dev->Id(), &dev), Status::Ok);
        std::vector<std::unique_ptr<Interface>> itfs;
        EXPECT_EQ(dev->Interfaces(&itfs), Status::Ok);
        EXPECT_EQ(itfs.size(), 1u);
        EXPECT_EQ(itfs[0]->Open(), Status::Ok);
        return std::move(itfs[0]);
    }

    SimBus m_bus;
    std::shared_ptr<SimDevice> m_dev;
};

TEST_F(SimBusTest, DevicesAreFoundByIdsAndLocation)
{
    DeviceId found;
    ASSERT_TRUE(FindDevice(CurrentBus(), 0x1234, 0x5678, 0, &found));
    EXPECT_EQ(found.locationId, 0x14100000u);
    EXPECT_EQ(found.serialNumber, "AB12");
    EXPECT_TRUE(FindDevice(CurrentBus(), 0x1234, 0, 0x14200000, &found));
    EXPECT_EQ(found.productId, 0x9999);
    EXPECT_FALSE(FindDevice(CurrentBus(), 0x1234, 0x5678, 0x14200000, nullptr));
    EXPECT_EQ(CurrentBus().Enumerate(0, 0).size(), 2u);
}

TEST_F(SimBusTest, PipesFollowTheEndpointOrder)
{
    auto itf = OpenScanner();
    int count = 0;
    ASSERT_EQ(itf->NumEndpoints(&count), Status::Ok);
    ASSERT_EQ(count, 3);
    PipeProperties p;
    ASSERT_EQ(itf->GetPipeProperties(2, &p), Status::Ok);
    EXPECT_EQ(p.direction, Direction::In);
    EXPECT_EQ(p.type, TransferType::Bulk);
    ASSERT_EQ(itf->GetPipeProperties(3, &p), Status::Ok);
    EXPECT_EQ(p.type, TransferType::Interrupt);
    EXPECT_EQ(itf->GetPipeProperties(4, &p), Status::BadArgument);
}

TEST_F(SimBusTest, ASecondClientIsRefusedTheInterface)
{
    auto first = OpenScanner();
    std::unique_ptr<Device> dev;
    ASSERT_EQ(CurrentBus().OpenDevice(m_dev->Id(), &dev), Status::Ok);
    std::vector<std::unique_ptr<Interface>> itfs;
    ASSERT_EQ(dev->Interfaces(&itfs), Status::Ok);
    EXPECT_EQ(itfs[0]->Open(), Status::ExclusiveAccess);
    first->Close();
    EXPECT_EQ(itfs[0]->Open(), Status::Ok);
}

TEST_F(SimBusTest, WritesReachTheDeviceAndItsAnswersCanBeRead)
{
    auto itf = OpenScanner();
    m_dev->SetOutHandler([this](std::uint8_t, const std::uint8_t* data, std::size_t len) {
        std::vector<std::uint8_t> echo(data, data + len);
        for (auto& b : echo)
            b ^= 0xff;
        m_dev->FeedIn(0x82, echo.data(), echo.size());
    });
    const std::uint8_t cmd[] = {1, 2, 3};
    ASSERT_EQ(itf->WritePipe(1, cmd, sizeof cmd, 0), Status::Ok);
    std::uint8_t reply[8] = {};
    std::size_t len = sizeof reply;
    ASSERT_EQ(itf->ReadPipe(2, reply, &len, 100), Status::Ok);
    ASSERT_EQ(len, 3u);
    EXPECT_EQ(reply[2], 0xfc);
    EXPECT_EQ(m_dev->Writes(0x01).size(), 1u);
}

TEST_F(SimBusTest, AReadWithoutDataTimesOut)
{
    auto itf = OpenScanner();
    std::uint8_t buf[4];
    std::size_t len = sizeof buf;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 50), Status::Timeout);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_EQ(len, 0u);
}

TEST_F(SimBusTest, AnAbortBeforeTheReadIsNotLost)
{
    auto itf = OpenScanner();
    ASSERT_EQ(itf->AbortPipe(3), Status::Ok);
    std::uint8_t buf[8];
    std::size_t len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(3, buf, &len, 0), Status::Aborted); // would wait for ever otherwise
    const std::uint8_t packet[] = {'V', 1, 2, 3, 4, 5, 6};
    m_dev->FeedIn(0x83, packet, sizeof packet);
    len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(3, buf, &len, 0), Status::Ok); // the abort was used up
    EXPECT_EQ(len, 7u);
}

TEST_F(SimBusTest, AnAbortFromAnotherThreadEndsAPendingInterruptRead)
{
    auto itf = OpenScanner();
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[8];
        std::size_t len = sizeof buf;
        result = int(itf->ReadPipe(3, buf, &len, 0));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    itf->AbortPipe(3);
    reader.join();
    EXPECT_EQ(result.load(), int(Status::Aborted));
}

TEST_F(SimBusTest, UnplugEndsAPendingReadAndIsReported)
{
    auto itf = OpenScanner();
    std::vector<std::pair<std::uint32_t, bool>> events;
    const int watch = CurrentBus().Watch(
        [&](const DeviceId& id, bool attached) { events.emplace_back(id.locationId, attached); });
    ASSERT_EQ(events.size(), 2u); // the two devices present
    std::atomic<int> result{-1};
    std::thread reader([&] {
        std::uint8_t buf[64];
        std::size_t len = sizeof buf;
        result = int(itf->ReadPipe(2, buf, &len, 0));
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    m_bus.Unplug(0x14100000);
    reader.join();
    EXPECT_EQ(result.load(), int(Status::NoDevice));
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events.back(), std::make_pair(0x14100000u, false));
    CurrentBus().Unwatch(watch);
    const std::uint8_t b = 0;
    EXPECT_EQ(itf->WritePipe(1, &b, 1, 0), Status::NoDevice);
}

TEST_F(SimBusTest, AStallLastsUntilCleared)
{
    auto itf = OpenScanner();
    m_dev->Stall(0x82);
    std::uint8_t buf[4];
    std::size_t len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 10), Status::Stalled);
    EXPECT_EQ(itf->ControlRequest(0x02, 0x01, 0, 0x82, nullptr, 0), Status::Ok);
    m_dev->FeedIn(0x82, "ab", 2);
    len = sizeof buf;
    EXPECT_EQ(itf->ReadPipe(2, buf, &len, 10), Status::Ok);
    EXPECT_EQ(len, 2u);
}

} // namespace
} // namespace vx::usb
