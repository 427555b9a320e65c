/*
 * Runs the workspace functions against a throwaway root folder, with small shell scripts standing
 * in for the launched program and the desktop opener. The fixture points the path helpers at that
 * root before each test and puts PATH and the root back afterwards. Launching does not wait for
 * the child, so the scripts write what they saw to files, which the tests poll until they are
 * complete.
 */
#include "platform/workspace/workspace.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/paths/paths.h"

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    // The temporary stream is closed at the end of this statement, so a script is whole and no
    // longer open for writing when it is run.
    std::ofstream(path, std::ios::binary) << text;
    ::chmod(path.c_str(), mode);
}

// The file's text once a program has written it whole (its last line ends
// in "end"), or what it holds after 10 seconds.
std::string WaitForRecord(const std::string& path)
{
    for (int i = 0; i < 1000; ++i) {
        const std::string text = ReadFile(path);
        if (text.size() >= 4 && text.compare(text.size() - 4, 4, "end\n") == 0)
            return text;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadFile(path);
}

class Workspace : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place, so this must be a writable array.
        char tmpl[] = "/tmp/workspace_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        // Set before the home folder is asked for. A root that is not empty also makes DesktopDir
        // ignore XDG_CONFIG_HOME, so the tester's own settings do not leak in.
        vx::paths::SetRoot(m_root);
        m_home = vx::paths::HomeDir();
        ASSERT_TRUE(vx::paths::MakeDirs(m_home + "/.config"));
        const char* path = std::getenv("PATH");
        m_path = path ? path : "";
    }
    void TearDown() override
    {
        ::setenv("PATH", m_path.c_str(), 1);
        vx::paths::SetRoot("");
        std::system(("rm -rf '" + m_root + "'").c_str());
    }

    std::string m_root, m_home, m_path;
};

TEST_F(Workspace, DesktopFolderComesFromTheUserDirsFile)
{
    EXPECT_EQ(vx::workspace::DesktopDir(), m_home + "/Desktop"); // no file
    const std::string file = m_home + "/.config/user-dirs.dirs";
    struct Case
    {
        const char* line;
        std::string desktop;
    };
    // Covers a trailing slash dropped, backslash escapes undone, and lines skipped for lacking
    // quotes or not starting with the key; a skipped line leaves the default folder.
    const Case cases[] = {
        {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", m_home + "/Schreibtisch"},
        {"XDG_DESKTOP_DIR=\"$HOME\"", m_home},           // no desktop: the home
        {"XDG_DESKTOP_DIR=\"/srv/desk/\"", "/srv/desk"}, // absolute
        {"XDG_DESKTOP_DIR=\"$HOME/My \\\"Desk\\\"\"", m_home + "/My \"Desk\""},
        {"XDG_DESKTOP_DIR=relative/desk", m_home + "/Desktop"}, // not as written: ignored
        {"# XDG_DESKTOP_DIR=\"$HOME/x\"", m_home + "/Desktop"},
    };
    for (const Case& c : cases) {
        // Each case overwrites the file; the line before it shows that other keys are passed over.
        WriteFile(file, "XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"\n" + std::string(c.line) + "\n");
        EXPECT_EQ(vx::workspace::DesktopDir(), c.desktop) << c.line;
    }
}

TEST_F(Workspace, LaunchedProgramGetsItsArgumentsAsTheyAreAndAFreshSignalState)
{
    const std::string record = m_root + "/record";
    const std::string program = m_root + "/program";
    const std::string mask = m_root + "/mask";
    // The mask is read by the last command in its own process (exec): the
    // shell blocks signals of its own around the commands it starts.
    WriteFile(program,
              "#!/bin/sh\n"
              "{ for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done\n"
              "  test \"$(ps -o sid= -p $$)\" -eq $$ && echo own-session\n"
              "  echo end; } > '" +
                  record + "'\n" + "exec grep '^SigBlk' /proc/self/status > '" + mask + "'\n",
              0755);
    // A launcher that blocks SIGTERM (to read it from a signalfd) must not
    // hand that to the program.
    sigset_t term, old;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &term, &old), 0);
    const int rc = vx::workspace::LaunchApplication(program, {"6301", "a b", "$(touch x);`id`"});
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    // Checked only after the old mask is back, since a failing ASSERT leaves the test at once.
    ASSERT_EQ(rc, 0);
    // The own-session line appears only if the script's session id equals its process id.
    EXPECT_EQ(WaitForRecord(record), "[6301]\n[a b]\n[$(touch x);`id`]\nown-session\nend\n");
    std::string blocked;
    for (int i = 0; i < 1000 && blocked.empty(); ++i) {
        blocked = ReadFile(mask);
        // The shell creates the file before grep writes to it, so text without its final newline
        // is thrown away and read again.
        if (blocked.empty() || blocked.back() != '\n') {
            blocked.clear();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    EXPECT_EQ(blocked, "SigBlk:\t0000000000000000\n");
    EXPECT_EQ(vx::workspace::LaunchApplication(m_root + "/absent", {}), ENOENT);
}

TEST_F(Workspace, OpenRunsTheDesktopOpenerWithThePathAlone)
{
    const std::string bin = m_root + "/bin";
    ASSERT_TRUE(vx::paths::MakeDirs(bin));
    const std::string record = m_root + "/opened";
    WriteFile(bin + "/xdg-open",
              "#!/bin/sh\n{ printf '%s\\n' \"$#\" \"$@\"; echo end; } > '" + record + "'\n", 0755);
    ::setenv("PATH", (bin + ":" + m_path).c_str(), 1);
    ASSERT_EQ(vx::workspace::OpenPath(m_home + "/Desktop; rm -rf x"), 0);
    EXPECT_EQ(WaitForRecord(record), "1\n" + m_home + "/Desktop; rm -rf x\nend\n");
    ::setenv("PATH", (m_root + "/nothing").c_str(), 1);
    EXPECT_EQ(vx::workspace::OpenPath(m_home), ENOENT);
}

} // namespace
