// The monitor service: which queues get a job-start registration, what a
// signal makes (and what a repeat does not), queues that leave CUPS or come
// back at another device, an empty or failed list, the Bonjour host names.
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"
#include "tools/mac_statusmonitor/vxserver.h"

#include "platform/notify/notify.h"
#include "platform/usb/usbsim.h"

#include <map>

namespace vx::statusmonitor::test {
namespace {

// Registrations the test fires by hand.
class FakeNotify final : public NotifyCenter
{
public:
    // A forced failure leaves both the token and the live table untouched, so the caller holds
    // nothing it would have to cancel.
    int Register(const std::string& name, int* token, std::function<void(int)> handler) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The flag is used up by one call: the first attempt returns 7 and the next one succeeds,
        // which is what lets a test check the retry.
        if (failNext) {
            failNext = false;
            return 7;
        }
        *token = next++;
        live[*token] = {name, std::move(handler)};
        return 0;
    }
    void Cancel(int token) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        live.erase(token);
        // The token is recorded whether or not it was live, so the size of this list counts the
        // calls to Cancel.
        cancelled.push_back(token);
    }
    // Posts the name to every live registration; the count reached.
    int Post(const std::string& name)
    {
        // The handlers are copied out under the lock and run after it is released, because a
        // handler that led to Register or Cancel would lock the same non-recursive mutex again.
        // They run on the posting thread, so their effects are complete when Post returns.
        std::vector<std::pair<int, std::function<void(int)>>> targets;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& [t, r] : live)
                if (r.first == name)
                    targets.emplace_back(t, r.second);
        }
        for (auto& [t, h] : targets)
            h(t);
        // Counts registrations under the name rather than handler results: 0 proves that none is
        // left behind, and 2 would show a queue registered twice.
        return int(targets.size());
    }
    std::mutex mutex;
    std::map<int, std::pair<std::string, std::function<void(int)>>> live;
    std::vector<int> cancelled;
    // Tokens count up and are not reused, so a token in the cancelled list stands for one
    // registration even when a queue name comes back.
    int next = 100;
    bool failNext = false;
};

// The entry is filled by position, device URI first and queue name last. The default model is one
// that the fixture's configuration supports, so a test that leaves it out gets a queue that can be
// registered.
QueueEntry Queue(const std::string& name, const std::string& uri,
                 const std::string& model = "Varnix KS785N Series")
{
    return QueueEntry{uri, model, name + " printer", name};
}

// Drives the service by hand on the test's thread: Tick supplies a queue list, notify.Post plays
// the job-start signal, and RunMain plays the main thread. The delay is recorded and not waited
// for, so the state between a signal and the creation of its watcher can be inspected at leisure.
class Service : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = std::make_unique<VXApp>(tree.AppInfo(), LogFn{});
        app->setLanguageInputs([] { return LanguageInputs{{"en.lproj"}, {"en"}, "en"}; });
        roziz::ServerConfig c;
        c.modulePath = tree.modelDir.string();
        c.cfgPath = (tree.modelDir / "product.cfg").string();
        c.bus = &bus;
        server = std::make_unique<roziz::Server>(std::move(c));

        ServiceDeps d;
        // The level goes in front of the text as one letter, so a test can check both with a
        // single search, as in "W " followed by the message.
        d.log = [this](LogLevel level, std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.push_back((level == LogLevel::Warning ? "W "
                                : level == LogLevel::Error ? "E "
                                                           : "I ") +
                               std::string(line));
        };
        // Reads the fixture's list at the time of the call, so replacing that member is enough to
        // change what the next tick sees.
        d.queueList = [this] { return list; };
        d.supported = [this](const std::string& mm) {
            return VXPrinter::isSupportedWithPrinterType(mm, *app, LogFn{});
        };
        d.makeWatcher = [this](const QueueEntry& q) {
            // Noted before the watcher is made, so the list counts attempts, including those that
            // yield no watcher.
            made.push_back(q);
            WatcherDeps w;
            w.server = server.get();
            w.app = app.get();
            w.window = &window;
            // Read when a watcher is made, not when the lambda is built: at that point in SetUp
            // the service does not exist yet.
            w.owner = service.get();
            w.clock = &clock;
            w.makeQueue = [s = queue](const std::string&) {
                return std::make_unique<ManualQueue>(s);
            };
            return VXPrinter::initWithPrinterInfo(q, w);
        };
        d.postMain = [this](std::uint64_t delay, std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mainMutex);
            // Keeps the requested wait for comparison; the task itself runs whenever the test
            // calls RunMain.
            delays.push_back(delay);
            mainTasks.push_back(std::move(task));
        };
        // The server dependency stays unset, so this service has no Bonjour search of its own; the
        // host name test feeds refreshNetPrinterList directly.
        d.notify = &notify;
        d.clock = &clock;
        service = std::make_unique<VXServer>(d);
    }
    // Ends the service while the notification centre, the logs and the other members its callbacks
    // use still exist, since its destructor cancels the registrations through that centre.
    void TearDown() override { service.reset(); }

    // Runs what reached the main thread.
    int RunMain()
    {
        // The swap empties the queue under the lock and the tasks run without it, so a task may
        // post another one. Such a task waits for the next RunMain and is not in the returned
        // count.
        std::vector<std::function<void()>> tasks;
        {
            std::lock_guard<std::mutex> lock(mainMutex);
            tasks.swap(mainTasks);
        }
        for (auto& t : tasks)
            t();
        return int(tasks.size());
    }
    // Takes the list by value, so Tick(list) is a valid way to repeat the last one: the argument
    // is a copy by the time the member is assigned.
    void Tick(std::optional<std::vector<QueueEntry>> l)
    {
        list = std::move(l);
        service->Tick();
    }
    // Lines pile up for the whole test, so a match may come from any step so far, not just the
    // latest.
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Sorted, so that the expectations do not depend on the order in which the dictionary gives
    // its keys.
    std::vector<std::string> Registered()
    {
        auto r = service->RegisteredQueues();
        std::sort(r.begin(), r.end());
        return r;
    }

    MonitorTree tree;
    RecordingWindow window;
    FakeClock clock;
    std::shared_ptr<ManualQueue::Shared> queue = std::make_shared<ManualQueue::Shared>();
    usb::SimBus bus;
    FakeNotify notify;
    std::unique_ptr<VXApp> app;
    std::unique_ptr<roziz::Server> server;
    // Without a value it stands for a queue list that could not be read, which is different from a
    // list with no queues.
    std::optional<std::vector<QueueEntry>> list;
    std::mutex mainMutex;
    std::vector<std::function<void()>> mainTasks;
    std::vector<std::uint64_t> delays;
    std::vector<QueueEntry> made;
    std::mutex logMutex;
    std::vector<std::string> logLines;
    // Declared last, so it is also destroyed before the members its callbacks refer to.
    std::unique_ptr<VXServer> service;
};

TEST(ServiceExclusions, DeviceTable)
{
    const struct
    {
        const char* uri;
        bool excluded;
    } cases[] = {
        {"ippusb://Varnix/KS785N", true},
        {"ipp://127.0.0.1:631/printers/x", true},
        {"socket://127.0.0.1", true},
        {"ipp://user@127.0.0.1/", true},
        {"ipp://[::1]:631/ipp/print", true},
        {"ipp://[fe80::1]/ipp", true}, // any IPv6 text ending "::1"
        {"socket://127.0.0.2:9100", false},
        {"socket://127.0.0.10", false},
        {"ipp://localhost/ipp", false}, // a name, not an address text
        {"usb://Varnix/KS785N%20Series?serial=1", false},
        {"", false},
        {"dnssd://KS785N._ipp._tcp.local./", false},
        {"lpd://[2001:db8::1]/queue", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(VXServer::ExcludedDevice(c.uri), c.excluded) << c.uri;
    // The colons inside the brackets belong to the address and the one after them starts the port,
    // so 631 must be gone and the address whole.
    EXPECT_EQ(VXServer::UriHost("ipp://[2001:db8::5]:631/x"), "2001:db8::5");
    EXPECT_EQ(VXServer::UriHost("socket://10.0.0.7:9100"), "10.0.0.7");
}

TEST_F(Service, RegistersOnlySupportedLocalQueues)
{
    Tick(std::vector<QueueEntry>{
        Queue("usb1", "usb://Varnix/KS785N%20Series?serial=1"),
        Queue("net1", "socket://192.168.1.20"),
        Queue("ippusb", "ippusb://Varnix/KS785N"),
        Queue("loop4", "ipp://127.0.0.1/ipp"),
        Queue("loop6", "ipp://[::1]/ipp"),
        Queue("other", "socket://192.168.1.21", "Acme LaserThing 9"),
        Queue("otherseries", "socket://192.168.1.22", "Varnix OTHER1"),
    });
    // Of the seven queues, three fall to their device (IPP over USB and the two loop-back hosts)
    // and two to their model, although those two have ordinary network addresses.
    EXPECT_EQ(Registered(), (std::vector<std::string>{"net1", "usb1"}));
    EXPECT_TRUE(Logged("🗼🗼🗼 注册打印通知：usb1 URI：usb://Varnix/KS785N%20Series?serial=1 🗼🗼🗼"));
    // Unchanged list: nothing registered twice, nothing cancelled.
    Tick(list);
    EXPECT_EQ(notify.live.size(), 2u);
    EXPECT_TRUE(notify.cancelled.empty());
}

// A failed attempt must leave no entry in the table. The next tick then finds the same queue
// unregistered and tries again, with no change in the list.
TEST_F(Service, FailedRegistrationIsTriedAgain)
{
    notify.failNext = true;
    Tick(std::vector<QueueEntry>{Queue("usb1", "usb://Varnix/KS785N%20Series?serial=1")});
    EXPECT_TRUE(Registered().empty());
    EXPECT_TRUE(Logged("E notify_register_dispatch 失败！status: 7"));
    Tick(list);
    EXPECT_EQ(Registered(), std::vector<std::string>{"usb1"});
}

TEST_F(Service, SignalMakesOneWatcherASecondLater)
{
    Tick(std::vector<QueueEntry>{Queue("usb1", "usb://Varnix/KS785N%20Series?serial=1")});
    ASSERT_EQ(notify.Post("usb1"), 1);
    EXPECT_FALSE(service->Watcher("usb1")) << "not before the wait";
    // A signal during the one-second wait is a repeat, not a second watcher.
    notify.Post("usb1");
    EXPECT_TRUE(Logged("W 🚨 重复信号！忽略 ==> 打印机名: usb1"));
    // Two signals but a single delay: the second found the queue already waiting and posted no
    // task.
    ASSERT_EQ(delays, (std::vector<std::uint64_t>{1000}));
    EXPECT_EQ(RunMain(), 1);
    auto w = service->Watcher("usb1");
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->watching());
    EXPECT_EQ(made.size(), 1u);

    // A repeat while the watcher runs: it forgets the status last shown.
    ASSERT_EQ(notify.Post("usb1"), 1);
    // With a watcher running, the signal goes to that watcher and nothing reaches the main thread.
    EXPECT_EQ(RunMain(), 0);
    EXPECT_EQ(service->Watcher("usb1"), w);
    EXPECT_EQ(made.size(), 1u);

    // The watch ends: the next signal makes a new watcher.
    w->cancelTimer();
    EXPECT_FALSE(service->Watcher("usb1"));
    notify.Post("usb1");
    EXPECT_EQ(RunMain(), 1);
    EXPECT_TRUE(service->Watcher("usb1"));
    // The test still holds the ended watcher, so a new one cannot occupy the same address and the
    // unequal pointers prove a new object.
    EXPECT_NE(service->Watcher("usb1"), w);
}

TEST_F(Service, WatcherThatCannotBeMadeIsDropped)
{
    // Supported by the configuration, but the series has no texts for it.
    std::filesystem::remove_all(tree.series / "Strings");
    Tick(std::vector<QueueEntry>{Queue("usb1", "usb://Varnix/KS785N%20Series?serial=1")});
    notify.Post("usb1");
    RunMain();
    EXPECT_FALSE(service->Watcher("usb1"));
    EXPECT_TRUE(Logged("E VXPrinter 初始化失败！"));
    // The next signal tries again (it is no repeat).
    notify.Post("usb1");
    // Creation fails again, but one task did run. Had the first failure left the queue marked as
    // waiting, this signal would have been ignored as a repeat and the count would be 0.
    EXPECT_EQ(RunMain(), 1);
}

TEST_F(Service, QueueLeavingCupsIsCancelledAndComesBackAtItsNewDevice)
{
    Tick(std::vector<QueueEntry>{Queue("office", "usb://Varnix/KS785N%20Series?serial=1"),
                                 Queue("lab", "socket://192.168.1.30")});
    notify.Post("office");
    RunMain();
    auto w = service->Watcher("office");
    ASSERT_TRUE(w);
    // Discards what the window recorded while the watcher started, so that the later check sees
    // just the close.
    window.Take();

    Tick(std::vector<QueueEntry>{Queue("lab", "socket://192.168.1.30")});
    EXPECT_EQ(Registered(), std::vector<std::string>{"lab"});
    EXPECT_EQ(notify.cancelled.size(), 1u);
    EXPECT_FALSE(service->Watcher("office"));
    EXPECT_FALSE(w->watching()) << "the watch of a queue that is gone ends";
    EXPECT_EQ(window.Take(), std::vector<std::string>{"close"});
    EXPECT_EQ(notify.Post("office"), 0) << "no registration left behind";

    // Made again under the same name at another device.
    Tick(std::vector<QueueEntry>{Queue("lab", "socket://192.168.1.30"),
                                 Queue("office", "socket://192.168.1.40")});
    ASSERT_EQ(notify.Post("office"), 1);
    RunMain();
    ASSERT_TRUE(service->Watcher("office"));
    EXPECT_EQ(service->Watcher("office")->URI(), "socket://192.168.1.40");
    // The signal must work with the entry captured by the new registration. With the one from the
    // USB device there would be no such host to poll.
    EXPECT_EQ(service->Watcher("office")->PollHost(), "192.168.1.40");

    // Re-created between two ticks (never missing from a list): the changed
    // device still replaces the registration.
    Tick(std::vector<QueueEntry>{Queue("lab", "socket://192.168.1.30"),
                                 Queue("office", "usb://Varnix/KS785N%20Series?serial=9")});
    // Replacing the registration also ends a watcher that was made for the old device.
    EXPECT_FALSE(service->Watcher("office"));
    ASSERT_TRUE(service->RegisteredEntry("office"));
    EXPECT_EQ(service->RegisteredEntry("office")->deviceUri,
              "usb://Varnix/KS785N%20Series?serial=9");
}

TEST_F(Service, EmptyOrFailedListCancelsEveryRegistration)
{
    const std::vector<QueueEntry> queues{Queue("a", "socket://192.168.1.30"),
                                         Queue("b", "socket://192.168.1.31")};
    Tick(queues);
    notify.Post("a");
    RunMain();
    auto w = service->Watcher("a");
    ASSERT_TRUE(w);
    // The first round is a list that could not be read, the second a list with no queues. Both
    // cancel all registrations but spare the running watcher, unlike a queue missing from a list
    // that still has others.
    for (const auto& bad : {std::optional<std::vector<QueueEntry>>(),
                            std::optional<std::vector<QueueEntry>>(std::vector<QueueEntry>{})}) {
        Tick(bad);
        EXPECT_TRUE(Registered().empty());
        EXPECT_TRUE(notify.live.empty());
        EXPECT_EQ(service->Watcher("a"), w) << "running watchers go on";
        EXPECT_TRUE(Logged("W 移除全部打印通知!"));
        Tick(queues);
        EXPECT_EQ(Registered(), (std::vector<std::string>{"a", "b"})) << "registered afresh";
    }
    // Two queues cancelled in each of two rounds.
    EXPECT_EQ(notify.cancelled.size(), 4u);
}

TEST_F(Service, BonjourHostNames)
{
    // The second entry has a usable host name but a model outside the series; the third has the
    // right model but a blank host name. Neither may enter the table.
    service->refreshNetPrinterList({
        {"dnssd://KS785N._ipp._tcp.local./", "ks785n-1.local", "KS785N", "KS785N"},
        {"dnssd://Other._ipp._tcp.local./", "other.local", "LaserThing", "Other"},
        {"dnssd://NoHost._ipp._tcp.local./", " ", "KS785N", "NoHost"},
    });
    EXPECT_EQ(service->HostName("dnssd://KS785N._ipp._tcp.local./"),
              std::optional<std::string>("ks785n-1.local"));
    EXPECT_FALSE(service->HostName("dnssd://Other._ipp._tcp.local./"));
    EXPECT_FALSE(service->HostName("dnssd://NoHost._ipp._tcp.local./"));
    EXPECT_TRUE(Logged("W Bonjour 返回异常！"));

    // A watcher made afterwards reaches its printer by that name.
    Tick(std::vector<QueueEntry>{Queue("net", "dnssd://KS785N._ipp._tcp.local./")});
    notify.Post("net");
    RunMain();
    ASSERT_TRUE(service->Watcher("net"));
    // The queue's device URI is the key under which the host name was stored, so both texts must
    // match. The URI's own host part is a service name, which is not what gets polled.
    EXPECT_EQ(service->Watcher("net")->PollHost(), "ks785n-1.local");
}

TEST_F(Service, PollRunsOnItsOwnThreadWithRealNotifications)
{
    // The poll thread and the platform's notifications, as the program has them.
    const auto dir = tree.root / "notify";
    std::filesystem::create_directories(dir);
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    auto center = MakePlatformNotifyCenter();
    ServiceDeps d;
    d.queueList = [] {
        return std::optional<std::vector<QueueEntry>>(
            std::vector<QueueEntry>{Queue("real", "socket://192.168.1.50")});
    };
    d.supported = [](const std::string&) { return true; };
    std::mutex m;
    std::condition_variable cv;
    int signals = 0;
    // Counts the signal and drops the task, so no watcher is ever made and makeWatcher can stay
    // unset.
    d.postMain = [&](std::uint64_t, std::function<void()>) {
        std::lock_guard<std::mutex> lock(m);
        ++signals;
        cv.notify_all();
    };
    d.notify = center.get();
    d.pollMs = 20;
    // Declared after the centre, the mutex and the counter, so it is destroyed before them and no
    // callback can reach a dead local.
    VXServer real(d);
    real.startSearchSystemPrinterList();
    // Gives the poll thread up to 500 waits of 5 ms, about 2.5 s, against a poll interval of 20
    // ms.
    for (int i = 0; i < 500 && real.RegisteredQueues().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(real.RegisteredQueues(), std::vector<std::string>{"real"});
    ASSERT_EQ(notify::notify_post("real"), notify::kStatusOk);
    {
        std::unique_lock<std::mutex> lock(m);
        // The predicate is checked before sleeping, so a signal that arrived before this wait
        // began is not missed.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return signals == 1; }));
    }
    // Stopping the poll also cancels what it registered, so the table is empty as soon as the call
    // returns.
    real.stopSearchSystemPrinterList();
    EXPECT_TRUE(real.RegisteredQueues().empty());
    ::unsetenv("VX_NOTIFY_DIR");
}

} // namespace
} // namespace vx::statusmonitor::test
