// The port window's model, headless: the control states per mode, which
// browsed services are offered and in what order, IPv4 and IPv6
// candidates, OK's outcome in each mode against the facade on the
// simulated network scanner, and that a slow probe never holds up the
// windows' thread.
#include "mac_Scanner/twain/ui/scanwindow/portwindowmodel.h"

#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/ui/scanwindow/controller_testutil.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <set>

namespace vx::twain {
namespace {

using scanwindowtest::CoreApp;
using scanwindowtest::WaitFor;

// Builds a service as a browse would report it, host name "b" becoming "b.local". With an empty
// model the TXT record stays empty, which is how a test gets a service that names no "usb_MDL".
dnssd::Service Service(const std::string& host, std::vector<dnssd::Address> addresses,
                       const std::string& model = "KS785ADN Series", std::uint16_t port = 631)
{
    dnssd::Service s;
    s.name = host;
    s.type = "_ipps._tcp.";
    s.domain = "local.";
    s.hostName = host + ".local";
    s.port = port;
    s.addresses = std::move(addresses);
    if (!model.empty())
        s.txt = {"usb_MDL=" + model};
    return s;
}

// The leading flag marks IPv6. The scope number matters for link-local addresses, which the model
// probes as "address%scope".
dnssd::Address V4(const std::string& a) { return {false, a, 0}; }
dnssd::Address V6(const std::string& a, std::uint32_t scope = 3) { return {true, a, scope}; }

// Replaces what the model reaches outside itself with tables a test fills in, on top of the
// simulated scanner's facade. Tests fill the tables before pressing OK, because the worker reads
// them while OK's work runs.
class PortWindow : public scanwindowtest::SimulatedScanner
{
protected:
    // The port choice is shared by the whole process, so it goes back to USB here; otherwise a
    // choice confirmed in one test would decide what the next one starts with.
    void SetUp() override
    {
        CoreApp();
        SimulatedScanner::SetUp();
        SetPortChoice(kPortUsb, "", "");
    }

    // The functions capture the fixture and read its members when called, so a test can change a
    // member after building the model. Models are locals of the test body and so end before the
    // fixture does.
    PortWindowDeps Deps()
    {
        PortWindowDeps deps;
        // This registry holds no services: tests using it hand services to serviceResolved()
        // themselves.
        deps.makeBrowser = [this] { return std::make_unique<dnssd::FakeRegistry>(m_clock); };
        deps.localIpv4Exists = [this] { return m_localIpv4; };
        // Runs on OK's worker, hence the lock around the record of probes. The match is on the
        // exact string, so "fe80::4%5" and "fe80::4" are different addresses here.
        deps.probe = [this](const std::string& address) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_probed.push_back(address);
            return m_answering.count(address) > 0;
        };
        // A host not in the table gives "", the answer PortWindowDeps defines for a name that does
        // not resolve.
        deps.resolve = [this](const std::string& host) {
            const auto it = m_resolves.find(host);
            return it == m_resolves.end() ? std::string() : it->second;
        };
        deps.facade = m_facade.get();
        deps.updateScanSrc = [this] { ++m_updates; };
        return deps;
    }

    // Presses OK and waits for its work; whether the window closes.
    bool Ok(VXQD7176_PortWindowModel& m)
    {
        // The spy has to exist before done(), or an early finished() would be missed.
        QSignalSpy finished(&m, &VXQD7176_PortWindowModel::finished);
        m.done();
        // The event loop has not run since done(), so the controls must have been disabled before
        // it returned.
        EXPECT_FALSE(m.controlsEnabled());
        EXPECT_TRUE(WaitFor([&] { return finished.count() > 0; }));
        EXPECT_TRUE(m.controlsEnabled());
        EXPECT_FALSE(m.searchingShown());
        // The argument is read only if the signal came, so a time-out gives false and a failed
        // expectation, not a read from an empty list.
        return !finished.isEmpty() && finished.takeFirst().at(0).toBool();
    }
    // The texts of all messages shown since the test began. Comparing the whole list also proves
    // that no other message appeared.
    std::vector<std::string> Messages()
    {
        std::vector<std::string> messages;
        for (const auto& w : m_presenter->Shown())
            messages.push_back(w.message);
        return messages;
    }

    FakeClock m_clock;
    bool m_localIpv4 = true;
    // Guards m_probed, which the worker appends to.
    std::mutex m_mutex;
    std::vector<std::string> m_probed;
    std::set<std::string> m_answering;
    std::map<std::string, std::string> m_resolves;
    // Counts the requests to reload the sources, expected once for each confirmed choice.
    int m_updates = 0;
};

TEST_F(PortWindow, ControlStatesPerMode)
{
    // The name and its address differ on purpose, so the check of the text field below can tell
    // which of them it shows.
    SetPortChoice(kPortTyped, "scanner.example", "192.0.2.5");
    VXQD7176_PortWindowModel m(Deps());
    struct Row
    {
        int mode;
        int row;
        bool refreshOn, refreshShown, popUpOn, popUpShown, fieldOn, usbShown;
    };
    // Mode 2 keeps Refresh and the address list visible but disabled; only mode 0 hides them,
    // showing the USB display instead.
    const Row rows[] = {
        {0, 0, false, false, false, false, false, true},
        {1, 1, true, true, true, true, false, false},
        {2, 2, false, true, false, true, true, false},
    };
    for (const Row& r : rows) {
        m.radios_PortMode(r.mode);
        EXPECT_EQ(m.mode_ui(), r.mode);
        EXPECT_EQ(m.matrixRow(), r.row) << r.mode;
        EXPECT_EQ(m.refreshEnabled(), r.refreshOn) << r.mode;
        EXPECT_EQ(m.refreshShown(), r.refreshShown) << r.mode;
        EXPECT_EQ(m.popUpEnabled(), r.popUpOn) << r.mode;
        EXPECT_EQ(m.popUpShown(), r.popUpShown) << r.mode;
        EXPECT_EQ(m.textFieldEnabled(), r.fieldOn) << r.mode;
        EXPECT_EQ(m.usbPortDisplayShown(), r.usbShown) << r.mode;
    }
    EXPECT_EQ(m.text(), "scanner.example");
    // Another mode changes nothing.
    m.selectMode(5);
    // Row 2 is left from the table's last pass, so an unknown mode has neither moved the row nor
    // reset the controls.
    EXPECT_EQ(m.matrixRow(), 2);
    EXPECT_TRUE(m.textFieldEnabled());
    // The matrix's rows switch only the three controls.
    m.didSelectRadioButton(1);
    // The row also becomes the mode, while the USB display stays hidden as mode 2 left it.
    EXPECT_EQ(m.mode_ui(), 1);
    EXPECT_TRUE(m.popUpEnabled());
    EXPECT_FALSE(m.textFieldEnabled());
    EXPECT_FALSE(m.usbPortDisplayShown());
    // The address field takes at most 48 characters.
    EXPECT_TRUE(VXQD7176_PortWindowModel::isPartialStringValid(QString(48, 'a')));
    // 48 is kMaxAddressLength, so 48 characters pass and 49 are the first length refused.
    EXPECT_FALSE(VXQD7176_PortWindowModel::isPartialStringValid(QString(49, 'a')));
}

// Which services count as ours: a matching model, or no model at all but port 9200. Another model,
// or no model on port 631, keeps a service out.
TEST_F(PortWindow, ServicesOfferedSortedAndOnce)
{
    SetPortChoice(kPortBrowsed, "192.168.1.3", "192.168.1.3");
    VXQD7176_PortWindowModel m(Deps());
    m.serviceResolved(Service("b", {V4("192.168.1.3")}));
    m.serviceResolved(Service("a", {V4("192.168.1.20")}));
    m.serviceResolved(Service("other", {V4("192.168.1.9")}, "LaserJet 5")); // not ours
    m.serviceResolved(Service("printer", {V4("192.168.1.7")}, "", 631));    // no model, 631
    m.serviceResolved(Service("scanner", {V4("192.168.1.8")}, "", 9200));   // no model, 9200
    // The TXT value itself starts with "usb_MDL " here, and the service must still be recognised.
    m.serviceResolved(Service("prefixed", {V4("10.0.0.1")}, "usb_MDL KS785ADN Series"));
    m.serviceResolved(Service("b", {V4("192.168.1.3")})); // again
    EXPECT_EQ(m.items(), (QStringList{"10.0.0.1", "192.168.1.20", "192.168.1.3", "192.168.1.8"}));
    // The current choice is selected, and stays so as items come before it.
    EXPECT_EQ(m.items().value(m.selectedItem()), "192.168.1.3");
    // "b.local" is stored under "b.local.", the form HostKey gives, so lookups need the final dot.
    EXPECT_EQ(m.ipDict().value("b.local.").model.value_or(""), "KS785ADN Series");
    EXPECT_FALSE(m.ipDict().value("scanner.local.").model.has_value());
    // A service that is not offered is not stored either, so its name cannot be found there later.
    EXPECT_FALSE(m.ipDict().contains("other.local."));
}

TEST_F(PortWindow, WithoutIpv4OnlyLinkLocalIpv6IsOffered)
{
    const dnssd::Service s =
        Service("dual", {V4("192.168.1.4"), V6("2001:db8::4"), V6("fe80::4", 5)});
    {
        // With a local IPv4 address only the IPv4 one of the three addresses is offered.
        VXQD7176_PortWindowModel m(Deps());
        m.serviceResolved(s);
        EXPECT_EQ(m.items(), QStringList{"192.168.1.4"});
    }
    m_localIpv4 = false;
    VXQD7176_PortWindowModel m(Deps());
    m.serviceResolved(s);
    EXPECT_EQ(m.items(), QStringList{"fe80::4"});
    // The entry still holds the IPv4 address that was not offered. Its IPv6 address is the
    // link-local one with scope 5; the global 2001:db8::4 is passed over.
    const PortEntry e = m.ipDict().value("dual.local.");
    EXPECT_EQ(e.ipv4, "192.168.1.4");
    EXPECT_EQ(e.ipv6, "fe80::4");
    EXPECT_EQ(e.scope_id, 5);

    // Confirming it tries its own scope first.
    m_answering = {"fe80::4%5"};
    m.radios_PortMode(1);
    m.setSelectedItem(0);
    EXPECT_TRUE(Ok(m));
    // The entry's own scope must be the first one probed, whatever others might follow.
    EXPECT_EQ(m_probed.front(), "fe80::4%5");
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortBrowsed);
    // g_portIP keeps the address as listed, while g_portBonjourIP holds the form that answered,
    // with its scope.
    EXPECT_EQ(CurrentPortChoice().g_portIP, "fe80::4");
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, "fe80::4%5");
}

TEST_F(PortWindow, OkInUsbModeClosesEvenWithoutADevice)
{
    // Starting from a typed choice makes the change to USB visible.
    SetPortChoice(kPortTyped, "x", "192.0.2.1");
    VXQD7176_PortWindowModel m(Deps());
    m.radios_PortMode(0);
    EXPECT_TRUE(Ok(m));
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortUsb);
    // A missing device brings a message but neither keeps the window open nor stops the sources
    // from being reloaded.
    EXPECT_EQ(Messages(), std::vector<std::string>{"The scanner is off!"});
    EXPECT_EQ(m_updates, 1);
}

TEST_F(PortWindow, OkInBrowseModeNeedsAChoiceThatAnswers)
{
    VXQD7176_PortWindowModel m(Deps());
    m.radios_PortMode(1);
    EXPECT_FALSE(Ok(m)); // nothing chosen
    EXPECT_EQ(Messages(), std::vector<std::string>{"The network is off!"});
    // none
    EXPECT_EQ(m_updates, 0);
    // The first address offered is shown chosen; one that sorts before it
    // leaves the choice where it was.
    m.serviceResolved(Service("vx", {V4("192.0.2.30")}));
    m.serviceResolved(Service("vx-b", {V4("192.0.2.100")}));
    EXPECT_EQ(m.items().value(m.selectedItem()), "192.0.2.30");
    // m_answering is empty, so no probe succeeds here; the browsed IPv4 address is expected to be
    // accepted all the same.
    EXPECT_TRUE(Ok(m));
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortBrowsed);
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, "192.0.2.30");
    EXPECT_EQ(m_facade->currentDevice().type, kDeviceTypeNet);
    EXPECT_EQ(m_updates, 1);
}

TEST_F(PortWindow, TypedNamesAndAddresses)
{
    VXQD7176_PortWindowModel m(Deps());
    m.serviceResolved(Service("vx-3d4e5f", {V4("192.0.2.40"), V6("fe80::40", 2)}));
    m.radios_PortMode(2);

    // Unresolvable: NETWORK_OFF, the window stays with its controls enabled.
    m.setText("no-such-host");
    // The fake resolver has no entry for this name and the browse never reported it, so both ways
    // to an address fail.
    EXPECT_FALSE(Ok(m));
    EXPECT_EQ(Messages(), std::vector<std::string>{"The network is off!"});

    // A browsed host name with capitals, whose IPv4 address does not answer:
    // its IPv6 address with the scope answers.
    m_answering = {"fe80::40%2"};
    // Found despite its capitals because the lookup key is "vx-3d4e5f.local."; the choice itself
    // keeps the text as typed.
    m.setText("VX-3D4E5F.Local");
    EXPECT_TRUE(Ok(m));
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortTyped);
    EXPECT_EQ(CurrentPortChoice().g_portIP, "VX-3D4E5F.Local");
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, "fe80::40%2");

    // An address nobody browsed: the facade confirms it (the simulated
    // scanner answers there with its model).
    m_sim.StartNetworkScanner(*m_facade, m_root);
    const std::string address = m_sim.m_server->Address();
    // The fake resolver knows only its table, so even a literal address needs an entry leading to
    // itself.
    m_resolves[address] = address;
    m.setText(QString::fromStdString(address));
    EXPECT_TRUE(Ok(m));
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortTyped);
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, address);
    // One for each of the two successful OKs; the unresolved name added none.
    EXPECT_EQ(m_updates, 2);
}

TEST_F(PortWindow, AProbeThatHangsDoesNotHoldTheWindowsThread)
{
    // These locals are declared before the model so that they outlive it: its destructor joins the
    // worker, whose probe uses them.
    std::mutex mutex;
    std::condition_variable cv;
    bool release = false;
    PortWindowDeps deps = Deps();
    deps.probe = [&](const std::string&) {
        std::unique_lock<std::mutex> lock(mutex);
        cv.wait(lock, [&] { return release; });
        return true;
    };
    VXQD7176_PortWindowModel slow(deps);
    slow.serviceResolved(Service("slow", {V4("192.0.2.50")}));
    slow.radios_PortMode(2);
    slow.setText("slow.local");
    QSignalSpy finished(&slow, &VXQD7176_PortWindowModel::finished);
    slow.done();
    EXPECT_TRUE(slow.searchingShown());
    EXPECT_FALSE(slow.controlsEnabled());
    // The windows' thread goes on: a timer fires while the probe hangs.
    bool fired = false;
    QTimer::singleShot(10, [&] { fired = true; });
    EXPECT_TRUE(WaitFor([&] { return fired; }, 5000));
    // Still no result, which proves that the timer fired while the probe was waiting and not after
    // it.
    EXPECT_TRUE(finished.isEmpty());
    slow.done(); // a second OK meanwhile is ignored
    {
        // The flag changes under the mutex the probe waits with, so the wake-up cannot be lost
        // between its test and its wait.
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    cv.notify_all();
    EXPECT_TRUE(WaitFor([&] { return finished.count() > 0; }));
    EXPECT_TRUE(finished.takeFirst().at(0).toBool());
    EXPECT_EQ(CurrentPortChoice().g_portBonjourIP, "192.0.2.50");
}

TEST_F(PortWindow, BrowsingRunsOffTheWindowsThreadAndRefreshStartsAgain)
{
    PortWindowDeps deps = Deps();
    // Compared only after the model is gone and its browse thread joined.
    int browsers = 0;
    deps.makeBrowser = [&] {
        ++browsers;
        // Runs on the real clock, unlike the fixture's registry, so the minute set below is a real
        // one.
        auto r = std::make_unique<dnssd::FakeRegistry>(SystemClock());
        r->Add(Service("vx", {V4("192.0.2.60")}));
        return r;
    };
    deps.browseMs = 60000; // a minute: only the cancel ends it
    const std::uint64_t start = MonotonicMs();
    {
        VXQD7176_PortWindowModel m(deps);
        QSignalSpy handled(&m, &VXQD7176_PortWindowModel::serviceHandled);
        m.awakeFromNib();
        EXPECT_TRUE(WaitFor([&] { return handled.count() > 0; }, 5000));
        EXPECT_EQ(m.items(), QStringList{"192.0.2.60"});
        m.didClickRefreshButton();
        // The new browse reports through the event queue, which has not run yet, so the lists must
        // still be empty here.
        EXPECT_TRUE(m.items().isEmpty());
        // The spy keeps the first browse's signal, so the second report is the one that takes the
        // count above 1.
        EXPECT_TRUE(WaitFor([&] { return handled.count() > 1; }, 5000));
        EXPECT_EQ(m.items(), QStringList{"192.0.2.60"});
    }
    EXPECT_EQ(browsers, 2);
    // Waiting out both browses would take 120 seconds. The inner block has ended the model, so its
    // destructor's join is part of the time measured.
    EXPECT_LT(MonotonicMs() - start, 5000u); // both browses ended at once when asked
}

} // namespace
} // namespace vx::twain
