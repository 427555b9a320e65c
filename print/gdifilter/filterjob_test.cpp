// gdifilter run as CUPS runs it: a subprocess with the filter arguments, the
// PPD, PRINTER and FINAL_CONTENT_TYPE, its printer data read back with the
// stream decoder.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

#include "platform/notify/notify.h"
#include "print/gdifilter/filtertest_util.h"
#include "print/gdifilter/raster/monocolor.h"
#include "print/gdifilter/render/pdfpage.h"
#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"
#include "print/gdifilter/testppd.h"
#include "tests/gdidecode/gdidecode.h"

namespace gdi {
namespace {

constexpr const char* kSmall = "Varnix KS785-N Series";
constexpr const char* kOther = "Varnix KR8555 Series";

class Filter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/gdifilter_XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        ::mkdir((root_ + "/in").c_str(), 0755);
    }
    void TearDown() override { test::RemoveTree(root_); }

    std::string Ppd(const char* model, bool manualDuplex = false)
    {
        test::PpdDefaults d;
        d.model = model;
        d.manualDuplex = manualDuplex ? "True" : "";
        const std::string path = root_ + "/in/" + std::to_string(ppdCount_++) + ".ppd";
        EXPECT_TRUE(test::WriteFile(path, test::PpdText(d)));
        return path;
    }
    std::string Pdf(const std::vector<test::PdfPageDesc>& pages)
    {
        const std::string path = root_ + "/in/" + std::to_string(pdfCount_++) + ".pdf";
        EXPECT_TRUE(test::WriteFile(path, test::MakePdf(pages)));
        return path;
    }
    std::vector<std::string> Env(const std::string& ppd,
                                 const std::string& type = "application/vnd.cups-pdf") const
    {
        return {"PPD=" + ppd,
                "PRINTER=test-queue",
                "FINAL_CONTENT_TYPE=" + type,
                "VX_ROOT=" + root_,
                "VX_NOTIFY_DIR=" + root_ + "/notify",
                "TMPDIR=" + root_ + "/in"};
    }
    test::RunResult Run(const std::string& ppd, const std::string& pdf, const std::string& options,
                        int copies = 1, const std::string& input = {},
                        const std::function<void(pid_t, const std::string&)>& onErr = {})
    {
        std::vector<std::string> args = {"42", "alice", "report.pdf", std::to_string(copies),
                                         options};
        if (!pdf.empty())
            args.push_back(pdf);
        return test::RunProgram(test::BesideTest("gdifilter"), args, Env(ppd), input, onErr);
    }
    static gdidecode::Job Decode(const std::string& out)
    {
        return gdidecode::Decode(reinterpret_cast<const std::uint8_t*>(out.data()), out.size());
    }
    // Files the job left below the root's temporary folder.
    std::vector<std::string> LeftOver() const
    {
        std::vector<std::string> files;
        test::ListFiles(root_ + "/tmp", "tmp/", &files);
        return files;
    }

    std::string root_;
    int ppdCount_ = 0, pdfCount_ = 0;
};

bool Has(const std::string& log, const std::string& line)
{
    return log.find(line) != std::string::npos;
}

// ---- exit statuses and log lines ------------------------------------------

TEST_F(Filter, WrongArgumentCountPrintsUsage)
{
    const std::string ppd = Ppd(kOther);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"1", "u", "t", "1"},
          std::vector<std::string>{"1", "u", "t", "1", "", "f", "extra"}}) {
        const test::RunResult r = test::RunProgram(test::BesideTest("gdifilter"), args, Env(ppd));
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "ERROR: job-id user title copies options [file]\n")) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
}

TEST_F(Filter, UnreadableFileOfAnotherTypeEndsAtOnce)
{
    const std::vector<std::string> env = Env(Ppd(kOther), "application/vnd.cups-raster");
    const test::RunResult r = test::RunProgram(
        test::BesideTest("gdifilter"), {"1", "u", "t", "1", "", root_ + "/in/missing.pdf"}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "ERROR: Unable to open raster file - ")) << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(Filter, UnloadableDocumentsWriteNothing)
{
    const std::string ppd = Ppd(kOther);
    const std::string garbage = root_ + "/in/garbage.pdf";
    ASSERT_TRUE(test::WriteFile(garbage, "this is not a PDF at all"));
    for (const std::string& path : {garbage, root_ + "/in/missing.pdf"}) {
        const test::RunResult r = Run(ppd, path, "");
        EXPECT_EQ(r.status, 1);
        EXPECT_TRUE(Has(r.err, "DEBUG: [GDI_new] ==> Load PDF failed.\n")) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    // The same on standard input: its copy goes with the failed job.
    const test::RunResult fromStdin = Run(ppd, "", "", 1, "this is not a PDF either");
    EXPECT_EQ(fromStdin.status, 1);
    EXPECT_TRUE(Has(fromStdin.err, "Load PDF failed.")) << fromStdin.err;
    EXPECT_TRUE(Has(fromStdin.err, "copying to temp print file"));
    EXPECT_TRUE(fromStdin.out.empty());
    EXPECT_TRUE(LeftOver().empty());
    // Not a PDF job at all: nothing to load.
    const std::vector<std::string> env = Env(ppd, "image/pwg-raster");
    const test::RunResult r = test::RunProgram(
        test::BesideTest("gdifilter"), {"1", "u", "t", "1", "", Pdf(test::MarkedPages(1))}, env);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "Load PDF failed.")) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(Filter, DocumentWithoutPagesWritesNothing)
{
    // A job that fails before its first page sends the printer nothing, not
    // even an end of job.
    const test::RunResult r = Run(Ppd(kOther), Pdf({}), "");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "ERROR: No pages found!\n")) << r.err;
    EXPECT_TRUE(r.out.empty()) << r.out.size() << " bytes";
}

// The lines of the log that start with `prefix`.
int LinesStartingWith(const std::string& log, const std::string& prefix)
{
    int n = 0;
    for (std::size_t at = 0; at < log.size();) {
        const std::size_t end = std::min(log.find('\n', at), log.size());
        if (log.compare(at, prefix.size(), prefix) == 0)
            ++n;
        at = end + 1;
    }
    return n;
}

TEST_F(Filter, EveryFailureBeforeTheFirstPageHasOneErrorLineAndWritesNothing)
{
    const std::string ppd = Ppd(kOther);
    const std::string garbage = root_ + "/in/garbage.pdf";
    ASSERT_TRUE(test::WriteFile(garbage, "this is not a PDF at all"));
    const std::string locked = root_ + "/in/locked.pdf";
    const std::vector<std::uint8_t> encrypted = gdirender::testpdf::Encrypt(
        gdirender::testpdf::OnePage(gdirender::testpdf::PageSource{}), "secret");
    ASSERT_TRUE(test::WriteFile(locked, std::string(encrypted.begin(), encrypted.end())));
    struct Case
    {
        const char* name;
        std::string pdf, type, error;
    };
    const Case cases[] = {
        {"password", locked, "application/vnd.cups-pdf",
         "ERROR: The document is protected by a password"},
        {"not a PDF", garbage, "application/vnd.cups-pdf", "ERROR: The file is not a PDF document"},
        {"no pages", Pdf({}), "application/vnd.cups-pdf", "ERROR: No pages found!"},
        {"not PDF content", Pdf(test::MarkedPages(1)), "image/pwg-raster",
         "ERROR: The document type image/pwg-raster cannot be printed"},
    };
    for (const Case& c : cases) {
        const test::RunResult r = test::RunProgram(
            test::BesideTest("gdifilter"), {"1", "u", "t", "1", "", c.pdf}, Env(ppd, c.type));
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(LinesStartingWith(r.err, "ERROR: "), 1) << c.name << "\n" << r.err;
        EXPECT_TRUE(Has(r.err, c.error)) << c.name << "\n" << r.err;
        EXPECT_TRUE(r.out.empty()) << c.name;
    }
}

TEST_F(Filter, PageThatCannotBeRenderedIsClosedAndTheJobFails)
{
    // Page 2's content nests arrays deeper than the PDF library can parse.
    std::vector<test::PdfPageDesc> pages = test::MarkedPages(3);
    pages[1].content = std::string(1000, '[') + std::string(1000, ']') + " pop\n";
    const test::RunResult r = Run(Ppd(kOther), Pdf(pages), "");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(LinesStartingWith(r.err, "ERROR: "), 1) << r.err;
    EXPECT_TRUE(Has(r.err, "ERROR: Page 2 could not be rendered")) << r.err;
    EXPECT_FALSE(Has(r.err, "Ready to print")) << r.err;
    const gdidecode::Job job = Decode(r.out);
    EXPECT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 2u) << "the pages after the failed one are not sent";
    EXPECT_TRUE(job.pages[0].ended);
    EXPECT_TRUE(job.pages[1].ended) << "the failed page is closed";
    EXPECT_EQ(std::count(job.pages[1].bits.begin(), job.pages[1].bits.end(), 0),
              std::ptrdiff_t(job.pages[1].bits.size()))
        << "the failed page goes out blank";
    ASSERT_GE(job.pjl.size(), 2u);
    EXPECT_EQ(job.pjl[job.pjl.size() - 2], "@PJL EOJ"); // the job is ended properly
}

TEST_F(Filter, ObjectThatCannotBeDrawnIsLeftOutWithAWarning)
{
    std::vector<test::PdfPageDesc> pages = test::MarkedPages(1);
    // An image of negative width, drawn before the corner mark.
    const std::string image =
        test::PdfStream(std::string(50, '\x80'), "/Type /XObject /Subtype /Image /Width -5 /Height "
                                                 "10 /ColorSpace /DeviceGray /BitsPerComponent 8");
    std::string pdf = test::BuildPdf(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << "
         "/XObject << /X 5 0 R >> >> >>",
         test::PdfStream("q 100 0 0 100 200 200 cm /X Do Q\n" + pages[0].content), image});
    const std::string path = root_ + "/in/badimage.pdf";
    ASSERT_TRUE(test::WriteFile(path, pdf));
    const test::RunResult r = Run(Ppd(kOther), path, "");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "WARNING: Left out of the page: an image that cannot be read")) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_GT(std::count_if(job.pages[0].bits.begin(), job.pages[0].bits.end(),
                            [](std::uint8_t b) { return b != 0; }),
              0)
        << "the corner mark after the image was lost";
}

TEST_F(Filter, FullDeviceFailsTheJobWhateverTheCopies)
{
    for (const char* copies : {"1", "3"}) {
        const test::RunResult r =
            test::RunProgram(test::BesideTest("gdifilter"),
                             {"42", "alice", "t", copies, "", Pdf(test::MarkedPages(2, 144, 144))},
                             Env(Ppd(kOther)), {}, {}, "/dev/full");
        EXPECT_EQ(r.status, 1) << copies << " copies\n" << r.err;
        EXPECT_EQ(LinesStartingWith(r.err, "ERROR: "), 1) << r.err;
        EXPECT_TRUE(Has(r.err, "ERROR: The printer did not accept the print data")) << r.err;
        EXPECT_FALSE(Has(r.err, "Ready to print")) << r.err;
        EXPECT_EQ(LinesStartingWith(r.err, "PAGE: "), 0) << "a page no byte of which was written";
    }
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(Filter, OutsideTextCannotStartALogLineOfItsOwn)
{
    const std::string title = "report\nPPD: *DefaultDensity: 4";
    const test::RunResult r =
        test::RunProgram(test::BesideTest("gdifilter"),
                         {"42", "alice\nATTR: marker-levels=1", title, "1",
                          "Density=3\nPPD: *DefaultDensity: 5", Pdf(test::MarkedPages(1))},
                         Env(Ppd(kOther)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.err, "PPD:"), 0) << r.err;
    EXPECT_EQ(LinesStartingWith(r.err, "ATTR:"), 0) << r.err;
    EXPECT_TRUE(Has(r.err, "report\\nPPD: *DefaultDensity: 4")) << r.err; // shown, escaped
}

TEST_F(Filter, PdfOnStandardInputPrintsAndItsCopyIsRemoved)
{
    const test::RunResult r =
        Run(Ppd(kOther), "", "", 1, test::MakePdf(test::MarkedPages(2, 200, 150)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.err, "INFO: Ready to print.\n"));
    EXPECT_EQ(Decode(r.out).Sequence(), "1 2");
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(Filter, JobStartIsPostedUnderTheQueueName)
{
    ::setenv("VX_NOTIFY_DIR", (root_ + "/notify").c_str(), 1);
    ::mkdir((root_ + "/notify").c_str(), 01777);
    std::mutex m;
    std::condition_variable cv;
    int hits = 0;
    int token = 0;
    ASSERT_EQ(vx::notify::notify_register("test-queue", &token,
                                          [&](int) {
                                              std::lock_guard<std::mutex> lock(m);
                                              ++hits;
                                              cv.notify_all();
                                          }),
              0);
    const test::RunResult r = Run(Ppd(kOther), Pdf(test::MarkedPages(1, 100, 100)), "");
    EXPECT_EQ(r.status, 0);
    {
        std::unique_lock<std::mutex> lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return hits > 0; }));
    }
    vx::notify::notify_cancel(token);
    ::unsetenv("VX_NOTIFY_DIR");
}

TEST_F(Filter, PinPrintSendsThePinButNeverLogsIt)
{
    const test::RunResult r = Run(Ppd(kSmall), Pdf(test::MarkedPages(1, 100, 100)),
                                  "LockedPinPrint PinNum1=7 PinNum2=3 PinNum3=9 PinNum4=1");
    EXPECT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    EXPECT_EQ(std::count(job.pjl.begin(), job.pjl.end(), "@PJL SET JOBPASSWORD=\"7391\""), 1);
    EXPECT_EQ(std::count(job.pjl.begin(), job.pjl.end(), "@PJL SET PINJOBNAME=\"alice\""), 1);
    EXPECT_FALSE(Has(r.err, "7391"));
    EXPECT_FALSE(Has(r.err, "PinNum1=7"));
    EXPECT_TRUE(Has(r.err, "PinNum1=*"));
}

// ---- page order, copies, collation, manual duplex -------------------------

struct SeqCase
{
    const char* name;
    const char* model;
    bool manualDuplex; // the PPD allows manual duplex
    int pages;
    int copies;
    const char* options;
    const char* sequence; // pages in stream order (M: manual-duplex stop, B: blank page)
    int copiesField;
};

class FilterSequence : public Filter, public ::testing::WithParamInterface<SeqCase>
{};

TEST_P(FilterSequence, PrinterGetsThePagesInThisOrder)
{
    const SeqCase& c = GetParam();
    const test::RunResult r = Run(Ppd(c.model, c.manualDuplex),
                                  Pdf(test::MarkedPages(c.pages, 144, 144)), c.options, c.copies);
    EXPECT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, "");
    EXPECT_EQ(job.Sequence(), c.sequence);
    for (const gdidecode::Page& p : job.pages)
        EXPECT_EQ(p.spec.copies, c.copiesField);
    EXPECT_TRUE(LeftOver().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, FilterSequence,
    ::testing::Values(
        SeqCase{"CollatedCopiesReplayTheWholeJob", kOther, false, 2, 3, "", "1 2 1 2 1 2", 1},
        SeqCase{"UncollatedCopiesGoInThePageSpec", kOther, false, 2, 3, "noCollate", "1 2", 3},
        SeqCase{"JobImpressionsLimitThePages", kOther, false, 5, 1, "job-impressions=2", "1 2", 1},
        SeqCase{"DuplexOddCountGetsABlankBack", kOther, false, 3, 1, "Duplex=DuplexNoTumble",
                "1 2 3 B", 1},
        SeqCase{"ManualDuplexOtherModelFrontsFirst", kOther, true, 5, 1, "Duplex=DuplexNoTumble",
                "1 3 5 M B 4 2", 1},
        SeqCase{"ManualDuplexSmallOfficeCollated", kSmall, true, 4, 2, "Duplex=DuplexNoTumble",
                "2 4 2 4 M 1 3 1 3", 1},
        SeqCase{"ManualDuplexSmallOfficeUncollated", kSmall, true, 4, 2,
                "Duplex=DuplexNoTumble noCollate", "2 4 M 1 3", 2},
        SeqCase{"ManualDuplexSmallOfficeOddCountBlankBack", kSmall, true, 3, 1,
                "Duplex=DuplexTumble", "2 B M 1 3", 1},
        SeqCase{"ManualDuplexSmallOfficeOnePageNoStop", kSmall, true, 1, 1, "Duplex=DuplexNoTumble",
                "1", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Filter, OnePageManualDuplexTakesTheJobsTray)
{
    const test::RunResult r = Run(Ppd(kSmall, true), Pdf(test::MarkedPages(1, 144, 144)),
                                  "Duplex=DuplexNoTumble InputSlot=Tray1");
    EXPECT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, ""); // the patched record still adds up
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].spec.tray, 8);
    EXPECT_EQ(std::count(job.pjl.begin(), job.pjl.end(), "@PJL SET MANUALFEED=ON"), 1);
}

TEST_F(Filter, PrinterThatRefusesDataEndsTheJobWithAnError)
{
    // /dev/full refuses every write: the replays give up instead of retrying for ever.
    const test::RunResult r =
        test::RunProgram(test::BesideTest("gdifilter"),
                         {"42", "alice", "t", "3", "", Pdf(test::MarkedPages(2, 144, 144))},
                         Env(Ppd(kOther)), {}, {}, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.err, "ERROR: The printer did not accept the print data")) << r.err;
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(Filter, HugeOptionsNamesAndPathsAreHandledWhole)
{
    // Page-size and media names, options text and file path far beyond any
    // fixed buffer: the job still prints, on the custom path.
    const std::string longName(3000, 'Q');
    std::string options = "PageSize=" + longName + " media=" + longName + "(x) Collate";
    options += " note=" + std::string(20000, 'n');
    std::string dir = root_ + "/in/" + std::string(200, 'd');
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    dir += "/" + std::string(200, 'e');
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    const std::string pdf = dir + "/" + std::string(200, 'f') + ".pdf";
    ASSERT_TRUE(test::WriteFile(pdf, test::MakePdf(test::MarkedPages(1, 300, 200))));
    for (const char* model : {kSmall, kOther}) {
        const test::RunResult r = Run(Ppd(model), pdf, options);
        EXPECT_EQ(r.status, 0) << r.err.substr(r.err.size() > 2000 ? r.err.size() - 2000 : 0);
        const gdidecode::Job job = Decode(r.out);
        EXPECT_EQ(job.error, "");
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].spec.paperCode, 0);
    }
}

// ---- paper, resolution, turns ---------------------------------------------

struct PaperCase
{
    const char* name;
    const char* model;
    int width, height; // PDF page, points
    const char* options;
    int paperCode;
    int imageWidth, imageHeight;
    int bits;
    int dpi;
};

class FilterPaper : public Filter, public ::testing::WithParamInterface<PaperCase>
{};

TEST_P(FilterPaper, PageSpecificationAndImageSize)
{
    const PaperCase& c = GetParam();
    const test::RunResult r =
        Run(Ppd(c.model), Pdf({{c.width, c.height, test::CornerMark(c.height)}}), c.options);
    EXPECT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 1u);
    const gdidecode::Page& p = job.pages[0];
    EXPECT_EQ(p.spec.paperCode, c.paperCode);
    EXPECT_EQ(p.width, c.imageWidth);
    EXPECT_EQ(p.height, c.imageHeight);
    EXPECT_EQ(p.bitsPerPixel, c.bits);
    EXPECT_EQ(p.spec.resX, c.dpi);
    EXPECT_EQ(p.spec.resY, c.dpi);
}

INSTANTIATE_TEST_SUITE_P(
    Papers, FilterPaper,
    ::testing::Values(
        PaperCase{"SmallOfficeA4FedLongEdge", kSmall, 595, 842, "PageSize=A4", 36, 6784, 4736, 2,
                  600},
        PaperCase{"SmallOfficeLegal", kSmall, 612, 1008, "PageSize=Legal", 4, 4864, 8176, 2, 600},
        PaperCase{"SmallOfficeNoNameFindsBySize", kSmall, 595, 842, "", 1, 4736, 6784, 2, 600},
        PaperCase{"OtherLetter", kOther, 612, 792, "", 2, 4864, 6368, 1, 600},
        PaperCase{"OtherA5LongEdge", kOther, 421, 595, "", 18, 4736, 3264, 1, 600},
        PaperCase{"OtherLandscapeA4", kOther, 842, 595, "", 1, 4736, 6784, 1, 600},
        PaperCase{"CustomSizeRoundedTo32And8", kOther, 600, 400, "", 0, 5024, 3336, 1, 600},
        PaperCase{"SmallOffice1200Dpi", kSmall, 595, 842, "DPI1200", 1, 9472, 13568, 1, 1200},
        PaperCase{"SmallOfficeWideCustomSizeTurned", kSmall, 595, 842,
                  "PageSize=Custom media=Custom.842x595", 0, 7040, 4960, 2, 600},
        PaperCase{"SmallOffice1200DpiFalseIs600", kSmall, 595, 842, "DPI1200=False", 1, 4736, 6784,
                  2, 600}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Filter, CustomSizesBeyondAnyNumberStillPrintThePage)
{
    // Sizes no int holds (nor any paper): the page is printed all the same
    // (the page size from the PDF is the one that counts), never an undefined
    // conversion of the width for the end-of-page record.
    for (const char* size : {"1e30x100", "-1e30x100", "100x1e30", "nanxnan", "1e39x1e39"}) {
        const test::RunResult r = Run(Ppd(kSmall), Pdf({{595, 842, test::CornerMark(842)}}),
                                      std::string("PageSize=Custom media=Custom.") + size);
        EXPECT_EQ(r.status, 0) << size << "\n" << r.err;
        const gdidecode::Job job = Decode(r.out);
        EXPECT_EQ(job.error, "") << size;
        EXPECT_EQ(job.pages.size(), 1u) << size;
    }
}

TEST_F(Filter, CustomPaperRecordCarriesTheSizes)
{
    const test::RunResult r = Run(Ppd(kOther), Pdf({{600, 400, ""}}), "");
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 1u);
    ASSERT_TRUE(job.pages[0].hasCustomPaper);
    EXPECT_EQ(job.pages[0].custom.physWidth, 5000);
    EXPECT_EQ(job.pages[0].custom.physHeight, 3333);
    EXPECT_EQ(job.pages[0].custom.areaWidth, 5024);
    EXPECT_EQ(job.pages[0].custom.areaHeight, 3336);
}

// Toner in the top-left and bottom-right quarters of a decoded page.
std::pair<long, long> CornerToner(const gdidecode::Page& p)
{
    long tl = 0, br = 0;
    for (int y = 0; y < p.height / 2; ++y)
        for (int x = 0; x < p.width / 2; ++x) {
            tl += p.Pixel(x, y) != 0;
            br += p.Pixel(p.width - 1 - x, p.height - 1 - y) != 0;
        }
    return {tl, br};
}

TEST_F(Filter, HalfTurnMovesTheCornerMark)
{
    const std::string ppd = Ppd(kOther);
    const std::string pdf = Pdf(test::MarkedPages(2, 300, 200));
    const gdidecode::Job plain = Decode(Run(ppd, pdf, "").out);
    const gdidecode::Job turned = Decode(Run(ppd, pdf, "ImageRotation").out);
    const gdidecode::Job duplex = Decode(Run(ppd, pdf, "Duplex=DuplexNoTumble").out);
    ASSERT_EQ(plain.pages.size(), 2u);
    ASSERT_EQ(turned.pages.size(), 2u);
    ASSERT_EQ(duplex.pages.size(), 2u);
    auto markTopLeft = [](const gdidecode::Page& p) {
        const auto [tl, br] = CornerToner(p);
        return tl > 10000 && br < tl / 10;
    };
    auto markBottomRight = [](const gdidecode::Page& p) {
        const auto [tl, br] = CornerToner(p);
        return br > 10000 && tl < br / 10;
    };
    EXPECT_TRUE(markTopLeft(plain.pages[0]));
    EXPECT_TRUE(markTopLeft(plain.pages[1]));
    EXPECT_TRUE(markBottomRight(turned.pages[0])); // ImageRotation turns every page
    EXPECT_TRUE(markBottomRight(turned.pages[1]));
    EXPECT_TRUE(markTopLeft(duplex.pages[0])); // long-edge duplex turns the backs
    EXPECT_TRUE(markBottomRight(duplex.pages[1]));
    // With ImageRotation the other pages are turned instead.
    const gdidecode::Job both = Decode(Run(ppd, pdf, "Duplex=DuplexNoTumble ImageRotation").out);
    ASSERT_EQ(both.pages.size(), 2u);
    EXPECT_TRUE(markBottomRight(both.pages[0]));
    EXPECT_TRUE(markTopLeft(both.pages[1]));
}

// ---- the decoded page is the rendered and halftoned page --------------------

struct MatchCase
{
    const char* name;
    const char* model;
    int bitMode; // the colour module's: 0 one bit, 1 two bits
};
class FilterMatch : public Filter, public ::testing::WithParamInterface<MatchCase>
{};

TEST_P(FilterMatch, DecodedPageEqualsRenderAndHalftoneBitForBit)
{
    const int w = 300, h = 200;
    const std::vector<test::PdfPageDesc> pages = {
        {w, h,
         test::CornerMark(h) + "0.6 g 150 40 120 80 re f 0.3 g 30 30 m 140 30 l 90 110 l f\n"}};
    const std::string pdf = Pdf(pages);
    const test::RunResult r = Run(Ppd(GetParam().model), pdf, "");
    ASSERT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 1u);
    const gdidecode::Page& p = job.pages[0];
    ASSERT_EQ(p.width, 2528);  // 2500 rounded up to 32
    ASSERT_EQ(p.height, 1672); // 1666 rounded up to 8

    auto doc = gdirender::PdfDocument::Load(pdf);
    auto page = doc->LoadPage(0);
    gdirender::PdfBitmapPtr bmp =
        VARNIX_RenderPageToBmp(doc.get(), page.get(), 1, p.width, p.height, 0, 0, 0);
    ASSERT_TRUE(bmp);
    std::vector<std::uint8_t> gray(std::size_t(p.width) * p.height);
    for (int y = 0; y < p.height; ++y)
        std::memcpy(gray.data() + std::size_t(y) * p.width, bmp->Row(y), std::size_t(p.width));
    CMS_srcData src;
    src.ColorSrcData = gray.data();
    src.cbSize = std::int32_t(gray.size());
    src.InputDataWidth = std::uint16_t(p.width);
    src.InputDataHeight = std::uint16_t(p.height);
    src.InputDataLineByte = p.width;
    CMS_Settings settings;
    settings.DpiMode = 0;
    settings.BitMode = std::uint8_t(GetParam().bitMode);
    settings.TonerSaveMode = 0;
    settings.TonerDensityLevel = 7;
    CMS_dstData dst;
    std::vector<std::uint8_t> out(p.RowBytes() * std::size_t(p.height));
    dst.ColorDstData = out.data();
    dst.cbSize = std::int32_t(out.size());
    ASSERT_EQ(GDIPrintCMSmain(&src, &settings, &dst), 0);
    EXPECT_TRUE(out == p.bits) << "decoded page differs from render + halftone";
    long toner = 0;
    for (std::uint8_t b : p.bits)
        toner += b != 0;
    EXPECT_GT(toner, 1000); // the page is not blank
}

INSTANTIATE_TEST_SUITE_P(Models, FilterMatch,
                         ::testing::Values(MatchCase{"OtherModelOneBit", kOther, 0},
                                           MatchCase{"SmallOfficeTwoBits", kSmall, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- one-bit images on a one-bit printer ------------------------------------

// A bar chart of one-bit pixels (0 black): a frame, bars two pixels wide with
// gaps of three shifting one pixel every five rows, a one-pixel bar every
// thirteen columns.
bool BarBlack(int x, int y, int w, int h)
{
    return x == 0 || y == 0 || x == w - 1 || y == h - 1 || (x + y / 5) % 5 < 2 || x % 13 == 0;
}

struct BarCase
{
    const char* name;
    const char* model;
    const char* cm;
    bool nearest; // printed as the image's nearest pixels
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << c.name; }
class FilterBars : public Filter, public ::testing::WithParamInterface<BarCase>
{};

// A page that is one bi-level image, printed one bit a pixel, carries the
// image's own pixels, each device pixel the one nearest its centre (JBIG-KIT
// decodes the page): no screen dots where the image has none. Printed two
// bits a pixel it keeps the library's smooth scaling.
TEST_P(FilterBars, OneBitImageIsPrintedAsItsNearestPixels)
{
    const int w = 1000, h = 200;
    std::string hex;
    static const char digits[] = "0123456789ABCDEF";
    for (int y = 0; y < h; ++y)
        for (int b = 0; b < (w + 7) / 8; ++b) {
            int byte = 0;
            for (int i = 0; i < 8; ++i)
                byte = byte << 1 | (b * 8 + i < w && !BarBlack(b * 8 + i, y, w, h) ? 1 : 0);
            hex += digits[byte >> 4];
            hex += digits[byte & 15];
        }
    const std::string content = std::string("q ") + GetParam().cm +
                                " cm BI /W 1000 /H 200 /BPC 1 /CS /G /F /AHx ID " + hex +
                                "> EI Q\n";
    const test::RunResult r = Run(Ppd(GetParam().model), Pdf({{300, 100, content}}), "");
    ASSERT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    ASSERT_EQ(job.error, "");
    ASSERT_EQ(job.pages.size(), 1u);
    const gdidecode::Page& p = job.pages[0];
    const int full = (1 << p.bitsPerPixel) - 1;
    int x0 = p.width, y0 = p.height, x1 = -1, y1 = -1, between = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const int v = p.Pixel(x, y);
            between += v != 0 && v != full;
            if (v != 0) {
                x0 = std::min(x0, x), x1 = std::max(x1, x + 1);
                y0 = std::min(y0, y), y1 = std::max(y1, y + 1);
            }
        }
    ASSERT_LT(x0, x1) << "nothing printed";
    if (!GetParam().nearest) {
        EXPECT_GT(between, 100) << "a two-bit page keeps the smooth edges";
        return;
    }
    EXPECT_EQ(between, 0);
    const long bw = x1 - x0, bh = y1 - y0;
    long wrong = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const int ix = int((2 * long(x - x0) + 1) * w / (2 * bw));
            const int iy = int((2 * long(y - y0) + 1) * h / (2 * bh));
            wrong += (p.Pixel(x, y) == full) != BarBlack(ix, iy, w, h);
        }
    EXPECT_EQ(wrong, 0) << "printed pixels other than the image's nearest";
}

INSTANTIATE_TEST_SUITE_P(
    Models, FilterBars,
    ::testing::Values(BarCase{"OneBitShrunkHalfAPercent", kOther, "119.4 0 0 23.88 20 30", true},
                      BarCase{"OneBitShrunkByAThird", kOther, "80 0 0 16 20 30", true},
                      BarCase{"OneBitMagnified", kOther, "180 0 0 36 20 30", true},
                      BarCase{"TwoBitsShrunkByAThird", kSmall, "80 0 0 16 20 30", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Rendering, turns, halftone and band coding run on several threads inside a
// page; the printer must get the bytes of a single-threaded run. The sample
// document has text, a drawing and an image; A4 on the small-office model is
// fed long edge first (every page turned), and odd/even duplex backs take a
// half turn on top.
struct ThreadsCase
{
    const char* name;
    const char* model;
    const char* options;
};
void PrintTo(const ThreadsCase& c, std::ostream* os) { *os << c.name; }
class FilterThreads : public Filter, public ::testing::WithParamInterface<ThreadsCase>
{};

// Whether the keep-alive timer wrote zero pairs into the printer data (a
// run slower than its 10 s period, as under a sanitizer on a loaded machine).
bool TimerWrote(const test::RunResult& r)
{
    return r.err.find("zero-byte pairs sent") != std::string::npos;
}

// Runs the filter again while the timer wrote into the data: comparisons of
// printer data between runs are about the pages, not about timing.
template <typename RunOnce> test::RunResult RunUntimed(RunOnce runOnce)
{
    test::RunResult r = runOnce();
    for (int again = 0; again < 2 && TimerWrote(r); ++again)
        r = runOnce();
    return r;
}

// The printer data without the job's start time (PJL JOBTIME line).
std::string WithoutJobTime(const std::string& data)
{
    const std::size_t at = data.find("@PJL JOBTIME=");
    if (at == std::string::npos)
        return data;
    return data.substr(0, at) + data.substr(data.find('\n', at));
}

TEST_P(FilterThreads, PrinterGetsTheSameBytesWithOneOrManyThreads)
{
    const char* source = std::getenv("VX_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const std::string sample = std::string(source) + "/print/gdifilter/samples/sample.pdf";
    const std::string ppd = Ppd(GetParam().model);
    std::string first;
    for (const char* threads : {"1", "6"}) {
        ::setenv("GDIFILTER_THREADS", threads, 1);
        const test::RunResult r =
            RunUntimed([&] { return Run(ppd, sample, GetParam().options, 2); });
        ::unsetenv("GDIFILTER_THREADS");
        ASSERT_EQ(r.status, 0) << r.err;
        const gdidecode::Job job = Decode(r.out);
        ASSERT_EQ(job.error, "");
        ASSERT_FALSE(job.pages.empty());
        if (first.empty())
            first = WithoutJobTime(r.out);
        else
            EXPECT_TRUE(WithoutJobTime(r.out) == first) << threads << " threads differ from one";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Models, FilterThreads,
    ::testing::Values(ThreadsCase{"OtherModelOneBit", kOther, ""},
                      ThreadsCase{"SmallOfficeLongEdgeDuplex", kSmall,
                                  "PageSize=A4 Duplex=DuplexNoTumble ImageRotation=True"},
                      ThreadsCase{"SmallOffice1200Dpi", kSmall, "DPI1200"}),
    [](const auto& info) { return std::string(info.param.name); });

// The log without the keep-alive lines, which a timer writes.
std::string WithoutKeepAlives(const std::string& log)
{
    std::string kept;
    std::size_t at = 0;
    while (at < log.size()) {
        std::size_t end = log.find('\n', at);
        end = end == std::string::npos ? log.size() : end + 1;
        const std::string line = log.substr(at, end - at);
        if (line.find("keep-alive") == std::string::npos)
            kept += line;
        at = end;
    }
    return kept;
}

// Five marked pages, each with a link to a destination the document does
// not have (the library warns as it loads the page, and counts the repeats
// across pages), one of them Letter, the others A4; the page tree claims
// `count` pages.
std::string LinkedPages(int count)
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [3 0 R 5 0 R 7 0 R 9 0 R 11 0 R] "
                                        "/Count " +
                                            std::to_string(count) + " >>"};
    for (int i = 0; i < 5; ++i) {
        const int height = i == 2 ? 792 : 842;
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " +
                          std::string(i == 2 ? "612 " : "595 ") + std::to_string(height) +
                          "] /Contents " + std::to_string(4 + 2 * i) +
                          " 0 R /Resources << >> /Annots [<< /Type /Annot /Subtype /Link "
                          "/Rect [0 0 50 50] /Border [0 0 0] /Dest /nowhere >>] >>");
        objects.push_back(test::PdfStream(test::CornerMark(height)));
    }
    return test::BuildPdf(objects, "%PDF-1.4\n");
}

// With several threads the next page is loaded and recorded while the page
// before is drawn, and a page's data is coded and written while the next one
// is drawn; the printer and the log must not tell. The pages repeat a
// warning of the library's, one page has another size (recorded in its
// turn), and the page tree can lack its last page (which fails in its turn,
// after the pages before were sent). Collated copies log each write of a
// page (the next page's record waits for the page before); on a full device
// the first page's write fails while the second is already drawn: no PAGE:
// line, and the job ends as it would have after the first page.
TEST_F(Filter, ReadingAheadAndWritingBehindChangeNeitherThePrinterDataNorTheLog)
{
    const std::string whole = LinkedPages(5);
    const std::string missing = LinkedPages(6);
    const std::string wholePath = root_ + "/in/whole.pdf", missingPath = root_ + "/in/missing.pdf";
    ASSERT_TRUE(test::WriteFile(wholePath, whole));
    ASSERT_TRUE(test::WriteFile(missingPath, missing));
    struct Case
    {
        const char* name;
        std::string pdf;
        const char* options;
        int status;
        std::size_t pages;
        int copies = 1;
        const char* device = nullptr; // the printer's data go here instead
    };
    const Case cases[] = {
        {"WholeDocument", wholePath, "", 0, 5},
        {"PageLimit", wholePath, "job-impressions=2", 0, 2},
        {"MissingLastPage", missingPath, "", 1, 5},
        {"CollatedCopies", wholePath, "", 0, 15, 3},
        {"FullDevice", wholePath, "", 1, 0, 1, "/dev/full"},
    };
    const std::string ppd = Ppd(kOther);
    for (const Case& c : cases) {
        std::string out, err;
        for (const char* threads : {"1", "6"}) {
            ::setenv("GDIFILTER_THREADS", threads, 1);
            const test::RunResult r = RunUntimed([&] {
                return test::RunProgram(
                    test::BesideTest("gdifilter"),
                    {"42", "alice", "report.pdf", std::to_string(c.copies), c.options, c.pdf},
                    Env(ppd), {}, {}, c.device);
            });
            ::unsetenv("GDIFILTER_THREADS");
            EXPECT_EQ(r.status, c.status) << c.name << " " << threads << "\n" << r.err;
            if (!c.device) {
                const gdidecode::Job job = Decode(r.out);
                EXPECT_EQ(job.error, "") << c.name;
                EXPECT_EQ(job.pages.size(), c.pages) << c.name << " " << threads;
            }
            if (out.empty() && err.empty()) {
                out = WithoutJobTime(r.out);
                err = WithoutKeepAlives(r.err);
                continue;
            }
            EXPECT_TRUE(WithoutJobTime(r.out) == out) << c.name << ": printer data differ";
            const std::string now = WithoutKeepAlives(r.err);
            std::size_t same = 0;
            while (same < now.size() && same < err.size() && now[same] == err[same])
                ++same;
            EXPECT_TRUE(now == err) << c.name << ": the logs part at\n"
                                    << err.substr(same, 200) << "\n---\n"
                                    << now.substr(same, 200);
        }
        if (c.device) {
            EXPECT_EQ(LinesStartingWith(err, "PAGE: "), 0) << err;
            EXPECT_EQ(LinesStartingWith(err, "ERROR: "), 1) << err;
            EXPECT_TRUE(Has(err, "ERROR: The printer did not accept the print data")) << err;
            continue;
        }
        if (c.copies == 1) {
            EXPECT_EQ(std::size_t(LinesStartingWith(err, "PAGE: ")), c.pages) << err;
        }
        EXPECT_TRUE(Has(err, "DEBUG: ... repeated ")) << c.name << "\n" << err;
        if (c.copies > 1) {
            EXPECT_TRUE(Has(err, "collate cache")) << err;
        }
        if (c.status != 0) {
            EXPECT_TRUE(Has(err, "ERROR: Page 6 of the document cannot be read")) << err;
        }
    }
}

// ---- cancel and temporary files --------------------------------------------

TEST_F(Filter, SigtermFinishesThePageSendsTheTrailerAndLeavesNoFile)
{
    std::vector<test::PdfPageDesc> pages = test::MarkedPages(8);
    bool sent = false;
    const test::RunResult r =
        Run(Ppd(kOther), "", "", 2, test::MakePdf(pages), [&](pid_t pid, const std::string& log) {
            if (!sent && Has(log, "PAGE: 1 ")) {
                ::kill(pid, SIGTERM);
                sent = true;
            }
        });
    ASSERT_TRUE(sent) << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    const gdidecode::Job job = Decode(r.out);
    EXPECT_EQ(job.error, "");
    EXPECT_GE(job.pages.size(), 1u);
    EXPECT_LT(job.pages.size(), 8u); // no further page, no collate replay
    ASSERT_GE(job.pjl.size(), 2u);
    EXPECT_EQ(job.pjl[job.pjl.size() - 2], "@PJL EOJ");
    EXPECT_TRUE(LeftOver().empty());
}

// ---- keep-alive ----------------------------------------------------------

struct KeepAliveCase
{
    const char* name;
    const char* model;
    bool zerosExpected;
};
class FilterKeepAlive : public Filter, public ::testing::WithParamInterface<KeepAliveCase>
{};

TEST_P(FilterKeepAlive, ZeroBytesGoToThePrinterBetweenRecordsNeverToTheLog)
{
    const std::string ppd = Ppd(GetParam().model);
    const std::string pdf = Pdf(test::MarkedPages(3));
    const test::RunResult plain = Run(ppd, pdf, "");
    ASSERT_EQ(plain.status, 0) << plain.err;
    // The timer fires every 10 seconds; the test sends the same signal at once,
    // while page 2 is being rendered. A signal that meets a write in progress
    // is dropped (the log says whether it was sent), so it is tried again.
    test::RunResult r;
    bool logged = false;
    for (int attempt = 0; attempt < 3 && !logged; ++attempt) {
        bool sent = false;
        r = Run(ppd, pdf, "", 1, {}, [&](pid_t pid, const std::string& log) {
            if (!sent && Has(log, "PAGE: 1 ")) {
                ::kill(pid, SIGALRM);
                sent = true;
            }
        });
        ASSERT_TRUE(sent);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find('\0'), std::string::npos) << "zero bytes in the log";
        logged = Has(r.err, "keep-alive: 1 zero-byte pairs sent");
        if (!GetParam().zerosExpected)
            break;
    }
    const gdidecode::Job before = Decode(plain.out);
    const gdidecode::Job after = Decode(r.out);
    ASSERT_EQ(after.error, "");
    EXPECT_EQ(after.Sequence(), "1 2 3");
    if (GetParam().zerosExpected) {
        EXPECT_TRUE(logged);
        EXPECT_EQ(after.zeroFillers, before.zeroFillers + 1);
    } else {
        EXPECT_FALSE(logged);
        EXPECT_EQ(after.zeroFillers, 0);
        EXPECT_EQ(before.zeroFillers, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Models, FilterKeepAlive,
                         ::testing::Values(KeepAliveCase{"OtherModel", kOther, true},
                                           KeepAliveCase{"SmallOfficeStaysSilent", kSmall, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Filter, SigtermWhileTheSenderKeepsStandardInputOpenEndsTheCopy)
{
    // The sender writes part of a document and then neither writes nor
    // closes: the cancel must still end the copy and the job.
    const std::string pdf = test::MakePdf(test::MarkedPages(1), 64 * 1024);
    bool sent = false;
    const test::RunResult r = test::RunProgram(
        test::BesideTest("gdifilter"), {"42", "alice", "t", "1", ""}, Env(Ppd(kOther)),
        pdf.substr(0, pdf.size() / 2),
        [&](pid_t pid, const std::string& log) {
            if (!sent && Has(log, "copying to temp print file")) {
                ::kill(pid, SIGTERM);
                sent = true;
            }
        },
        nullptr, /*keepInputOpen=*/true);
    ASSERT_TRUE(sent) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(LeftOver().empty()) << "the copy of standard input is removed";
}

TEST_F(Filter, SigtermWhileCopyingStandardInputEndsWithoutOutputOrFiles)
{
    // 8 MB through a pipe: the filter is still copying when the signal comes.
    const std::string pdf = test::MakePdf(test::MarkedPages(2, 100, 100), 8 * 1024 * 1024);
    bool sent = false;
    const test::RunResult r =
        Run(Ppd(kOther), "", "", 1, pdf, [&](pid_t pid, const std::string& log) {
            if (!sent && Has(log, "copying to temp print file")) {
                ::kill(pid, SIGTERM);
                sent = true;
            }
        });
    ASSERT_TRUE(sent) << r.err;
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(Has(r.err, "ERROR: No pages found!\n")) << r.err;
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(LeftOver().empty());
}

TEST_F(Filter, AKilledFilterLeavesNoCopyOfStandardInput)
{
    // Killed while it copies what the sender has written so far, and killed
    // while it prints: no file of the job stays behind either time.
    const std::string pdf = test::MakePdf(test::MarkedPages(3), 64 * 1024);
    bool sent = false;
    test::RunProgram(
        test::BesideTest("gdifilter"), {"42", "alice", "t", "1", ""}, Env(Ppd(kOther)),
        pdf.substr(0, pdf.size() / 2),
        [&](pid_t pid, const std::string& log) {
            if (!sent && Has(log, "copying to temp print file")) {
                ::kill(pid, SIGKILL);
                sent = true;
            }
        },
        nullptr, /*keepInputOpen=*/true);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();

    sent = false;
    Run(Ppd(kOther), "", "", 1, pdf, [&](pid_t pid, const std::string& log) {
        if (!sent && Has(log, "PAGE: 1 ")) {
            ::kill(pid, SIGKILL);
            sent = true;
        }
    });
    ASSERT_TRUE(sent);
    EXPECT_TRUE(LeftOver().empty()) << LeftOver().front();
}

} // namespace
} // namespace gdi
