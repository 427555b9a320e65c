#include "print/gdifilter/render/imagebilevel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "print/gdifilter/common/bandthreads.h"

namespace gdirender {
namespace {

// The index of the image pixel nearest the centre of device pixel p, for an
// image of size pixels spanning extent device pixels from origin (a negative
// extent: mirrored, spanning leftwards or upwards). Whole numbers: the
// centre of pixel k of the span lies at (2k + 1) / (2 |extent|) of the image.
int Nearest(long long p, long long origin, long long extent, int size)
{
    const long long k = extent > 0 ? p - origin : origin - 1 - p;
    const long long at = (2 * k + 1) * size / (2 * (extent < 0 ? -extent : extent));
    return int(std::clamp<long long>(at, 0, size - 1));
}

// Nearest for count device pixels from first on, less offset.
std::vector<int> NearestIndex(int first, int count, long long origin, long long extent, int size,
                              int offset)
{
    std::vector<int> index(std::size_t(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        index[std::size_t(i)] = Nearest(first + i, origin, extent, size) - offset;
    return index;
}

// Images that decode at full size to more than this are left to the draw
// device, which decodes them reduced for a shrink (the page renderer bands
// a page whose image does not fit it, and the store keeps less).
constexpr double kMostBytes = 48 << 20;

bool Whole(float v) { return std::fabs(v) < 1e9f && std::floor(v) == v; }

// A one-bit image the road can draw: gray or a mask, nothing else to it.
bool OneBitImage(fz_context* ctx, fz_image* image, bool mask)
{
    if (!image || image->w <= 0 || image->h <= 0 || image->scalable || image->bpc != 1 ||
        image->n != 1 || image->mask || image->interpolate || image->use_colorkey ||
        mask != bool(image->imagemask) || double(image->w) * double(image->h) > kMostBytes)
        return false;
    return image->imagemask || (image->colorspace && fz_colorspace_is_gray(ctx, image->colorspace));
}

// ---- the packed rows of an image, kept in the library's store ----------------
//
// A one-bit image decodes into a byte a pixel; the road needs only its bits.
// Read straight from the image's stream, they take an eighth of the memory
// and no pass unpacking them. They are kept in the library's store under
// the image, like its decoded pixmaps, and go with it.

struct PackedRows
{
    fz_storable storable; // first: the store's handle
    int w, h;
    std::size_t stride; // bytes a row, (w + 7) / 8
    // The bitmap byte of a 0 bit and of a 1 bit, as the library's decoding
    // makes them (an image mask: its coverage).
    unsigned char value[2];
    unsigned char* bits;
};

void DropPackedRows(fz_context*, fz_storable* s)
{
    PackedRows* rows = reinterpret_cast<PackedRows*>(s);
    delete[] rows->bits;
    delete rows;
}

struct PackedKey
{
    int refs;
    fz_image* image;
};

int MakePackedHash(fz_context*, fz_store_hash* hash, void* key)
{
    hash->u.pi.ptr = static_cast<PackedKey*>(key)->image;
    hash->u.pi.i = 1;
    return 1;
}

void* KeepPackedKey(fz_context* ctx, void* key)
{
    return fz_keep_imp(ctx, key, &static_cast<PackedKey*>(key)->refs);
}

void DropPackedKey(fz_context* ctx, void* key)
{
    PackedKey* k = static_cast<PackedKey*>(key);
    if (fz_drop_imp(ctx, k, &k->refs)) {
        fz_drop_image_store_key(ctx, k->image);
        fz_free(ctx, k);
    }
}

int SamePackedKey(fz_context*, void* a, void* b)
{
    return static_cast<PackedKey*>(a)->image == static_cast<PackedKey*>(b)->image;
}

void FormatPackedKey(fz_context*, char* s, std::size_t n, void* key)
{
    const fz_image* image = static_cast<PackedKey*>(key)->image;
    fz_snprintf(s, n, "(one-bit rows %d x %d)", image->w, image->h);
}

// Reaped once only keys in the store hold the image.
int PackedNeedsReap(fz_context*, void* key)
{
    const fz_key_storable& ks = static_cast<PackedKey*>(key)->image->key_storable;
    return ks.store_key_refs == ks.storable.refs;
}

const fz_store_type kPackedRowsType = {"one-bit rows", MakePackedHash, KeepPackedKey,
                                       DropPackedKey,  SamePackedKey,  FormatPackedKey,
                                       PackedNeedsReap};

// True when the image's rows can be read packed from its stream: a stream the
// library decodes row by row (not a whole-file format it loads itself).
bool ReadsPacked(fz_context* ctx, fz_image* image)
{
    const fz_compressed_buffer* buffer = fz_compressed_image_buffer(ctx, image);
    if (!buffer || !buffer->buffer || image->decoded)
        return false;
    switch (buffer->params.type) {
    case FZ_IMAGE_RAW:
    case FZ_IMAGE_FAX:
    case FZ_IMAGE_FLATE:
    case FZ_IMAGE_LZW:
    case FZ_IMAGE_RLD:
    case FZ_IMAGE_JBIG2:
        return true;
    default:
        return false;
    }
}

// The bytes the library's decoding makes of a 0 and a 1 bit: unpacked to 0
// and 255, a mask inverted (its 0 bits paint), then the /Decode array.
void BitValues(fz_context* ctx, fz_image* image, unsigned char value[2])
{
    fz_pixmap* two = fz_new_pixmap(ctx, image->imagemask ? nullptr : image->colorspace, 2, 1,
                                   nullptr, image->imagemask ? 1 : 0);
    two->samples[0] = image->imagemask ? 255 : 0;
    two->samples[1] = image->imagemask ? 0 : 255;
    fz_try(ctx) {
        if (image->use_decode)
            fz_decode_tile(ctx, two, image->decode);
        value[0] = two->samples[0];
        value[1] = two->samples[1];
    }
    fz_always(ctx) {
        fz_drop_pixmap(ctx, two);
    }
    fz_catch(ctx) {
        fz_rethrow(ctx);
    }
}

// Decodes the image's rows packed, as the library reads them before
// unpacking: whole rows only, and rows the stream lacks are 0 bits, with the
// library's warning. Throws as the library does.
PackedRows* DecodePacked(fz_context* ctx, fz_image* image)
{
    const std::size_t stride = (std::size_t(image->w) + 7) / 8;
    const std::size_t bytes = stride * std::size_t(image->h);
    PackedRows* rows = new (std::nothrow) PackedRows{};
    unsigned char* bits =
        rows ? new (std::nothrow) unsigned char[std::max<std::size_t>(1, bytes)] : nullptr;
    if (!bits) {
        delete rows;
        fz_throw(ctx, FZ_ERROR_MEMORY, "cannot hold the image's rows");
    }
    FZ_INIT_STORABLE(rows, 1, DropPackedRows);
    rows->w = image->w;
    rows->h = image->h;
    rows->stride = stride;
    rows->bits = bits;
    fz_stream* stm = nullptr;
    fz_var(stm);
    fz_try(ctx) {
        BitValues(ctx, image, rows->value);
        stm = fz_open_image_decomp_stream_from_buffer(ctx, fz_compressed_image_buffer(ctx, image),
                                                      nullptr);
        const std::size_t len = fz_read(ctx, stm, bits, bytes);
        if (len < bytes) {
            fz_warn(ctx, "padding truncated image");
            const std::size_t whole = len / stride * stride;
            std::memset(bits + whole, 0, bytes - whole);
        }
    }
    fz_always(ctx) {
        fz_drop_stream(ctx, stm);
    }
    fz_catch(ctx) {
        DropPackedRows(ctx, &rows->storable);
        fz_rethrow(ctx);
    }
    return rows;
}

// The image's packed rows from the store, decoded and stored when missing;
// the caller drops them. Throws as the library does.
PackedRows* PackedRowsOf(fz_context* ctx, fz_image* image)
{
    PackedKey lookup{1, image};
    if (void* found = fz_find_item(ctx, DropPackedRows, &lookup, &kPackedRowsType))
        return static_cast<PackedRows*>(found);
    PackedRows* rows = DecodePacked(ctx, image);
    PackedKey* key = nullptr;
    fz_var(key);
    fz_var(rows);
    fz_try(ctx) {
        key = static_cast<PackedKey*>(fz_calloc(ctx, 1, sizeof(PackedKey)));
        key->refs = 1;
        key->image = fz_keep_image_store_key(ctx, image);
        if (void* existing = fz_store_item(ctx, key, rows, std::size_t(rows->stride) * rows->h,
                                           &kPackedRowsType)) {
            // Another band stored them first.
            fz_drop_storable(ctx, &rows->storable);
            rows = static_cast<PackedRows*>(existing);
        }
    }
    fz_always(ctx) {
        DropPackedKey(ctx, key);
    }
    fz_catch(ctx) {
        // Not kept: used for this call only.
    }
    return rows;
}

// Device pixels of one clip row and the image columns they take, in runs of
// consecutive columns.
struct Span
{
    int at, from, count;
};

std::vector<Span> Spans(const std::vector<int>& cols)
{
    std::vector<Span> spans;
    const int w = int(cols.size());
    for (int i = 0; i < w;) {
        int end = i + 1;
        while (end < w && cols[std::size_t(end)] == cols[std::size_t(end - 1)] + 1)
            ++end;
        spans.push_back({i, cols[std::size_t(i)], end - i});
        i = end;
    }
    return spans;
}

// The rows of the clip [clip.y0, clip.y0 + rows.size()) painted from the
// image's rows (columns as cols holds them). source.Copy(dp, row, from,
// count) writes count bytes of image row `row` from column `from` on;
// source.Row(row, scratch) gives the row's bytes (maybe in scratch, which
// holds source.RowBytes()).
template <class Source>
void PaintRows(fz_pixmap* dest, const fz_irect& clip, const std::vector<int>& cols,
               const std::vector<int>& rows, const unsigned char* maskGray, const Source& source)
{
    const int w = clip.x1 - clip.x0;
    // Slightly shrunk or grown, most device pixels of a row take
    // consecutive image pixels: those runs are copied whole.
    const std::vector<Span> spans = Spans(cols);
    const bool copySpans = !maskGray && spans.size() * 8 <= std::size_t(w);
    const std::size_t ds = std::size_t(dest->stride);
    // Parts of rows as ForEachRowBand cuts them, each with its own scratch.
    const std::size_t want = std::size_t(gdi::PageThreadCount()) * 4;
    const std::size_t size = std::max<std::size_t>({64, 1, (rows.size() + want - 1) / want});
    const std::size_t parts = (rows.size() + size - 1) / size;
    const std::size_t scratchBytes = copySpans ? 0 : source.RowBytes();
    std::vector<unsigned char> scratch(parts * scratchBytes);
    gdi::ForEachPart(parts, 0, [&](std::size_t part) {
        const std::size_t b0 = part * size, b1 = std::min(rows.size(), b0 + size);
        unsigned char* own = scratch.data() + part * scratchBytes;
        for (std::size_t r = b0; r < b1; ++r) {
            unsigned char* dp = dest->samples + std::size_t(clip.y0 + int(r) - dest->y) * ds +
                                std::size_t(clip.x0 - dest->x);
            const int row = rows[r];
            if (!maskGray && r > b0 && row == rows[r - 1]) {
                std::memcpy(dp, dp - ds, std::size_t(w)); // the row above again
            } else if (copySpans) {
                for (const Span& s : spans)
                    source.Copy(dp + s.at, row, s.from, s.count);
            } else if (!maskGray) {
                const unsigned char* sp = source.Row(row, own);
                for (int i = 0; i < w; ++i)
                    dp[i] = sp[cols[std::size_t(i)]];
            } else {
                const unsigned char* sp = source.Row(row, own);
                const unsigned char g = *maskGray;
                for (int i = 0; i < w; ++i)
                    if (sp[cols[std::size_t(i)]] >= 128)
                        dp[i] = g;
            }
        }
    });
}

// Rows of a decoded pixmap, a byte a pixel.
struct PixmapSource
{
    const unsigned char* samples;
    std::size_t stride;

    void Copy(unsigned char* dp, int row, int from, int count) const
    {
        std::memcpy(dp, samples + std::size_t(row) * stride + std::size_t(from),
                    std::size_t(count));
    }
    std::size_t RowBytes() const { return 0; }
    const unsigned char* Row(int row, unsigned char*) const
    {
        return samples + std::size_t(row) * stride;
    }
};

// Packed rows, each bit spread into its byte.
struct PackedSource
{
    const PackedRows* packed;
    std::uint64_t spread[256]; // a byte's eight bits as eight bytes, first bit first

    explicit PackedSource(const PackedRows* p) : packed(p)
    {
        for (int byte = 0; byte < 256; ++byte) {
            unsigned char eight[8];
            for (int bit = 0; bit < 8; ++bit)
                eight[bit] = p->value[(byte >> (7 - bit)) & 1];
            std::memcpy(&spread[byte], eight, 8);
        }
    }
    void Copy(unsigned char* dp, int row, int from, int count) const
    {
        const unsigned char* bits = packed->bits + std::size_t(row) * packed->stride;
        for (; count > 0 && (from & 7) != 0; --count)
            *dp++ = Pixel(row, from++);
        const unsigned char* b = bits + from / 8;
        for (; count >= 8; count -= 8, dp += 8, from += 8)
            std::memcpy(dp, &spread[*b++], 8);
        for (; count > 0; --count)
            *dp++ = Pixel(row, from++);
    }
    unsigned char Pixel(int row, int col) const
    {
        const unsigned char byte =
            packed->bits[std::size_t(row) * packed->stride + std::size_t(col) / 8];
        return packed->value[(byte >> (7 - (col & 7))) & 1];
    }
    std::size_t RowBytes() const { return packed->stride * 8; }
    const unsigned char* Row(int row, unsigned char* scratch) const
    {
        const unsigned char* bits = packed->bits + std::size_t(row) * packed->stride;
        for (std::size_t i = 0; i < packed->stride; ++i)
            std::memcpy(scratch + 8 * i, &spread[bits[i]], 8);
        return scratch;
    }
};

} // namespace

bool PrepareBilevelImage(fz_context* ctx, fz_image* image)
{
    if (!OneBitImage(ctx, image, image && image->imagemask) || !ReadsPacked(ctx, image))
        return false;
    fz_try(ctx) {
        fz_drop_storable(ctx, &PackedRowsOf(ctx, image)->storable);
    }
    fz_catch(ctx) {
        // Undrawable: each band meets the failure again and leaves it out.
    }
    return true;
}

bool PaintBilevelImage(fz_context* ctx, const LerpTarget& target, fz_image* image, fz_matrix ctm,
                       const unsigned char* maskGray)
{
    fz_pixmap* dest = target.dest;
    if (!dest || dest->n != 1 || dest->alpha || dest->seps ||
        !OneBitImage(ctx, image, maskGray != nullptr))
        return false;
    if (!image->imagemask && (!dest->colorspace || !fz_colorspace_is_gray(ctx, dest->colorspace)))
        return false;
    ctm = fz_gridfit_matrix(0, ctm);
    // Fitted to the grid, an upright image spans whole device pixels.
    if (ctm.b != 0 || ctm.c != 0 || ctm.a == 0 || ctm.d == 0 || !Whole(ctm.a) || !Whole(ctm.d) ||
        !Whole(ctm.e) || !Whole(ctm.f))
        return false;
    const fz_irect box = fz_irect_from_rect(fz_transform_rect(fz_unit_rect, ctm));
    const fz_irect clip =
        fz_intersect_irect(box, fz_intersect_irect(fz_pixmap_bbox(ctx, dest), target.scissor));
    if (fz_is_empty_irect(clip))
        return true; // nothing of it reaches the bitmap
    const int w = clip.x1 - clip.x0, h = clip.y1 - clip.y0;
    const long long ox = static_cast<long long>(ctm.e), ex = static_cast<long long>(ctm.a);
    const long long oy = static_cast<long long>(ctm.f), ey = static_cast<long long>(ctm.d);
    // The index moves one way across the clip: its ends bound it.
    const int c0 = Nearest(clip.x0, ox, ex, image->w), c1 = Nearest(clip.x1 - 1, ox, ex, image->w);
    const int r0 = Nearest(clip.y0, oy, ey, image->h), r1 = Nearest(clip.y1 - 1, oy, ey, image->h);

    if (ReadsPacked(ctx, image)) {
        // Straight from the packed rows.
        PackedRows* packed = PackedRowsOf(ctx, image);
        bool painted = false;
        try {
            const std::vector<int> cols = NearestIndex(clip.x0, w, ox, ex, image->w, 0);
            const std::vector<int> rows = NearestIndex(clip.y0, h, oy, ey, image->h, 0);
            const PackedSource source(packed);
            PaintRows(dest, clip, cols, rows, maskGray, source);
            painted = true;
        } catch (...) {
            // Out of memory for the tables or threads: the draw device paints it.
        }
        fz_drop_storable(ctx, &packed->storable);
        return painted;
    }

    // The part of the image the clip shows, at full size (a decoder's
    // reduction would average pixels into greys): asked for at the image's
    // own size, the decoder reduces nothing, and the matrix comes back as
    // the part it decoded (maybe more, or the whole image).
    const fz_irect part{std::min(c0, c1), std::min(r0, r1), std::max(c0, c1) + 1,
                        std::max(r0, r1) + 1};
    fz_matrix decoded = fz_scale(float(image->w), float(image->h));
    fz_pixmap* src = fz_get_pixmap_from_image(ctx, image, &part, &decoded, nullptr, nullptr);
    const int srcX = int(std::lround(decoded.e)), srcY = int(std::lround(decoded.f));
    bool painted = false;
    if (src->w == int(std::lround(decoded.a)) && src->h == int(std::lround(decoded.d)) &&
        srcX <= part.x0 && srcY <= part.y0 && srcX + src->w >= part.x1 &&
        srcY + src->h >= part.y1 && src->n == 1 &&
        (image->imagemask ? src->alpha != 0 : src->alpha == 0)) {
        try {
            // Columns and rows of src.
            const std::vector<int> cols = NearestIndex(clip.x0, w, ox, ex, image->w, srcX);
            const std::vector<int> rows = NearestIndex(clip.y0, h, oy, ey, image->h, srcY);
            PaintRows(dest, clip, cols, rows, maskGray,
                      PixmapSource{src->samples, std::size_t(src->stride)});
            painted = true;
        } catch (...) {
            // Out of memory for the tables or threads: the draw device paints it.
        }
    }
    fz_drop_pixmap(ctx, src);
    return painted;
}

} // namespace gdirender
