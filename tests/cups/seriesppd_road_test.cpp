// The series' own PPD in a private cupsd: the job's PDF goes through
// pdfprefilter, then the system's PDF-to-PDF filter, then the printer
// filter. Here the printer filter is a stand-in that passes its PDF on, so
// the queue's file shows what the real gdifilter would be given.
#include "platform/pdf/pagetext.h"
#include "platform/pdf/testpdf.h"
#include "tests/cups/privatecupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace vx::testing {
namespace {

using vx::pdf::LabelledPages;
using vx::pdf::TestPage;
using Sheets = std::vector<std::vector<std::string>>;

class SeriesPpdRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        // cupsd runs filters as "lp" and wants them in a folder only root can change.
        char tmpl[] = "/tmp/vxstandin.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_standinDir = tmpl;
        ::chmod(m_standinDir.c_str(), 0755);
        const std::string standin = m_standinDir + "/gdifilter";
        std::ofstream(standin) << "#!/bin/sh\n"
                                  "# Stand-in printer filter: the job's PDF, unchanged.\n"
                                  "if [ -n \"$6\" ]; then exec cat \"$6\"; else exec cat; fi\n";
        ::chmod(standin.c_str(), 0755);

        PrivateCupsd::Options options;
        options.filters["pdfprefilter"] = VX_PDFPREFILTER_EXE;
        options.filters["gdifilter"] = standin;
        std::string error;
        m_cupsd = PrivateCupsd::Start(&error, options);
        ASSERT_TRUE(m_cupsd) << error;
        const std::string ppd =
            std::string(std::getenv("VX_SOURCE_DIR")) + "/print/gdifilter/ppd/Varnix_KS785N.ppd";
        ASSERT_TRUE(m_cupsd->AddQueue("ks785n", ppd, &error)) << error << m_cupsd->ErrorLog();
    }

    void TearDown() override
    {
        m_cupsd.reset();
        if (!m_standinDir.empty())
            std::system(("rm -rf '" + m_standinDir + "'").c_str());
    }

    std::string Doc(const std::string& name) const { return m_cupsd->root() + "/work/" + name; }

    // Prints, waits, and reads the labels of every page of the queue's file
    // (from the top of the page down).
    Sheets PrintAndRead(const std::string& file, const std::vector<std::string>& options)
    {
        std::string error;
        const std::string out =
            m_cupsd->PrintAndWait("ks785n", file, options, std::chrono::seconds(60), &error);
        EXPECT_EQ(error, "");
        if (!error.empty())
            return {};
        const std::string path = Doc("result.pdf");
        std::ofstream(path, std::ios::binary) << out;
        return vx::pdf::ReadPageLabels(path, true);
    }

    std::string m_standinDir;
    std::unique_ptr<PrivateCupsd> m_cupsd;
};

TEST_F(SeriesPpdRoad, BlankPagesAreRemovedBeforeThePrinterFilter)
{
    std::vector<TestPage> pages = LabelledPages(5, 595, 842);
    TestPage blank;
    blank.width = 595;
    blank.height = 842;
    pages.insert(pages.begin() + 2, blank);
    pages.push_back(blank);
    vx::pdf::WriteTestPdf(Doc("in.pdf"), pages);
    EXPECT_EQ(PrintAndRead(Doc("in.pdf"), {"VXFilterBlankSuppress=on"}),
              (Sheets{{"P1"}, {"P2"}, {"P3"}, {"P4"}, {"P5"}}));
}

TEST_F(SeriesPpdRoad, BookletWithCoversReachesThePrinterFilter)
{
    vx::pdf::WriteTestPdf(Doc("in.pdf"), LabelledPages(10, 595, 842));
    EXPECT_EQ(PrintAndRead(Doc("in.pdf"), {"VXBookletOption=True", "VXBookletCoverPage=on",
                                           "VXOutsideFrontCover=on", "VXInsideFrontCover=on",
                                           "VXOutsideBackCover=on", "VXInsideBackCover=on"}),
              (Sheets{{"P10", "P1"}, {"P2", "P9"}, {"P3"}, {"P4"}, {"P8", "P5"}, {"P6", "P7"}}));
}

TEST_F(SeriesPpdRoad, PlainJobKeepsItsPages)
{
    vx::pdf::WriteTestPdf(Doc("in.pdf"), LabelledPages(3, 595, 842));
    EXPECT_EQ(PrintAndRead(Doc("in.pdf"), {}), (Sheets{{"P1"}, {"P2"}, {"P3"}}));
}

} // namespace
} // namespace vx::testing
