// PDF documents and writing contexts for the print filters, on qpdf.
//
// PdfDocument reads a file; PdfWriter builds a new document page by page from
// pages of open documents (copied unchanged, or placed scaled and rotated on
// a new page) and from empty pages, and writes it atomically. Coordinates are
// PDF points (1/72 inch), origin at the lower left.
//
// A PdfWriter copies objects from its sources lazily: every PdfDocument it
// took a page from must stay alive until Write() has returned. All calls that
// can fail throw PdfError.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QPDF;

namespace vx::pdf {

class PdfError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

struct Rect
{
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    double width() const { return x1 - x0; }
    double height() const { return y1 - y0; }
    bool empty() const { return !(x1 > x0 && y1 > y0); }
};

// Affine transform as in a PDF "cm" operator: x' = a x + c y + e, y' = b x + d y + f.
struct Matrix
{
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    // this applied after `first`
    Matrix After(const Matrix& first) const;
    void Apply(double x, double y, double* ox, double* oy) const;
};

// The transform that draws `box` (the page's box, turned clockwise by
// `angleCw`, a multiple of 90) inside `target`, keeping its aspect ratio,
// shrinking when it does not fit (never enlarging) and centring it.
Matrix FitRotateTransform(const Rect& box, int angleCw, const Rect& target);

class PdfDocument
{
public:
    // Reads the file; throws PdfError when it is no PDF qpdf can read.
    static PdfDocument Open(const std::string& path);
    PdfDocument(PdfDocument&&) noexcept;
    PdfDocument& operator=(PdfDocument&&) noexcept;
    ~PdfDocument();

    int PageCount() const;
    // Media box of page `index` (0-based), normalised so x0 <= x1, y0 <= y1.
    Rect MediaBox(int index) const;
    // The page's /Rotate, in 0, 90, 180, 270.
    int Rotation(int index) const;

private:
    friend class PdfWriter;
    PdfDocument();
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

class PdfWriter
{
public:
    PdfWriter();
    PdfWriter(const PdfWriter&) = delete;
    PdfWriter& operator=(const PdfWriter&) = delete;
    ~PdfWriter();

    // The page copied as it stands (boxes, rotation, resources).
    void AppendPage(PdfDocument& src, int index);
    // An empty page of the given media box.
    void AppendBlankPage(const Rect& mediaBox);
    enum class Mirror
    {
        None,
        LeftRight,
        TopBottom
    };
    // A new page of media box `target` on which page `index` of `src` (its
    // media box, turned by its own /Rotate plus `angleCw`) is drawn by
    // FitRotateTransform, then mirrored within the target: LeftRight swaps
    // left and right (x -> width - x), TopBottom swaps top and bottom.
    // `pageRotation` >= 0 is used in place of the page's /Rotate.
    void AppendPlacedPage(PdfDocument& src, int index, const Rect& target, int angleCw,
                          Mirror mirror, int pageRotation = -1);
    int PageCount() const;
    // Writes the document beside `path` and renames it into place, so that
    // `path` holds either its old content or the whole new document.
    void Write(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace vx::pdf
