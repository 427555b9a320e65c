/*
 * Drives the PCL XL renderer with paths, clips, text and images and checks the byte stream that
 * comes out. A sink appends the bytes to the fixture's buffer; the tokenizer turns them back into
 * operators, whose order, attributes and data are compared with expected values. The renderer
 * remembers the state it has sent, so the calls within a test build on each other and changing
 * their order changes the expected operators. Emptying the buffer between calls separates their
 * output but leaves that memory alone; a fresh memory takes a new renderer.
 */
#include "print/gdifilter/render/pclxl/pclxlrenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "print/gdifilter/render/pclxl/pclxltokenizer.h"

using namespace gdirender;
using pclxl::test::Sequence;
using pclxl::test::XlOperator;

namespace {

// Deleter that lets a unique_ptr own the library context.
struct CtxDrop
{
    void operator()(fz_context* c) const noexcept { fz_drop_context(c); }
};

// A renderer at 600 dpi whose PCL XL stream is collected, with the library
// objects the tests draw.
class PclXlRendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The context has to exist before the renderer, which keeps the raw pointer. If creation
        // fails, the assertion ends SetUp and the test body is skipped; TearDown then finds no
        // paths and no font to drop.
        ctx.reset(fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT));
        ASSERT_TRUE(ctx);
        renderer = MakeRenderer(1);
    }
    void TearDown() override
    {
        // The renderer goes first because it borrows the context. Paths and font follow while the
        // context is still alive; the context itself is released later, by its own member's
        // destructor.
        renderer.reset();
        for (fz_path* p : paths)
            fz_drop_path(ctx.get(), p);
        if (font)
            fz_drop_font(ctx.get(), font);
    }

    // colorSpace 1 gives a gray renderer, 2 a colour one. The page of 4960 x 7016 pixels is A4 at
    // 600 dpi. A renderer made here starts with no remembered state, so its first path sends the
    // full set of attributes again.
    std::unique_ptr<Varnix_PCLXLRenderer> MakeRenderer(int colorSpace)
    {
        // The lambda captures the fixture and ignores the user pointer, hence the null. Appending
        // keeps the stream whole however many pieces it arrives in.
        pclxl::PclXlOutputSink sink{[this](const std::uint8_t* b, std::size_t n, void*) {
                                        bytes.insert(bytes.end(), b, b + n);
                                    },
                                    nullptr};
        return std::make_unique<Varnix_PCLXLRenderer>(
            ctx.get(), 2, 4960, 7016, "", colorSpace, 600, 600, sink,
            [this](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    }

    // A polygon (closed when close is set), owned by the fixture.
    const fz_path* Poly(const std::vector<fz_point>& pts, bool close = true)
    {
        fz_context* c = ctx.get();
        fz_path* path = nullptr;
        fz_try(c) {
            path = fz_new_path(c);
            // The first point is read without a check, so pts must not be empty.
            fz_moveto(c, path, pts[0].x, pts[0].y);
            for (std::size_t i = 1; i < pts.size(); ++i)
                fz_lineto(c, path, pts[i].x, pts[i].y);
            if (close)
                fz_closepath(c, path);
        }
        fz_catch(c) {
            ADD_FAILURE() << "cannot build a path";
        }
        // The fixture keeps the pointer until TearDown, so a test can pass the result straight
        // into a call and must not drop it itself.
        paths.push_back(path);
        return path;
    }
    // An open path of one Bezier segment and one line, which makes both segment operators appear
    // without a CloseSubPath.
    const fz_path* Curve()
    {
        fz_context* c = ctx.get();
        fz_path* path = nullptr;
        fz_try(c) {
            path = fz_new_path(c);
            fz_moveto(c, path, 10, 10);
            fz_curveto(c, path, 20, 0, 30, 0, 40, 10);
            fz_lineto(c, path, 40, 40);
        }
        fz_catch(c) {
            ADD_FAILURE() << "cannot build a path";
        }
        paths.push_back(path);
        return path;
    }
    // A path of n points: a move and n - 1 lines round a circle.
    const fz_path* Points(int n)
    {
        std::vector<fz_point> pts;
        // Steps of 0.01 radian take 1500 points about 2.4 times round the circle. The overlap does
        // not matter, since the tests that use this depend on the number of points.
        for (int i = 0; i < n; ++i)
            pts.push_back(
                fz_make_point(100 + 50 * std::cos(i * 0.01f), 100 + 50 * std::sin(i * 0.01f)));
        // Left open so that no closing element is added to the n points.
        return Poly(pts, false);
    }
    // Loaded on first use and shared by later calls in the same test, so the glyph indices and the
    // run refer to one font object.
    fz_font* Helvetica()
    {
        if (!font) {
            fz_context* c = ctx.get();
            fz_try(c) {
                font = fz_new_base14_font(c, "Helvetica");
            }
            fz_catch(c) {
                ADD_FAILURE() << "no base-14 font";
            }
        }
        return font;
    }

    // Parses the whole buffer without emptying it. Bytes that do not parse fail the test, but
    // execution goes on with whatever operators were read.
    std::vector<XlOperator> Ops() const
    {
        std::vector<XlOperator> ops;
        std::string err;
        EXPECT_TRUE(pclxl::test::Tokenize(bytes, &ops, &err)) << err;
        return ops;
    }
    // Use this between drawing steps: the next result then holds just what the following calls
    // sent.
    std::vector<XlOperator> TakeOps()
    {
        auto ops = Ops();
        bytes.clear();
        return ops;
    }

    // Declared first and so destroyed last, after everything that was made with it.
    std::unique_ptr<fz_context, CtxDrop> ctx;
    std::vector<fz_path*> paths;
    fz_font* font = nullptr;
    // Declared before the renderer, so the sink's target outlives the renderer that writes to it.
    std::vector<std::uint8_t> bytes;
    std::vector<std::string> log;
    std::unique_ptr<Varnix_PCLXLRenderer> renderer;
};

// Alpha is the top byte, so these are opaque. The tests pass a colour of 0, whose alpha is zero,
// for a fill or stroke that is not wanted.
const std::uint32_t kBlack = 0xFF000000, kRed = 0xFFFF0000;
// The first number selects the fill rule: 2 is nonzero winding, 1 is the even-odd rule used for
// the second clip below. Strokes pass a default FillOptions, and no SetFillMode is expected for
// them.
const FillOptions kWinding{2, 0};

} // namespace

TEST_F(PclXlRendererTest, PageWithPathsClipTextAndImage)
{
    renderer->BeginDocument();
    renderer->StartPage();
    // Four corners and a return to the start, all sides parallel to the axes: this shape is
    // expected as one RectanglePath instead of a cursor and lines.
    renderer->OutputClipPath(nullptr, Poly({{0, 0}, {500, 0}, {500, 400}, {0, 400}, {0, 0}}),
                             nullptr, kWinding, false);
    // Slanted sides keep this a polygon. The change from winding to even-odd is why SetClipMode is
    // expected a second time.
    renderer->OutputClipPath(nullptr, Poly({{10, 10}, {300, 20}, {200, 300}}), nullptr,
                             FillOptions{1, 0}, true);
    renderer->OutputPath(nullptr, Poly({{10, 10}, {100, 10}, {50, 80}}), nullptr, nullptr, kBlack,
                         0, 240, kWinding);
    fz_stroke_state stroke{};
    stroke.linewidth = 2.5f;
    stroke.start_cap = FZ_LINECAP_ROUND;
    stroke.linejoin = FZ_LINEJOIN_BEVEL;
    // The triangle left a black brush in force. A null brush has to replace it, or PaintPath would
    // fill the curve as well as stroke it. ROP, dash and colour space are unchanged and stay out
    // of the stream.
    renderer->OutputPath(nullptr, Curve(), nullptr, &stroke, 0, kBlack, 240, FillOptions{});
    const TextGlyph glyphs[] = {{fz_encode_character(ctx.get(), Helvetica(), 'H'), 100, 200},
                                {fz_encode_character(ctx.get(), Helvetica(), 'i'), 160, 200}};
    GlyphRun run;
    // The run refers to the array without owning it, so the array must live until the drawing call
    // returns.
    run.glyphs = glyphs;
    run.count = 2;
    run.font = Helvetica();
    // An em of 100 device units. The negative fourth value flips glyph space, where y grows
    // upwards, into the page, where y grows downwards.
    run.charMatrix = RMatrix{100, 0, 0, -100, 0, 0};
    // The curve left a null brush and a black pen, so both sources are expected again before the
    // text is painted.
    renderer->OutputNormalText(nullptr, run, RMatrix{}, kBlack, 0, "Helvetica");
    auto image = std::make_shared<RenderBitmap>();
    image->width = 3;
    image->height = 2;
    image->stride = 3;
    // Two rows of three gray bytes with no padding, as stride equals width; the padding checked
    // further down is therefore added by the renderer.
    image->pixels = {0, 128, 255, 255, 128, 0};
    // The unit square becomes x 0 to 30 and y 0 to -20, then moves by (600, 700). The box runs
    // from (600, 680) to (630, 700), which gives the cursor and the 30 x 20 destination size.
    renderer->DrawBitmap(nullptr, image, RMatrix{30, 0, 0, -20, 0, 0},
                         RMatrix{1, 0, 0, 1, 600, 700}, RMatrix{}, 600);
    renderer->EndPage();
    renderer->EndDocument();

    const auto ops = Ops();
    std::string err;
    EXPECT_TRUE(pclxl::test::Validate(ops, &err)) << err;
    // The comparison is exact, so a repeated attribute fails just like a missing one. SetLineDash
    // and SetColorSpace, for instance, may occur once in the whole page.
    EXPECT_EQ(Sequence(ops),
              // session and page
              "BeginSession OpenDataSource BeginPage "
              // a rectangle clip, then an even-odd polygon intersected with it
              "SetClipMode NewPath RectanglePath SetClipReplace "
              "SetClipMode NewPath SetCursor LinePath CloseSubPath SetClipIntersect "
              // a filled triangle, then a stroked curve (null brush, own pen)
              "SetROP SetFillMode SetLineDash SetColorSpace SetBrushSource "
              "NewPath SetCursor LinePath CloseSubPath PaintPath "
              "SetBrushSource SetPenSource SetPenWidth SetLineCap SetLineJoin "
              "NewPath SetCursor BezierPath LinePath PaintPath "
              // a font, two characters, one text run
              "BeginFontHeader ReadFontHeader ReadFontHeader EndFontHeader "
              "BeginChar ReadChar EndChar SetPenSource SetBrushSource SetROP SetFont "
              "BeginChar ReadChar EndChar SetCursor Text "
              // the image at its device box
              "SetROP SetCursor BeginImage ReadImage EndImage "
              "EndPage CloseDataSource EndSession");
    // The text run: two codes, the second 60 device pixels on.
    const XlOperator& text =
        *std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0xA8; });
    // Character codes start at 1 and follow the order of download within the font.
    EXPECT_EQ(text.Attr(pclxl::kTextData)->numbers, (std::vector<double>{1, 2}));
    // The spacing is 160 - 100 = 60; the last glyph has no successor, so its entry is 0.
    EXPECT_EQ(text.Attr(pclxl::kXSpacingData)->numbers, (std::vector<double>{60, 0}));
    // The image: 3 x 2 source, rows padded to 4 bytes, placed at (600, 680).
    const XlOperator& begin =
        *std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0xB0; });
    EXPECT_EQ(begin.Number(pclxl::kSourceWidth), 3);
    EXPECT_EQ(begin.Number(pclxl::kDestinationSize, 0), 30);
    EXPECT_EQ(begin.Number(pclxl::kDestinationSize, 1), 20);
    const XlOperator& read =
        *std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0xB1; });
    // Three bytes per row are filled up with one zero to reach a multiple of four.
    EXPECT_EQ(read.data, (std::vector<std::uint8_t>{0, 128, 255, 0, 255, 128, 0, 0}));
    // Paths and text set the cursor too; searching from the end finds the one that belongs to the
    // image.
    const auto cursor =
        std::find_if(ops.rbegin(), ops.rend(), [](const XlOperator& o) { return o.code == 0x6B; });
    EXPECT_EQ(cursor->Number(pclxl::kPoint, 0), 600);
    EXPECT_EQ(cursor->Number(pclxl::kPoint, 1), 680);
}

TEST_F(PclXlRendererTest, SecondIdenticalPathRepeatsNoCachedAttribute)
{
    const fz_path* p = Poly({{10, 10}, {100, 10}, {50, 80}});
    renderer->OutputPath(nullptr, p, nullptr, nullptr, kRed, 0, 240, kWinding);
    EXPECT_EQ(Sequence(TakeOps()), "SetROP SetFillMode SetLineDash SetColorSpace SetBrushSource "
                                   "NewPath SetCursor LinePath CloseSubPath PaintPath");
    // Geometry is not remembered: the path is sent again in full, and only the attributes before
    // NewPath disappear.
    renderer->OutputPath(nullptr, p, nullptr, nullptr, kRed, 0, 240, kWinding);
    EXPECT_EQ(Sequence(TakeOps()), "NewPath SetCursor LinePath CloseSubPath PaintPath");
    // A new colour sends the colour alone; a new ROP the ROP alone.
    renderer->OutputPath(nullptr, p, nullptr, nullptr, kBlack, 0, 240, kWinding);
    EXPECT_EQ(Sequence(TakeOps()),
              "SetBrushSource NewPath SetCursor LinePath CloseSubPath PaintPath");
    renderer->OutputPath(nullptr, p, nullptr, nullptr, kBlack, 0, 252, kWinding);
    EXPECT_EQ(Sequence(TakeOps()), "SetROP NewPath SetCursor LinePath CloseSubPath PaintPath");
}

TEST_F(PclXlRendererTest, ColourModeIsRgbOnlyForColoursWhoseChannelsDiffer)
{
    renderer = MakeRenderer(2);
    const fz_path* p = Poly({{10, 10}, {100, 10}, {50, 80}});
    // Equal channels go out as a gray level even from a colour renderer: 0x80 is expected as 128
    // in colour space 1.
    renderer->OutputPath(nullptr, p, nullptr, nullptr, 0xFF808080, 0, 240, kWinding);
    auto ops = TakeOps();
    const auto space =
        std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0x6A; });
    ASSERT_NE(space, ops.end());
    EXPECT_EQ(space->Number(pclxl::kColorSpace), 1);
    // This relies on the brush operator following SetColorSpace directly.
    EXPECT_EQ(std::next(space)->Number(pclxl::kGrayLevel), 128);
    // ROP, fill mode and dash are already in force, so the switch of colour space comes first and
    // the brush, expressed in the new space, second.
    renderer->OutputPath(nullptr, p, nullptr, nullptr, 0xFF204080, 0, 240, kWinding);
    ops = TakeOps();
    ASSERT_EQ(ops[0].code, 0x6A);
    EXPECT_EQ(ops[0].Number(pclxl::kColorSpace), 2);
    EXPECT_EQ(ops[1].Attr(pclxl::kRGBColor)->numbers, (std::vector<double>{0x20, 0x40, 0x80}));
    // Gray level (R 30 + G 59 + B 11) / 100 in gray mode.
    renderer = MakeRenderer(1);
    renderer->OutputPath(nullptr, p, nullptr, nullptr, 0xFF204080, 0, 240, kWinding);
    ops = TakeOps();
    const auto brush =
        std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0x63; });
    // Worked out: 32 * 30 + 64 * 59 + 128 * 11 = 6144, and integer division by 100 gives 61.
    EXPECT_EQ(brush->Number(pclxl::kGrayLevel), (0x20 * 30 + 0x40 * 59 + 0x80 * 11) / 100);
}

TEST_F(PclXlRendererTest, ClipOf1500PointsIsAVectorAnd1501GoesToRaster)
{
    // The initial move counts as a point, so this path is one short of kClipOverPoints.
    renderer->OutputClipPath(nullptr, Points(1500), nullptr, kWinding, false);
    auto ops = TakeOps();
    ASSERT_FALSE(ops.empty());
    EXPECT_EQ(ops.back().code, 0x62);
    EXPECT_FALSE(renderer->m_bNeedClipOver);
    EXPECT_TRUE(renderer->ClipSet());

    renderer->OutputClipPath(nullptr, Points(1501), nullptr, kWinding, true);
    // The choice of raster falls before any output, so not even a SetClipMode may have gone out.
    EXPECT_TRUE(bytes.empty());
    EXPECT_TRUE(renderer->m_bNeedClipOver);
    // While the clip is owed as raster, paths and clips send nothing.
    renderer->OutputPath(nullptr, Points(3), nullptr, nullptr, kBlack, 0, 240, kWinding);
    EXPECT_TRUE(bytes.empty());
    // Without a device the raster cannot be made: one log line, flag cleared.
    renderer->OutputClipOver();
    // The flag has to be cleared even though no raster was made; otherwise later paths would go on
    // being suppressed.
    EXPECT_FALSE(renderer->m_bNeedClipOver);
    EXPECT_EQ(log.back(), "m_bNeedClipOver is true, but m_pDevice in pclxlrenderer is null!");
}

TEST_F(PclXlRendererTest, PendingControlPointsAreFlushedAtAMove)
{
    using T = PathPoint::Type;
    // A Bezier segment needs three points. The first subpath leaves two pending at the next move
    // and the second leaves one, while the third has two lines and a complete segment.
    const std::vector<PathPoint> pts = {
        {0, 0, T::Move},     {10, 0, T::Bezier},  {20, 5, T::Bezier}, {30, 30, T::Move},
        {40, 30, T::Bezier}, {50, 50, T::Move},   {60, 60, T::Line},  {70, 70, T::Line},
        {80, 80, T::Bezier}, {90, 90, T::Bezier}, {99, 99, T::Bezier}};
    renderer->OutputPathPoints(pts, 1, nullptr, 0, kBlack, 240, FillOptions{});
    const auto ops = TakeOps();
    EXPECT_EQ(Sequence(ops),
              "SetROP SetLineDash SetColorSpace SetPenSource NewPath "
              "SetCursor BezierPath SetCursor LinePath SetCursor LinePath BezierPath "
              "PaintPath");
    // Two control points: one segment p, p, q.
    EXPECT_EQ(ops[6].data, (std::vector<std::uint8_t>{10, 0, 0, 0, 10, 0, 0, 0, 20, 0, 5, 0}));
    // One control point: a one-point line.
    EXPECT_EQ(ops[8].Number(pclxl::kNumberOfPoints), 1);
    EXPECT_EQ(ops[10].Number(pclxl::kNumberOfPoints), 2);
}

TEST_F(PclXlRendererTest, DashedStrokeSendsPenAndDashAndLaterRestoresSolid)
{
    fz_stroke_state stroke{};
    stroke.linewidth = 0.5f;
    stroke.dash_len = 2;
    stroke.dash_list[0] = 3;
    stroke.dash_list[1] = 1.2f;
    const fz_path* p = Poly({{0, 0}, {100, 0}}, false);
    // Doubling turns the width 0.5 into 1 and the dashes 3 and 1.2 into 6 and 2.4. The expected 3
    // for the latter shows rounding up, not to the nearest value.
    const RMatrix twice{2, 0, 0, 2, 0, 0};
    renderer->OutputPath(nullptr, p, &twice, &stroke, 0, kBlack, 240, FillOptions{});
    auto ops = TakeOps();
    const auto width =
        std::find_if(ops.begin(), ops.end(), [](const XlOperator& o) { return o.code == 0x7A; });
    EXPECT_EQ(width->Number(pclxl::kPenWidth), 1);
    // The last SetLineDash is the one in force when the path is painted.
    const auto dash =
        std::find_if(ops.rbegin(), ops.rend(), [](const XlOperator& o) { return o.code == 0x70; });
    EXPECT_EQ(dash->Attr(pclxl::kLineDashStyle)->numbers, (std::vector<double>{6, 3}));
    // Without a stroke state the line is solid. The earlier dash would otherwise carry over, so
    // the reset has to come before the path.
    renderer->OutputPath(nullptr, p, nullptr, nullptr, 0, kBlack, 240, FillOptions{});
    ops = TakeOps();
    ASSERT_EQ(ops[0].code, 0x70);
    EXPECT_NE(ops[0].Attr(pclxl::kSolidLine), nullptr);
}

TEST_F(PclXlRendererTest, GlyphsAreDownloadedOncePerFontAndMatrix)
{
    const int h = fz_encode_character(ctx.get(), Helvetica(), 'H');
    // One glyph three times: the second is too far along the same baseline, and the third is on
    // another baseline.
    const TextGlyph glyphs[] = {{h, 100, 200}, {h, 400, 200}, {h, 100, 900}};
    GlyphRun run;
    run.glyphs = glyphs;
    run.count = 3;
    run.font = Helvetica();
    run.charMatrix = RMatrix{50, 0, 0, -50, 0, 0};
    renderer->OutputNormalText(nullptr, run, RMatrix{}, kBlack, 0, "Helvetica");
    auto ops = TakeOps();
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](auto& o) { return o.code == 0x52; }), 1);
    // 300 pixels apart: no shared spacing byte, so three text operators.
    EXPECT_EQ(std::count_if(ops.begin(), ops.end(), [](auto& o) { return o.code == 0xA8; }), 3);
    // Same font again: nothing downloaded, no SetFont.
    renderer->OutputNormalText(nullptr, run, RMatrix{}, kBlack, 0, "Helvetica");
    EXPECT_EQ(Sequence(TakeOps()), "SetCursor Text SetCursor Text SetCursor Text");
    // Another size: a new character in the same font.
    run.charMatrix = RMatrix{20, 0, 0, -20, 0, 0};
    // The glyph's matrix is part of its key, so size 20 needs its own bitmap although the index is
    // the same. The font entry is reused, which is why no font header or SetFont appears.
    run.count = 1;
    renderer->OutputNormalText(nullptr, run, RMatrix{}, kBlack, 0, "Helvetica");
    EXPECT_EQ(Sequence(TakeOps()), "BeginChar ReadChar EndChar SetCursor Text");
    // Half-transparent text is captured; without a device nothing goes out.
    renderer->OutputNormalText(nullptr, run, RMatrix{}, 0x80000000, 0, "Helvetica");
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(log.back(), "Image 10(Text):");
}

TEST_F(PclXlRendererTest, GlyphKeyText)
{
    // The high byte 12 comes first, then the low byte ab, in lower-case hex. The doubled backslash
    // makes the expected text begin with a literal backslash.
    EXPECT_EQ(Varnix_PCLXLRenderer::GlyphKeyText(0x12AB), "\\u12ab");
}
