// The status engine: creation from the queue, the product configuration and
// the series' resources; the poll against the simulated printer on a test
// clock (USB) and against the simulated SNMP agent; failure counting and the
// end of the watch.
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"

#include "platform/roziz/textrules.h"
#include "platform/usb/usbsim.h"

namespace vx::statusmonitor::test {
namespace {

// The fields follow QueueEntry's order: URI, make and model, info, name. The last two surface in
// different places: "Office printer" comes back as printerName(), while "office" is the PPDName()
// and the value the owner receives when the watch is removed.
const QueueEntry kUsbQueue{"usb://Varnix/KS785N%20Series?serial=SIM0000001", "Varnix KS785N Series",
                           "Office printer", "office"};

class Engine : public ::testing::Test
{
protected:
    // The language callback reads the member at call time, not here, so a test may assign language
    // later and the next watcher it makes picks the new value up.
    void SetUp() override
    {
        app = std::make_unique<VXApp>(tree.AppInfo(), LogFn{});
        app->setLanguageInputs([this] {
            return LanguageInputs{{"de.lproj", "en.lproj", "fr.lproj"}, {language}, language};
        });
        MakeServer(roziz::SnmpSettings{});
    }

    // Replaces the current server. Deps() hands out the raw pointer, so a test that needs other
    // SNMP settings calls this before Make(), and a watcher made earlier must have ended its watch
    // by then.
    void MakeServer(roziz::SnmpSettings snmp)
    {
        roziz::ServerConfig c;
        c.modulePath = tree.modelDir.string();
        c.cfgPath = (tree.modelDir / "product.cfg").string();
        c.bus = &bus;
        c.snmp = snmp;
        server = std::make_unique<roziz::Server>(std::move(c));
    }

    // Everything but the two callbacks is a plain pointer into the fixture, so a watcher must not
    // poll once the fixture's members are gone.
    WatcherDeps Deps()
    {
        WatcherDeps d;
        d.server = server.get();
        d.app = app.get();
        d.window = &window;
        d.owner = &owner;
        d.clock = &clock;
        // The shared queue state is captured by value here. A test that later assigns a new one to
        // queue affects the watchers made afterwards, while an older watcher keeps the state it
        // began with.
        d.makeQueue = [s = queue](const std::string&) { return std::make_unique<ManualQueue>(s); };
        // Locked because the server's callbacks can log while the test is reading the lines.
        d.log = [this](LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            logLines.emplace_back(line);
        };
        return d;
    }

    std::shared_ptr<VXPrinter> Make(const QueueEntry& q = kUsbQueue)
    {
        return VXPrinter::initWithPrinterInfo(q, Deps());
    }

    // The caller keeps the returned printer and changes its answers between polls, through
    // SetInfoClock() or SetDynamicRecord().
    std::unique_ptr<printersim::Printer> PlugPrinter()
    {
        auto p = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Plug(p->Device());
        return p;
    }

    // Runs the next queued step and waits until the reply to the poll it
    // started has been evaluated (the evaluation schedules the next step) or
    // the watch has ended. false when no step was left.
    bool Step()
    {
        // Counted before the step runs, because the reply may be evaluated before the waiting loop
        // below is reached. At the first step delays holds one entry, so the wait ends when it
        // holds two; a count taken later could already include the new entry and the wait would
        // run out.
        const std::size_t before = Delays().size();
        if (!RunNext(*queue, clock))
            return false;
        // 10000 rounds of 1 ms give a reply at least 10 seconds of real time. The fake clock plays
        // no part in this limit.
        for (int i = 0; i < 10000; ++i) {
            {
                // Held for the check only and released before the sleep, so that the evaluation
                // can get at the shared state to add its delay.
                std::lock_guard<std::mutex> lock(queue->mutex);
                // The second condition covers the last poll of a watch: it schedules nothing more,
                // so the count would never grow.
                if (queue->delays.size() > before || !queue->alive)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Recorded as a failure, yet true is returned: a step did run, and false is kept for an
        // empty queue.
        ADD_FAILURE() << "the poll's reply never came";
        return true;
    }

    // Returns a copy, so the caller can index it without holding the lock while the watcher
    // appends.
    std::vector<std::uint64_t> Delays()
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        return queue->delays;
    }

    // Declared so that the server (whose callbacks log and show) goes first.
    MonitorTree tree;
    std::string language = "en";
    std::mutex logMutex;
    std::vector<std::string> logLines;
    RecordingWindow window;
    RecordingOwner owner;
    FakeClock clock;
    // Shared with the ManualQueue the watcher owns, so the delays and the alive flag can still be
    // read after the watcher has dropped its queue.
    std::shared_ptr<ManualQueue::Shared> queue = std::make_shared<ManualQueue::Shared>();
    usb::SimBus bus;
    std::unique_ptr<VXApp> app;
    std::unique_ptr<roziz::Server> server;
};

// ---------------------------------------------------------------- creation

TEST_F(Engine, CreationFromTheModelEntry)
{
    auto a = Make();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->printerType(), "KS785N");
    EXPECT_EQ(a->printerName(), "Office printer");
    EXPECT_EQ(a->PPDName(), "office");
    const roziz::UsbRequestParameters& p = a->parameters();
    EXPECT_EQ(p.bmRequestType, 0xC1);
    EXPECT_EQ(p.bRequest, 1);
    EXPECT_EQ(p.wValue, 2);
    EXPECT_EQ(p.wLength, 392);
    EXPECT_EQ(a->dynamic_oid(), "1.3.6.1.4.1.99999.10.4.2");
    EXPECT_EQ(a->printerIconPath(), (tree.series / "KS785N_res/KS785N.png").string());
    EXPECT_EQ(a->gifDri(), (tree.series / "KS785N_res/Gif").string());
    EXPECT_EQ(a->buyButtonTitle(), "Buy toner");
    EXPECT_EQ(a->smDynamicVersion(), 0u);
    // A colour the product entry does not mark is -1 and stays so even after a successful poll, as
    // the SNMP test shows for all four. A marked colour starts at 0 until a level is read.
    EXPECT_EQ(std::vector<std::int64_t>({a->cyan(), a->magenta(), a->yellow(), a->black()}),
              std::vector<std::int64_t>({-1, -1, -1, 0}))
        << "a lower-case k marks black";
    EXPECT_EQ(a->errorCodeDic().at("Power_Off_gif"), "poweroff.gif") << "GIF table merged";
    ASSERT_TRUE(app->special_status());
    EXPECT_EQ(app->special_status()->at(0).newId, "0x30299999");
    EXPECT_EQ(*app->ignore_status(), (IgnoreList{"0x30200003", "0x30200004"}));

    // A second model whose entry leaves out several settings, to show where each one then comes
    // from: another object of the configuration, a fixed default, or the lookup key itself.
    auto b = Make({"usb://Varnix/KR8555", "Varnix KR8555 Series", "Colour", "colour"});
    ASSERT_TRUE(b);
    EXPECT_EQ(b->parameters().bmRequestType, 0xC1) << "defaults without usb_request_parameters";
    EXPECT_EQ(b->parameters().bRequest, 0);
    EXPECT_EQ(b->parameters().wLength, 512);
    EXPECT_EQ(b->dynamic_oid(), "1.3.6.1.4.1.99999.9.9") << "from the SNMP_OID object";
    EXPECT_EQ(b->smDynamicVersion(), 1u);
    EXPECT_EQ(std::vector<std::int64_t>({b->cyan(), b->magenta(), b->yellow(), b->black()}),
              std::vector<std::int64_t>({0, 0, 0, 0}));
    EXPECT_EQ(b->buyButtonTitle(), "购买耗材") << "no localisation: the key itself";

    auto c = Make({"ipp://10.0.0.9/ipp", "Varnix KS875-ADN Series", "ADN", "adn"});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->dynamic_oid(), "1.3.6.1.4.1.61027.10.4.2") << "the built-in default";
    EXPECT_EQ(std::vector<std::int64_t>({c->cyan(), c->magenta(), c->yellow(), c->black()}),
              std::vector<std::int64_t>({-1, -1, -1, -1}));
    EXPECT_EQ(c->printerIconPath(), (tree.series / "ADN_res/ADN_res.png").string());

    // With the model's own picture gone, the icon path changes to a file named after its folder,
    // the same form as ADN_res/ADN_res.png above. The path is worked out at creation, hence the
    // new watcher.
    WriteText(tree.series / "KS785N_res/KS785N.png", "");
    fs::remove(tree.series / "KS785N_res/KS785N.png");
    EXPECT_EQ(Make()->printerIconPath(), (tree.series / "KS785N_res/KS785N_res.png").string());
}

TEST_F(Engine, CreationFailures)
{
    // Each entry spoils one field of a queue that would otherwise do: no URI, a blank model, no
    // info, a name that is only a line break, and a model the configuration does not list. Text
    // made of white space counts as missing.
    for (QueueEntry q :
         {QueueEntry{"", "Varnix KS785N Series", "x", "x"}, QueueEntry{"usb://a/b", "  ", "x", "x"},
          QueueEntry{"usb://a/b", "Varnix KS785N Series", "", "x"},
          QueueEntry{"usb://a/b", "Varnix KS785N Series", "x", "\n"},
          QueueEntry{"usb://a/b", "Varnix NOPE Series", "x", "x"}})
        EXPECT_FALSE(Make(q)) << q.makeAndModel << "/" << q.info;
    EXPECT_NE(std::find(logLines.begin(), logLines.end(), "VXPrinter 初始化失败。_URI:"),
              logLines.end());
    // A text table is needed; the GIF table alone is not merged.
    fs::remove_all(tree.series / "Strings");
    EXPECT_FALSE(Make());
    // A configuration that parses but lists no printers is refused just like one that does not
    // exist.
    WriteText(tree.modelDir / "product.cfg", "{\"printer_info\":[]}");
    EXPECT_FALSE(Make());
    fs::remove(tree.modelDir / "product.cfg");
    EXPECT_FALSE(Make());
}

// The table is chosen when a watcher is created, so every change of file or language below is
// followed by a new Make(). None of these watchers is started; only their merged tables are read.
TEST_F(Engine, TextTableByLanguage)
{
    WriteText(tree.series / "Strings/de.lproj/deep/Other.strings",
              "\"0x30103011_title\" = \"Toner leer\";");
    language = "de";
    EXPECT_EQ(Make()->errorCodeDic().at("0x30103011_title"), "Toner leer")
        << "a table in a subfolder of the lproj folder";
    language = "fr";
    EXPECT_EQ(Make()->errorCodeDic().at("0x30103011_title"), "Toner empty") << "English fallback";
    // The title was "Toner empty" a moment ago; once en.lproj holds a table under this name, its
    // title is the one a new watcher reports.
    WriteText(tree.series / "Strings/en.lproj/VarnixLocalizable.strings",
              "\"0x30103011_title\" = \"Preferred table\";");
    language = "en";
    EXPECT_EQ(Make()->errorCodeDic().at("0x30103011_title"), "Preferred table");
}

// The check is static and takes only a model name, the app and a log function, so it can be asked
// before any watcher exists.
TEST_F(Engine, SupportTest)
{
    auto& log = logLines;
    (void)log;
    EXPECT_TRUE(VXPrinter::isSupportedWithPrinterType("Varnix KS785N Series", *app, {}));
    EXPECT_FALSE(VXPrinter::isSupportedWithPrinterType("Varnix OTHER1 Series", *app, {}))
        << "a model of another series";
    EXPECT_FALSE(VXPrinter::isSupportedWithPrinterType("  ", *app, {}));
    // "KS785" is only the beginning of a listed model's name. A partial match must not pass.
    EXPECT_FALSE(VXPrinter::isSupportedWithPrinterType("Varnix KS785 Series", *app, {}));
    fs::remove(tree.modelDir / "product.cfg");
    EXPECT_FALSE(VXPrinter::isSupportedWithPrinterType("Varnix KS785N Series", *app, {}));
}

// The order of preference for the host to poll: a host name that was set, unless it is blank, and
// otherwise one taken from the device URI.
TEST_F(Engine, HostChoice)
{
    auto w = Make({"dnssd://Varnix%20KS785N%20Series._pdl-datastream._tcp.local./?uuid=1",
                   "Varnix KS785N Series", "x", "x"});
    ASSERT_TRUE(w);
    // The service name decodes to "Varnix KS785N Series"; the expected host joins its first and
    // last word with a hyphen and adds ".local".
    EXPECT_EQ(w->PollHost(), "Varnix-Series.local");
    w->setHostName("ks785n-office.local");
    EXPECT_EQ(w->PollHost(), "ks785n-office.local");
    w->setHostName("  ");
    EXPECT_EQ(w->PollHost(), "Varnix-Series.local");
    // User, port and path are cut from the URI's authority. For the IPv6 form the brackets go too,
    // and the colons inside them must not be taken for the start of a port.
    EXPECT_EQ(
        Make({"ipp://user@10.1.2.3:631/ipp/print", "Varnix KS785N Series", "x", "x"})->PollHost(),
        "10.1.2.3");
    EXPECT_EQ(Make({"socket://[fe80::1]:9100", "Varnix KS785N Series", "x", "x"})->PollHost(),
              "fe80::1");
}

// ---------------------------------------------------------------- USB poll

TEST_F(Engine, PollTimingIsMeasuredFromTheRequestStart)
{
    auto printer = PlugPrinter();
    // Each information read moves the fake clock on by 300 ms, so the reply time is exact and no
    // real time has to pass.
    printer->SetInfoClock(&clock, 300);
    auto w = Make();
    ASSERT_TRUE(w);
    w->start();
    w->start(); // a second start makes no second loop
    EXPECT_EQ(queue->queuesMade, 1);
    ASSERT_TRUE(Step()); // first poll, at once
    ASSERT_TRUE(Step());
    printer->SetInfoClock(&clock, 2500);
    ASSERT_TRUE(Step());
    // Entry 0 comes from start(), and each evaluated reply adds one, so three steps leave four
    // entries. The interval is 2000 ms from the request's start: 2000 - 300 = 1700, and for the
    // 2500 ms reply the remainder would be negative, so it becomes 0.
    const auto delays = Delays();
    ASSERT_GE(delays.size(), 3u);
    EXPECT_EQ(delays[0], 0u);
    EXPECT_EQ(delays[1], 1700u) << "a 300 ms reply: the next poll 1700 ms later";
    EXPECT_EQ(delays[2], 1700u);
    ASSERT_GE(delays.size(), 4u);
    EXPECT_EQ(delays[3], 0u) << "a reply slower than 2000 ms: the next poll at once";
    EXPECT_GE(printer->InfoReads(), 3);
    EXPECT_EQ(w->num(), VXPrinter::kLife);
    w->cancelTimer();
}

// Follows a watch with no printer at all from the first failed poll to the removal of the queue.
TEST_F(Engine, CountedFailuresEndTheWatch)
{
    auto w = Make(); // no printer on the bus: every poll fails
    ASSERT_TRUE(w);
    w->start();
    int steps = 0;
    // Step() turns false once the watcher has let go of its queue. The limit of 100 keeps the test
    // from looping for ever if the watch did not end.
    while (Step() && steps < 100)
        ++steps;
    // The first failure is only counted; failures 2 to 16 cost 2 life points
    // each, so the 16th ends the watch (a step already taken from the queue
    // then finds the life at 0 and does nothing).
    ASSERT_TRUE(owner.WaitRemoved());
    {
        std::lock_guard<std::mutex> lock(logMutex);
        // A line counts when it begins with this text, since more may follow. The wording names
        // SNMP, but failed USB polls write it as well.
        const auto failures =
            std::count_if(logLines.begin(), logLines.end(), [](const std::string& l) {
                return l.rfind("SNMP获取打印机动态信息错误", 0) == 0;
            });
        EXPECT_EQ(failures, 16);
    }
    const auto calls = window.Take();
    // Fifteen failures cost life, yet the disconnected message is shown once: repeating the same
    // state does not call the window again. The close comes last.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].rfind("show Printers are disconnected|", 0), 0u) << calls[0];
    EXPECT_EQ(calls[1], "close");
    EXPECT_EQ(owner.Removed(), std::vector<std::string>{"office"});
    EXPECT_FALSE(w->watching());
}

// The printer is plugged in while the watch is running, and the next poll finds it without a
// restart.
TEST_F(Engine, SuccessResetsTheFailureCount)
{
    auto w = Make();
    ASSERT_TRUE(w);
    w->start();
    ASSERT_TRUE(Step()); // fails: counted only
    EXPECT_EQ(w->failed_num(), 1);
    EXPECT_TRUE(window.Take().empty());
    auto printer = PlugPrinter();
    printer->SetDynamicRecord(
        printersim::DynamicRecord({3, 100, 0, 0, 0, {{0x30103011, 0}}, "", ""}));
    ASSERT_TRUE(Step());
    // Back at 0, so a later single failure is again only counted. The life is still full because
    // the one failure before cost nothing.
    EXPECT_EQ(w->failed_num(), 0);
    EXPECT_EQ(w->num(), VXPrinter::kLife);
    w->cancelTimer();
}

TEST_F(Engine, PrinterFallingAsleepEndsTheWatch)
{
    auto printer = PlugPrinter();
    // The record differs from the one in the test above only in its first number, 1 instead of 3,
    // and that alone makes it a sleep report. The toner status it carries is therefore never
    // shown: the window only gets a close.
    printer->SetDynamicRecord(
        printersim::DynamicRecord({1, 100, 0, 0, 0, {{0x30103011, 0}}, "", ""}));
    auto w = Make();
    ASSERT_TRUE(w);
    w->start();
    int polls = 0;
    // The step that ends the watch still returns true, so both sleep reports are counted and the
    // third call finds nothing to run.
    while (Step() && polls < 10)
        ++polls;
    EXPECT_EQ(polls, 2) << "two sleep reports, then the queue is gone";
    ASSERT_TRUE(owner.WaitRemoved());
    EXPECT_EQ(window.Take(), std::vector<std::string>{"close"});
    EXPECT_EQ(owner.Count(), 1u);
}

// ---------------------------------------------------------------- SNMP poll

TEST_F(Engine, SnmpPollAnswersAndFailures)
{
    std::string error;
    printersim::SnmpAgent::Options opts;
    // Has to equal the built-in default the ADN model falls back to, or the agent would not answer
    // the watcher's request.
    opts.oid = "1.3.6.1.4.1.61027.10.4.2";
    const auto record = printersim::DynamicRecord({3, 100, 0, 0, 0, {{0x30103011, 0}}, "", ""});
    auto agent = printersim::SnmpAgent::Start(opts, record, &error);
    ASSERT_TRUE(agent) << error;
    roziz::SnmpSettings snmp;
    snmp.port = agent->Port();
    // With 150 ms and no retries an unanswered poll fails quickly, far inside the time Step()
    // waits.
    snmp.timeoutMs = 150;
    snmp.retries = 0;
    MakeServer(snmp);
    const QueueEntry q{"ipp://127.0.0.1/ipp/print", "Varnix KS875-ADN Series", "Net", "net"};
    auto w = Make(q);
    ASSERT_TRUE(w);
    w->start();
    ASSERT_TRUE(Step());
    // The recorded text is title, help, animation and the four colour levels. All levels stay -1
    // although the record carries 100, because this model marks no colour.
    EXPECT_EQ(window.Take(),
              std::vector<std::string>{
                  "show Toner empty|Replace the toner cartridge.|toner.gif|-1 -1 -1 -1"});

    agent->Stop();       // from now on nobody answers: "ConnectServerFailed"
    ASSERT_TRUE(Step()); // failure 1
    ASSERT_TRUE(Step()); // failure 2
    EXPECT_TRUE(window.Take().empty()) << "two connection failures change nothing visible";
    EXPECT_EQ(w->num(), VXPrinter::kLife);
    // Connection failures get one more free attempt than the counted failures of the USB tests:
    // the third is the first to cost life, 2 points, and to show the message.
    ASSERT_TRUE(Step()); // failure 3
    const auto calls = window.Take();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].rfind("show Printers are disconnected|", 0), 0u);
    EXPECT_EQ(w->num(), VXPrinter::kLife - 2);
    // Ended before MakeServer() below destroys the server this watcher points to.
    w->cancelTimer();

    opts.v1Only = true;
    auto v1 = printersim::SnmpAgent::Start(opts, record, &error);
    ASSERT_TRUE(v1) << error;
    snmp.port = v1->Port();
    MakeServer(snmp);
    // A fresh state gives the second watcher its own delays and alive flag; the first watcher's
    // entries would otherwise be mixed in. The window and the owner are shared, so their records
    // are emptied as well.
    queue = std::make_shared<ManualQueue::Shared>();
    window.Take();
    owner.Clear();
    auto v = Make(q);
    ASSERT_TRUE(v);
    v->start();
    ASSERT_TRUE(Step());
    ASSERT_TRUE(owner.WaitRemoved());
    EXPECT_FALSE(v->watching()) << "a version mismatch ends the watch at once";
    EXPECT_FALSE(Step());
    EXPECT_EQ(window.Take(), std::vector<std::string>{"close"});
}

} // namespace
} // namespace vx::statusmonitor::test
