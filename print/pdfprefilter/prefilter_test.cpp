// The real pdfprefilter program run as a child process on PDFs made here.
#include "platform/pdf/pagetext.h"
#include "platform/pdf/pdfdocument.h"
#include "platform/pdf/testpdf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <sstream>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using vx::pdf::LabelledPages;
using vx::pdf::TestPage;
using vx::pdf::WriteTestPdf;

struct RunResult
{
    // Stays -1 when the child did not start or was ended by a signal, so a crash cannot pass for
    // the exit status 1 that the failure tests expect.
    int status = -1;
    std::string out; // standard output
    std::string err; // standard error
};

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Starts args[0] with these arguments and this environment, its standard
// streams as fa sets them up; the child's pid, or -1 when it did not start.
pid_t Spawn(std::vector<std::string> args, std::vector<std::string> env,
            const posix_spawn_file_actions_t* fa)
{
    // posix_spawn takes arrays of writable char pointers closed by a null. The strings are
    // by-value parameters, so their buffers can be handed out and live until the call is over.
    std::vector<char*> argv, envp;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawn returns an error number, with 0 for success, and pid holds the child's id only
    // in that case.
    return ::posix_spawn(&pid, argv[0], fa, nullptr, argv.data(), envp.data()) == 0 ? pid : -1;
}

// Gives each test a folder of its own. Inputs and captured output lie in m_dir, while m_work is
// handed to the child as TMPDIR and is written by nobody else, so whatever is found there was left
// behind by the program.
class Prefilter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the final name over the X's, so the template has to be a writable array.
        char tmpl[] = "/tmp/vxprefilter_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
        m_work = m_dir + "/work";
        ASSERT_EQ(::mkdir(m_work.c_str(), 0700), 0);
    }
    void TearDown() override { std::system(("rm -rf '" + m_dir + "'").c_str()); }

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    // Runs pdfprefilter with the CUPS arguments; `file` empty: no file
    // argument, `stdinPath` (or /dev/null) on standard input.
    RunResult Run(const std::string& options, const std::string& file,
                  const std::vector<std::string>& env = {}, const std::string& stdinPath = {})
    {
        // The order is that of a CUPS filter: job id, user, title, copies, options and then, if
        // there is one, the file.
        std::vector<std::string> args = {
            VX_PDFPREFILTER_EXE, "42", "tester", "title", "1", options};
        if (!file.empty())
            args.push_back(file);
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) {
            const std::string s = *e;
            // These variables are taken out of the inherited environment so that the settings of
            // the shell running the tests cannot change a result. What the test passes in env is
            // added afterwards.
            if (s.rfind("TMPDIR=", 0) != 0 && s.rfind("PPD=", 0) != 0 &&
                s.rfind("VX_PDFTOPDF=", 0) != 0 && s.rfind("FINAL_CONTENT_TYPE=", 0) != 0)
                envText.push_back(s);
        }
        bool ownTmp = false;
        for (const std::string& e : env) {
            envText.push_back(e);
            // A test that names its own TMPDIR suppresses the default below; otherwise the
            // environment would hold the name twice.
            ownTmp = ownTmp || e.rfind("TMPDIR=", 0) == 0;
        }
        if (!ownTmp)
            envText.push_back("TMPDIR=" + m_work);

        // Output goes to files, not pipes, so a child that writes a lot cannot block while this
        // process sits in waitpid.
        const std::string outPath = Path("stdout"), errPath = Path("stderr");
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // With /dev/null in place of the inherited input, a program that reads without being given
        // a document meets the end of file at once and does not hang on a terminal.
        posix_spawn_file_actions_addopen(
            &fa, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        RunResult r;
        const pid_t pid = Spawn(args, envText, &fa);
        if (pid > 0) {
            int status = 0;
            ::waitpid(pid, &status, 0);
            // WEXITSTATUS has a meaning only after a normal exit, hence the test before it.
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&fa);
        // Read only after the child has ended, when both files are complete. O_TRUNC above makes a
        // second Run in the same test start from empty files.
        r.out = ReadFile(outPath);
        r.err = ReadFile(errPath);
        return r;
    }

    // The labels found on each page of a PDF given as bytes.
    std::vector<std::vector<std::string>> Labels(const std::string& pdf)
    {
        const std::string path = Path("result.pdf");
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is read back.
        std::ofstream(path, std::ios::binary) << pdf;
        return vx::pdf::ReadPageLabels(path);
    }

    // Per sheet, the labels from the top of the page down: on the turned
    // booklet sheet the left page of a side stands on top.
    std::vector<std::vector<std::string>> SheetLabels(const std::string& pdf)
    {
        const std::string path = Path("sheets.pdf");
        std::ofstream(path, std::ios::binary) << pdf;
        return vx::pdf::ReadPageLabels(path, true);
    }

    int PageCount(const std::string& pdf)
    {
        const std::string path = Path("count.pdf");
        std::ofstream(path, std::ios::binary) << pdf;
        return vx::pdf::PdfDocument::Open(path).PageCount();
    }

    // Work files left behind in the job's temporary folder.
    std::vector<std::string> WorkFiles() const
    {
        // Names that start with a dot are skipped, which takes care of "." and "..". A folder that
        // cannot be opened gives an empty list too.
        std::vector<std::string> names;
        if (DIR* d = ::opendir(m_work.c_str())) {
            while (dirent* e = ::readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

    std::string m_dir, m_work;
};

bool Contains(const std::string& haystack, const std::string& needle)
{
    return haystack.find(needle) != std::string::npos;
}

// The lines of a filter's log that cupsd shows the user.
std::vector<std::string> ErrorLines(const std::string& log)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < log.size()) {
        std::size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        // The prefix counts only at the very start of a line, so "ERROR: " quoted inside a debug
        // message is not taken. A last line without a newline is still looked at.
        if (line.rfind("ERROR: ", 0) == 0)
            lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// ---- arguments, pass-through and exit statuses -----------------------------

TEST_F(Prefilter, WrongArgumentCountPrintsUsage)
{
    // Started by hand because Run passes at least five arguments after the program's name, and
    // this test needs a call with two.
    const std::vector<std::string> args = {VX_PDFPREFILTER_EXE, "1", "2"};
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    const std::string errPath = Path("stderr");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const pid_t pid = Spawn(args, env, &fa);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_GT(pid, 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    const std::string err = ReadFile(errPath);
    // Comparing the whole list proves both the text and that the user sees no second error.
    EXPECT_EQ(ErrorLines(err), std::vector<std::string>{"ERROR: Usage: " + args[0] +
                                                        " job-id user title copies options [file]"})
        << err;
}

TEST_F(Prefilter, MissingFileFailsTheJobWithOneError)
{
    const RunResult r = Run("", Path("none.pdf"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "DEBUG: Unable to open print file.\n"));
    // The debug line above carries the detail, while exactly one error line, with the path in it,
    // is meant for the user.
    EXPECT_EQ(ErrorLines(r.err), std::vector<std::string>{"ERROR: Unable to open the job's file " +
                                                          Path("none.pdf") + "."})
        << r.err;
    EXPECT_TRUE(r.out.empty());
}

TEST_F(Prefilter, WithoutOptionsTheFileIsCopiedByteForByte)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(3));
    // The refused count falls back to 1, which leaves nothing to do to the document. The log check
    // shows that the option was read and that the copy is not the result of ignoring it.
    const RunResult r = Run("number-up=3", Path("in.pdf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ReadFile(Path("in.pdf")));
    EXPECT_TRUE(Contains(r.err, "Unsupported number-up value 3, using number-up=1."));
}

TEST_F(Prefilter, OptionValueCannotStartALogLineOfItsOwn)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(1));
    // The quotes keep the newline and the spaces within one option value. cupsd reads a filter's
    // standard error line by line and acts on prefixes such as "PPD:", so a raw newline in a
    // logged value would let the job's options give it instructions.
    const RunResult r = Run("VXBookletOption='x\nPPD: *DefaultDensity: 4'", Path("in.pdf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(Contains(r.err, "\nPPD:")) << r.err;
    EXPECT_TRUE(Contains(r.err, "x\\nPPD: *DefaultDensity: 4")) << r.err; // shown, escaped
}

TEST_F(Prefilter, StandardInputPassesUnchangedEvenWithBlankRemoval)
{
    auto pages = LabelledPages(2);
    pages.push_back(TestPage{}); // a blank page, which stays: no removal on standard input
    WriteTestPdf(Path("in.pdf"), pages);
    // The empty file name leaves out the file argument, so the program takes the document from
    // standard input.
    const RunResult r = Run("VXFilterBlankSuppress=TRUE", "", {}, Path("in.pdf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, ReadFile(Path("in.pdf")));
}

TEST_F(Prefilter, EmptyInputGivesEmptyOutput)
{
    // Opening and closing the stream leaves a file of zero bytes, which is not an error: the job
    // succeeds with nothing to print.
    std::ofstream(Path("empty.pdf")).close();
    const RunResult r = Run("", "", {}, Path("empty.pdf"));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.empty());
}

TEST_F(Prefilter, BookletWithNumberUpTwoFallsBackToBlankRemoval)
{
    auto pages = LabelledPages(2);
    // The input is P1, a blank page, P2. A booklet would put both labels on one side, so two pages
    // with one label each show that no booklet was made and that the blank page was still removed.
    pages.insert(pages.begin() + 1, TestPage{});
    WriteTestPdf(Path("in.pdf"), pages);
    const RunResult r =
        Run("VXBookletOption=yes number-up=2 VXFilterBlankSuppress=on", Path("in.pdf"));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Labels(r.out), (std::vector<std::vector<std::string>>{{"P1"}, {"P2"}}));
}

// ---- blank-page removal ------------------------------------------------------

TEST_F(Prefilter, BlankPagesOfALongDocumentAreRemovedInOrder)
{
    // 120 pages: three chunks (50, 50, 20); every third page and the last one blank,
    // page 7 only a faint mark (alpha 7 of 255), page 8 a light one (alpha 15).
    std::vector<TestPage> pages;
    // Expected labels per page that remains: 80 of the 120 page numbers are not multiples of
    // three, and page 7 is dropped as well, so 79 entries are left. A fault at a chunk border,
    // such as between pages 50 and 51, would show as a missing, doubled or misplaced entry.
    std::vector<std::vector<std::string>> expected;
    for (int i = 1; i <= 120; ++i) {
        TestPage p;
        if (i == 7) {
            p.markOpacity = 0.03;
        } else if (i == 8) {
            p.markOpacity = 0.06;
            // Page 8 has a mark but no label, so an empty entry stands for it. Page 7 adds no
            // entry at all, because its fainter mark counts as blank; the two pages enclose the
            // limit from both sides.
            expected.push_back({});
        } else if (i % 3 != 0 && i != 120) {
            p.label = "P" + std::to_string(i);
            expected.push_back({p.label});
        }
        pages.push_back(p);
    }
    WriteTestPdf(Path("in.pdf"), pages);
    const RunResult r = Run("VXFilterBlankSuppress=yes", Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Labels(r.out), expected);
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, PagesKeepTheirSizes)
{
    std::vector<TestPage> pages = LabelledPages(3);
    pages[0].width = 842; // A3-ish landscape
    pages[0].height = 595;
    pages[2].width = 300;
    pages[2].height = 400;
    // The blank page goes in after the sizes are set, since the insertion shifts the indexes: the
    // file then holds the landscape page, the blank one, a page of default size and the small one.
    pages.insert(pages.begin() + 1, TestPage{});
    WriteTestPdf(Path("in.pdf"), pages);
    const RunResult r = Run("VXFilterBlankSuppress=yes", Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    std::ofstream(Path("sizes.pdf"), std::ios::binary) << r.out;
    auto doc = vx::pdf::PdfDocument::Open(Path("sizes.pdf"));
    ASSERT_EQ(doc.PageCount(), 3);
    EXPECT_DOUBLE_EQ(doc.MediaBox(0).width(), 842);
    // Index 1 is the untouched page with the default width of 612, which has moved up into the
    // place of the removed blank page.
    EXPECT_DOUBLE_EQ(doc.MediaBox(1).width(), 612);
    EXPECT_DOUBLE_EQ(doc.MediaBox(2).height(), 400);
}

struct EmptyCase
{
    const char* name;
    int pages;
    // Pages the output must have; with 0 pages in there is no first page to keep, and the job
    // still succeeds.
    int kept;
};
// WithParamInterface adds the parameter to the existing fixture; TestWithParam would bring in a
// second Test base beside that of Prefilter.
class BlankEdge : public Prefilter, public ::testing::WithParamInterface<EmptyCase>
{};

// A document of blank pages keeps its first: a job of no pages would fail in
// the print filter ("No pages found!").
TEST_P(BlankEdge, KeepsTheFirstPageOfAnAllBlankDocument)
{
    WriteTestPdf(Path("in.pdf"), std::vector<TestPage>(static_cast<std::size_t>(GetParam().pages)));
    const RunResult r = Run("VXFilterBlankSuppress=on", Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PageCount(r.out), GetParam().kept);
    // The message belongs to the cases where a blank page had to be kept, so seven pages and one
    // page produce it and the document of no pages does not.
    EXPECT_EQ(Contains(r.err, "Every page of the document is blank"), GetParam().kept == 1)
        << r.err;
    EXPECT_TRUE(WorkFiles().empty());
}

INSTANTIATE_TEST_SUITE_P(Documents, BlankEdge,
                         ::testing::Values(EmptyCase{"AllBlank", 7, 1}, EmptyCase{"OneBlank", 1, 1},
                                           EmptyCase{"NoPages", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prefilter, PageThatCannotBeTestedIsKept)
{
    std::vector<TestPage> pages = LabelledPages(2);
    pages[1].width = 200000; // too large for a test bitmap
    pages.push_back(TestPage{});
    WriteTestPdf(Path("in.pdf"), pages);
    const RunResult r = Run("VXFilterBlankSuppress=on", Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Three pages go in: P1, the oversized P2 and a blank one. Two come out, so a failed test
    // keeps its own page and does not stop the removal of the blank page after it.
    EXPECT_EQ(PageCount(r.out), 2);
    EXPECT_TRUE(Contains(r.err, "Page 2 could not be tested, kept"));
}

TEST_F(Prefilter, MaybeLeavesBlankRemovalOff)
{
    std::vector<TestPage> pages = LabelledPages(1);
    pages.push_back(TestPage{});
    WriteTestPdf(Path("in.pdf"), pages);
    const RunResult r = Run("VXFilterBlankSuppress=maybe", Path("in.pdf"));
    EXPECT_EQ(r.status, 0);
    // Equal bytes, not just an equal page count, show that the file was passed through and not
    // rebuilt.
    EXPECT_EQ(r.out, ReadFile(Path("in.pdf")));
}

TEST_F(Prefilter, UnreadableDocumentFailsTheJob)
{
    // The header looks like a PDF but no document structure follows, so the failure comes from
    // opening it, not from a missing file.
    std::ofstream(Path("bad.pdf")) << "%PDF-1.4 this is not a document";
    const RunResult r = Run("VXFilterBlankSuppress=on", Path("bad.pdf"));
    EXPECT_EQ(r.status, 1);
    // Nothing may reach standard output before the document has been read, or the next filter
    // would receive part of a job that failed.
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(Contains(r.err, "ERROR: "));
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, TemporaryFileThatCannotBeMadeFailsTheJob)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(2));
    // Nobody, root included, can create a file in /proc.
    const RunResult blank = Run("VXFilterBlankSuppress=on", Path("in.pdf"), {"TMPDIR=/proc"});
    EXPECT_NE(blank.status, 0);
    EXPECT_TRUE(blank.out.empty());
    EXPECT_TRUE(Contains(blank.err, "DEBUG: Unable to create print file.\n"));
    EXPECT_TRUE(Contains(blank.err, "ERROR: "));
    // The booklet path makes its own temporary file and logs its own message, so it is tried apart
    // from blank removal.
    const RunResult booklet = Run("VXBookletOption=on", Path("in.pdf"), {"TMPDIR=/proc"});
    EXPECT_EQ(booklet.status, 1);
    EXPECT_TRUE(booklet.out.empty());
    EXPECT_TRUE(Contains(booklet.err, "DEBUG: Unable to creat booklet_file.\n"));
    EXPECT_TRUE(Contains(booklet.err, "ERROR: "));
}

// ---- booklets through the PDF-to-PDF filter ----------------------------------

using Sheets = std::vector<std::vector<std::string>>;

struct BookletCase
{
    const char* name;
    int pages;
    const char* options;
    // An empty inner list is a side that exists but shows no label.
    Sheets expected; // labels per sheet side, left page first; a filler shows no label
};

class BookletRun : public Prefilter, public ::testing::WithParamInterface<BookletCase>
{};

// Eight pages fill two sheets, whose sides pair pages that add up to nine: 8 and 1, 2 and 7, 6 and
// 3, 4 and 5. Five pages are arranged as if there were eight, so the partners 8, 7 and 6 are
// fillers and the first three sides show P1, P2 and P3 alone. Right-to-left order swaps the two
// halves of a side, which is why P4, P5 becomes P5, P4.
TEST_P(BookletRun, SheetsCarryTheirPagesInOrder)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(GetParam().pages));
    const RunResult r = Run(GetParam().options, Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    // SheetLabels is used here because the order of the two labels matters, and on a turned side
    // the left page is the upper one.
    EXPECT_EQ(SheetLabels(r.out), GetParam().expected);
    // Each sheet side is the job's page size, portrait, with the two pages turned on it.
    std::ofstream(Path("b.pdf"), std::ios::binary) << r.out;
    for (const auto& page : vx::pdf::ReadPageTexts(Path("b.pdf"))) {
        EXPECT_FLOAT_EQ(page.width, 612);
        EXPECT_FLOAT_EQ(page.height, 792);
    }
    EXPECT_TRUE(WorkFiles().empty());
}

// With all covers on, ten pages give P1, P2, P9 and P10 to the cover sheet; the six pages P3 to P8
// are then filled up to eight and folded by themselves, so P3 and P4 face fillers. In the case
// limited by job-impressions=6, only P1 to P6 take part. P6 goes to the outside back cover, the
// inside of the cover stays empty, and P1 to P5 form the inner booklet like a document of five
// pages.
INSTANTIATE_TEST_SUITE_P(
    Booklets, BookletRun,
    ::testing::Values(
        BookletCase{"EightPages",
                    8,
                    "VXBookletOption=on",
                    {{"P8", "P1"}, {"P2", "P7"}, {"P6", "P3"}, {"P4", "P5"}}},
        BookletCase{"FivePages", 5, "VXBookletOption=on", {{"P1"}, {"P2"}, {"P3"}, {"P4", "P5"}}},
        BookletCase{"FivePagesRightToLeft",
                    5,
                    "VXBookletOption=on VXBookletPageOrder=on",
                    {{"P1"}, {"P2"}, {"P3"}, {"P5", "P4"}}},
        BookletCase{"AllCovers",
                    10,
                    "VXBookletOption=on VXBookletCoverPage=on VXOutsideFrontCover=on "
                    "VXInsideFrontCover=on VXOutsideBackCover=on VXInsideBackCover=on",
                    {{"P10", "P1"}, {"P2", "P9"}, {"P3"}, {"P4"}, {"P8", "P5"}, {"P6", "P7"}}},
        BookletCase{"JobImpressionsLimitThePages",
                    10,
                    "VXBookletOption=on job-impressions=6 VXBookletCoverPage=on "
                    "VXOutsideBackCover=on",
                    {{"P6"}, {}, {"P1"}, {"P2"}, {"P3"}, {"P4", "P5"}}},
        BookletCase{"MirrorFalseIsNoMirror",
                    8,
                    "VXBookletOption=on mirror=false",
                    {{"P8", "P1"}, {"P2", "P7"}, {"P6", "P3"}, {"P4", "P5"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Prefilter, BookletOfEvenPagesPutsAnEmptyPageBeforeEachSide)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(8));
    // The normalising run keeps pages 2, 4, 6, 8: one sheet, two sides.
    const RunResult r = Run("VXBookletOption=on page-set=even", Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    const Sheets sheets = Labels(r.out);
    // Four kept pages make one sheet with two sides, and the empty page before each side brings
    // the output to four pages.
    ASSERT_EQ(sheets.size(), 4u);
    EXPECT_TRUE(sheets[0].empty());
    EXPECT_EQ(sheets[1].size(), 2u);
    EXPECT_TRUE(sheets[2].empty());
    EXPECT_EQ(sheets[3].size(), 2u);
}

TEST_F(Prefilter, MirroredBookletKeepsTheSheetsButMovesThePages)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(4));
    // The run without mirroring supplies the positions that the mirrored one is compared with.
    const RunResult plain = Run("VXBookletOption=on", Path("in.pdf"));
    const RunResult mirrored = Run("VXBookletOption=on mirror=true", Path("in.pdf"));
    ASSERT_EQ(mirrored.status, 0) << mirrored.err;
    EXPECT_TRUE(Contains(mirrored.err, "DEBUG: ++++> (isFlip || isMirror)"));
    std::ofstream(Path("plain.pdf"), std::ios::binary) << plain.out;
    std::ofstream(Path("mirrored.pdf"), std::ios::binary) << mirrored.out;
    const auto a = vx::pdf::ReadPageTexts(Path("plain.pdf"));
    const auto b = vx::pdf::ReadPageTexts(Path("mirrored.pdf"));
    ASSERT_EQ(a.size(), 2u);
    ASSERT_EQ(b.size(), 2u);
    for (std::size_t sheet = 0; sheet < 2; ++sheet) {
        ASSERT_EQ(b[sheet].lines.size(), 2u);
        for (const auto& line : b[sheet].lines) {
            // Labels are matched by their text, because mirroring may change the order in which
            // they are read from the page.
            const auto same = std::find_if(a[sheet].lines.begin(), a[sheet].lines.end(),
                                           [&](const auto& l) { return l.text == line.text; });
            ASSERT_NE(same, a[sheet].lines.end()) << line.text << " left its sheet";
            // The shifts in x and y are added up, so a move along either axis counts, and the
            // threshold of 10 keeps small placement differences from passing as mirroring.
            EXPECT_GT(std::abs(same->x0 - line.x0) + std::abs(same->y0 - line.y0), 10.0f)
                << line.text << " was not mirrored";
        }
    }
}

TEST_F(Prefilter, BookletFromStandardInput)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(4));
    const RunResult r = Run("VXBookletOption=on", "", {}, Path("in.pdf"));
    ASSERT_EQ(r.status, 0) << r.err;
    // Four pages fill one sheet, with P4 beside P1 and P2 beside P3. Blank removal is skipped on
    // standard input, but a booklet is made from it all the same.
    EXPECT_EQ(SheetLabels(r.out), (Sheets{{"P4", "P1"}, {"P2", "P3"}}));
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, BookletWithoutThePdfFilterFails)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(4));
    // VX_PDFTOPDF names the filter program to run, and nothing exists at this path. The messages
    // checked below trace the failure from the start of the program, through the result that
    // cannot be read, to the booklet that is given up.
    const RunResult r = Run("VXBookletOption=on", Path("in.pdf"), {"VX_PDFTOPDF=" + Path("none")});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    EXPECT_TRUE(Contains(r.err, "DEBUG: Unable to excute " + Path("none") + ", error code: "));
    EXPECT_TRUE(Contains(r.err, "DEBUG: Cannot read \""));
    EXPECT_TRUE(Contains(r.err, "DEBUG: Unable to get booklet pdf file.\n"));
    EXPECT_TRUE(Contains(r.err, "ERROR: "));
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, BookletOfNoPagesFails)
{
    WriteTestPdf(Path("in.pdf"), {});
    const RunResult r = Run("VXBookletOption=on", Path("in.pdf"));
    // A document of no pages passes through blank removal with status 0, but a booklet cannot be
    // made of it and the job fails.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Contains(r.err, "ERROR: "));
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, UnderARootWorkFilesGoToItsTemporaryFolder)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(3));
    // The test only names this folder and does not create it, so finding its tmp folder afterwards
    // proves that the run made it.
    const std::string root = Path("root");
    // /proc as TMPDIR would fail the job: under a root the root's folder is used.
    const RunResult r =
        Run("VXFilterBlankSuppress=on", Path("in.pdf"), {"VX_ROOT=" + root, "TMPDIR=/proc"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(PageCount(r.out), 3);
    struct stat st
    {};
    EXPECT_EQ(::stat((root + "/tmp").c_str(), &st), 0);
    std::vector<std::string> left;
    if (DIR* d = ::opendir((root + "/tmp").c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.')
                left.push_back(e->d_name);
        ::closedir(d);
    }
    // The work files were made under the root, so this is the folder to check; m_work would be
    // empty whatever happened.
    EXPECT_TRUE(left.empty());
}

TEST_F(Prefilter, OutputThatCannotBeWrittenFailsTheJob)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(2));
    // Run sends standard output to a file, where writing succeeds, so this test starts the program
    // itself with a pipe as output.
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ::close(pipeFds[0]); // nobody reads: every write fails with EPIPE
    // The read end has to be closed before the child is started: an inherited copy would count as
    // a reader, and the writes would go through.
    const std::vector<std::string> args = {VX_PDFPREFILTER_EXE,        "1",           "u", "t", "1",
                                           "VXFilterBlankSuppress=on", Path("in.pdf")};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    const pid_t pid = Spawn(args, {"TMPDIR=" + m_work}, &fa);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFds[1]);
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // Writing to a pipe without a reader also raises SIGPIPE, which kills a process by default. A
    // normal exit shows that the program met the failed write itself and could report it and clean
    // up.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Contains(ReadFile(Path("stderr")), "write file error!"));
    EXPECT_TRUE(Contains(ReadFile(Path("stderr")), "ERROR: "));
    EXPECT_TRUE(WorkFiles().empty());
}

TEST_F(Prefilter, CancelWhileThePdfFilterRunsRemovesEveryWorkFile)
{
    WriteTestPdf(Path("in.pdf"), LabelledPages(4));
    // A PDF filter that hangs until it is told to stop.
    const std::string slow = Path("slowfilter");
    // The script first leaves a marker for the test to wait on. With exec, the sleep takes over
    // the shell's process, so a signal sent to the started filter reaches the sleep directly and
    // no child of the shell is left running.
    std::ofstream(slow) << "#!/bin/sh\necho started > " << Path("started") << "\nexec sleep 60\n";
    ::chmod(slow.c_str(), 0755);

    // Run returns only when the program has ended, but this test has to act while it is running.
    const std::vector<std::string> args = {VX_PDFPREFILTER_EXE,  "1",           "u", "t", "1",
                                           "VXBookletOption=on", Path("in.pdf")};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, Path("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    // The environment is built from nothing, so PATH must be given for the script to find sleep.
    const pid_t pid =
        Spawn(args, {"TMPDIR=" + m_work, "VX_PDFTOPDF=" + slow, "PATH=/usr/bin:/bin"}, &fa);
    posix_spawn_file_actions_destroy(&fa);
    ASSERT_GT(pid, 0);
    // Waits for the marker for up to 300 steps of 20 ms, about six seconds, and goes on as soon as
    // it appears. Signalling earlier could hit the program before it had started the filter.
    for (int i = 0; i < 300 && ::access(Path("started").c_str(), F_OK) != 0; ++i)
        ::usleep(20000);
    ASSERT_EQ(::access(Path("started").c_str(), F_OK), 0) << ReadFile(Path("stderr"));
    // Work files must exist at this moment; otherwise the empty folder at the end would prove
    // nothing about their removal.
    EXPECT_FALSE(WorkFiles().empty());
    ::kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    // The program has to end by its own exit, not die of the SIGTERM, because a process killed by
    // the signal could neither report the cancel nor delete its files.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_TRUE(Contains(ReadFile(Path("stderr")), "ERROR: The job was canceled."));
    EXPECT_TRUE(WorkFiles().empty());
}

} // namespace
