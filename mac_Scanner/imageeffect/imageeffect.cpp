/*
 * Corrects blocks of raw scan lines in place: tone, colour, smoothing, background, edges and
 * inversion. Many steps boil down to 256-entry byte tables that are built, composed and then run
 * over the pixels. The tables for gamma and for the three channels are members, so a step leaves
 * its tables behind in the object, and two threads must not run steps on one object at once.
 * ColorAdjustAll runs the steps in a fixed order; its black-and-white branch ends with conversion
 * and inversion and skips the later steps.
 */
#include "mac_Scanner/imageeffect/imageeffect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "mac_Scanner/imageeffect/ielog.h"

namespace {

using Table = std::array<unsigned char, 256>;

// Casting a double outside the byte range is undefined, so both ends and NaN are settled before
// the cast. Callers that want rounding add 0.5 first: 254.6 alone gives 254.
unsigned char ClampByte(double v)
{
    if (!(v > 0.0)) // also NaN
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<unsigned char>(v); // truncates toward zero
}

// An int argument would be ambiguous between the two overloads, which is why callers cast to long
// long explicitly.
unsigned char ClampByte(long long v)
{
    return static_cast<unsigned char>(std::clamp<long long>(v, 0, 255));
}

Table Identity()
{
    Table t;
    for (int i = 0; i < 256; ++i)
        t[i] = static_cast<unsigned char>(i);
    return t;
}

// table[i] = map[table[i]]
void Compose(Table& table, const Table& map)
{
    // The old content of table acts first and map second: with table[10] = 20 and map[20] = 40,
    // table[10] becomes 40. map must be a different table, because entries are overwritten while
    // it is being read.
    for (auto& v : table)
        v = map[v];
}

// Maps the ImageWidth pixels of every line through per-byte tables: 8-bit pixels
// through t0, bytes 0, 1, 2 of 24-bit pixels through t0, t1, t2. Padding stays.
void MapLines(unsigned char* data, const ImageInfo& info, const Table& t0, const Table& t1,
              const Table& t2)
{
    for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
        unsigned char* p = data + std::size_t(y) * info.ImageLineBytes;
        // Any depth other than 8 is walked as three bytes a pixel, so callers have to rule out
        // other depths beforehand.
        if (info.BitsPerPixel == 8) {
            for (std::uint32_t x = 0; x < info.ImageWidth; ++x)
                p[x] = t0[p[x]];
        } else {
            for (std::uint32_t x = 0; x < info.ImageWidth; ++x, p += 3) {
                p[0] = t0[p[0]];
                p[1] = t1[p[1]];
                p[2] = t2[p[2]];
            }
        }
    }
}

bool InRange(int v) { return v >= -100 && v <= 100; }

// True when a line of ImageLineBytes bytes holds ImageWidth pixels of the block's
// depth, so per-pixel steps stay inside their lines (and the buffer).
bool LinesHoldPixels(const ImageInfo& info)
{
    // Computed in 64 bits so that a large width cannot wrap. Depth 0 counts as 8 bits. Partial
    // bytes round up: 10 pixels of 1 bit need 2 bytes, and 5 pixels of 24 bits need 15, so a
    // 16-byte line passes and a 14-byte line does not.
    const std::uint64_t bits =
        std::uint64_t(info.ImageWidth) * (info.BitsPerPixel ? info.BitsPerPixel : 8);
    return (bits + 7) / 8 <= info.ImageLineBytes;
}

// The checks the per-pixel steps start with: data present and lines that hold
// their pixels. IE_SUCCESS, or the code, logged under the step's name.
int CheckBlock(const vx::LogFn& m_log, const char* step, const unsigned char* data,
               const ImageInfo& info)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_NULL_Point\n", step);
        return ERROR_NULL_Point;
    }
    if (!LinesHoldPixels(info)) {
        IeLog(m_log, "<--CImageEffect::%s() with ERROR_ParameterInvalid\n", step);
        return ERROR_ParameterInvalid;
    }
    return IE_SUCCESS;
}

} // namespace

CImageEffect::CImageEffect()
{
    // Fills the two base curves that gamma is later applied to, each from formulas for separate
    // input ranges. The formulas may overshoot, and ClampByte holds them: at 255 the colour
    // formula gives about 256.6 and the gray one about 311, both stored as 255.
    for (int x = 0; x < 256; ++x) {
        const double d = x;
        double c;
        if (x < 50)
            c = d * 326.56441 / (d + 223.04027);
        else if (x < 160)
            c = 9.1069919e-6 * d * d * d - 0.0028273626 * d * d + 1.3679907 * d + 1.3433091;
        else
            c = -3965432.2 / (d * d) - 0.2533356 * d + 382.17813;
        m_colorBaseCurve[x] = ClampByte(c);
        double g;
        if (x < 80)
            g = 0.00013340606 * d * d * d - 0.015226293 * d * d + 1.8279807 * d + 0.56917985;
        else
            g = 5.6432708e-6 * d * d * d - 0.0024925889 * d * d + 1.4804465 * d + 2.4442346;
        m_grayBaseCurve[x] = ClampByte(g);
    }
    // The key and the table have to agree from the start: a first request for depth 24 and gamma
    // 1.0 returns early on the matching key and uses the table built here.
    m_gammaKeyDepth = 24;
    m_gammaKeyValue = 1.0;
    CreateGammaTable();
    resetRGBAccess();
}

CImageEffect::~CImageEffect() = default;

// ---------------------------------------------------------------- gamma

int CImageEffect::CreateGammaTable(unsigned char depth, double gamma)
{
    // gamma 0 would divide by zero below; NaN can never be a key.
    if (!(gamma > 0.0))
        return ERROR_ParameterInvalid;
    // The key tells what m_gammaTable was built for, so a page handed over in many blocks with the
    // same settings costs one build. The comparison is exact, and a slightly different gamma
    // simply rebuilds.
    if (depth == m_gammaKeyDepth && gamma == m_gammaKeyValue)
        return IE_SUCCESS;
    // gamma has already been checked, so the build below cannot refuse it and leave a key without
    // its table.
    m_gammaKeyDepth = depth;
    m_gammaKeyValue = gamma;
    return CreateGammaTable();
}

int CImageEffect::CreateGammaTable()
{
    // Every depth other than 24 takes the gray curve.
    const Table& base = m_gammaKeyDepth == 24 ? m_colorBaseCurve : m_grayBaseCurve;
    const double g = m_gammaKeyValue;
    if (!(g > 0.0))
        return ERROR_ParameterInvalid;
    // This is 255 * (base / 255)^(1/g) with the constant part pulled out of the loop. With g = 2 a
    // base value of 64 gives 255 * sqrt(64 / 255) = 127.75, stored as 128. With g = 1 the scale is
    // 1 and the table equals the base curve, so gamma 1 still changes pixels.
    const double scale = 255.0 * std::pow(255.0, -1.0 / g);
    for (int i = 0; i < 256; ++i) {
        const double v = std::min(255.0, scale * std::pow(double(base[i]), 1.0 / g));
        m_gammaTable[i] = ClampByte(std::floor(v + 0.5));
    }
    return IE_SUCCESS;
}

int CImageEffect::GammaCorretion(unsigned char* data, unsigned long len, unsigned char depth,
                                 double gamma)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::GammaCorretion() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    // Below 8 bits a byte holds several pixels, and a table indexed by whole bytes would scramble
    // them.
    if (depth < 8 || !(gamma > 0.0)) {
        IeLog(m_log, "<--CImageEffect::GammaCorretion() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    const int rc = CreateGammaTable(depth, gamma);
    if (rc != IE_SUCCESS)
        return rc;
    // One table serves all channels, and the loop covers len bytes without regard to lines, so
    // padding bytes inside len are mapped too.
    const Table& t = m_gammaTable;
    for (unsigned long i = 0; i < len; ++i)
        data[i] = t[data[i]];
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- tables

void CImageEffect::Bezier_Curve2(tag_POINT p0, tag_POINT p1, tag_POINT p2, tag_POINT& p)
{
    // Finds the y of the curve at the abscissa p.x. It first solves x(t) = p.x for t, a quadratic
    // with leading coefficient a, and then evaluates y at that t. With points (0,0), (58,0),
    // (78,38) and x = 39, a is -38, t about 0.385 and y about 5.6, returned as 6.
    const double x0 = double(p0.x), x1 = double(p1.x), x2 = double(p2.x), px = double(p.x);
    const double a = x0 - 2.0 * x1 + x2;
    double t;
    if (a != 0.0) {
        // The abscissa always lies between the end points here, so D >= 0; keep
        // sqrt defined for callers that ask outside the curve.
        const double d = std::max(0.0, (x1 - x0) * (x1 - x0) - (x0 - px) * a);
        // Of the two roots, the one inside 0..1 belongs to the drawn part of the curve, so the
        // second is tried when the first falls outside.
        t = (x0 - x1 + std::sqrt(d)) / a;
        if (t < 0.0 || t > 1.0)
            t = (x0 - x1 - std::sqrt(d)) / a;
    } else if (x0 == x1) {
        // All three abscissas are equal here, since a is 0 as well; any t fits, and the curve's
        // start is taken.
        t = 0.0;
    } else {
        // x1 lies midway between x0 and x2, so x(t) is linear and the quadratic formula would
        // divide by zero.
        t = (x0 - px) / (2.0 * (x0 - x1));
    }
    // The added 0.5 turns the cast below into rounding for positive values; the clamp keeps that
    // cast within the 64-bit range.
    const double y = (1.0 - t) * (1.0 - t) * double(p0.y) + 2.0 * t * (1.0 - t) * double(p1.y) +
                     t * t * double(p2.y) + 0.5;
    p.y = static_cast<std::int64_t>(std::clamp(y, -1.0e15, 1.0e15));
}

namespace {
// Writes table[x] for x in [from, to] from the quadratic Bezier through the three points.
void BezierSpan(CImageEffect& e, unsigned char* table, int from, int to, tag_POINT p0, tag_POINT p1,
                tag_POINT p2)
{
    // Both ends are inclusive, so neighbouring spans write their shared x twice and the later span
    // decides the value.
    for (int x = std::max(0, from); x <= std::min(255, to); ++x) {
        tag_POINT p;
        p.x = x;
        e.Bezier_Curve2(p0, p1, p2, p);
        table[x] = ClampByte(static_cast<long long>(p.y));
    }
}
tag_POINT Pt(long long x, long long y)
{
    tag_POINT p;
    p.x = x;
    p.y = y;
    return p;
}
} // namespace

void CImageEffect::GetBrightTable(unsigned char* table, int value)
{
    // Scales -100..100 to -127..127 and drops the fraction: 50 gives 63, -50 gives -63.
    const int b = static_cast<int>(std::clamp(value * 1.27, -127.0, 127.0));
    // Brightening shifts the lower half by b and bends the upper half towards 255, so highlights
    // are compressed rather than cut off. For b = 63, 0 becomes 63, 127 becomes 190, and the curve
    // runs on to (255, 255). Its control point (192, 255) makes it leave (127, 190) with slope 1,
    // so the two parts join without a kink.
    if (b >= 0) {
        for (int i = 0; i <= 127; ++i)
            table[i] = ClampByte(static_cast<long long>(i + b));
        BezierSpan(*this, table, 128, 255, Pt(127, b + 127), Pt(255 - b, 255), Pt(255, 255));
    } else {
        // The mirror image: for b = -63 the shadows bend from (0, 0) to (127, 64), and the upper
        // half drops by 63, taking 255 to 192.
        BezierSpan(*this, table, 0, 127, Pt(0, 0), Pt(-b, 0), Pt(127, b + 127));
        for (int i = 128; i <= 255; ++i)
            table[i] = ClampByte(static_cast<long long>(i + b));
    }
}

void CImageEffect::GetContrastTable(unsigned char* table, int value)
{
    const int k = static_cast<int>(std::clamp(value * 1.27, -127.0, 127.0));
    // Zero or negative contrast is a straight line through 127 with slope s / 127. k = 0 gives the
    // identity and k = -127 a flat 127; k = -63 gives s = 64, which maps 0 to 63 and 255 to 191.
    if (k <= 0) {
        const int s = k + 127;
        for (int i = 0; i < 256; ++i)
            table[i] = ClampByte(static_cast<long long>(127 + s * (i - 127) / 127));
        return;
    }
    // Positive contrast is an S-curve of four spans through (xa, ya), (127, 127) and (xb, yb). A
    // value of 50 gives k = 63 and h = 31.5, hence the points (95, 32) and (159, 222).
    const double h = k / 2.0;
    const int xa = static_cast<int>(64 + h), ya = static_cast<int>(64 - h);
    const int xb = static_cast<int>(191 - h), yb = static_cast<int>(191 + h);
    // The spans have to be written in this order. At value 100, k is 127 and both middle spans
    // shrink to the single entry 127; the last span writes that entry again and leaves 254 there,
    // while the entries below it are 0.
    BezierSpan(*this, table, 0, xa, Pt(0, 0), Pt(k, 0), Pt(xa, ya));
    BezierSpan(*this, table, xa, 127, Pt(xa, ya), Pt(127, 127 - k), Pt(127, 127));
    BezierSpan(*this, table, 127, xb, Pt(127, 127), Pt(127, 127 + k), Pt(xb, yb));
    BezierSpan(*this, table, xb, 255, Pt(xb, yb), Pt(255 - k, 255), Pt(255, 255));
}

void CImageEffect::GetBrightAndContrastTable(unsigned char* table, int bright, int contrast)
{
    Table b, c;
    GetBrightTable(b.data(), bright);
    GetContrastTable(c.data(), contrast);
    // The order changes the result. With brightness 50 and contrast -50, contrast goes first and
    // input 0 becomes 63, then 126; brightness first would give 63, then 95.
    const Table& first = contrast > 0 ? b : c;
    const Table& second = contrast > 0 ? c : b;
    // The result is composed onto what table already holds, so callers have to put the identity
    // (or an earlier step) there first; uninitialised entries would be used as indexes.
    for (int i = 0; i < 256; ++i)
        table[i] = second[first[table[i]]];
}

void CImageEffect::GetHighConsentTable(unsigned char* table)
{
    // Dark and light ends are curves and the middle is a line of slope about 2 from (78, 38) to
    // (172, 225), for example 125 to 131. The end curves finish exactly on those two points, so
    // the parts meet.
    BezierSpan(*this, table, 0, 78, Pt(0, 0), Pt(58, 0), Pt(78, 38));
    for (int x = 78; x <= 172; ++x)
        table[x] = static_cast<unsigned char>(38 + (187 * (x - 78)) / 94);
    BezierSpan(*this, table, 172, 255, Pt(172, 225), Pt(187, 255), Pt(255, 255));
}

void CImageEffect::GetExposureTable(double sign, unsigned char* table)
{
    for (int x = 0; x < 256; ++x) {
        const double d = x;
        // A sign of zero or more brightens, a negative one darkens: 100 becomes 195 or 78. The 0.5
        // under floor rounds to the nearest level.
        const double v = sign >= 0.0
                             ? std::floor(d * 307.24079 / (d + 57.375479) + 0.5)
                             : std::floor(0.0015186405 * d * d + 0.60740167 * d + 1.6013889 + 0.5);
        table[x] = ClampByte(std::min(255.0, v));
    }
}

void CImageEffect::GetOppositeTable(unsigned char* table)
{
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(255 - i);
}

void CImageEffect::resetRGBAccess()
{
    // Has to run before brightness and contrast are built into the channel tables, because that
    // step composes onto their content.
    for (auto& t : m_channelTable)
        t = Identity();
}

void CImageEffect::swap_pix(unsigned char* table, unsigned char* map)
{
    // Despite its name this composes: table acts first, map second, and map stays unchanged.
    for (int i = 0; i < 256; ++i)
        table[i] = map[table[i]];
}

void CImageEffect::swapRGB(double& a, double& b) { std::swap(a, b); }

// ---------------------------------------------------------------- brightness / contrast

namespace {

// Leaves the channel tables of a brightness/contrast step in e: for 24-bit data
// each channel table composed with the All table; *all receives the All table
// (the one 8-bit data go through). Values are checked by the caller.
void BuildBrightContrastTables(CImageEffect& e, const ImageInfo& info, ST_BrightParam b,
                               ST_ContrastParam c, Table* all)
{
    // Channel tables are indexed by byte position, not by colour. In BGR data byte 0 is blue, so
    // the blue settings move to table 0. b and c are copies, and the caller's values keep their
    // order.
    if (info.IsBGR == 1) {
        std::swap(b.R, b.B);
        std::swap(c.R, c.B);
    }
    e.resetRGBAccess();
    e.GetBrightAndContrastTable(e.m_channelTable[0].data(), b.R, c.R);
    e.GetBrightAndContrastTable(e.m_channelTable[1].data(), b.G, c.G);
    e.GetBrightAndContrastTable(e.m_channelTable[2].data(), b.B, c.B);
    *all = Identity();
    e.GetBrightAndContrastTable(all->data(), b.All, c.All);
    // A colour byte passes its channel's table first and the All table after it. For 8-bit data
    // the channel tables stay uncomposed and the caller uses *all instead.
    if (info.BitsPerPixel == 24)
        for (auto& t : e.m_channelTable)
            Compose(t, *all);
}

// Leaves the channel tables of a curve step in e (8-bit data use table 0).
void BuildCurveTables(CImageEffect& e, const ImageInfo& info, Color_Accoss curve)
{
    if (info.IsBGR == 1)
        std::swap(curve.R, curve.B);
    // The index is the curve number of the settings: 1 brighter exposure, 2 darker exposure, 3
    // high contrast, 4 inversion. Entry 0 leaves pixels alone.
    Table preset[5];
    preset[0] = Identity();
    e.GetExposureTable(1.0, preset[1].data());
    e.GetExposureTable(-1.0, preset[2].data());
    e.GetHighConsentTable(preset[3].data());
    e.GetOppositeTable(preset[4].data());
    e.resetRGBAccess();
    const int per[3] = {curve.R, curve.G, curve.B};
    // A number outside 1..4 is passed over without an error, and that channel keeps the identity.
    for (int j = 0; j < 3; ++j)
        if (per[j] >= 1 && per[j] <= 4)
            Compose(e.m_channelTable[j], preset[per[j]]);
    if (curve.All >= 1 && curve.All <= 4)
        for (auto& t : e.m_channelTable)
            Compose(t, preset[curve.All]);
}

} // namespace

int CImageEffect::DoBrightAndContrast(unsigned char* data, unsigned long /*len*/, ImageInfo& info,
                                      ST_BrightParam b, ST_ContrastParam c)
{
    if (const int rc = CheckBlock(m_log, "DoBrightAndContrast", data, info); rc != IE_SUCCESS)
        return rc;
    const int all[8] = {b.All, b.R, b.G, b.B, c.All, c.R, c.G, c.B};
    // Returns before any table is rebuilt, so the channel tables of an earlier step stay in the
    // object.
    if (std::all_of(std::begin(all), std::end(all), [](int v) { return v == 0; })) {
        IeLog(m_log, "<--CImageEffect::DoBrightAndContrast() do nothing with 0\n");
        return IE_SUCCESS;
    }
    if (!std::all_of(std::begin(all), std::end(all), InRange)) {
        IeLog(m_log, "<--CImageEffect::DoBrightAndContrast() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    if (info.BitsPerPixel < 8) {
        IeLog(m_log, "<--CImageEffect::DoBrightAndContrast() with COLORTYPE_MONO\n");
        return ERROR_ParameterInvalid;
    }
    Table allTable;
    BuildBrightContrastTables(*this, info, b, c, &allTable);
    // Depths above 8 other than 24 leave the pixels as they are and still report success.
    if (info.BitsPerPixel == 8)
        MapLines(data, info, allTable, allTable, allTable);
    else if (info.BitsPerPixel == 24)
        MapLines(data, info, m_channelTable[0], m_channelTable[1], m_channelTable[2]);
    return IE_SUCCESS;
}

int CImageEffect::DoBrightAndContrast(unsigned char* data, unsigned long count,
                                      unsigned int lineLen, unsigned char depth, int bright,
                                      int contrast)
{
    if (data == nullptr)
        return ERROR_NULL_Point;
    if (depth < 8 || !InRange(bright) || !InRange(contrast)) {
        IeLog(m_log, "<--CImageEffect::DoBrightAndContrast() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    // This overload gives all three channels the same table and takes lineLen in bytes, not
    // pixels.
    resetRGBAccess();
    for (auto& t : m_channelTable)
        GetBrightAndContrastTable(t.data(), bright, contrast);
    // Guards the division below. The tables have been rebuilt by then, though no data are touched.
    if (lineLen == 0)
        return IE_SUCCESS;
    // An incomplete last line is left alone: 1000 bytes with lines of 300 give 3 lines, and the
    // last 100 bytes stay.
    const unsigned long lines = count / lineLen;
    for (unsigned long y = 0; y < lines; ++y) {
        unsigned char* p = data + y * lineLen;
        if (depth == 8) {
            for (unsigned int x = 0; x < lineLen; ++x)
                p[x] = m_channelTable[0][p[x]];
        } else if (depth == 24) {
            // Stops at the last whole pixel. A 16-byte line holds 5 pixels, so its byte 15 is not
            // changed.
            for (unsigned int x = 0; x + 3 <= lineLen; x += 3) {
                p[x] = m_channelTable[0][p[x]];
                p[x + 1] = m_channelTable[1][p[x + 1]];
                p[x + 2] = m_channelTable[2][p[x + 2]];
            }
        }
    }
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- curves

int CImageEffect::ColorCurse_Ajust(unsigned char* data, unsigned long /*len*/, ImageInfo& info,
                                   Color_Accoss curve)
{
    if (const int rc = CheckBlock(m_log, "ColorCurse_Ajust", data, info); rc != IE_SUCCESS)
        return rc;
    if (curve.All == 0 && curve.R == 0 && curve.G == 0 && curve.B == 0) {
        IeLog(m_log, "<--CImageEffect::ColorCurse_Ajust() do nothing\n");
        return IE_SUCCESS;
    }
    BuildCurveTables(*this, info, curve);
    // 8-bit pixels go through table 0, that is curve.R followed by curve.All, or curve.B first
    // when IsBGR is 1.
    if (info.BitsPerPixel == 8 || info.BitsPerPixel == 24)
        MapLines(data, info, m_channelTable[0], m_channelTable[1], m_channelTable[2]);
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- denoise / descreen

namespace {

// In all three kernels the taps add up to the divisor. A flat area therefore keeps its value, and
// no result can exceed 255. This one is the widest and smooths the most.
struct Kernel1
{
    static constexpr int n = 7, divisor = 33, centre = 3;
    static constexpr int taps[7] = {1, 4, 7, 9, 7, 4, 1};
};
struct Kernel2
{
    static constexpr int n = 5, divisor = 9, centre = 2;
    static constexpr int taps[5] = {1, 2, 3, 2, 1};
};
struct Kernel3
{
    static constexpr int n = 3, divisor = 4, centre = 1;
    static constexpr int taps[3] = {1, 2, 1};
};

// The filter runs in place, left to right, and a window reads the values that
// earlier windows wrote: the window at byte x of a line reads x, x + p, ...,
// x + (n - 1) p and writes x + centre p. So the bytes of a line with the same
// position within a pixel form one chain, and every chain is a recurrence:
// its first `centre` inputs are its own latest outputs. The outputs are kept
// in registers and many chains (several lines, three bytes of a pixel) run in
// lockstep, so the processor does not wait for each store to come back.
//
// SmoothChains runs windows m0 .. m1 - 1 of L chains; chain i's window m
// starts at base[i] + m * stride. Memory always holds the current values, so a
// run can start at any window.
template <typename K, int L>
inline void SmoothChains(unsigned char* const* base, std::size_t stride, std::size_t m0,
                         std::size_t m1)
{
    constexpr int C = K::centre;
    unsigned w[L][C];
    // Loads the first centre inputs from memory. Because memory is current, a run that starts at
    // m0 > 0 picks up the outputs of the run before it.
    for (int i = 0; i < L; ++i)
        for (int j = 0; j < C; ++j)
            w[i][j] = base[i][(m0 + j) * stride];
    // Example with taps 1 2 1 on the bytes 0 100 0 0: the first window writes (0 + 200 + 0) / 4 =
    // 50 over the 100, and the next reads that 50 and writes 50 / 4 = 12. Reading the old 100
    // would have given 25, so windows cannot be reordered within a chain.
    for (std::size_t m = m0; m < m1; ++m) {
        for (int i = 0; i < L; ++i) {
            const unsigned char* q = base[i] + m * stride;
            unsigned sum = 0;
            for (int j = 0; j < C; ++j)
                sum += w[i][j] * unsigned(K::taps[j]);
            for (int k = C; k < K::n; ++k)
                sum += unsigned(q[k * stride]) * unsigned(K::taps[k]);
            const unsigned v = sum / unsigned(K::divisor);
            base[i][(m + C) * stride] = static_cast<unsigned char>(v);
            // Slides the register window by one, with the value just written as its newest entry,
            // so it matches what memory would return.
            for (int j = 0; j + 1 < C; ++j)
                w[i][j] = w[i][j + 1];
            w[i][C - 1] = v;
        }
    }
}

// Windows start at bytes 0 .. (width - n) p of every line. Chain c (byte c of a
// pixel) has windows c, c + p, ... up to that last start, so the later chains
// of a colour line can have one window less than chain 0.
template <typename K, std::size_t p> void Smooth(unsigned char* data, const ImageInfo& info)
{
    // A line shorter than the kernel has no complete window and stays unchanged; the unsigned
    // subtraction below would also wrap.
    if (info.ImageWidth < std::uint32_t(K::n))
        return;
    // For 8 colour pixels and 7 taps, last is 3: chain 0 has the starts 0 and 3, chains 1 and 2
    // have one each. So count is {2, 1, 1} and common is 1.
    const std::size_t last = (info.ImageWidth - K::n) * p; // inclusive
    std::size_t count[p];
    for (std::size_t c = 0; c < p; ++c)
        count[c] = last >= c ? (last - c) / p + 1 : 0;
    const std::size_t common = count[p - 1];
    // Runs the windows that the lockstep part left out, and must come after it, since they
    // continue from its outputs.
    auto tails = [&](unsigned char* line) {
        for (std::size_t c = 0; c < p; ++c)
            if (count[c] > common) {
                unsigned char* b[1] = {line + c};
                SmoothChains<K, 1>(b, p, common, count[c]);
            }
    };
    // Four gray lines give four independent chains. Chains run together must not share bytes,
    // which holds for separate lines and for separate bytes of a pixel.
    constexpr int kLines = p == 1 ? 4 : 1; // a colour line already has three chains
    std::uint32_t y = 0;
    for (; y + kLines <= info.ImageHeight; y += kLines) {
        unsigned char* b[kLines * p];
        for (int i = 0; i < kLines; ++i)
            for (std::size_t c = 0; c < p; ++c)
                b[i * p + c] = data + std::size_t(y + i) * info.ImageLineBytes + c;
        SmoothChains<K, int(kLines * p)>(b, p, 0, common);
        for (int i = 0; i < kLines; ++i)
            tails(data + std::size_t(y + i) * info.ImageLineBytes);
    }
    // Lines left over from the groups of four: a gray page of 10 lines does its last two here.
    for (; y < info.ImageHeight; ++y) {
        unsigned char* line = data + std::size_t(y) * info.ImageLineBytes;
        unsigned char* b[p];
        for (std::size_t c = 0; c < p; ++c)
            b[c] = line + c;
        SmoothChains<K, int(p)>(b, p, 0, common);
        tails(line);
    }
}

} // namespace

int CImageEffect::Denoise(unsigned char* data, unsigned long /*len*/, ImageInfo& info, int level)
{
    if (const int rc = CheckBlock(m_log, "Denoise", data, info); rc != IE_SUCCESS)
        return rc;
    if (level < 1 || level > 3) {
        IeLog(m_log, "<--CImageEffect::Denoise() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    // Other depths are accepted and left as they are.
    if (info.BitsPerPixel != 8 && info.BitsPerPixel != 24)
        return IE_SUCCESS;
    const bool gray = info.BitsPerPixel == 8;
    // Level 1 takes the widest kernel and level 3 the narrowest, so a higher level smooths less.
    switch (level) {
    case 1:
        gray ? Smooth<Kernel1, 1>(data, info) : Smooth<Kernel1, 3>(data, info);
        break;
    case 2:
        gray ? Smooth<Kernel2, 1>(data, info) : Smooth<Kernel2, 3>(data, info);
        break;
    default:
        gray ? Smooth<Kernel3, 1>(data, info) : Smooth<Kernel3, 3>(data, info);
        break;
    }
    return IE_SUCCESS;
}

int CImageEffect::Descreen(unsigned char* data, unsigned long len, ImageInfo& info)
{
    return Denoise(data, len, info, 2);
}

// ---------------------------------------------------------------- fading

int CImageEffect::CorrectFading(unsigned char* data, unsigned long /*len*/, ImageInfo& info,
                                int level)
{
    if (const int rc = CheckBlock(m_log, "CorrectFading", data, info); rc != IE_SUCCESS)
        return rc;
    if (level == 0) {
        IeLog(m_log, "<--CImageEffect::CorrectFading() do nothing\n");
        return IE_SUCCESS;
    }
    static const double kFactor[] = {0.0, 1.1, 1.5, 2.5};
    if (level < 1 || level > 3) {
        IeLog(m_log, "<--CImageEffect::CorrectFading() with ERROR_ParameterInvalid\n");
        return ERROR_ParameterInvalid;
    }
    if (info.BitsPerPixel != 24) {
        IeLog(m_log, "<--CImageEffect::CorrectFading() with not Color-24bit\n");
        return ERROR_ParameterInvalid;
    }
    const double f = kFactor[level];
    // L and k depend only on the pixel's largest and smallest byte, and so do the
    // results for those two bytes: all of it is computed once per (max, min) pair
    // with exactly the per-pixel arithmetic; only a middle byte is computed per pixel.
    struct Pair
    {
        double l255; // 255 L
        double k;
        unsigned char hi, lo; // results for the largest and the smallest byte
    };
    // One entry for each of the 65536 (max, min) combinations. The allocation failure is caught so
    // that it comes back as an error code instead of an exception.
    std::vector<Pair> pairs;
    try {
        pairs.resize(256 * 256);
    } catch (const std::bad_alloc&) {
        IeLog(m_log, "<--CImageEffect::CorrectFading() with ERROR_NoEnoughMemory\n");
        return ERROR_NoEnoughMemory;
    }
    // Pushes a byte away from the lightness by k, which raises saturation, then spreads it around
    // 127 by f. For the pair (200, 100) at level 1, l255 is 150 and k 0.538: 200 goes to 226.9 and
    // then 236, 100 goes to 73.1 and then 67.
    auto correct = [f](double c, double l255, double k) -> unsigned char {
        const double v = ((c + (c - l255) * k) - 127.0) * f + 127.0;
        return v > 255.0 ? 255 : v < 0.0 ? 0 : static_cast<unsigned char>(v);
    };
    for (int hi = 1; hi < 256; ++hi) {
        // lo stays below hi, so neither divisor of S can be zero and S is positive, which 1 / S
        // needs. Entries with hi == lo are not filled and must not be looked up.
        for (int lo = 0; lo < hi; ++lo) {
            const double M = hi / 255.0, m = lo / 255.0;
            const double L = (M + m) / 2.0;
            const double S = L < 0.5 ? (M - m) / (M + m) : (M - m) / (2.0 - M - m);
            // The constant is 0.35 / 0.65. From S = 0.65 upwards, k follows 1 / S - 1, so the
            // saturation reaches its full value without passing it; at S = 1, k is 0. The two
            // forms agree at 0.65, so there is no jump.
            const double k = S + 0.35 >= 1.0 ? 1.0 / S - 1.0 : 0.5384615384615383;
            Pair& e = pairs[std::size_t(hi) * 256 + lo];
            e.l255 = 255.0 * L;
            e.k = k;
            e.hi = correct(hi, e.l255, k);
            e.lo = correct(lo, e.l255, k);
        }
    }
    for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
        unsigned char* p = data + std::size_t(y) * info.ImageLineBytes;
        for (std::uint32_t x = 0; x < info.ImageWidth; ++x, p += 3) {
            const unsigned char hi = std::max({p[0], p[1], p[2]});
            const unsigned char lo = std::min({p[0], p[1], p[2]});
            // Neutral pixels keep their value, including the spread around 127.
            if (hi == lo)
                continue;
            const Pair& e = pairs[std::size_t(hi) * 256 + lo];
            for (int c = 0; c < 3; ++c)
                p[c] = p[c] == hi ? e.hi : p[c] == lo ? e.lo : correct(p[c], e.l255, e.k);
        }
    }
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- background removal

namespace {
// The weights add up to 32, so the shift by 5 keeps white at 255. They go by byte position and do
// not look at IsBGR.
inline int Level24(const unsigned char* p) { return (11 * p[0] + 16 * p[1] + 5 * p[2]) >> 5; }

// The first level with the largest count among levels accepted by `ok` whose
// count exceeds 10; -1 when none.
template <typename Ok> int Peak(const std::array<std::uint64_t, 256>& h, Ok ok)
{
    int best = -1;
    for (int v = 0; v < 256; ++v)
        if (h[v] > 10 && ok(v) && (best < 0 || h[v] > h[best]))
            best = v;
    return best;
}

// Counts the pixels within 64 levels of centre. The range is cut at 0 and 255, so a centre at
// either end sees 65 levels instead of 129.
std::uint64_t Near(const std::array<std::uint64_t, 256>& h, int centre)
{
    std::uint64_t n = 0;
    for (int v = std::max(0, centre - 64); v <= std::min(255, centre + 64); ++v)
        n += h[v];
    return n;
}
} // namespace

int CImageEffect::RemoveBackGround(ImageInfo& info, unsigned char* data, char removeAuto,
                                   int specRGB, char tolerance, char channelMask)
{
    if (const int rc = CheckBlock(m_log, "RemoveBackGround", data, info); rc != IE_SUCCESS)
        return rc;
    const bool colour = info.BitsPerPixel == 24;
    // Bytes a line that hold pixels: 8-bit pixels, or the packed bytes of a 1-bit line.
    const std::size_t lineUnits =
        colour ? info.ImageWidth
               : std::min<std::size_t>(
                     info.ImageLineBytes,
                     (std::size_t(info.ImageWidth) * std::max(1, int(info.BitsPerPixel)) + 7) / 8);
    auto line = [&](std::uint32_t y) { return data + std::size_t(y) * info.ImageLineBytes; };

    // Manual mode: either clears the bytes named by channelMask or turns pixels close to specRGB
    // white, and returns before the automatic search.
    if (removeAuto == 0) {
        // The explicit signed char gives the same reading whether plain char is signed or not. A
        // negative tolerance matches no pixel, since a distance is at least 0.
        const int tol = static_cast<signed char>(tolerance);
        const int s0 = specRGB & 0xFF, s1 = (specRGB >> 8) & 0xFF, s2 = (specRGB >> 16) & 0xFF;
        for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
            unsigned char* p = line(y);
            if (colour) {
                for (std::size_t x = 0; x < lineUnits; ++x, p += 3) {
                    // A non-zero mask replaces the colour comparison altogether: mask 5 clears
                    // bytes 0 and 2 of each pixel, and specRGB plays no part.
                    if (channelMask != 0) {
                        if (channelMask & 1)
                            p[0] = 0;
                        if (channelMask & 2)
                            p[1] = 0;
                        if (channelMask & 4)
                            p[2] = 0;
                    } else if (std::abs(p[0] - s0) <= tol && std::abs(p[1] - s1) <= tol &&
                               std::abs(p[2] - s2) <= tol) {
                        p[0] = p[1] = p[2] = 255;
                    }
                }
            } else {
                // Only the lowest byte of specRGB counts for data that are not 24-bit.
                for (std::size_t x = 0; x < lineUnits; ++x)
                    if (std::abs(p[x] - s0) <= tol)
                        p[x] = 255;
            }
        }
        return IE_SUCCESS;
    }

    std::array<std::uint64_t, 256> hist{};
    for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
        const unsigned char* p = line(y);
        if (colour)
            for (std::size_t x = 0; x < lineUnits; ++x, p += 3)
                ++hist[Level24(p)];
        else
            for (std::size_t x = 0; x < lineUnits; ++x)
                ++hist[p[x]];
    }
    int P = Peak(hist, [](int) { return true; });
    const std::uint64_t M = P < 0 ? 0 : hist[P];
    if (P < 0)
        P = 255;
    // A peak close to either end snaps to it: 245 and above become 255, and below 11 becomes 0. M
    // keeps the count of the original peak.
    if (P > 244)
        P = 255;
    int B = P < 11 ? 0 : P;
    std::uint64_t F = 0;
    if (M != 0) {
        // F is the weight of the current candidate: all pixels within 64 levels of it, not just
        // those of the peak level.
        F = Near(hist, B);
        // The peak is white. The strongest level of 244 or less takes over when more pixels lie
        // around it than around white, as on a tinted sheet with a broad spread of levels.
        if (B == 255) {
            const int O = Peak(hist, [](int v) { return 255 - v > 10; });
            if (O >= 0 && 255 - O >= 11) {
                const std::uint64_t S = Near(hist, O);
                if (S > F)
                    B = O;
                F = std::max(F, S);
            }
        } else if (B == 0) {
            // The same contest for a black peak, against levels from 11 up.
            const int O = Peak(hist, [](int v) { return v >= 11; });
            if (O >= 11) {
                const std::uint64_t S = Near(hist, O);
                if (S > F)
                    B = O;
                F = std::max(F, S);
            }
        }
    }
    // White alone outweighing the whole neighbourhood of the candidate makes white the background.
    const int t = (hist[255] > 0 && hist[255] > F && B != 255) ? 255 : B;
    // Pure black outweighing the candidate also gives 255, which below means that nothing is
    // removed. When t is 0 itself, black remains the background.
    const int u = (hist[0] > 0 && hist[0] > F && t != 0) ? 255 : t;
    // A white background needs no removal. A block where no level occurs more than 10 times ends
    // here too, because P then falls back to 255.
    if (u == 255)
        return IE_SUCCESS;
    // Whitens what lies within 64 levels of the background: with u = 180 that is 116 to 244, while
    // print at 40 stays.
    for (std::uint32_t y = 0; y < info.ImageHeight; ++y) {
        unsigned char* p = line(y);
        if (colour) {
            for (std::size_t x = 0; x < lineUnits; ++x, p += 3)
                if (std::abs(Level24(p) - u) <= 64)
                    p[0] = p[1] = p[2] = 255;
        } else {
            for (std::size_t x = 0; x < lineUnits; ++x)
                if (std::abs(p[x] - u) <= 64)
                    p[x] = 255;
        }
    }
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- edge erase, inversion

int CImageEffect::ImgEdgeErase(unsigned char* data, ImageInfo& info, St_EdgeEraseLen len,
                               int blockStart, int pageHeight)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::ImgEdgeErase() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    const long long H = info.ImageHeight;
    const std::size_t lb = info.ImageLineBytes;
    // Margins refer to the page, and blockStart is the page line at which this block begins. With
    // a top margin of 50, a block starting at 32 loses its first 18 lines and one starting at 64
    // loses none.
    const long long top = std::clamp<long long>(static_cast<long long>(len.top) - blockStart, 0, H);
    // Counts the lines of this block below pageHeight - len.bottom. For a page of 1000 lines and a
    // margin of 40, a block of 100 lines from 900 loses 40; one from 800 gets a negative number,
    // clamped to 0.
    const long long bottom = std::clamp<long long>(
        static_cast<long long>(blockStart) + H - (static_cast<long long>(pageHeight) - len.bottom),
        0, H);
    for (long long y = 0; y < top; ++y)
        std::memset(data + std::size_t(y) * lb, 0xFF, lb);
    for (long long y = H - bottom; y < H; ++y)
        std::memset(data + std::size_t(y) * lb, 0xFF, lb);
    // The bands cover the whole block, so no lines are left for the side margins.
    if (top + bottom >= H)
        return IE_SUCCESS;
    // Side bands in whole bytes, kept inside the line even for widths larger
    // than the line.
    const long long bpp = info.BitsPerPixel;
    const long long left = std::max(0, len.left), right = std::max(0, len.right);
    const std::size_t leftBytes = std::size_t(std::min<long long>(bpp * left / 8, (long long)lb));
    // A right margin wider than the page would start before the line; the lower bound of 0 keeps
    // it inside. For 24-bit lines of 100 pixels and a margin of 10, the band starts at byte 270
    // and is 30 bytes long.
    const long long rightStart =
        std::max<long long>(0, ((static_cast<long long>(info.ImageWidth) - right) * bpp) >> 3);
    std::size_t rightBytes = std::size_t(bpp * right / 8);
    if (std::size_t(rightStart) >= lb)
        rightBytes = 0;
    else
        rightBytes = std::min(rightBytes, lb - std::size_t(rightStart));
    for (long long y = top; y < H - bottom; ++y) {
        unsigned char* p = data + std::size_t(y) * lb;
        std::memset(p, 0xFF, leftBytes);
        std::memset(p + rightStart, 0xFF, rightBytes);
    }
    return IE_SUCCESS;
}

int CImageEffect::ImgOpposite(unsigned char* data, unsigned long len,
                              unsigned char /*bitsPerPixel*/)
{
    if (data == nullptr) {
        IeLog(m_log, "<--CImageEffect::ImgOpposite() with ERROR_NULL_Point\n");
        return ERROR_NULL_Point;
    }
    // 255 - v is the bitwise complement, which is also right for packed 1-bit data.
    for (unsigned long i = 0; i < len; ++i)
        data[i] = static_cast<unsigned char>(~data[i]);
    return IE_SUCCESS;
}

// ---------------------------------------------------------------- the chain

int CImageEffect::ColorAdjustAll(int type, ImageInfo& info, unsigned char* data, AdjustParameter p)
{
    if (const int rc = CheckBlock(m_log, "ColorAdjustAll", data, info); rc != IE_SUCCESS)
        return rc;
    unsigned long len =
        static_cast<unsigned long>(std::uint64_t(info.ImageLineBytes) * info.ImageHeight);
    // Kept because the gray conversion below changes info.BitsPerPixel.
    const unsigned char entryDepth = info.BitsPerPixel;

    if (type == COLORTYPE_GRAY && info.BitsPerPixel == 24) {
        // The conversion works on a copy of the description, so info still describes the old block
        // when it fails. On success both info and len have to be replaced, as the later steps rely
        // on them.
        ImageInfo gray = info;
        unsigned long grayLen = 0;
        const int rc = ConvertRGBtoGray(data, gray, len, &grayLen);
        if (rc != IE_SUCCESS)
            return rc;
        info = gray;
        len = grayLen;
    } else if (type == COLORTYPE_BW) {
        // A threshold of -1 selects the halftone, which gets neither the gamma step nor noise
        // removal.
        if (p.threshold != -1) {
            // Even the default of 1.0 is not neutral, since the table then equals the base curve.
            // p.gamma is in tenths: 18 means 1.8.
            double g = 1.0;
            if (m_iDevicePlatform == 16)
                g = 0.3f;
            else if (m_iDevicePlatform == 10)
                g = static_cast<float>(p.gamma) / 10.0f;
            if (m_bIDscan == 0) {
                const int rc = GammaCorretion(data, len, entryDepth, g);
                if (rc != IE_SUCCESS)
                    return rc;
            }
#if VX_SCANLIB_FULL
            // Noise removal needs the document-image library: the second
            // build has no such step (its noise size is never used).
            if (p.noiseSize != 0) {
                unsigned long noiseLen = 0;
                RemoveNoise(info, data, &noiseLen, p.noiseSize,
                            static_cast<unsigned char>(p.threshold & 0xFF));
                IeLog(m_log,
                      "CImageEffect::ColorAdjustAll(): img_blockinfo.ImageWidth = %d, "
                      "img_blockinfo.ImageHeight = %d, img_blockinfo.ImageLineBytes=%d\n",
                      int(info.ImageWidth), int(info.ImageHeight), int(info.ImageLineBytes));
            }
#endif
        }
        // Copied after noise removal, which receives info itself; the conversion then changes just
        // the copy until it has succeeded.
        ImageInfo bw = info;
        unsigned long outLen = 0;
        int rc = IE_SUCCESS;
        if (p.threshold == -1) {
            // A block that is neither 8-bit nor 24-bit passes through unconverted: rc stays
            // IE_SUCCESS and outLen stays 0, so the inversion below then touches no byte.
            if (info.BitsPerPixel == 8)
                rc = ConvertGraytoBWwithHalftone(data, bw, len, &outLen);
            else if (info.BitsPerPixel == 24)
                rc = ConvertRGBtoBW(data, bw, len, -1, &outLen);
        } else {
            if (info.BitsPerPixel == 8)
                rc = ConvertGraytoBW(data, bw, len, static_cast<unsigned char>(p.threshold & 0xFF),
                                     &outLen);
            else if (info.BitsPerPixel == 24)
                rc = ConvertRGBtoBW(data, bw, len, p.threshold, &outLen);
        }
        if (rc != IE_SUCCESS)
            return rc;
        info = bw;
        // Uses the length the conversion reported, not len, which still describes the block before
        // it.
        if (p.invert != 0)
            ImgOpposite(data, outLen, info.BitsPerPixel);
        return IE_SUCCESS;
    }

    if (p.descreen != 0) {
        const int rc = Denoise(data, len, info, 2);
        if (rc != IE_SUCCESS) {
            IeLog(m_log, "<--CImageEffect::ColorAdjustAll() Descreen error\n");
            return rc;
        }
    }
    // A setting of 10 (gamma 1.0) skips the step entirely, so the base curve is not applied
    // either.
    if (p.gamma != 10) {
        // The entry depth, not the current one: a colour block scanned as gray
        // still gets the colour base curve.
        const int rc = GammaCorretion(data, len, entryDepth, static_cast<float>(p.gamma) / 10.0f);
        if (rc != IE_SUCCESS) {
            IeLog(m_log, "<--CImageEffect::ColorAdjustAll() gamma error\n");
            return rc;
        }
    }
    // The depth is tested here because CorrectFading refuses anything but 24-bit data with an
    // error, which would end the chain.
    if ((type == COLORTYPE_COLOR || type == COLORTYPE_AUTO) && info.BitsPerPixel == 24 &&
        p.fade != 0) {
        const int rc = CorrectFading(data, len, info, p.fade);
        if (rc != IE_SUCCESS) {
            IeLog(m_log, "<--CImageEffect::ColorAdjustAll() CorrectFading error\n");
            return rc;
        }
    }
    const bool curveOn = p.curve.All != 0 || p.curve.R != 0 || p.curve.G != 0 || p.curve.B != 0;
    const bool bcOn = p.bright.All != 0 || p.bright.R != 0 || p.bright.G != 0 || p.bright.B != 0 ||
                      p.contrast.All != 0 || p.contrast.R != 0 || p.contrast.G != 0 ||
                      p.contrast.B != 0;
    const bool bcValid = InRange(p.bright.All) && InRange(p.bright.R) && InRange(p.bright.G) &&
                         InRange(p.bright.B) && InRange(p.contrast.All) && InRange(p.contrast.R) &&
                         InRange(p.contrast.G) && InRange(p.contrast.B);
    const std::uint32_t bytesPerPixel = info.BitsPerPixel / 8;
    // Inversion works on whole lines including padding, while MapLines leaves padding alone. The
    // two ways give the same bytes only without padding: a gray line of 101 pixels stored in 104
    // bytes takes the separate steps.
    const bool packed = (info.BitsPerPixel == 8 || info.BitsPerPixel == 24) &&
                        std::uint64_t(info.ImageWidth) * bytesPerPixel == info.ImageLineBytes;
    // Out-of-range brightness or contrast also goes the separate way, where the curves are applied
    // first and DoBrightAndContrast then returns the error.
    if (packed && (int(curveOn) + int(bcOn) + int(p.invert != 0)) >= 2 && (!bcOn || bcValid)) {
        // Curves, brightness/contrast and inversion are all per-byte tables in a
        // row: compose them and pass over the page once. Same bytes and the same
        // channel tables left behind as the three steps one after another.
        Table fused[3] = {Identity(), Identity(), Identity()};
        if (curveOn) {
            // The curve tables must be folded into fused before brightness and contrast are built,
            // because that build resets m_channelTable.
            BuildCurveTables(*this, info, p.curve);
            for (int j = 0; j < 3; ++j)
                Compose(fused[j], m_channelTable[j]);
        }
        if (bcOn) {
            Table all;
            BuildBrightContrastTables(*this, info, p.bright, p.contrast, &all);
            // 8-bit data take the All table, just as DoBrightAndContrast does.
            for (int j = 0; j < 3; ++j)
                Compose(fused[j], info.BitsPerPixel == 8 ? all : m_channelTable[j]);
        }
        // Composed last, as inversion is the final step of the chain; ahead of the others it would
        // give different bytes.
        if (p.invert != 0) {
            Table opposite;
            GetOppositeTable(opposite.data());
            for (auto& t : fused)
                Compose(t, opposite);
        }
        MapLines(data, info, fused[0], fused[1], fused[2]);
        return IE_SUCCESS;
    }
    // Reached with fewer than two active steps, with padded lines, with other depths or with
    // values out of range.
    if (curveOn) {
        const int rc = ColorCurse_Ajust(data, len, info, p.curve);
        if (rc != IE_SUCCESS) {
            IeLog(m_log, "<--CImageEffect::ColorAdjustAll() ColorCurse_Ajust error\n");
            return rc;
        }
    }
    if (bcOn) {
        const int rc = DoBrightAndContrast(data, len, info, p.bright, p.contrast);
        if (rc != IE_SUCCESS) {
            IeLog(m_log, "<--CImageEffect::ColorAdjustAll() ColorCurse_Ajust error\n");
            return rc;
        }
    }
    if (p.invert != 0)
        ImgOpposite(data, len, info.BitsPerPixel);
    return IE_SUCCESS;
}
