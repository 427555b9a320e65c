/*
 * Turns a printer stream held in memory into a Job, and a decoded page into a gray PNG. A parser
 * walks the bytes with one cursor and picks a handler by the next byte: exit sequence, PJL line,
 * zero pair or binary record. A page specification opens a page, the raster header sizes it, each
 * band record is followed by JBIG data whose rows are appended to the bitmap, and the end record
 * closes it. That order is enforced through a pointer to the open page. The first failure stops
 * the walk, and what was decoded up to there stays in the Job.
 */
#include "tests/gdidecode/gdidecode.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <png.h>

extern "C"
{
#include <jbig.h>

#include "platform/base/endian.h"
}

namespace gdidecode {
namespace {

constexpr std::uint8_t kLead = 0x0B;
constexpr char kUel[] = "\033%-12345X";
// Leaves out the terminating NUL, so nine bytes are compared and skipped.
constexpr std::size_t kUelSize = sizeof kUel - 1;

unsigned Le16(const std::uint8_t* p) { return vx::GetLE16(p); }
std::uint32_t Le32(const std::uint8_t* p) { return vx::GetLE32(p); }

// Ties the decoder's memory to a scope, so that each early return in DecodeBand frees it.
struct JbigDecoder
{
    jbg_dec_state state;
    JbigDecoder() { jbg_dec_init(&state); }
    ~JbigDecoder() { jbg_dec_free(&state); }
};

// Decodes one band: the band record carries the parameters, so a bi-level
// image header is made from them and put in front of the data.
bool DecodeBand(const std::uint8_t* data, std::size_t size, std::uint32_t widthBits,
                std::uint32_t lines, int order, int options, std::vector<std::uint8_t>* out,
                std::string* error)
{
    std::vector<std::uint8_t> bie(20 + size);
    bie[0] = 0; // DL
    bie[1] = 0; // D
    bie[2] = 1; // P
    bie[3] = 0;
    auto be32 = [&](std::size_t at, std::uint32_t v) { vx::PutBE32(&bie[at], v); };
    be32(4, widthBits);
    be32(8, lines);
    be32(12, lines); // L0: one stripe
    bie[16] = 0;     // MX
    bie[17] = 0;     // MY
    // Order and options come from the band record. They must be the ones the encoder used, or the
    // data decodes to different pixels.
    bie[18] = static_cast<std::uint8_t>(order);
    bie[19] = static_cast<std::uint8_t>(options);
    std::memcpy(bie.data() + 20, data, size);
    JbigDecoder dec;
    jbg_dec_maxsize(&dec.state, 1u << 20, 1u << 16);
    std::size_t used = 0;
    const int rc = jbg_dec_in(&dec.state, bie.data(), bie.size(), &used);
    // Anything but JBG_EOK is a failure, including JBG_EAGAIN, with which JBIG-KIT asks for more
    // input when the data ends too early.
    if (rc != JBG_EOK) {
        *error = std::string("JBIG band: ") + jbg_strerror(rc);
        return false;
    }
    // The caller relies on the appended rows having exactly the recorded width and line count,
    // since bands are joined without any marks between them.
    if (jbg_dec_getwidth(&dec.state) != widthBits || jbg_dec_getheight(&dec.state) != lines) {
        *error = "JBIG band: decoded size differs from the band record";
        return false;
    }
    const unsigned char* img = jbg_dec_getimage(&dec.state, 0);
    out->insert(out->end(), img, img + jbg_dec_getsize(&dec.state));
    return true;
}

// Holds the cursor and the job being built. The input bytes are not copied, so they must stay
// valid until Run returns. Between a page specification and its end record page_ points to the
// open page; otherwise it is null.
class Parser
{
public:
    Parser(const std::uint8_t* d, std::size_t n) : d_(d), n_(n) {}

    Job Run()
    {
        // The loop must end: a Step either moves the cursor forward or records an error.
        while (p_ < n_ && job_.error.empty())
            Step();
        if (job_.error.empty() && page_ && !page_->ended)
            Fail(p_, "stream ends inside a page");
        // The job is moved out, so a Parser is good for one Run.
        return std::move(job_);
    }

private:
    // Keeps the first reason only. Handlers leave through "return Fail(...)", and the loop in Run
    // then stops.
    void Fail(std::size_t at, const std::string& why)
    {
        if (job_.error.empty())
            job_.error = "offset " + std::to_string(at) + ": " + why;
    }

    void Step()
    {
        const std::uint8_t b = d_[p_];
        if (b == 0x1B) {
            if (n_ - p_ < kUelSize || std::memcmp(d_ + p_, kUel, kUelSize) != 0)
                return Fail(p_, "escape that is not a universal exit");
            p_ += kUelSize;
            job_.pjl.push_back("UEL");
            // CR LF is accepted here only as the last two bytes of the stream. Anywhere else the
            // CR reaches the next Step and fails as an unexpected byte.
            if (p_ + 2 == n_ && d_[p_] == '\r' && d_[p_ + 1] == '\n') {
                job_.endsWithCrLf = true;
                p_ += 2;
            }
            return;
        }
        if (b == '@')
            return PjlLine();
        // Fillers count in pairs: 00 00 00 0B gives one filler, then fails on the third zero,
        // which has no partner.
        if (b == 0x00) {
            if (p_ + 1 >= n_ || d_[p_ + 1] != 0x00)
                return Fail(p_, "single zero byte");
            ++job_.zeroFillers;
            p_ += 2;
            return;
        }
        if (b == kLead)
            return Record();
        Fail(p_, "unexpected byte " + std::to_string(b));
    }

    void PjlLine()
    {
        std::size_t e = p_;
        while (e < n_ && d_[e] != '\n')
            ++e;
        if (e == n_)
            return Fail(p_, "PJL line without end");
        std::string line(reinterpret_cast<const char*>(d_ + p_), e - p_);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        job_.pjl.push_back(line);
        p_ = e + 1;
    }

    void Record()
    {
        if (n_ - p_ < 4)
            return Fail(p_, "record cut short");
        // The length byte covers the whole record: lead, length, code, fields and checksum. The
        // smallest is therefore 4, as in the end-of-page record 0B 04 18 D9, whose bytes add up to
        // 256.
        const std::size_t len = d_[p_ + 1];
        if (len < 4 || n_ - p_ < len)
            return Fail(p_, "record length " + std::to_string(len) + " does not fit");
        const std::uint8_t* r = d_ + p_;
        unsigned sum = 0;
        // The toner record of one model carries four zero bytes behind its checksum;
        // the whole record still adds up to zero.
        for (std::size_t i = 0; i < len; ++i)
            sum += r[i];
        if (sum % 256 != 0)
            return Fail(p_, "record checksum");
        const std::size_t at = p_;
        // The cursor passes the record before the dispatch, because BandRecord expects its data at
        // the cursor. The start is kept in "at" for error messages.
        p_ += len;
        switch (r[2]) {
        case 0x1F:
            job_.fineMode = r[3];
            break;
        case 0x11:
            // Nine bytes are lead, length, code, flags, a four-byte id and checksum. With another
            // length the record is skipped and the job keeps its default flags and id.
            if (len == 9) {
                job_.jobFlags = r[3];
                job_.jobId = Le32(r + 4);
            }
            break;
        case 0x15:
            job_.density = r[3];
            break;
        case 0x1E:
            job_.tonerRecord.assign(r, r + len);
            break;
        case 0x12:
            return PageSpecRecord(r, len, at);
        case 0x13:
            if (!page_ || len != 12)
                return Fail(at, "custom paper outside a page");
            page_->hasCustomPaper = true;
            page_->custom = {int(Le16(r + 3)), int(Le16(r + 5)), int(Le16(r + 7)),
                             int(Le16(r + 9))};
            break;
        case 0x19:
            if (!page_ || len != 7)
                return Fail(at, "page dots outside a page");
            // Joins three groups of six bits, lowest first: bytes 5, 2, 0 give 5 + 2 * 64 = 133.
            page_->dotsValue = r[3] | (r[4] << 6) | (r[5] << 12);
            break;
        case 0x0C:
            if (!page_ || len != 18)
                return Fail(at, "raster header outside a page");
            page_->plane = r[3];
            page_->depthFlags = r[4];
            page_->width = int(Le16(r + 5));
            page_->height = int(Le16(r + 7));
            // Colour depth 1 in the low bits: two bits a pixel.
            page_->bitsPerPixel = (r[4] & 0x03) == 1 ? 2 : 1;
            page_->bits.clear();
            page_->bits.reserve(page_->RowBytes() * std::size_t(page_->height));
            break;
        case 0x1A:
            return BandRecord(r, len, at);
        case 0x18:
            if (!page_)
                return Fail(at, "end of page outside a page");
            // Bands must have filled the bitmap exactly. A page without a raster header passes
            // too, since its size is 0 by 0 and its bitmap is empty.
            if (page_->bits.size() != page_->RowBytes() * std::size_t(page_->height))
                return Fail(at, "page ends with " + std::to_string(page_->bits.size()) +
                                    " bytes of bitmap, not " +
                                    std::to_string(page_->RowBytes() * page_->height));
            page_->ended = true;
            page_ = nullptr;
            break;
        // The same value as the escape byte, but here it is a record's third byte, so Step does
        // not mistake it for an exit sequence.
        case 0x1B:
            job_.events.push_back({Event::kManualDuplex, -1});
            break;
        case 0x17:
            job_.events.push_back({Event::kReset, -1});
            break;
        default:
            return Fail(at, "unknown record code " + std::to_string(r[2]));
        }
    }

    void PageSpecRecord(const std::uint8_t* r, std::size_t len, std::size_t at)
    {
        if (len != 18)
            return Fail(at, "page specification of length " + std::to_string(len));
        if (page_)
            return Fail(at, "page starts inside a page");
        Page pg;
        pg.offset = at;
        pg.spec.paperCode = r[3];
        pg.spec.mediaType = r[4];
        // The record holds tens of dpi: 60 means 600.
        pg.spec.resX = r[5] * 10;
        pg.spec.resY = r[6] * 10;
        pg.spec.tray = r[7];
        pg.spec.byte8 = r[8];
        pg.spec.copies = int(Le16(r + 9));
        pg.spec.marginX = int(Le16(r + 11));
        pg.spec.marginY = int(Le16(r + 13));
        pg.spec.pageNumber = int(Le16(r + 15));
        job_.pages.push_back(std::move(pg));
        // Growing the vector may move its pages, but a page is added only while page_ is null, so
        // the pointer stays good until the end record clears it.
        page_ = &job_.pages.back();
        job_.events.push_back({Event::kPage, int(job_.pages.size()) - 1});
    }

    void BandRecord(const std::uint8_t* r, std::size_t len, std::size_t at)
    {
        if (!page_ || page_->width == 0 || len != 48)
            return Fail(at, "band outside a page");
        const std::uint32_t width = Le32(r + 7);
        const std::uint32_t l0 = Le32(r + 11);
        const std::uint32_t lines = Le32(r + 15);
        const std::uint32_t n = Le32(r + 23);
        // The index takes the three bytes at 36 to 38. The mask drops byte 39, which is checked on
        // its own below.
        const std::uint32_t index = vx::GetLE32(r + 36) & 0xFFFFFF;
        if (Le32(r + 27) != n)
            return Fail(at, "band lengths differ");
        if (width != std::uint32_t(page_->width))
            return Fail(at, "band width differs from the raster header");
        // A band is a single stripe of 1 to 256 lines, so a page of 300 lines needs two bands,
        // such as 256 and 44.
        if (l0 != lines || lines == 0 || lines > 256)
            return Fail(at, "band of " + std::to_string(lines) + " lines");
        if (index != std::uint32_t(page_->bands))
            return Fail(at, "band index " + std::to_string(index));
        if (r[39] != 3)
            return Fail(at, "band record byte 39");
        // The cursor already stands behind the record, so this compares the data length with what
        // is left of the stream.
        if (n_ - p_ < n)
            return Fail(at, "band data cut short");
        std::string why;
        // JBIG sees a bi-level image, so a 2-bit page is coded at twice its pixel width: 21 pixels
        // become 42 bits, or 6 bytes a row.
        if (!DecodeBand(d_ + p_, n, width * std::uint32_t(page_->bitsPerPixel), lines, r[21], r[22],
                        &page_->bits, &why))
            return Fail(p_, why);
        p_ += n;
        ++page_->bands;
        // Stops a page from growing past its announced height. Too few lines show up only at the
        // end record.
        if (page_->bits.size() > page_->RowBytes() * std::size_t(page_->height))
            return Fail(at, "more lines than the raster header says");
    }

    const std::uint8_t* d_;
    std::size_t n_;
    std::size_t p_ = 0;
    Job job_;
    Page* page_ = nullptr; // the page being read (points into job_.pages)
};

// Frees the libpng structures on each way out of WritePagePng, also when only the first of the two
// could be created.
struct PngWrite
{
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWrite() { png_destroy_write_struct(&png, info ? &info : nullptr); }
};

} // namespace

// The caller must keep x and y inside the image. With 2 bits a pixel, x = 5 starts at bit 10,
// which is byte 1 with a shift of 8 - 2 - 2 = 4. Depths of 1 and 2 never straddle a byte.
int Page::Pixel(int x, int y) const
{
    const std::size_t bit = std::size_t(x) * bitsPerPixel;
    const std::uint8_t byte = bits[std::size_t(y) * RowBytes() + bit / 8];
    const int shift = 8 - bitsPerPixel - int(bit % 8);
    return (byte >> shift) & ((1 << bitsPerPixel) - 1);
}

// Builds one item per event and joins them with spaces. A page whose dots value is 1 shows as "B"
// whatever its page number; a reset gives an empty item, which is dropped, unless resets were
// asked for.
std::string Job::Sequence(bool withResets) const
{
    std::string s;
    for (const Event& e : events) {
        std::string item;
        if (e.kind == Event::kManualDuplex)
            item = "M";
        else if (e.kind == Event::kReset)
            item = withResets ? "R" : "";
        else if (pages[e.page].dotsValue == 1)
            item = "B";
        else
            item = std::to_string(pages[e.page].spec.pageNumber);
        if (item.empty())
            continue;
        if (!s.empty())
            s += ' ';
        s += item;
    }
    return s;
}

Job Decode(const std::uint8_t* data, std::size_t size) { return Parser(data, size).Run(); }

Job Decode(const std::vector<std::uint8_t>& data) { return Decode(data.data(), data.size()); }

bool WritePagePng(const Page& page, const std::string& path, std::string* error)
{
    // Pixel does no range check, so the bitmap must be complete before the loops below read every
    // pixel.
    if (page.width <= 0 || page.height <= 0 ||
        page.bits.size() != page.RowBytes() * std::size_t(page.height)) {
        *error = "page has no complete bitmap";
        return false;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!f) {
        *error = "cannot create " + path;
        return false;
    }
    PngWrite w;
    w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!w.png || !(w.info = png_create_info_struct(w.png))) {
        *error = "out of memory";
        return false;
    }
    // Allocated before setjmp, so that a jump back from libpng does not skip its destructor.
    std::vector<std::uint8_t> row(std::size_t(page.width));
    const int maxLevel = (1 << page.bitsPerPixel) - 1;
    // libpng reports errors by longjmp; only plain locals live across it.
    if (setjmp(png_jmpbuf(w.png))) {
        *error = "libpng failed writing " + path;
        return false;
    }
    png_init_io(w.png, f.get());
    png_set_IHDR(w.png, w.info, page.width, page.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w.png, w.info);
    for (int y = 0; y < page.height; ++y) {
        // PNG gray has 0 as black, so toner is inverted and scaled: the 2-bit values 0, 1, 2, 3
        // become 255, 170, 85, 0.
        for (int x = 0; x < page.width; ++x)
            row[std::size_t(x)] =
                static_cast<std::uint8_t>(255 - page.Pixel(x, y) * 255 / maxLevel);
        png_write_row(w.png, row.data());
    }
    png_write_end(w.png, nullptr);
    // Flushed here because a full disk may show only when the buffer is written, and the result of
    // the closing fclose is dropped.
    if (std::fflush(f.get()) != 0) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace gdidecode
