// lldscan against the simulator's TCP server: every page of a feeder job is
// written whole, page files are never written over or through a link, the
// output folder is made, and --help tells the options.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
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
        EXPECT_NE(r.out.find("code 15: the scanner ended the job"), std::string::npos) << r.out;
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
}

} // namespace
