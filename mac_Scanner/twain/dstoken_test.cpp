// The token file, the semaphore that counts the host processes, and the exit
// handler's branches.
#include "mac_Scanner/twain/dstoken.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/twaintest_util.h"

namespace {

// Gives each test a token of its own under a private root and removes the semaphore afterwards, so
// no count is carried into the next test.
class Token : public twaintest::PrivateRoot
{
protected:
    void TearDown() override
    {
        // The semaphore outlives the processes by design; the test's goes.
        const int id = tokenSemaphore(tokenPath(kProjectNumber));
        if (id >= 0)
            ::semctl(id, 0, IPC_RMID);
        PrivateRoot::TearDown();
    }
    // The current count. The lookup makes a missing semaphore with value 0, so an untouched token
    // reads 0, and -1 means that no semaphore could be had.
    int Value()
    {
        const int id = tokenSemaphore(tokenPath(kProjectNumber));
        return id < 0 ? -1 : ::semctl(id, 0, GETVAL);
    }
};

TEST_F(Token, TheFileLiesInThePreferencesFolder)
{
    // The name holds the number in hexadecimal: 7176 = 1 x 4096 + 12 x 256 + 8, which is 1c08.
    EXPECT_EQ(tokenPath(kProjectNumber), m_root + "/home/Library/Preferences/DS-1c08-Access");
    EXPECT_EQ(tokenPath(0x2f), m_root + "/home/Library/Preferences/DS-2f-Access");
}

TEST_F(Token, WithoutAPreferencesFolderItMovesToThePrivateFolder)
{
    // A link where the preferences folder should be is not the user's folder.
    ASSERT_TRUE(twaintest::MakeDirs(m_root + "/home/Library"));
    ASSERT_TRUE(twaintest::MakeDirs(m_root + "/elsewhere"));
    ASSERT_EQ(
        ::symlink((m_root + "/elsewhere").c_str(), (m_root + "/home/Library/Preferences").c_str()),
        0);
    // The fallback folder carries the user id in its name and, as checked below, is open to its
    // owner alone.
    const std::string priv = m_root + "/tmp/vxtwain-" + std::to_string(::geteuid());
    EXPECT_EQ(tokenPath(kProjectNumber), priv + "/DS-1c08-Access");
    ASSERT_GE(getDSToken(kProjectNumber), 0);
    struct stat st
    {};
    ASSERT_EQ(::stat(priv.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat((priv + "/DS-1c08-Access").c_str(), &st), 0);
    // Still empty after the token was taken: the count lives in the semaphore, not in the file.
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(Value(), 1);
}

// A child process that takes the token, says so, and then waits for a word
// from the test: 'p' to give the token back and exit, anything else to exit
// holding it.
struct Holder
{
    pid_t pid = -1;
    // The test's write end; one byte here decides how the child leaves.
    int toChild = -1;
    // The test's read end, on which the child reports whether it got the token.
    int fromChild = -1;
};

// Returns only after the child has reported, so its count is already in the semaphore when the
// caller reads the value.
Holder StartHolder()
{
    int down[2], up[2];
    EXPECT_EQ(::pipe(down), 0);
    EXPECT_EQ(::pipe(up), 0);
    Holder h;
    h.pid = ::fork();
    if (h.pid == 0) {
        const char ok = getDSToken(kProjectNumber) == 0 ? 'y' : 'n';
        (void)!::write(up[1], &ok, 1);
        char word = 0;
        // A closed pipe makes read return 0, which also means leaving with the token held. _exit
        // skips the exit handlers and the test framework's cleanup, which belong to the parent.
        if (::read(down[0], &word, 1) == 1 && word == 'p')
            _exit(putDSToken(kProjectNumber) == 0 ? 0 : 1);
        _exit(0);
    }
    ::close(down[0]);
    ::close(up[1]);
    h.toChild = down[1];
    h.fromChild = up[0];
    char ok = 0;
    EXPECT_EQ(::read(h.fromChild, &ok, 1), 1);
    EXPECT_EQ(ok, 'y');
    return h;
}

TEST_F(Token, TwoHostsCountTwoAndAKilledOneIsTakenBack)
{
    Holder a = StartHolder();
    Holder b = StartHolder();
    EXPECT_EQ(Value(), 2);
    EXPECT_TRUE(isOpenDS(kProjectNumber));

    ASSERT_EQ(::write(a.toChild, "p", 1), 1);
    int status = 0;
    // Waiting for the child makes sure its exit, including the kernel's undo, is over before the
    // count is read. The value must be 1, not 0: the child's own -1 has already balanced its undo
    // record.
    ASSERT_EQ(::waitpid(a.pid, &status, 0), a.pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Value(), 1);

    ASSERT_EQ(::kill(b.pid, SIGKILL), 0); // never closes: the kernel undoes its count
    ASSERT_EQ(::waitpid(b.pid, &status, 0), b.pid);
    EXPECT_EQ(Value(), 0);
    EXPECT_FALSE(isOpenDS(kProjectNumber));
    for (int fd : {a.toChild, a.fromChild, b.toChild, b.fromChild})
        ::close(fd);
}

TEST_F(Token, GivingBackBelowZeroFailsWithoutWaiting)
{
    // From 0 the -1 would have to wait for another holder; IPC_NOWAIT turns that wait into EAGAIN.
    EXPECT_EQ(putDSToken(kProjectNumber), -1);
    EXPECT_EQ(errno, EAGAIN);
    EXPECT_EQ(Value(), 0);
    EXPECT_EQ(getDSToken(kProjectNumber), 0);
    // The same process may take the token twice and is then counted twice, so each take needs its
    // own give-back.
    EXPECT_EQ(getDSToken(kProjectNumber), 0);
    EXPECT_EQ(Value(), 2);
    EXPECT_EQ(putDSToken(kProjectNumber), 0);
    EXPECT_EQ(Value(), 1);
}

TEST_F(Token, ASemaphoreThatExistsKeepsItsValue)
{
    const std::string path = tokenPath(kProjectNumber);
    const int first = tokenSemaphore(path);
    ASSERT_GE(first, 0);
    ASSERT_EQ(getDSToken(kProjectNumber), 0);
    // The second lookup finds the semaphore in place and returns the same id without resetting it,
    // so the count of 1 survives.
    EXPECT_EQ(tokenSemaphore(path), first);
    EXPECT_EQ(Value(), 1);
    EXPECT_EQ(tokenSemaphore(""), -1);
    // open creates the file but not the folders above it, so a missing parent ends in -1.
    EXPECT_EQ(tokenSemaphore(m_root + "/no/such/folder/DS-1c08-Access"), -1);
}

// ---- the exit handler ----

struct ExitCase
{
    const char* name;
    bool windowOpen;
    double appKitVersion;
    std::vector<pid_t> ended; // of the fake list below
    // Just the beginning of the first log line; the test compares no more than this many
    // characters.
    const char* firstLog;
};

// GoogleTest calls this to print a parameter, which gives a failing case its name instead of a
// dump of bytes.
void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

class ExitHandler : public ::testing::TestWithParam<ExitCase>
{};

// The names are the last parts of the paths. "icdd" and "icddHelper" share the four-letter prefix;
// "ica" and "notice" do not, so 103 and 104 must survive in every case.
TEST_P(ExitHandler, EndsTheImageCaptureDaemonOnlyOn1011WithTheWindowOpen)
{
    const ExitCase& c = GetParam();
    vx::process::FakeProcessTable table;
    table.Add(101, "/usr/libexec/icdd");
    table.Add(102, "/usr/bin/icddHelper");
    table.Add(103, "/usr/bin/ica");
    table.Add(104, "/usr/bin/notice");
    std::vector<std::string> log;
    ExitHandlerDeps deps;
    deps.appKitVersion = [&] { return c.appKitVersion; };
    deps.processes = &table;
    deps.log = [&](vx::LogLevel, std::string_view line) { log.emplace_back(line); };
    windowOpen.store(c.windowOpen);
    RunExitHandler(deps);
    // Reset before the checks, because a failing ASSERT returns at once and would leave the global
    // flag set for the tests after it.
    windowOpen.store(false);
    EXPECT_EQ(table.Terminated(), c.ended);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log[0].substr(0, std::string(c.firstLog).size()), c.firstLog);
}

// The cases sit on both edges of the version range: 1404 is inside, 1503.9 just inside and 1504
// outside. The closed-window case uses a matching version, so the window alone explains why
// nothing ends.
INSTANTIATE_TEST_SUITE_P(
    Branches, ExitHandler,
    ::testing::Values(
        ExitCase{"WindowClosedOnlyLogs", false, 1404, {}, "now ui is not opened"},
        ExitCase{"On1011EndsTheDaemons", true, 1404, {101, 102}, "current system is macOS 10.11"},
        ExitCase{"TopOf1011", true, 1503.9, {101, 102}, "current system is macOS 10.11"},
        ExitCase{"On1012NothingEnds", true, 1504, {}, "the Image Capture daemon"},
        ExitCase{"On1010NothingEnds", true, 1348, {}, "the Image Capture daemon"},
        ExitCase{"ThisSystemHasNoAppKit", true, 0, {}, "the Image Capture daemon"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessList, MustBeEmptyAndIsFilledFromTheTable)
{
    vx::process::FakeProcessTable table;
    table.Add(7, "/bin/seven");
    std::vector<vx::process::ProcessInfo> list;
    EXPECT_EQ(GetBSDProcessList(table, &list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].name, "seven");
    // The list still holds the entry from the first call, so the second one is refused.
    EXPECT_EQ(GetBSDProcessList(table, &list), EINVAL);
}

TEST(OwnProcesses, AnotherUsersProcessIsNeitherListedNorSignalled)
{
    vx::process::FakeProcessTable table;
    table.Add(201, "/usr/libexec/icdd");
    table.Add(202, "/usr/libexec/icdd");
    const long me = long(::geteuid());
    // Process 201 gets this user's id and 202 a different one, so the two same-named processes
    // differ by owner alone.
    OwnProcessTable own(table, [me](pid_t pid) { return pid == 201 ? me : me + 1; });
    const auto list = own.List();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].pid, 201);
    EXPECT_FALSE(own.Terminate(202));
    EXPECT_EQ(own.ExecutablePath(202), "");
    EXPECT_TRUE(own.Terminate(201));
    // The refused call for 202 never reached the inner table, which recorded 201 alone.
    EXPECT_EQ(table.Terminated(), std::vector<pid_t>{201});
}

TEST(OwnProcesses, OurOwnChildIsEndedWithSigterm)
{
    const pid_t child = ::fork();
    // The child sleeps until a signal arrives, so only Terminate can end it.
    if (child == 0) {
        ::pause();
        _exit(0);
    }
    vx::process::SystemProcessTable all;
    OwnProcessTable own(all);
    EXPECT_TRUE(own.Terminate(child));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    // The waitpid above matters here: an ended child that is not yet waited for keeps its /proc
    // entry. Once it is collected the entry is gone, no owner is found and the call is refused.
    EXPECT_FALSE(own.Terminate(child)); // gone
}

} // namespace
