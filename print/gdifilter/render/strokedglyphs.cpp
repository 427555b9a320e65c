#include "print/gdifilter/render/strokedglyphs.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <list>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

extern "C"
{
    // The library's own calls behind the wrapped one (fitz's internal glyph
    // header is not installed).
    fz_glyph* __real_fz_render_stroked_glyph(fz_context* ctx, fz_font* font, int gid,
                                             fz_matrix* trm, fz_matrix ctm,
                                             const fz_stroke_state* stroke, const fz_irect* scissor,
                                             int aa);
    fz_glyph* __wrap_fz_render_stroked_glyph(fz_context* ctx, fz_font* font, int gid,
                                             fz_matrix* trm, fz_matrix ctm,
                                             const fz_stroke_state* stroke, const fz_irect* scissor,
                                             int aa);
    fz_glyph* fz_render_ft_stroked_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm,
                                         fz_matrix ctm, const fz_stroke_state* state, int aa);
}

namespace gdirender {

namespace {

// Everything the library's stroked mask depends on besides the font's own
// data: the transform with its quantised sub-pixel offset, the scale/skew of
// the page transform (the pen width follows its expansion), the pen and the
// anti-aliasing. Numbers are kept as their bits, so a key matches only what
// renders the same (no padding: compared and hashed as bytes).
struct Key
{
    const fz_font* font;
    int gid;
    std::uint32_t trm[6];
    std::uint32_t ctm[4];
    std::uint32_t linewidth;
    std::uint32_t miterlimit;
    int linejoin;
    int cap;
    int aa;
};
static_assert(sizeof(Key) == sizeof(void*) + 16 * 4, "Key has no padding");

std::uint32_t Bits(float v)
{
    std::uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

Key MakeKey(const fz_font* font, int gid, fz_matrix trm, fz_matrix ctm, const fz_stroke_state* s,
            int aa)
{
    return Key{font,
               gid,
               {Bits(trm.a), Bits(trm.b), Bits(trm.c), Bits(trm.d), Bits(trm.e), Bits(trm.f)},
               {Bits(ctm.a), Bits(ctm.b), Bits(ctm.c), Bits(ctm.d)},
               Bits(s->linewidth),
               Bits(s->miterlimit),
               s->linejoin,
               s->start_cap,
               aa};
}

struct KeyHash
{
    std::size_t operator()(const Key& k) const noexcept
    {
        return std::hash<std::string_view>()(
            std::string_view(reinterpret_cast<const char*>(&k), sizeof k));
    }
};
struct KeyEq
{
    bool operator()(const Key& a, const Key& b) const noexcept
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }
};

struct Entry
{
    Key key;
    fz_font* font = nullptr;   // kept while the entry lives: its address stays its own
    fz_glyph* glyph = nullptr; // kept; null while one thread renders it
    std::size_t bytes = 0;
};

} // namespace

struct StrokedGlyphCache::Impl
{
    fz_context* ctx = nullptr;
    std::size_t maxBytes = 0;
    mutable std::mutex mutex;
    std::condition_variable rendered;
    std::list<Entry> entries; // most recently used first
    std::unordered_map<Key, std::list<Entry>::iterator, KeyHash, KeyEq> index;
    Stats stats;

    // The kept mask for key, waiting while another thread renders it; false
    // when the caller is to render it (the key is then marked as being
    // rendered until Store or Abandon).
    bool Find(fz_context* c, const Key& key, fz_glyph** out)
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            auto it = index.find(key);
            if (it == index.end()) {
                entries.push_front(Entry{key});
                index.emplace(key, entries.begin());
                return false;
            }
            if (it->second->glyph) {
                entries.splice(entries.begin(), entries, it->second);
                *out = fz_keep_glyph(c, it->second->glyph);
                ++stats.reused;
                return true;
            }
            rendered.wait(lock);
        }
    }

    void Abandon(const Key& key)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = index.find(key);
            if (it != index.end() && !it->second->glyph) {
                entries.erase(it->second);
                index.erase(it);
            }
        }
        rendered.notify_all();
    }

    void Store(fz_context* c, const Key& key, fz_font* font, fz_glyph* glyph)
    {
        const std::size_t bytes =
            static_cast<std::size_t>(std::max(0, fz_glyph_width(c, glyph))) *
                static_cast<std::size_t>(std::max(0, fz_glyph_height(c, glyph))) +
            sizeof(Entry);
        if (bytes > maxBytes) {
            Abandon(key);
            return;
        }
        std::vector<Entry> evicted;
        {
            std::lock_guard<std::mutex> lock(mutex);
            auto it = index.find(key);
            if (it == index.end())
                return;
            it->second->font = fz_keep_font(c, font);
            it->second->glyph = fz_keep_glyph(c, glyph);
            it->second->bytes = bytes;
            stats.bytes += bytes;
            ++stats.rendered;
            // Oldest first; masks still being rendered have no bytes yet.
            for (auto e = entries.end(); stats.bytes > maxBytes && e != entries.begin();) {
                --e;
                if (!e->glyph || e == it->second)
                    continue;
                stats.bytes -= e->bytes;
                index.erase(e->key);
                evicted.push_back(*e);
                e = entries.erase(e);
            }
        }
        rendered.notify_all();
        for (const Entry& e : evicted) {
            fz_drop_glyph(c, e.glyph);
            fz_drop_font(c, e.font);
        }
    }

    void Clear()
    {
        for (const Entry& e : entries) {
            fz_drop_glyph(ctx, e.glyph);
            fz_drop_font(ctx, e.font);
        }
        entries.clear();
        index.clear();
        stats.bytes = 0;
    }
};

namespace {

// Caches by context family: clones share the library's glyph cache object.
std::mutex g_registryMutex;
std::vector<std::pair<const fz_glyph_cache*, StrokedGlyphCache::Impl*>> g_registry;

StrokedGlyphCache::Impl* CacheFor(const fz_context* ctx)
{
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (const auto& r : g_registry)
        if (r.first == ctx->glyph_cache)
            return r.second;
    return nullptr;
}

} // namespace

StrokedGlyphCache::StrokedGlyphCache(fz_context* ctx, std::size_t maxBytes)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->ctx = ctx;
    m_impl->maxBytes = maxBytes;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    g_registry.emplace_back(ctx->glyph_cache, m_impl.get());
}

StrokedGlyphCache::~StrokedGlyphCache()
{
    {
        std::lock_guard<std::mutex> lock(g_registryMutex);
        g_registry.erase(std::remove_if(g_registry.begin(), g_registry.end(),
                                        [this](const auto& r) { return r.second == m_impl.get(); }),
                         g_registry.end());
    }
    m_impl->Clear();
}

StrokedGlyphCache::Stats StrokedGlyphCache::Counts() const
{
    std::lock_guard<std::mutex> lock(m_impl->mutex);
    return m_impl->stats;
}

} // namespace gdirender

// The draw device's call for a stroked glyph mask. Does what the library
// does (quantise the sub-pixel position into trm, render through FreeType's
// stroker) with the cache in front; anything the library does not render
// that way (dashed pens, fonts without FreeType outlines) goes to it as is.
// No C++ object lives across the library calls that may throw.
fz_glyph* __wrap_fz_render_stroked_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix* trm,
                                         fz_matrix ctm, const fz_stroke_state* stroke,
                                         const fz_irect* scissor, int aa)
{
    gdirender::StrokedGlyphCache::Impl* cache = gdirender::CacheFor(ctx);
    if (!cache || !fz_font_ft_face(ctx, font) || stroke->dash_len > 0)
        return __real_fz_render_stroked_glyph(ctx, font, gid, trm, ctm, stroke, scissor, aa);

    fz_matrix subpix;
    unsigned char qe = 0, qf = 0;
    (void)fz_subpixel_adjust(ctx, trm, &subpix, &qe, &qf);
    const gdirender::Key key = gdirender::MakeKey(font, gid, subpix, ctm, stroke, aa);
    fz_glyph* glyph = nullptr;
    if (cache->Find(ctx, key, &glyph))
        return glyph;
    fz_var(glyph);
    fz_try(ctx) {
        glyph = fz_render_ft_stroked_glyph(ctx, font, gid, subpix, ctm, stroke, aa);
    }
    fz_catch(ctx) {
        cache->Abandon(key);
        fz_rethrow(ctx);
    }
    if (glyph)
        cache->Store(ctx, key, font, glyph);
    else
        cache->Abandon(key);
    return glyph;
}
