/*
 * Writes small generated PDFs, runs PageCoverageTester over them and compares the verdicts, with
 * alpha 10 of 255 as the threshold throughout. One table covers single pages from empty to
 * oversized; further tests cover parallel testers, peak memory and a file that cannot be opened.
 * The context is declared before its testers, so it is destroyed after them, as they need.
 */
#include "platform/pdf/pagecoverage.h"

#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/testpdf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace vx::pdf {
namespace {

struct CoverageCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and made of
    // letters and digits.
    const char* name;
    TestPage page;
    PageCoverage expected;
};

class Coverage : public ::testing::TestWithParam<CoverageCase>
{};

// A new empty file "/tmp/vxcov.XXXXXX.pdf" for the test's document, removed
// when the test ends (also when it ends early).
class TempPdf
{
public:
    TempPdf()
    {
        // The 4 is the length of ".pdf": mkstemps replaces the six X before that suffix, in place,
        // and creates the file. On failure the path is emptied, which is what ok() looks at.
        const int fd = ::mkstemps(m_path, 4);
        if (fd >= 0)
            ::close(fd);
        else
            m_path[0] = '\0';
    }
    ~TempPdf()
    {
        if (ok())
            ::unlink(m_path);
    }
    // A copy would delete the same file a second time, possibly while the other object still uses
    // it.
    TempPdf(const TempPdf&) = delete;
    TempPdf& operator=(const TempPdf&) = delete;
    bool ok() const { return m_path[0] != '\0'; }
    const char* path() const { return m_path; }

private:
    char m_path[32] = "/tmp/vxcov.XXXXXX.pdf";
};

TestPage Page(double opacity, bool white = false, std::string label = {}, double w = 612,
              double h = 792)
{
    TestPage p;
    p.markOpacity = opacity;
    p.whiteFill = white;
    p.label = std::move(label);
    p.width = w;
    p.height = h;
    return p;
}

TEST_P(Coverage, AlphaAboveTenMarksThePage)
{
    const TempPdf pdf;
    ASSERT_TRUE(pdf.ok());
    WriteTestPdf(pdf.path(), {GetParam().page});
    CoverageContext ctx;
    PageCoverageTester tester(ctx, pdf.path());
    std::string why;
    EXPECT_EQ(tester.Test(0, 10, &why), GetParam().expected) << why;
}

INSTANTIATE_TEST_SUITE_P(
    Pages, Coverage,
    ::testing::Values(
        CoverageCase{"EmptyPageIsBlank", Page(0), PageCoverage::Blank},
        CoverageCase{"TextIsMarked", Page(0, false, "x"), PageCoverage::Marked},
        // 0.03 x 255 = 7.65: below the threshold
        CoverageCase{"FaintMarkIsBlank", Page(0.03), PageCoverage::Blank},
        // 0.06 x 255 = 15.3
        CoverageCase{"LightMarkIsMarked", Page(0.06), PageCoverage::Marked},
        CoverageCase{"OpaqueWhiteIsMarked", Page(0, true), PageCoverage::Marked},
        CoverageCase{"HugePageFails", Page(1, false, {}, 200000), PageCoverage::Failed},
        // Drawn at about 0.02 pixels a point: the 72-point mark
        // still covers a pixel and more.
        CoverageCase{"LargestPageIsMarked", Page(1, false, {}, 99000, 99000), PageCoverage::Marked},
        CoverageCase{"LargestEmptyPageIsBlank", Page(0, false, {}, 99000, 99000),
                     PageCoverage::Blank}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CoverageThreads, TestersOnSeveralThreadsAgree)
{
    const TempPdf pdf;
    ASSERT_TRUE(pdf.ok());
    std::vector<TestPage> pages;
    // Pages 0, 3, 6 up to 39 carry a mark, 14 of the 40, so a result stored under the wrong index
    // shows up.
    for (int i = 0; i < 40; ++i)
        pages.push_back(Page(i % 3 == 0 ? 1.0 : 0.0));
    WriteTestPdf(pdf.path(), pages);
    CoverageContext ctx;
    // All four vectors exist before the first thread starts and the outer one never grows, so each
    // thread's reference stays valid and no lock is needed: a thread appends to its own vector
    // only.
    std::vector<std::vector<PageCoverage>> results(4);
    std::vector<std::thread> workers;
    for (auto& r : results)
        workers.emplace_back([&ctx, &r, &pdf] {
            // Built inside the thread, so that the cloned context and the open document are used
            // by this thread alone.
            PageCoverageTester t(ctx, pdf.path());
            for (int i = 0; i < t.PageCount(); ++i)
                r.push_back(t.Test(i, 10, nullptr));
        });
    for (auto& w : workers)
        w.join();
    for (const auto& r : results) {
        ASSERT_EQ(r.size(), 40u);
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(r[i], i % 3 == 0 ? PageCoverage::Marked : PageCoverage::Blank) << i;
    }
}

// 99,000 points a side at one pixel a point would take 39 GB: the test bitmap
// stays at a few megapixels.
TEST(CoverageMemory, LargestPageIsTestedInAFewMegapixels)
{
    const TempPdf pdf;
    ASSERT_TRUE(pdf.ok());
    WriteTestPdf(pdf.path(), {Page(1, false, {}, 99000, 99000)});
    CoverageContext ctx;
    PageCoverageTester tester(ctx, pdf.path());
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    std::string why;
    EXPECT_EQ(tester.Test(0, 10, &why), PageCoverage::Marked) << why;
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss is the highest value so far and never falls, so the difference is how far the peak
    // rose. The limit is 64 MiB, while a bitmap of 4 million pixels at 4 bytes takes about 16 MB.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}

TEST(CoverageOpen, UnreadableFileThrows)
{
    CoverageContext ctx;
    EXPECT_THROW(PageCoverageTester(ctx, "/nonexistent/x.pdf"), PdfError);
}

} // namespace
} // namespace vx::pdf
