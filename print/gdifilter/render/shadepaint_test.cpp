#include "print/gdifilter/render/shadepaint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "print/gdifilter/render/testpdf.h"

extern "C" void __real_fz_paint_shade(fz_context* ctx, fz_shade* shade, fz_colorspace* colorspace,
                                      fz_matrix ctm, fz_pixmap* dest, fz_color_params params,
                                      fz_irect bbox, const fz_overprint* eop,
                                      fz_shade_color_cache** cache);

namespace gdirender {
namespace {

// Shadings of every kind that carries a function value, as a document
// writes them: axial and radial, extended or not, in gray, RGB, CMYK and
// Lab, and two meshes (free-form triangles, a Coons patch).
const char* const kShadings[] = {
    "<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 595 842] /Extend [true true]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0.9 0.2] /C1 [0.1 0.2 0.8] /N 1 >> >>",
    "<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [100 700 400 650] /Extend [false true]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [0.1] /C1 [0.95] /N 2.2 >> >>",
    "<< /ShadingType 2 /ColorSpace /DeviceCMYK /Coords [50 50 60 600]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0.2 0.9 0] /C1 [0.7 0 0 0.1] /N 1 >> >>",
    "<< /ShadingType 3 /ColorSpace /DeviceGray /Coords [300 400 10 300 400 300]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> >>",
    "<< /ShadingType 3 /ColorSpace /DeviceRGB /Coords [200 300 150 260 420 20]"
    " /Extend [true true]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [0.9 0.1 0.1] /C1 [0 0.4 1] /N 1 >> >>",
    "<< /ShadingType 3 /ColorSpace [/Lab << /WhitePoint [0.9505 1 1.089] >>]"
    " /Coords [250 250 0 320 380 240] /Extend [true false]"
    " /Function << /FunctionType 2 /Domain [0 1] /C0 [90 -40 60] /C1 [30 50 -20] /N 1 >> >>",
};

// Vertices of a free-form mesh (flag, x, y, t; coordinates 0..255 map onto
// 0..600 points) and one Coons patch (flag, twelve points, four values).
std::string MeshData(bool patch)
{
    const int triangles[] = {0, 10,  10,  0,  0, 250, 20,  128, 0, 120, 240, 255,
                             1, 200, 250, 60, 2, 30,  180, 200, 1, 5,   120, 30};
    const int coons[] = {0,   10,  10,  10, 90,  10, 170, 10, 250, 90, 250, 170, 250, 250, 250,
                         250, 170, 250, 90, 250, 10, 170, 10, 90,  10, 0,   60,  200, 255};
    std::string data;
    if (patch)
        for (int v : coons)
            data += static_cast<char>(v);
    else
        for (int v : triangles)
            data += static_cast<char>(v);
    return data;
}

std::vector<std::string> Objects()
{
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>",
                                        "<< /Type /Pages /Kids [] /Count 0 >>"};
    for (const char* s : kShadings)
        objects.emplace_back(s);
    objects.push_back(testpdf::Stream(
        MeshData(false), "/ShadingType 4 /ColorSpace /DeviceRGB /BitsPerCoordinate 8"
                         " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 600 0 600 0 1]"
                         " /Function << /FunctionType 2 /Domain [0 1] /C0 [0 0 1] /C1 [1 1 0]"
                         " /N 1 >>"));
    objects.push_back(testpdf::Stream(
        MeshData(true), "/ShadingType 6 /ColorSpace /DeviceGray /BitsPerCoordinate 8"
                        " /BitsPerComponent 8 /BitsPerFlag 8 /Decode [0 600 0 600 0 1]"
                        " /Function << /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>"));
    return objects;
}

fz_shade* LoadShade(fz_context* ctx, pdf_document* doc, int num)
{
    fz_shade* shade = nullptr;
    pdf_obj* obj = nullptr;
    fz_var(shade);
    fz_var(obj);
    fz_try(ctx) {
        obj = pdf_new_indirect(ctx, doc, num, 0);
        shade = pdf_load_shading(ctx, doc, obj);
    }
    fz_always(ctx) {
        pdf_drop_obj(ctx, obj);
    }
    fz_catch(ctx) {
        return nullptr;
    }
    return shade;
}

pdf_document* OpenDoc(fz_context* ctx, const std::vector<std::uint8_t>& pdf)
{
    fz_stream* stm = nullptr;
    pdf_document* doc = nullptr;
    fz_var(stm);
    fz_var(doc);
    fz_try(ctx) {
        stm = fz_open_memory(ctx, pdf.data(), pdf.size());
        doc = pdf_open_document_with_stream(ctx, stm);
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        return nullptr;
    }
    return doc;
}

// One painter on a target filled with noise: the library's, or ours (false
// when ours declined).
bool Paint(fz_context* ctx, bool library, fz_shade* shade, fz_matrix ctm, fz_pixmap* pix,
           fz_irect bbox)
{
    bool painted = true;
    fz_var(painted);
    fz_try(ctx) {
        if (library)
            __real_fz_paint_shade(ctx, shade, nullptr, ctm, pix, fz_default_color_params, bbox,
                                  nullptr, nullptr);
        else
            painted = PaintShadeDirect(ctx, shade, nullptr, ctm, pix, fz_default_color_params, bbox,
                                       nullptr);
    }
    fz_catch(ctx) {
        painted = false;
    }
    return painted;
}

class ShadePaint : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
        ASSERT_NE(ctx, nullptr);
        pdf = testpdf::Build(Objects());
        doc = OpenDoc(ctx, pdf);
        ASSERT_NE(doc, nullptr);
        for (int num = 3; num < 3 + int(std::size(kShadings)) + 2; ++num) {
            fz_shade* shade = LoadShade(ctx, doc, num);
            ASSERT_NE(shade, nullptr) << "object " << num;
            shades.push_back(shade);
        }
    }
    void TearDown() override
    {
        for (fz_shade* s : shades)
            fz_drop_shade(ctx, s);
        pdf_drop_document(ctx, doc);
        fz_drop_context(ctx);
    }

    fz_context* ctx = nullptr;
    std::vector<std::uint8_t> pdf; // read by doc
    pdf_document* doc = nullptr;
    std::vector<fz_shade*> shades;
};

// Every shading, on targets of each kind the draw device paints into (gray
// or RGB or CMYK, with or without alpha, placed off the origin), through
// page transforms at 600 dpi (upright, a quarter turn, skewed), in bands of
// the page and in small boxes: the bytes the library paints, every pixel
// outside the shading left as it was.
TEST_F(ShadePaint, PaintsTheLibrarysBytes)
{
    struct Target
    {
        fz_colorspace* cs;
        int alpha;
    };
    const Target targets[] = {{fz_device_rgb(ctx), 0},
                              {fz_device_rgb(ctx), 1},
                              {fz_device_gray(ctx), 0},
                              {fz_device_gray(ctx), 1},
                              {fz_device_cmyk(ctx), 0}};
    const float s = 600.0f / 72;
    const fz_matrix ctms[] = {
        {s, 0, 0, -s, 0, 842 * s},
        {0, s, s, 0, 0, 0},
        {s * 0.9f, s * 0.3f, -s * 0.25f, -s * 0.95f, 400, 7000},
    };
    const int width = 4961, height = 7016;
    std::mt19937 rng(50);
    int compared = 0;
    for (std::size_t si = 0; si < shades.size(); ++si) {
        for (const Target& target : targets) {
            for (const fz_matrix& ctm : ctms) {
                std::vector<fz_irect> boxes;
                // Bands of 128 rows the page is drawn in, a tall one, and
                // random boxes.
                for (int y : {896, 6912})
                    boxes.push_back({0, y, width, std::min(height, y + 128)});
                boxes.push_back({0, 2048, width, 2560});
                for (int i = 0; i < 2; ++i) {
                    const int x0 = int(rng() % 4000), y0 = int(rng() % 6500);
                    boxes.push_back({x0, y0, x0 + 1 + int(rng() % 900), y0 + 1 + int(rng() % 500)});
                }
                for (const fz_irect& box : boxes) {
                    // The target a little larger than the box and off the origin.
                    const fz_irect area = {box.x0 - 3, box.y0 - 2, box.x1 + 5, box.y1 + 1};
                    fz_pixmap* ref =
                        fz_new_pixmap_with_bbox(ctx, target.cs, area, nullptr, target.alpha);
                    fz_pixmap* ours =
                        fz_new_pixmap_with_bbox(ctx, target.cs, area, nullptr, target.alpha);
                    const std::size_t bytes = std::size_t(ref->stride) * std::size_t(ref->h);
                    const std::uint32_t seed = rng();
                    for (std::size_t i = 0; i < bytes; ++i)
                        ref->samples[i] =
                            static_cast<unsigned char>((i * 2654435761u + seed) >> 13);
                    std::memcpy(ours->samples, ref->samples, bytes);
                    ASSERT_TRUE(Paint(ctx, true, shades[si], ctm, ref, box));
                    ASSERT_TRUE(Paint(ctx, false, shades[si], ctm, ours, box))
                        << "shading " << si << " declined";
                    EXPECT_EQ(std::memcmp(ref->samples, ours->samples, bytes), 0)
                        << "shading " << si << ", n " << ref->n << ", box " << box.x0 << ","
                        << box.y0 << " " << box.x1 << "," << box.y1;
                    fz_drop_pixmap(ctx, ref);
                    fz_drop_pixmap(ctx, ours);
                    ++compared;
                }
            }
        }
    }
    EXPECT_EQ(compared, int(shades.size()) * 5 * 3 * 5);
}

// What the one-pass painter does not paint goes to the library untouched:
// a shading whose colour is not a function value, overprint, a box the
// target does not hold.
TEST_F(ShadePaint, DeclinesWhatItCannotPaintTheSame)
{
    fz_pixmap* pix =
        fz_new_pixmap_with_bbox(ctx, fz_device_rgb(ctx), fz_irect{0, 0, 64, 64}, nullptr, 0);
    fz_clear_pixmap_with_value(ctx, pix, 7);
    const fz_irect inside = {0, 0, 64, 64}, beyond = {0, 0, 65, 64};
    fz_shade* shade = shades[0];
    EXPECT_FALSE(PaintShadeDirect(ctx, shade, nullptr, fz_identity, pix, fz_default_color_params,
                                  beyond, nullptr));
    const int anything = 0; // the painter only tests the overprint for null
    EXPECT_FALSE(PaintShadeDirect(ctx, shade, nullptr, fz_identity, pix, fz_default_color_params,
                                  inside, reinterpret_cast<const fz_overprint*>(&anything)));
    shade->use_function = 0;
    EXPECT_FALSE(PaintShadeDirect(ctx, shade, nullptr, fz_identity, pix, fz_default_color_params,
                                  inside, nullptr));
    shade->use_function = 1;
    for (int i = 0; i < 64 * 64 * 3; ++i)
        ASSERT_EQ(pix->samples[i], 7);
    EXPECT_TRUE(PaintShadeDirect(ctx, shade, nullptr, fz_identity, pix, fz_default_color_params,
                                 inside, nullptr));
    fz_drop_pixmap(ctx, pix);
}

} // namespace
} // namespace gdirender
