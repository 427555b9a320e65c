/*
 * Works in two passes over a page's "Annots" array. GenerateLinkAppearances writes border
 * appearances into the document itself, so it has to run before AppendAnnotationLayers for those
 * borders to be drawn; the second pass then finds them like any other appearance. Library calls
 * that can fail sit in helpers that catch the library's error and return it as a plain result. The
 * public functions turn a reported failure into PdfError only after the helper has returned,
 * because the library's errors jump with longjmp and must not be mixed with C++ unwinding.
 */
#include "print/gdifilter/render/annots.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "print/gdifilter/render/contentrun.h"
#include "print/gdifilter/render/skipobjects.h"

namespace gdirender {

namespace {
// Bits of the annotation's "F" entry, as the PDF standard numbers them: positions 2, 3 and 6
// counted from 1.
constexpr int kFlagHidden = 2;
constexpr int kFlagPrint = 4;
constexpr int kFlagNoView = 0x20;

void WriteNumber(float v, char* out, std::size_t len)
{
    // The bound keeps the cast within int, whose largest value is 2147483647. 12.0 becomes "12";
    // 3e9 is whole too but takes the road below and still ends without a point.
    if (std::isfinite(v) && v == std::trunc(v) && std::fabs(v) < 2e9f) {
        std::snprintf(out, len, "%d", static_cast<int>(v));
        return;
    }
    std::snprintf(out, len, "%.6f", double(v));
    char* end = out + std::strlen(out);
    // "%.6f" puts a point in every finite value, and the point stops this loop, so zeros of the
    // integer part stay: 0.5 goes from "0.500000" to "0.5", and 100.0000001 style remainders
    // cannot eat into the 100.
    while (end > out && end[-1] == '0')
        *--end = '\0';
    if (end > out && end[-1] == '.')
        end[-1] = '\0';
}

// Builds the six lines into out (at least 128 bytes). Plain C so the library
// shim can use it.
void WriteLinkAppearance(float borderWidth, float w, float h, char* out, std::size_t len)
{
    // 48 bytes just hold the longest finite float: a sign, 39 digits, the point, six decimals and
    // the terminator. With two such numbers and an 11-character width the whole text is 127
    // characters, hence the 128 bytes asked of out.
    char ws[48], hs[48];
    WriteNumber(w, ws, sizeof ws);
    WriteNumber(h, hs, sizeof hs);
    // "q" and "Q" come from the save/restore pair around the border.
    std::snprintf(out, len, "q\n0 g\n%d w\n0 0 %s %s re\nS\nQ\n", static_cast<int>(borderWidth), ws,
                  hs);
}
} // namespace

std::string ContentNumber(float value)
{
    char buf[48];
    WriteNumber(value, buf, sizeof buf);
    return buf;
}

std::string MakeLinkAppearance(float borderWidth, float rectWidth, float rectHeight)
{
    char buf[160];
    WriteLinkAppearance(borderWidth, rectWidth, rectHeight, buf, sizeof buf);
    return buf;
}

namespace {

// Adds the missing appearances inside one fz_try. The three locals are marked with fz_var because
// fz_always reads them after a possible longjmp. A failure part of the way leaves the annotations
// already handled with their new appearance.
bool LinkShim(fz_context* ctx, pdf_page* page, char* err, std::size_t errLen)
{
    pdf_obj* ap = nullptr;
    pdf_obj* ref = nullptr;
    fz_buffer* buf = nullptr;
    fz_var(ap);
    fz_var(ref);
    fz_var(buf);
    fz_try(ctx) {
        pdf_document* doc = page->doc;
        pdf_obj* annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
        const int n = pdf_array_len(ctx, annots);
        for (int i = 0; i < n; ++i) {
            pdf_obj* annot = pdf_array_get(ctx, annots, i);
            if (!pdf_is_dict(ctx, annot))
                continue;
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Link)))
                continue;
            // This test also makes a second run harmless: a Link served by the first run now has
            // an "AP" dictionary and is passed over.
            if (pdf_is_dict(ctx, pdf_dict_get(ctx, annot, PDF_NAME(AP))))
                continue;
            pdf_obj* rect = pdf_dict_get(ctx, annot, PDF_NAME(Rect));
            // Plain differences of the stored corners, negative when the document gives them in
            // the other order.
            const float w = pdf_array_get_real(ctx, rect, 2) - pdf_array_get_real(ctx, rect, 0);
            const float h = pdf_array_get_real(ctx, rect, 3) - pdf_array_get_real(ctx, rect, 1);
            pdf_obj* bs = pdf_dict_get(ctx, annot, PDF_NAME(BS));
            if (!pdf_is_dict(ctx, bs))
                continue;
            const float width = pdf_dict_get_real(ctx, bs, PDF_NAME(W));
            // The untruncated width is tested, so 0.5 still gets an appearance, with "0 w" in it.
            if (width == 0)
                continue;
            char content[160];
            WriteLinkAppearance(width, w, h, content, sizeof content);
            // The buffer takes a copy, since content is a local array that goes away with each
            // pass of the loop.
            buf = fz_new_buffer_from_copied_data(ctx, reinterpret_cast<unsigned char*>(content),
                                                 std::strlen(content));
            // The stream gets no "BBox", so AnnotShim later moves it to the rectangle's corner at
            // scale 1, which suits a border drawn from 0 0 in user units.
            ref = pdf_add_stream(ctx, doc, buf, nullptr, 0);
            ap = pdf_new_dict(ctx, doc, 1);
            pdf_dict_put(ctx, ap, PDF_NAME(N), ref);
            pdf_dict_put(ctx, annot, PDF_NAME(AP), ap);
            // The dictionaries hold their own references by now, so the local ones are given up.
            // Each pointer is set to null at once, or fz_always would drop it a second time.
            pdf_drop_obj(ctx, ap);
            ap = nullptr;
            pdf_drop_obj(ctx, ref);
            ref = nullptr;
            fz_drop_buffer(ctx, buf);
            buf = nullptr;
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, ap);
        pdf_drop_obj(ctx, ref);
        fz_drop_buffer(ctx, buf);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

// The appearance of annotation i to draw, with its resources and the matrix
// from form space to device; *stm null when there is nothing to draw.
bool AnnotShim(fz_context* ctx, pdf_page* page, int i, fz_matrix userToDevice, bool printing,
               pdf_obj** stm, pdf_obj** res, fz_matrix* ctm, char* err, std::size_t errLen)
{
    *stm = nullptr;
    // Nothing is kept here: the stream and resources handed out are borrowed from the document.
    // *stm is set last, so it stays null for an annotation that is passed over and after an error.
    fz_try(ctx) {
        pdf_obj* annots = pdf_dict_get(ctx, page->obj, PDF_NAME(Annots));
        pdf_obj* annot = pdf_array_get(ctx, annots, i);
        if (pdf_is_dict(ctx, annot) &&
            !pdf_name_eq(ctx, pdf_dict_get(ctx, annot, PDF_NAME(Subtype)), PDF_NAME(Popup))) {
            const int flags = pdf_dict_get_int(ctx, annot, PDF_NAME(F));
            // An annotation in a layer that is off for printing is not drawn.
            pdf_obj* layer = pdf_dict_get(ctx, annot, PDF_NAME(OC));
            // With F = 4 an annotation is drawn in both modes, with F = 0 only when printing is
            // false, with F = 0x24 only when it is true. The layer is tested for "Print" use in
            // both modes.
            const bool skip = (flags & kFlagHidden) || (printing && !(flags & kFlagPrint)) ||
                              (!printing && (flags & kFlagNoView)) ||
                              (layer && pdf_is_ocg_hidden(ctx, page->doc, nullptr, "Print", layer));
            pdf_obj* ap = pdf_dict_get(ctx, annot, PDF_NAME(AP));
            pdf_obj* n = pdf_is_dict(ctx, ap) ? pdf_dict_get(ctx, ap, PDF_NAME(N)) : nullptr;
            // "N" may be a dictionary of states, such as those of a check box. A stream also
            // counts as a dictionary for the library, so it has to be ruled out first.
            if (n && !pdf_is_stream(ctx, n) && pdf_is_dict(ctx, n)) {
                pdf_obj* as = pdf_dict_get(ctx, annot, PDF_NAME(AS));
                // "AS" names the state; a name without an entry gives null and nothing is drawn.
                // Without "AS" a single state is unambiguous and is taken, several are not.
                if (as)
                    n = pdf_dict_get(ctx, n, as);
                else if (pdf_dict_len(ctx, n) == 1)
                    n = pdf_dict_get_val(ctx, n, 0);
                else
                    n = nullptr;
            }
            if (!skip && n && pdf_is_stream(ctx, n)) {
                const fz_matrix formMatrix = pdf_dict_get_matrix(ctx, n, PDF_NAME(Matrix));
                // A missing box counts as the empty box at the origin.
                pdf_obj* boxObj = pdf_dict_get(ctx, n, PDF_NAME(BBox));
                const fz_rect box =
                    pdf_is_array(ctx, boxObj) ? pdf_to_rect(ctx, boxObj) : fz_make_rect(0, 0, 0, 0);
                const fz_rect bbox = fz_transform_rect(box, formMatrix);
                const fz_rect arect = pdf_dict_get_rect(ctx, annot, PDF_NAME(Rect));
                // Map the form box onto the annotation rectangle; a form
                // without a box is only moved to the rectangle's lower-left
                // corner, at scale 1.
                fz_matrix match = fz_identity;
                // For a form box from 0 to 50 and a rectangle from 100 to 200, dx is -50 and
                // match.a is -100 / -50 = 2. The test against 0.0001 avoids dividing by the width
                // of an empty box, for each axis on its own.
                const float dx = bbox.x0 - bbox.x1, dy = bbox.y0 - bbox.y1;
                match.a = std::fabs(dx) < 0.0001f ? 1 : (arect.x0 - arect.x1) / dx;
                match.d = std::fabs(dy) < 0.0001f ? 1 : (arect.y0 - arect.y1) / dy;
                // The offset needs the scale found above: with the same numbers it is 100 - 0 * 2
                // = 100, so 50 lands on 100 + 50 * 2 = 200.
                match.e = arect.x0 - bbox.x0 * match.a;
                match.f = arect.y0 - bbox.y0 * match.d;
                *ctm = fz_concat(fz_concat(formMatrix, match), userToDevice);
                *res = pdf_dict_get(ctx, n, PDF_NAME(Resources));
                if (!*res)
                    *res = pdf_page_resources(ctx, page);
                *stm = n;
            }
        }
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

// An error while counting is taken as no annotations, unlike one while reading an annotation,
// which ends the pass.
int AnnotCount(fz_context* ctx, pdf_page* page)
{
    int n = 0;
    fz_var(n);
    fz_try(ctx) {
        n = pdf_array_len(ctx, pdf_dict_get(ctx, page->obj, PDF_NAME(Annots)));
    }
    fz_catch(ctx) {
        n = 0;
    }
    return n;
}

bool UserToPage(fz_context* ctx, pdf_page* page, fz_matrix* m)
{
    fz_try(ctx) {
        pdf_page_transform(ctx, page, nullptr, m);
    }
    fz_catch(ctx) {
        return false;
    }
    return true;
}

} // namespace

void GenerateLinkAppearances(fz_context* ctx, pdf_page* page)
{
    char err[256] = "";
    if (!LinkShim(ctx, page, err, sizeof err))
        throw PdfError(std::string("cannot make link appearances: ") + err);
}

void AppendAnnotationLayers(fz_context* ctx, pdf_page* page, fz_matrix pageToDevice, bool printing,
                            std::vector<std::unique_ptr<Layer>>* layers,
                            std::vector<std::string>* leftOut)
{
    fz_matrix userToPage = fz_identity;
    if (!UserToPage(ctx, page, &userToPage))
        throw PdfError("cannot place the page's annotations");
    // fz_concat applies its left matrix first: user space to page space, then to the device.
    const fz_matrix userToDevice = fz_concat(userToPage, pageToDevice);
    char err[256] = "";
    const int count = AnnotCount(ctx, page);
    for (int i = 0; i < count; ++i) {
        pdf_obj* stm = nullptr;
        pdf_obj* res = nullptr;
        fz_matrix ctm = fz_identity;
        if (!AnnotShim(ctx, page, i, userToDevice, printing, &stm, &res, &ctm, err, sizeof err))
            throw PdfError(std::string("cannot read an annotation: ") + err);
        if (!stm)
            continue;
        auto layer = std::make_unique<Layer>(ctx);
        // Resources are checked before the contents run, so what is left out is already settled
        // when the layer is recorded.
        if (!LeaveOutUndrawableIn(ctx, page->doc, res, leftOut, err, sizeof err))
            throw PdfError(std::string("cannot check an annotation: ") + err);
        ContentRunResult run;
        if (!RunContentsIntoLayer(ctx, page->doc, layer.get(), stm, res, ctm, &run, err,
                                  sizeof err))
            throw PdfError(std::string("cannot draw an annotation: ") + err);
        // One line for an annotation, however many of its forms were too deep.
        if (run.formsTooDeep > 0)
            leftOut->push_back(FormsTooDeepLine());
        // Only a fully recorded layer is handed over; after a throw *layers still holds those of
        // the earlier annotations.
        layers->push_back(std::move(layer));
    }
}

} // namespace gdirender
