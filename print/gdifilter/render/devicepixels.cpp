/*
 * Tests whether an image placement has an extent or corner beyond a fixed limit, and copies a
 * rectangle of a device's pixmap into a B, G, R bitmap. The copy is cut to what the pixmap holds,
 * so callers compare sizes or use the rectangle handed back to place it.
 */
#include "print/gdifilter/render/renderdevice.h"

#include <algorithm>
#include <cmath>

namespace gdirender {

bool ImageBeyondLimit(fz_matrix ctm)
{
    constexpr float kLimit = 268435455.0f;
    const fz_rect r = fz_transform_rect(fz_unit_rect, ctm);
    const float w = r.x1 - r.x0, h = r.y1 - r.y0;
    // Negating "within the limit" makes a NaN count as beyond it, since comparisons with NaN are
    // false.
    auto beyond = [&](float v) { return !(std::fabs(v) <= kLimit); };
    return beyond(w) || beyond(h) || beyond(r.x0) || beyond(r.y0);
}

bool RenderDevice::ReadPixels(const DeviceRect& rect, RenderBitmap* out, DeviceRect* read) const
{
    if (!m_pixmap || !out)
        return false;
    // The bitmap may hold a band of the device: its rows start at pix->y.
    const int left = std::max(rect.left, m_pixmap->x), top = std::max(rect.top, m_pixmap->y);
    const int right = std::min(rect.right, m_pixmap->x + m_pixmap->w),
              bottom = std::min(rect.bottom, m_pixmap->y + m_pixmap->h);
    // With a band at y 200 and rows asked for from 150, top becomes 200 and copying starts at the
    // band's row 0.
    if (right <= left || bottom <= top)
        return false;
    const int w = right - left, h = bottom - top, n = m_pixmap->n;
    const bool alpha = m_pixmap->alpha != 0;
    try {
        out->width = w;
        out->height = h;
        out->format = RenderBitmap::Format::Rgb24;
        out->stride = w * 3;
        out->pixels.assign(std::size_t(out->stride) * std::size_t(h), 0);
    } catch (...) {
        return false;
    }
    for (int y = 0; y < h; ++y) {
        const unsigned char* s =
            m_pixmap->samples + std::size_t(top - m_pixmap->y + y) * std::size_t(m_pixmap->stride) +
            std::size_t(left - m_pixmap->x) * std::size_t(n);
        std::uint8_t* d = out->pixels.data() + std::size_t(y) * std::size_t(out->stride);
        for (int x = 0; x < w; ++x, s += n, d += 3) {
            int rgb[3] = {s[0], n >= 3 ? s[1] : s[0], n >= 3 ? s[2] : s[0]};
            if (alpha) {
                // Premultiplied samples over white: c + (255 - a).
                const int a = s[n - 1];
                // Clear black (c 0, a 0) becomes 255; c 64 with a 128 becomes 64 + 127 = 191.
                for (int& c : rgb)
                    c = std::min(255, c + 255 - a);
            }
            // Blue goes first, the order BlendOver's callers expect of a background.
            d[0] = std::uint8_t(rgb[2]);
            d[1] = std::uint8_t(rgb[1]);
            d[2] = std::uint8_t(rgb[0]);
        }
    }
    if (read)
        *read = DeviceRect{left, top, right, bottom};
    return true;
}

} // namespace gdirender
