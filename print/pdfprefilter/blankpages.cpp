/*
 * Finds the pages of a PDF on which nothing visible is drawn and writes a copy without them.
 * removeBlankPages takes the page count from the document, lets keptPages test the pages on worker
 * threads, and copies the kept ones in order. The workers share an atomic chunk counter and a
 * vector of marks in which 1 means keep. Failed and canceled tests also set 1, so a page is
 * dropped only when its test found it blank.
 */
#include "print/pdfprefilter/blankpages.h"

#include "platform/pdf/pagecoverage.h"
#include "platform/pdf/pdfdocument.h"
#include "print/pdfprefilter/cancel.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

namespace vx::prefilter {

namespace {

// Tests the pages of chunks taken from `nextChunk` until none is left.
// Each worker owns its MuPDF context and its open document. Results go into
// `marks` (one byte per page, each written by one worker only).
void ChunkWorker(vx::pdf::CoverageContext& shared, const std::string& path, int pageCount,
                 std::atomic<int>& nextChunk, std::vector<std::uint8_t>& marks,
                 std::mutex& logMutex, const LogFn& log, CancelFlag cancel)
{
    // A worker that cannot open the document still takes chunks and marks their pages as kept. The
    // marks start at 0, so pages it took and then left alone would be lost.
    std::optional<vx::pdf::PageCoverageTester> tester;
    std::string openError;
    try {
        tester.emplace(shared, path);
    } catch (const std::exception& e) {
        openError = e.what();
    }
    for (;;) {
        // fetch_add gives each chunk number to one worker only. With 120 pages, chunks 0, 1 and 2
        // start at 0, 50 and 100 and the last has 20 pages; chunk 3 would start at 150, which ends
        // the loop.
        const int chunk = nextChunk.fetch_add(1);
        const long first = static_cast<long>(chunk) * kBlankChunkPages;
        if (first >= pageCount)
            break;
        const int count = static_cast<int>(std::min<long>(kBlankChunkPages, pageCount - first));
        for (int i = 0; i < count; ++i) {
            const int index = static_cast<int>(first) + i;
            // After a cancel the remaining pages are marked without a test, so the workers finish
            // quickly.
            if (Canceled(cancel)) {
                marks[static_cast<std::size_t>(index)] = 1;
                continue;
            }
            std::string why = openError;
            vx::pdf::PageCoverage result = vx::pdf::PageCoverage::Failed;
            if (tester)
                result = tester->Test(index, kBlankAlphaThreshold, &why);
            // Failed differs from Blank and therefore keeps the page. The marks are whole bytes
            // because threads may write neighboring bytes at once, which the packed bits of a
            // vector<bool> would not allow.
            marks[static_cast<std::size_t>(index)] = result != vx::pdf::PageCoverage::Blank;
            if (result == vx::pdf::PageCoverage::Failed) {
                // The workers share one log function, so their calls are made one at a time.
                std::lock_guard<std::mutex> lock(logMutex);
                log(LogLevel::Debug,
                    "Page " + std::to_string(index + 1) + " could not be tested, kept: " + why);
            }
        }
    }
}

} // namespace

std::vector<unsigned> keptPages(const std::string& inputPath, int pageCount, const LogFn& log,
                                CancelFlag cancel)
{
    // A negative count would turn into a huge size in the cast below.
    pageCount = std::max(pageCount, 0);
    std::vector<std::uint8_t> marks(static_cast<std::size_t>(pageCount), 0);
    std::optional<vx::pdf::CoverageContext> context;
    // Rounded up: 120 pages give (120 + 49) / 50 = 3 chunks, and 0 pages give none.
    int chunks = (pageCount + kBlankChunkPages - 1) / kBlankChunkPages;
    if (chunks > 0) {
        try {
            context.emplace();
        } catch (const std::exception& e) {
            log(LogLevel::Debug, std::string("No page test, every page kept: ") + e.what());
            std::fill(marks.begin(), marks.end(), 1);
            chunks = 0;
        }
    }
    if (chunks > 0) {
        vx::pdf::CoverageContext& shared = *context;
        std::atomic<int> nextChunk{0};
        std::mutex logMutex;
        // Each worker holds one page bitmap of at most 16 MiB and its own
        // open document: at most kMaxWorkers of them.
        const unsigned hw = std::max(1u, std::thread::hardware_concurrency());
        // The smallest of the three limits wins: 16 processors and 3 chunks give 3 workers.
        // hardware_concurrency() may return 0, hence the minimum of 1 above.
        const int workers =
            static_cast<int>(std::min<unsigned>({hw, kMaxWorkers, static_cast<unsigned>(chunks)}));
        std::vector<std::thread> threads;
        threads.reserve(static_cast<std::size_t>(workers));
        auto work = [&] {
            ChunkWorker(shared, inputPath, pageCount, nextChunk, marks, logMutex, log, cancel);
        };
        for (int w = 0; w < workers; ++w) {
            try {
                threads.emplace_back(work);
            } catch (const std::system_error&) {
                break; // fewer workers; the chunks are shared out all the same
            }
        }
        // If not even one thread could be started, the calling thread does all the work.
        if (threads.empty())
            work();
        // The threads use local variables by reference, and the marks are complete only after the
        // last join.
        for (std::thread& t : threads)
            t.join();
    }
    std::vector<unsigned> kept;
    for (int i = 0; i < pageCount; ++i)
        if (marks[static_cast<std::size_t>(i)])
            kept.push_back(static_cast<unsigned>(i + 1));
    return kept;
}

bool removeBlankPages(const std::string& inputPath, const std::string& outputPath, const LogFn& log,
                      CancelFlag cancel)
{
    try {
        vx::pdf::PdfDocument doc = vx::pdf::PdfDocument::Open(inputPath);
        std::vector<unsigned> kept = keptPages(inputPath, doc.PageCount(), log, cancel);
        // Checked before the list is used, because a cancel marks untested pages as kept.
        if (Canceled(cancel)) {
            log(LogLevel::Debug, "Job canceled during the blank-page test.");
            return false;
        }
        log(LogLevel::Debug, "Blank-page removal keeps " + std::to_string(kept.size()) + " of " +
                                 std::to_string(doc.PageCount()) + " pages.");
        if (kept.empty() && doc.PageCount() > 0) {
            // A job of no pages fails in the print filter ("No pages found!")
            // and may stop the queue: the first page goes out instead.
            log(LogLevel::Info, "Every page of the document is blank; the first page is printed.");
            kept.push_back(1);
        }
        vx::pdf::PdfWriter out;
        // The kept numbers start at 1, the page indexes of the document at 0.
        for (unsigned page : kept)
            out.AppendPage(doc, static_cast<int>(page) - 1);
        out.Write(outputPath);
        return true;
    } catch (const std::exception& e) {
        log(LogLevel::Debug, std::string("Blank-page removal failed: ") + e.what());
        return false;
    }
}

} // namespace vx::prefilter
