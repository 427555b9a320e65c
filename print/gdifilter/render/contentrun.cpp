/*
 * Runs page contents or a single content stream through the library's interpreter into a Layer's
 * recorder, with two operators replaced. Each entry point builds a Hooks on its stack, publishes
 * it through tlHooks and calls a shim, which creates the processor and swaps the operators before
 * any content is processed. The replaced form operator limits nesting and gives each level its own
 * context; the replaced shading operator marks the recording state while it runs. Library errors
 * end in the shims as false and a message.
 */
#include "print/gdifilter/render/contentrun.h"

#include <cstdio>
#include <new>
#include <vector>

#include "print/gdifilter/render/layers.h"

namespace gdirender {
namespace {

using DoFormOp = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using ShOp = void (*)(fz_context*, pdf_processor*, const char*, fz_shade*);

// What the hooked operators of one run need. A run happens on one thread;
// the hooks find it through tlHooks.
struct Hooks
{
    Layer* layer = nullptr;
    fz_context* base = nullptr; // the run's own context
    DoFormOp doForm = nullptr;  // the library's operators
    ShOp sh = nullptr;
    // A clone of the base context for each level of forms, made when first
    // needed and used again by the next form of that level: its exception
    // stack starts empty, so nesting forms costs the library none of its
    // fixed-size stack.
    std::vector<fz_context*> stacks;
    // Forms passed over because of the nesting limit, over the whole run.
    int tooDeep = 0;

    ~Hooks()
    {
        for (fz_context* c : stacks)
            fz_drop_context(c);
    }
    // The context to read a form at `level` with; the caller's own when no
    // clone can be made.
    fz_context* Stack(fz_context* caller, std::size_t level) noexcept
    {
        // The function is noexcept, so a failed growth of the vector must end here; the form is
        // then read on the caller's context.
        try {
            // Fills the vector up to index level, so that stacks[level] exists; clones made for
            // earlier forms are found again without a pass.
            while (stacks.size() <= level) {
                fz_flush_warnings(caller);
                fz_context* clone = fz_clone_context(base);
                if (!clone)
                    return caller;
                stacks.push_back(clone);
            }
        } catch (...) {
            return caller;
        }
        return stacks[level];
    }
};

thread_local Hooks* tlHooks = nullptr;

// Publishes a Hooks for the length of a scope and puts the former pointer back, so a run started
// inside another on the same thread leaves the outer one its hooks.
struct HooksInstalled
{
    Hooks* previous;
    explicit HooksInstalled(Hooks* hooks) : previous(tlHooks) { tlHooks = hooks; }
    ~HooksInstalled() { tlHooks = previous; }
};

void HookedDoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form,
                  pdf_obj* pageResources)
{
    Hooks* h = tlHooks;
    Layer::RecordState& state = h->layer->Recording();
    // A form that is too deep is skipped and counted, not raised as an error, so the contents
    // around it go on. The limit also ends forms that draw themselves.
    if (state.formDepth >= kMaxFormNesting) {
        ++h->tooDeep;
        return;
    }
    // The depth is read before it is raised: a form met at depth 0 uses stacks[0], one inside it
    // stacks[1]. No two forms open at once share a clone.
    fz_context* inner = h->Stack(ctx, std::size_t(state.formDepth));
    ++state.formDepth;
    int code = FZ_ERROR_NONE;
    char message[256] = "";
    fz_var(code);
    fz_try(inner) {
        h->doForm(inner, proc, name, form, pageResources);
    }
    fz_catch(inner) {
        // An error raised on the clone cannot reach the caller's handlers, which are on another
        // exception stack. Its code and text are saved here and raised again on ctx below.
        code = fz_caught(inner);
        std::snprintf(message, sizeof message, "%s", fz_caught_message(inner));
    }
    // A context holds back repeats of its last warning until it is flushed, and the clone may not
    // be used again for a while.
    if (inner != ctx)
        fz_flush_warnings(inner);
    // Reached after success and after a caught error alike, so the depth is right again before
    // anything is thrown.
    --state.formDepth;
    if (code != FZ_ERROR_NONE)
        fz_throw(ctx, code, "%s", message);
}

void HookedSh(fz_context* ctx, pdf_processor* proc, const char* name, fz_shade* shade)
{
    Hooks* h = tlHooks;
    Layer::RecordState& state = h->layer->Recording();
    // The former value is put back instead of false, so a shading run inside another does not
    // clear the outer one's mark.
    const bool was = state.shadingOp;
    state.shadingOp = true;
    fz_try(ctx) {
        h->sh(ctx, proc, name, shade);
    }
    fz_always(ctx) {
        state.shadingOp = was;
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

void Install(Hooks* h, pdf_processor* proc)
{
    // The library's functions are saved first, since the hooks call them. An operator the
    // processor lacks stays null and is not replaced, so a hook always has something to call.
    h->doForm = proc->op_Do_form;
    h->sh = proc->op_sh;
    if (h->doForm)
        proc->op_Do_form = HookedDoForm;
    if (h->sh)
        proc->op_sh = HookedSh;
}

// pdf_run_page_contents_with_usage, with the hooks on its processor.
bool RunPageShim(fz_context* ctx, pdf_page* page, fz_device* dev, fz_matrix ctm, const char* usage,
                 fz_cookie* cookie, Hooks* hooks, char* err, std::size_t errLen)
{
    pdf_processor* proc = nullptr;
    fz_default_colorspaces* defaultCs = nullptr;
    fz_colorspace* colorspace = nullptr;
    fz_var(proc);
    fz_var(colorspace);
    fz_var(defaultCs);
    if (cookie && page->super.incomplete)
        cookie->incomplete = 1;
    fz_try(ctx) {
        defaultCs = pdf_load_default_colorspaces(ctx, page->doc, page);
        if (defaultCs)
            fz_set_default_colorspaces(ctx, dev, defaultCs);
        fz_rect mediabox;
        fz_matrix pageCtm;
        pdf_page_transform(ctx, page, &mediabox, &pageCtm);
        // Page transform first, then the caller's matrix: from here on ctm goes from user space to
        // the device, and the media box is moved with it.
        ctm = fz_concat(pageCtm, ctm);
        mediabox = fz_transform_rect(mediabox, ctm);
        pdf_obj* resources = pdf_page_resources(ctx, page);
        pdf_obj* contents = pdf_page_contents(ctx, page);
        if (page->transparency) {
            pdf_obj* group = pdf_page_group(ctx, page);
            if (group) {
                pdf_obj* cs = pdf_dict_get(ctx, group, PDF_NAME(CS));
                if (cs) {
                    // A blending colour space that cannot be loaded costs only a warning.
                    // FZ_ERROR_TRYLATER is passed on, as it means that data has yet to arrive.
                    fz_try(ctx) {
                        colorspace = pdf_load_colorspace(ctx, cs);
                    }
                    fz_catch(ctx) {
                        fz_rethrow_if(ctx, FZ_ERROR_TRYLATER);
                        fz_warn(ctx, "Ignoring Page blending colorspace.");
                    }
                    if (!fz_is_valid_blend_colorspace(ctx, colorspace)) {
                        fz_warn(ctx, "Ignoring invalid Page blending colorspace: %s.",
                                colorspace->name);
                        // Dropped and set to null, so the group opens without a colour space and
                        // fz_always does not drop it again.
                        fz_drop_colorspace(ctx, colorspace);
                        colorspace = nullptr;
                    }
                }
            } else {
                // The output intent is borrowed from defaultCs; fz_always drops colorspace, so a
                // reference of its own is needed.
                colorspace = fz_keep_colorspace(ctx, fz_default_output_intent(ctx, defaultCs));
            }
            fz_begin_group(ctx, dev, mediabox, colorspace, 1, 0, 0, 1);
        }
        proc = pdf_new_run_processor(ctx, dev, ctm, usage, nullptr, defaultCs, cookie);
        Install(hooks, proc);
        pdf_process_contents(ctx, proc, page->doc, resources, contents, cookie);
        // Closing can still send the device the end of clips the contents left open, so it comes
        // before the end of the page group.
        pdf_close_processor(ctx, proc);
        if (page->transparency)
            fz_end_group(ctx, dev);
    }
    fz_always(ctx) {
        pdf_drop_processor(ctx, proc);
        fz_drop_colorspace(ctx, colorspace);
        fz_drop_default_colorspaces(ctx, defaultCs);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

bool RunContentsShim(fz_context* ctx, pdf_document* doc, fz_device* dev, pdf_obj* contents,
                     pdf_obj* resources, fz_matrix ctm, Hooks* hooks, char* err, std::size_t errLen)
{
    pdf_processor* proc = nullptr;
    fz_var(proc);
    fz_try(ctx) {
        // Always "Print" use and no cookie, so a run of this kind has no count of skipped errors
        // to report.
        proc = pdf_new_run_processor(ctx, dev, ctm, "Print", nullptr, nullptr, nullptr);
        Install(hooks, proc);
        pdf_process_contents(ctx, proc, doc, resources, contents, nullptr);
        pdf_close_processor(ctx, proc);
    }
    fz_always(ctx) {
        pdf_drop_processor(ctx, proc);
    }
    fz_catch(ctx) {
        std::snprintf(err, errLen, "%s", fz_caught_message(ctx));
        return false;
    }
    return true;
}

} // namespace

std::string FormsTooDeepLine()
{
    return "forms nested more than " + std::to_string(kMaxFormNesting) + " deep";
}

bool RunPageIntoLayer(fz_context* ctx, pdf_page* page, Layer* layer, fz_matrix ctm,
                      const char* usage, ContentRunResult* result, char* err, std::size_t errLen)
{
    fz_device* dev = layer->Recorder();
    Hooks hooks;
    hooks.layer = layer;
    hooks.base = ctx;
    // Declared after hooks and therefore destroyed before it: tlHooks never points at a Hooks that
    // is gone.
    HooksInstalled installed(&hooks);
    fz_cookie cookie{};
    const bool ok = RunPageShim(ctx, page, dev, ctm, usage, &cookie, &hooks, err, errLen);
    // The count means something only for a finished run; after a failure err tells the reason.
    result->skipped = ok ? cookie.errors : 0;
    result->formsTooDeep = hooks.tooDeep;
    return ok;
}

bool RunContentsIntoLayer(fz_context* ctx, pdf_document* doc, Layer* layer, pdf_obj* contents,
                          pdf_obj* resources, fz_matrix ctm, ContentRunResult* result, char* err,
                          std::size_t errLen)
{
    fz_device* dev = layer->Recorder();
    Hooks hooks;
    hooks.layer = layer;
    hooks.base = ctx;
    HooksInstalled installed(&hooks);
    const bool ok = RunContentsShim(ctx, doc, dev, contents, resources, ctm, &hooks, err, errLen);
    // Only this field is set; result->skipped keeps what the caller had in it.
    result->formsTooDeep = hooks.tooDeep;
    return ok;
}

} // namespace gdirender
