// The Wi-Fi list model without a display: the password and name rules as one
// table, the list built from a scan (the computer's own network first with
// its saved password), the busy tests (model keys, lock files, a planted
// FIFO) and the location checker's states.
#include "tools/mac_wifiConfig/ViewModels/wifilistmodel.h"

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/mac_wifiConfig/Manager/testsupport.h"

#include <QCoreApplication>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace vx::wifisetup {
namespace {

// The count is of copies, not bytes: Repeat("中", 11) is 11 characters but 33 UTF-8 bytes, which is
// what the name-length checks rely on. With n 0 the result is empty.
QString Repeat(const char* utf8, int n)
{
    QString s;
    for (int i = 0; i < n; ++i)
        s += QString::fromUtf8(utf8);
    return s;
}

// Checks the password rules in two separate tables, because isLegalPwd judges the length against
// the mode while isVailePassword judges the characters. CanGoNext is then tried with one half of
// its condition held good at a time.
TEST(PasswordRules, EveryModeLengthAndCharacter)
{
    struct Case
    {
        quint64 mode;
        QString password;
        bool legal;
    };
    const QString p7 = Repeat("a", 7), p8 = Repeat("a", 8), p64 = Repeat("a", 64),
                  p65 = Repeat("a", 65);
    // The rows sit on the edges of each range: mode 0 takes 0 to 64, modes 1 and 13 take the empty
    // password but refuse the longer ones tried, mode 2 needs at least one character, and mode 14
    // at least eight. Mode 99 has no range of its own here and still takes 64.
    std::vector<Case> cases = {
        {0, "", true},   {0, p64, true},  {0, p65, false}, {1, "", true},   {1, "x", false},
        {13, "", true},  {13, p8, false}, {2, "", false},  {2, "x", true},  {2, p64, true},
        {2, p65, false}, {14, p8, true},  {14, p7, false}, {99, p64, true},
    };
    // These ten modes share one range, 8 to 64, so both edges are tried from each side: 7 and 65
    // fail, 8 and 64 pass. The rows join the same vector, so one loop checks them all.
    for (quint64 mode : {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}) {
        cases.push_back({mode, p7, false});
        cases.push_back({mode, p8, true});
        cases.push_back({mode, p64, true});
        cases.push_back({mode, p65, false});
    }
    for (const Case& c : cases)
        EXPECT_EQ(VXWiFiListViewModel::isLegalPwd(c.password, c.mode), c.legal)
            << "mode " << c.mode << " length " << c.password.size();

    // The character pattern, matched by character: "€" is one character of
    // three UTF-8 bytes, so 64 of them (192 bytes) still pass.
    struct Pattern
    {
        QString text;
        bool ok;
    } patterns[] = {
        {"", true},
        {QString::fromUtf8(" !~Azaz09"), true},
        {QString::fromUtf8("¥€£•"), true},
        {Repeat("€", 64), true},
        {Repeat("€", 65), false},
        {QString::fromUtf8("caf\xC3\xA9"), false}, // e with an acute accent
        {QStringLiteral("tab\there"), false},
        {QString::fromUtf8("中文"), false},
        {QString::fromUtf8("\xF0\x9F\x98\x80"), false}, // outside the BMP
    };
    for (const Pattern& p : patterns)
        EXPECT_EQ(VXWiFiListViewModel::isVailePassword(p.text), p.ok) << p.text.toStdString();

    // A count beyond the end must give back the whole text: 10 units are asked of a text of 3.
    EXPECT_EQ(VXWiFiListViewModel::subString(QStringLiteral("abc"), 10), "abc");
    EXPECT_EQ(VXWiFiListViewModel::subString(QStringLiteral("abcdef"), 4), "abcd");
    EXPECT_EQ(VXWiFiListViewModel::maxLengthBy(7), 64);

    // Next: a name of at most 32 UTF-8 bytes.
    EXPECT_TRUE(VXWiFiListViewModel::CanGoNext(Repeat("中", 10), "", 0));  // 30 bytes
    // Eleven characters would pass a limit of 32 characters; the refusal shows that the limit is
    // on encoded bytes.
    EXPECT_FALSE(VXWiFiListViewModel::CanGoNext(Repeat("中", 11), "", 0)); // 33 bytes
    EXPECT_FALSE(VXWiFiListViewModel::CanGoNext(Repeat("中", 12), "", 0)); // 36 bytes
    // Mode 0 takes the empty password, so the refusal can only come from the name, which has
    // characters but is blank.
    EXPECT_FALSE(VXWiFiListViewModel::CanGoNext(QStringLiteral("   "), "", 0));
    // Here the name is good and the password decides: mode 7 refuses seven characters and, in the
    // next check, takes eight.
    EXPECT_FALSE(VXWiFiListViewModel::CanGoNext(QStringLiteral("Net"), p7, 7));
    EXPECT_TRUE(VXWiFiListViewModel::CanGoNext(QStringLiteral("Net"), p8, 7));
}

// Gives each test its own VXApp and log sink, and a Qt application for the event loop that
// delivers scan results. The tests set the computer's own network through the app's selectedSSID
// and selectedPassword, and read the model's warnings from the sink.
class ModelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QCoreApplication keeps a reference to argc and uses argv for its whole life, so both
        // must outlive this call. The application is made once and reused by later tests, as Qt
        // allows a single instance per process.
        static int argc = 1;
        static char name[] = "modeltest";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            new QCoreApplication(argc, argv);
        foundation::VXApp::Env env;
        env.resourceRoot = QStringLiteral(":/none");
        app = std::make_unique<foundation::VXApp>(env);
        sink = std::make_shared<foundation::MemoryLogSink>();
        // The logger is shared by the process, so TearDown removes the sinks; otherwise a later
        // test's lines would go on reaching this one.
        foundation::Logger::Shared().AddSink(sink);
    }
    void TearDown() override { foundation::Logger::Shared().RemoveAllSinks(); }

    // Quality falls by one per entry from 90, so it also records the scan position: the fourth
    // entry has 87. This tells two entries with the same name apart.
    std::vector<wlan::Network> Scan(std::initializer_list<const char*> names)
    {
        std::vector<wlan::Network> out;
        int q = 90;
        for (const char* n : names)
            out.push_back({n, "", wlan::kModeWpa2Personal, q--});
        return out;
    }
    // A star marks a record that carries a password. The value itself is not compared, so a check
    // on the star shows only that one was filled in.
    std::vector<std::string> Names(const VXWiFiListViewModel& m)
    {
        std::vector<std::string> out;
        for (const auto& w : m.list_WIFI())
            out.push_back(w->ssid + (w->password.empty() ? "" : "*"));
        return out;
    }
    int Count(const QString& text)
    {
        int n = 0;
        // The comparison adds 1 for an exact match and 0 otherwise; a line that merely contains
        // the text does not count.
        for (const QString& t : sink->Texts())
            n += t == text;
        return n;
    }

    std::unique_ptr<foundation::VXApp> app;
    std::shared_ptr<foundation::MemoryLogSink> sink;
};

TEST_F(ModelTest, OwnNetworkFirstWithItsSavedPassword)
{
    app->selectedSSID = QStringLiteral("Home");
    app->selectedPassword = QStringLiteral("saved-pw");
    VXWiFiListViewModel m(nullptr, app.get());
    int handled = 0;
    m.reloadDataSource(Scan({"A", "B", "C", "D", "Home", "E"}), [&] { ++handled; });
    EXPECT_EQ(handled, 1);
    // "Home" is fifth of six in the scan and moves to the front, while the other five keep their
    // scan order.
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Home*", "A", "B", "C", "D", "E"}));

    // Two entries of the computer's network: both first, the later scanned on top.
    m.reloadDataSource(Scan({"A", "Home", "B", "Home", ""}), nullptr);
    ASSERT_EQ(m.list_WIFI().size(), 5u);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"Home*", "Home*", "A", "B", ""}));
    // The two "Home" entries were scanned second and fourth, so they have qualities 89 and 87.
    // Finding 87 in row 0 shows that the later one was put above the earlier one.
    EXPECT_EQ(m.list_WIFI()[0]->quality, 87) << "the later-scanned entry is at the very top";

    // Not on Wi-Fi: nothing moves, one warning.
    app->selectedSSID = QString();
    m.reloadDataSource(Scan({"A", "Home"}), nullptr);
    EXPECT_EQ(Names(m), (std::vector<std::string>{"A", "Home"}));
    // The sink has not been cleared since the test began, so a count of one also shows that the
    // two earlier reloads, which had a name to look for, gave no warning.
    EXPECT_EQ(Count(QStringLiteral("selected ssid is empty")), 1);
}

TEST_F(ModelTest, ScanResultsAndErrors)
{
    // The scan function only stores its callback, so the test decides when, and with what, each
    // scan is answered. The index in this vector is the order of the fetchWIFIList calls.
    std::vector<roziz::WlanCallback> pending;
    VXWiFiListViewModel m([&](roziz::WlanCallback cb) { pending.push_back(std::move(cb)); },
                          app.get());
    std::vector<std::string> order;
    m.fetchWIFIList([&] { order.push_back("handler"); });
    ASSERT_EQ(pending.size(), 1u);
    // The answer arrives on the main thread itself, yet it must still be queued: a caller may then
    // rely on its handler not running inside fetchWIFIList.
    pending[0](Scan({"A", "B"}), std::nullopt);
    EXPECT_TRUE(order.empty()) << "results wait for a later turn of the main thread";
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"A", "B"}));

    // An error keeps the list, runs the handler first, then logs.
    sink->Clear();
    m.fetchWIFIList([&] {
        order.push_back("handler");
        // The sink was cleared just before this fetch, so an empty sink inside the handler proves
        // that the error line is written after it.
        EXPECT_TRUE(sink->Texts().empty());
    });
    pending[1]({}, roziz::Error{roziz::kDomainWlan, 31, "radio off"});
    QCoreApplication::processEvents();
    EXPECT_EQ(Names(m), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Count(QStringLiteral("fetchWIFIList errror:radio off")), 1);

    // An empty scan gives an empty list, and the handler still runs.
    m.fetchWIFIList([&] { order.push_back("handler"); });
    // No networks and no error is a valid answer, so it replaces the list, unlike the failed scan
    // above.
    pending[2]({}, std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_TRUE(m.list_WIFI().empty());
    EXPECT_EQ(order.size(), 3u);

    // An answer that comes after the model has gone finds nothing to run.
    {
        // The model dies at the end of this block while its callback lives on in pending, so
        // calling pending[3] must not reach the destroyed object. The count of three handler runs
        // stays unchanged.
        VXWiFiListViewModel gone([&](roziz::WlanCallback cb) { pending.push_back(std::move(cb)); },
                                 app.get());
        gone.fetchWIFIList([&] { order.push_back("gone"); });
    }
    pending[3](Scan({"Late"}), std::nullopt);
    QCoreApplication::processEvents();
    EXPECT_EQ(order.size(), 3u);
}

TEST(BusyTests, PrintModelKeysAndQueues)
{
    // Traced for the last row: without blanks the text is "VarnixQD7176PLUSSeries"; cutting at
    // "series" leaves "VarnixQD7176PLUS", and the part after "varnix" is "QD7176PLUS".
    struct Key
    {
        const char* model;
        bool dropHyphens;
        const char* key;
    } keys[] = {
        {"Varnix KS785N Series", false, "KS785N"},
        {"varnix KS-785N SERIES", true, "KS785N"},
        {"varnix KS-785N SERIES", false, "KS-785N"},
        {"KS785N", false, "KS785N"},
        {"Varnix QD7176 PLUS Series", false, "QD7176PLUS"},
    };
    for (const Key& k : keys)
        EXPECT_EQ(PrintModelKey(k.model, k.dropHyphens), k.key) << k.model;

    // One queue has state 4 but another name, the other has the right name but state 3. Both
    // conditions must hold for the same queue.
    const std::vector<PrintDestination> queues = {
        {"Office_Laser", std::string("4")},
        {"Varnix_KS785N_Series", std::string("3")},
    };
    EXPECT_FALSE(IsWorkingWithPrintType("Varnix KS785N Series", false, queues)) << "idle";
    const std::vector<PrintDestination> busy = {{"varnix_ks785n_series", std::string("4")}};
    EXPECT_TRUE(IsWorkingWithPrintType("Varnix KS785N Series", false, busy));
    EXPECT_FALSE(IsWorkingWithPrintType("Varnix KR8555 Series", false, busy));
    // "Series" leaves an empty key, and every name contains the empty string, so without its own
    // rule this would report the busy queue.
    EXPECT_FALSE(IsWorkingWithPrintType("Series", false, busy)) << "an empty key matches nothing";
    EXPECT_FALSE(IsWorkingWithPrintType("KS785N", false, {{"KS785N", std::nullopt}}));
}

TEST(BusyTests, ScanLockProbe)
{
    const std::string dir = testing::TempFolder("locks");
    const std::string held = dir + "/held.locker", free = dir + "/free.locker",
                      fifo = dir + "/fifo.locker", link = dir + "/link.locker";
    ::close(::open(free.c_str(), O_CREAT | O_WRONLY, 0666));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
    const std::string cfg = testing::WriteProductConfig(
        dir, R"({"device_name":"A","scaner_locker":")" + free +
                 R"("},{"device_name":"B","scaner_locker":")" + fifo +
                 R"("},{"device_name":"C","scaner_locker":")" + dir +
                 R"(/missing.locker"},{"device_name":"D","scaner_locker":"  "})");
    // The FIFO and the path with no file are both collected: paths are gathered here, and judged
    // only when probed.
    EXPECT_EQ(ScanLockPaths(cfg).size(), 3u) << "blank paths are not collected";
    // A FIFO nobody writes must not hang the probe; it is no lock.
    EXPECT_FALSE(IsScanLockHeld(fifo));
    EXPECT_TRUE(IsScanAvaiable(cfg));
    EXPECT_TRUE(IsScanAvaiable(dir + "/no-such.cfg"));

    // Another open file description holds the lock: a scan runs.
    const int fd = ::open(held.c_str(), O_CREAT | O_RDWR, 0666);
    ASSERT_GE(fd, 0);
    // A flock lock belongs to the open file description, so the probe's own open conflicts with
    // this one even within a single process. A shared lock is enough to make the file count as
    // held.
    ASSERT_EQ(::flock(fd, LOCK_SH), 0);
    ASSERT_EQ(::symlink(held.c_str(), link.c_str()), 0);
    int error = 0;
    EXPECT_TRUE(IsScanLockHeld(held, &error));
    EXPECT_EQ(error, EWOULDBLOCK);
    // The link's target is held at this moment, so following it would give true.
    EXPECT_FALSE(IsScanLockHeld(link)) << "a link is not followed";
    const std::string cfg2 = testing::WriteProductConfig(
        dir, R"({"device_name":"A","scaner_locker":")" + free +
                 R"("},{"device_name":"Other","scaner_locker":")" + held + R"("})");
    EXPECT_FALSE(IsScanAvaiable(cfg2)) << "every entry's lock counts, not only this printer's";
    ::flock(fd, LOCK_UN);
    // The descriptor is still open; releasing the lock alone makes the scanner available again.
    EXPECT_TRUE(IsScanAvaiable(cfg2));
    ::close(fd);
    std::filesystem::remove_all(dir);
}

TEST_F(ModelTest, LocationChecker)
{
    for (int state : {0, 1, 2, 3, 7}) {
        // The permission is declared before the checker, which keeps a plain pointer to it, so it
        // is destroyed after the checker.
        location::FakePermission permission(state);
        VXLocationPermissionChecker checker(&permission);
        std::vector<int> seen;
        checker.checkLocationPermission([&](int s) { seen.push_back(s); });
        EXPECT_EQ(seen, std::vector<int>{state});
        EXPECT_EQ(permission.requests, state == 0 ? 1 : 0) << "only an undecided state asks";
        permission.Change(3);
        EXPECT_EQ(seen.back(), 3) << "a later change reaches the handler";
    }
    auto system = location::MakeSystemPermission();
    VXLocationPermissionChecker checker(system.get());
    // The handler has to run within the call, as no events are processed before the check; -1
    // would show that it did not.
    int got = -1;
    checker.checkLocationPermission([&](int s) { got = s; });
    EXPECT_EQ(got, location::kAuthorized) << "nothing gates the Wi-Fi list here";
}

} // namespace
} // namespace vx::wifisetup
