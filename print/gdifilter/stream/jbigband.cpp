#include "print/gdifilter/stream/jbigband.h"
#include "print/gdifilter/common/logf.h"

#include "print/gdifilter/common/bandthreads.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>
#include <stdexcept>

namespace gdi {
namespace {

// T.82 probability estimation: per state the LPS interval Qe and the next
// states after a more / less probable symbol; SWITCH flips the more probable
// symbol after a less probable one.
struct QeState
{
    std::uint16_t qe;
    std::uint8_t nmps, nlps, sw;
};
constexpr QeState kQe[113] = {
    {0x5a1d, 1, 1, 1},     {0x2586, 2, 14, 0},    {0x1114, 3, 16, 0},    {0x080b, 4, 18, 0},
    {0x03d8, 5, 20, 0},    {0x01da, 6, 23, 0},    {0x00e5, 7, 25, 0},    {0x006f, 8, 28, 0},
    {0x0036, 9, 30, 0},    {0x001a, 10, 33, 0},   {0x000d, 11, 35, 0},   {0x0006, 12, 9, 0},
    {0x0003, 13, 10, 0},   {0x0001, 13, 12, 0},   {0x5a7f, 15, 15, 1},   {0x3f25, 16, 36, 0},
    {0x2cf2, 17, 38, 0},   {0x207c, 18, 39, 0},   {0x17b9, 19, 40, 0},   {0x1182, 20, 42, 0},
    {0x0cef, 21, 43, 0},   {0x09a1, 22, 45, 0},   {0x072f, 23, 46, 0},   {0x055c, 24, 48, 0},
    {0x0406, 25, 49, 0},   {0x0303, 26, 51, 0},   {0x0240, 27, 52, 0},   {0x01b1, 28, 54, 0},
    {0x0144, 29, 56, 0},   {0x00f5, 30, 57, 0},   {0x00b7, 31, 59, 0},   {0x008a, 32, 60, 0},
    {0x0068, 33, 62, 0},   {0x004e, 34, 63, 0},   {0x003b, 35, 32, 0},   {0x002c, 9, 33, 0},
    {0x5ae1, 37, 37, 1},   {0x484c, 38, 64, 0},   {0x3a0d, 39, 65, 0},   {0x2ef1, 40, 67, 0},
    {0x261f, 41, 68, 0},   {0x1f33, 42, 69, 0},   {0x19a8, 43, 70, 0},   {0x1518, 44, 72, 0},
    {0x1177, 45, 73, 0},   {0x0e74, 46, 74, 0},   {0x0bfb, 47, 75, 0},   {0x09f8, 48, 77, 0},
    {0x0861, 49, 78, 0},   {0x0706, 50, 79, 0},   {0x05cd, 51, 48, 0},   {0x04de, 52, 50, 0},
    {0x040f, 53, 50, 0},   {0x0363, 54, 51, 0},   {0x02d4, 55, 52, 0},   {0x025c, 56, 53, 0},
    {0x01f8, 57, 54, 0},   {0x01a4, 58, 55, 0},   {0x0160, 59, 56, 0},   {0x0125, 60, 57, 0},
    {0x00f6, 61, 58, 0},   {0x00cb, 62, 59, 0},   {0x00ab, 63, 61, 0},   {0x008f, 32, 61, 0},
    {0x5b12, 65, 65, 1},   {0x4d04, 66, 80, 0},   {0x412c, 67, 81, 0},   {0x37d8, 68, 82, 0},
    {0x2fe8, 69, 83, 0},   {0x293c, 70, 84, 0},   {0x2379, 71, 86, 0},   {0x1edf, 72, 87, 0},
    {0x1aa9, 73, 87, 0},   {0x174e, 74, 72, 0},   {0x1424, 75, 72, 0},   {0x119c, 76, 74, 0},
    {0x0f6b, 77, 74, 0},   {0x0d51, 78, 75, 0},   {0x0bb6, 79, 77, 0},   {0x0a40, 48, 77, 0},
    {0x5832, 81, 80, 1},   {0x4d1c, 82, 88, 0},   {0x438e, 83, 89, 0},   {0x3bdd, 84, 90, 0},
    {0x34ee, 85, 91, 0},   {0x2eae, 86, 92, 0},   {0x299a, 87, 93, 0},   {0x2516, 71, 86, 0},
    {0x5570, 89, 88, 1},   {0x4ca9, 90, 95, 0},   {0x44d9, 91, 96, 0},   {0x3e22, 92, 97, 0},
    {0x3824, 93, 99, 0},   {0x32b4, 94, 99, 0},   {0x2e17, 86, 93, 0},   {0x56a8, 96, 95, 1},
    {0x4f46, 97, 101, 0},  {0x47e5, 98, 102, 0},  {0x41cf, 99, 103, 0},  {0x3c3d, 100, 104, 0},
    {0x375e, 93, 99, 0},   {0x5231, 102, 105, 0}, {0x4c0f, 103, 106, 0}, {0x4639, 104, 107, 0},
    {0x415e, 99, 103, 0},  {0x5627, 106, 105, 1}, {0x50e7, 107, 108, 0}, {0x4b85, 103, 109, 0},
    {0x5597, 109, 110, 0}, {0x504f, 107, 111, 0}, {0x5a10, 111, 110, 1}, {0x5522, 109, 112, 0},
    {0x59eb, 111, 112, 1},
};

// Per state, packed for the coder's inner loop: the next state byte (MPS bit 7,
// index bits 6-0) after a less probable symbol, as an XOR onto the MPS bit.
struct Tables
{
    std::uint8_t lpsNext[113]; // SWITCH << 7 | NLPS
    Tables()
    {
        for (int i = 0; i < 113; ++i)
            lpsNext[i] = static_cast<std::uint8_t>((kQe[i].sw << 7) | kQe[i].nlps);
    }
};
const Tables kTables;

constexpr std::uint8_t kMarkerEsc = 0xFF;
constexpr std::uint8_t kMarkerStuff = 0x00;
constexpr std::uint8_t kMarkerSdnorm = 0x02;
constexpr unsigned kTpbContext = 0x195; // typical-prediction pseudo pixel, two-line template

// T.82 arithmetic encoder for one stripe. Output bytes are stuffed: every 0xFF
// of coded data is followed by 0x00, so only the closing FF 02 is a marker.
class ArithEncoder
{
public:
    explicit ArithEncoder(std::vector<std::uint8_t>* out) : m_out(out)
    {
        std::fill(std::begin(qeOf), std::end(qeOf), kQe[0].qe);
    }

    std::uint8_t st[1024] = {}; // context states: bit 7 MPS, bits 6-0 state index
    // Qe of each context's state, kept beside it so the inner loop's two loads
    // depend only on the context, not on each other.
    std::uint16_t qeOf[1024];

    void Start()
    {
        m_a = 0x10000;
        m_c = 0;
        m_ct = 11;
        m_sc = 0;
        m_buffer = -1;
    }

    inline void Encode(unsigned cx, unsigned pix)
    {
        std::uint8_t& s = st[cx];
        const std::uint32_t qe = qeOf[cx];
        m_a -= qe;
        if (pix != static_cast<unsigned>(s >> 7)) {
            const unsigned idx = s & 0x7f;
            if (m_a >= qe) {
                m_c += m_a;
                m_a = qe;
            }
            s = static_cast<std::uint8_t>((s & 0x80) ^ kTables.lpsNext[idx]);
        } else {
            if (m_a >= 0x8000)
                return;
            const unsigned idx = s & 0x7f;
            if (m_a < qe) {
                m_c += m_a;
                m_a = qe;
            }
            s = static_cast<std::uint8_t>((s & 0x80) | kQe[idx].nmps);
        }
        qeOf[cx] = kQe[s & 0x7f].qe;
        Renormalise();
    }

    // Codes n more probable symbols in context cx, whose MPS the caller has
    // checked: while A stays >= 0x8000 they only shrink A, so a run costs one
    // division instead of n steps, and the output is that of n single calls.
    inline void EncodeMpsRun(unsigned cx, std::size_t n)
    {
        while (n > 0) {
            const std::uint32_t qe = qeOf[cx];
            const std::size_t quiet = (m_a - 0x8000) / qe; // symbols without renormalising
            if (quiet >= n) {
                m_a -= static_cast<std::uint32_t>(n) * qe;
                return;
            }
            m_a -= static_cast<std::uint32_t>(quiet) * qe;
            n -= quiet + 1;
            Encode(cx, st[cx] >> 7);
        }
    }

    void Flush()
    {
        std::uint32_t t = (m_a - 1 + m_c) & 0xffff0000u;
        m_c = (t < m_c) ? t + 0x8000 : t;
        m_c <<= m_ct;
        if (m_c & 0xf8000000u) {
            if (m_buffer >= 0)
                PutStuffed(static_cast<std::uint8_t>(m_buffer + 1));
            if (m_c & 0x7fff800u) {
                for (; m_sc; --m_sc)
                    m_out->push_back(0x00);
            }
        } else {
            if (m_buffer >= 0)
                PutStuffed(static_cast<std::uint8_t>(m_buffer));
            for (; m_sc; --m_sc) {
                m_out->push_back(kMarkerEsc);
                m_out->push_back(kMarkerStuff);
            }
        }
        if (m_c & 0x7fff800u) {
            PutStuffed(static_cast<std::uint8_t>((m_c >> 19) & 0xff));
            if ((m_c >> 11) & 0xff)
                PutStuffed(static_cast<std::uint8_t>((m_c >> 11) & 0xff));
        }
    }

private:
    inline void PutStuffed(std::uint8_t b)
    {
        m_out->push_back(b);
        if (b == kMarkerEsc)
            m_out->push_back(kMarkerStuff);
    }

    inline void Renormalise()
    {
        do {
            m_a <<= 1;
            m_c <<= 1;
            if (--m_ct == 0)
                ByteOut();
        } while (m_a < 0x8000);
    }

    void ByteOut()
    {
        const std::uint32_t t = m_c >> 19;
        if (t > 0xff) {
            // carry into the pending byte and the 0xFF bytes held back behind it
            if (m_buffer >= 0)
                PutStuffed(static_cast<std::uint8_t>(m_buffer + 1));
            for (; m_sc; --m_sc)
                m_out->push_back(0x00);
            m_buffer = static_cast<int>(t & 0xff);
        } else if (t == 0xff) {
            ++m_sc; // may still overflow: hold it back
        } else {
            if (m_buffer >= 0)
                PutStuffed(static_cast<std::uint8_t>(m_buffer));
            for (; m_sc; --m_sc) {
                m_out->push_back(kMarkerEsc);
                m_out->push_back(kMarkerStuff);
            }
            m_buffer = static_cast<int>(t);
        }
        m_c &= 0x7ffff;
        m_ct = 8;
    }

    std::vector<std::uint8_t>* m_out;
    std::uint32_t m_a = 0x10000;
    std::uint32_t m_c = 0;
    int m_ct = 11;
    std::size_t m_sc = 0;
    int m_buffer = -1; // the byte held back for a carry; -1 none yet
};

// One line of the image with a zero byte in front and two behind, and the bits
// past the width cleared, so the template can read past both edges.
class PaddedLine
{
public:
    explicit PaddedLine(std::size_t bpl) : m_bytes(bpl + 3, 0) {}
    void Load(const std::uint8_t* row, std::size_t bpl, std::uint8_t lastMask)
    {
        std::memcpy(m_bytes.data() + 1, row, bpl);
        m_bytes[bpl] &= lastMask;
    }
    void Clear() { std::fill(m_bytes.begin(), m_bytes.end(), 0); }
    const std::uint8_t* data() const { return m_bytes.data() + 1; } // data()[-1] is valid
    std::uint8_t* mutable_data() { return m_bytes.data() + 1; }

private:
    std::vector<std::uint8_t> m_bytes;
};

void EncodeImage(std::size_t width, std::size_t height, std::size_t l0, const std::uint8_t* raster,
                 std::vector<std::uint8_t>* out)
{
    if (height == 0 || width == 0)
        return;
    if (l0 == 0)
        l0 = height;
    const std::size_t bpl = (width + 7) / 8;
    const std::uint8_t lastMask =
        static_cast<std::uint8_t>(0xff << ((8 - width % 8) % 8)); // bits inside the width

    ArithEncoder enc(out);
    PaddedLine lines[2] = {PaddedLine(bpl), PaddedLine(bpl)};
    int curIdx = 0;
    lines[1].Clear(); // the line above the first line is white
    bool prevTypical = false;

    std::size_t y = 0;
    while (y < height) {
        const std::size_t stripeEnd = std::min(height, y + l0);
        enc.Start();
        const std::size_t stripeStart = out->size();
        for (; y < stripeEnd; ++y) {
            PaddedLine& curLine = lines[curIdx];
            const PaddedLine& upLine = lines[curIdx ^ 1];
            curLine.Load(raster + y * bpl, bpl, lastMask);
            const std::uint8_t* c = curLine.data();
            const std::uint8_t* p = upLine.data();
            // The byte before byte j of each line; for j = 0 the line's white
            // padding byte (c[j - 1] with an unsigned j would step the
            // pointer by 2^64 - 1, which is undefined).
            const std::uint8_t* cBefore = c - 1;
            const std::uint8_t* pBefore = p - 1;

            // Typical prediction: a line equal to the one above is not coded.
            const bool typical = std::memcmp(c, p, bpl) == 0;
            enc.Encode(kTpbContext, typical == prevTypical ? 1u : 0u);
            prevTypical = typical;
            if (!typical) {
                for (std::size_t j = 0; j < bpl; ++j) {
                    // Runs of white bytes whose whole neighbourhood is white are
                    // coded in context 0 as a block of more probable symbols.
                    if (c[j] == 0 && p[j] == 0 && (cBefore[j] & 0x0f) == 0 &&
                        (pBefore[j] & 0x07) == 0 && (enc.st[0] & 0x80) == 0) {
                        std::size_t k = j;
                        while (k + 1 < bpl && c[k + 1] == 0 && p[k + 1] == 0)
                            ++k;
                        // bytes j..k are white in both lines; byte k's last pixels
                        // see p[k + 1]'s two top bits
                        std::size_t end = k + 1;
                        if ((p[k + 1] & 0xc0) != 0)
                            --end; // byte k needs per-pixel coding
                        if (end > j) {
                            std::size_t pixels = (end - j) * 8;
                            if (end * 8 > width)
                                pixels -= end * 8 - width;
                            enc.EncodeMpsRun(0, pixels);
                            j = end - 1;
                            continue;
                        }
                    }
                    const std::uint32_t above =
                        (std::uint32_t(pBefore[j]) << 16) | (std::uint32_t(p[j]) << 8) | p[j + 1];
                    const std::uint32_t cur = (std::uint32_t(cBefore[j]) << 8) | c[j];
                    const unsigned n =
                        (j + 1 < bpl || width % 8 == 0) ? 8u : static_cast<unsigned>(width % 8);
                    for (unsigned i = 0; i < n; ++i) {
                        const unsigned cx =
                            (((above >> (13 - i)) & 0x3f) << 4) | ((cur >> (8 - i)) & 0x0f);
                        enc.Encode(cx, (cur >> (7 - i)) & 1u);
                    }
                }
            }
            curIdx ^= 1;
        }
        enc.Flush();
        // Trailing zero bytes carry nothing; a trailing 0xFF keeps its stuffing.
        while (out->size() > stripeStart && out->back() == 0x00)
            out->pop_back();
        if (out->size() > stripeStart && out->back() == kMarkerEsc)
            out->push_back(kMarkerStuff);
        out->push_back(kMarkerEsc);
        out->push_back(kMarkerSdnorm);
    }
}

} // namespace

void JbigEncodeStripesTo(std::size_t width, std::size_t height, std::size_t l0,
                         const std::uint8_t* raster, std::vector<std::uint8_t>* out)
{
    EncodeImage(width, height, l0, raster, out);
}

bool JbigEncodeStripes(std::size_t width, std::size_t height, std::size_t l0,
                       const std::uint8_t* raster, const JbigSink& sink)
{
    std::vector<std::uint8_t> data;
    EncodeImage(width, height, l0, raster, &data);
    constexpr std::size_t kPiece = 4096;
    for (std::size_t off = 0; off < data.size(); off += kPiece)
        sink(data.data() + off, std::min(kPiece, data.size() - off));
    return true;
}

void JbigBandSink(std::vector<std::uint8_t>* bandData, const std::uint8_t* bytes,
                  std::size_t length)
{
    bandData->insert(bandData->end(), bytes, bytes + length);
}

namespace {

void LogBih(JobState& job, const JBIG_BIH& bih)
{
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamDl ==> %d", bih.ParamDl);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamD ==> %d", bih.ParamD);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamP ==> %d", bih.ParamP);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamReserved ==> %d",
         bih.ParamReserved);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamImgWidth ==> %llu",
         static_cast<unsigned long long>(bih.ParamImgWidth));
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamImgHeight ==> %llu",
         static_cast<unsigned long long>(bih.ParamImgHeight));
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamL0 ==> %llu",
         static_cast<unsigned long long>(bih.ParamL0));
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamMx ==> %d", bih.ParamMx);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamMy ==> %d", bih.ParamMy);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamOrder ==> %d", bih.ParamOrder);
    LogF(job.log, vx::LogLevel::Debug, "[GDI_new] ==> JBIG_BIH.ParamOption ==> %d",
         bih.ParamOption);
}

void PutLe(std::uint8_t* p, std::uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// The variant universal exit that the platform-1 image checksum covers.
constexpr std::uint8_t kChecksumTail[9] = {0x1B, 0xFF, '-', '1', '2', '3', '4', '5', 'X'};

} // namespace

int DumpJbigBih(JobState& job, const std::uint8_t* bandRaster, const JBIG_BIH& bih,
                std::vector<std::uint8_t>* bandData)
{
    if (bandRaster == nullptr)
        return 0;
    LogBih(job, bih);
    EncodeImage(bih.ParamImgWidth, bih.ParamImgHeight, bih.ParamL0, bandRaster, bandData);
    return 1;
}

std::vector<std::uint8_t> MakeBandHeader(const JBIG_BIH& bih, std::uint32_t bandWidth,
                                         std::uint32_t n, std::uint32_t index)
{
    std::vector<std::uint8_t> h(kBandHeaderSize, 0);
    h[0] = 0x0B;
    h[1] = static_cast<std::uint8_t>(kBandHeaderSize);
    h[2] = 0x1A;
    h[5] = bih.ParamP;
    PutLe(&h[7], bandWidth, 4);
    PutLe(&h[11], bih.ParamL0, 4);
    PutLe(&h[15], bih.ParamImgHeight, 4);
    h[19] = bih.ParamMx;
    h[20] = bih.ParamMy;
    h[21] = bih.ParamOrder;
    h[22] = bih.ParamOption;
    PutLe(&h[23], n, 4);
    PutLe(&h[27], n, 4);
    PutLe(&h[36], index, 3);
    h[39] = 3;
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < kBandHeaderSize; ++i)
        sum += h[i];
    h[47] = static_cast<std::uint8_t>((256 - sum % 256) % 256);
    return h;
}

std::size_t OutputJbigkitCompression(JobState& job, JBIG_BIH bih, std::uint32_t bandWidth,
                                     const std::uint8_t* page, std::size_t pageBytes,
                                     std::vector<std::uint8_t>* out, int platform, unsigned threads)
{
    const std::uint64_t width = bih.ParamImgWidth;
    const std::uint64_t height = bih.ParamImgHeight;
    const std::uint64_t bpl = (width + 7) / 8;
    if (height != 0 && bpl > std::numeric_limits<std::size_t>::max() / height)
        throw std::invalid_argument("page size overflows");
    if (height * bpl > pageBytes || (page == nullptr && height * bpl > 0))
        throw std::invalid_argument("page data shorter than its parameters");

    const std::size_t start = out->size();
    unsigned sum = 0;
    for (std::uint8_t b : kChecksumTail)
        sum += b;

    if (platform != 2) {
        // The whole page as one stripe, without a band header.
        bih.ParamL0 = height;
        const std::size_t before = out->size();
        DumpJbigBih(job, page, bih, out);
        for (std::size_t i = before; i < out->size(); ++i)
            sum += (*out)[i];
        job.imageChecksum = static_cast<std::uint8_t>(sum);
        return out->size() - start;
    }

    const std::size_t bands =
        height == 0 ? 0 : static_cast<std::size_t>((height - 1) / kBandLines + 1);
    std::vector<std::vector<std::uint8_t>> coded(bands);
    auto bandLines = [&](std::size_t b) {
        return static_cast<std::size_t>(
            std::min<std::uint64_t>(kBandLines, height - b * kBandLines));
    };
    auto encodeBand = [&](std::size_t b) {
        const std::size_t lines = bandLines(b);
        coded[b].reserve(lines * bpl / 4 + 64);
        EncodeImage(width, lines, lines, page + b * kBandLines * bpl, &coded[b]);
    };

    for (std::size_t b = 0; b < bands; ++b) {
        JBIG_BIH band = bih;
        band.ParamImgHeight = band.ParamL0 = bandLines(b);
        LogBih(job, band);
    }

    // Bands are independent images: coded on several threads, assembled in
    // band order afterwards.
    ForEachPart(bands, threads != 0 ? threads : CodingThreadCount(), encodeBand);

    for (std::size_t b = 0; b < bands; ++b) {
        JBIG_BIH band = bih;
        band.ParamImgHeight = band.ParamL0 = bandLines(b);
        const std::vector<std::uint8_t>& data = coded[b];
        if (data.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("band data too long");
        const std::vector<std::uint8_t> header =
            MakeBandHeader(band, bandWidth, static_cast<std::uint32_t>(data.size()),
                           static_cast<std::uint32_t>(b));
        out->insert(out->end(), header.begin(), header.end());
        out->insert(out->end(), data.begin(), data.end());
        for (std::uint8_t v : data)
            sum += v;
    }
    job.imageChecksum = static_cast<std::uint8_t>(sum);
    return out->size() - start;
}

} // namespace gdi
