// The pages the A3 engine delivers for a set of jobs against the simulated
// scanner, and the page files lldscan writes, compared with checksums taken
// from a known-good build. A change anywhere on the scan road that alters one
// byte of a page shows here. Set A3_GOLDEN_PRINT=1 to print the table anew.
// Built twice: the second build of the scanner library (a3golden_lite_test,
// with lldscan_lite) must give the very same pages for every job that asks
// for no document step and is not scaled; the scaled jobs are the full
// build's only.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "tests/scansim/scansim.h"

namespace {

using a3enginetest::Page;
using a3enginetest::Param;
using a3enginetest::TestStream;

// Every engine job shares this clock, which is handed by address to OpenDevice, so it must outlive
// each device handle.
a3enginetest::FakeClock g_clock{1'000'000'000ull};
// Defined above g_env because objects in one file are built from top to bottom and the environment
// is given this string's address. Read it in test bodies only, after the environments have been
// set up.
std::string g_tmp;
const auto* const g_env =
    ::testing::AddGlobalTestEnvironment(new a3enginetest::Environment("a3golden_test", &g_tmp));

// FNV-1a, 64 bits: enough to tell two pages apart, and stable everywhere.
std::uint64_t Fnv(const void* data, std::size_t n, std::uint64_t h = 0xcbf29ce484222325ull)
{
    // Bytes are read as unsigned: a signed 0x80 would be sign-extended and flip the upper 56 bits
    // in the XOR as well.
    const auto* p = static_cast<const unsigned char*>(data);
    // With n = 0 the seed comes back unchanged, so a page without data still has a sum made of its
    // record fields.
    for (std::size_t i = 0; i < n; ++i) {
        h ^= p[i];
        // The product is meant to wrap modulo 2^64, which unsigned arithmetic guarantees. Swapping
        // the XOR and the multiplication would give other sums for the whole table.
        h *= 0x100000001b3ull;
    }
    return h;
}

// The page record's fields the host reads, then the page's bytes.
std::uint64_t PageSum(const Page& pg)
{
    // The fields are copied into seven 32-bit values (28 bytes) instead of hashing the record
    // itself, so padding and unlisted fields cannot change a sum. Adding, removing or reordering
    // one changes every engine sum.
    const std::uint32_t fields[] = {pg.info.w,
                                    pg.info.h,
                                    pg.info.lineBytes,
                                    static_cast<std::uint32_t>(pg.info.bpp),
                                    pg.info.res,
                                    pg.info.isAutoSrcADF,
                                    pg.info.isDADFBackSide};
    // The hash of the fields is the seed for the hash of the data, so one number covers both:
    // equal bytes with a different width give a different sum.
    return Fnv(pg.data.data(), pg.data.size(), Fnv(fields, sizeof fields));
}

// One row of the engine table: what the simulator is loaded with, what the host asks for, and what
// must come back.
struct Job
{
    const char* name;
    // Sheets put into the simulated feeder. A one-sided feeder job gives one page a sheet and a
    // duplex job two, so 2 duplex sheets need 4 sums.
    int feederSheets;
    int src, mode, res;
    unsigned w, h;
    bool raw;
    // The order is the order of delivery, and the number of sums is itself checked as the expected
    // page count.
    std::vector<std::uint64_t> sums; // one per page
};

// Only the presence of the variable counts, so setting it to 0 or to nothing also turns printing
// on.
bool Printing() { return std::getenv("A3_GOLDEN_PRINT") != nullptr; }

// Gives the sum as a C++ literal of fixed width, 2 + 16 + 3 = 21 characters, which can be pasted
// into the tables. The tests compare these strings so that a failure shows both sums in
// hexadecimal.
std::string Hex(std::uint64_t v)
{
    char b[32];
    std::snprintf(b, sizeof b, "0x%016" PRIx64 "ull", v);
    return b;
}

// Engine output of every job through the lld functions.
const std::vector<Job>& EngineJobs()
{
    // A local static is built on the first call, so the table is ready whenever the suite
    // instantiation asks for its size.
    static const std::vector<Job> jobs = {
        {"flatbed raw gray 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_GRAY,
         300,
         200,
         150,
         true,
         {0xe71d861e127f5f3dull}},
        {"flatbed raw colour 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_RGB,
         300,
         240,
         160,
         true,
         {0x1649a162648d2499ull}},
        {"flatbed raw bw 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_BW,
         300,
         200,
         150,
         true,
         {0x580f0595ce86a8beull}},
        {"flatbed jpeg gray 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_GRAY,
         300,
         200,
         150,
         false,
         {0x45afecc900602072ull}},
        {"flatbed jpeg colour 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_RGB,
         300,
         240,
         160,
         false,
         {0x96b133d4a2bc01b5ull}},
        {"flatbed jpeg bw 300",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_BW,
         300,
         200,
         150,
         false,
         {0x9c5a69cddc055446ull}},
        {"feeder raw gray 200",
         3,
         SCANSRC_ADF,
         LLD_COLOR_GRAY,
         200,
         828,
         1164,
         true,
         {0x27f1dcdf3121c357ull, 0x10a84fb2ed098497ull, 0x72ab129e973c5897ull}},
        {"feeder jpeg colour 200",
         2,
         SCANSRC_ADF,
         LLD_COLOR_RGB,
         200,
         828,
         1164,
         false,
         {0xe70d32ddd610801cull, 0xfe2bdcfd8041f980ull}},
        {"duplex raw colour 200",
         2,
         SCANSRC_ADF_DUPLEX,
         LLD_COLOR_RGB,
         200,
         828,
         1164,
         true,
         {0xb69eac9ddc079145ull, 0xc1dc73e18e3bf425ull, 0xe392c25645775995ull,
          0x444e1b86f2356bd5ull}},
        {"duplex jpeg gray 200",
         2,
         SCANSRC_ADF_DUPLEX,
         LLD_COLOR_GRAY,
         200,
         830,
         1170,
         false,
         {0x9b49b733ed785b70ull, 0x6bd6cd3bae547007ull, 0x0b77a4d958222a53ull,
          0x37a8b4abef2834cbull}},
        {"duplex raw bw 200",
         1,
         SCANSRC_ADF_DUPLEX,
         LLD_COLOR_BW,
         200,
         833,
         1165,
         true,
         {0x89e761bdb7038921ull, 0x89e761bdb7038921ull}},
#if VX_SCANLIB_FULL
        {"scaled raw gray 150",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_GRAY,
         150,
         100,
         80,
         true,
         {0x0568d3e2927ff07eull}},
        {"scaled jpeg colour 150",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_RGB,
         150,
         123,
         97,
         false,
         {0x2b79a1058da850a6ull}},
        {"scaled raw bw 75",
         1,
         SCANSRC_FLATBED,
         LLD_COLOR_BW,
         75,
         77,
         55,
         true,
         {0x6cfff8fda17ebea3ull}},
        {"scaled raw colour 150 feeder",
         2,
         SCANSRC_ADF,
         LLD_COLOR_RGB,
         150,
         621,
         873,
         true,
         {0xdeb598f991948f8eull, 0x745f442a438e84aeull}},
#endif
    };
    return jobs;
}

// Owns the simulator and the device handle of one job. Both are members so that TearDown can
// release them in order even when a check in the test body ends it early.
class A3Golden : public ::testing::TestWithParam<std::size_t>
{
protected:
    void TearDown() override
    {
        // The device is closed while its server still runs, since the handle's stream is connected
        // to that server.
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_server.reset();
    }
    // Runs one job from open to last page and returns the pages collected. It uses EXPECT
    // throughout because the ASSERT macros need a function that returns void, so a failed step is
    // recorded and the scan goes on where it can.
    std::vector<Page> Scan(const Job& job)
    {
        scansim::Config cfg;
        cfg.feederSheets = job.feederSheets;
        m_server = std::make_unique<scansim::Server>(cfg);
        EXPECT_TRUE(m_server->Start());
        // The port is asked for only after Start, and the lambda below keeps its own copy, so it
        // does not depend on this local variable.
        const std::string port = std::to_string(m_server->Port());
        const StreamMaker makeStream = [port](const tagDevice&) {
            return static_cast<ITStream*>(new TestStream(port, 10000));
        };
        std::vector<Page> pages;
        tagDevice d = a3enginetest::NetRecord(m_server->Address());
        EXPECT_EQ(a3enginetest::OpenDevice(&d, &m_handle, &g_clock, makeStream), 0);
        if (m_handle == nullptr)
            return pages;
        tagScanParameter p = Param(job.src, job.mode, job.res, job.w, job.h, job.raw);
        EXPECT_EQ(lld_set_scan_param(m_handle, &p), 0);
        EXPECT_EQ(lld_start_scan(m_handle), 0);
        // Besides image data the buffer receives the page record, so it must never be smaller than
        // TagPageInfo.
        std::vector<unsigned char> buf(256 * 1024);
        // Bounds the whole read loop. If a job hangs, the pages gathered so far are returned and
        // the page count check in the test fails.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            unsigned int n = 0;
            char pageEnd = 0, jobEnd = 0;
            const unsigned char rc = lld_read_scan(
                m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &jobEnd);
            // Nothing to deliver yet: the read is simply repeated until the deadline.
            if (rc == lld::NOT_READY)
                continue;
            // Despite its name this code is no failure here: it announces a new page, and the
            // buffer starts with that page's record. Pages are split at these records, which is
            // why pageEnd is not looked at.
            if (rc == lld::ERROR_IMAGE_INFO) {
                pages.emplace_back();
                std::memcpy(&pages.back().info, buf.data(), sizeof(TagPageInfo));
                continue;
            }
            EXPECT_EQ(rc, 0);
            if (rc != 0)
                break;
            // Only the first n bytes belong to this read; the rest of the buffer is left from
            // earlier ones.
            if (!pages.empty())
                pages.back().data.insert(pages.back().data.end(), buf.begin(), buf.begin() + n);
            // Tested after the append, because the read that reports the job's end may carry data
            // too.
            if (jobEnd)
                break;
        }
        return pages;
    }

    std::unique_ptr<scansim::Server> m_server;
    IScanner* m_handle = nullptr;
};

TEST_P(A3Golden, EnginePagesAreTheRecordedOnes)
{
    const Job& job = EngineJobs()[GetParam()];
    const std::vector<Page> pages = Scan(job);
    // Printing returns before the comparisons, so a run with it on proves nothing about the sums.
    if (Printing()) {
        std::printf("GOLDEN %s:", job.name);
        for (const Page& pg : pages)
            std::printf(" %s,", Hex(PageSum(pg)).c_str());
        std::printf("\n");
        return;
    }
    // This has to be an ASSERT: the loop below indexes job.sums by page and would run past its end
    // if there were extra pages.
    ASSERT_EQ(pages.size(), job.sums.size()) << job.name;
    for (std::size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(Hex(PageSum(pages[i])), Hex(job.sums[i])) << job.name << ", page " << i + 1;
}

// The parameter is an index into the table. The conditional rows stand last there, so the indices
// of the others are the same in both builds.
INSTANTIATE_TEST_SUITE_P(Jobs, A3Golden, ::testing::Range<std::size_t>(0, EngineJobs().size()));

// lldscan against the simulator's TCP server: the BMP file of a one-page job.
struct ProgramJob
{
    const char* name;
    // Several options in one string; the shell splits them when the command is run.
    const char* args;
    // Taken over the whole file, so the BMP header counts as well as the pixels.
    std::uint64_t sum;
};

const std::vector<ProgramJob>& ProgramJobs()
{
    static const std::vector<ProgramJob> jobs = {
        {"raw gray", "--raw --mode gray --res 300 --paper 20x15", 0xd467c7f4a9d7b7faull},
        {"raw colour", "--raw --mode color --res 300 --paper 25x20", 0xbb823afaa4262658ull},
        {"raw bw", "--raw --mode bw --res 300 --paper 21x13", 0x0eb34e06260a0ad5ull},
        {"jpeg colour", "--mode color --res 300 --paper 30x22", 0xcc3ea586256f4c18ull},
#if VX_SCANLIB_FULL
        {"jpeg gray scaled", "--mode gray --res 150 --paper 33x25", 0x6a44775abf890ef8ull},
        {"raw colour scaled", "--raw --mode color --res 75 --paper 31x27", 0x464d9f155904f263ull},
#endif
    };
    return jobs;
}

class LldscanGolden : public ::testing::TestWithParam<std::size_t>
{};

TEST_P(LldscanGolden, PageFileIsTheRecordedOne)
{
    const ProgramJob& job = ProgramJobs()[GetParam()];
    scansim::Server server(scansim::Config{});
    ASSERT_TRUE(server.Start());
    // One folder for each parameter keeps the jobs apart. The mkdir below fails if a folder of
    // that name is already there, so an old page file cannot be mistaken for a new one.
    const std::string out = g_tmp + "/lldscan-" + std::to_string(GetParam());
    ASSERT_EQ(::mkdir(out.c_str(), 0700), 0);
    const std::string cmd = std::string(VX_LLDSCAN_PATH) + " --device " + server.Address() + ":" +
                            std::to_string(server.Port()) + " " + job.args + " --out " + out +
                            " >/dev/null 2>&1";
    // std::system returns a wait status, not an exit code, so WIFEXITED must hold before
    // WEXITSTATUS means anything. A program killed by a signal fails at the first check.
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << job.name;
    const std::string file = out + "/page-001.bmp";
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first argument keep this from being parsed as a function
    // declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    ::unlink(file.c_str());
    ::rmdir(out.c_str());
    // Catches a missing file as well as an empty one, since both leave the vector empty. The check
    // follows the removal so that a failure here does not leave the folder behind.
    ASSERT_FALSE(bytes.empty());
    const std::uint64_t sum = Fnv(bytes.data(), bytes.size());
    if (Printing()) {
        std::printf("GOLDEN lldscan %s: %s\n", job.name, Hex(sum).c_str());
        return;
    }
    EXPECT_EQ(Hex(sum), Hex(job.sum)) << job.name;
}

INSTANTIATE_TEST_SUITE_P(Jobs, LldscanGolden,
                         ::testing::Range<std::size_t>(0, ProgramJobs().size()));

} // namespace
