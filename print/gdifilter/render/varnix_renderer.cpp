/*
 * Holds the settings and font table of a renderer and the image operations derived renderers
 * share. AnalyseContent sums up a bitmap's colours in one number, and the two mask packers turn
 * 8-bit rows into 1-bit rows. ScaleToDeviceResolution and CaptureDeviceRegion produce images for
 * output: both resample through TransformBitmap, convert through ConvertForColorSpace, and hand
 * back matrices that place the result. Failures come back as false, null or 0, and several are
 * logged too; exceptions from allocating pixels inside the two helpers are caught there.
 */
#include "print/gdifilter/render/varnix_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "print/gdifilter/render/pathpoints.h"
#include "print/gdifilter/render/renderdevice.h"

namespace gdirender {

// The log function is moved into m_log before the body runs, because the body logs from its first
// statement.
Varnix_Renderer::Varnix_Renderer(int platform, int renderWidth, int renderHeight, const char* name,
                                 int colorSpace, int resolutionX, int resolutionY, LogFn log)
    : m_log(std::move(log))
{
    Log("Varnix_Renderer constructor()....");
    char line[160];
    std::snprintf(line, sizeof line,
                  "Platform=%d, renderWidth=%d,renderHeight=%d, colorSpace=%d, resolution=%d",
                  platform, renderWidth, renderHeight, colorSpace, resolutionX);
    Log(line);
    m_platform = platform;
    m_renderWidth = renderWidth;
    m_renderHeight = renderHeight;
    // A std::string must not be built from a null pointer, so a null name becomes an empty one.
    m_name = name ? name : "";
    m_colorSpace = colorSpace;
    m_resolutionX = resolutionX;
    m_resolutionY = resolutionY;
    m_matrix = RMatrix{};
    m_fontDownloadTable = std::make_unique<FontDownloadTable>();
    (void)m_currentPclXlColorSpace;
}

Varnix_Renderer::~Varnix_Renderer() = default;

void Varnix_Renderer::SetRenderParam(int value)
{
    if (value != m_renderParam)
        m_renderParam = value;
}

// Returns the same shared entry for a name each time until the table is emptied.
std::shared_ptr<FontDownloadEntry> Varnix_Renderer::FindOrAddFont(const std::string& fontName)
{
    auto it = m_fontDownloadTable->find(fontName);
    if (it != m_fontDownloadTable->end())
        return it->second;
    // The number is the table's size before the insertion plus one: the first font gets 1, the
    // third gets 3. It stays unique only while entries are not removed singly; emptying the whole
    // table starts again at 1.
    auto entry = std::make_shared<FontDownloadEntry>(
        fontName.c_str(), static_cast<int>(m_fontDownloadTable->size()) + 1);
    m_fontDownloadTable->emplace(fontName, entry);
    return entry;
}

// Empties the table and also the glyph maps of its entries, so whoever still shares an entry sees
// its maps cleared. Null is ignored.
void Varnix_Renderer::ResetFontDownloadTable(FontDownloadTable* table)
{
    if (!table)
        return;
    for (auto it = table->begin(); it != table->end();) {
        // Hold the entry while its node goes, so a last reference in the table
        // does not free it under our feet.
        std::shared_ptr<FontDownloadEntry> keep = it->second;
        keep->glyphMap1.clear();
        keep->glyphMap2.clear();
        keep->glyphMap3.clear();
        it = table->erase(it);
    }
}

// Returns flags in the upper 32 bits and a colour as 0xAARRGGBB in the lower 32. Flag 1: all
// pixels gray; 2: a single colour other than white; 4: some alpha below 255; 8: all pixels
// transparent. An opaque red RGB bitmap gives 2 and 0xFFFF0000, an opaque black one gives 3 and
// 0xFF000000.
std::uint64_t Varnix_Renderer::AnalyseContent(const Varnix_Renderer* renderer,
                                              const RenderBitmap* bitmap)
{
    // Pixels are not loaded here: a bitmap whose buffer is shorter than stride times height gives
    // 0, which also keeps the loops below inside the buffer.
    if (!bitmap || bitmap->Bpp() < 24 ||
        bitmap->pixels.size() < std::size_t(bitmap->stride) * std::size_t(bitmap->height))
        return 0;
    const bool argb = bitmap->format == RenderBitmap::Format::Argb32;
    const int bytes = bitmap->Bpp() / 8;
    bool hasAlpha = false, single = true, allTransparent = argb, allGray = true;
    std::uint32_t colour = 0, reference = 0;
    bool haveReference = false;
    for (int y = 0; y < bitmap->height; ++y) {
        const std::uint8_t* p = bitmap->pixels.data() + std::size_t(y) * bitmap->stride;
        for (int x = 0; x < bitmap->width; ++x, p += bytes) {
            const std::uint8_t b = p[0], g = p[1], r = p[2];
            if (argb) {
                const std::uint8_t a = p[3];
                if (a != 255)
                    hasAlpha = true;
                // A partly transparent pixel rules out a single colour, while a fully transparent
                // one does not.
                if (a != 0 && a != 255)
                    single = false;
                if (a != 0)
                    allTransparent = false;
                // On a transparent pixel colour keeps the last opaque value, so the comparison
                // below passes and holes in a one-colour image do not count as a second colour.
                if (a == 255)
                    colour = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
            } else {
                colour = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
            }
            if (b != g || b != r)
                allGray = false;
            // Opaque colours have 0xFF in the top byte, even black, so 0 can only mean that no
            // opaque pixel has been met yet.
            if (single && colour != 0) {
                if (!haveReference) {
                    reference = colour;
                    haveReference = true;
                } else if (colour != reference) {
                    single = false;
                }
            }
        }
    }
    std::uint32_t flags = 0;
    if (allGray)
        flags |= 1;
    // The lower word is the image's only colour just when flag 2 is set; in a mixed image it is
    // merely the first opaque colour recorded.
    if (single) {
        if (reference == 0xFFFFFFFFu) {
            if (renderer)
                renderer->Log("white background");
        } else {
            flags |= 2;
        }
    }
    if (hasAlpha) {
        flags |= 4;
        if (allTransparent)
            flags |= 8;
    }
    return std::uint64_t(flags) << 32 | reference;
}

namespace {
// Packs 8-bit pixels into 1-bit rows, leftmost pixel in the highest bit. width is the source
// column to stop before, not a count, so a row yields width - firstCol bits and dstPitch must have
// room for them. With firstCol 3, column 12 gives k = 9: byte 1, bit 0x40. Nothing is checked
// here; the caller keeps rows and columns inside src.
template <typename Qualifies>
void PackMask(std::uint8_t* dst, int dstPitch, int width, int rows, const RenderBitmap& src,
              int firstCol, int firstRow, Qualifies qualifies)
{
    for (int i = 0; i < rows; ++i) {
        std::uint8_t* out = dst + std::size_t(i) * std::size_t(dstPitch);
        // Bits are only ever set below, so the row must start at zero; this clears the padding at
        // its end too.
        std::memset(out, 0, std::size_t(dstPitch));
        const std::uint8_t* in = src.pixels.data() + std::size_t(firstRow + i) * src.stride;
        for (int j = firstCol; j < width; ++j) {
            const int k = j - firstCol;
            if (qualifies(in[j]))
                out[k / 8] |= std::uint8_t(0x80u >> (k % 8));
        }
    }
}
} // namespace

// For sources where 0 means nothing is painted: values from 1 to 255 set the bit.
void Varnix_Renderer::PackMaskNonZero(std::uint8_t* dst, int dstPitch, int width, int rows,
                                      const RenderBitmap& src, int firstCol, int firstRow)
{
    PackMask(dst, dstPitch, width, rows, src, firstCol, firstRow,
             [](std::uint8_t v) { return v != 0; });
}

// For sources where 255 means nothing is painted: even 254 sets the bit.
void Varnix_Renderer::PackMaskNotWhite(std::uint8_t* dst, int dstPitch, int width, int rows,
                                       const RenderBitmap& src, int firstCol, int firstRow)
{
    PackMask(dst, dstPitch, width, rows, src, firstCol, firstRow,
             [](std::uint8_t v) { return v != 255; });
}

// ---- image operations the derived renderers share -----------------------------

namespace {

RMatrix Scaled(const RMatrix& m, float by) { return Concat(m, RMatrix{by, 0, 0, by, 0, 0}); }

// 268,435,456 pixels, which at four bytes each is 1 GiB.
constexpr std::uint64_t kMaxTransformedPixels = std::uint64_t(1) << 28;

} // namespace

// Draws the bitmap as the image of the unit square under m, into a new bitmap covering that
// image's bounding box. Each output pixel is carried back through the inverse matrix and takes the
// nearest source pixel, without smoothing. The format is kept; left and top receive the box's
// corner and, like the pixels, mean something only when true is returned.
bool Varnix_Renderer::TransformBitmap(RenderBitmap& bitmap, const RMatrix& m, RenderBitmap* out,
                                      int* left, int* top)
{
    if (!bitmap.Load() || bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.pixels.size() < std::size_t(bitmap.stride) * std::size_t(bitmap.height))
        return false;
    const fz_rect box = fz_transform_rect(fz_unit_rect, ToFz(m));
    const DeviceRect r = OuterRect(box);
    // The product is taken in 64 bits, as two large int sides could overflow before the
    // comparison.
    if (r.Width() <= 0 || r.Height() <= 0 ||
        std::uint64_t(r.Width()) * std::uint64_t(r.Height()) > kMaxTransformedPixels)
        return false;
    const int bpp = bitmap.Bpp() / 8;
    const fz_matrix inv = fz_invert_matrix(ToFz(m));
    try {
        out->width = r.Width();
        out->height = r.Height();
        out->format = bitmap.format;
        out->stride = r.Width() * bpp;
        out->load = nullptr;
        // Filled with 255, so that pixels of the box outside a turned or skewed image stay white;
        // with alpha they are also made transparent below.
        out->pixels.assign(std::size_t(out->stride) * std::size_t(out->height), 255);
    } catch (...) {
        return false;
    }
    const bool alpha = bitmap.format == RenderBitmap::Format::Argb32;
    for (int y = 0; y < out->height; ++y) {
        std::uint8_t* row = out->pixels.data() + std::size_t(y) * out->stride;
        for (int x = 0; x < out->width; ++x) {
            std::uint8_t* d = row + std::size_t(x) * bpp;
            // The pixel's centre is carried back, hence the half.
            const fz_point u =
                fz_transform_point_xy(float(r.left + x) + 0.5f, float(r.top + y) + 0.5f, inv);
            // The ranges are half open on opposite sides because y is flipped: the source's top
            // row lies at u.y = 1. With four rows, u.y = 1 reads row 0 and u.y = 0.25 reads row 3.
            if (u.x < 0 || u.x >= 1 || u.y <= 0 || u.y > 1) {
                if (alpha)
                    d[3] = 0;
                continue;
            }
            const int sx = std::min(bitmap.width - 1, int(u.x * float(bitmap.width)));
            // For a tiny u.y, 1 - u.y rounds to 1 and would give the row after the last; the
            // minimum holds it inside.
            const int sy = std::min(bitmap.height - 1, int((1 - u.y) * float(bitmap.height)));
            std::memcpy(d, bitmap.pixels.data() + std::size_t(sy) * bitmap.stride + sx * bpp,
                        std::size_t(bpp));
        }
    }
    *left = r.left;
    *top = r.top;
    return true;
}

// Converts in place: colour space 1 turns colour into 8-bit gray, 2 spreads 8-bit gray over three
// channels, and other pairs are left alone with true returned. The new pixels are built aside and
// moved in last, so a failed allocation returns false with the bitmap unchanged.
bool Varnix_Renderer::ConvertForColorSpace(RenderBitmap* b) const
{
    const int bpp = b->Bpp() / 8;
    try {
        if (m_colorSpace == 1 && bpp != 1) {
            // To gray, transparent pixels over white.
            std::vector<std::uint8_t> gray(std::size_t(b->width) * std::size_t(b->height));
            for (int y = 0; y < b->height; ++y)
                for (int x = 0; x < b->width; ++x) {
                    const std::uint8_t* p = b->pixels.data() + std::size_t(y) * b->stride + x * bpp;
                    // Pixels are stored blue first, so they are reordered to red, green, blue for
                    // the weights. Opaque red gives 30 * 255 / 100 = 76; with alpha 128 it is
                    // first blended to 255, 127, 127 and gives 165.
                    int c[3] = {p[2], p[1], p[0]};
                    if (bpp == 4)
                        for (int& v : c)
                            v = ((255 - p[3]) * 255 + v * p[3]) / 255;
                    gray[std::size_t(y) * b->width + x] =
                        std::uint8_t((30 * c[0] + 59 * c[1] + 11 * c[2]) / 100);
                }
            b->pixels = std::move(gray);
            b->stride = b->width;
            b->format = RenderBitmap::Format::Gray8;
        } else if (m_colorSpace == 2 && bpp == 1) {
            std::vector<std::uint8_t> rgb(std::size_t(b->width) * 3 * std::size_t(b->height));
            for (int y = 0; y < b->height; ++y)
                for (int x = 0; x < b->width; ++x)
                    std::fill_n(rgb.data() + (std::size_t(y) * b->width + x) * 3, 3,
                                b->pixels[std::size_t(y) * b->stride + x]);
            b->pixels = std::move(rgb);
            b->stride = b->width * 3;
            b->format = RenderBitmap::Format::Rgb24;
        }
    } catch (...) {
        return false;
    }
    return true;
}

// Resamples an image through the product of its matrices, at a scale that roughly keeps its pixel
// count, and converts it to the renderer's colour space. Returns null after logging when either
// step fails, and then out is not written.
std::shared_ptr<RenderBitmap>
Varnix_Renderer::ScaleToDeviceResolution(const Varnix_Renderer* r, RenderBitmap& bitmap,
                                         RMatrix imageMatrix, RMatrix objectToDevice,
                                         const RMatrix& third, RMatrix* out, int dpi)
{
    // Only a dpi below the renderer's resolution has an effect: 300 at 600 gives 0.5, while 600 or
    // more leaves the matrices as they are. An unset resolution counts as 1.
    const float f = r->m_resolutionX > 0 ? float(dpi) / float(r->m_resolutionX) : 1.0f;
    if (f > 0 && f < 1) {
        imageMatrix = Scaled(imageMatrix, f);
        objectToDevice = Scaled(objectToDevice, 1 / f);
    }
    RMatrix m = Concat(Concat(imageMatrix, objectToDevice), third);
    // Scaled so that the transformed image has about as many pixels as the
    // source.
    const float det = std::fabs(m.a * m.d - m.b * m.c);
    // The determinant is the area the unit square covers on the device. A 100 x 50 image drawn
    // over 200 x 100 gives sqrt(5000 / 20000) = 0.5, so the result is again about 100 x 50.
    const float s = det > 0 ? std::sqrt(float(bitmap.width) * float(bitmap.height) / det) : 0;
    auto result = std::make_shared<RenderBitmap>();
    int left = 0, top = 0;
    // Written as !(s > 0) so that NaN fails as well as the 0 set for a flat matrix; a tiny
    // determinant can still make s infinite.
    if (!(s > 0) || !std::isfinite(s) ||
        !TransformBitmap(bitmap, Scaled(m, s), result.get(), &left, &top)) {
        r->Log("convertBitmap is nullptr.");
        return nullptr;
    }
    // Converted after the transform, so that in gray the transparent surroundings of a turned
    // image come out white.
    if (!r->ConvertForColorSpace(result.get())) {
        r->Log("destBitmap generate fail........");
        return nullptr;
    }
    const DeviceRect placed{left, top, left + result->width, top + result->height};
    // Maps the unit square onto the resampled box with its top at y = 1, matching how
    // TransformBitmap reads its source. The box was measured at scale s, which 1 / s undoes.
    const RMatrix unit{float(placed.Width()), 0, 0, -float(placed.Height()), float(placed.left),
                       float(placed.bottom)};
    *out = Concat(Scaled(unit, 1 / s), r->m_matrix);
    return result;
}

// Reads back what the device holds under rect and reduces it when dpi is below the renderer's
// resolution. Returns null for a missing device, an empty region or a failed step; imageMatrix and
// out may already be written when a later step fails.
std::shared_ptr<RenderBitmap> Varnix_Renderer::CaptureDeviceRegion(const Varnix_Renderer* r,
                                                                   RenderDevice* device,
                                                                   const DeviceRect& rect,
                                                                   RMatrix* imageMatrix,
                                                                   RMatrix* out, int dpi)
{
    if (!device)
        return nullptr;
    // Cut to the device first; a rect wholly outside leaves no width or height and is refused
    // below.
    const DeviceRect cut{std::max(rect.left, 0), std::max(rect.top, 0),
                         std::min(rect.right, device->Width()),
                         std::min(rect.bottom, device->Height())};
    auto captured = std::make_shared<RenderBitmap>();
    if (cut.Width() <= 0 || cut.Height() <= 0) {
        r->Log("targetBitmap->Create(objRect.Width(), objRect.Height(), FXDIB_Format::kRgb) Fail.");
        return nullptr;
    }
    // On a page drawn in bands only the band's part can be read; the image
    // is placed over what was.
    DeviceRect read;
    if (!device->ReadPixels(cut, captured.get(), &read)) {
        r->Log("pDevice->GetDIBits(targetBitmap, rect.left, rect.top) Fail.");
        return nullptr;
    }
    *imageMatrix = UnitOnto(read);
    *out = RMatrix{};
    // One matrix shrinks by f and the other grows by 1 / f, so applied together they still cover
    // the area that was read.
    const float f = r->m_resolutionX > 0 ? float(dpi) / float(r->m_resolutionX) : 1.0f;
    if (f > 0 && f < 1) {
        *imageMatrix = Scaled(*imageMatrix, f);
        *out = Scaled(*out, 1 / f);
    }
    if (f > 0 && f < 1) {
        // Down to the target resolution.
        const int w = std::max(1, int(float(captured->width) * f));
        // At least one pixel: a single row at f = 0.5 would otherwise round down to 0 and
        // TransformBitmap would refuse it.
        const int h = std::max(1, int(float(captured->height) * f));
        auto down = std::make_shared<RenderBitmap>();
        int left = 0, top = 0;
        // This matrix puts the image upright with its corner at the origin, so left and top are
        // not needed afterwards.
        if (!TransformBitmap(*captured, RMatrix{float(w), 0, 0, -float(h), 0, float(h)}, down.get(),
                             &left, &top)) {
            r->Log("convertBitmap is nullptr.");
            return nullptr;
        }
        captured = down;
    }
    // Only gray output is converted here. An 8-bit capture in colour space 2 stays 8-bit, unlike
    // in ScaleToDeviceResolution.
    if (r->m_colorSpace == 1 && !r->ConvertForColorSpace(captured.get()))
        return nullptr;
    return captured;
}

} // namespace gdirender
