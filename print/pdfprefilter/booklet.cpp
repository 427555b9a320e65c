/*
 * Turns a print job into a PDF of two-up sheets that fold into a booklet. runBooklet drives the
 * steps through temporary files: the pdftopdf filter prepares the pages, makeBookletPdf puts them
 * into folding order, turnPages flips or mirrors them if asked, and a second filter run lays two
 * on a side. The sheets are then turned, and padded or turned once more, before they are copied to
 * the output. Each step reads by path what an earlier one wrote, so their order is fixed, and a
 * step that reports failure ends the job with -1.
 */
#include "print/pdfprefilter/booklet.h"

#include "platform/io/uniquefd.h"
#include "platform/pdf/pdfdocument.h"
#include "print/pdfprefilter/cancel.h"
#include "print/pdfprefilter/job.h"
#include "print/pdfprefilter/tempfile.h"

#include <cups/cups.h>

#include <array>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vx::prefilter {

namespace {

constexpr const char* kDefaultPdfToPdf = "/usr/lib/cups/filter/pdftopdf";

// substr() stops at the end of `s`, so an item shorter than the prefix simply does not match.
bool StartsWith(std::string_view s, std::string_view prefix)
{
    return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> SplitAtBlanks(const std::string& text)
{
    // Every single blank separates two items, so runs of blanks give empty items.
    std::vector<std::string> items;
    std::size_t start = 0;
    for (;;) {
        // At the last item `blank` is npos, and the oversized length makes substr() take the rest.
        // "a  b" gives "a", "" and "b"; an empty text gives one empty item.
        const std::size_t blank = text.find(' ', start);
        items.push_back(text.substr(start, blank - start));
        if (blank == std::string::npos)
            break;
        start = blank + 1;
    }
    return items;
}

} // namespace

// Splits the input into copies and each copy into front cover, body and back cover. For 24 pages,
// 2 copies and all four cover sides printed, a copy has 12 pages: 2 front, 2 back and 8 in the
// body, which fill 8 output pages. bookletPageOrder relies on these counts.
BookletData computeBookletData(std::int64_t numberOfInputPages, const JobRecord& doc)
{
    BookletData d;
    // A missing or negative copy count is taken as 1, which also keeps the divisions below from
    // dividing by zero.
    const std::int64_t copies = doc.copies > 0 ? doc.copies : 1;
    d.frontCoverPages =
        (doc.printOnOutsideFrontCover ? 1 : 0) + (doc.printOnInsideFrontCover ? 1 : 0);
    d.backCoverPages = (doc.printOnOutsideBackCover ? 1 : 0) + (doc.printOnInsideBackCover ? 1 : 0);
    d.inputPagesPerCopy = numberOfInputPages / copies;
    // The job's own impression count replaces the page count only when it is set and smaller: 12
    // pages with 10 impressions and one copy give 10.
    d.accurateInputPagesPerCopy =
        (doc.jobImpressions != 0 && doc.jobImpressions < numberOfInputPages)
            ? doc.jobImpressions / copies
            : d.inputPagesPerCopy;
    // Negative when there are more printed cover sides than pages: 2 pages with four cover sides
    // give -2.
    d.inputPagesWithoutCoverPerCopy =
        d.accurateInputPagesPerCopy - d.frontCoverPages - d.backCoverPages;
    const std::int64_t w = d.inputPagesWithoutCoverPerCopy;
    // Rounded up to a multiple of 4 with C's truncating division, as the
    // sheet arithmetic has always done it (-3..-1 become 4).
    d.outputPagesWithoutCoverPerCopy = w % 4 == 0 ? w : (w / 4 + 1) * 4;
    return d;
}

// Lists 1-based input page numbers in printing order, four to a sheet: two for the front, then two
// for the back. The cover sheet, if wanted, comes first. With 8 pages, no covers and
// bookletPageOrder off, the result is 8 1 2 7, 6 3 4 5; with it on, the two halves of each side
// change places: 1 8 7 2, 3 6 5 4.
std::vector<std::int64_t> bookletPageOrder(std::int64_t n, const JobRecord& doc,
                                           const BookletData& d)
{
    // One past the last page, so it cannot be mistaken for a real page; makeBookletPdf turns it
    // into a blank one.
    const std::int64_t filler = n + 1;
    const std::int64_t A = d.accurateInputPagesPerCopy, Ff = d.frontCoverPages,
                       Fb = d.backCoverPages, W = d.inputPagesWithoutCoverPerCopy,
                       G = d.outputPagesWithoutCoverPerCopy;
    std::vector<std::int64_t> order;
    if (doc.bookletCover) {
        const std::int64_t outsideBack = doc.printOnOutsideBackCover ? A : filler;
        const std::int64_t outsideFront = doc.printOnOutsideFrontCover ? 1 : filler;
        // The inside front is the last of the front cover pages: page 2 when the outside is
        // printed too, otherwise page 1.
        const std::int64_t insideFront = doc.printOnInsideFrontCover ? Ff : filler;
        // The inside back is the first of the back cover pages: with 12 pages per copy and both
        // back sides printed it is 12 - 2 + 1 = 11, and the outside back is 12.
        const std::int64_t insideBack = doc.printOnInsideBackCover ? A - Fb + 1 : filler;
        const std::array<std::int64_t, 4> sheet =
            doc.bookletPageOrder
                ? std::array<std::int64_t, 4>{outsideFront, outsideBack, insideBack, insideFront}
                : std::array<std::int64_t, 4>{outsideBack, outsideFront, insideFront, insideBack};
        for (std::int64_t page : sheet)
            order.push_back(page);
    }
    // Turns a position in the body into an input page by skipping the front cover. With 2 front
    // pages, a body of 10 and 12 output positions, position 10 is page 12, while 11 and 12 are
    // fillers. The first test makes no difference for a body of one page or more, since position
    // 2i + 1 then lies inside it.
    auto body = [&](std::int64_t p, std::int64_t i) {
        if (p == 2 * i + 1)
            return Ff + p;
        return p <= W ? Ff + p : filler;
    };
    // Sheets run from the outermost inward, taking pages from both ends of the body. With 12
    // positions and bookletPageOrder off, sheet 0 holds 12 1 2 11 and sheet 2, the innermost, 8 5
    // 6 7.
    for (std::int64_t i = 0; i < G / 4; ++i) {
        // Positions of the four pages of body sheet i (front left, front
        // right, back left, back right).
        const std::array<std::int64_t, 4> positions =
            doc.bookletPageOrder
                ? std::array<std::int64_t, 4>{2 * i + 1, G - 2 * i, G - 2 * i - 1, 2 * i + 2}
                : std::array<std::int64_t, 4>{G - 2 * i, 2 * i + 1, 2 * i + 2, G - 2 * i - 1};
        for (std::int64_t p : positions)
            order.push_back(body(p, i));
    }
    return order;
}

// Writes the pages of `src` to `dst` in folding order, still one to a page; the pairing on sheets
// is left to the second filter run in runBooklet. Returns false with a logged message when the
// input is missing, unreadable or empty, or when the output cannot be written.
bool makeBookletPdf(const std::string& src, const std::string& dst, const JobRecord& doc,
                    const LogFn& log)
{
    log(LogLevel::Debug, "×××××××××××××××× srcfile：=" + src + ".");
    log(LogLevel::Debug, "×××××××××××××××× desfile：=" + dst + ".");
    struct stat st
    {};
    if (::stat(src.c_str(), &st) != 0) {
        log(LogLevel::Debug, "Input File \"" + src + "\" not found.");
        return false;
    }
    // Held in an optional so that opening has its own try block and message while the document
    // stays usable afterwards.
    std::optional<vx::pdf::PdfDocument> opened;
    try {
        opened.emplace(vx::pdf::PdfDocument::Open(src));
    } catch (const std::exception& e) {
        log(LogLevel::Debug, "Cannot read \"" + src + "\".");
        return false;
    }
    vx::pdf::PdfDocument& in = *opened;
    try {
        const std::int64_t n = in.PageCount();
        const BookletData d = computeBookletData(n, doc);
        log(LogLevel::Debug, "bookletData.outputPagesWithoutCoverPerCopy = " +
                                 std::to_string(d.outputPagesWithoutCoverPerCopy) + ".");
        log(LogLevel::Debug, "bookletData.inputPagesWithoutCoverPerCopy = " +
                                 std::to_string(d.inputPagesWithoutCoverPerCopy) + ".");
        log(LogLevel::Debug,
            "bookletData.backCoverPages = " + std::to_string(d.backCoverPages) + ".");
        log(LogLevel::Debug,
            "bookletData.frontCoverPages = " + std::to_string(d.frontCoverPages) + ".");
        log(LogLevel::Debug,
            "bookletData.inputPagesPerCopy = " + std::to_string(d.inputPagesPerCopy) + ".");
        log(LogLevel::Debug, "bookletData.accurateInputPagesPerCopy = " +
                                 std::to_string(d.accurateInputPagesPerCopy) + ".");
        if (n < 1) {
            // Fillers take the size of page 1: without it there is no sheet to make.
            log(LogLevel::Debug, "The document has no pages.");
            return false;
        }
        const std::vector<std::int64_t> order = bookletPageOrder(n, doc, d);
        // The four cover entries are left out of the writePage messages; only body pages are
        // logged.
        const std::size_t coverEntries = doc.bookletCover ? 4 : 0;
        const vx::pdf::Rect blank = in.MediaBox(0);
        vx::pdf::PdfWriter out;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::int64_t page = order[k];
            // Any number outside 1 to n becomes a blank page, not just the filler, so AppendPage
            // gets valid indexes only.
            const bool exists = page >= 1 && page <= n;
            if (k >= coverEntries)
                log(LogLevel::Debug, exists ? "writePage(" + std::to_string(page) + ")"
                                            : std::string("writePage(numberOfInputPages + 1)"));
            if (exists)
                out.AppendPage(in, static_cast<int>(page - 1));
            else
                out.AppendBlankPage(blank);
        }
        // An inner try, so that a failed save is reported with the output path and not as a
        // failure of the booklet itself.
        try {
            out.Write(dst);
        } catch (const vx::pdf::PdfError& e) {
            log(LogLevel::Debug, "Cannot create \"" + dst + "\": " + e.what() + ".");
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        log(LogLevel::Debug, std::string("Booklet document failed: ") + e.what() + ".");
        return false;
    }
}

// Redraws each page of `src` turned by `angle` and, if asked, mirrored. The angle should be given
// as 0, 90, 180 or 270: only the exact values 90 and 270 swap width and height, so -90 would keep
// the upright page size. An empty path gives false without a message, other failures are logged.
bool turnPages(const std::string& src, const std::string& dst, bool mirror, int angle,
               const LogFn& log, bool twoUpSheets)
{
    if (src.empty() || dst.empty())
        return false;
    try {
        vx::pdf::PdfDocument in = vx::pdf::PdfDocument::Open(src);
        vx::pdf::PdfWriter out;
        const bool sideways = angle == 90 || angle == 270;
        // A quarter turn exchanges the page's axes, so the mirror changes from left-right to
        // top-bottom along with it.
        const auto flip = !mirror    ? vx::pdf::PdfWriter::Mirror::None
                          : sideways ? vx::pdf::PdfWriter::Mirror::TopBottom
                                     : vx::pdf::PdfWriter::Mirror::LeftRight;
        for (int i = 0; i < in.PageCount(); ++i) {
            // The page as it is shown: a PDF-to-PDF filter may lay a sheet out
            // landscape and carry a /Rotate, which the turn adds to.
            const vx::pdf::Rect box = in.MediaBox(i);
            // The two-up run lays a spread out on a landscape media box and
            // marks it to be shown turned by 90 or 270 degrees depending on
            // the PPD; the spread itself is what counts.
            const int rotation = twoUpSheets && box.width() > box.height() ? 270 : in.Rotation(i);
            // The size is worked out as the page is shown, then swapped again for a quarter turn.
            // A two-up sheet of 842 x 595 counts as rotated by 270 and is shown as 595 x 842; an
            // angle of 90 then gives a target of 842 x 595.
            const bool shownSideways = rotation % 180 != 0;
            const double w = shownSideways ? box.height() : box.width();
            const double h = shownSideways ? box.width() : box.height();
            const vx::pdf::Rect target{0, 0, sideways ? h : w, sideways ? w : h};
            out.AppendPlacedPage(in, i, target, angle, flip, rotation);
        }
        out.Write(dst);
        return true;
    } catch (const std::exception& e) {
        log(LogLevel::Debug, "Unable to turn the pages of " + src + ": " + e.what());
        return false;
    }
}

// Gives each page a blank partner of the same size, so 3 pages become 6. With `blankFirst` the
// real pages land on positions 2, 4 and 6, otherwise on 1, 3 and 5.
bool padPageSet(const std::string& src, const std::string& dst, bool blankFirst, const LogFn& log)
{
    if (src.empty() || dst.empty())
        return false;
    try {
        vx::pdf::PdfDocument in = vx::pdf::PdfDocument::Open(src);
        vx::pdf::PdfWriter out;
        for (int i = 0; i < in.PageCount(); ++i) {
            if (blankFirst)
                out.AppendBlankPage(in.MediaBox(i));
            out.AppendPage(in, i);
            if (!blankFirst)
                out.AppendBlankPage(in.MediaBox(i));
        }
        out.Write(dst);
        return true;
    } catch (const std::exception& e) {
        log(LogLevel::Debug, "Unable to pad the pages of " + src + ": " + e.what());
        return false;
    }
}

// Options for the first filter run: the job's own without orientation, mirroring and the
// com.apple.print. entries. runBooklet reads orientation and mirroring through readSheetFlags and
// applies them itself, so passing them on would apply them twice.
std::string optionsText1(const std::string& options)
{
    static constexpr std::string_view kDropped[] = {"orientation-requested", "com.apple.print.",
                                                    "mirror", "MirrorPrint"};
    std::string text;
    bool first = true;
    for (const std::string& item : SplitAtBlanks(options)) {
        bool drop = false;
        // Only the start of an item is compared, so "mirror" also covers "mirror=true".
        for (std::string_view prefix : kDropped)
            drop = drop || StartsWith(item, prefix);
        if (!drop) {
            if (!first)
                text += ' ';
            text += item;
        }
        // Cleared for dropped items too: "mirror a" becomes " a" with a leading blank, while "a
        // mirror b" becomes "a b".
        first = false;
    }
    return text;
}

// Options for the second filter run: a fixed two-up layout instead of the job's own options. Of
// those only items containing "PageSize=" are carried over, so the sheet keeps the paper chosen
// for the job.
std::string optionsText2(const std::string& options)
{
    std::string text = "number-up=2 com.apple.print.PrintSettings.PMLayoutDirection..n.=3 "
                       "number-up-layout=lrtb ZovBlankPage StapleJob=FalseM";
    for (const std::string& item : SplitAtBlanks(options))
        if (item.find("PageSize=") != std::string::npos)
            text += " " + item;
    return text;
}

// Reads from the option string the flags that steer the turning and padding steps. A null string
// counts as empty, and an option that is absent leaves its flag at the default.
SheetFlags readSheetFlags(const char* options)
{
    cups_option_t* opts = nullptr;
    const int count = cupsParseOptions(options ? options : "", 0, &opts);
    SheetFlags f;
    // Value 4 sets landscape only, 6 flip only and 5 both. Other values, and text that atoi()
    // reads as 0, set neither.
    if (const char* v = cupsGetOption("orientation-requested", count, opts)) {
        const int o = std::atoi(v);
        f.isFlip = o == 5 || o == 6;
        f.isLandscape = o == 4 || o == 5;
    }
    // The switch's value decides, not its presence: "mirror=false" is off.
    for (const char* name : {"mirror", "MirrorPrint"}) {
        // Either name is enough, and an empty value counts as on. "mirror=false" does not cancel
        // "MirrorPrint=true".
        if (const char* v = cupsGetOption(name, count, opts))
            f.isMirror = f.isMirror || *v == '\0' || isOnValue(v);
    }
    if (const char* v = cupsGetOption("page-set", count, opts)) {
        f.hasPageSet = true;
        f.oddPageSet = std::strcmp(v, "odd") == 0;
    }
    // Freed last, because the values read above point into this array.
    cupsFreeOptions(count, opts);
    return f;
}

// Chooses the turn for a finished two-up sheet. Without a mirror it is 90, or 270 for a flip. With
// a mirror in portrait the two are exchanged: 270, or 90 for a flip. With a mirror in landscape
// the output format counts as well: a flip gives 270 and no flip 90, and PostScript output
// reverses both. `ps` has no effect in the other cases.
int sheetTurnAngle(const SheetFlags& f, bool ps)
{
    if (!f.isFlip && !f.isMirror)
        return 90;
    if (!f.isMirror)
        return 270; // flip only
    if (f.isLandscape)
        return (f.isFlip != ps) ? 270 : 90;
    return f.isFlip ? 90 : 270;
}

// CUPS names the format the job ends in through this variable. When it is not set, the answer is
// false.
bool isPostScriptOutput()
{
    const char* t = std::getenv("FINAL_CONTENT_TYPE");
    return t && ::strcasestr(t, "postscript") != nullptr;
}

// An empty variable counts as not set, so the default path is used.
std::string pdfToPdfPath()
{
    const char* v = std::getenv("VX_PDFTOPDF");
    return v && *v ? v : kDefaultPdfToPdf;
}

// Runs the filter as a child process with `inputPath` as its standard input and `outFd` as its
// standard output, and waits for it. The result says only whether the job is still wanted: an
// input that cannot be opened, a failed start or a bad exit status is logged and still gives true.
// A caller learns of those from the output file, when the next step tries to read it.
bool runCgpdftopdf(const std::vector<std::string>& args, const std::string& options,
                   const std::string& inputPath, int outFd, const LogFn& log, CancelFlag cancel)
{
    const std::string filter = pdfToPdfPath();
    std::vector<std::string> argvText;
    // The child always gets six arguments, with missing ones passed as empty strings. The fifth is
    // the copy count of the CUPS filter convention, fixed at 1 so that the filter does not
    // multiply the pages.
    for (std::size_t i = 0; i < 4; ++i)
        argvText.push_back(i < args.size() ? args[i] : "");
    argvText.push_back("1");
    argvText.push_back(options);
    // The pointers are collected only once argvText is complete, because a growing vector may move
    // its strings and leave earlier pointers dangling.
    std::vector<char*> argvPtr;
    for (std::string& s : argvText)
        argvPtr.push_back(s.data());
    argvPtr.push_back(nullptr);

    const vx::UniqueFd in(::open(inputPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (!in.valid()) {
        log(LogLevel::Debug, "Unable to open " + inputPath + " for the PDF filter.");
        return !Canceled(cancel);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies, so the child keeps 0 and 1 while the original input
    // descriptor closes at exec.
    posix_spawn_file_actions_adddup2(&actions, in.get(), 0);
    posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    log(LogLevel::Debug, "filter is " + filter + ".");
    pid_t child = -1;
    // Returns the error number itself instead of setting errno, so `rc` is what gets logged.
    const int rc =
        ::posix_spawnp(&child, filter.c_str(), &actions, nullptr, argvPtr.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        log(LogLevel::Debug, "Unable to excute " + filter + ", error code: " + std::to_string(rc));
        return !Canceled(cancel);
    }
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(child, &status, 0);
        if (r == child)
            break;
        // A signal that interrupts the wait is the moment a cancel is noticed; after any other
        // signal the wait goes on.
        if (r < 0 && errno == EINTR) {
            if (!Canceled(cancel))
                continue;
            // Canceled: take the child down with us.
            ::kill(child, SIGTERM);
            // Waits again after SIGTERM, so that the child is gone and leaves no zombie before the
            // function returns.
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        break;
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0)
        log(LogLevel::Debug, filter + " ended with status " + std::to_string(WEXITSTATUS(status)));
    else if (WIFSIGNALED(status))
        log(LogLevel::Debug, filter + " ended by signal " + std::to_string(WTERMSIG(status)));
    return !Canceled(cancel);
}

// Runs the whole booklet job from input to `outFd`; 1 on success, -1 on failure or cancel. `argv`
// follows the CUPS filter layout: the first four entries must be strings, and entry 5, the
// options, may be null. When a step fails before the final copy, nothing has been written to
// `outFd`.
int runBooklet(int argc, const char* const* argv, const JobRecord& doc, int inFd, int outFd,
               const LogFn& log, CancelFlag cancel)
{
    // Each file is created only if the one it depends on was, so a failure leaves the later ones
    // empty and the combined check below catches it.
    TempFile bookletFile = TempFile::Create("vx.booklet.");
    TempFile bookletOddFile = bookletFile.ok() ? TempFile::Create("vx.booklet_odd.") : TempFile();
    if (bookletFile.ok() && !bookletOddFile.ok()) {
        log(LogLevel::Debug, "Unable to creat booklet_odd_file.");
        return -1;
    }
    TempFile rotatedFile = bookletFile.ok() ? TempFile::Create("vx.rotated.") : TempFile();
    TempFile flipFile = rotatedFile.ok() ? TempFile::Create("vx.flip.") : TempFile();
    TempFile despdfFile = flipFile.ok() ? TempFile::Create("tmp.vx.") : TempFile();
    if (!bookletFile.ok() || !rotatedFile.ok() || !flipFile.ok() || !despdfFile.ok()) {
        log(LogLevel::Debug, "Unable to creat booklet_file.");
        return -1;
    }
    log(LogLevel::Debug, "tmp_despdf_file = " + despdfFile.path() + ".");
    log(LogLevel::Debug, "booklet_file = " + bookletFile.path() + ".");

    TempFile stdinCopy;
    std::string printFile;
    int printFd = -1;
    if (getPrintFile(argc, argv, inFd, &stdinCopy, &printFile, &printFd, log, cancel) != 0) {
        log(LogLevel::Debug, "Unable to get print file.");
        return -1;
    }
    ::close(printFd);

    const std::string options = argv[5] ? argv[5] : "";
    const SheetFlags flags = readSheetFlags(argv[5]);
    const std::vector<std::string> args(argv, argv + 4);

    TempFile reverseFile = TempFile::Create("vx.reverse.");
    if (!reverseFile.ok()) {
        log(LogLevel::Debug, "Unable to creat reverse_file.");
        log(LogLevel::Debug, "Unable to reverse pdf file.");
        return -1;
    }
    log(LogLevel::Debug, "reverse_file = " + reverseFile.path() + ".");
    // First run: the job's options are applied to single pages, before their order is changed.
    if (!runCgpdftopdf(args, optionsText1(options), printFile, reverseFile.fd(), log, cancel))
        return -1;
    // From here on the file is read by its path; the child wrote through its own copy of the
    // descriptor.
    reverseFile.CloseFd();

    if (!makeBookletPdf(reverseFile.path(), despdfFile.path(), doc, log)) {
        log(LogLevel::Debug, "Unable to get booklet pdf file.");
        return -1;
    }
    // Names the newest version of the pages, so that the second run reads the flipped file only if
    // there is one.
    std::string flipName = despdfFile.path();
    // Flip and mirror are handled twice: here on single pages and, after the second run, on whole
    // sheets through sheetTurnAngle. Changing one place without the other would put the two out of
    // step.
    if (flags.isFlip || flags.isMirror) {
        if (!turnPages(despdfFile.path(), flipFile.path(), flags.isMirror, flags.isFlip ? 180 : 0,
                       log)) {
            log(LogLevel::Debug, "PDF 页面颠倒或者镜像失败.");
            return -1;
        }
        flipName = flipFile.path();
    }
    if (!runCgpdftopdf(args, optionsText2(options), flipName, bookletFile.fd(), log, cancel))
        return -1;
    bookletFile.CloseFd();

    bool turned;
    if (flags.isFlip || flags.isMirror) {
        log(LogLevel::Debug, "++++> (isFlip || isMirror)？.");
        turned = turnPages(bookletFile.path(), rotatedFile.path(), flags.isMirror,
                           sheetTurnAngle(flags, isPostScriptOutput()), log, true);
    } else {
        turned = turnPages(bookletFile.path(), rotatedFile.path(), false, 90, log, true);
    }
    if (!turned)
        return -1;
    // With a page-set the output holds one side of the sheets only, so blank pages stand in for
    // the other side: after each page for the odd set, before it otherwise. Without one the sheets
    // are turned by a further 90, so a plain job has been turned by 90 twice.
    const bool last =
        flags.hasPageSet
            ? padPageSet(rotatedFile.path(), bookletOddFile.path(), !flags.oddPageSet, log)
            : turnPages(rotatedFile.path(), bookletOddFile.path(), false, 90, log);
    if (!last)
        return -1;

    // Opened anew by path so that the copy starts at the first byte.
    const vx::UniqueFd send(::open(bookletOddFile.path().c_str(), O_RDONLY | O_CLOEXEC));
    if (!send.valid()) {
        log(LogLevel::Debug, "++++> Unable to open \"" + bookletOddFile.path() + "\".");
        return -1;
    }
    return copyToStdout(send.get(), outFd, log, cancel) ? 1 : -1;
}

} // namespace vx::prefilter
