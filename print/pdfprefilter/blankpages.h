// Blank-page removal: a copy of a PDF document without the pages on which
// nothing visible is drawn.
#pragma once

#include "platform/base/log.h"
#include "print/pdfprefilter/cancel.h"

#include <string>
#include <vector>

namespace vx::prefilter {

// Pages tested per worker task.
constexpr int kBlankChunkPages = 50;
// Worker threads of the page test at most (each holds a test bitmap of at
// most 16 MiB and an open document).
constexpr unsigned kMaxWorkers = 8;
// A page is marked as soon as one alpha byte of its 72-dpi test bitmap is
// greater than this.
constexpr int kBlankAlphaThreshold = 10;

// Which of the `pageCount` pages (1-based, ascending) of the document at
// `inputPath` are kept: every page with a visible mark, and every page whose
// test could not be made (a lost page is worse than a blank one printed).
// Chunks of 50 pages run in parallel, one MuPDF context per worker thread.
std::vector<unsigned> keptPages(const std::string& inputPath, int pageCount, const LogFn& log,
                                CancelFlag cancel = nullptr);

// Writes the kept pages of `inputPath`, unchanged and in order, to
// `outputPath` (atomically); of a document whose every page is blank, the
// first. false, with a message logged, when the input
// cannot be read, the job was canceled or the output cannot be written.
bool removeBlankPages(const std::string& inputPath, const std::string& outputPath, const LogFn& log,
                      CancelFlag cancel = nullptr);

} // namespace vx::prefilter
