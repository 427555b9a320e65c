/*
 * Goes through a resource dictionary recursively before anything is drawn, and edits the document
 * in memory where drawing it would fail. WalkShim sets up one Walker; its Resources step hands the
 * sub-dictionaries to XObjects, Patterns, SoftMasks and Fonts, and these call Resources again for
 * the content they lead to, passing on the stack slots used so far. Deeper keeps a shared object
 * from being walked again without need. Library errors, which travel by longjmp, become a false
 * result and a message before the two entry points return.
 */
#include "print/gdifilter/render/skipobjects.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace gdirender {
namespace {

constexpr char kCellMarked[] = "VarnixCellMarked"; // set on a pattern once its cells are marked

struct Walker
{
    fz_context* ctx;
    pdf_document* doc;
    std::vector<std::string>* left;
    std::set<int> imagesChecked;
    // The most slots each object was walked with: walked again only when met
    // deeper, so a shared object is checked for its deepest use.
    std::map<int, int> walkedAt;
    std::vector<int> fontPath;       // Type3 fonts being walked, outermost first
    pdf_obj* emptyForm = nullptr;    // put in place of a left-out form, image or mask group
    pdf_obj* emptyPattern = nullptr; // put in place of a left-out tiling pattern
    bool saidTooDeep = false;

    ~Walker()
    {
        pdf_drop_obj(ctx, emptyForm);
        pdf_drop_obj(ctx, emptyPattern);
    }

    // Returns a new reference that the caller must drop. The pattern branch has its own fz_try
    // inside the outer one so that dict is dropped on failure; its rethrow then lands in the outer
    // handler, which drops the buffer.
    pdf_obj* NewEmptyStream(bool pattern)
    {
        pdf_obj* made = nullptr;
        // fz_try is built on setjmp, and a local changed after it can lose its value in a longjmp
        // unless fz_var marks it.
        fz_var(made);
        fz_buffer* buf = fz_new_buffer(ctx, 1);
        fz_try(ctx) {
            if (!pattern) {
                made =
                    pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, 0, 0), fz_identity, nullptr, buf);
            } else {
                // One cell, however large the area it fills.
                pdf_obj* dict = pdf_new_dict(ctx, doc, 8);
                fz_try(ctx) {
                    pdf_dict_put(ctx, dict, PDF_NAME(Type), PDF_NAME(Pattern));
                    pdf_dict_put_int(ctx, dict, PDF_NAME(PatternType), 1);
                    pdf_dict_put_int(ctx, dict, PDF_NAME(PaintType), 1);
                    pdf_dict_put_int(ctx, dict, PDF_NAME(TilingType), 1);
                    pdf_dict_put_rect(ctx, dict, PDF_NAME(BBox), fz_make_rect(0, 0, 0, 0));
                    pdf_dict_put_real(ctx, dict, PDF_NAME(XStep), 1e7);
                    pdf_dict_put_real(ctx, dict, PDF_NAME(YStep), 1e7);
                    pdf_dict_put_dict(ctx, dict, PDF_NAME(Resources), 0);
                    made = pdf_add_stream(ctx, doc, buf, dict, 0);
                }
                fz_always(ctx) {
                    pdf_drop_obj(ctx, dict);
                }
                fz_catch(ctx) {
                    fz_rethrow(ctx);
                }
            }
        }
        fz_always(ctx) {
            fz_drop_buffer(ctx, buf);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
        return made;
    }
    // Made at the first need and shared by all replacements of this walk. The pointer returned is
    // borrowed: a dictionary it is put into takes its own reference.
    pdf_obj* EmptyForm()
    {
        if (!emptyForm)
            emptyForm = NewEmptyStream(false);
        return emptyForm;
    }
    pdf_obj* EmptyPattern()
    {
        if (!emptyPattern)
            emptyPattern = NewEmptyStream(true);
        return emptyPattern;
    }

    // Loads and drops the image; false with MuPDF's message when it cannot be
    // read. Its own function so that no loop state of the caller lives across
    // MuPDF's setjmp.
    static bool CanLoadImage(fz_context* ctx, pdf_document* doc, pdf_obj* xobj, char* why,
                             std::size_t whyLen)
    {
        fz_try(ctx) {
            fz_drop_image(ctx, pdf_load_image(ctx, doc, xobj));
        }
        fz_catch(ctx) {
            std::snprintf(why, whyLen, "%s", fz_caught_message(ctx));
            // Leaving the function from the catch block is allowed; a return inside fz_try would
            // leave the library's exception stack unbalanced.
            return false;
        }
        return true;
    }

    // True when obj is to be walked with `slots` (first met, or met deeper).
    bool Deeper(pdf_obj* obj, int slots)
    {
        // A direct object has number 0 and cannot be shared by reference, so it is walked each
        // time. For a numbered one, a first visit at 3 slots gives true, a later one at 3 or 0
        // gives false, and one at 8 raises the stored value and gives true. As a repeat needs
        // strictly more slots and the callers cap them, objects that refer to each other cannot
        // keep the walk going forever.
        const int num = pdf_to_num(ctx, obj);
        if (num <= 0)
            return true;
        auto [it, added] = walkedAt.emplace(num, slots);
        if (added)
            return true;
        if (slots <= it->second)
            return false;
        it->second = slots;
        return true;
    }

    void TooDeep(const char* what)
    {
        left->push_back(std::string(what) +
                        " nested deeper than the PDF library can read (left out)");
        saidTooDeep = true;
    }

    // Puts "/VarnixPatternCell MP" in front of a tiling pattern's content,
    // once: the recorder sees where each of its cells starts.
    void MarkCells(pdf_obj* pattern)
    {
        // A pattern can be reached through several dictionaries and several calls, so the key
        // stored in the pattern itself decides whether the mark is already there.
        if (!pdf_is_stream(ctx, pattern) || pdf_dict_gets(ctx, pattern, kCellMarked))
            return;
        fz_buffer* content = pdf_load_stream(ctx, pattern);
        fz_buffer* marked = nullptr;
        fz_var(marked);
        fz_try(ctx) {
            // The mark line takes 22 bytes, so the 32 extra ones hold it without the buffer having
            // to grow.
            marked = fz_new_buffer(ctx, content->len + 32);
            fz_append_printf(ctx, marked, "/%s MP\n", kPatternCellMark);
            fz_append_buffer(ctx, marked, content);
            // pdf_load_stream returned the content decoded, hence the 0 for "not compressed". The
            // key is set only after this succeeds, so a failed update does not leave the pattern
            // flagged as marked.
            pdf_update_stream(ctx, doc, pattern, marked, 0);
            pdf_dict_puts_drop(ctx, pattern, kCellMarked, PDF_TRUE);
        }
        fz_always(ctx) {
            fz_drop_buffer(ctx, content);
            fz_drop_buffer(ctx, marked);
        }
        fz_catch(ctx) {
            fz_rethrow(ctx);
        }
    }

    // slots: what the nesting above uses; inGlyph: inside a Type3 glyph
    // procedure, whose forms the content runner does not see.
    void XObjects(pdf_obj* xobjects, int slots, bool inGlyph)
    {
        for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, xobjects, i);
            pdf_obj* xobj = pdf_dict_get_val(ctx, xobjects, i);
            pdf_obj* subtype = pdf_dict_get(ctx, xobj, PDF_NAME(Subtype));
            if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
                const int num = pdf_to_num(ctx, xobj);
                if (num > 0 && !imagesChecked.insert(num).second)
                    continue;
                char why[200] = "";
                if (!CanLoadImage(ctx, doc, xobj, why, sizeof why)) {
                    // The entry is replaced, not deleted, because the content stream still names
                    // it: its Do operator then finds a form with no content.
                    pdf_dict_put(ctx, xobjects, key, EmptyForm());
                    left->push_back(std::string("an image that cannot be read (") + why + ")");
                }
            } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form)) && xobj != emptyForm) {
                // Outside glyph procedures a form starts a fresh stack.
                const int inner = inGlyph ? slots + kSlotsPerGlyphForm : 0;
                // With 221 slots in use a glyph's form comes to 224 and is still walked; with 222
                // it comes to 225 and is replaced.
                if (inner > kNestingSlots) {
                    pdf_dict_put(ctx, xobjects, key, EmptyForm());
                    TooDeep("forms in a Type3 glyph");
                } else if (Deeper(xobj, inner)) {
                    Resources(pdf_xobject_resources(ctx, xobj), inner, inGlyph);
                }
            }
        }
    }

    void Patterns(pdf_obj* patterns, int slots, bool inGlyph)
    {
        for (int i = 0, n = pdf_dict_len(ctx, patterns); i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, patterns, i);
            pdf_obj* pattern = pdf_dict_get_val(ctx, patterns, i);
            if (pattern == emptyPattern ||
                pdf_dict_get_int(ctx, pattern, PDF_NAME(PatternType)) != 1)
                continue;
            const int inner = slots + kSlotsPerPattern;
            // Patterns nested directly in each other from 0 slots reach 74 * 3 = 222 at the 74th
            // level; the 75th would need 225 and is left out. A pattern that uses itself ends here
            // too, as each round adds 3.
            if (inner > kNestingSlots) {
                pdf_dict_put(ctx, patterns, key, EmptyPattern());
                TooDeep("patterns");
                continue;
            }
            MarkCells(pattern);
            if (Deeper(pattern, inner))
                Resources(pdf_dict_get(ctx, pattern, PDF_NAME(Resources)), inner, inGlyph);
        }
    }

    void SoftMasks(pdf_obj* states, int slots, bool inGlyph)
    {
        for (int i = 0, n = pdf_dict_len(ctx, states); i < n; ++i) {
            pdf_obj* smask = pdf_dict_get(ctx, pdf_dict_get_val(ctx, states, i), PDF_NAME(SMask));
            // SMask may also be the name None, which switches masking off and has no group to
            // walk.
            pdf_obj* group =
                pdf_is_dict(ctx, smask) ? pdf_dict_get(ctx, smask, PDF_NAME(G)) : nullptr;
            if (!group || group == emptyForm)
                continue;
            const int inner = slots + kSlotsPerSoftMask;
            if (inner > kNestingSlots) {
                // An empty mask group shows nothing of what it masks.
                pdf_dict_put(ctx, smask, PDF_NAME(G), EmptyForm());
                TooDeep("soft masks");
            } else if (Deeper(group, inner)) {
                Resources(pdf_xobject_resources(ctx, group), inner, inGlyph);
            }
        }
    }

    void Fonts(pdf_obj* fonts, int slots)
    {
        for (int i = 0, n = pdf_dict_len(ctx, fonts); i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, fonts, i);
            pdf_obj* font = pdf_dict_get_val(ctx, fonts, i);
            if (!pdf_name_eq(ctx, pdf_dict_get(ctx, font, PDF_NAME(Subtype)), PDF_NAME(Type3)))
                continue;
            const int num = pdf_to_num(ctx, font);
            if (num > 0 && std::find(fontPath.begin(), fontPath.end(), num) != fontPath.end()) {
                // The glyph procedures of a font being walked use it again.
                pdf_dict_del(ctx, fonts, key);
                // Another entry now sits at index i, so both the index and the count step back;
                // otherwise that entry would be passed over and the loop would run past the end.
                --i;
                --n;
                left->push_back("a Type3 font that draws with itself");
                continue;
            }
            // A font is not left out for its depth, only capped: 220 + 6 becomes 224. Patterns,
            // soft masks and forms met below it then exceed the limit by themselves, for example
            // 224 + 3 = 227.
            const int inner = std::min(slots + kSlotsPerType3Font, kNestingSlots);
            if (!Deeper(font, inner))
                continue;
            // The font must be on the path while its resources are walked, as that is how a glyph
            // using the same font again is noticed. A direct font pushes 0, which the search above
            // never looks for.
            fontPath.push_back(num);
            Resources(pdf_dict_get(ctx, font, PDF_NAME(Resources)), inner, true);
            fontPath.pop_back();
        }
    }

    // A missing resource dictionary or category simply ends the walk at that point. Fonts takes no
    // inGlyph, since what it walks is glyph content anyway and it passes true.
    void Resources(pdf_obj* res, int slots, bool inGlyph)
    {
        if (!pdf_is_dict(ctx, res))
            return;
        XObjects(pdf_dict_get(ctx, res, PDF_NAME(XObject)), slots, inGlyph);
        Patterns(pdf_dict_get(ctx, res, PDF_NAME(Pattern)), slots, inGlyph);
        SoftMasks(pdf_dict_get(ctx, res, PDF_NAME(ExtGState)), slots, inGlyph);
        Fonts(pdf_dict_get(ctx, res, PDF_NAME(Font)), slots);
    }
};

bool WalkShim(fz_context* ctx, pdf_document* doc, pdf_obj* resources,
              std::vector<std::string>* left, char* err, std::size_t errLen)
{
    Walker* walker = nullptr;
    try {
        walker = new Walker{ctx, doc, left, {}, {}, {}, nullptr, nullptr, false};
    } catch (...) {
        std::snprintf(err, errLen, "out of memory");
        return false;
    }
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        walker->Resources(resources, 0, false);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        ok = false;
    }
    delete walker;
    return ok;
}

} // namespace

bool LeaveOutUndrawable(fz_context* ctx, pdf_page* page, std::vector<std::string>* left, char* err,
                        std::size_t errLen)
{
    pdf_obj* resources = nullptr;
    fz_var(resources);
    // Fetching the resources can itself raise a library error, so it needs a handler of its own
    // ahead of the one in WalkShim. The dictionary is borrowed from the page and not dropped here.
    fz_try(ctx) {
        resources = pdf_page_resources(ctx, page);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return WalkShim(ctx, page->doc, resources, left, err, errLen);
}

bool LeaveOutUndrawableIn(fz_context* ctx, pdf_document* doc, pdf_obj* resources,
                          std::vector<std::string>* left, char* err, std::size_t errLen)
{
    return WalkShim(ctx, doc, resources, left, err, errLen);
}

} // namespace gdirender
