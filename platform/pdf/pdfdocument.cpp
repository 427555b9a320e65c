/*
 * Reads page boxes and rotations from existing PDFs and builds new ones on qpdf, by copying pages
 * whole, adding empty ones, or drawing a page scaled, turned and mirrored into a rectangle. For
 * the last, FitRotateTransform supplies one matrix, and the source page becomes a form that the
 * new page draws through it. The writer gathers pages in memory, in the order of the Append calls,
 * until Write puts them on disk. Exceptions from qpdf are turned into PdfError in the calls that
 * read, append and write.
 */
#include "platform/pdf/pdfdocument.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace vx::pdf {

// The order matters: scaling by 0.5 after a shift of 10 gives e = 10 * 0.5 = 5, so x = 2 goes to
// 6; the shift after the scaling keeps e = 10 and sends 2 to 11.
Matrix Matrix::After(const Matrix& m) const
{
    // Point p goes through m first, then through this.
    Matrix r;
    r.a = m.a * a + m.b * c;
    r.b = m.a * b + m.b * d;
    r.c = m.c * a + m.d * c;
    r.d = m.c * b + m.d * d;
    r.e = m.e * a + m.f * c + e;
    r.f = m.e * b + m.f * d + f;
    return r;
}

void Matrix::Apply(double x, double y, double* ox, double* oy) const
{
    *ox = a * x + c * y + e;
    *oy = b * x + d * y + f;
}

static int NormalAngle(int angle)
{
    // The remainder keeps the sign of the angle, hence the correction below: -90 becomes 270, 450
    // becomes 90.
    angle %= 360;
    if (angle < 0)
        angle += 360;
    if (angle % 90 != 0)
        throw PdfError("rotation must be a multiple of 90 degrees");
    return angle;
}

// Builds the matrix from four steps: box to the origin, turn, shrink if needed, centre in the
// target. A 612 x 792 page turned by 90 into a 612 x 792 target measures 792 x 612, so s =
// min(0.773, 1.294) = 0.773, and the result, about 612 x 473, sits 159.5 points above the lower
// edge.
Matrix FitRotateTransform(const Rect& box, int angleCw, const Rect& target)
{
    const int angle = NormalAngle(angleCw);
    const double w = box.width(), h = box.height();
    // Written as a negation so that NaN is refused too; both sizes are divisors below.
    if (!(w > 0) || !(h > 0))
        throw PdfError("empty page box");
    // Move the box to the origin, then turn it clockwise so that it lies in
    // the first quadrant again: its size is then (rw, rh).
    const Matrix toOrigin{1, 0, 0, 1, -box.x0, -box.y0};
    // Angle 0 leaves this as constructed, so a default Matrix has to be the identity.
    Matrix turn;
    double rw = w, rh = h;
    switch (angle) {
    case 90:
        // The lower left corner (0, 0) goes to (0, w), the upper left of the turned page: a
        // clockwise quarter turn.
        turn = {0, -1, 1, 0, 0, w};
        rw = h;
        rh = w;
        break; // (x,y) -> (y, w-x)
    case 180:
        turn = {-1, 0, 0, -1, w, h};
        break; // (x,y) -> (w-x, h-y)
    case 270:
        turn = {0, 1, -1, 0, h, 0};
        rw = h;
        rh = w;
        break; // (x,y) -> (h-y, x)
    default:
        break;
    }
    double s = std::min(target.width() / rw, target.height() / rh);
    // Pages are shrunk to fit but never enlarged; a small page keeps its size and is only centred.
    if (!(s < 1.0))
        s = 1.0;
    const Matrix scale{s, 0, 0, s, 0, 0};
    const Matrix centre{1,
                        0,
                        0,
                        1,
                        target.x0 + (target.width() - rw * s) / 2,
                        target.y0 + (target.height() - rh * s) / 2};
    return centre.After(scale.After(turn.After(toOrigin)));
}

namespace {

// A PDF rectangle may name any two opposite corners, so they are sorted first: [612 792 0 0] gives
// the box 0, 0, 612, 792.
Rect ReadRect(QPDFObjectHandle box)
{
    if (!box.isRectangle())
        throw PdfError("page has no valid media box");
    const QPDFObjectHandle::Rectangle r = box.getArrayAsRectangle();
    Rect out{std::min(r.llx, r.urx), std::min(r.lly, r.ury), std::max(r.llx, r.urx),
             std::max(r.lly, r.ury)};
    if (out.empty())
        throw PdfError("page has an empty media box");
    return out;
}

QPDFObjectHandle RectArray(const Rect& r)
{
    return QPDFObjectHandle::newArray(QPDFObjectHandle::Rectangle(r.x0, r.y0, r.x1, r.y1));
}

// At most four decimals, with a point whatever the locale and without an exponent, which PDF
// number syntax does not have.
std::string Num(double v) { return QUtil::double_to_string(v, 4); }

} // namespace

struct PdfDocument::Impl
{
    QPDF qpdf;
    // Handles to objects inside qpdf, declared after it so that they are destroyed first.
    std::vector<QPDFPageObjectHelper> pages;
};

PdfDocument::PdfDocument() : m_impl(std::make_unique<Impl>()) {}
// A move hands over the Impl pointer, so the QPDF object keeps its address and the page handles
// stay valid. The source is left without an Impl and may only be destroyed or assigned to.
PdfDocument::PdfDocument(PdfDocument&&) noexcept = default;
PdfDocument& PdfDocument::operator=(PdfDocument&&) noexcept = default;
PdfDocument::~PdfDocument() = default;

PdfDocument PdfDocument::Open(const std::string& path)
{
    PdfDocument doc;
    try {
        doc.m_impl->qpdf.setSuppressWarnings(true);
        doc.m_impl->qpdf.processFile(path.c_str());
        doc.m_impl->pages = QPDFPageDocumentHelper(doc.m_impl->qpdf).getAllPages();
    } catch (const std::exception& e) {
        throw PdfError(std::string("cannot read PDF document: ") + e.what());
    }
    return doc;
}

int PdfDocument::PageCount() const { return static_cast<int>(m_impl->pages.size()); }

Rect PdfDocument::MediaBox(int index) const
{
    if (index < 0 || index >= PageCount())
        throw PdfError("page index out of range");
    try {
        return ReadRect(m_impl->pages[static_cast<std::size_t>(index)].getMediaBox());
    } catch (const PdfError&) {
        // Lets the errors of ReadRect through unchanged; the handler below is for what qpdf
        // throws.
        throw;
    } catch (const std::exception& e) {
        throw PdfError(e.what());
    }
}

int PdfDocument::Rotation(int index) const
{
    if (index < 0 || index >= PageCount())
        throw PdfError("page index out of range");
    // The attribute may be inherited from a parent node of the page tree, which getAttribute takes
    // into account; false leaves a shared value uncopied.
    QPDFObjectHandle rot =
        m_impl->pages[static_cast<std::size_t>(index)].getAttribute("/Rotate", false);
    if (!rot.isInteger())
        return 0;
    // More lenient than NormalAngle: a missing value or one like 45 counts as no rotation instead
    // of throwing, while -90 still becomes 270.
    const long long v = rot.getIntValue() % 360;
    if (v % 90 != 0)
        return 0;
    return static_cast<int>(v < 0 ? v + 360 : v);
}

struct PdfWriter::Impl
{
    QPDF qpdf;
    int formCount = 0;
    // A QPDF object has no page tree until it is given a document, so an empty one is set up
    // before any page is added.
    Impl() { qpdf.emptyPDF(); }
};

PdfWriter::PdfWriter() : m_impl(std::make_unique<Impl>()) {}
PdfWriter::~PdfWriter() = default;

int PdfWriter::PageCount() const
{
    return static_cast<int>(QPDFPageDocumentHelper(m_impl->qpdf).getAllPages().size());
}

void PdfWriter::AppendPage(PdfDocument& src, int index)
{
    if (index < 0 || index >= src.PageCount())
        throw PdfError("page index out of range");
    try {
        // A page from another document is copied with everything it uses.
        QPDFPageDocumentHelper(m_impl->qpdf)
            .addPage(src.m_impl->pages[static_cast<std::size_t>(index)], false);
    } catch (const std::exception& e) {
        throw PdfError(std::string("cannot copy page: ") + e.what());
    }
}

namespace {

QPDFObjectHandle NewPage(QPDF& q, const Rect& mediaBox, const std::string& content,
                         QPDFObjectHandle resources)
{
    QPDFObjectHandle page = QPDFObjectHandle::newDictionary();
    page.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    page.replaceKey("/MediaBox", RectArray(mediaBox));
    page.replaceKey("/Resources", resources);
    page.replaceKey("/Contents", QPDFObjectHandle::newStream(&q, content));
    // The page tree refers to its pages by reference, so the dictionary must become an indirect
    // object.
    return q.makeIndirectObject(page);
}

} // namespace

void PdfWriter::AppendBlankPage(const Rect& mediaBox)
{
    if (mediaBox.empty())
        throw PdfError("empty page box");
    try {
        QPDF& q = m_impl->qpdf;
        QPDFPageDocumentHelper(q).addPage(
            QPDFPageObjectHelper(NewPage(q, mediaBox, "", QPDFObjectHandle::newDictionary())),
            false);
    } catch (const std::exception& e) {
        throw PdfError(std::string("cannot add an empty page: ") + e.what());
    }
}

// A negative `pageRotation` means the page's own /Rotate; any other value replaces it. It is added
// to `angleCw`, and the sum may pass 360: 270 + 180 = 450 is treated as 90.
void PdfWriter::AppendPlacedPage(PdfDocument& src, int index, const Rect& target, int angleCw,
                                 Mirror mirror, int pageRotation)
{
    if (index < 0 || index >= src.PageCount())
        throw PdfError("page index out of range");
    if (target.empty())
        throw PdfError("empty page box");
    const Rect box = src.MediaBox(index);
    const int rotation = pageRotation >= 0 ? pageRotation : src.Rotation(index);
    const Matrix draw = FitRotateTransform(box, rotation + angleCw, target);
    Matrix flip;
    // Mirrors about the middle of the target: with x from 100 to 300, x becomes 400 - x, so the
    // edges swap places and the page stays inside.
    if (mirror == Mirror::LeftRight)
        flip = {-1, 0, 0, 1, target.x0 + target.x1, 0};
    else if (mirror == Mirror::TopBottom)
        flip = {1, 0, 0, -1, 0, target.y0 + target.y1};
    const Matrix m = flip.After(draw);
    try {
        QPDF& q = m_impl->qpdf;
        // The page as a form XObject without its own transformations (we
        // apply /Rotate ourselves), clipped to its media box.
        QPDFPageObjectHelper page = src.m_impl->pages[static_cast<std::size_t>(index)];
        QPDFObjectHandle form = q.copyForeignObject(page.getFormXObjectForPage(false));
        // The clip must be the very box the matrix was computed from, or the visible part would
        // not match its place in the target.
        form.getDict().replaceKey("/BBox", RectArray(box));
        // A form's own matrix would apply in addition to the one in the content stream and move
        // the page.
        form.getDict().removeKey("/Matrix");
        // The counter runs through the whole output document, so no two placed pages share a form
        // name.
        const std::string name = "/Fx" + std::to_string(m_impl->formCount++);
        QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
        xobjects.replaceKey(name, form);
        QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
        resources.replaceKey("/XObject", xobjects);
        // An unscaled, unmoved page gives "q 1 0 0 1 0 0 cm /Fx0 Do Q"; q and Q keep the matrix
        // change local.
        const std::string content = "q " + Num(m.a) + " " + Num(m.b) + " " + Num(m.c) + " " +
                                    Num(m.d) + " " + Num(m.e) + " " + Num(m.f) + " cm " + name +
                                    " Do Q\n";
        QPDFPageDocumentHelper(q).addPage(
            QPDFPageObjectHelper(NewPage(q, target, content, resources)), false);
    } catch (const std::exception& e) {
        throw PdfError(std::string("cannot place page: ") + e.what());
    }
}

// Writes to a temporary file beside the destination and renames it, which stays within one file
// system and replaces the old file in a single step. A failed write removes the temporary file and
// leaves the destination as it was.
void PdfWriter::Write(const std::string& path)
{
    std::string tmp = path + ".XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable buffer with a
    // terminating zero.
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0)
        throw PdfError("cannot create " + tmp + ": " + std::strerror(errno));
    ::close(fd);
    tmp.assign(name.data());
    try {
        QPDFWriter w(m_impl->qpdf, tmp.c_str());
        w.setStaticID(false);
        w.write();
    } catch (const std::exception& e) {
        ::unlink(tmp.c_str());
        throw PdfError(std::string("cannot write PDF document: ") + e.what());
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        // Saved first, because unlink may change errno.
        const int err = errno;
        ::unlink(tmp.c_str());
        throw PdfError("cannot move the document into place: " + std::string(std::strerror(err)));
    }
}

} // namespace vx::pdf
