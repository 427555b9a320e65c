// pdfprefilter as cupsd runs it: a queue whose PPD's filter chain is the
// prefilter alone, printing into a file that the test reads back.
#include "platform/pdf/pagetext.h"
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/testpdf.h"
#include "tests/cups/privatecupsd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <fstream>

namespace vx::testing {
namespace {

using vx::pdf::LabelledPages;
using vx::pdf::TestPage;

// `chain`: the PPD's filter lines.
std::string TestPpd(const std::string& chain)
{
    // `chain` goes in after the header keywords and directly before the first *OpenUI, so it must
    // bring its own line end, or its last keyword would run into "*OpenUI". The sizes are in
    // points, and the imageable areas cover the whole sheet: 612 by 792 for Letter, 595 by 842 for
    // A4.
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n*PCFileName: \"VXROAD.PPD\"\n"
           "*Manufacturer: \"Test\"\n*Product: \"(Prefilter Road)\"\n"
           "*ModelName: \"Prefilter Road Test\"\n*ShortNickName: \"Prefilter Road Test\"\n"
           "*NickName: \"Prefilter Road Test\"\n*PSVersion: \"(3010.000) 0\"\n"
           "*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n*Throughput: \"1\"\n*TTRasterizer: Type42\n*cupsVersion: 2.4\n" +
           chain +
           "*OpenUI *PageSize/Page Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n"
           "*DefaultPageSize: Letter\n*PageSize Letter/Letter: \"\"\n*PageSize A4/A4: \"\"\n"
           "*CloseUI: *PageSize\n"
           "*OpenUI *PageRegion/Page Region: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n"
           "*DefaultPageRegion: Letter\n*PageRegion Letter/Letter: \"\"\n*PageRegion A4/A4: \"\"\n"
           "*CloseUI: *PageRegion\n"
           "*DefaultImageableArea: Letter\n*ImageableArea Letter: \"0 0 612 792\"\n"
           "*ImageableArea A4: \"0 0 595 842\"\n*DefaultPaperDimension: Letter\n"
           "*PaperDimension Letter: \"612 792\"\n*PaperDimension A4: \"595 842\"\n";
}

// Each test gets a server of its own with a queue named "road". The documents lie below that
// server's root, so tests can use the same names, in.pdf say, without meeting.
class PrefilterRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping leaves m_cupsd null; gtest then runs no test body, so the tests and helpers can
        // use it without asking.
        if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        std::string error;
        PrivateCupsd::Options options;
        options.filters["pdfprefilter"] = VX_PDFPREFILTER_EXE;
        m_cupsd = PrivateCupsd::Start(&error, options);
        ASSERT_TRUE(m_cupsd) << error;
        // PDF in, the prefilter's PDF straight into the queue's file.
        AddTestQueue("road", "*cupsFilter2: \"application/pdf "
                             "application/vnd.vx-prefiltered-pdf 0 pdfprefilter\"\n");
    }

    void AddTestQueue(const std::string& name, const std::string& chain)
    {
        const std::string ppd = m_cupsd->root() + "/work/" + name + ".ppd";
        // The unnamed stream is closed at the end of this statement, so the PPD is complete on
        // disk before lpadmin reads it.
        std::ofstream(ppd) << TestPpd(chain);
        std::string error;
        ASSERT_TRUE(m_cupsd->AddQueue(name, ppd, &error)) << error << m_cupsd->ErrorLog();
    }

    std::string Doc(const std::string& name) const { return m_cupsd->root() + "/work/" + name; }

    // Prints and waits; the queue's output file afterwards.
    std::string PrintAndCollect(const std::string& file, const std::vector<std::string>& options,
                                const std::string& queue = "road")
    {
        std::string error;
        std::string out =
            m_cupsd->PrintAndWait(queue, file, options, std::chrono::seconds(60), &error);
        // EXPECT, as ASSERT cannot be used in a function that returns a value; what the queue
        // wrote is returned even after an error.
        EXPECT_EQ(error, "");
        return out;
    }

    // The reader takes a path, so the bytes go through result.pdf, which the next call overwrites.
    // The result holds one list of labels per page.
    std::vector<std::vector<std::string>> Labels(const std::string& pdf, bool topDown = false)
    {
        const std::string path = Doc("result.pdf");
        std::ofstream(path, std::ios::binary) << pdf;
        return vx::pdf::ReadPageLabels(path, topDown);
    }

    // Prefilter work files left in cupsd's temporary folder.
    std::vector<std::string> LeftWorkFiles() const
    {
        std::vector<std::string> names;
        const std::string dir = m_cupsd->root() + "/spool/tmp";
        if (DIR* d = ::opendir(dir.c_str())) {
            while (dirent* e = ::readdir(d)) {
                const std::string n = e->d_name;
                // rfind from position 0 can match only at the start: "vx.1" and "tmp.vx.1" count,
                // "avx.1" does not.
                if (n.rfind("vx.", 0) == 0 || n.rfind("tmp.vx.", 0) == 0)
                    names.push_back(n);
            }
            ::closedir(d);
        }
        return names;
    }

    std::unique_ptr<PrivateCupsd> m_cupsd;
};

TEST_F(PrefilterRoad, PlainJobReachesTheDeviceUnchanged)
{
    vx::pdf::WriteTestPdf(Doc("in.pdf"), LabelledPages(3));
    const std::string out = PrintAndCollect(Doc("in.pdf"), {});
    // Bytes are compared, not labels: a rewritten PDF with the same pages would fail here.
    EXPECT_EQ(out, ReadWholeFile(Doc("in.pdf")));
}

TEST_F(PrefilterRoad, BlankPagesAreRemoved)
{
    std::vector<TestPage> pages = LabelledPages(4);
    // The second index counts the blank already inserted: P1, blank, P2, blank, P3, P4, and then
    // one more blank at the end, seven pages in all.
    pages.insert(pages.begin() + 1, TestPage{});
    pages.insert(pages.begin() + 3, TestPage{});
    pages.push_back(TestPage{});
    vx::pdf::WriteTestPdf(Doc("in.pdf"), pages);
    const std::string out = PrintAndCollect(Doc("in.pdf"), {"VXFilterBlankSuppress=on"});
    EXPECT_EQ(Labels(out), (std::vector<std::vector<std::string>>{{"P1"}, {"P2"}, {"P3"}, {"P4"}}));
    EXPECT_TRUE(LeftWorkFiles().empty());
}

TEST_F(PrefilterRoad, BookletWithCoversIsImposed)
{
    vx::pdf::WriteTestPdf(Doc("in.pdf"), LabelledPages(10));
    const std::string out = PrintAndCollect(
        Doc("in.pdf"), {"VXBookletOption=on", "VXBookletCoverPage=on", "VXOutsideFrontCover=on",
                        "VXInsideFrontCover=on", "VXOutsideBackCover=on", "VXInsideBackCover=on"});
    // The outer sheet takes P1, P2, P9 and P10. The six pages left, P3 to P8, are filled up to
    // eight places, with 7 and 8 empty: sides 8+1, 2+7, 6+3 and 4+5 then carry P3 alone, P4 alone,
    // P8 with P5, and P6 with P7.
    EXPECT_EQ(Labels(out, true),
              (std::vector<std::vector<std::string>>{
                  {"P10", "P1"}, {"P2", "P9"}, {"P3"}, {"P4"}, {"P8", "P5"}, {"P6", "P7"}}));
    EXPECT_TRUE(LeftWorkFiles().empty());
}

TEST_F(PrefilterRoad, EightPageBookletOnA4)
{
    vx::pdf::WriteTestPdf(Doc("in.pdf"), LabelledPages(8, 595, 842));
    const std::string out =
        PrintAndCollect(Doc("in.pdf"), {"VXBookletOption=on", "PageSize=A4", "media=A4"});
    // Eight pages fill two sheets without blanks, and the two page numbers on each side add up to
    // nine.
    EXPECT_EQ(Labels(out, true), (std::vector<std::vector<std::string>>{
                                     {"P8", "P1"}, {"P2", "P7"}, {"P6", "P3"}, {"P4", "P5"}}));
    const std::string path = Doc("a4.pdf");
    std::ofstream(path, std::ios::binary) << out;
    // The label check above expects four pages, so an empty result would not go unnoticed. The
    // sheet stays upright A4 although two pages share it.
    for (const auto& page : vx::pdf::ReadPageTexts(path)) {
        EXPECT_NEAR(page.width, 595, 1);
        EXPECT_NEAR(page.height, 842, 1);
    }
}

// The chain the series' PPDs use: the prefilter runs first on the job's PDF
// (so it gets the file), then the system's PDF-to-PDF filter, then the
// printer's filter (here a pass-through).
TEST_F(PrefilterRoad, AsPrefilterBeforeThePdfToPdfFilter)
{
    AddTestQueue("chained", "*cupsPreFilter: \"application/pdf 0 pdfprefilter\"\n"
                            "*cupsFilter2: \"application/vnd.cups-pdf "
                            "application/vnd.vx-printer-pdf 0 -\"\n");
    std::vector<TestPage> pages = LabelledPages(3);
    pages.insert(pages.begin() + 1, TestPage{});
    vx::pdf::WriteTestPdf(Doc("in.pdf"), pages);
    const std::string out = PrintAndCollect(Doc("in.pdf"), {"VXFilterBlankSuppress=on"}, "chained");
    EXPECT_EQ(Labels(out), (std::vector<std::vector<std::string>>{{"P1"}, {"P2"}, {"P3"}}));
    // Right labels alone would not show which programs ran; the server logs at debug level, so
    // both names are looked for there.
    EXPECT_NE(m_cupsd->ErrorLog().find("pdfprefilter"), std::string::npos);
    EXPECT_NE(m_cupsd->ErrorLog().find("pdftopdf"), std::string::npos);
    EXPECT_TRUE(LeftWorkFiles().empty());
}

} // namespace
} // namespace vx::testing
