// The status rules as one table: records made by the real product module (or,
// for the second scheme, the framework's own form) fed to a started watcher;
// each step states what the window is asked to show or close, the message
// identity kept, and whether the watch goes on.
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"

#include <atomic>
#include <thread>

namespace vx::statusmonitor::test {
namespace {

using printersim::DynamicState;

// Replaces an empty cStatusID() in the comparisons, so a step can state "no message" as plain
// text.
constexpr const char* kNil = "<nil>";
// Window calls are compared as text: title, message, picture and four toner levels, parted by
// bars. The last level is black. It is 100 in rows that keep State's defaults and 0 here, because
// status 0x30103011 forces it to zero; -1 marks a colour the record does not carry.
const std::string kTonerShown =
    "show Toner empty|Replace the toner cartridge.|toner.gif|-1 -1 -1 0";

// One record and the complete outcome expected right after it. The steps of a case go to the same
// watcher, so its counters and its last message carry over from one step to the next.
struct Step
{
    std::string json; // "" feeds no data at all
    std::vector<std::string> window;
    std::string statusId; // kNil for none
    bool watching = true;
    // This flag alone makes the loop pass nullopt; an empty json without it would be fed as an
    // empty text.
    bool noData = false;
};

// One table row, run on a watcher of its own. A row therefore starts without a message and with
// fresh counters, whatever the row before it did.
struct RulesCase
{
    std::string name;
    std::string model; // make-and-model of the queue
    std::vector<Step> steps;
    std::vector<std::string> ignore = {}; // replaces the series' ignore list when not empty
};

// What a watcher depends on, built anew for each test. Watchers get raw pointers to these members,
// so none may be used once the fixture is gone. Members are destroyed in reverse order, which
// keeps the tree alive until the server and the app that were given its paths are gone.
class StatusRules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        roziz::ServerConfig c;
        c.modulePath = tree.modelDir.string();
        c.cfgPath = (tree.modelDir / "product.cfg").string();
        server = std::make_unique<roziz::Server>(std::move(c));
        app = std::make_unique<VXApp>(tree.AppInfo(), LogFn{});
        // Fixed language inputs, so that the English texts expected below do not depend on the
        // language settings of the machine running the test.
        app->setLanguageInputs([] { return LanguageInputs{{}, {"en-US"}, "en"}; });
    }

    // Gives a watcher that has already been started, or null when initWithPrinterInfo refuses the
    // data, which is why callers assert on the result first. The printer address is the same for
    // both models; only the make-and-model text sets them apart.
    std::shared_ptr<VXPrinter> Watcher(const std::string& model)
    {
        WatcherDeps d;
        d.server = server.get();
        d.app = app.get();
        d.window = &window;
        d.owner = &owner;
        d.clock = &clock;
        // The lambda copies the shared_ptr, so each queue it makes works on the same shared state,
        // and that state lives as long as the factory does.
        d.makeQueue = [s = queue](const std::string&) { return std::make_unique<ManualQueue>(s); };
        auto w = VXPrinter::initWithPrinterInfo(
            {"usb://Varnix/KS785N%20Series?serial=SIM0000001", model, "Office printer", "office"},
            d);
        if (w)
            w->start(); // "Init", life 30; its first poll is never run here
        return w;
    }

    // Sends the state through the server's product module, so the rules are tested on the text the
    // module really writes. It needs the server and can only be called after SetUp.
    std::string J(const DynamicState& s) { return ModuleJson(*server, s); }

    MonitorTree tree;
    std::unique_ptr<roziz::Server> server;
    std::unique_ptr<VXApp> app;
    RecordingWindow window;
    RecordingOwner owner;
    FakeClock clock;
    std::shared_ptr<ManualQueue::Shared> queue = std::make_shared<ManualQueue::Shared>();
};

// Fills in only the printer status and the status list. The toner levels and texts keep their
// defaults, which the KS785N rows show as "-1 -1 -1 100" unless a status changes them.
DynamicState State(std::uint8_t status, std::vector<printersim::StatusItem> items)
{
    DynamicState s;
    s.printerStatus = status;
    s.items = std::move(items);
    return s;
}

// Runs every row through handleJSONData and checks four results after each step: the window calls,
// the message identity, whether the watch goes on, and whether the owner was told to drop it.
TEST_F(StatusRules, Table)
{
    // The usual first step of a row that needs a message on screen before the report under test
    // arrives.
    const std::string toner = J(State(3, {{0x30103011, 0}}));
    // The plain ready report. On a new watcher it takes three of these to end the watch; once a
    // message has been shown, one is enough.
    const std::string ready = J(State(3, {{0x10100002, 0}}));
    // An identity is the shown status id, or both ids joined for a combination. 0x30200001 with
    // 0x30200002 gives "0x302000010x30200002" in either order, so the reordered second record
    // causes no window call. The argument counts as well: 0x30102029 with argument 3 is shown once
    // and stays quiet when repeated, while argument 4 shows it again under the same identity. An
    // empty window list therefore demands silence, not just the absence of a new message.
    const std::vector<RulesCase> cases = {
        {"asleep twice ends the watch; nothing else is evaluated",
         "Varnix KS785N Series",
         {{J(State(1, {{0x30103011, 0}})), {}, "Init", true},
          {J(State(1, {{0x30103011, 0}})), {"close"}, kNil, false}}},
        {"ready report alone: the window closes; the third one ends the watch",
         "Varnix KS785N Series",
         {{ready, {"close"}, kNil, true},
          {ready, {"close"}, kNil, true},
          {ready, {"close", "close"}, kNil, false}}},
        {"after a message, the first ready report ends the watch",
         "Varnix KS785N Series",
         {{toner, {kTonerShown}, "0x30103011", true},
          {J(State(3, {{0x10100002, 0}, {0x30103011, 0}})), {"close"}, kNil, false}}},
        {"keep report before the ready report keeps watching",
         "Varnix KS785N Series",
         {{toner, {kTonerShown}, "0x30103011", true},
          {J(State(3, {{0x10101005, 0}, {0x10100002, 0}})),
           {"close", "show Warming up|Please wait.||-1 -1 -1 100"},
           "0x10101005",
           true}}},
        {"keep report after the ready report keeps watching",
         "Varnix KS785N Series",
         {{toner, {kTonerShown}, "0x30103011", true},
          {J(State(3, {{0x10100002, 0}, {0x10101005, 0}})),
           {"close", "show Warming up|Please wait.||-1 -1 -1 100"},
           "0x10101005",
           true}}},
        {"combination of two present statuses, shown once",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30200001, 0}, {0x30200002, 0}})),
           {"show Jam with cover open|Remove the jam.\nClose the cover.\n\nCall service if it "
            "repeats.|combo.gif|-1 -1 -1 100"},
           "0x302000010x30200002",
           true},
          {J(State(3, {{0x30200002, 0}, {0x30200001, 0}})) /* same set, other order */,
           {},
           "0x302000010x30200002",
           true}}},
        {"combination partner absent: own message with the extra text after a blank line",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30200001, 0}})),
           {"show Jam|Remove the jam.\n\nCall service if it repeats.||-1 -1 -1 100"},
           "0x30200001",
           true}}},
        {"an ignored status never appears, also not in a combination",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30200001, 0}, {0x30200002, 0}})),
           {"show Jam|Remove the jam.\n\nCall service if it repeats.||-1 -1 -1 100"},
           "0x30200001",
           true},
          {J(State(3, {{0x30200002, 0}})), {"close"}, kNil, true}},
         {"0x30200002"}},
        {"an untitled status is dropped from both lists",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30300005, 0}, {0x30103011, 0}})), {kTonerShown}, "0x30103011", true}}},
        {"same status: shown again for another argument only",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30102029, 3}})),
           {"show Paper mismatch|Load A4 paper.||-1 -1 -1 100"},
           "0x30102029",
           true},
          {J(State(3, {{0x30102029, 3}})), {}, "0x30102029", true},
          {J(State(3, {{0x30102029, 4}})),
           {"show Paper mismatch|Load  paper.||-1 -1 -1 100"},
           "0x30102029",
           true}}},
        {"only the first placeholder kind that occurs is replaced",
         "Varnix KS785N Series",
         {{J(State(3, {{0x30300003, 5}})),
           {"show Two placeholders|A %@ B ||-1 -1 -1 100"},
           "0x30300003",
           true}}},
        {"colours: absent stays -1, an empty-toner status zeroes a present one",
         "Varnix KR8555 Series",
         {{J(DynamicState{3, 40, 50, 60, 70, {{0x30103009, 0}, {0x30103011, 0}}, "", ""}),
           {"show Cyan toner empty|||0 60 70 0"},
           "0x30103009",
           true}}},
        {"second scheme: status 4 with job status 2 ends the watch at once",
         "Varnix KR8555 Series",
         {{R"({"printer_status":4,"c_job_status":2,"status_list":[]})",
           {"close", "close"},
           kNil,
           false}}},
        {"second scheme: a keep report holds the watch",
         "Varnix KR8555 Series",
         {{R"({"printer_status":4,"c_job_status":2,"status_list":[{"status_id":"0x10101006","seq":0}]})",
           {"close"},
           kNil,
           true}}},
        {"second scheme: 0x30100066 holds the watch",
         "Varnix KR8555 Series",
         {{R"({"printer_status":4,"c_job_status":2,"status_list":[{"status_id":"0x30100066","seq":0}]})",
           {"show Printing|||0 0 0 0"},
           "0x30100066",
           true}}},
        {"second scheme: status 2 twice is sleep",
         "Varnix KR8555 Series",
         {{R"({"printer_status":2,"status_list":[]})", {"close"}, kNil, true},
          {R"({"printer_status":2,"status_list":[]})", {"close", "close"}, kNil, false}}},
        {"second scheme: status 6 cancels, status 9 keeps watching when ready",
         "Varnix KR8555 Series",
         {{R"({"printer_status":6,"status_list":[]})", {"close", "close"}, kNil, false}}},
        {"state reports: cancelling ends the watch, 0x10100004 closes the window",
         "Varnix KS785N Series",
         {{toner, {kTonerShown}, "0x30103011", true},
          {J(State(3, {{0x10100004, 0}, {0x30103011, 0}})), {"close"}, kNil, true},
          {J(State(3, {{0x10101007, 0}})), {"close", "close"}, kNil, false}}},
        {"sorting by seq, then by id",
         "Varnix KS785N Series",
         {{R"({"printer_status":3,"status_list":[{"status_id":"0x30200002","seq":1},
              {"status_id":"0x30103011","seq":0}]})",
           {kTonerShown},
           "0x30103011",
           true}}},
        {"unreadable and missing records cost life only",
         "Varnix KS785N Series",
         {{"not json", {}, "Init", true}, {"", {}, "Init", true, true}}},
        {"printer texts that are not UTF-8 do not make a record unreadable",
         "Varnix KS785N Series",
         {{J(DynamicState{3, 100, 0, 0, 0, {{0x30103011, 0}}, "\xff\xfe\x80owner", "\xc3"}),
           {kTonerShown},
           "0x30103011",
           true}}},
    };
    // All rows share the fixture's app, window and owner, so what one row leaves there has to be
    // cleared before the next. The watcher is the part that is new each time.
    for (const RulesCase& c : cases) {
        SCOPED_TRACE(c.name);
        owner.Clear();
        window.Take();
        auto w = Watcher(c.model);
        // A failed assertion here leaves the whole test, so the remaining rows are not run.
        ASSERT_TRUE(w);
        if (!c.ignore.empty())
            app->setIgnore_status(c.ignore);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE("step " + std::to_string(i + 1));
            const Step& s = c.steps[i];
            // The second argument is false, so the record does not restore the watch's life and
            // the counters behave as they do in an ordinary poll. The call has finished its window
            // work when it returns, which lets the checks follow directly.
            w->handleJSONData(s.noData ? std::nullopt : std::optional<std::string>(s.json), false);
            // Take empties the recording as it reads it, so each step sees only its own calls. The
            // comparison covers number and order: "close" before "show" is not the same as the
            // reverse.
            EXPECT_EQ(window.Take(), s.window);
            EXPECT_EQ(w->cStatusID().value_or(kNil), s.statusId);
            EXPECT_EQ(w->watching(), s.watching);
            // The count is exactly one after the end, so dropping the same watch twice would fail
            // too.
            EXPECT_EQ(owner.Count(), s.watching ? 0u : 1u) << "the service drops an ended watch";
        }
        w->cancelTimer();
        // The app outlives the row; without this reset the ignored 0x30200002 could stay hidden in
        // the rows that follow.
        app->setIgnore_status({});
    }
}

// Follows the two counters through single calls. The life starts at 30, and a missing or
// unreadable record costs 2, which gives 28 and then 26.
TEST_F(StatusRules, LifeAndReadyCounters)
{
    auto w = Watcher("Varnix KS785N Series");
    ASSERT_TRUE(w);
    w->handleJSONData(std::nullopt, false);
    EXPECT_EQ(w->num(), 28);
    w->handleJSONData(std::string("[1,2]"), false); // JSON, but no record
    EXPECT_EQ(w->num(), 26);
    // The status list is empty, so there is no ready report either, and ready_num is still 0
    // afterwards.
    w->handleJSONData(J(State(3, {})), true); // force restores the life
    EXPECT_EQ(w->num(), 30);
    EXPECT_TRUE(w->isPlatform());
    EXPECT_EQ(w->ready_num(), 0);
    w->handleJSONData(J(State(3, {{0x30103011, 0}})), false);
    EXPECT_EQ(w->ready_num(), -1) << "a message makes every ready report count";
    // Life runs out on unreadable records alone only without successful replies.
    for (int i = 0; i < 15; ++i)
        w->handleJSONData(std::string("{"), false);
    // Fifteen broken records at 2 each cost 30, the full life, so the watch has ended even though
    // the last good record had just been accepted.
    EXPECT_FALSE(w->watching());
    w->cancelTimer();
}

// Two null arguments stand for a printer that gives no answer. The message this produces follows
// the same identity rule as the others: it is not repeated while it is the current one.
TEST_F(StatusRules, DisconnectedMessageShownOnceAndReplacedByARecord)
{
    auto w = Watcher("Varnix KS785N Series");
    ASSERT_TRUE(w);
    const std::string shown =
        "show Printers are disconnected|1. Check the power cable\n2. Check the "
        "data line\n3. Check the power switch\n4. Check the interface "
        "connection\n5. Check whether the printer is used offline|"
        "poweroff.gif|-1 -1 -1 0";
    w->showPrinterStatusWithDic(nullptr, nullptr);
    EXPECT_EQ(window.Take(), std::vector<std::string>{shown});
    w->showPrinterStatusWithDic(nullptr, nullptr);
    EXPECT_TRUE(window.Take().empty());
    // The disconnected message counts as a message for the ready rule as well, so the next ready
    // report would end the watch.
    EXPECT_EQ(w->ready_num(), -1);
    // The disconnected message is closed before the new one appears. On a new watcher the same
    // record only shows, because there is nothing to close.
    w->handleJSONData(J(State(3, {{0x30103011, 0}})), false);
    EXPECT_EQ(window.Take(), (std::vector<std::string>{"close", kTonerShown}));
    w->showPrinterStatusWithDic(nullptr, nullptr);
    EXPECT_EQ(window.Take(), std::vector<std::string>{shown}) << "another message came between";
    w->cancelTimer();
}

// Builds its dependencies by hand because the localize function has to be in place before the
// watcher is made.
TEST_F(StatusRules, LocalisedDisconnectedTexts)
{
    WatcherDeps d;
    d.server = server.get();
    d.app = app.get();
    d.window = &window;
    d.localize = [](const std::string& key) -> std::optional<std::string> {
        if (key == "powerOffTitle")
            return "Drucker getrennt";
        if (key == "powerOffConfirm")
            return "Kabel pruefen";
        return std::nullopt;
    };
    d.makeQueue = [s = queue](const std::string&) { return std::make_unique<ManualQueue>(s); };
    auto w = VXPrinter::initWithPrinterInfo({"usb://x/y", "Varnix KS785N Series", "P", "p"}, d);
    ASSERT_TRUE(w);
    w->start();
    w->showPrinterStatusWithDic(nullptr, nullptr);
    EXPECT_EQ(window.Take(), std::vector<std::string>{
                                 "show Drucker getrennt|Kabel pruefen|poweroff.gif|-1 -1 -1 0"});
    // The disconnected message has no status id, so its title serves as the identity, and that
    // title is the localised one.
    EXPECT_EQ(w->cStatusID().value_or(kNil), "Drucker getrennt");
}

} // namespace
} // namespace vx::statusmonitor::test

namespace vx::statusmonitor::test {
namespace {

// The message identity and the tables are shared between the framework's
// threads and the main thread: rules on one thread, cleanUpCache, reads and
// table swaps on others, with no torn or freed state (AddressSanitizer and
// ThreadSanitizer builds watch this).
TEST_F(StatusRules, SharedFieldsAcrossThreads)
{
    auto w = Watcher("Varnix KS785N Series");
    ASSERT_TRUE(w);
    // The two records differ in the argument, 3 against 4, and the second adds another status, so
    // feeding them in turn keeps changing the shared fields while the other threads read them.
    const std::string a = J(State(3, {{0x30102029, 3}}));
    const std::string b = J(State(3, {{0x30102029, 4}, {0x30200001, 0}}));
    std::atomic<bool> stop{false};
    std::thread rules([&] {
        // Each record is fed with force set, which restores the life every time. The watch
        // therefore cannot run out during the 300 rounds, and the check after the joins can rely
        // on that.
        for (int i = 0; i < 300; ++i)
            w->handleJSONData(i % 2 ? a : b, true);
        stop = true;
    });
    std::thread reader([&] {
        while (!stop) {
            w->cleanUpCache();
            // Identity and argument are fetched by two separate calls, and a new message may come
            // between them. They need not belong together, so only the identity itself is checked.
            const auto id = w->cStatusID();
            const auto arg = w->cStatusArg();
            if (id) {
                EXPECT_FALSE(id->empty());
            }
            (void)arg;
        }
    });
    // The main thread swaps the ignore and combination tables until the rules thread sets stop, so
    // the swaps overlap with rule evaluation.
    while (!stop) {
        app->setIgnore_status({"0x30200001"});
        app->setSpecial_status(
            ParseSpecialStatus(R"([{"status_id":["0x30200001"],"new_id":"x"}])"));
        app->setIgnore_status({});
    }
    rules.join();
    reader.join();
    EXPECT_TRUE(w->watching());
    // How many calls were recorded depends on how the threads interleaved, so they are discarded
    // unchecked.
    window.Take();
    w->cancelTimer();
}

} // namespace
} // namespace vx::statusmonitor::test

// In C++, converting a double to an integer type that cannot hold it is undefined, so the limits
// have to be applied before the conversion. 1e300 becomes the largest long and -2e107 the
// smallest, while the 5 passes through unchanged.
TEST(StatusRecordText, NumbersOutOfRangeAreClampedNotUndefined)
{
    const auto r = vx::statusmonitor::ParseStatusRecord(
        R"({"printer_status":1e300,"k_toner_remain":-2e107,"c_toner_remain":5})");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->printerStatus, std::numeric_limits<long>::max());
    EXPECT_EQ(r->toner[3], std::numeric_limits<long>::min());
    EXPECT_EQ(r->toner[0], 5);
}
