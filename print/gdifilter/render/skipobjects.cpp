#include "print/gdifilter/render/skipobjects.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace gdirender {
namespace {

struct Walker
{
    fz_context* ctx;
    pdf_document* doc;
    std::vector<std::string>* left;
    std::set<int> seen;        // object numbers already walked
    std::vector<int> fontPath; // Type3 fonts being walked, outermost first
    pdf_obj* empty = nullptr;  // the empty form put in place of a left-out object

    pdf_obj* Empty()
    {
        if (!empty) {
            fz_buffer* buf = fz_new_buffer(ctx, 1);
            fz_try(ctx) {
                empty =
                    pdf_new_xobject(ctx, doc, fz_make_rect(0, 0, 0, 0), fz_identity, nullptr, buf);
            }
            fz_always(ctx) {
                fz_drop_buffer(ctx, buf);
            }
            fz_catch(ctx) {
                fz_rethrow(ctx);
            }
        }
        return empty;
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
            return false;
        }
        return true;
    }

    // True the first time an indirect object is met.
    bool First(pdf_obj* obj)
    {
        const int num = pdf_to_num(ctx, obj);
        return num <= 0 || seen.insert(num).second;
    }

    void XObjects(pdf_obj* xobjects, int depth)
    {
        for (int i = 0, n = pdf_dict_len(ctx, xobjects); i < n; ++i) {
            pdf_obj* key = pdf_dict_get_key(ctx, xobjects, i);
            pdf_obj* xobj = pdf_dict_get_val(ctx, xobjects, i);
            pdf_obj* subtype = pdf_dict_get(ctx, xobj, PDF_NAME(Subtype));
            if (pdf_name_eq(ctx, subtype, PDF_NAME(Image))) {
                if (!First(xobj))
                    continue;
                char why[200] = "";
                if (!CanLoadImage(ctx, doc, xobj, why, sizeof why)) {
                    pdf_dict_put(ctx, xobjects, key, Empty());
                    left->push_back(std::string("an image that cannot be read (") + why + ")");
                }
            } else if (pdf_name_eq(ctx, subtype, PDF_NAME(Form))) {
                if (depth >= kMaxFormDepth) {
                    pdf_dict_put(ctx, xobjects, key, Empty());
                    left->push_back("forms nested more than " + std::to_string(kMaxFormDepth) +
                                    " deep");
                } else if (xobj != empty && First(xobj)) {
                    Resources(pdf_xobject_resources(ctx, xobj), depth + 1);
                }
            }
        }
    }

    void Fonts(pdf_obj* fonts, int depth)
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
                --i;
                --n;
                left->push_back("a Type3 font that draws with itself");
                continue;
            }
            if (!First(font))
                continue;
            fontPath.push_back(num);
            Resources(pdf_dict_get(ctx, font, PDF_NAME(Resources)), depth + 1);
            fontPath.pop_back();
        }
    }

    void Resources(pdf_obj* res, int depth)
    {
        if (!pdf_is_dict(ctx, res) || depth > kMaxFormDepth + 1)
            return;
        XObjects(pdf_dict_get(ctx, res, PDF_NAME(XObject)), depth);
        Fonts(pdf_dict_get(ctx, res, PDF_NAME(Font)), depth);
    }
};

} // namespace

bool LeaveOutUndrawable(fz_context* ctx, pdf_page* page, std::vector<std::string>* left, char* err,
                        std::size_t errLen)
{
    Walker walker{ctx, page->doc, left, {}, {}, nullptr};
    bool ok = true;
    fz_var(ok);
    fz_try(ctx) {
        walker.Resources(pdf_page_resources(ctx, page), 0);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, walker.empty);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        ok = false;
    }
    return ok;
}

} // namespace gdirender
