// The connection choice: USB at first, texts kept to 127 characters, and
// the three values changed together.
#include "mac_Scanner/twain/portchoice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(PortChoice, StartsAsUsbAndKeepsAtMost127Characters)
{
    // The choice belongs to the whole process, so this holds as long as no earlier test left
    // another choice behind.
    const PortChoice first = CurrentPortChoice();
    EXPECT_EQ(first.g_portType, kPortUsb);
    EXPECT_FALSE(first.network());
    EXPECT_EQ(first.g_portBonjourIP, "");
    SetPortChoice(kPortTyped, std::string(200, 'h'), "fe80::1%en0");
    PortChoice chosen = CurrentPortChoice();
    EXPECT_TRUE(chosen.network());
    EXPECT_EQ(chosen.g_portIP, std::string(127, 'h'));
    EXPECT_EQ(chosen.g_portBonjourIP, "fe80::1%en0");
    SetPortType(kPortUsb);
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, "fe80::1%en0"); // the port window's steps
    SetPortAddresses("", "");
    EXPECT_EQ(CurrentPortChoice().g_portIP, "");
    // Puts USB and empty texts back for the tests that follow.
    SetPortChoice(kPortUsb, "", "");
}

TEST(PortChoice, AReaderNeverSeesOneChoicesTypeWithAnothersAddress)
{
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; !stop.load(); ++i) {
            if (i % 2)
                SetPortChoice(kPortBrowsed, "192.168.1.20", "192.168.1.20");
            else
                SetPortChoice(kPortUsb, "", "");
        }
    });
    int mixed = 0;
    for (int i = 0; i < 20000; ++i) {
        const PortChoice c = CurrentPortChoice();
        // Consistent pairs are USB with no address and browsed with one. USB read with an address
        // gives false != true and counts as 1.
        mixed += c.network() != !c.g_portBonjourIP.empty();
    }
    stop.store(true);
    // Joined before the reset below, otherwise the writer could overwrite it after this test ends.
    writer.join();
    EXPECT_EQ(mixed, 0);
    SetPortChoice(kPortUsb, "", "");
}

} // namespace
