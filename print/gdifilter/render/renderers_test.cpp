// The renderers of the render layer: what the render statuses hand them
// (through a recording renderer), the planes and records the GDI and
// mark-object renderers keep, and the page bitmap's independence of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "print/gdifilter/render/gdirenderer.h"
#include "print/gdifilter/render/markrenderer.h"
#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/pclxlroute.h"
#include "print/gdifilter/render/renderdevice.h"
#include "print/gdifilter/render/renderpage.h"
#include "print/gdifilter/render/testpdf.h"

using namespace gdirender;

namespace {

using Pdf = std::vector<std::uint8_t>;

// A test double of the page renderer: every call it receives, as text.
class RecordingRenderer : public Varnix_Renderer, public PclXlRoute
{
public:
    // The base is built with colour space 1 and 600 by 600 dpi whatever colour mode the page is
    // rendered in. The 600 is why a bitmap at device resolution is recorded as "DrawBitmap 8 600"
    // and a half-resolution capture as "CaptureRegion 300".
    RecordingRenderer(int w, int h, bool mark, bool gdi)
        : Varnix_Renderer(2, w, h, "", 1, 600, 600), m_mark(mark), m_gdi(gdi)
    {
    }
    // The tests compare this list as a whole, so the order of the calls and the exact text of each
    // entry are part of the expectations. Most arguments are dropped; adding one to an entry means
    // changing the lists that name it.
    std::vector<std::string> calls;

    // The two flags tell the caller which kind of renderer it is talking to. With both false, as
    // for Attach::PclXl, the object stands for neither, and RenderWith also selects the base
    // status.
    bool IsGdiOutput() override { return m_gdi; }
    bool IsMarkOutput() override { return m_mark; }
    // Answers true without reading pixels, so the caller takes the capture as done. Only the
    // resolution is kept, which is what tells the 150, 300 and 600 dpi routes apart.
    bool CaptureRegion(RenderDevice*, const DeviceRect&, int dpi, const RMatrix&) override
    {
        calls.push_back("CaptureRegion " + std::to_string(dpi));
        return true;
    }
    // Records the bits per pixel first and the resolution second: "DrawBitmap 32 600" is a bitmap
    // with alpha at 600 dpi. The bitmap pointer is dereferenced, so it must not be null.
    void DrawBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>& b, const RMatrix&,
                    const RMatrix&, const RMatrix&, int dpi) override
    {
        calls.push_back("DrawBitmap " + std::to_string(b->Bpp()) + " " + std::to_string(dpi));
    }
    void Draw1BitImage(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                       const RMatrix&, const RMatrix&) override
    {
        calls.push_back("Draw1BitImage");
    }
    // The colour is written as an unsigned decimal number, alpha in the top byte. Opaque red,
    // 0xFFFF0000, therefore reads 4294901760 in the expected lists, and opaque black, 0xFF000000,
    // reads 4278190080.
    void Draw1BitImageMask(RenderDevice*, std::uint32_t argb, int flag,
                           const std::shared_ptr<RenderBitmap>&, const RMatrix&, const RMatrix&,
                           const RMatrix&) override
    {
        calls.push_back("Draw1BitImageMask " + std::to_string(argb) + " " + std::to_string(flag));
    }
    // The rectangle is not recorded, so the lists check only that a region was marked and with
    // which gray flag. Where the marks land is checked on the real mark-object renderer in
    // MarkRendererTest.
    void MarkImageRect(const DeviceRect&, const RMatrix&, bool gray) override
    {
        calls.push_back(std::string("MarkImageRect ") + (gray ? "gray" : "colour"));
    }
    // Arrives from clip-box changes as well as from the status, which is why RenderWith trims
    // these entries before a test sees the list.
    void OnClipReset() override { calls.push_back("OnClipReset"); }
    void EndClipPathLayer() override { calls.push_back("EndClipPathLayer"); }
    void CaptureTextRegion(RenderDevice*, int dpi, const DeviceRect&, const RMatrix&) override
    {
        calls.push_back("CaptureTextRegion " + std::to_string(dpi));
    }
    void DrawTextBitmap(RenderDevice*, const std::shared_ptr<RenderBitmap>& b, const RMatrix&,
                        const RMatrix&, const RMatrix&) override
    {
        calls.push_back("DrawTextBitmap " + std::to_string(b->Bpp()));
    }
    void DrawText(RenderDevice*, const GlyphRun& run, const RMatrix&, std::uint32_t, int,
                  const char*) override
    {
        calls.push_back("DrawText " + std::to_string(run.count));
    }
    // Keeps only the object class of the record. The classes of the mark-object renderer decide
    // the tag a path leaves, so "DrawPath 1" shows that the path was sent as class 1.
    void DrawPath(RenderDevice*, const fz_path*, const RMatrix&, const RMatrix&, const RMatrix&,
                  PathRecord record) override
    {
        calls.push_back("DrawPath " + std::to_string(record.objectClass));
    }
    void BeginClipPathLayer(RenderDevice*, const fz_path*, const RMatrix*, FillOptions) override
    {
        calls.push_back("BeginClipPathLayer");
    }
    void SetClip_PathFill(const fz_path*, const RMatrix&, FillOptions) override
    {
        calls.push_back("SetClip_PathFill");
    }
    void SetClip_PathStroke(const fz_path*, const RMatrix&, const fz_stroke_state*) override
    {
        calls.push_back("SetClip_PathStroke");
    }
    void SetClip_Rect(const DeviceRect&) override { calls.push_back("SetClip_Rect"); }
    void RestoreState(bool) override { calls.push_back("RestoreState"); }
    void DrawImage(RenderDevice*, const std::shared_ptr<RenderBitmap>&, const RMatrix&,
                   const RMatrix&, const RMatrix&) override
    {
        calls.push_back("DrawImage");
    }
    // The PCL XL route.
    void SetRop3(int rop) override { calls.push_back("SetRop3 " + std::to_string(rop)); }
    void OutputPath(RenderDevice*, const fz_path*, const RMatrix*, const fz_stroke_state*,
                    std::uint32_t, std::uint32_t, int, FillOptions) override
    {
        calls.push_back("OutputPath");
    }
    // The append flag is part of the entry because it changes the meaning of the call: "replace"
    // starts a new clip, while "append" would add to the one already sent.
    void OutputClipPath(RenderDevice*, const fz_path*, const RMatrix*, FillOptions,
                        bool append) override
    {
        calls.push_back(std::string("OutputClipPath ") + (append ? "append" : "replace"));
    }
    // Besides recording the call this raises the flag that NeedClipOver reports. The flag has to
    // stay up until OutputClipOver, since the expected sequence for a large clip ends with that
    // call and the status can learn only from NeedClipOver that it is due.
    void MarkClipOver(RenderDevice*, const fz_path*, const RMatrix&, const RMatrix&) override
    {
        calls.push_back("MarkClipOver");
        m_clipOver = true;
    }
    void OutputClipOver() override
    {
        calls.push_back("OutputClipOver");
        m_clipOver = false;
    }
    void OutputTextPath(RenderDevice*, const GlyphRun&, const RMatrix&, const fz_stroke_state*,
                        std::uint32_t, std::uint32_t, bool, FillOptions) override
    {
        calls.push_back("OutputTextPath");
    }
    void OutputNormalText(RenderDevice*, const GlyphRun& run, const RMatrix&, std::uint32_t, int,
                          const char*) override
    {
        calls.push_back("OutputNormalText " + std::to_string(run.count));
    }
    // This and ClipSet are the only answers about clip state that the double gives back on the PCL
    // XL route. ClipSet is fixed at false, so a vector clip that was output is not remembered
    // here.
    bool NeedClipOver() const override { return m_clipOver; }
    bool ClipSet() const override { return false; }

private:
    bool m_mark, m_gdi;
    bool m_clipOver = false;
};

// What one render leaves behind, held so that it outlives the document and page that RenderWith
// loads and releases. The calls stay empty unless a recording renderer was attached; the log is
// filled for each kind of attachment.
struct Rendered
{
    PdfBitmapPtr bitmap;
    std::vector<std::string> calls;
    std::vector<std::string> log;
};

// Selects who listens while the page is drawn. Mark, Gdi and PclXl use RecordingRenderer and fill
// Rendered::calls; the other three serve the comparison of page bitmaps, where no call list is
// needed.
enum class Attach
{
    None,      // no renderer at all
    PrintRoad, // the page-render entry's own setup (mark-object renderer)
    Mark,      // recording renderer that answers as the mark-object renderer
    Gdi,       // recording renderer that answers as a GDI renderer
    PclXl,     // recording renderer on the base status
    GdiRoad,   // the GDI renderer itself on the GDI status
};

// Renders one page with the chosen renderer attached. The defaults give a gray-mode bitmap of 100
// x 100 pixels, so on the 100 x 100 pages made by Page one unit of content is one device pixel,
// with y counted from the top instead of the bottom.
Rendered RenderWith(const Pdf& pdf, Attach attach, int colorMode = 1, int w = 100, int h = 100,
                    int pageIndex = 0)
{
    Rendered out;
    auto doc = PdfDocument::LoadMemory(
        pdf, [&](vx::LogLevel, std::string_view l) { out.log.emplace_back(l); });
    auto page = doc->LoadPage(pageIndex);
    // Shares ownership with the renderer that the factory hands out, so that its calls can still
    // be read after RenderPageWithSetup returns. It is declared after the document and therefore
    // released before it.
    std::shared_ptr<RecordingRenderer> recorder;
    PageRenderSetup setup;
    // A factory that returns null is different from no factory: null means that the page is drawn
    // with no renderer, while an unset factory, as for PrintRoad, leaves the choice to the
    // page-render entry.
    if (attach == Attach::None)
        setup.makeRenderer = [](fz_context*, int, int, int, LogFn) {
            return std::shared_ptr<Varnix_Renderer>();
        };
    // The factory captures by reference, which is sound because it is called within
    // RenderPageWithSetup, while recorder and attach are alive. The recorder takes the area size
    // the factory is given, not w and h.
    if (attach == Attach::Mark || attach == Attach::Gdi || attach == Attach::PclXl)
        setup.makeRenderer = [&](fz_context*, int aw, int ah, int, LogFn) {
            recorder = std::make_shared<RecordingRenderer>(aw, ah, attach == Attach::Mark,
                                                           attach == Attach::Gdi);
            return recorder;
        };
    if (attach == Attach::GdiRoad)
        setup.makeRenderer = [](fz_context* ctx, int aw, int ah, int cs, LogFn l) {
            return std::make_shared<Varnix_GDIRenderer>(ctx, 2, aw, ah, "", cs, 600, 600, l);
        };
    // Chooses the base status. The other attachments keep the default type, the GDI status, whose
    // log lines start with "GDI Image" where the base status writes "Image" for the same kind of
    // object.
    if (attach == Attach::PclXl)
        setup.renderStatusType = 0;
    out.bitmap = RenderPageWithSetup(doc.get(), page.get(), colorMode, w, h, 0, 0, 0, setup);
    if (recorder) {
        // The render device also tells the renderer of clip-box changes (the
        // page clip going on and off, the layer ending when the box leaves
        // the page's): keep only the calls of the status under test.
        out.calls = recorder->calls;
        // Removes each entry equal to name and closes the gaps, keeping the order of the rest. A
        // later look at the front or back of the list therefore sees the nearest entry that was
        // not dropped.
        auto drop = [&](const std::string& name) {
            out.calls.erase(std::remove(out.calls.begin(), out.calls.end(), name), out.calls.end());
        };
        // Layer ends go first, then one OnClipReset at each end of what remains, those of the page
        // clip. Inner resets stay because the status under test causes them. An expected list of
        // just one OnClipReset, as for the empty clip path, thus comes from three: the first and
        // the last are trimmed.
        if (attach == Attach::PclXl) {
            drop("EndClipPathLayer");
            if (!out.calls.empty() && out.calls.front() == "OnClipReset")
                out.calls.erase(out.calls.begin());
            if (!out.calls.empty() && out.calls.back() == "OnClipReset")
                out.calls.pop_back();
        } else {
            // On the GDI status the clip is followed through SetClip_PathFill, BeginClipPathLayer,
            // EndClipPathLayer and RestoreState, so the resets carry nothing the lists need. The
            // layer ends are kept here, as they are part of the sequences under test.
            drop("OnClipReset");
        }
    }
    return out;
}

// Wraps content into a one-page file of 100 x 100 units. The entries of extra become objects 5, 6,
// 7 and so on in the order given, so a reference such as "5 0 R" in resources means extra[0].
// Reordering extra without renumbering the references breaks the page.
Pdf Page(const std::string& content, const std::string& resources = "<<>>",
         std::vector<std::string> extra = {})
{
    testpdf::PageSource src;
    src.width = 100;
    src.height = 100;
    src.content = content;
    src.resources = resources;
    src.extra = std::move(extra);
    return testpdf::OnePage(src);
}

// Counts entries equal to s as a whole, not entries that contain it. "Image 5:" does not match
// "GDI Image 5:" or "Image 5:2", and the blank at the end of "GDI Image 7: " matters.
int CountOf(const std::vector<std::string>& v, const std::string& s)
{
    return int(std::count(v.begin(), v.end(), s));
}

bool Has(const std::vector<std::string>& v, const std::string& s)
{
    return std::find(v.begin(), v.end(), s) != v.end();
}

// A polygon of n points (a move and n - 1 lines) on a circle, as content.
std::string Polygon(int n)
{
    // The points lie on a circle of radius 40 about (50, 50), starting at its right. For n = 4
    // they are (90, 50), (50, 90), (10, 50) and (50, 10). The path is left open and without a
    // painting operator, so the caller can append "W n", and the count of points stays exactly n.
    std::string s;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * 3.14159265 * i / n;
        char p[64];
        std::snprintf(p, sizeof p, "%.3f %.3f %s ", 50 + 40 * std::cos(a), 50 + 40 * std::sin(a),
                      i == 0 ? "m" : "l");
        s += p;
    }
    return s;
}

// Inline images with hex samples, each filling the unit square, so the matrix set before them
// gives their size and place. The three differ in what routes them: 8-bit gray, one bit a pixel,
// and RGB. The one-bit image holds four black samples followed by four white ones.
const char kGrayImage[] = "BI /W 2 /H 2 /BPC 8 /CS /G /F /AHx ID 00408080> EI";
const char kBitImage[] = "BI /W 8 /H 1 /BPC 1 /CS /G /F /AHx ID 0F> EI";
const char kRgbImage[] = "BI /W 1 /H 2 /BPC 8 /CS /RGB /F /AHx ID FF000000FF00> EI";

// The glyph procedure is named as object 5, so a page using this string must pass kType3Proc as
// its first extra object; the font itself then is object 6. The glyph box is 1000 units and the
// matrix 0.001, so at size 20 a glyph covers 20 x 20 units.
const std::string kType3Font =
    "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0]"
    " /CharProcs << /a 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >>"
    " /FirstChar 97 /LastChar 97 /Widths [1000] >>";
// The glyph is a filled path, not an image mask, which keeps the font from being taken for a
// bitmap font. The d1 operator gives its width and box and leaves its colour to the text's fill
// colour.
const std::string kType3Proc = testpdf::Stream("1000 0 0 0 1000 1000 d1 0 0 1000 1000 re f");

// A 2 x 2 image's stream object, its samples in hex.
std::string Image2x2(const char* space, const std::string& hex, const std::string& more = "")
{
    // The closing ">" is the end mark of ASCIIHexDecode and is added here, so hex holds digits
    // only: 4 samples, that is 8 digits for gray and 24 for RGB. The text of more is put straight
    // after the filter name and must begin with a blank.
    return testpdf::Stream(hex + ">", std::string("/Type /XObject /Subtype /Image /Width 2 "
                                                  "/Height 2 /ColorSpace /") +
                                          space + " /BitsPerComponent 8 /Filter /ASCIIHexDecode" +
                                          more);
}

// A bitmap of the given format and size holding pixels (rows packed).
std::shared_ptr<RenderBitmap> Bitmap(RenderBitmap::Format format, int w, int h,
                                     std::vector<std::uint8_t> pixels)
{
    // The bitmap takes the pixels as given and does not check their number, which must be height
    // times stride. An empty vector is allowed if the caller fills it before use, as the
    // quarter-scale test does.
    auto b = std::make_shared<RenderBitmap>();
    b->format = format;
    b->width = w;
    b->height = h;
    // Rows have no padding: 4 Rgb24 pixels give a stride of 4 * 24 / 8 = 12 bytes. The division is
    // exact only for formats of whole bytes a pixel, or for widths that fill their last byte.
    b->stride = w * b->Bpp() / 8;
    b->pixels = std::move(pixels);
    return b;
}

// A coloured tiling pattern of square cells of the given size, drawn by content.
std::string TilingCell(const std::string& content, int size)
{
    // Box and steps are the same size, so the cells abut without gap or overlap. How size compares
    // with the painted area decides the route: one 100-unit cell over an 80-unit fill is drawn
    // straight, while 10-unit cells go out as one bitmap. Resources are empty, so content can use
    // only plain operators.
    const std::string n = std::to_string(size);
    return testpdf::Stream(content, "/Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 "
                                    "/BBox [0 0 " +
                                        n + " " + n + "] /XStep " + n + " /YStep " + n +
                                        " /Resources << >>");
}

// ---- call sequences of the statuses ------------------------------------------

TEST(StatusRoutes, FillAlphaDecidesVectorOrCapture)
{
    // The two alphas lie on either side of the point where a fill stops being a vector. 0.5 gives
    // about 128 of 255 and is captured as pixels; 0.804 * 255 is 205, or 0xCD, and is still sent
    // as a path.
    const std::string res = "<< /ExtGState << /A << /ca 0.5 >> /B << /ca 0.804 >> >> >>";
    const auto half = RenderWith(Page("/A gs 1 0 0 rg 10 10 50 50 re f", res), Attach::PclXl);
    EXPECT_EQ(half.calls, (std::vector<std::string>{"CaptureRegion 300"}));
    EXPECT_TRUE(Has(half.log, "Image 1:"));
    const auto cd = RenderWith(Page("/B gs 1 0 0 rg 10 10 50 50 re f", res), Attach::PclXl);
    EXPECT_EQ(cd.calls, (std::vector<std::string>{"OutputPath"}));
}

TEST(StatusRoutes, DashedStrokeIsCapturedSolidStrokeIsAVector)
{
    // The two pages differ only in the dash array, so the change from OutputPath to a capture can
    // come from nothing else.
    const auto dashed = RenderWith(Page("[4 2] 0 d 2 w 10 50 m 90 50 l S"), Attach::PclXl);
    EXPECT_EQ(dashed.calls, (std::vector<std::string>{"CaptureRegion 300"}));
    const auto solid = RenderWith(Page("2 w 10 50 m 90 50 l S"), Attach::PclXl);
    EXPECT_EQ(solid.calls, (std::vector<std::string>{"OutputPath"}));
}

TEST(StatusRoutes, ClipOf1500PointsIsAVectorAnd1501IsMarkedForClipOver)
{
    // Polygon(1500) is one move and 1499 lines, and the move counts as a point. The clip is sent
    // as a vector before the object beneath it, and Q then brings the clip resets.
    const auto small =
        RenderWith(Page("q " + Polygon(1500) + "W n 0 g 0 0 100 100 re f Q"), Attach::PclXl);
    EXPECT_EQ(small.calls, (std::vector<std::string>{"OutputClipPath replace", "OutputPath",
                                                     "OnClipReset", "OnClipReset"}));
    // One point more and the clip is no longer sent as a vector. The fill still goes out as a
    // path, as if unclipped, and OutputClipOver follows once the clip has been taken off. That
    // last call depends on the flag that MarkClipOver raised in the recorder.
    const auto large =
        RenderWith(Page("q " + Polygon(1501) + "W n 0 g 0 0 100 100 re f Q"), Attach::PclXl);
    EXPECT_EQ(large.calls, (std::vector<std::string>{"MarkClipOver", "OutputPath", "OnClipReset",
                                                     "OutputClipOver"}));
}

TEST(StatusRoutes, ImagesByKind)
{
    struct Row
    {
        const char* name;
        std::string content;
        Attach attach;
        std::vector<std::string> calls;
        const char* line;
    };
    // 50 * cos 30 is 43.30 and 50 * sin 30 is 25, so this places a 50 x 50 image turned by 30
    // degrees. A turn that is no multiple of 90 is what takes the image off the bitmap routes.
    const std::string rotate30 = "q 43.30 25 -25 43.30 40 10 cm ";
    // Upright images are routed by depth: 8 bits go to DrawBitmap, one bit to Draw1BitImage or, on
    // a GDI renderer, to the mask call. Turned ones are marked as a region on the mark-object
    // renderer and captured at 300 dpi elsewhere. The oversized one is 300,000,000 wide, beyond
    // the limit of 268,435,455, and must cause no call, not even the end of a layer.
    const Row rows[] = {
        {"GrayToDrawBitmap",
         std::string("q 50 0 0 50 10 10 cm ") + kGrayImage + " Q",
         Attach::Mark,
         {"EndClipPathLayer", "DrawBitmap 8 600"},
         "GDI Image 0: bpp=8"},
        {"OneBitToDraw1BitImageOnMark",
         std::string("q 50 0 0 50 10 10 cm ") + kBitImage + " Q",
         Attach::Mark,
         {"EndClipPathLayer", "Draw1BitImage"},
         "GDI Image 0: bpp=1"},
        {"OneBitToMaskOnGdi",
         std::string("q 50 0 0 50 10 10 cm ") + kBitImage + " Q",
         Attach::Gdi,
         {"EndClipPathLayer", "Draw1BitImageMask 0 1"},
         "GDI Image 0: bpp=1"},
        {"RotatedGrayMarkedGray",
         rotate30 + kGrayImage + " Q",
         Attach::Mark,
         {"EndClipPathLayer", "MarkImageRect gray"},
         "GDI Image 3:"},
        {"RotatedColourMarkedColour",
         rotate30 + kRgbImage + " Q",
         Attach::Mark,
         {"EndClipPathLayer", "MarkImageRect colour"},
         "GDI Image 3:"},
        {"RotatedOnGdiCaptured",
         rotate30 + kGrayImage + " Q",
         Attach::Gdi,
         {"EndClipPathLayer", "CaptureRegion 300"},
         "GDI Image 3:"},
        {"RotatedOnPclXlCaptured",
         rotate30 + kGrayImage + " Q",
         Attach::PclXl,
         {"CaptureRegion 300"},
         "Image 3:"},
        {"Oversized",
         std::string("q 300000000 0 0 50 0 0 cm ") + kGrayImage + " Q",
         Attach::Mark,
         {},
         "GetDimensionsFromUnitRect return false."},
    };
    // The whole call list is compared, so an extra or missing layer call fails a row as surely as
    // a wrong route. The log line must come exactly once, which also catches an image that is
    // routed twice.
    for (const Row& row : rows) {
        const auto r = RenderWith(Page(row.content), row.attach);
        EXPECT_EQ(r.calls, row.calls) << row.name;
        EXPECT_EQ(CountOf(r.log, row.line), 1) << row.name;
    }
}

TEST(StatusRoutes, GdiStatusSendsEveryPathAndMirrorsClips)
{
    // No clip: the layer is ended before each object.
    const auto plain =
        RenderWith(Page("0 g 10 10 20 20 re f 1 0 0 RG 5 5 m 90 90 l S"), Attach::Mark);
    // Fill and stroke both arrive as DrawPath with class 1; the base status would have used
    // OutputPath for them. The layer end before each one makes sure that an object without a clip
    // is not added to a layer left open.
    EXPECT_EQ(plain.calls, (std::vector<std::string>{"EndClipPathLayer", "DrawPath 1",
                                                     "EndClipPathLayer", "DrawPath 1"}));
    // Two objects under one clip: the clip goes over once.
    const auto clipped = RenderWith(
        Page("q 0 0 60 60 re W n 0 g 10 10 20 20 re f 30 30 20 20 re f Q"), Attach::Mark);
    // SetClip_PathFill is sent when the clip is set, but the layer is begun only when the first
    // object needs it. The second object finds it open, so no call stands between the two paths. Q
    // closes the layer before the state is restored.
    EXPECT_EQ(clipped.calls,
              (std::vector<std::string>{"SetClip_PathFill", "BeginClipPathLayer", "DrawPath 1",
                                        "DrawPath 1", "EndClipPathLayer", "RestoreState"}));
}

TEST(StatusRoutes, Type3GlyphFormsGoAsTextRegionsOneEach)
{
    const auto r = RenderWith(Page("BT /T3 20 Tf 10 10 Td (aaa) Tj ET",
                                   "<< /Font << /T3 6 0 R >> >>", {kType3Proc, kType3Font}),
                              Attach::Mark);
    // Three glyphs give three captures: glyph procedures that draw paths are not gathered into one
    // text call. The full list is printed on failure, since a count alone does not show which
    // route was taken instead.
    EXPECT_EQ(CountOf(r.calls, "CaptureTextRegion 600"), 3) << ::testing::PrintToString(r.calls);
    EXPECT_EQ(CountOf(r.log, "GDI Image 15(Type3Text):"), 3);
    EXPECT_FALSE(Has(r.calls, "DrawText 3"));
    // The glyph form's own objects reach no renderer.
    EXPECT_FALSE(Has(r.calls, "DrawPath 1"));
}

TEST(StatusRoutes, TilingPatternGoesAsOneImageInsideALayer)
{
    // A 60 x 60 cell over an 80 x 80 fill: larger than most of the clip.
    const std::string pattern = TilingCell("0 g 0 0 30 30 re f", 60);
    const auto r = RenderWith(
        Page("/Pattern cs /P1 scn 10 10 80 80 re f", "<< /Pattern << /P1 5 0 R >> >>", {pattern}),
        Attach::Mark);
    // Inside the pattern's clip: a layer holding the one image.
    const auto image = std::find(r.calls.begin(), r.calls.end(), "DrawImage");
    ASSERT_NE(image, r.calls.end()) << ::testing::PrintToString(r.calls);
    // The entry must have a neighbour on both sides before std::prev and std::next are
    // dereferenced below; ASSERT stops the test here where EXPECT would run on into invalid
    // iterators.
    ASSERT_NE(image, r.calls.begin());
    ASSERT_NE(std::next(image), r.calls.end());
    EXPECT_EQ(*std::prev(image), "BeginClipPathLayer");
    EXPECT_EQ(*std::next(image), "EndClipPathLayer");
    EXPECT_TRUE(Has(r.calls, "SetClip_PathFill"));
    EXPECT_EQ(CountOf(r.calls, "DrawImage"), 1);
    EXPECT_TRUE(Has(r.log, "GDI Image 4:"));
    EXPECT_TRUE(Has(r.log, "DrawPatternBitmap"));
    // Route 16 is the one for cells drawn straight onto the page. A 60-unit cell cannot cover the
    // 80-unit fill by itself, so this page must not take it.
    EXPECT_FALSE(Has(r.log, "Image 16:"));
}

// Objects the device interface does not tell apart, routed by what the
// recorder learnt of them: the call sequence each renderer kind receives and
// the status's log line.
TEST(StatusRoutes, RoutesByTheObjectBehindTheCall)
{
    // An axial shading from black at x = 0 to white at x = 100. The same dictionary text is used
    // inside a pattern and for the sh operator, so the two routes differ by how the shading is
    // used, not by the shading.
    const std::string grayShading = "/ShadingType 2 /ColorSpace /DeviceGray /Coords [0 0 100 0] "
                                    "/Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] "
                                    "/N 1 >>";
    const std::string shadingPattern = "<< /PatternType 2 /Shading << " + grayShading + " >> >>";
    const std::string shadingRes =
        "<< /Pattern << /P1 5 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>";
    // A cell of 100 x 100: one cell covers the 80 x 80 fill, drawn straight.
    const std::string bigCell = TilingCell("0 g 0 0 30 30 re f", 100);
    // The resource strings in this test name their first object as 5 0 R, so each goes only with
    // pages whose extra list starts with the matching pattern, image, form or group.
    const std::string patternRes = "<< /Pattern << /P1 5 0 R >> >>";
    // A gray image with a soft mask.
    const std::string masked = Image2x2("DeviceGray", "10203040", " /SMask 6 0 R");
    const std::string softMask = Image2x2("DeviceGray", "FF8000FF");
    const std::string imageRes = "<< /XObject << /I 5 0 R >> >>";
    const std::string formWithImage =
        testpdf::Stream(std::string("q 50 0 0 50 10 10 cm ") + kGrayImage + " Q",
                        "/Type /XObject /Subtype /Form /BBox [0 0 100 100]");
    // An indexed image with two palette entries, samples 0 and 1. In a form on the PCL XL route it
    // is captured ("Image 5:1"), while the gray image in the same position is sent as a bitmap
    // ("Image 5:2").
    const std::string formWithPalette = testpdf::Stream(
        "q 50 0 0 50 10 10 cm BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] /F /AHx ID 0001> "
        "EI Q",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100]");
    const std::string formRes = "<< /XObject << /F 5 0 R >> >>";
    // A Type3 font whose glyph is one image mask: a bitmap font.
    const std::string bitmapFont =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
        "0] /CharProcs << /a 6 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
        "/FirstChar 97 /LastChar 97 /Widths [1000] >>";
    // The whole glyph is one image mask scaled to the glyph box. That lets two glyphs leave as a
    // single Draw1BitImageMask, where the path glyph of kType3Proc gives one region or bitmap for
    // each glyph.
    const std::string bitmapGlyph = testpdf::Stream(
        "1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /W 8 /H 2 /IM true /F /AHx ID 3C3C> "
        "EI Q");
    const std::string helvetica =
        "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";
    // Text mode 7 paints nothing and adds the glyph outlines to the clip, which takes effect at
    // ET. The blue rectangle then shows only through the letters, and Q removes the clip again.
    const std::string textClip =
        "q BT 7 Tr /F1 30 Tf 5 10 Td (Clip) Tj ET 0 0 1 rg 0 0 100 100 re f Q";
    const std::string smallCell = TilingCell("0 g 0 0 5 5 re f", 10);
    // A transparency group holding a single opaque object, drawn with no alpha, blend mode or
    // mask. That is the case in which its object can be passed on as if there were no group.
    const std::string simpleGroup = testpdf::Stream(
        "0 g 10 10 40 40 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>");
    const std::string groupRes = "<< /XObject << /G 5 0 R >> >>";
    const std::string maskForm = testpdf::Stream(
        "0.5 g 0 0 100 100 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>");
    const std::string softMaskRes =
        "<< /ExtGState << /S << /SMask << /S /Luminosity /G 5 0 R >> >> >> >>";
    // Pages that more than one route takes.
    const Pdf bigCellFill = Page("/Pattern cs /P1 scn 10 10 80 80 re f", patternRes, {bigCell});
    const Pdf patternMask =
        Page("/Pattern cs /P1 scn q 50 0 0 50 10 10 cm BI /W 8 /H 1 /IM true /F /AHx ID 3C> EI Q",
             patternRes, {bigCell});
    const Pdf maskedImage = Page("q 50 0 0 50 10 10 cm /I Do Q", imageRes, {masked, softMask});
    const Pdf nestedImage = Page("/F Do", formRes, {formWithImage});
    const Pdf bitmapGlyphs = Page("BT /T3 20 Tf 10 10 Td (aa) Tj ET", "<< /Font << /T3 5 0 R >> >>",
                                  {bitmapFont, bitmapGlyph});
    const Pdf groupPage = Page("/G Do", groupRes, {simpleGroup});
    const Pdf softMasked = Page("/S gs 0 g 10 10 50 50 re f", softMaskRes, {maskForm});
    const Pdf textClipped = Page(textClip, helvetica);
    struct Row
    {
        const char* name;
        Pdf pdf;
        Attach attach;
        std::vector<std::string> calls;
        // Compared with CountOf, so each string is a complete log line. An empty list means that
        // no line is checked for the row, not that none was logged.
        std::vector<std::string> lines; // each logged exactly once
    };
    // Many pages appear twice, once for the GDI status and once for the base status, to show the
    // two routes side by side. The alpha in a log line is the rounded byte: 0.5 * 255 = 127.5
    // gives alpha=128. In the PCL XL rows RenderWith has already trimmed the resets of the page
    // clip, so those listed belong to the object's own clips, groups and masks.
    const Row rows[] = {
        {"ShadingPatternInALayerWithItsAlpha",
         Page("/A gs /Pattern cs /P1 scn 10 10 80 80 re f", shadingRes, {shadingPattern}),
         Attach::Mark,
         {"SetClip_PathFill", "BeginClipPathLayer", "MarkImageRect colour", "EndClipPathLayer",
          "EndClipPathLayer", "RestoreState"},
         {"GDI Image 2: alpha=128"}},
        {"ShadingPatternOnPclXlClipsToItsPath",
         Page("/Pattern cs /P1 scn 10 10 80 80 re f", shadingRes, {shadingPattern}),
         Attach::PclXl,
         {"OutputClipPath replace", "CaptureRegion 150", "OnClipReset", "OnClipReset"},
         {"Image 2: alpha=255"}},
        {"ShadingObjectIsARegion",
         Page("/Sh sh", "<< /Shading << /Sh << " + grayShading + " >> >> >>"),
         Attach::Mark,
         {"EndClipPathLayer", "MarkImageRect colour"},
         {"GDI Image 6:"}},
        {"PatternCellsDrawnStraightAreCapturedAt150",
         bigCellFill,
         Attach::Mark,
         {"SetClip_PathFill", "EndClipPathLayer", "CaptureRegion 150", "RestoreState"},
         {"Image 16:"}},
        {"PatternFilledImageMaskGoesToNoRenderer",
         patternMask,
         Attach::Mark,
         {"EndClipPathLayer"},
         {"Varnix_ImageRenderer::DrawPatternImage()====>"}},
        {"PatternFilledImageMaskOnPclXl",
         patternMask,
         Attach::PclXl,
         {"OnClipReset"},
         {"Varnix_ImageRenderer::DrawPatternImage()====>"}},
        {"MaskedImageGoesComposedAtDeviceResolution",
         maskedImage,
         Attach::Mark,
         {"EndClipPathLayer", "DrawBitmap 32 600", "EndClipPathLayer"},
         {"Image 9:"}},
        {"MaskedImageOnPclXl",
         maskedImage,
         Attach::PclXl,
         {"DrawBitmap 32 600", "OnClipReset"},
         {"Image 9:"}},
        {"ImageInAFormIsANestedImage",
         nestedImage,
         Attach::Mark,
         {"SetClip_PathFill", "BeginClipPathLayer", "DrawBitmap 8 600", "RestoreState"},
         {"GDI Image 5:"}},
        {"NestedImageOnPclXl",
         nestedImage,
         Attach::PclXl,
         {"OutputClipPath replace", "OnClipReset", "DrawBitmap 8 600", "OnClipReset",
          "OnClipReset"},
         {"Image 5:", "Image 5:2"}},
        {"NestedPalettedImageOnPclXlIsCaptured",
         Page("/F Do", formRes, {formWithPalette}),
         Attach::PclXl,
         {"OutputClipPath replace", "OnClipReset", "CaptureRegion 300", "OnClipReset",
          "OnClipReset"},
         {"Image 5:", "Image 5:1"}},
        {"ImageMaskOnAGdiRendererInItsColour",
         Page("q 1 0 0 rg 30 0 0 30 40 40 cm BI /W 8 /H 1 /IM true /F /AHx ID 3C> EI Q"),
         Attach::Gdi,
         {"EndClipPathLayer", "Draw1BitImageMask 4294901760 1"},
         {"Image 8:"}},
        {"EmptyClipPathIsTheEmptyRectangle",
         Page("q W n 0 g 10 10 50 50 re f Q"),
         Attach::Mark,
         {"SetClip_PathFill", "DrawPath 1", "EndClipPathLayer", "RestoreState"},
         {"process clip path1."}},
        {"EmptyClipPathOnPclXlHidesWhatIsUnderIt",
         Page("q W n 0 g 10 10 50 50 re f Q"),
         Attach::PclXl,
         {"OnClipReset"},
         {}},
        {"TextClipIsItsOutlines",
         textClipped,
         Attach::Mark,
         {"SetClip_PathFill", "BeginClipPathLayer", "DrawPath 1", "EndClipPathLayer",
          "RestoreState"},
         {"process clip path3."}},
        {"TextClipOnPclXlIsAVectorClip",
         textClipped,
         Attach::PclXl,
         {"OutputClipPath replace", "OutputPath", "OnClipReset", "OnClipReset"},
         {}},
        {"Type3BitmapGlyphsGoAsOneMask",
         bitmapGlyphs,
         Attach::Mark,
         {"EndClipPathLayer", "Draw1BitImageMask 4278190080 1"},
         {"GDI Image 11:"}},
        {"Type3BitmapGlyphsOnPclXl",
         bitmapGlyphs,
         Attach::PclXl,
         {"Draw1BitImageMask 4278190080 1"},
         {"Image 11:"}},
        {"Type3GlyphFormsAtHalfAlphaGoAsBitmaps",
         Page("/A gs BT /T3 20 Tf 10 10 Td (a) Tj ET",
              "<< /ExtGState << /A << /ca 0.5 >> >> /Font << /T3 6 0 R >> >>",
              {kType3Proc, kType3Font}),
         Attach::Mark,
         {"EndClipPathLayer", "DrawTextBitmap 32"},
         {"GDI Image 14(Type3Text):"}},
        {"Type3GlyphFormsAtFullAlphaOnPclXl",
         Page("BT /T3 20 Tf 10 10 Td (a) Tj ET", "<< /Font << /T3 6 0 R >> >>",
              {kType3Proc, kType3Font}),
         Attach::PclXl,
         {"CaptureRegion 600"},
         {"Image 15(Type3Text):"}},
        {"PatternCellsDrawnStraightOnPclXl",
         bigCellFill,
         Attach::PclXl,
         {"OnClipReset", "CaptureRegion 150"},
         {"Image 16:"}},
        {"SmallPatternCellsOnPclXlGoAsOneBitmap",
         Page("/Pattern cs /P1 scn 10 10 80 80 re f", patternRes, {smallCell}),
         Attach::PclXl,
         {"SetRop3 204", "OutputClipPath replace", "DrawBitmap 24 150", "OnClipReset"},
         {"DrawPatternBitmap", "Image 4:"}},
        {"SimpleGroupPassesItsObjectsOn",
         groupPage,
         Attach::Mark,
         {"SetClip_PathFill", "BeginClipPathLayer", "DrawPath 1", "RestoreState"},
         {"in ProcessTransParency: set gdi renderer to child module."}},
        {"SimpleGroupOnPclXl",
         groupPage,
         Attach::PclXl,
         {"OutputClipPath replace", "OnClipReset", "OutputPath", "OnClipReset", "OnClipReset"},
         {"in ProcessTransParency: set pclxl renderer to child module."}},
        {"SimpleGroupInsideAClipOverGoesWithIt",
         // Its objects are left to the clip-over capture.
         Page("q " + Polygon(1501) + "W n /G Do Q", groupRes, {simpleGroup}),
         Attach::PclXl,
         {"MarkClipOver", "OnClipReset", "OutputClipOver"},
         {}},
        {"SoftMaskedObjectIsReportedWhole",
         softMasked,
         Attach::Mark,
         {"MarkImageRect colour"},
         {"in LoadSMask.", "GDI Image 7: "}},
        {"SoftMaskedObjectOnPclXl",
         softMasked,
         Attach::PclXl,
         {"OnClipReset", "OnClipReset", "OnClipReset", "OnClipReset", "CaptureRegion 300"},
         {"in LoadSMask.", "Image 7: "}},
        {"Type3GlyphFormsAtHalfAlphaOnPclXl",
         Page("/A gs BT /T3 20 Tf 10 10 Td (a) Tj ET",
              "<< /ExtGState << /A << /ca 0.5 >> >> /Font << /T3 6 0 R >> >>",
              {kType3Proc, kType3Font}),
         Attach::PclXl,
         {"DrawBitmap 32 600"},
         {"Image 14(Type3Text):"}},
    };
    // Each row renders from scratch with a new recorder and a new log, so rows cannot affect one
    // another and may be added in any order.
    for (const Row& row : rows) {
        const auto r = RenderWith(row.pdf, row.attach);
        EXPECT_EQ(r.calls, row.calls) << row.name;
        for (const std::string& line : row.lines)
            EXPECT_EQ(CountOf(r.log, line), 1) << row.name << ": " << line;
    }
}

TEST(StatusRoutes, GroupAtHalfAlphaIsReportedWhole)
{
    // The two black squares overlap between 20 and 50. Drawn one by one at half alpha the overlap
    // would be 75 percent black, while the group as a whole gives an even 50 percent. The objects
    // therefore must not be passed on singly, and the group is reported as one region.
    const std::string form = testpdf::Stream(
        "0 g 10 10 40 40 re f 20 20 40 40 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>");
    const auto r = RenderWith(Page("/A gs /F1 Do",
                                   "<< /ExtGState << /A << /ca 0.5 /CA 0.5 >> >> "
                                   "/XObject << /F1 5 0 R >> >>",
                                   {form}),
                              Attach::Mark);
    EXPECT_EQ(CountOf(r.calls, "DrawPath 1"), 0) << ::testing::PrintToString(r.calls);
    EXPECT_EQ(CountOf(r.calls, "MarkImageRect colour"), 1);
    EXPECT_TRUE(Has(r.log, "GDI Image 7: "));
}

// ---- the page bitmap does not depend on the renderers -------------------------

std::vector<std::pair<std::string, Pdf>> TestPages()
{
    // The pages are chosen to reach the different routes, since the comparison below can only show
    // that a renderer leaves the bitmap alone on routes that some page takes. A new route should
    // get a page here.
    std::vector<std::pair<std::string, Pdf>> pages;
    // One resource dictionary for all pages made by add. Its numbers follow the order of
    // src.extra: 5 the group, 6 the Type3 font, 7 the CJK font, 8 the tiling pattern, 9 the
    // shading pattern, 10 the glyph procedure. Object 5 serves both as the form F2 and as the
    // group of the soft mask S.
    const std::string ext = "<< /ExtGState << /A << /ca 0.5 /CA 0.5 >> /M << /BM /Multiply >> "
                            "/S << /SMask << /S /Luminosity /G 5 0 R >> >> >> "
                            "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> "
                            "/T3 6 0 R /CJK 7 0 R >> /XObject << /F2 5 0 R >> "
                            "/Pattern << /P1 8 0 R /P2 9 0 R >> >>";
    const std::string group = testpdf::Stream(
        "0.8 g 0 0 100 100 re f 0 g 30 30 40 40 re f",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Group << /S /Transparency >>");
    // The font carries no embedded font program, so its glyphs have to come from a substitute
    // font. The text using it gives two-byte codes, as Identity-H asks for.
    const std::string cjk = "<< /Type /Font /Subtype /Type0 /BaseFont /MS-Mincho /Encoding "
                            "/Identity-H /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 "
                            "/BaseFont /MS-Mincho /CIDSystemInfo << /Registry (Adobe) /Ordering "
                            "(Japan1) /Supplement 2 >> /DW 1000 >>] >>";
    const std::string tiling = TilingCell("0 g 0 0 5 5 re f", 10);
    const std::string shading = "<< /PatternType 2 /Shading << /ShadingType 2 /ColorSpace "
                                "/DeviceRGB /Coords [0 0 100 0] /Function << /FunctionType 2 "
                                "/Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >>";
    // Each page gets the full set of extra objects, used or not, so that the object numbers in ext
    // hold for all of them.
    auto add = [&](const char* name, const std::string& content) {
        testpdf::PageSource src;
        src.width = 100;
        src.height = 100;
        src.content = content;
        src.resources = ext;
        src.extra = {group, kType3Font, cjk, tiling, shading, kType3Proc};
        // Object 10 is the Type3 glyph procedure: the font names 5 0 R, so
        // give it its own copy pointing at 10.
        src.extra[1] = [] {
            std::string f = kType3Font;
            f.replace(f.find("5 0 R"), 5, "10 0 R");
            return f;
        }();
        pages.emplace_back(name, testpdf::OnePage(src));
    };
    add("Paths", "1 0 0 rg 10 10 50 30 re f 0 0 1 RG 3 w [5 2] 0 d 5 5 m 95 95 l S [] 0 d "
                 "1 g 20 20 10 10 re f 0.5 g 5 80 m 50 95 l 95 80 l h B");
    add("Clips", "q " + Polygon(40) +
                     "W n 0 g 0 0 100 100 re f Q q 10 10 30 30 re W* n "
                     "0 1 0 rg 0 0 100 100 re f Q");
    add("Text", "BT /F1 14 Tf 5 50 Td (Hello, world) Tj 2 Tr 0 -20 Td (Stroked) Tj 0 Tr ET "
                "q BT 7 Tr /F1 30 Tf 5 10 Td (Clip) Tj ET 0 0 1 rg 0 0 100 100 re f Q");
    // No q stands before the first two fills, so the graphics state adds up: the blue square has
    // half alpha and Multiply together, and the soft-masked fill inherits both. The last part
    // draws the group form, again at half alpha.
    add("Transparency", "/A gs 1 0 0 rg 10 10 60 60 re f /M gs 0 0 1 rg 30 30 60 60 re f "
                        "q /S gs 0 1 0 rg 0 0 100 100 re f Q q /A gs /F2 Do Q");
    add("Patterns", "/Pattern cs /P1 scn 10 10 40 40 re f /P2 scn 50 50 40 40 re f");
    add("Type3", "BT /T3 20 Tf 10 10 Td (aaa) Tj ET");
    add("CjkFallback", "BT /CJK 20 Tf 10 40 Td <30423044> Tj ET");
    add("Images", std::string("q 40 0 0 40 5 5 cm ") + kGrayImage + " Q q 40 0 0 40 55 5 cm " +
                      kBitImage + " Q q 40 0 0 40 5 55 cm " + kRgbImage +
                      " Q q 30 17 -17 30 70 55 cm " + kGrayImage +
                      " Q q 1 0 0 rg 30 0 0 30 40 40 cm BI /W 8 /H 1 /IM true /F /AHx ID 3C> EI Q");
    add("Shading", "q 10 10 80 80 re W n /Pattern cs /P2 scn 0 0 100 100 re f Q");
    // Pages for the routes told apart by the object behind the call.
    auto addOwn = [&](const char* name, const std::string& content, const std::string& resources,
                      std::vector<std::string> extra) {
        pages.emplace_back(name, Page(content, resources, std::move(extra)));
    };
    const std::string maskedImage =
        Image2x2("DeviceRGB", "FF000000FF000000FF808080", " /SMask 6 0 R");
    const std::string softMask = Image2x2("DeviceGray", "FF8000FF");
    // This form is object 7 of its page and draws one of each kind of nested object: an upright
    // image, a turned one, a palette image, a shading, and the group form that is object 8. Its
    // own Resources entry is needed, because F means object 8 here but object 7 on the page.
    const std::string nested = testpdf::Stream(
        std::string("q 40 0 0 40 5 5 cm ") + kGrayImage + " Q q 30 17 -17 30 70 55 cm " +
            kRgbImage +
            " Q q 40 0 0 40 50 5 cm BI /W 2 /H 1 /BPC 8 /CS [/I /RGB 1 <FF000000FF00>] /F /AHx "
            "ID 0001> EI Q q 0.5 g /Sh sh Q /F Do",
        "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 8 0 R "
        ">> /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
        "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >>");
    const std::string inner =
        testpdf::Stream("0 0 1 rg 60 60 30 30 re f", "/Type /XObject /Subtype /Form /BBox [0 0 "
                                                     "100 100] /Group << /S /Transparency >>");
    const std::string bigCell = TilingCell("1 0 0 rg 0 0 30 30 re f 0 g 40 40 m 90 60 l S", 100);
    addOwn("MaskedAndNestedImages",
           "q 40 0 0 40 5 55 cm /I Do Q q /A gs 30 -10 10 30 50 55 cm /I Do Q /F Do",
           "<< /XObject << /I 5 0 R /F 7 0 R >> /ExtGState << /A << /ca 0.6 >> >> >>",
           {maskedImage, softMask, nested, inner});
    // The pattern colour is set for filling only, so the line is stroked in plain black while the
    // rectangle, the image mask and the text are filled from the pattern. The 100-unit cell is
    // larger than each of these fills.
    addOwn("PatternCellsAndPatternMasks",
           "/Pattern cs /P scn 10 10 80 40 re f 5 w 10 70 m 90 90 l S q 40 0 0 20 50 60 cm BI /W "
           "8 /H 2 /IM true /F /AHx ID 3CFF> EI Q BT /F1 30 Tf 5 60 Td (Pat) Tj ET",
           "<< /Pattern << /P 5 0 R >> /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont "
           "/Helvetica-Bold >> >> >>",
           {bigCell});
    // Letter a is an image mask and letter b a path, in one font. The strings "abab" and "baba"
    // alternate them, so one piece of text has to switch between the two treatments, first at full
    // and then at half alpha.
    const std::string bitmapFont =
        "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 "
        "0] /CharProcs << /a 6 0 R /b 7 0 R >> /Encoding << /Type /Encoding /Differences [97 /a "
        "/b] >> /FirstChar 97 /LastChar 98 /Widths [1000 1000] >>";
    addOwn("Type3Kinds", "BT /T 20 Tf 5 10 Td (abab) Tj ET /A gs BT /T 20 Tf 5 50 Td (baba) Tj ET",
           "<< /Font << /T 5 0 R >> /ExtGState << /A << /ca 0.5 >> >> >>",
           {bitmapFont,
            testpdf::Stream("1000 0 0 0 1000 1000 d1 q 1000 0 0 1000 0 0 cm BI /W 8 /H 2 /IM "
                            "true /F /AHx ID 3C3C> EI Q"),
            testpdf::Stream("1000 0 0 0 1000 1000 d1 0 0 1000 500 re f 500 500 m 1000 1000 l "
                            "500 1000 l h f")});
    // Mode 4 fills the text and also adds it to the clip, and no Q follows it. The last rectangle
    // is therefore painted only inside the letters of "Tx". The first part clips to an empty path,
    // so its black fill must leave no pixel.
    addOwn("ClipsOfTextAndNothing",
           "q W n 0 g 0 0 100 100 re f Q q BT 7 Tr /F1 40 Tf 5 30 Td (Wg) Tj ET 0 0 1 rg 0 0 100 "
           "100 re f Q BT 4 Tr /F1 20 Tf 5 80 Td (Tx) Tj ET 0.3 g 0 60 100 40 re f",
           "<< /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >> >> >>", {});
    {
        // Forms nested past the limit, each drawing a bar.
        std::vector<std::string> chain;
        // Form i is object 5 + i, draws a bar one unit wide at x = i and calls object 6 + i. The
        // last one draws its bar without a further call, which ends the chain. The width of the
        // row of bars shows how deep the drawing went.
        for (int i = 0; i < 70; ++i)
            chain.push_back(testpdf::Stream(
                "0 g " + std::to_string(i) + " 40 1 20 re f" + (i == 69 ? "" : " /X Do"),
                "/Type /XObject /Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /X " +
                    std::to_string(6 + i) + " 0 R >> >>"));
        addOwn("FormsSeventyDeep", "/X Do", "<< /XObject << /X 5 0 R >> >>", chain);
    }
    // A form tool's three optional-content layers with identical
    // dictionaries, one of them on.
    pages.emplace_back(
        "HoldoutLayers",
        testpdf::Build({
            "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R 7 0 R] /D << "
            "/OFF [5 0 R 7 0 R] >> >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R /Resources << "
            "/Properties << /A 5 0 R /B 6 0 R /C 7 0 R >> >> >>",
            testpdf::Stream("/OC /A BDC 0 g 0 0 20 20 re f EMC\n"
                            "/OC /B BDC 1 0 0 rg 30 0 20 20 re f EMC\n"
                            "/OC /C BDC 0 g 60 0 20 20 re f EMC\n"),
            "<< /Type /OCG /Name (Holdout) >>",
            "<< /Type /OCG /Name (Holdout) >>",
            "<< /Type /OCG /Name (Holdout) >>",
        }));
    std::ifstream sample(std::string(VX_TEST_SOURCE_DIR) + "/print/gdifilter/samples/sample.pdf",
                         std::ios::binary);
    // If the sample cannot be opened the vector is empty, and the check for empty data in the test
    // below then fails under the name Sample instead of the page being skipped.
    pages.emplace_back("Sample", Pdf(std::istreambuf_iterator<char>(sample), {}));
    return pages;
}

// A renderer may watch the drawing but must not change it. Each page is drawn once without a
// renderer and once with each of three others, in gray and in colour, and the bitmaps are compared
// byte by byte. At 300 x 300 pixels a unit of the small pages is 3 pixels.
TEST(PageBitmap, ByteIdenticalWithAndWithoutRenderers)
{
    for (const auto& [name, pdf] : TestPages()) {
        ASSERT_FALSE(pdf.empty()) << name;
        // Loaded here only to learn the number of pages; RenderWith opens the data again for each
        // render, so no state of a document carries over between the renders compared.
        auto doc = PdfDocument::LoadMemory(pdf);
        ASSERT_TRUE(doc) << name;
        const int pages = doc->PageCount();
        for (int page = 0; page < pages; ++page)
            for (int colorMode : {1, 2}) {
                const auto none = RenderWith(pdf, Attach::None, colorMode, 300, 300, page);
                ASSERT_TRUE(none.bitmap) << name;
                for (Attach a : {Attach::PrintRoad, Attach::PclXl, Attach::GdiRoad}) {
                    const auto with = RenderWith(pdf, a, colorMode, 300, 300, page);
                    ASSERT_TRUE(with.bitmap) << name;
                    // Height and stride are checked with ASSERT first, because the row comparison
                    // reads Stride() bytes from both bitmaps and would run past the end of a
                    // smaller one.
                    ASSERT_EQ(with.bitmap->Height(), none.bitmap->Height());
                    ASSERT_EQ(with.bitmap->Stride(), none.bitmap->Stride());
                    for (int y = 0; y < none.bitmap->Height(); ++y)
                        ASSERT_TRUE(std::equal(none.bitmap->Row(y),
                                               none.bitmap->Row(y) + none.bitmap->Stride(),
                                               with.bitmap->Row(y)))
                            << name << " page " << page << " mode " << colorMode << " row " << y;
                }
            }
    }
}

// ---- the mark-object renderer ----------------------------------------------

struct CtxDrop
{
    // Lets a unique_ptr own a library context. An object made on the context must be dropped
    // before this runs, so owners declare the context first or release the rest by hand.
    void operator()(fz_context* c) const noexcept { fz_drop_context(c); }
};

// Holds the context, the paths made on it and the log for tests of the mark-object renderer.
// Renderers are locals of the test body and so are gone before TearDown, while the context and log
// they refer to still exist.
class MarkRendererTest : public ::testing::Test
{
protected:
    void SetUp() override { ctx.reset(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)); }
    // The paths must be dropped while the context is alive, and the members are destroyed only
    // after TearDown.
    void TearDown() override
    {
        for (fz_path* p : paths)
            fz_drop_path(ctx.get(), p);
    }
    // A plane of 40 x 30 pixels; the argument is 1 for gray mode and 2 for colour, which decides
    // how classes become tags. The log function keeps a pointer to the fixture, so the renderer
    // must not outlive it.
    std::unique_ptr<Varnix_MarkObjectRenderer> Make(int colorSpace)
    {
        return std::make_unique<Varnix_MarkObjectRenderer>(
            ctx.get(), 2, 40, 30, "", colorSpace, 600, 600,
            [this](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    }
    // Builds a closed polygon, which needs at least one point since pts[0] is read without a
    // check. The fixture owns the path; callers may use the pointer until the end of the test and
    // must not drop it.
    const fz_path* Poly(const std::vector<fz_point>& pts)
    {
        fz_context* c = ctx.get();
        fz_path* path = nullptr;
        fz_try(c) {
            path = fz_new_path(c);
            fz_moveto(c, path, pts[0].x, pts[0].y);
            for (std::size_t i = 1; i < pts.size(); ++i)
                fz_lineto(c, path, pts[i].x, pts[i].y);
            fz_closepath(c, path);
        }
        fz_catch(c) {
            ADD_FAILURE();
        }
        paths.push_back(path);
        return path;
    }
    static int At(const Varnix_MarkObjectRenderer& r, int x, int y) { return r.TagAt(x, y); }
    std::unique_ptr<fz_context, CtxDrop> ctx;
    std::vector<fz_path*> paths;
    std::vector<std::string> log;
};

// In gray mode an image region has class 2 whatever its gray flag says, and leaves tag 0; an
// opaque path has class 1 and tag 1. Untouched pixels hold 255. The right edge of a rectangle is
// outside it, so x = 10 is still blank after marking 0 to 10.
TEST_F(MarkRendererTest, GrayModeTagsAndTextOverNothing)
{
    auto r = Make(1);
    const auto blank = r->TagPlane();
    ASSERT_EQ(blank.size(), 40u * 30u);
    EXPECT_TRUE(std::all_of(blank.begin(), blank.end(), [](int v) { return v == 255; }));
    r->MarkImageRect(DeviceRect{0, 0, 10, 10}, RMatrix{}, true); // class 2 in gray mode
    EXPECT_EQ(At(*r, 5, 5), 0);
    EXPECT_EQ(At(*r, 10, 5), 255);
    PathRecord rec;
    rec.rect = DeviceRect{20, 0, 30, 10};
    rec.fillArgb = 0xFF000000;
    rec.fillType = 2;
    r->DrawPath(nullptr, Poly({{20, 0}, {30, 0}, {30, 10}, {20, 10}}), RMatrix{}, RMatrix{},
                RMatrix{}, rec);
    EXPECT_EQ(At(*r, 25, 5), 1);
    ASSERT_EQ(r->MarkRecords().size(), 2u);
    EXPECT_EQ(r->MarkRecords()[1].objectClass, 1);
    EXPECT_EQ(r->TagOf(0), 0);
    EXPECT_EQ(r->TagOf(5), 0);
}

// The second rectangle meets the first only between 10 and 20, yet the whole of it is raised: (25,
// 25) lies outside the overlap and still reads tag 0. The record must store the raised class 2, as
// later objects are compared with the records. The third starts at x = 32, beyond both, and so
// stays class 1.
TEST_F(MarkRendererTest, GrayImageOverColourImageIsRaised)
{
    auto r = Make(2);
    r->MarkImageRect(DeviceRect{0, 0, 20, 20}, RMatrix{}, false);  // class 2
    r->MarkImageRect(DeviceRect{10, 10, 30, 30}, RMatrix{}, true); // class 1, raised to 2
    EXPECT_EQ(At(*r, 25, 25), 0);
    ASSERT_EQ(r->MarkRecords().size(), 2u);
    EXPECT_EQ(r->MarkRecords()[1].objectClass, 2);
    // Away from any record a gray image keeps class 1 (tag 1).
    r->MarkImageRect(DeviceRect{32, 0, 40, 8}, RMatrix{}, true);
    EXPECT_EQ(At(*r, 35, 5), 1);
}

// The gray image covers the plane with tag 1, so both effects show against it. An opaque white
// fill puts its pixels back to 255, as if nothing were there. A fill with alpha 0x80 is treated
// like an image: class 2 and tag 0, where an opaque one would have class 1.
TEST_F(MarkRendererTest, WhiteFillErasesAndPartlyTransparentFillIsClassTwo)
{
    auto r = Make(2);
    r->MarkImageRect(DeviceRect{0, 0, 40, 30}, RMatrix{}, true);
    EXPECT_EQ(At(*r, 5, 5), 1);
    PathRecord white;
    white.rect = DeviceRect{0, 0, 10, 10};
    white.fillArgb = 0xFFFFFFFF;
    white.fillType = 2;
    r->DrawPath(nullptr, Poly({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), RMatrix{}, RMatrix{},
                RMatrix{}, white);
    EXPECT_EQ(At(*r, 5, 5), 255);
    PathRecord half;
    half.rect = DeviceRect{20, 0, 30, 10};
    half.fillArgb = 0x80FF0000;
    half.fillType = 2;
    r->DrawPath(nullptr, Poly({{20, 0}, {30, 0}, {30, 10}, {20, 10}}), RMatrix{}, RMatrix{},
                RMatrix{}, half);
    EXPECT_EQ(At(*r, 25, 5), 0);
    EXPECT_EQ(r->MarkRecords().back().objectClass, 2);
}

// The triangle holds the points with x + y below 30, so (2, 2) is inside and (25, 25) is outside
// although the marked rectangle covers both. After RestoreState the same point can be marked,
// which shows that the mask is gone.
TEST_F(MarkRendererTest, MarkingStaysInsideTheClipMask)
{
    auto r = Make(1);
    // A triangle clip: marks only where the mask is set.
    r->SetClip_PathFill(Poly({{0, 0}, {30, 0}, {0, 30}}), RMatrix{}, FillOptions{2, 0});
    r->MarkImageRect(DeviceRect{0, 0, 30, 30}, RMatrix{}, false);
    EXPECT_EQ(At(*r, 2, 2), 0);
    EXPECT_EQ(At(*r, 25, 25), 255);
    r->RestoreState(true);
    r->MarkImageRect(DeviceRect{20, 20, 30, 30}, RMatrix{}, false);
    EXPECT_EQ(At(*r, 25, 25), 0);
}

// Four samples over 8 pixels give two columns each: the 0 sample marks columns 0 and 1, the 255
// sample leaves columns 2 and 3 as they were. The class-2 mark beneath does not raise the image,
// and it adds no record of its own, so the count stays 1.
TEST_F(MarkRendererTest, OneBitImageMarksKeyPixelsAndIsNeverRaised)
{
    auto r = Make(2);
    r->MarkImageRect(DeviceRect{0, 0, 40, 30}, RMatrix{}, false); // class 2 everywhere
    auto bits = Bitmap(RenderBitmap::Format::Gray8, 4, 1, {0, 255, 0, 255});
    // Unit square onto (0, 0)-(8, 2), first row at y = 1.
    r->Draw1BitImage(nullptr, bits, RMatrix{8, 0, 0, -2, 0, 2}, RMatrix{}, RMatrix{});
    EXPECT_EQ(At(*r, 0, 0), 1); // class 5, key 0: tag 1 in colour mode
    EXPECT_EQ(At(*r, 2, 0), 0); // untouched: the class-2 mark
    EXPECT_EQ(r->MarkRecords().size(), 1u);
}

TEST_F(MarkRendererTest, RecordIndexGivesTheLinearSearchsAnswer)
{
    // Positions run from -200 to 3100 on an area of 3000 x 2000, so records and queries also lie
    // partly or wholly outside it, and a size may be 0. The index has to cope with all of these
    // without a special case at the caller.
    MarkRecordIndex index(3000, 2000);
    std::vector<MarkRecord> all;
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pos(-200, 3100), size(0, 900), cls(0, 2);
    // The reference answer: walk from the newest record back and return the first one of a class
    // greater than above that overlaps r. The strict comparisons mean that rectangles which only
    // touch, or are empty, do not overlap. -1 stands for no such record.
    auto linear = [&](const DeviceRect& r, int above) {
        for (auto it = all.rbegin(); it != all.rend(); ++it)
            if (it->objectClass > above &&
                std::max(it->left, r.left) < std::min(it->right, r.right) &&
                std::max(it->top, r.top) < std::min(it->bottom, r.bottom))
                return it->objectClass;
        return -1;
    };
    // The index is queried after each append, so it is checked at 3000 different fill levels and
    // not only at the end. With above = 2 the answer must be -1, since the classes drawn are 0 to
    // 2.
    for (int i = 0; i < 3000; ++i) {
        const int x = pos(rng), y = pos(rng);
        const MarkRecord m{x, y, x + size(rng), y + size(rng), cls(rng)};
        index.Append(m);
        all.push_back(m);
        const int qx = pos(rng), qy = pos(rng);
        const DeviceRect q{qx, qy, qx + size(rng), qy + size(rng)};
        for (int above : {0, 1, 2})
            ASSERT_EQ(index.NewestAbove(q, above), linear(q, above)) << i;
    }
}

// ---- the GDI renderer -------------------------------------------------------

class EmitRecorder : public Varnix_GDIRenderer
{
public:
    using Varnix_GDIRenderer::Varnix_GDIRenderer;
    // Takes the place of the real output, so a test sees what the GDI renderer would have sent.
    // The last bitmap is kept by shared pointer, not copied. In the tests below kind 1 comes from
    // paths and layers, 2 from bitmaps and captures, 5 from one-bit masks.
    void EmitImage(int kind, const std::shared_ptr<RenderBitmap>& bitmap,
                   const std::shared_ptr<RenderBitmap>&, const RMatrix& matrix) override
    {
        kinds.push_back(kind);
        sizes.emplace_back(bitmap->width, bitmap->height);
        last = bitmap;
        lastMatrix = matrix;
    }
    std::vector<int> kinds;
    std::vector<std::pair<int, int>> sizes;
    std::shared_ptr<RenderBitmap> last;
    RMatrix lastMatrix;
};

// Integer arithmetic that rounds down at each step. For a = 128 and m = 128: a' = 256 - 64 = 192,
// o = 128 * 255 / 192 = 170, and the first channel is (50 * 85 + 170 * 200) / 255 = 150. Here b is
// the background and c the pixel's own value.
TEST(GdiRenderer, BlendArithmetic)
{
    struct Row
    {
        std::uint8_t in[4];
        std::uint8_t bg[3];
        int m;
        std::uint8_t out[4];
    };
    // a' = a + m - a m / 255; o = m 255 / a'; c = (b (255 - o) + o c) / 255.
    const Row rows[] = {
        {{0, 0, 0, 128}, {255, 255, 255}, 255, {0, 0, 0, 255}}, // m = 255: o = 255, opaque
        {{200, 100, 0, 128}, {0, 0, 0}, 0, {0, 0, 0, 128}},     // m = 0: o = 0, background
        {{200, 100, 0, 128}, {50, 50, 50}, 128, {150, 83, 16, 192}},
        {{10, 20, 30, 0}, {1, 2, 3}, 255, {10, 20, 30, 0}},     // untouched at a = 0
        {{10, 20, 30, 255}, {1, 2, 3}, 255, {10, 20, 30, 255}}, // and at a = 255
    };
    for (const Row& row : rows) {
        std::uint8_t p[4] = {row.in[0], row.in[1], row.in[2], row.in[3]};
        // BlendOver changes the pixel in place and also returns its new alpha, so both are
        // compared. The row is copied first because the table is constant.
        const int a = Varnix_GDIRenderer::BlendOver(p, row.bg, row.m);
        EXPECT_EQ(a, row.out[3]);
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(row.out, row.out + 4));
    }
}

TEST(GdiRenderer, PlaneStartsWhiteAndGlyphBlitIsClippedAtItsEdges)
{
    EmitRecorder r(nullptr, 2, 10, 4, "", 1, 600, 600);
    ASSERT_EQ(r.Plane().size(), 40u);
    EXPECT_TRUE(std::all_of(r.Plane().begin(), r.Plane().end(), [](int v) { return v == 255; }));
    // A 12 x 2 glyph of all ink at (-2, 3): only columns 0..9 of row 3 land.
    const std::uint8_t bits[4] = {0xFF, 0xF0, 0xFF, 0xF0};
    // Glyph columns 2 to 11 land on plane columns 0 to 9, and the second glyph row would be row 4,
    // past the end of the plane. Without clipping, the columns left of the edge would write into
    // the end of row 2, which is why that row is checked too.
    Varnix_GDIRenderer::BlitGlyphToPlane(&r, -2, 3, bits, 12, 2, 2, nullptr);
    for (int x = 0; x < 10; ++x) {
        EXPECT_EQ(r.Plane()[30 + x], 0) << x;
        EXPECT_EQ(r.Plane()[20 + x], 255) << x;
    }
    // With a mask: pixels under the mask become blank before the ink goes on.
    Bits1 mask{2, 1, 1, {0xC0}};
    // The mask covers both pixels and the glyph inks only the second. Both are 0 from the blit
    // before; the first turns to 255 because it is blanked and not inked again, the second is
    // blanked and inked.
    const std::uint8_t one[1] = {0x40};
    Varnix_GDIRenderer::BlitGlyphToPlane(&r, 0, 3, one, 2, 1, 1, &mask);
    EXPECT_EQ(r.Plane()[30], 255);
    EXPECT_EQ(r.Plane()[31], 0);
}

// The gray is (32 * 30 + 64 * 59 + 128 * 11) / 100 = 61 for the colour 0x204080. White would give
// 255, the same value as a pixel without ink, and the mask would vanish; it is therefore drawn
// with 0 instead.
TEST(GdiRenderer, OneBitMaskTakesTheFillGrayUnlessWhite)
{
    EmitRecorder r(nullptr, 2, 10, 4, "", 1, 600, 600);
    auto mask = Bitmap(RenderBitmap::Format::Gray8, 2, 1, {255, 0}); // ink, no ink
    // Onto 2 x 1 device pixels: the mask keeps its size.
    const RMatrix onto{2, 0, 0, -1, 0, 1};
    r.Draw1BitImageMask(nullptr, 0xFF204080, 1, mask, onto, RMatrix{}, RMatrix{});
    ASSERT_EQ(r.kinds, std::vector<int>{5});
    EXPECT_EQ(r.last->pixels,
              (std::vector<std::uint8_t>{(0x20 * 30 + 0x40 * 59 + 0x80 * 11) / 100, 255}));
    r.Draw1BitImageMask(nullptr, 0xFFFFFFFF, 1, mask, onto, RMatrix{}, RMatrix{});
    EXPECT_EQ(r.last->pixels, (std::vector<std::uint8_t>{0, 255}));
}

// A render device over a w x h RGB bitmap whose pixel (x, y) is gray
// (x * 16 + y) & 0xFF.
struct DeviceOverPixels
{
    // Declared first so that it is destroyed last, after the destructor has dropped the pixmap and
    // the device made on it.
    std::unique_ptr<fz_context, CtxDrop> ctx{fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT)};
    fz_pixmap* pix = nullptr;
    fz_device* draw = nullptr;
    std::unique_ptr<RenderDevice> device;
    // The bitmap has no alpha channel, hence 3 bytes a pixel. The gray value repeats after 16
    // columns, as 16 * 16 is 256, so a value identifies its pixel only within a block of 16 x 16;
    // the positions read back in the test below stay within that.
    DeviceOverPixels(int w, int h)
    {
        fz_context* c = ctx.get();
        fz_try(c) {
            pix = fz_new_pixmap(c, fz_device_rgb(c), w, h, nullptr, 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    std::fill_n(pix->samples + std::size_t(y) * pix->stride + x * 3, 3,
                                std::uint8_t((x * 16 + y) & 0xFF));
            draw = fz_new_draw_device(c, fz_identity, pix);
        }
        fz_catch(c) {
            ADD_FAILURE() << "no device";
        }
        device = std::make_unique<RenderDevice>(c, draw, w, h, false, LogFn{});
        // RenderDevice::ReadPixels needs the bitmap to read from. The device does not own it, nor
        // the draw device it was given.
        device->SetPixmap(pix);
    }
    ~DeviceOverPixels()
    {
        // The render device stands in front of the draw device and holds a plain pointer to it, so
        // it goes first; then the draw device, and last the bitmap it draws into.
        device.reset();
        fz_drop_device(ctx.get(), draw);
        fz_drop_pixmap(ctx.get(), pix);
    }
};

TEST(GdiRenderer, CaptureRegionTakesItsResolutionAndTheDevicesPixels)
{
    DeviceOverPixels d(40, 20);
    std::vector<std::string> log;
    EmitRecorder r(d.ctx.get(), 2, 40, 20, "", 2, 600, 600,
                   [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    // At the device's own resolution: every pixel, where it was.
    ASSERT_TRUE(r.CaptureRegion(d.device.get(), DeviceRect{4, 2, 12, 6}, 600, RMatrix{}));
    ASSERT_EQ(r.kinds, std::vector<int>{2});
    ASSERT_EQ(r.last->width, 8);
    ASSERT_EQ(r.last->height, 4);
    EXPECT_EQ(r.last->format, RenderBitmap::Format::Rgb24);
    EXPECT_EQ(r.last->pixels[0], (4 * 16 + 2) & 0xFF);
    EXPECT_EQ(r.last->pixels[std::size_t(3) * r.last->stride + 7 * 3], (11 * 16 + 5) & 0xFF);
    EXPECT_EQ(r.lastMatrix, (RMatrix{8, 0, 0, -4, 4, 6}));
    // At 300 dpi: half the pixels each way, placed over the same region.
    ASSERT_TRUE(r.CaptureRegion(d.device.get(), DeviceRect{0, 0, 40, 20}, 300, RMatrix{}));
    EXPECT_EQ(r.last->width, 20);
    EXPECT_EQ(r.last->height, 10);
    EXPECT_EQ(r.lastMatrix, (RMatrix{40, 0, 0, -20, 0, 20}));
    // Part of the region off the device: only the part on it.
    ASSERT_TRUE(r.CaptureRegion(d.device.get(), DeviceRect{30, -5, 60, 5}, 600, RMatrix{}));
    EXPECT_EQ(r.last->width, 10);
    EXPECT_EQ(r.last->height, 5);
    // A page drawn in bands: only the band's rows (10 to 19 here), placed
    // where they are.
    DeviceOverPixels band(40, 10);
    // Moves the 10-row bitmap to device rows 10 to 19, as for the second half of a 20-row page. A
    // second render device of the full height is put over it, since the one in the fixture
    // believes the page is 10 rows high. Rows 5 to 14 are asked for, so only 10 to 14 are read,
    // placed with the bottom edge at 15.
    band.pix->y = 10;
    RenderDevice banded(band.ctx.get(), band.draw, 40, 20, false, LogFn{});
    banded.SetPixmap(band.pix);
    ASSERT_TRUE(r.CaptureRegion(&banded, DeviceRect{0, 5, 8, 15}, 600, RMatrix{}));
    EXPECT_EQ(r.last->height, 5);
    EXPECT_EQ(r.last->pixels[0], 0); // the band's first row
    EXPECT_EQ(r.lastMatrix, (RMatrix{8, 0, 0, -5, 0, 15}));
    // Wholly off it: nothing, with the library's words for it.
    log.clear();
    EXPECT_FALSE(r.CaptureRegion(d.device.get(), DeviceRect{50, 0, 60, 5}, 600, RMatrix{}));
    EXPECT_EQ(log, (std::vector<std::string>{"targetBitmap->Create(objRect.Width(), "
                                             "objRect.Height(), FXDIB_Format::kRgb) Fail."}));
    // A device that holds no pixels to read.
    RenderDevice blind(d.ctx.get(), d.draw, 40, 20, false, LogFn{});
    log.clear();
    EXPECT_FALSE(r.CaptureRegion(&blind, DeviceRect{0, 0, 4, 4}, 600, RMatrix{}));
    EXPECT_EQ(log, (std::vector<std::string>{
                       "pDevice->GetDIBits(targetBitmap, rect.left, rect.top) Fail."}));
}

TEST(GdiRenderer, ScaledToDeviceResolutionTurnedKeptInSizeAndConverted)
{
    auto rgb = Bitmap(RenderBitmap::Format::Rgb24, 4, 2, std::vector<std::uint8_t>(24, 0));
    rgb->pixels[0] = 255; // B of the top-left pixel
    std::vector<std::string> log;
    auto say = [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); };
    EmitRecorder gray(nullptr, 2, 100, 100, "", 1, 600, 600, say);
    EmitRecorder colour(nullptr, 2, 100, 100, "", 2, 600, 600, say);
    // A quarter turn onto 20 x 40 device pixels: the result keeps about the
    // source's 8 pixels, turned (2 wide, 4 high).
    const RMatrix turn{0, -40, 20, 0, 10, 50};
    RMatrix placed;
    auto g = Varnix_Renderer::ScaleToDeviceResolution(&gray, *rgb, turn, RMatrix{}, RMatrix{},
                                                      &placed, 600);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->width, 2);
    EXPECT_EQ(g->height, 4);
    EXPECT_EQ(g->format, RenderBitmap::Format::Gray8); // gray mode: to 8 bits
    // Placed over the device rectangle the image goes to.
    const fz_rect onto = fz_transform_rect(fz_unit_rect, ToFz(placed));
    EXPECT_FLOAT_EQ(onto.x0, 10);
    EXPECT_FLOAT_EQ(onto.y0, 10);
    EXPECT_FLOAT_EQ(onto.x1, 30);
    EXPECT_FLOAT_EQ(onto.y1, 50);
    // Colour mode keeps 24 bits and makes an 8-bit bitmap 24-bit.
    auto c = Varnix_Renderer::ScaleToDeviceResolution(&colour, *rgb, turn, RMatrix{}, RMatrix{},
                                                      &placed, 600);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->format, RenderBitmap::Format::Rgb24);
    auto c8 = Varnix_Renderer::ScaleToDeviceResolution(&colour, *g, turn, RMatrix{}, RMatrix{},
                                                       &placed, 600);
    ASSERT_TRUE(c8);
    EXPECT_EQ(c8->format, RenderBitmap::Format::Rgb24);
    // A matrix that collapses the image: nothing, said as the library says it.
    log.clear();
    // The matrix sends each point to y = 0, so the image has no height and no scale can be worked
    // out. The result is a null pointer and the caller must test it.
    EXPECT_FALSE(Varnix_Renderer::ScaleToDeviceResolution(&gray, *rgb, RMatrix{1, 0, 2, 0, 0, 0},
                                                          RMatrix{}, RMatrix{}, &placed, 600));
    EXPECT_EQ(log, (std::vector<std::string>{"convertBitmap is nullptr."}));
}

TEST(GdiRenderer, QuarterScaleDrawsAQuarterOfTheSamplesWhereTheWholeImageGoes)
{
    EmitRecorder r(nullptr, 2, 100, 100, "", 1, 600, 600);
    // Starts without pixels and is filled by the loop: 64 samples with the values 0, 4, 8 up to
    // 252, each different, so that a block made from the wrong sample can be told apart.
    auto bitmap = Bitmap(RenderBitmap::Format::Gray8, 8, 8, {});
    for (int i = 0; i < 64; ++i)
        bitmap->pixels.push_back(std::uint8_t(i * 4));
    r.DrawBitmapQuarterScale(nullptr, bitmap, RMatrix{8, 0, 0, -8, 0, 8},
                             RMatrix{1, 0, 0, 1, 20, 30}, RMatrix{});
    ASSERT_EQ(r.kinds, std::vector<int>{2});
    ASSERT_EQ(r.last->width, 8);
    ASSERT_EQ(r.last->height, 8);
    // The image matrix is followed by a move of (20, 30), so the bottom edge is at 8 + 30 = 38.
    // The output has the full 8 x 8 size but only 2 x 2 different samples, a quarter each way.
    EXPECT_EQ(r.lastMatrix, (RMatrix{8, 0, 0, -8, 20, 38}));
    // Blocks of 4 x 4 device pixels share one sample.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(r.last->pixels[std::size_t(y) * r.last->stride + x],
                      r.last->pixels[std::size_t(y / 4 * 4) * r.last->stride + x / 4 * 4])
                << x << "," << y;
    EXPECT_NE(r.last->pixels[0], r.last->pixels[4]);
}

// The GDI renderer itself on the GDI status: what reaches its output for
// each route, as kind and size of the emitted images. The page is 100 x 100
// device pixels; a capture at 300 dpi keeps half of them each way.
TEST(GdiRenderer, EachRouteEmitsItsImagesAtTheirResolution)
{
    const std::string tiling = TilingCell("0 g 0 0 5 5 re f", 10);
    const std::string shading = "<< /Shading << /Sh << /ShadingType 2 /ColorSpace /DeviceGray "
                                "/Coords [0 0 100 0] /Function << /FunctionType 2 /Domain [0 1] "
                                "/C0 [0] /C1 [1] /N 1 >> >> >> >>";
    struct Row
    {
        const char* name;
        Pdf pdf;
        std::vector<std::string> emitted; // kind width x height
        std::vector<std::string> lines;
    };
    // At 100 x 100 pixels a 50-unit image or path is 50 pixels wide. The shading covers the page
    // and is captured at 300 of 600 dpi, so it is 50 x 50. The turned image has a box of 43.30 +
    // 25 = 68.30 pixels each way, which comes out as 35 at half size. Paths keep the full
    // resolution.
    const Row rows[] = {
        {"GrayImageAtItsDeviceSize",
         Page(std::string("q 50 0 0 50 10 10 cm ") + kGrayImage + " Q"),
         {"2 50x50"},
         {"GDI Image 0: bpp=8"}},
        {"OneBitImageAsAMask",
         Page(std::string("q 48 0 0 48 10 10 cm ") + kBitImage + " Q"),
         // Scaled to keep about its 8 samples.
         {"5 4x4"},
         {"GDI Image 0: bpp=1"}},
        {"RotatedImageCapturedAt300",
         Page(std::string("q 43.30 25 -25 43.30 40 10 cm ") + kGrayImage + " Q"),
         {"2 35x35"},
         {"GDI Image 3:"}},
        {"ShadingCapturedAt300", Page("/Sh sh", shading), {"2 50x50"}, {"GDI Image 6:"}},
        {"PathOverThePage", Page("1 0 0 rg 10 10 40 20 re f"), {"1 40x20"}, {}},
        {"TilingInALayer",
         // The layer goes out once, not again when the next object ends
         // the (closed) layer.
         Page("/Pattern cs /P1 scn 10 10 40 40 re f 0 g 60 60 20 20 re f",
              "<< /Pattern << /P1 5 0 R >> >>", {tiling}),
         {"1 40x40", "1 20x20"},
         {"GDI Image 4:"}},
        {"Type3GlyphFormCapturedAt600",
         Page("BT /T3 20 Tf 10 10 Td (a) Tj ET", "<< /Font << /T3 6 0 R >> >>",
              {kType3Proc, kType3Font}),
         {"2 20x20"},
         {"GDI Image 15(Type3Text):"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> log;
        auto doc = PdfDocument::LoadMemory(
            row.pdf, [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
        ASSERT_TRUE(doc) << row.name;
        auto page = doc->LoadPage(0);
        // Declared after the document, so it is released before the context it was made on goes
        // away.
        std::shared_ptr<EmitRecorder> r;
        PageRenderSetup setup;
        // The recorder is built without a log function; the lines expected in a row are those the
        // document's log receives from the status.
        setup.makeRenderer = [&](fz_context* ctx, int w, int h, int cs, LogFn) {
            r = std::make_shared<EmitRecorder>(ctx, 2, w, h, "", cs, 600, 600);
            return r;
        };
        ASSERT_TRUE(RenderPageWithSetup(doc.get(), page.get(), 1, 100, 100, 0, 0, 0, setup))
            << row.name;
        ASSERT_TRUE(r) << row.name;
        std::vector<std::string> emitted;
        for (std::size_t i = 0; i < r->kinds.size(); ++i)
            emitted.push_back(std::to_string(r->kinds[i]) + " " +
                              std::to_string(r->sizes[i].first) + "x" +
                              std::to_string(r->sizes[i].second));
        EXPECT_EQ(emitted, row.emitted) << row.name;
        for (const std::string& line : row.lines)
            EXPECT_EQ(CountOf(log, line), 1) << row.name << ": " << line;
    }
}

TEST(GdiRenderer, TransparentBitmapAndImageWithoutLayerGiveNothing)
{
    std::vector<std::string> log;
    EmitRecorder r(nullptr, 2, 10, 4, "", 1, 600, 600,
                   [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    // Construction may have logged something, and the test asks that the two calls below add no
    // line, so the log starts empty here.
    log.clear();
    // Both pixels have alpha 0 but colours other than 0. The decision to emit nothing must
    // therefore rest on the alpha. DrawImage emits nothing either, as no BeginClipPathLayer opened
    // a layer to take it.
    auto argb = Bitmap(RenderBitmap::Format::Argb32, 2, 1, {1, 2, 3, 0, 4, 5, 6, 0});
    r.DrawBitmap(nullptr, argb, RMatrix{}, RMatrix{}, RMatrix{}, 600);
    r.DrawImage(nullptr, argb, RMatrix{}, RMatrix{}, RMatrix{});
    EXPECT_TRUE(r.kinds.empty());
    EXPECT_TRUE(log.empty());
}

} // namespace

namespace {

// Returns null if the library cannot make the font, so callers check before use. The caller owns
// the font and drops it on the same context.
fz_font* Helvetica(fz_context* ctx)
{
    fz_font* font = nullptr;
    // The variable is assigned inside fz_try and read after it. The library leaves such a block
    // with longjmp, and fz_var keeps the value from being lost in a register.
    fz_var(font);
    fz_try(ctx) {
        font = fz_new_base14_font(ctx, "Helvetica");
    }
    fz_catch(ctx) {
        font = nullptr;
    }
    return font;
}

TEST(GdiRenderer, TextInkGoesIntoThePlaneAndStaysInside)
{
    std::unique_ptr<fz_context, CtxDrop> ctx(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
    fz_font* font = Helvetica(ctx.get());
    ASSERT_NE(font, nullptr);
    EmitRecorder r(ctx.get(), 2, 40, 30, "", 1, 600, 600);
    // "H" 20 pixels high with its origin at (-5, 25): the left stem is off
    // the plane and must not wrap onto the row before.
    const TextGlyph g{fz_encode_character(ctx.get(), font, 'H'), -5, 25};
    GlyphRun run;
    run.glyphs = &g;
    run.count = 1;
    run.font = font;
    run.charMatrix = RMatrix{20, 0, 0, -20, 0, 0};
    r.DrawText(nullptr, run, RMatrix{}, 0xFF000000, 0, "Helvetica");
    const auto& plane = r.Plane();
    const int ink = int(std::count(plane.begin(), plane.end(), 0));
    EXPECT_GT(ink, 20);
    // Ink and blank together make up the whole plane, so there are no values between 0 and 255:
    // text goes into it without grey edges.
    EXPECT_EQ(int(std::count(plane.begin(), plane.end(), 0)) +
                  int(std::count(plane.begin(), plane.end(), 255)),
              40 * 30);
    // Nothing above the glyph's top (baseline 25, cap height under 20).
    for (int x = 0; x < 40; ++x)
        EXPECT_EQ(plane[std::size_t(2) * 40 + x], 255);
    // The right column of the plane has no ink wrapped from the left edge.
    for (int y = 0; y < 30; ++y)
        EXPECT_EQ(plane[std::size_t(y) * 40 + 39], 255);
    // The glyph is cached once under its font.
    ASSERT_EQ(r.GetFontDownloadTable()->count("Helvetica"), 1u);
    EXPECT_EQ(r.GetFontDownloadTable()->at("Helvetica")->glyphMap3.size(), 1u);
    fz_drop_font(ctx.get(), font);
}

// The same glyph is drawn twice at the same place, with an image region over the whole plane in
// between. That region wipes the first text's tag 2 and leaves a class-2 record, so the second
// text takes tag 0 and no 2 may be left. The planes are copies, taken at the two moments.
TEST_F(MarkRendererTest, TextTagFollowsTheRecordsBeneath)
{
    fz_font* font = Helvetica(ctx.get());
    ASSERT_NE(font, nullptr);
    auto r = Make(2);
    const TextGlyph g{fz_encode_character(ctx.get(), font, 'H'), 2, 20};
    GlyphRun run;
    run.glyphs = &g;
    run.count = 1;
    run.font = font;
    run.charMatrix = RMatrix{18, 0, 0, -18, 0, 0};
    r->DrawText(nullptr, run, RMatrix{}, 0xFF000000, 0, "");
    const auto first = r->TagPlane();
    EXPECT_GT(std::count(first.begin(), first.end(), 2), 0);      // over nothing: 2
    r->MarkImageRect(DeviceRect{0, 0, 40, 30}, RMatrix{}, false); // class 2 beneath
    r->DrawText(nullptr, run, RMatrix{}, 0xFF000000, 0, "");
    const auto second = r->TagPlane();
    EXPECT_EQ(std::count(second.begin(), second.end(), 2), 0); // text now in tag 0
    fz_drop_font(ctx.get(), font);
}

} // namespace

namespace {

// The mask is 80 pixels wide, 10 for each sample, and starts at x = 10, so paint falls on 10 to 30
// and 70 to 90. The renderer must mark just those pixels and not the image's rectangle, which is
// why x = 50 in the same row is still 255.
TEST(StatusRoutes, ImageMaskMarksItsPaintedPixelsOnTheMarkRenderer)
{
    // 8 x 1 mask 0x3C: samples 0 paint (columns 0, 1, 6, 7), drawn 80 x 10.
    const Pdf pdf = Page("q 1 0 0 rg 80 0 0 10 10 10 cm "
                         "BI /W 8 /H 1 /IM true /F /AHx ID 3C> EI Q");
    std::vector<std::string> log;
    auto doc = PdfDocument::LoadMemory(
        pdf, [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    auto page = doc->LoadPage(0);
    // Declared after the document: the renderer goes before the context it
    // was made on.
    std::shared_ptr<Varnix_MarkObjectRenderer> mark;
    PageRenderSetup setup;
    setup.makeRenderer = [&](fz_context* ctx, int w, int h, int cs, LogFn l) {
        mark = std::make_shared<Varnix_MarkObjectRenderer>(ctx, 2, w, h, "", cs, 600, 600, l);
        return mark;
    };
    ASSERT_TRUE(RenderPageWithSetup(doc.get(), page.get(), 2, 100, 100, 0, 0, 0, setup));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(Has(log, "Image 8:"));
    // Device row 85 is inside the mask's 10 rows (y 80..90 from the top).
    EXPECT_EQ(mark->TagAt(15, 85), 1); // painted: class 5, tag 1 in colour mode
    EXPECT_EQ(mark->TagAt(85, 85), 1);
    EXPECT_EQ(mark->TagAt(50, 85), 255); // not painted
    EXPECT_EQ(mark->TagAt(50, 50), 255); // outside the image
}

} // namespace

namespace {

// The renderer keeps marks and output for the page as a whole, so it has to see each object once
// however often the page is gone through for its bands. The page has one fill and one stroke; if
// each band passed them on, the count would be 2 times the number of bands.
TEST(StatusRoutes, EveryObjectReachesTheRendererOnceWhenThePageIsDrawnInBands)
{
    // 2000 x 8000 pixels: more than one band of the area.
    const auto r = RenderWith(Page("0 g 10 10 20 20 re f 0 0 1 RG 5 5 m 95 95 l S"), Attach::Mark,
                              1, 2000, 8000);
    ASSERT_TRUE(r.bitmap);
    EXPECT_EQ(CountOf(r.calls, "DrawPath 1"), 2) << ::testing::PrintToString(r.calls);
}

} // namespace
