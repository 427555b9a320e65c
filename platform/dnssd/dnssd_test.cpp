/*
 * Tests the TXT lookup, the fake registry and the Avahi browser through the common Browser
 * interface. Where a FakeClock is used, times are compared exactly; the tests on the system clock
 * only check generous upper bounds and also pass on a machine without a daemon.
 */
#include "platform/dnssd/dnssd.h"

#include <gtest/gtest.h>

#include <thread>

namespace vx::dnssd {
namespace {

Service Make(const std::string& name, const std::string& type = "_ipps._tcp.")
{
    Service s;
    s.name = name;
    s.type = type;
    s.domain = "local.";
    // Three shapes for the lookup: a key in mixed case, a key without a value, and a plain pair.
    s.txt = {"usb_MDL=KS785ADN Series", "flag", "rp=ipp/print"};
    return s;
}

TEST(DnssdTest, TxtValueFindsKeysWithoutCase)
{
    const Service s = Make("a");
    EXPECT_EQ(TxtValue(s, "USB_mdl"), "KS785ADN Series");
    EXPECT_EQ(TxtValue(s, "flag"), "");
    EXPECT_EQ(TxtValue(s, "rp"), "ipp/print");
    EXPECT_EQ(TxtValue(s, "missing"), "");
    EXPECT_EQ(TxtValue(s, "usb"), ""); // a prefix of a key is not the key
}

TEST(DnssdTest, FakeRegistryReportsMatchingServicesInOrderAndWaitsOutItsTime)
{
    FakeClock clock;
    FakeRegistry registry(clock);
    registry.Add(Make("one"));
    registry.Add(Make("other", "_http._tcp."));
    registry.Add(Make("two"));
    std::vector<std::pair<std::string, bool>> seen;
    const std::uint64_t start = clock.NowMs();
    EXPECT_EQ(registry.Browse("_ipps._tcp.", "local.", 5000, 5000,
                              [&](const Service& s, bool more) {
                                  seen.emplace_back(s.name, more);
                                  return true;
                              }),
              0);
    // "two" is reported as the last one although other services were added, because the type
    // filter runs before the last match is decided.
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, bool>>{{"one", true}, {"two", false}}));
    // No service is unresolvable here, so the whole 5000 ms comes from the closing wait.
    EXPECT_EQ(clock.NowMs() - start, 5000u);

    // Ended by the callback: no further service, no waiting.
    seen.clear();
    const std::uint64_t again = clock.NowMs();
    registry.Browse("_ipps._tcp.", "local.", 5000, 5000, [&](const Service& s, bool more) {
        seen.emplace_back(s.name, more);
        return false;
    });
    EXPECT_EQ(seen.size(), 1u);
    // The callback's false makes Browse return before its wait loop, so the fake clock did not
    // move.
    EXPECT_EQ(clock.NowMs(), again);
}

TEST(DnssdTest, AvahiBrowseEndsInTimeWithOrWithoutADaemon)
{
    // This machine may or may not run avahi-daemon: without one the browse
    // refuses at once, with one it ends by its time limit.
    auto browser = MakeAvahiBrowser(SystemClock());
    const std::uint64_t start = MonotonicMs();
    const int rc = browser->Browse("_vx-nothing-here._tcp.", "local.", 300, 300,
                                   [](const Service&, bool) { return true; });
    EXPECT_TRUE(rc == 0 || rc == -1);
    EXPECT_LT(MonotonicMs() - start, 3000u);
}

TEST(DnssdTest, ACancelFlagEndsALongBrowseFromAnotherThread)
{
    std::atomic<bool> cancel{false};
    const auto browsers = {std::unique_ptr<Browser>(new FakeRegistry(SystemClock())),
                           MakeAvahiBrowser(SystemClock())};
    for (const auto& browser : browsers) {
        browser->SetCancelFlag(&cancel);
        // The round before left the flag true, which would end this browse at once.
        cancel = false;
        const std::uint64_t start = MonotonicMs();
        std::thread stopper([&cancel] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            cancel = true;
        });
        browser->Browse("_vx-nothing-here._tcp.", "local.", 60000, 60000,
                        [](const Service&, bool) { return true; });
        // Joined in each round, even when a browse without a daemon returned at once; otherwise a
        // late store could cancel the next browse.
        stopper.join();
        EXPECT_LT(MonotonicMs() - start, 3000u);
    }
}

} // namespace
} // namespace vx::dnssd
