#include "print/gdifilter/render/varnix_renderer.h"

#include <cstdio>
#include <cstring>

namespace gdirender {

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

std::shared_ptr<FontDownloadEntry> Varnix_Renderer::FindOrAddFont(const std::string& fontName)
{
    auto it = m_fontDownloadTable->find(fontName);
    if (it != m_fontDownloadTable->end())
        return it->second;
    auto entry = std::make_shared<FontDownloadEntry>(
        fontName.c_str(), static_cast<int>(m_fontDownloadTable->size()) + 1);
    m_fontDownloadTable->emplace(fontName, entry);
    return entry;
}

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

std::uint64_t Varnix_Renderer::AnalyseContent(const Varnix_Renderer* renderer,
                                              const RenderBitmap* bitmap)
{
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
                if (a != 0 && a != 255)
                    single = false;
                if (a != 0)
                    allTransparent = false;
                if (a == 255)
                    colour = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
            } else {
                colour = 0xFF000000u | std::uint32_t(r) << 16 | std::uint32_t(g) << 8 | b;
            }
            if (b != g || b != r)
                allGray = false;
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
template <typename Qualifies>
void PackMask(std::uint8_t* dst, int dstPitch, int width, int rows, const RenderBitmap& src,
              int firstCol, int firstRow, Qualifies qualifies)
{
    for (int i = 0; i < rows; ++i) {
        std::uint8_t* out = dst + std::size_t(i) * std::size_t(dstPitch);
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

void Varnix_Renderer::PackMaskNonZero(std::uint8_t* dst, int dstPitch, int width, int rows,
                                      const RenderBitmap& src, int firstCol, int firstRow)
{
    PackMask(dst, dstPitch, width, rows, src, firstCol, firstRow,
             [](std::uint8_t v) { return v != 0; });
}

void Varnix_Renderer::PackMaskNotWhite(std::uint8_t* dst, int dstPitch, int width, int rows,
                                       const RenderBitmap& src, int firstCol, int firstRow)
{
    PackMask(dst, dstPitch, width, rows, src, firstCol, firstRow,
             [](std::uint8_t v) { return v != 255; });
}

} // namespace gdirender
