// The application delegate: the stored ignore level at launch, the settings
// notification, the test channel, and notes from other users.
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_statusmonitor/appdelegate.h"
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"

#include "platform/notify/distributed.h"
#include "platform/usb/usbsim.h"

#include <QSettings>

#include <cjson/cJSON.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <filesystem>

namespace vx::statusmonitor::test {
namespace {

// A 32-character key and a 16-character IV, which the test of rejected messages alters one
// character each.
const TestChannelKey kKey{"0123456789abcdef0123456789abcdef", "fedcba9876543210"};

// Builds a delegate over a real app and server, with a recording window and a simulated bus. Tasks
// meant for the main thread are only collected, so a test decides when they run, and log lines are
// kept for searching.
class Delegate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        foundation::testing::UiApp();
        // Level 1 has two entries and level 2 has one, so the resulting ignore list shows which
        // files were taken: 3 gives all three entries, 1 just the first two.
        WriteText(tree.series / "Other/ignore_status_level_1.cfg", "L1a\nL1b");
        WriteText(tree.series / "Other/ignore_status_level_2.cfg", "L2");
        app = std::make_unique<VXApp>(tree.AppInfo(), LogFn{});
        // Fixed inputs keep the displayed texts English whatever language the machine uses.
        app->setLanguageInputs([] { return LanguageInputs{{"en.lproj"}, {"en"}, "en"}; });
        roziz::ServerConfig c;
        c.modulePath = tree.modelDir.string();
        c.cfgPath = (tree.modelDir / "product.cfg").string();
        c.bus = &bus;
        server = std::make_unique<roziz::Server>(std::move(c));
        // An INI file in the test tree stands in for the user's own defaults, which stay
        // untouched.
        settings = std::make_unique<QSettings>(
            QString::fromStdString((tree.root / "defaults.ini").string()), QSettings::IniFormat);
    }
    void TearDown() override
    {
        // The delegate must go first. It is declared before the mutexes and the log vector, so
        // plain member destruction would remove those while its observer could still call the
        // lambdas that use them.
        delegate.reset();
        ::unsetenv("VX_NOTIFY_DIR");
    }

    // Leaves the service null, so launching skips startMonitor and no queue is polled. Passing
    // nullopt as the key turns the test channel off.
    void MakeDelegate(std::optional<TestChannelKey> key = kKey)
    {
        AppDelegate::Deps d;
        d.app = app.get();
        d.defaults = settings.get();
        d.watcherDeps.server = server.get();
        d.watcherDeps.app = app.get();
        d.watcherDeps.window = &window;
        d.testKey = key;
        d.ownUid = ::getuid();
        // May be called on the observer's thread, hence the lock and the wake-up. The delay is
        // ignored, as the delegate posts with 0.
        d.postMain = [this](std::uint64_t, std::function<void()> task) {
            std::lock_guard<std::mutex> lock(mainMutex);
            mainTasks.push_back(std::move(task));
            mainCv.notify_all();
        };
        d.log = [this](LogLevel level, std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            // Warnings get "W " and all other levels, errors included, get "I "; the expectations
            // below rely on these prefixes.
            logLines.push_back((level == LogLevel::Warning ? "W " : "I ") + std::string(line));
        };
        delegate = std::make_unique<AppDelegate>(d);
    }

    // Carries this process's own uid. Tests that hand it straight to a handler bypass the observer
    // and its uid check.
    notify::DistributedNote Settings(const std::string& json)
    {
        return {kSettingsNotification, json, ::getuid(), ::getpid()};
    }
    notify::DistributedNote Test(const std::string& object)
    {
        return {kTestNotification, object, ::getuid(), ::getpid()};
    }
    // Matches any part of a line, under the lock because the observer's thread may be logging at
    // the same time.
    bool Logged(const std::string& part)
    {
        std::lock_guard<std::mutex> lock(logMutex);
        for (const auto& l : logLines)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
    // Takes the server's JSON for a fixed printer state and adds device_name unless the argument
    // is empty, which gives the record without a name.
    std::string Record(const std::string& deviceName)
    {
        const std::string json =
            ModuleJson(*server, printersim::DynamicState{3, 0, 0, 0, 0, {{0x30103011, 0}}, "", ""});
        cJSON* obj = cJSON_Parse(json.c_str());
        if (!deviceName.empty())
            cJSON_AddStringToObject(obj, "device_name", deviceName.c_str());
        char* text = cJSON_PrintUnformatted(obj);
        std::string out(text);
        // The printed text and the object tree are separate allocations; the text is copied into
        // the string before both are released.
        cJSON_free(text);
        cJSON_Delete(obj);
        return out;
    }

    MonitorTree tree;
    RecordingWindow window;
    usb::SimBus bus;
    std::unique_ptr<VXApp> app;
    std::unique_ptr<roziz::Server> server;
    std::unique_ptr<QSettings> settings;
    std::unique_ptr<AppDelegate> delegate;
    std::mutex mainMutex;
    std::condition_variable mainCv;
    std::vector<std::function<void()>> mainTasks;
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

// The level must be applied before the lists are built for both checks to hold; the reverse order
// would leave the lists at the old level.
TEST_F(Delegate, StoredLevelAppliesAtLaunch)
{
    settings->setValue("PureMode", 3);
    MakeDelegate();
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(app->pureMode(), 3);
    EXPECT_EQ(*app->ignore_status(), (IgnoreList{"L1a", "L1b", "L2"}));
}

TEST_F(Delegate, SettingsNotification)
{
    MakeDelegate();
    delegate->statusMonitorNotification(nullptr);
    EXPECT_TRUE(Logged("W 状态监视器通知失败 notification 为 nil"));

    // Another series, even by letter case only: nothing changes.
    delegate->statusMonitorNotification(std::make_unique<notify::DistributedNote>(
                                            Settings(R"({"SeriesName":"qd7176","PureMode":1})"))
                                            .get());
    EXPECT_EQ(app->pureMode(), 0);
    EXPECT_FALSE(settings->contains("PureMode"));
    EXPECT_TRUE(Logged("notification_seriesName : qd7176， app_seriesName : QD7176"));

    // A text holding 3 sets level 3 as the number would.
    auto note = Settings(R"({"SeriesName":"QD7176","PureMode":"3","Other":1})");
    delegate->statusMonitorNotification(&note);
    EXPECT_EQ(app->pureMode(), 3);
    // The text form survives in the settings because the received value is stored, not the
    // converted level.
    EXPECT_EQ(settings->value("PureMode").toString(), "3");
    EXPECT_EQ(*app->ignore_status(), (IgnoreList{"L1a", "L1b", "L2"}));
    note = Settings(R"({"SeriesName":"QD7176","PureMode":1})");
    delegate->statusMonitorNotification(&note);
    EXPECT_EQ(app->pureMode(), 1);
    EXPECT_EQ(settings->value("PureMode").toInt(), 1);
    // L2 is gone again: lowering the level from 3 to 1 rebuilds the list instead of adding to it.
    EXPECT_EQ(*app->ignore_status(), (IgnoreList{"L1a", "L1b"}));

    // Without PureMode: nothing stored, the defaults still logged.
    {
        // The previous note already logged the same defaults line, so without clearing, the check
        // below would pass even if this note logged nothing.
        std::lock_guard<std::mutex> lock(logMutex);
        logLines.clear();
    }
    note = Settings(R"({"SeriesName":"QD7176"})");
    delegate->statusMonitorNotification(&note);
    EXPECT_EQ(app->pureMode(), 1);
    EXPECT_TRUE(Logged("W 状态监视器设置（NSUserDefaults）: { PureMode = 1; }"));

    note = Settings("{not json");
    delegate->statusMonitorNotification(&note);
    EXPECT_TRUE(Logged("W 状态监视器通知，参数解析失败 : "));
    // An absent object is a different case from unparsable text and has its own warning, issued
    // before any parsing.
    note.object.reset();
    delegate->statusMonitorNotification(&note);
    EXPECT_TRUE(Logged("W 状态监视器通知未携带参数？暂时不支持。"));
    EXPECT_EQ(app->pureMode(), 1);
}

TEST_F(Delegate, TestChannelShowsTheStatus)
{
    MakeDelegate();
    delegate->showStatus(Test(EncryptTestMessage(Record("KS785N"), kKey)));
    auto first = delegate->tmpPrinter();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->printerName(), "KS785N（状态监视器测试工具）");
    EXPECT_EQ(first->PPDName(), "状态监视器测试工具");
    EXPECT_FALSE(first->watching()) << "the test watcher polls nothing";
    // Taking the calls here empties the record, so the checks further down see only calls made
    // after this point.
    const auto calls = window.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "show Toner empty|Replace the toner cartridge.|toner.gif|-1 -1 -1 0");
    EXPECT_EQ(window.last.printerName, "KS785N（状态监视器测试工具）");

    // Another key, plaintext that is no JSON object, no device name, no
    // object: nothing shown, the previous test watcher stays.
    TestChannelKey other = kKey;
    other.iv[0] = 'X';
    other.key[1] = 'Y';
    for (const std::string& bad :
         {EncryptTestMessage(Record("KS785N"), other), EncryptTestMessage("[1,2]", kKey),
          EncryptTestMessage("not json", kKey), EncryptTestMessage(Record(""), kKey),
          std::string("!!!")}) {
        delegate->showStatus(Test(bad));
        // The same pointer, not merely a non-null one: each bad message has to return before the
        // old watcher is reset.
        EXPECT_EQ(delegate->tmpPrinter(), first);
        EXPECT_TRUE(window.Take().empty());
    }
    // A model outside the series: the old watcher goes, none is made.
    delegate->showStatus(Test(EncryptTestMessage(Record("OTHER1"), kKey)));
    // The model is judged when the new watcher is made, after the old one was released, so a
    // refusal leaves none.
    EXPECT_FALSE(delegate->tmpPrinter());
    EXPECT_TRUE(window.Take().empty());
}

TEST_F(Delegate, TestChannelIsOffWithoutItsSetting)
{
    // Without a key showStatus returns before decrypting, so even a well-formed message has no
    // effect.
    MakeDelegate(std::nullopt);
    delegate->showStatus(Test(EncryptTestMessage(Record("KS785N"), kKey)));
    EXPECT_FALSE(delegate->tmpPrinter());
    EXPECT_TRUE(window.Take().empty());
}

TEST_F(Delegate, NotesOfOtherUsersAreDropped)
{
    // Only root can switch the child process to another user id.
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to post as another user";
    const auto dir = tree.root / "notify";
    std::filesystem::create_directories(dir);
    // Open to everyone, because the child has given up root by the time it posts.
    std::filesystem::permissions(dir, std::filesystem::perms::all);
    ::setenv("VX_NOTIFY_DIR", dir.c_str(), 1);
    MakeDelegate();
    // The observer has to be running before the search below, which looks for the socket it
    // created.
    delegate->applicationDidFinishLaunching();
    const std::string message = EncryptTestMessage(Record("KS785N"), kKey);
    const std::string settingsText = R"({"SeriesName":"QD7176","PureMode":2})";

    // Another user's posts go to that user's own observers, never to ours;
    // a datagram sent straight at our socket (opened while it could still
    // reach it) carries the sender's id and is dropped.
    std::string socketPath;
    // Keeps the last entry listed, which relies on our observer's socket being the one entry in
    // this new directory.
    for (const auto& e : std::filesystem::directory_iterator(notify::UserRuntimeDir()))
        socketPath = e.path().string();
    ASSERT_FALSE(socketPath.empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int s = ::socket(AF_UNIX, SOCK_DGRAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", socketPath.c_str());
        // The order matters: connect while still root, then drop the group, then the user. After
        // setuid the process would no longer be allowed to change its group.
        if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int a = notify::PostDistributed(kTestNotification, message);
        const int b = notify::PostDistributed(kSettingsNotification, settingsText);
        // Builds the datagram by hand: the name, a NUL byte, the character 1, then the settings
        // text. Adding '\0' as a char keeps the NUL, which a string literal would lose.
        const std::string direct = std::string(kSettingsNotification) + '\0' + '1' + settingsText;
        const bool sent = ::send(s, direct.data(), direct.size(), 0) == ssize_t(direct.size());
        ::_exit(a == 0 && b == 0 && sent ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit code 2 means the connection or the change of user failed, 1 that a post or the send
    // failed. Either would make the checks below meaningless, so the test stops here.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The note arrives on the observer's thread, so the log is polled every 5 ms for at most 500
    // rounds, about 2.5 seconds.
    for (int i = 0;
         i < 500 && !Logged("拒绝其他用户发来的通知：" + std::string(kSettingsNotification)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(Logged("uid:65534"));
    // The test note was posted only the regular way, never sent at our socket, so not even a
    // refusal may be logged for it.
    EXPECT_FALSE(Logged("拒绝其他用户发来的通知：" + std::string(kTestNotification)));
    {
        std::lock_guard<std::mutex> lock(mainMutex);
        EXPECT_TRUE(mainTasks.empty()) << "nothing reached the main thread";
    }

    // The same notes from our own user are handled on the main thread.
    ASSERT_EQ(notify::PostDistributed(kSettingsNotification, settingsText), 0);
    ASSERT_EQ(notify::PostDistributed(kTestNotification, message), 0);
    {
        std::unique_lock<std::mutex> lock(mainMutex);
        // Waits for both tasks, one per note, so the loop below cannot start with the second still
        // on its way.
        ASSERT_TRUE(
            mainCv.wait_for(lock, std::chrono::seconds(5), [&] { return mainTasks.size() == 2; }));
    }
    // The test's thread plays the main thread here. Running the collected tasks is what changes
    // the level and makes the watcher.
    for (auto& t : mainTasks)
        t();
    EXPECT_EQ(app->pureMode(), 2);
    EXPECT_TRUE(delegate->tmpPrinter());
}

} // namespace
} // namespace vx::statusmonitor::test
