// The installing sequence without a display, against the simulated USB
// printer, its pauses on a fake clock: the way to success (states, the
// progress climbing a step every 0.2 s, the settle time, the close guard),
// a printer that never reports an address, the failures of the settings
// exchange, and cancelling at each stage.
#include "tools/mac_wifiConfig/ViewModels/installingmodel.h"

#include "tools/mac_wifiConfig/Manager/testsupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>

namespace vx::wifisetup {
namespace {

using printersim::AclReply;
using testing::Entry;
using State = VXInstallingViewModel::State;
using Outcome = VXInstallingViewModel::Outcome;

// Fixture that records each signal of the model for later comparison. Replies are scripted with
// Script(), Make() builds the model, and Start() needs that model, so it comes after Make().
class InstallingModelTest : public testing::SimPrinterFixture
{
protected:
    // A model over a manager with the given product configuration, its
    // signals recorded with the fake clock's time.
    VXInstallingViewModel& Make(const std::string& entries)
    {
        VXManager& m = MakeManager(entries);
        model = std::make_unique<VXInstallingViewModel>(&m, &timers);
        QObject::connect(model.get(), &VXInstallingViewModel::stateChanged, [this](State s) {
            // State and guard are stored in the same slot, so equal positions in the two lists
            // belong to the same change.
            states.push_back(s);
            guards.push_back(manager->closeEnable());
        });
        QObject::connect(model.get(), &VXInstallingViewModel::progressChanged,
                         [this](int p) { progress.emplace_back(clock.NowMs(), p); });
        QObject::connect(model.get(), &VXInstallingViewModel::finished, [this](Outcome o) {
            outcomes.push_back(o);
            finishedAt = clock.NowMs();
        });
        QObject::connect(model.get(), &VXInstallingViewModel::userMessage,
                         [this](int level, const QString& key) {
                             messages.emplace_back(level, key);
                             // True only if no finished has been recorded yet. A test that runs
                             // several cases has to clear outcomes before each one, or an earlier
                             // end would make this false.
                             messagedBeforeEnd = outcomes.empty();
                         });
        return *model;
    }
    void Start(const std::string& password = "secret12")
    {
        // Each start gets a fresh record, so an address found in it can only come from that start.
        record = UsbRecord();
        model->start(record, Network("HomeNet", password));
    }
    void Script(std::uint16_t cmd, std::uint16_t status, printersim::Bytes data = {})
    {
        AclReply r;
        r.status = status;
        r.data = std::move(data);
        printer->ScriptAcl(cmd, r);
    }
    static printersim::Bytes Address(const std::string& text)
    {
        printersim::Bytes b(text.begin(), text.end());
        b.resize(16, 0);
        return b;
    }
    std::vector<std::uint16_t> Commands() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& r : printer->Received())
            out.push_back(r.command);
        return out;
    }
    std::size_t Sent(std::uint16_t cmd) const
    {
        // Commands() returns a new vector on each call, so one copy is kept for both ends of the
        // range.
        const auto c = Commands();
        return std::size_t(std::count(c.begin(), c.end(), cmd));
    }
    std::size_t TimerStarts(std::int64_t ms) const
    {
        // Counts starts by their interval, over everything this source has recorded. Tests with
        // several cases take the difference to an earlier count.
        const auto s = timers.starts();
        return std::size_t(std::count_if(
            s.begin(), s.end(), [ms](const auto& start) { return start.intervalMs == ms; }));
    }
    bool Ended() const { return !outcomes.empty(); }

    std::unique_ptr<VXInstallingViewModel> model;
    std::shared_ptr<VXPrinter> record;
    std::vector<State> states;
    std::vector<std::int64_t> guards; // the close guard at each state change
    std::vector<std::pair<std::uint64_t, int>> progress;
    std::vector<Outcome> outcomes;
    std::uint64_t finishedAt = 0;
    std::vector<std::pair<int, QString>> messages;
    bool messagedBeforeEnd = false;
};

TEST_F(InstallingModelTest, SuccessClimbsThenReportsTheAddress)
{
    // Status 1 accepts the settings, and the first address query already gets a valid answer, so
    // no retry pause occurs.
    Script(0xFF80, 1);
    Script(0xFF0F, 1, Address("192.168.1.20"));
    VXInstallingViewModel& m = Make(Entry("KS785N", 1));
    const std::uint64_t t0 = clock.NowMs();
    const auto realStart = std::chrono::steady_clock::now();
    Start();
    // Still Waking, because the step after the wake-up is queued and needs a turn of the event
    // loop.
    EXPECT_EQ(m.state(), State::Waking);
    ASSERT_TRUE(Pump([&] { return Ended(); }));
    const auto realMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - realStart)
                            .count();

    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Success});
    // Checking is absent and 0xFF81 is missing from the commands below: with this entry the
    // sequence goes straight to the settings.
    EXPECT_EQ(states, (std::vector<State>{State::Waking, State::Sending, State::Polling,
                                          State::Succeeded}));
    // In step with the states above: 0 while waking, 2 while sending and polling, 1 at success.
    EXPECT_EQ(guards, (std::vector<std::int64_t>{0, 2, 2, 1})) << "busy from the path choice on";
    EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF80, 0xFF0F}));
    EXPECT_EQ(record->ip, "192.168.1.20");
    EXPECT_EQ(m.outcome(), Outcome::Success);
    EXPECT_EQ(m.progress(), 100);
    EXPECT_FALSE(m.progressRunning());
    EXPECT_EQ(timers.activeTimers(), 0u);

    // The settle time: the accepted reply starts it; success comes no earlier.
    ASSERT_EQ(TimerStarts(kSettingsSettleMs), 1u);
    // Exactly one such start was asserted above, so the loop finds the moment the accepted reply
    // came in.
    std::uint64_t replyAt = 0;
    for (const auto& s : timers.starts())
        if (s.intervalMs == kSettingsSettleMs)
            replyAt = s.atMs;
    EXPECT_GE(finishedAt - replyAt, std::uint64_t(kSettingsSettleMs));
    // Five seconds and more went by on the fake clock, far less in reality.
    EXPECT_GE(finishedAt - t0, std::uint64_t(kSettingsSettleMs));
    EXPECT_LT(realMs, std::int64_t(finishedAt - t0)) << "no wait was slept out";

    // The bar: one step every 0.2 s from 0 (the first at once), then 100;
    // the settle time alone holds 24 steps and more.
    ASSERT_GE(progress.size(), 25u);
    // The last entry is left out because it is the jump to 100. Entry 0 holds 1, not 0: the bar
    // already stood at 0, and an unchanged value sends no signal.
    for (std::size_t i = 0; i + 1 < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, int(i) + 1);
        // The first entry has no predecessor to measure from.
        if (i > 0) {
            EXPECT_EQ(progress[i].first - progress[i - 1].first,
                      std::uint64_t(VXInstallingViewModel::kProgressTickMs));
        }
    }
    EXPECT_EQ(progress.back().second, 100);
    // Shows that the 100 came from the successful end and not from the bar climbing there by
    // itself.
    EXPECT_LT(progress[progress.size() - 2].second, 100) << "jumps to 100 on success";
}

TEST_F(InstallingModelTest, APrinterThatNeverReportsAnAddress)
{
    // Three answers without a usable address: a refused query, a reply one byte short of 16, and a
    // full 16 bytes whose text is no address. Each must lead to the same retries and the same end.
    struct Case
    {
        const char* name;
        std::uint16_t status;
        printersim::Bytes data;
    } cases[] = {
        {"no data", 0, {}},
        {"fewer than 16 bytes", 1, printersim::Bytes(15, 0)},
        {"no valid address", 1, Address("no address")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh printer takes the old one's place on the bus. Its list of received commands
        // starts empty, so the exact counts below belong to this case alone.
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Unplug(0x14100000);
        bus.Plug(printer->Device());
        states.clear();
        outcomes.clear();
        Script(0xFF80, 1);
        Script(0xFF0F, c.status, c.data);
        VXInstallingViewModel& m = Make(Entry("KS785N", 1));
        // The timer source keeps its records across the cases, so only the growth from here on is
        // compared.
        const std::size_t startsBefore = TimerStarts(VXInstallingViewModel::kRetryPauseMs);
        const std::uint64_t t0 = clock.NowMs();
        // The failure screen comes a turn after the step that ended the
        // sequence.
        bool finishedWithTheState = false;
        // Looks at the moment of the Failed state: finished must not have been recorded by then,
        // since closeTimer() queues it.
        QObject::connect(&m, &VXInstallingViewModel::stateChanged, [&](State s) {
            if (s == State::Failed)
                finishedWithTheState = !outcomes.empty();
        });
        Start();
        ASSERT_TRUE(Pump([&] { return Ended(); }));
        EXPECT_FALSE(finishedWithTheState);
        EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::NoAddress});
        EXPECT_EQ(states.back(), State::Failed);
        EXPECT_EQ(Sent(0xFF0F), 7u);
        // Numbered from 0, so the seventh query is 6. The call with 7 that ends the sequence
        // leaves the number alone.
        EXPECT_EQ(m.attempt(), 6);
        EXPECT_EQ(TimerStarts(VXInstallingViewModel::kRetryPauseMs) - startsBefore, 7u)
            << "each failed query is followed by a 2-second pause";
        // The settle time plus 7 * 2000 = 14000 ms of pauses. The last pause counts too, as the
        // limit is noticed only after it.
        EXPECT_GE(finishedAt - t0, std::uint64_t(kSettingsSettleMs + 7 * 2000));
        EXPECT_EQ(manager->closeEnable(), 0) << "closing asks again";
        EXPECT_EQ(m.progress(), 100);
        EXPECT_FALSE(m.progressRunning());
        EXPECT_NE(LogText().find("Too many times"), std::string::npos);
        // Nothing more afterwards.
        timers.advance(60000);
        // Time for thirty more pauses has gone by; the turns here would deliver a query or a
        // second end if one were still waiting.
        Drain(30);
        EXPECT_EQ(Sent(0xFF0F), 7u);
        EXPECT_EQ(outcomes.size(), 1u);
        // The model goes before the next Make() sets up a manager, because a manager must outlive
        // its model. The extra slot above also refers to locals of this round.
        model.reset();
    }
}

TEST_F(InstallingModelTest, SendFailures)
{
    struct Case
    {
        const char* name;
        bool plugged;
        // Without a value no reply to 0xFF80 is scripted, since these cases never get that far
        // with the printer.
        std::optional<std::uint16_t> settingsStatus;
        std::string password;
        Outcome outcome;
        // What the printer itself must have received. Unplugged it sees nothing, not even the
        // wake-up, yet the sequence runs on to the settings and fails there.
        std::vector<std::uint16_t> commands;
        bool message;
    } cases[] = {
        {"the printer refuses the settings",
         true,
         0,
         "secret12",
         Outcome::ConfigRefused,
         {0xFF21, 0xFF80},
         false},
        {"the printer gives no reply (framework error 31)",
         false,
         std::nullopt,
         "secret12",
         Outcome::SettingsFailed,
         {},
         false},
        {"a password over 31 bytes is never sent",
         true,
         std::nullopt,
         std::string(32, 'k'),
         Outcome::ConfigRefused,
         {0xFF21},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Unplug(0x14100000);
        if (c.plugged)
            bus.Plug(printer->Device());
        if (c.settingsStatus)
            Script(0xFF80, *c.settingsStatus);
        // Also needed for messagedBeforeEnd, which looks at whether outcomes is empty.
        outcomes.clear();
        messages.clear();
        VXInstallingViewModel& m = Make(Entry("KS785N", 1));
        Start(c.password);
        ASSERT_TRUE(Pump([&] { return Ended(); }));
        EXPECT_EQ(outcomes, std::vector<Outcome>{c.outcome});
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_EQ(manager->closeEnable(), 0);
        // These ends go through closeTimer(), which fills the bar although the settings failed.
        EXPECT_EQ(m.progress(), 100);
        EXPECT_FALSE(m.progressRunning());
        // Only accepted settings start the settle time, and no case here has them accepted, so the
        // plain count can be compared with zero.
        EXPECT_EQ(TimerStarts(kSettingsSettleMs), 0u);
        if (c.message) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].first, foundation::kLogWarning);
            EXPECT_EQ(messages[0].second,
                      QString::fromUtf8("密码过长：打印机最多接受31个字节（UTF-8）的密码。"));
            EXPECT_TRUE(messagedBeforeEnd) << "the reason is there when the screen changes";
            // The password must not turn up in the log, even when it is the reason for the
            // failure.
            EXPECT_EQ(LogText().find(c.password), std::string::npos);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        model.reset();
    }
}

TEST_F(InstallingModelTest, CancelStopsTheSequenceAtEachStage)
{
    // The points at which cancel() is called. Each leaves something different pending: the
    // wake-up's answer, the manager's settle time, or the model's own retry timer.
    enum Stage
    {
        Waking,   // at once after the start
        Settling, // the settings were accepted, their settle time runs
        Pausing,  // a query found no address, the pause before the next runs
    };
    struct Case
    {
        const char* name;
        Stage stage;
        std::vector<std::uint16_t> commands;
    } cases[] = {
        {"while waking", Waking, {0xFF21}},
        {"while the settings settle", Settling, {0xFF21, 0xFF80}},
        {"in the pause after a failed query", Pausing, {0xFF21, 0xFF80, 0xFF0F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Unplug(0x14100000);
        bus.Plug(printer->Device());
        Script(0xFF80, 1);
        // Status 0 makes the first query fail, which brings the sequence into the pause the last
        // case needs.
        Script(0xFF0F, 0); // no address yet
        states.clear();
        outcomes.clear();
        VXInstallingViewModel& m = Make(Entry("KS785N", 1));
        // Both counts are taken before the start, so the pumps below stop at the first new timer
        // of this case and not at one left from an earlier case.
        const std::size_t settles = TimerStarts(kSettingsSettleMs);
        const std::size_t pauses = TimerStarts(VXInstallingViewModel::kRetryPauseMs);
        Start();
        // The progress ticks come before any pause ends, so the pump stops
        // before the stage is over.
        if (c.stage == Settling) {
            ASSERT_TRUE(Pump([&] { return TimerStarts(kSettingsSettleMs) > settles; }));
        } else if (c.stage == Pausing) {
            ASSERT_TRUE(
                Pump([&] { return TimerStarts(VXInstallingViewModel::kRetryPauseMs) > pauses; }));
        }
        // For the Waking case no event loop turn has run since Start(). The wake-up is already out
        // and still counts as sent, but nothing may follow it.
        m.cancel();
        EXPECT_EQ(m.state(), State::Cancelled);
        EXPECT_EQ(manager->closeEnable(), 0) << "closing asks again";
        EXPECT_FALSE(m.progressRunning());
        const int bar = m.progress();

        // The printer now has an address, and a minute goes by: nothing more
        // is sent, no screen is asked for, the bar stays.
        Script(0xFF0F, 1, Address("10.0.0.9"));
        // Turns are run both before and after the clock moves: first for answers already under
        // way, then for whatever the elapsed minute could have set off.
        Drain(30);
        timers.advance(60000);
        Drain(30);
        EXPECT_EQ(Commands(), c.commands);
        EXPECT_TRUE(outcomes.empty());
        EXPECT_EQ(states.back(), State::Cancelled);
        EXPECT_EQ(m.progress(), bar);
        // The address scripted above would appear here if a query of the cancelled sequence still
        // went out.
        EXPECT_TRUE(record->ip.empty());

        // Cancelling again changes nothing.
        states.clear();
        // cancel() returns at once when nothing runs, so not even a second Cancelled is signalled.
        m.cancel();
        EXPECT_TRUE(states.empty());

        // A new start runs a whole sequence of its own; a finished one is
        // not cancelled.
        Start();
        ASSERT_TRUE(Pump([&] { return Ended(); }));
        // The list was empty until here, so a single Success also shows that the cancelled
        // sequence added no end of its own.
        EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Success});
        EXPECT_EQ(record->ip, "10.0.0.9");
        m.cancel();
        EXPECT_EQ(m.state(), State::Succeeded);
        // Still the value that success set. A cancel that took effect would have put it back to 0.
        EXPECT_EQ(manager->closeEnable(), 1);
        model.reset();
    }
}

TEST_F(InstallingModelTest, ANewStartDropsTheRunningSequence)
{
    Script(0xFF80, 1);
    Script(0xFF0F, 1, Address("192.168.1.30"));
    VXInstallingViewModel& m = Make(Entry("KS785N", 1));
    Start();
    // Waits until the first sequence has its settings accepted, so that its answer is still to
    // come when the second start is made.
    ASSERT_TRUE(Pump([&] { return TimerStarts(kSettingsSettleMs) == 1; }));
    // Raises the sequence number without a cancel() before it; the first sequence's pending answer
    // now carries an old number.
    Start(); // the screen appeared again
    ASSERT_TRUE(Pump([&] { return Ended(); }));
    Drain(30);
    // Lets a minute pass, so that anything left over from the first sequence has its chance to
    // show.
    timers.advance(60000);
    Drain(30);
    EXPECT_EQ(outcomes, std::vector<Outcome>{Outcome::Success}) << "one end only";
    // Two wake-ups and two settings, but a single 0xFF0F: the accepted answer of the first
    // sequence was dropped before it could start a query.
    EXPECT_EQ(Commands(), (std::vector<std::uint16_t>{0xFF21, 0xFF80, 0xFF21, 0xFF80, 0xFF0F}))
        << "the first settle time asks for no address";
    EXPECT_EQ(m.state(), State::Succeeded);
}

} // namespace
} // namespace vx::wifisetup
