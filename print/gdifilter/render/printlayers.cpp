#include "print/gdifilter/render/printlayers.h"

#include <cstdio>

namespace gdirender {
namespace {

// Visible for printing under the dictionary's policy, each member judged by
// MuPDF (plain layers it evaluates right). A missing policy is /AnyOn.
bool MembershipVisible(fz_context* ctx, pdf_document* doc, pdf_obj* ocmd)
{
    pdf_obj* members = pdf_dict_get(ctx, ocmd, PDF_NAME(OCGs));
    pdf_obj* policy = pdf_dict_get(ctx, ocmd, PDF_NAME(P));
    const bool allOn = pdf_name_eq(ctx, policy, PDF_NAME(AllOn));
    const bool anyOff = pdf_name_eq(ctx, policy, PDF_NAME(AnyOff));
    const bool allOff = pdf_name_eq(ctx, policy, PDF_NAME(AllOff));
    int count = 0, on = 0;
    auto judge = [&](pdf_obj* ocg) {
        if (!pdf_is_dict(ctx, ocg))
            return; // null members are ignored
        ++count;
        if (!pdf_is_ocg_hidden(ctx, doc, nullptr, "Print", ocg))
            ++on;
    };
    if (pdf_is_array(ctx, members)) {
        for (int i = 0, n = pdf_array_len(ctx, members); i < n; ++i)
            judge(pdf_array_get(ctx, members, i));
    } else {
        judge(members);
    }
    if (count == 0)
        return true; // no member to judge: no effect on visibility
    if (allOn)
        return on == count;
    if (anyOff)
        return on < count;
    if (allOff)
        return on == 0;
    return on > 0;
}

// The object numbered num, or null when it cannot be read. Its own function
// so that the caller's loop state never lives across MuPDF's setjmp.
pdf_obj* LoadObjectOrNull(fz_context* ctx, pdf_document* doc, int num)
{
    pdf_obj* obj = nullptr;
    fz_var(obj);
    fz_try(ctx) {
        obj = pdf_load_object(ctx, doc, num);
    }
    fz_catch(ctx) {
        return nullptr;
    }
    return obj;
}

// MuPDF finds a layer's state by comparing dictionaries by value, so of two
// layers with identical dictionaries (a form's "Holdout" layers, one ON, one
// OFF) both take the state of the first listed. Each listed layer gets its
// own object number under a private key, which makes every dictionary
// differ. Returns true when a layer was marked.
bool MarkEachLayer(fz_context* ctx, pdf_obj* ocgs)
{
    bool marked = false;
    for (int i = 0, n = pdf_array_len(ctx, ocgs); i < n; ++i) {
        pdf_obj* ref = pdf_array_get(ctx, ocgs, i);
        const int num = pdf_to_num(ctx, ref);
        pdf_obj* ocg = pdf_resolve_indirect(ctx, ref);
        if (num <= 0 || !pdf_is_dict(ctx, ocg))
            continue;
        pdf_dict_puts_drop(ctx, ocg, "VXLayerObject", pdf_new_int(ctx, num));
        marked = true;
    }
    return marked;
}

} // namespace

bool UsePrintLayers(fz_context* ctx, pdf_document* doc, char* err, std::size_t errLen)
{
    pdf_obj* always = nullptr;
    fz_var(always);
    fz_try(ctx) {
        pdf_obj* root = pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root));
        pdf_obj* props = pdf_dict_get(ctx, root, PDF_NAME(OCProperties));
        if (pdf_is_dict(ctx, props)) {
            const bool marked = MarkEachLayer(ctx, pdf_dict_get(ctx, props, PDF_NAME(OCGs)));
            const bool configs = pdf_dict_get(ctx, props, PDF_NAME(Configs)) != nullptr;
            if (configs)
                pdf_dict_del(ctx, props, PDF_NAME(Configs));
            if (marked || configs) {
                pdf_drop_ocg(ctx, doc);
                pdf_read_ocg(ctx, doc);
            }
            // Members of a membership dictionary are plain layers, so
            // rewriting one dictionary never changes how another is judged.
            const int n = pdf_xref_len(ctx, doc);
            for (int num = 1; num < n; ++num) {
                pdf_obj* obj = LoadObjectOrNull(ctx, doc, num);
                if (!obj)
                    continue; // a broken object is the renderer's to report
                if (pdf_is_dict(ctx, obj) &&
                    pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(OCMD)) &&
                    !pdf_dict_get(ctx, obj, PDF_NAME(VE))) {
                    const bool visible = MembershipVisible(ctx, doc, obj);
                    if (!always)
                        always = pdf_add_new_dict(ctx, doc, 2);
                    pdf_dict_put(ctx, always, PDF_NAME(Type), PDF_NAME(OCG));
                    pdf_dict_put(ctx, obj, PDF_NAME(OCGs), always);
                    if (visible)
                        pdf_dict_del(ctx, obj, PDF_NAME(P)); // the default policy, /AnyOn
                    else
                        pdf_dict_put(ctx, obj, PDF_NAME(P), PDF_NAME(AllOff));
                }
                pdf_drop_obj(ctx, obj);
            }
        }
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, always);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

} // namespace gdirender
