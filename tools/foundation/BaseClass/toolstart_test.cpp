// The tools' start checks without a display: the command line, whether a
// display can be had, the single-instance lock and the log folder.
#include "tools/foundation/BaseClass/toolstart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/paths/paths.h"

namespace vx::foundation {
namespace {

// argv from a list of words (argv[0] first).
struct Args
{
    // The pointers are taken only after the words have reached their final place in m_words,
    // because they point into those strings. A copy of an Args would still point into the strings
    // of its source.
    explicit Args(std::vector<std::string> words) : m_words(std::move(words))
    {
        for (std::string& w : m_words)
            m_ptrs.push_back(w.data());
        // argv ends with a null pointer by C convention; argc() does not count it.
        m_ptrs.push_back(nullptr);
    }
    int argc() const { return int(m_words.size()); }
    char** argv() { return m_ptrs.data(); }

private:
    std::vector<std::string> m_words;
    std::vector<char*> m_ptrs;
};

// cannotStart and acceptedWords keep their empty defaults, so no extra word is let through in
// these tests.
const ToolDescription kTool{"demo", "Does a demo thing.", "1.2.3 (4)", QString()};

TEST(ToolCommandLine, AnswersHelpVersionAndNamesTheMistake)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> args;
        // nullopt means the tool goes on, which the comparison below keeps apart from a status of
        // 0.
        std::optional<int> status;
        const char* out; // a piece of standard output
        const char* err; // a piece of standard error
    } cases[] = {
        {"nothing: the tool goes on", {"demo"}, std::nullopt, "", ""},
        {"help", {"demo", "--help"}, 0, "Usage: demo [--help] [--version]", ""},
        {"short help", {"demo", "-h"}, 0, "Does a demo thing.", ""},
        {"version", {"demo", "--version"}, 0, "demo 1.2.3 (4)", ""},
        {"Qt's platform is let through", {"demo", "-platform", "offscreen"}, std::nullopt, "", ""},
        {"a platform without its name",
         {"demo", "-platform"},
         kExitUsage,
         "",
         "demo: -platform needs a value (try --help)"},
        {"unknown option",
         {"demo", "--frobnicate"},
         kExitUsage,
         "",
         "demo: unknown option '--frobnicate' (try --help)"},
        {"stray argument",
         {"demo", "file.txt"},
         kExitUsage,
         "",
         "demo: unexpected argument 'file.txt' (try --help)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Args a(c.args);
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        const std::optional<int> status = HandleCommandLine(kTool, a.argc(), a.argv());
        // Both captures end before the first check, so a failure message is printed and not
        // swallowed, and the next case can start its own.
        const std::string out = ::testing::internal::GetCapturedStdout();
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, c.status);
        EXPECT_NE(out.find(c.out), std::string::npos) << out;
        EXPECT_NE(err.find(c.err), std::string::npos) << err;
        if (c.status == kExitUsage) {
            // PrintLine adds one newline, so a second one would mean that more than the single
            // message was printed.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line, not the help";
        }
    }
}

TEST(ToolCommandLine, HelpNamesTheLogFolder)
{
    Args a({"demo", "--help"});
    ::testing::internal::CaptureStdout();
    HandleCommandLine(kTool, a.argc(), a.argv());
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Only the end of the path is checked, since its front depends on the user's state folder.
    EXPECT_NE(out.find("/varnix/demo/"), std::string::npos) << out;
    EXPECT_NE(out.find("Exit status"), std::string::npos) << out;
}

struct Environment : ::testing::Test
{
    // Saves and clears the variables the display check reads.
    void SetUp() override
    {
        // The environment belongs to the whole test process, so values from the desktop running
        // the tests would otherwise decide the results.
        for (const char* n : kNames) {
            const char* v = std::getenv(n);
            // The value is copied into a string before unsetenv, after which the pointer from
            // getenv may no longer be valid. nullopt records a variable that was not set, as
            // distinct from one set to nothing.
            m_saved.emplace_back(n, v ? std::optional<std::string>(v) : std::nullopt);
            ::unsetenv(n);
        }
    }
    void TearDown() override
    {
        // A variable that was unset before is removed again, not set to an empty value.
        for (const auto& [n, v] : m_saved) {
            if (v)
                ::setenv(n, v->c_str(), 1);
            else
                ::unsetenv(n);
        }
    }
    // Must list each variable MissingDisplay reads; one left out would keep the machine's own
    // value during the test.
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};

TEST_F(Environment, DisplayCheck)
{
    // A null pointer stands for an unset variable. In the "xcb without DISPLAY" case the named
    // platform rules out the Wayland server although its variable is set. "-platform minimal"
    // beats xcb from the environment and needs no server, while "-display :3" supplies what xcb
    // lacks.
    struct Case
    {
        const char* name;
        const char* display;
        const char* wayland;
        const char* platform;
        std::vector<std::string> args;
        bool missing;
    } cases[] = {
        {"nothing set", nullptr, nullptr, nullptr, {"demo"}, true},
        {"X11", ":0", nullptr, nullptr, {"demo"}, false},
        {"Wayland", nullptr, "wayland-0", nullptr, {"demo"}, false},
        {"xcb without DISPLAY", nullptr, "wayland-0", "xcb", {"demo"}, true},
        {"offscreen needs none", nullptr, nullptr, "offscreen", {"demo"}, false},
        {"a list: the first that can work", nullptr, "wayland-1", "xcb;wayland", {"demo"}, false},
        {"-platform on the command line",
         nullptr,
         nullptr,
         "xcb",
         {"demo", "-platform", "minimal"},
         false},
        {"-display on the command line",
         nullptr,
         nullptr,
         "xcb",
         {"demo", "-display", ":3"},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets or removes all three variables, so nothing carries over from the case
        // before.
        for (auto [n, v] :
             {std::pair{"DISPLAY", c.display}, std::pair{"WAYLAND_DISPLAY", c.wayland},
              std::pair{"QT_QPA_PLATFORM", c.platform}}) {
            if (v)
                ::setenv(n, v, 1);
            else
                ::unsetenv(n);
        }
        Args a(c.args);
        const QString why = MissingDisplay(a.argc(), a.argv());
        EXPECT_EQ(!why.isEmpty(), c.missing) << why.toStdString();
        if (c.missing) {
            // Both reasons MissingDisplay can give begin with these words.
            EXPECT_TRUE(why.startsWith("no display")) << why.toStdString();
        }
    }
}

struct UnderRoot : ::testing::Test
{
    // Each test gets a new fixture and so an empty folder, which is deleted only after TearDown
    // has run.
    QTemporaryDir dir;
    // The root is shared by the whole process. Pointing it at the temporary folder keeps the locks
    // and logs of these tests out of the user's real folders, and TearDown has to reset it for
    // later tests.
    void SetUp() override { vx::paths::SetRoot(dir.path().toStdString()); }
    void TearDown() override { vx::paths::SetRoot(""); }
};

TEST_F(UnderRoot, OneInstancePerUserUntilTheFirstEnds)
{
    // Held by pointer so that the lock can be released in the middle of the test.
    auto first = std::make_unique<SingleInstance>("demo");
    EXPECT_TRUE(first->Acquired());
    EXPECT_EQ(first->LockPath(),
              QString::fromStdString(vx::paths::UserRuntimeDir()) + "/demo.lock");
    {
        // An flock belongs to the open file and not to the process, so a second open in the same
        // process is refused just as one from another process would be.
        SingleInstance second("demo");
        EXPECT_FALSE(second.Acquired()) << "another instance holds the lock";
        SingleInstance other("other");
        EXPECT_TRUE(other.Acquired()) << "each tool has its own lock";
    }
    first.reset();
    // The lock file still exists here, which shows that it is the lock and not the file's presence
    // that refuses an instance.
    SingleInstance third("demo");
    EXPECT_TRUE(third.Acquired()) << "the lock goes with the first instance";
}

TEST_F(UnderRoot, LogsGoToTheStateFolderWithoutBlanksInTheNames)
{
    EXPECT_EQ(ToolLogFolder("demo"), dir.path() + "/home/.local/state/varnix/demo");
    VXExceptionHandler::Info info{"demo", "/usr/bin/demo", "org.varnix.demo", "1 (1)", "os"};
    ToolLogging logging = StartToolLogging("demo", info, QString(), false);
    Logger::Shared().Log(kLogInfo, __FILE__, "test", __LINE__, "hello");
    const QStringList files =
        QDir(ToolLogFolder("demo")).entryList({"*.log"}, QDir::Files, QDir::Name);
    // ASSERT stops the test here, as the lines below index files[0].
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith("demo-")) << files[0].toStdString();
    EXPECT_FALSE(files[0].contains(' ')) << files[0].toStdString();
    EXPECT_EQ(logging.file->CurrentPath(), ToolLogFolder("demo") + "/" + files[0]);
    // The logger is shared by the process; without this, later tests would still log to a sink
    // whose folder has been deleted.
    Logger::Shared().RemoveAllSinks();
}

} // namespace
} // namespace vx::foundation
