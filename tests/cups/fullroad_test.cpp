// The whole print road: a queue made from the series' own PPD in a private
// cupsd runs pdfprefilter, the system's PDF-to-PDF filter and gdifilter; the
// queue's file (the printer data stream) is decoded with the stream decoder
// and every page is identified by the number of squares drawn on it.
#include "platform/pdf/pagetext.h"
#include "platform/pdf/testpdf.h"
#include "tests/cups/dialogoptions.h"
#include "tests/cups/privatecupsd.h"
#include "tests/gdidecode/gdidecode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace vx::testing {
namespace {

using vx::pdf::TestPage;

// Page i carries i squares (0: blank).
std::vector<TestPage> CountedPages(int count, double width = 595, double height = 842)
{
    std::vector<TestPage> pages;
    // Counting starts at 1, so no page here is blank and the number of marks found on a print
    // names its source page.
    for (int i = 1; i <= count; ++i) {
        TestPage p;
        p.width = width;
        p.height = height;
        p.squares = i;
        pages.push_back(p);
    }
    return pages;
}

TestPage BlankPage(double width = 595, double height = 842)
{
    // squares keeps its default, which the tests below expect to be counted as 0 marks.
    TestPage p;
    p.width = width;
    p.height = height;
    return p;
}

// Connected toner areas in columns [x0, x1) and rows [y0, y1) of a decoded
// page, counted on a grid of 8 x 8 pixel cells (a cell with any toner is set).
int CountMarks(const gdidecode::Page& page, int x0, int x1, int y0, int y1)
{
    constexpr int kCell = 8;
    // Rounded up so that a partly covered last cell still counts: 20 columns give (20 + 7) / 8 = 3
    // cells. An empty range gives 7 / 8 = 0 and leaves through the check below.
    const int gw = (x1 - x0 + kCell - 1) / kCell;
    const int gh = (y1 - y0 + kCell - 1) / kCell;
    if (gw <= 0 || gh <= 0)
        return 0;
    // A cell is 0 when empty, 1 when it holds toner not yet counted, and 2 once it belongs to a
    // counted mark.
    std::vector<std::uint8_t> grid(static_cast<std::size_t>(gw) * gh, 0);
    // Cells are counted from the corner of the range, not of the page: with x0 = 100 and y0 = 0,
    // pixel (117, 9) falls in column 17 / 8 = 2 of row 9 / 8 = 1, index gw + 2.
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (page.Pixel(x, y) != 0)
                grid[static_cast<std::size_t>((y - y0) / kCell) * gw + (x - x0) / kCell] = 1;
    int marks = 0;
    std::vector<int> stack;
    // Each cell still at 1 starts a new mark, and the flood fill below turns everything connected
    // to it into 2, so the scan can't count the same mark again.
    for (int start = 0; start < gw * gh; ++start) {
        if (grid[start] != 1)
            continue;
        ++marks;
        stack.push_back(start);
        // Cells are set to 2 when pushed, not when popped; otherwise a cell with several toner
        // neighbours could go on the stack more than once.
        grid[start] = 2;
        while (!stack.empty()) {
            const int c = stack.back();
            stack.pop_back();
            const int cx = c % gw, cy = c / gw;
            // Only cells sharing an edge are joined. Marks merge when no empty cell lies between
            // them: a gap of 15 pixels always holds a whole 8 pixel cell, while a narrower one may
            // not, depending on where it falls on the grid.
            for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                const int nx = cx + dx, ny = cy + dy;
                // The column has to be checked as well as the index: nx = -1 would otherwise name
                // the last cell of the row above and join marks across the page edges.
                if (nx < 0 || ny < 0 || nx >= gw || ny >= gh)
                    continue;
                const int n = ny * gw + nx;
                if (grid[n] == 1) {
                    grid[n] = 2;
                    stack.push_back(n);
                }
            }
        }
    }
    return marks;
}

// The same over whole rows [y0, y1).
int CountMarks(const gdidecode::Page& page, int y0, int y1)
{
    return CountMarks(page, 0, page.width, y0, y1);
}

// Starts a cupsd with both filters for each test but no queue, since the tests use different PPDs.
// A test adds its queue, prints through PrintAndDecode and compares the decoded job by counted
// squares.
class FullRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        char tmpl[] = "/tmp/vxfullroad.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        ::chmod(m_dir.c_str(), 01777); // filters run as the spooler's user
        PrivateCupsd::Options options;
        options.filters["pdfprefilter"] = VX_PDFPREFILTER_EXE;
        options.filters["gdifilter"] = VX_GDIFILTER_EXE;
        options.setEnv["VX_ROOT"] = m_dir;
        options.setEnv["VX_NOTIFY_DIR"] = m_dir + "/notify";
        std::string error;
        m_cupsd = PrivateCupsd::Start(&error, options);
        ASSERT_TRUE(m_cupsd) << error;
    }

    void TearDown() override
    {
        // The server is destroyed first, because the folder removed next is the VX_ROOT of its
        // filters. m_dir is empty when SetUp was skipped or mkdtemp failed, and then nothing is
        // removed.
        m_cupsd.reset();
        if (!m_dir.empty())
            std::system(("rm -rf '" + m_dir + "'").c_str());
    }

    // The PPD is installed as it stands in the source tree, prefilter line included, so the queue
    // runs the filters the PPD names.
    void AddSeriesQueue(const std::string& queue, const std::string& ppdName)
    {
        std::string error;
        const std::string ppd =
            std::string(std::getenv("VX_SOURCE_DIR")) + "/print/gdifilter/ppd/" + ppdName;
        ASSERT_TRUE(m_cupsd->AddQueue(queue, ppd, &error)) << error << m_cupsd->ErrorLog();
    }

    gdidecode::Job PrintAndDecode(const std::string& queue, const std::vector<TestPage>& pages,
                                  const std::vector<std::string>& options)
    {
        // Every call writes the same path, so the file always holds the pages of the latest job.
        // The plain job test relies on this when it renders the file again after printing.
        const std::string pdf = m_cupsd->root() + "/work/in.pdf";
        vx::pdf::WriteTestPdf(pdf, pages);
        std::string error;
        const std::string data =
            m_cupsd->PrintAndWait(queue, pdf, options, std::chrono::seconds(120), &error);
        // An empty error text is the sign of success. On failure the data isn't decoded and the
        // caller gets an empty Job to compare.
        EXPECT_EQ(error, "");
        if (!error.empty())
            return {};
        gdidecode::Job job =
            gdidecode::Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
        EXPECT_EQ(job.error, "");
        return job;
    }

    // Squares on each printed page, in stream order.
    static std::vector<int> Marks(const gdidecode::Job& job)
    {
        std::vector<int> marks;
        // The events give the order of the stream, and e.page is an index into job.pages. Events
        // of other kinds, such as the manual duplex stop, add no entry.
        for (const gdidecode::Event& e : job.events)
            if (e.kind == gdidecode::Event::kPage) {
                const gdidecode::Page& p = job.pages[static_cast<std::size_t>(e.page)];
                marks.push_back(CountMarks(p, 0, p.height));
            }
        return marks;
    }

    // Squares on the top and on the bottom half of each booklet sheet side.
    static std::vector<std::pair<int, int>> HalfMarks(const gdidecode::Job& job)
    {
        std::vector<std::pair<int, int>> marks;
        for (const gdidecode::Event& e : job.events)
            if (e.kind == gdidecode::Event::kPage) {
                const gdidecode::Page& p = job.pages[static_cast<std::size_t>(e.page)];
                // Halves are split along the longer side. For a landscape raster 6800 pixels wide,
                // the top count takes columns 3400 to 6799 and the bottom count columns 0 to 3399,
                // both over the full height. A square lying across the middle would be counted in
                // both halves.
                if (p.width > p.height) // fed long edge first: the sheet's top is on the right
                    marks.emplace_back(CountMarks(p, p.width / 2, p.width, 0, p.height),
                                       CountMarks(p, 0, p.width / 2, 0, p.height));
                else
                    marks.emplace_back(CountMarks(p, 0, p.height / 2),
                                       CountMarks(p, p.height / 2, p.height));
            }
        return marks;
    }

    // Stays empty until mkdtemp has succeeded, which TearDown uses to tell whether there is a
    // folder to remove.
    std::string m_dir;
    std::unique_ptr<PrivateCupsd> m_cupsd;
};

// Where the toner is: the bounding box of every set pixel, in pixels.
struct Box
{
    // Starts inside out, so the first set pixel fixes all four edges through min and max. The
    // edges are inclusive, and a page without toner keeps x1 = -1.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
};

Box TonerBox(const gdidecode::Page& page)
{
    Box b;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.Pixel(x, y) != 0) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

// The counterpart of TonerBox for a gray render, where low values are dark: a pixel of 127 counts
// as ink, one of 128 as paper.
Box InkBox(const vx::pdf::GrayPage& page)
{
    Box b;
    for (int y = 0; y < page.height; ++y)
        for (int x = 0; x < page.width; ++x)
            if (page.pixels[static_cast<std::size_t>(y) * page.width + x] < 128) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
            }
    return b;
}

TEST_F(FullRoad, PlainJobPrintsEveryPageWhereARenderPutsIt)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd");
    const gdidecode::Job job = PrintAndDecode("kr8555", CountedPages(3), {});
    EXPECT_EQ(Marks(job), (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(job.pages.size(), 3u);
    // The printed page is the printable area of the sheet, centred on it.
    const std::string pdf = m_cupsd->root() + "/work/in.pdf";
    for (int i = 0; i < 3; ++i) {
        const gdidecode::Page& printed = job.pages[static_cast<std::size_t>(i)];
        // Rendering at the printed page's own resolution gives both rasters the same pixel scale,
        // so only an offset separates them.
        const vx::pdf::GrayPage render = vx::pdf::RenderGray(pdf, i, printed.spec.resX);
        // Half the size difference is the margin on each side. With a render 4960 wide and a
        // printed page 4720 wide, dx is 120, so printed column 0 lies on render column 120; the
        // checks below add this offset to the toner box.
        const int dx = (render.width - printed.width) / 2,
                  dy = (render.height - printed.height) / 2;
        const Box want = InkBox(render), got = TonerBox(printed);
        // At 600 pixels an inch this is 600 / 25 = 24 pixels, or 1.016 mm.
        const int tolerance = printed.spec.resX / 25; // about 1 mm
        EXPECT_NEAR(got.x0 + dx, want.x0, tolerance) << "page " << i + 1;
        EXPECT_NEAR(got.y0 + dy, want.y0, tolerance) << "page " << i + 1;
        EXPECT_NEAR(got.x1 + dx, want.x1, tolerance) << "page " << i + 1;
        EXPECT_NEAR(got.y1 + dy, want.y1, tolerance) << "page " << i + 1;
    }
}

TEST_F(FullRoad, BlankPagesAreRemovedBeforePrinting)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd");
    std::vector<TestPage> pages = CountedPages(3);
    // Each position counts the blanks already put in: 1 2 3 becomes 1 0 2 3, then 1 0 2 0 3, then
    // 1 0 2 0 3 0. The first job prints them all, which shows that the option is what removes them
    // in the second.
    pages.insert(pages.begin() + 1, BlankPage());
    pages.insert(pages.begin() + 3, BlankPage());
    pages.push_back(BlankPage());
    EXPECT_EQ(Marks(PrintAndDecode("kr8555", pages, {})), (std::vector<int>{1, 0, 2, 0, 3, 0}));
    EXPECT_EQ(Marks(PrintAndDecode("kr8555", pages, {"VXFilterBlankSuppress=on"})),
              (std::vector<int>{1, 2, 3}));
}

TEST_F(FullRoad, BookletWithCoversPrintsItsSheetSides)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd");
    // The four covers take pages 1, 2, 9 and 10 for the first sheet: 10 beside 1 outside, 2 beside
    // 9 inside. Pages 3 to 8 form the body, filled up with two blanks at its end to eight places
    // on two sheets: blank and 3, 4 and blank, 8 and 5, 6 and 7.
    const gdidecode::Job job =
        PrintAndDecode("kr8555", CountedPages(10),
                       {"VXBookletOption=True", "VXBookletCoverPage=on", "VXOutsideFrontCover=on",
                        "VXInsideFrontCover=on", "VXOutsideBackCover=on", "VXInsideBackCover=on"});
    // Left page of each spread on the top half of the printed sheet side.
    EXPECT_EQ(HalfMarks(job),
              (std::vector<std::pair<int, int>>{{10, 1}, {2, 9}, {0, 3}, {4, 0}, {8, 5}, {6, 7}}));
}

TEST_F(FullRoad, CopiesWithAndWithoutCollation)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd");
    // Collated copies are repeated in the stream itself, giving four page events for two pages.
    // Uncollated ones appear once each and carry the count in their page spec, so the second job
    // must show only two page events.
    const gdidecode::Job collated =
        PrintAndDecode("kr8555", CountedPages(2), {"copies=2", "Collate=True"});
    EXPECT_EQ(Marks(collated), (std::vector<int>{1, 2, 1, 2}));
    const gdidecode::Job uncollated =
        PrintAndDecode("kr8555", CountedPages(2), {"copies=2", "Collate=False"});
    ASSERT_EQ(Marks(uncollated), (std::vector<int>{1, 2}));
    for (const auto& page : uncollated.pages)
        EXPECT_EQ(page.spec.copies, 2); // the printer makes the copies
}

TEST_F(FullRoad, ManualDuplexPrintsOneSideThenStopsForTheOther)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd"); // no duplex unit: manual duplex
    const gdidecode::Job job =
        PrintAndDecode("kr8555", CountedPages(4), {"sides=two-sided-long-edge"});
    // Pages are put into two lists by whether they come before or after the stop event in the
    // stream.
    std::vector<int> before, after;
    bool stopped = false;
    for (const gdidecode::Event& e : job.events) {
        if (e.kind == gdidecode::Event::kManualDuplex)
            stopped = true;
        if (e.kind != gdidecode::Event::kPage)
            continue;
        const gdidecode::Page& p = job.pages[static_cast<std::size_t>(e.page)];
        (stopped ? after : before).push_back(CountMarks(p, 0, p.height));
    }
    EXPECT_TRUE(stopped) << job.Sequence();
    // Sorting takes the order within each pass out of the comparison, so the test holds whichever
    // way the sheets are fed.
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    // Both passes together must give exactly 1 2 3 4, which catches a page that is lost or printed
    // on both passes. Four pages need two sheets, hence two sides in each pass below.
    std::vector<int> all = before;
    all.insert(all.end(), after.begin(), after.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{1, 2, 3, 4})) << job.Sequence();
    // One side of every sheet before the stop, the other after it.
    EXPECT_EQ(before.size(), 2u) << job.Sequence();
    EXPECT_EQ(after.size(), 2u) << job.Sequence();
}

TEST_F(FullRoad, MixedPageSizesKeepTheirOrderOnTheQueuesPaper)
{
    AddSeriesQueue("kr8555", "Varnix_KR8555.ppd");
    std::vector<TestPage> pages = CountedPages(3);
    // Sizes are in PDF points. One page is smaller than the queue's paper and one is wider but
    // shorter, so fitting is tried in both directions.
    pages[1].width = 420; // A5
    pages[1].height = 595;
    pages[2].width = 612; // Letter
    pages[2].height = 792;
    const gdidecode::Job job = PrintAndDecode("kr8555", pages, {});
    EXPECT_EQ(Marks(job), (std::vector<int>{1, 2, 3}));
    // An ASSERT, because the loop below reads job.pages[0] as the reference size.
    ASSERT_EQ(job.pages.size(), 3u);
    // One medium a job: every page is fitted onto the queue's A4.
    for (const auto& p : job.pages) {
        EXPECT_EQ(p.spec.paperCode, 1);
        EXPECT_EQ(p.width, job.pages[0].width);
        EXPECT_EQ(p.height, job.pages[0].height);
    }
}

// ---- the options as a print dialog sends them ------------------------------

std::string SeriesPpdPath(const std::string& name)
{
    // Uses the compile-time VX_TEST_SOURCE_DIR, while AddSeriesQueue reads VX_SOURCE_DIR from the
    // environment. Both must name the same tree, or the dialog would read another PPD than the
    // queue has.
    return std::string(VX_TEST_SOURCE_DIR) + "/print/gdifilter/ppd/" + name;
}

TEST_F(FullRoad, EveryQueueListsTheDialogOptionsWithTheirDefaults)
{
    const std::vector<std::string> ppds =
        PpdsIn(std::string(VX_TEST_SOURCE_DIR) + "/print/gdifilter/ppd");
    ASSERT_GE(ppds.size(), 9u);
    int n = 0;
    for (const std::string& ppd : ppds) {
        // All PPDs are installed side by side in one server, as q1, q2 and so on, so each needs a
        // queue name of its own.
        const std::string queue = "q" + std::to_string(++n);
        std::string error;
        ASSERT_TRUE(m_cupsd->AddQueue(queue, ppd, &error)) << error << m_cupsd->ErrorLog();
        std::string listing;
        ASSERT_EQ(m_cupsd->RunClient({"/usr/bin/lpoptions", "-p", queue, "-l"}, &listing), 0)
            << listing;
        // "keyword/text: choice *default ..." a line per option.
        std::map<std::string, std::string> lines;
        std::istringstream in(listing);
        // Splits at the first slash: "VXBookletPageOrder/Booklet Page Order: *False True" is
        // stored under VXBookletPageOrder as "/Booklet Page Order: *False True". Lines without a
        // slash are passed over.
        for (std::string line; std::getline(in, line);)
            if (const std::size_t slash = line.find('/'); slash != std::string::npos)
                lines[line.substr(0, slash)] = line.substr(slash);
        for (const char* option :
             {"VXBookletOption", "VXBookletCoverPage", "VXOutsideFrontCover", "VXInsideFrontCover",
              "VXInsideBackCover", "VXOutsideBackCover", "VXFilterBlankSuppress"}) {
            ASSERT_TRUE(lines.count(option)) << ppd << " lacks " << option << "\n" << listing;
            const std::string& line = lines[option];
            // Compares from the colon on, so the option's display text doesn't matter here; the
            // star marks the default choice.
            EXPECT_EQ(line.substr(line.find(": ")), ": True *False") << ppd << " " << line;
        }
        // Checked apart from the others because this option lists False first, and its display
        // text is compared too.
        ASSERT_TRUE(lines.count("VXBookletPageOrder")) << listing;
        EXPECT_EQ(lines["VXBookletPageOrder"], "/Booklet Page Order: *False True") << ppd;
    }
}

TEST_F(FullRoad, DialogBookletRightToLeftWithAllCoversPrintsItsSheetSides)
{
    AddSeriesQueue("ks875adw", "Varnix_KS875ADW.ppd");
    // Opens the same PPD as the queue, so that the choices sent are ones the queue knows.
    DialogOptions dialog(SeriesPpdPath("Varnix_KS875ADW.ppd"));
    ASSERT_TRUE(dialog.ok());
    for (const char* option :
         {"VXBookletOption", "VXBookletPageOrder", "VXBookletCoverPage", "VXOutsideFrontCover",
          "VXInsideFrontCover", "VXOutsideBackCover", "VXInsideBackCover"})
        ASSERT_TRUE(dialog.Choose(option, "True")) << option;
    ASSERT_EQ(dialog.Conflicts(), 0);
    // Same pages and covers as in the left-to-right booklet test, with the two halves of every
    // side exchanged: {10, 1} there is {1, 10} here, and {0, 3} is {3, 0}.
    const gdidecode::Job job = PrintAndDecode("ks875adw", CountedPages(10), dialog.Sent());
    // Right to left: the first page of each spread on the top half. Sheet
    // sides as the prefilter orders them: {1,10} {9,2} {3,-} {-,4} {5,8} {7,6}.
    EXPECT_EQ(HalfMarks(job),
              (std::vector<std::pair<int, int>>{{1, 10}, {9, 2}, {3, 0}, {0, 4}, {5, 8}, {7, 6}}));
}

TEST_F(FullRoad, DialogBlankPageRemovalLeavesOutTheBlankPages)
{
    AddSeriesQueue("ks785n", "Varnix_KS785N.ppd");
    std::vector<TestPage> pages = CountedPages(3);
    // Puts blanks at the start, in the middle and at the end: 1 2 3 becomes 0 1 2 3, then 0 1 2 0
    // 3, then 0 1 2 0 3 0.
    pages.insert(pages.begin(), BlankPage());
    pages.insert(pages.begin() + 3, BlankPage());
    pages.push_back(BlankPage());
    // Sends every option at its default, so the job shows that the blanks stay when the user
    // changes nothing.
    DialogOptions untouched(SeriesPpdPath("Varnix_KS785N.ppd"));
    ASSERT_TRUE(untouched.ok());
    EXPECT_EQ(Marks(PrintAndDecode("ks785n", pages, untouched.Sent())),
              (std::vector<int>{0, 1, 2, 0, 3, 0}));
    // A fresh object starts again from the PPD's defaults, with only the removal choice marked on
    // top.
    DialogOptions dialog(SeriesPpdPath("Varnix_KS785N.ppd"));
    ASSERT_TRUE(dialog.Choose("VXFilterBlankSuppress", "True"));
    ASSERT_EQ(dialog.Conflicts(), 0);
    EXPECT_EQ(Marks(PrintAndDecode("ks785n", pages, dialog.Sent())), (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace vx::testing
