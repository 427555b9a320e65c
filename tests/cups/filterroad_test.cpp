// gdifilter in a private cupsd, as the series' PPD sets it up: the queue's
// file is the printer data stream, read back with the stream decoder.
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "print/gdifilter/filtertest_util.h"
#include "tests/cups/privatecupsd.h"
#include "tests/gdidecode/gdidecode.h"

namespace gdi {
namespace {

using vx::testing::PrivateCupsd;

// Gives each test its own cupsd and a kr8555 queue under a fresh folder, which is also the
// filter's VX_ROOT, so work files can be looked for there afterwards.
class FilterRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp here, but TearDown still runs; dir_ is then empty and no
        // tree is removed.
        if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/gdiroad_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        ::chmod(dir_.c_str(), 01777); // the filter runs as the spooler's user
        PrivateCupsd::Options options;
        options.filters["gdifilter"] = VX_GDIFILTER_EXE;
        options.setEnv["VX_ROOT"] = dir_;
        options.setEnv["VX_NOTIFY_DIR"] = dir_ + "/notify";
        std::string error;
        cupsd_ = PrivateCupsd::Start(&error, options);
        ASSERT_TRUE(cupsd_) << error;
        // The shipped PPD without its prefilter, which has its own road test.
        std::ifstream in(std::string(std::getenv("VX_SOURCE_DIR")) +
                         "/print/gdifilter/ppd/Varnix_KR8555.ppd");
        std::ostringstream ppd;
        // rfind with position 0 matches only at the start of a line, so just the lines that begin
        // with the keyword are left out.
        for (std::string line; std::getline(in, line);)
            if (line.rfind("*cupsPreFilter:", 0) != 0)
                ppd << line << "\n";
        ASSERT_TRUE(test::WriteFile(dir_ + "/queue.ppd", ppd.str()));
        ASSERT_TRUE(cupsd_->AddQueue("kr8555", dir_ + "/queue.ppd", &error))
            << error << cupsd_->ErrorLog();
    }
    void TearDown() override
    {
        // The server goes before the folder, because its filter has VX_ROOT and the notify folder
        // inside it.
        cupsd_.reset();
        if (!dir_.empty())
            test::RemoveTree(dir_);
    }

    // Uses EXPECT and an early return, since gtest's ASSERT macros work only in functions
    // returning void. A refused job has no id to wait for and gives an empty Job.
    gdidecode::Job PrintAndDecode(const std::vector<test::PdfPageDesc>& pages,
                                  const std::vector<std::string>& options)
    {
        const std::string pdf = dir_ + "/in.pdf";
        EXPECT_TRUE(test::WriteFile(pdf, test::MakePdf(pages)));
        ::chmod(pdf.c_str(), 0644);
        std::string error;
        const int id = cupsd_->Print("kr8555", pdf, options, &error);
        EXPECT_GT(id, 0) << error;
        if (id <= 0)
            return {};
        const vx::testing::JobEnd end = cupsd_->WaitForJob(id, std::chrono::seconds(90));
        EXPECT_TRUE(end.completed()) << "state " << end.state << ": " << end.reason << "\n"
                                     << cupsd_->ErrorLog();
        const std::string data = vx::testing::ReadWholeFile(cupsd_->OutputPath("kr8555"));
        return gdidecode::Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
    }

    std::string dir_;
    std::unique_ptr<PrivateCupsd> cupsd_;
};

TEST_F(FilterRoad, QueuePrintsThePdfAsPrinterData)
{
    const gdidecode::Job job = PrintAndDecode(test::MarkedPages(2), {});
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.Sequence(), "1 2");
    ASSERT_EQ(job.pages.size(), 2u);
    EXPECT_EQ(job.pages[0].spec.paperCode, 1); // A4
    std::vector<std::string> left;
    // The filter's temporary folder lies under VX_ROOT; a finished job must leave no file in it.
    test::ListFiles(dir_ + "/tmp", "", &left);
    EXPECT_TRUE(left.empty());
}

TEST_F(FilterRoad, CopiesAndCollationComeThroughTheSpooler)
{
    // Two pages with copies=2 must arrive as whole sets, 1 2 1 2, and not as 1 1 2 2, although no
    // Collate option is sent.
    const gdidecode::Job job = PrintAndDecode(test::MarkedPages(2, 200, 200), {"copies=2"});
    EXPECT_EQ(job.error, "");
    EXPECT_EQ(job.Sequence(), "1 2 1 2");
}

} // namespace
} // namespace gdi
