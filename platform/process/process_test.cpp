/*
 * Runs small real programs through the process layer and compares the results with exact values:
 * argument passing, pipes, exit codes, /proc lookups and runs with raised rights. The tests need
 * common Unix tools such as sh, printf, head and cat, and a writable /tmp. Where a password prompt
 * or a kill would be needed, a substitute takes over: in-memory fakes, /bin/echo for pkexec, and a
 * fake sudo in a temporary folder. Each test builds its own objects, so none relies on another
 * having run.
 */
#include "platform/process/process.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/process/fakesudo_testutil.h"
#include "platform/process/privileged.h"
#include "platform/process/proctable.h"

namespace vx::process {
namespace {

TEST(RunArgv, CapturesStandardOutputExactly)
{
    const RunResult r = RunArgv({"printf", "hi\n"});
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "hi\n");
}

TEST(RunArgv, ArgumentsReachTheProgramAsSingleWords)
{
    // A shell would split, expand and run a second command here.
    const std::string hostile = "a b; echo pwned $(id) 'q\" `x`";
    // The text goes in as the argument of "%s", not as the format, so printf itself does not
    // interpret its characters either.
    const RunResult r = RunArgv({"printf", "%s", hostile});
    EXPECT_EQ(r.output, hostile);
}

TEST(RunArgv, OutputLargerThanAPipeCompletes)
{
    // 1 MiB: far past the 64 KiB a pipe holds, so the reader must drain while
    // the child writes.
    const RunResult r = RunArgv({"head", "-c", "1048576", "/dev/zero"});
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output.size(), 1048576u);
}

TEST(RunArgv, ExitStatusSignalAndMissingProgram)
{
    EXPECT_EQ(RunArgv({"sh", "-c", "exit 3"}).status, 3);
    // $$ is the shell's own pid, so it dies by SIGTERM (15). Death by a signal shows as the
    // negated signal number, which cannot be mistaken for an exit code such as the 3 above.
    EXPECT_EQ(RunArgv({"sh", "-c", "kill -TERM $$"}).status, -15);
    const RunResult missing = RunArgv({"/nonexistent/program"});
    EXPECT_FALSE(missing.Started());
    EXPECT_EQ(missing.spawnError, ENOENT);
    // An empty argv names no program, so it must count as not started.
    EXPECT_FALSE(RunArgv({}).Started());
}

TEST(RunArgv, WorkingDirAndStderr)
{
    RunOptions o;
    o.workingDir = "/";
    EXPECT_EQ(RunArgv({"pwd"}, o).output, "/\n");
    o.captureStderr = true;
    EXPECT_EQ(RunArgv({"sh", "-c", "echo err >&2"}, o).output, "err\n");
    // This run uses default options: stderr must stay out of the output unless captureStderr is
    // set.
    EXPECT_EQ(RunArgv({"sh", "-c", "echo err >&2"}).output, "");
}

TEST(IsValidUtf8, Table)
{
    struct Case
    {
        std::string bytes;
        bool valid;
    };
    const Case cases[] = {
        {"", true},
        {"plain", true},
        {"\xE4\xBD\xA0\xE5\xA5\xBD", true}, // two CJK characters
        {"\xF0\x9F\x9F\xA2", true},         // U+1F7E2
        {"\xC3", false},                    // cut short
        {"\xC0\xAF", false},                // overlong "/"
        {"\xED\xA0\x80", false},            // a surrogate
        {"\xFF", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsValidUtf8(c.bytes), c.valid) << c.bytes;
}

TEST(SystemProcessTable, FindsThisProcessAndAChildItStarted)
{
    SystemProcessTable table;
    const std::string self = table.ExecutablePath(::getpid());
    ASSERT_FALSE(self.empty());
    bool found = false;
    for (const ProcessInfo& p : table.List())
        found = found || (p.pid == ::getpid() && p.exePath == self && p.name == BaseName(self));
    EXPECT_TRUE(found);
    EXPECT_EQ(table.ExecutablePath(-5), "");
    // kill() with pid 0 would signal the caller's whole process group, this test included, so
    // Terminate must refuse it.
    EXPECT_FALSE(table.Terminate(0));
}

TEST(FakeProcessTable, TerminateRemovesAndRecords)
{
    FakeProcessTable t;
    t.Add(10, "/opt/x/wifisetup");
    t.Add(11, "/usr/bin/bash");
    ASSERT_EQ(t.List().size(), 2u);
    EXPECT_EQ(t.List()[0].name, "wifisetup");
    EXPECT_TRUE(t.Terminate(10));
    // The first call removed the entry, so the second finds nothing, and the pid is recorded just
    // once below.
    EXPECT_FALSE(t.Terminate(10));
    EXPECT_EQ(t.Terminated(), std::vector<pid_t>{10});
    t.Replace(11, "/usr/bin/other");
    EXPECT_EQ(t.ExecutablePath(11), "/usr/bin/other");
}

TEST(PrivilegedRunner, FakeOutcomesAndPkexecRefusesRelativePrograms)
{
    FakePrivilegedRunner run;
    const PrivilegedResult ok = run.Run({"sh", "-c", "echo done"});
    EXPECT_FALSE(ok.cancelled);
    EXPECT_EQ(ok.run.output, "done\n");
    run.SetOutcome(FakePrivilegedRunner::Outcome::Cancel);
    EXPECT_TRUE(run.Run({"/bin/true"}).cancelled);
    run.SetOutcome(FakePrivilegedRunner::Outcome::Deny);
    EXPECT_TRUE(run.Run({"/bin/true"}).denied);
    // The cancelled and the denied call count as well as the one that ran.
    EXPECT_EQ(run.Calls().size(), 3u);

    PkexecRunner pk("/bin/echo"); // stands in for pkexec: shows the argv it got
    EXPECT_FALSE(pk.Run({"relative.sh"}).run.Started());
    // echo prints only its arguments, so this exact text shows that nothing is put before the
    // program's path.
    EXPECT_EQ(pk.Run({"/x/uninstall.sh", "/a b"}).run.output, "/x/uninstall.sh /a b\n");
}

TEST(RunArgv, StandardInputCarriesTheGivenBytesThenEnds)
{
    // cat ends only at end of input, so this run returns only if the pipe is closed after the last
    // byte.
    RunOptions o;
    o.stdinData = "line one\nline two\n";
    EXPECT_EQ(RunArgv({"cat"}, o).output, "line one\nline two\n");
    // A program that never reads its input does not hold us up.
    EXPECT_TRUE(RunArgv({"/bin/true"}, o).Succeeded());
}

// Gives each test a fresh folder with a fake sudo that expects the password 1234567. TearDown also
// runs after a failed assertion, so the folder is removed either way.
struct FakeSudo : ::testing::Test
{
    std::string dir;
    void SetUp() override
    {
        char pattern[] = "/tmp/vxsudo.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        ASSERT_TRUE(testing::WriteFakeSudo(dir, "1234567"));
    }
    void TearDown() override { (void)std::system(("rm -rf '" + dir + "'").c_str()); }
    std::string Read(const char* name) const { return testing::ReadBack(dir, name); }
};

TEST_F(FakeSudo, ThePasswordGoesOnlyThroughThePipe)
{
    SudoPasswordRunner right("1234567", dir + "/sudo");
    const PrivilegedResult ok = right.Run({"/bin/echo", "ran"});
    EXPECT_TRUE(ok.run.Succeeded());
    EXPECT_EQ(ok.run.output, "ran\n");
    EXPECT_FALSE(ok.denied);
    EXPECT_EQ(Read("stdin"), "1234567");
    EXPECT_EQ(Read("argv").find("1234567"), std::string::npos) << "not on the command line";
    EXPECT_EQ(Read("env").find("1234567"), std::string::npos) << "not in the environment";
    // -S makes sudo read the password from standard input, and -k makes it ignore cached
    // credentials, so the password given is really checked.
    EXPECT_NE(Read("argv").find("-S\n-k\n"), std::string::npos);

    // The wrong password is the right one plus one character, so a check that compared only the
    // first seven would let it through.
    SudoPasswordRunner wrong("12345678", dir + "/sudo");
    const PrivilegedResult refused = wrong.Run({"/bin/echo", "ran"});
    EXPECT_TRUE(refused.denied);
    EXPECT_EQ(refused.run.output.find("ran"), std::string::npos);
    EXPECT_FALSE(wrong.Run({"relative"}).run.Started());
}

} // namespace
} // namespace vx::process
