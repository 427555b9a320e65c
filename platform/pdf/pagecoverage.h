// Whether anything visible is drawn on a PDF page, on MuPDF.
//
// The page is drawn at one pixel per point (72 dpi) into an RGBA bitmap that
// starts fully transparent; the page is marked when one alpha byte exceeds
// the threshold. A page of more than kCoveragePixels points is drawn smaller,
// into that many pixels, so that a page costs at most 16 MiB however large
// it says it is. MuPDF contexts are not shared between threads: make one
// CoverageContext, then one PageCoverageTester per worker thread from it.
#pragma once

#include <memory>
#include <string>

namespace vx::pdf {

inline constexpr double kCoveragePixels = 4e6;

// The lock set and the context that workers clone. Lives longer than every
// tester made from it. Throws PdfError when MuPDF cannot start.
class CoverageContext
{
public:
    CoverageContext();
    ~CoverageContext();
    CoverageContext(const CoverageContext&) = delete;
    CoverageContext& operator=(const CoverageContext&) = delete;

    struct Impl;
    Impl& impl() { return *m_impl; }

private:
    std::unique_ptr<Impl> m_impl;
};

enum class PageCoverage
{
    Blank,  // no alpha byte above the threshold
    Marked, // something visible is drawn
    Failed, // the page could not be loaded or drawn; why in the message
};

// One worker's view of one document: its own cloned context and its own
// open document. Not thread-safe; use one per thread.
class PageCoverageTester
{
public:
    // Throws PdfError when the context cannot be cloned or the document
    // cannot be opened.
    PageCoverageTester(CoverageContext& shared, const std::string& path);
    ~PageCoverageTester();
    PageCoverageTester(const PageCoverageTester&) = delete;
    PageCoverageTester& operator=(const PageCoverageTester&) = delete;

    int PageCount() const { return m_pageCount; }
    // Tests page `index` (0-based). `alphaThreshold`: the page is marked when
    // an alpha byte is greater than this. On Failed, *why says what failed.
    PageCoverage Test(int index, int alphaThreshold, std::string* why);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
    int m_pageCount = 0;
};

} // namespace vx::pdf
