// Booklet imposition: the job's pages ordered onto saddle-stitched sheets
// (an optional cover sheet, body sheets with blank fillers at the end), two
// pages to a sheet side, turned for the print filter.
#pragma once

#include "platform/base/log.h"
#include "print/pdfprefilter/cancel.h"
#include "print/pdfprefilter/options.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vx::prefilter {

// Page counts of one booklet.
struct BookletData
{
    std::int64_t outputPagesWithoutCoverPerCopy = 0; // G: body pages rounded up to 4
    std::int64_t frontCoverPages = 0;                // Ff: 0 to 2
    std::int64_t backCoverPages = 0;                 // Fb: 0 to 2
    std::int64_t inputPagesPerCopy = 0;              // P
    std::int64_t accurateInputPagesPerCopy = 0;      // A: pages of one copy, from job-impressions
    std::int64_t inputPagesWithoutCoverPerCopy = 0;  // W: body pages
};

BookletData computeBookletData(std::int64_t numberOfInputPages, const JobRecord& doc);

// The booklet-ordered document as 1-based page numbers of the normalised
// document: the cover sheet (when asked for) and then the body sheets, four
// entries a sheet. A number outside 1..numberOfInputPages is an empty page
// (numberOfInputPages + 1 is the filler).
std::vector<std::int64_t> bookletPageOrder(std::int64_t numberOfInputPages, const JobRecord& doc,
                                           const BookletData& data);

// Writes the booklet-ordered document from `src` to `dst`; false (with the
// reason logged) when `src` is missing or unreadable or `dst` cannot be written.
bool makeBookletPdf(const std::string& src, const std::string& dst, const JobRecord& doc,
                    const LogFn& log);

// Every page of `src` on a page of its size as shown turned by `angle` (0,
// 90, 180, 270: the target is h x w for 90 and 270), fitted, optionally
// mirrored. With `twoUpSheets`, a page whose media box is landscape is read
// as a spread of two upright pages, left to right, shown turned a quarter
// anticlockwise, whatever /Rotate the PDF-to-PDF filter gave it.
bool turnPages(const std::string& src, const std::string& dst, bool mirror, int angle,
               const LogFn& log, bool twoUpSheets = false);
// Every page of `src` paired with an empty page of its size: the empty page
// first when `blankFirst`.
bool padPageSet(const std::string& src, const std::string& dst, bool blankFirst, const LogFn& log);

// The options for the normalising run of the PDF-to-PDF filter: the job's
// options without orientation, mirroring and the platform's print settings.
std::string optionsText1(const std::string& options);
// The options for the two-up run: the fixed two-up text and the job's
// PageSize items.
std::string optionsText2(const std::string& options);

// What the job's options ask for, read from their values.
struct SheetFlags
{
    bool isFlip = false;      // orientation-requested 5 or 6
    bool isMirror = false;    // mirror / MirrorPrint switched on
    bool isLandscape = false; // orientation-requested 4 or 5
    bool hasPageSet = false;  // page-set given
    bool oddPageSet = false;  // page-set=odd
};
SheetFlags readSheetFlags(const char* options);
// Angle of the sheet turn after the two-up run.
int sheetTurnAngle(const SheetFlags& f, bool postScriptOutput);
// FINAL_CONTENT_TYPE names PostScript (any case).
bool isPostScriptOutput();

// The PDF-to-PDF filter's path: $VX_PDFTOPDF, else cups-filters' pdftopdf.
std::string pdfToPdfPath();

// Runs the PDF-to-PDF filter with (argv0, job-id, user, title, "1",
// options), `inputPath` on its standard input and `outFd` as its standard
// output, and waits for it. The filter's exit status is logged, not judged:
// an empty or broken result fails the next step. false only when canceled.
bool runCgpdftopdf(const std::vector<std::string>& args, const std::string& options,
                   const std::string& inputPath, int outFd, const LogFn& log,
                   CancelFlag cancel = nullptr);

// The whole booklet road: the job's PDF from the file argument or from
// `inFd`, the booklet to `outFd`. 1 on success, -1 on failure (logged).
// Every work file is removed before it returns.
int runBooklet(int argc, const char* const* argv, const JobRecord& doc, int inFd, int outFd,
               const LogFn& log, CancelFlag cancel = nullptr);

} // namespace vx::prefilter
