// lldscan against the simulator's TCP server: every page of a feeder job is
// written whole, page files are never written over or through a link, a scan
// stopped mid-page (a signal, a full disk, a kill) leaves only whole pages and
// counts only those, the output folder is made, and --help tells the options.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/scansim/headersim.h"
#include "tests/scansim/scansim.h"

namespace {

struct Result
{
    int status = -1;
    std::string out; // standard output and error
};

Result RunLldscan(const std::string& args)
{
    Result r;
    const std::string cmd = std::string(VX_LLDSCAN_PATH) + " " + args + " 2>&1";
    std::FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr)
        return r;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p) != nullptr)
        r.out += buf;
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

std::vector<unsigned char> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)),
                                      std::istreambuf_iterator<char>());
}

std::vector<std::string> Names(const std::string& dir)
{
    std::vector<std::string> out;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                out.emplace_back(e->d_name);
        ::closedir(d);
    }
    return out;
}

// lldscan started in the background, its output going to `log`.
struct Running
{
    pid_t pid = -1;
    std::string log;

    // Starts lldscan with these arguments; env entries are added to the
    // environment.
    static Running Start(const std::vector<std::string>& args, const std::string& log,
                         const std::vector<std::string>& env = {})
    {
        Running r;
        r.log = log;
        r.pid = ::fork();
        if (r.pid == 0) {
            const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            for (const std::string& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> argv{const_cast<char*>(VX_LLDSCAN_PATH)};
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VX_LLDSCAN_PATH, argv.data());
            ::_exit(127);
        }
        return r;
    }
    // Waits for the end; the exit status, or -1 when it did not exit.
    int Wait()
    {
        int st = 0;
        ::waitpid(pid, &st, 0);
        return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    }
    std::string Output() const
    {
        const std::vector<unsigned char> text = ReadFile(log);
        return std::string(text.begin(), text.end());
    }
};

// Waits (at most 20 s) until a file whose name holds `part` is in dir.
bool WaitForFile(const std::string& dir, const std::string& part)
{
    for (int i = 0; i < 20000; ++i) {
        for (const std::string& n : Names(dir))
            if (n.find(part) != std::string::npos)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Every file in dir is a whole page file ("page-NNN.bmp" as long as its
// header says); returns how many there are.
int WholePages(const std::string& dir)
{
    int pages = 0;
    for (const std::string& n : Names(dir)) {
        EXPECT_EQ(n.rfind("page-", 0), 0u) << "left behind: " << n;
        const std::vector<unsigned char> bmp = ReadFile(dir + "/" + n);
        EXPECT_GE(bmp.size(), 54u) << n;
        if (bmp.size() < 54)
            continue;
        const std::size_t claimed = bmp[2] | bmp[3] << 8 | bmp[4] << 16 | std::size_t(bmp[5]) << 24;
        EXPECT_EQ(bmp.size(), claimed) << n << " is cut off";
        ++pages;
    }
    return pages;
}

class Lldscan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/lldscan_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    void TearDown() override
    {
        const std::string cmd = "rm -rf '" + m_dir + "'";
        (void)std::system(cmd.c_str());
    }
    std::string Device(const scansim::Server& s) const
    {
        return "--device " + s.Address() + ":" + std::to_string(s.Port());
    }
    std::string m_dir;
};

TEST_F(Lldscan, EveryPageOfAFeederJobIsWrittenWhole)
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    scansim::Server server(cfg);
    ASSERT_TRUE(server.Start());
    // 200 dpi is scanned as it is asked, and 147.85 mm is 1164 pixels (a
    // multiple of four): the pages are the simulator's own, pixel for pixel.
    const Result r =
        RunLldscan(Device(server) + " --raw --mode gray --res 200 --source adf --paper " +
                   "147.85x210 --out " + m_dir);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("3 page(s)"), std::string::npos) << r.out;
    for (int page = 1; page <= 3; ++page) {
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.bmp", page);
        const std::vector<unsigned char> bmp = ReadFile(m_dir + name);
        ASSERT_GE(bmp.size(), 54u + 1024u) << name;
        const int w = static_cast<int>(bmp[18] | bmp[19] << 8 | bmp[20] << 16 | bmp[21] << 24);
        const int h = -static_cast<int>(bmp[22] | bmp[23] << 8 | bmp[24] << 16 | bmp[25] << 24);
        const std::size_t padded = (static_cast<std::size_t>(w) + 3) / 4 * 4;
        const std::size_t offset = bmp[10] | bmp[11] << 8;
        ASSERT_EQ(bmp.size(), offset + padded * static_cast<std::size_t>(h)) << name;
        // The page's own lines, its number's bars included.
        const std::vector<std::uint8_t> want = scansim::MakePage(page, w, h, 8);
        for (int y : {0, 6, h / 2, h - 1})
            EXPECT_EQ(0, std::memcmp(bmp.data() + offset + padded * static_cast<std::size_t>(y),
                                     want.data() + static_cast<std::size_t>(w) * y,
                                     static_cast<std::size_t>(w)))
                << name << ", line " << y;
    }
}

TEST_F(Lldscan, APageFileIsNeverWrittenOverNorThroughALink)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::string args = Device(server) + " --raw --mode gray --paper 20x15 --out " + m_dir;
    // An existing page file stays as it was, and the scan fails.
    {
        std::ofstream(m_dir + "/page-001.bmp") << "keep";
        const Result r = RunLldscan(args);
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("cannot write"), std::string::npos) << r.out;
        const std::vector<unsigned char> kept = ReadFile(m_dir + "/page-001.bmp");
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "keep");
        ::unlink((m_dir + "/page-001.bmp").c_str());
    }
    // A link planted at the page's name is not followed.
    {
        const std::string target = m_dir + "/elsewhere";
        std::ofstream(target) << "other";
        ASSERT_EQ(::symlink(target.c_str(), (m_dir + "/page-001.bmp").c_str()), 0);
        const Result r = RunLldscan(args);
        EXPECT_EQ(r.status, 2) << r.out;
        const std::vector<unsigned char> other = ReadFile(target);
        EXPECT_EQ(std::string(other.begin(), other.end()), "other");
    }
}

TEST_F(Lldscan, TheOutputFolderIsMadeWhenMissing)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    const std::string out = m_dir + "/new/pages";
    const Result r = RunLldscan(Device(server) + " --raw --mode bw --paper 20x15 --out " + out);
    ASSERT_EQ(r.status, 0) << r.out;
    struct stat st
    {};
    EXPECT_EQ(::stat((out + "/page-001.bmp").c_str(), &st), 0);
}

// ---------------------------------------------------------------- jobs without their pages

bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0;
}

// A flatbed job the scanner ends before its page (at once, or after
// NotReady packets): the program does not wait for ever, and a job without
// a page is a failure with its reason.
TEST_F(Lldscan, AJobEndedBeforeItsPageFailsAtOnce)
{
    for (const unsigned int notReady : {0u, 3u}) {
        scansim::Config cfg;
        cfg.endBeforeFirstPage = true;
        cfg.notReadyPackets = notReady;
        scansim::Server server(cfg);
        ASSERT_TRUE(server.Start());
        const auto begun = std::chrono::steady_clock::now();
        const Result r = RunLldscan(Device(server) + " --mode gray --paper 20x15 --out " + m_dir);
        EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(20));
        EXPECT_EQ(r.status, 2) << r.out;
        EXPECT_NE(r.out.find("the scanner ended the job (code 15)"), std::string::npos) << r.out;
    }
}

std::string HeaderDevice(const scansim::HeaderServer& s)
{
    return "--platform 7 --device " + s.Address() + ":" + std::to_string(s.Port());
}

// Platform type 7 takes JPEG pages only: a scanner that sends raw lines
// gives pages without data, and the program fails with the reason instead
// of reporting "0 page(s)".
TEST_F(Lldscan, RawDataOnPlatformSevenFailsWithTheReason)
{
    scansim::HeaderConfig cfg;
    cfg.dataType = 2; // raw gray lines
    scansim::HeaderServer server(cfg);
    ASSERT_TRUE(server.Start());
    const Result r =
        RunLldscan(HeaderDevice(server) + " --raw --mode gray --paper 20x15 --out " + m_dir);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("raw lines"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("page 1 came without data"), std::string::npos) << r.out;
    EXPECT_FALSE(Exists(m_dir + "/page-001.bmp"));
}

// An undecodable page of a feeder job: the pages before and after it are
// written, its own file is missing, and the program says so.
TEST_F(Lldscan, AnUndecodablePageIsMissingAndThePagesAfterItAreWritten)
{
    scansim::HeaderConfig cfg;
    cfg.feederSheets = 3;
    cfg.brokenJpegPage = 2;
    scansim::HeaderServer server(cfg);
    ASSERT_TRUE(server.Start());
    const Result r = RunLldscan(HeaderDevice(server) +
                                " --mode gray --res 150 --source adf --paper 60x80 --out " + m_dir);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find("page 2 came without data"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("could not be read or decoded"), std::string::npos) << r.out;
    EXPECT_TRUE(Exists(m_dir + "/page-001.bmp"));
    EXPECT_FALSE(Exists(m_dir + "/page-002.bmp"));
    EXPECT_TRUE(Exists(m_dir + "/page-003.bmp"));
}

scansim::Config Feeder()
{
    scansim::Config cfg;
    cfg.feederSheets = 3;
    return cfg;
}

// Pages of 8 MB (3543 x 2362 gray pixels), which take a while to write, so
// that one is being written when the scan is stopped.
std::vector<std::string> BigPageArgs(const scansim::Server& s, const std::string& out)
{
    std::vector<std::string> args{"--device", s.Address() + ":" + std::to_string(s.Port())};
    for (const char* a :
         {"--raw", "--mode", "gray", "--res", "600", "--source", "adf", "--paper", "150x100"})
        args.emplace_back(a);
    args.emplace_back("--out");
    args.push_back(out);
    return args;
}

struct StopCase
{
    const char* name;
    int signal;
};

class LldscanStopped : public Lldscan, public ::testing::WithParamInterface<StopCase>
{};

TEST_P(LldscanStopped, LeavesOnlyWholePagesAndCountsThose)
{
    // Sheets enough that the job cannot end before the signal is seen.
    scansim::Config cfg = Feeder();
    cfg.feederSheets = 10;
    scansim::Server server(cfg);
    ASSERT_TRUE(server.Start());
    const std::string out = m_dir + "/out";
    Running scan = Running::Start(BigPageArgs(server, out), m_dir + "/log");
    // The second page has begun: the first is whole.
    ASSERT_TRUE(WaitForFile(out, "page-002.bmp"));
    ::kill(scan.pid, GetParam().signal);
    EXPECT_EQ(scan.Wait(), 2) << scan.Output();
    const int pages = WholePages(out);
    EXPECT_GE(pages, 1);
    EXPECT_NE(scan.Output().find("after " + std::to_string(pages) + " page(s)"), std::string::npos)
        << scan.Output();
}

INSTANTIATE_TEST_SUITE_P(Signals, LldscanStopped,
                         ::testing::Values(StopCase{"Sigterm", SIGTERM},
                                           StopCase{"Sigint", SIGINT}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Lldscan, AFullDiskLeavesNoPartOfAPage)
{
    // The output folder on a 2 MB file system of its own, seen by this
    // process and its children only.
    const std::string out = m_dir + "/out";
    ::mkdir(out.c_str(), 0755);
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", out.c_str(), "tmpfs", 0, "size=2m") != 0)
        GTEST_SKIP() << "cannot mount a small file system here: " << std::strerror(errno);
    scansim::Server server(Feeder());
    ASSERT_TRUE(server.Start());
    Running scan = Running::Start(BigPageArgs(server, out), m_dir + "/log");
    EXPECT_EQ(scan.Wait(), 2) << scan.Output();
    EXPECT_NE(scan.Output().find("cannot write"), std::string::npos) << scan.Output();
    EXPECT_NE(scan.Output().find("after 0 page(s)"), std::string::npos) << scan.Output();
    EXPECT_TRUE(Names(out).empty()) << Names(out).front();
    ::umount2(out.c_str(), MNT_DETACH);
}

TEST_F(Lldscan, WhatAKilledScanLeftGoesAtTheNextScan)
{
    scansim::Config cfg = Feeder();
    cfg.feederSheets = 5;
    scansim::Server server(cfg);
    ASSERT_TRUE(server.Start());
    const std::string out = m_dir + "/out";
    const std::string root = m_dir + "/root";
    // The engine's page data goes to the temporary folder under this root.
    const std::vector<std::string> env = {"VX_ROOT=" + root, "TMPDIR="};
    Running scan = Running::Start(BigPageArgs(server, out), m_dir + "/log", env);
    ASSERT_TRUE(WaitForFile(out, "page-002.bmp"));
    ::kill(scan.pid, SIGKILL);
    scan.Wait();
    ASSERT_FALSE(Names(root + "/tmp").empty()) << "the killed scan left its page data";

    Running next = Running::Start(BigPageArgs(server, out), m_dir + "/log2", env);
    EXPECT_EQ(next.Wait(), 2) << next.Output(); // page-001.bmp of the first scan is kept
    for (const std::string& n : Names(root + "/tmp"))
        EXPECT_EQ(n.find("scanpool"), std::string::npos) << "left behind: " << n;
    const std::vector<std::string> left = Names(out);
    EXPECT_EQ(left, std::vector<std::string>{"page-001.bmp"});
}

TEST_F(Lldscan, HelpTellsEveryOptionAndUsageErrorsExitOne)
{
    const Result help = RunLldscan("--help");
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"--device", "--raw", "--source", "auto", "a5", "WxH", "--out",
                             "Exit status", "LLDSCAN_LOG", "12 seconds", "the scanner decides",
                             "4-pixel grid", "3508", "--model", "no page came"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    EXPECT_EQ(RunLldscan("").status, 1);
    EXPECT_EQ(RunLldscan("--device 127.0.0.1 --mode sepia").status, 1);
    // The scanner manager never asks for raw lines: --raw with --uri says so.
    const Result raw = RunLldscan("--uri net://127.0.0.1 --raw");
    EXPECT_EQ(raw.status, 1);
    EXPECT_NE(raw.out.find("--raw is not available with --uri"), std::string::npos) << raw.out;
    const Result version = RunLldscan("--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("lldscan ", 0), 0u) << version.out;
}

TEST_F(Lldscan, AUsageMistakeIsNamedInOneLineAndNothingIsSent)
{
    scansim::Server server;
    ASSERT_TRUE(server.Start());
    struct Case
    {
        std::string args, says;
    } cases[] = {
        {"", "no scanner named"},
        {"--frobnicate", "unknown option '--frobnicate'"},
        {Device(server) + " --res 123", "unsupported --res '123'"},
        {Device(server) + " --res", "--res needs a value"},
        {Device(server) + " --mode sepia", "unknown --mode 'sepia'"},
        {Device(server) + " --source tray", "unknown --source 'tray'"},
        {Device(server) + " --paper b9", "unknown --paper 'b9'"},
        {Device(server) + " --uri net://127.0.0.1", "cannot be given together"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Result r = RunLldscan(c.args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.rfind("lldscan: ", 0), 0u) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << "one line: " << r.out;
    }
    EXPECT_TRUE(server.device().Messages().empty()) << "nothing reached the scanner";
}

TEST_F(Lldscan, AFailedScanSaysWhyWithTheCode)
{
    scansim::Config cfg;
    cfg.feederSheets = 0;
    scansim::Server server(cfg);
    ASSERT_TRUE(server.Start());
    const Result r = RunLldscan(Device(server) + " --source adf --out " + m_dir);
    EXPECT_EQ(r.status, 2) << r.out;
    // "scan failed: <reason> (code N)": the reason in words, then the code.
    const std::size_t at = r.out.find("lldscan: scan failed: ");
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string reason = r.out.substr(at + 22, r.out.find(" (code ", at) - at - 22);
    EXPECT_FALSE(reason.empty()) << r.out;
    EXPECT_NE(r.out.find("(code "), std::string::npos) << r.out;
}

} // namespace
