/*
 * Turns drawing calls into PCL XL operators and passes the bytes to the sink in m_sink. A method
 * builds its bytes in a local buffer and sends them with one Emit, so a call that refuses its
 * arguments writes nothing. In the stream a value comes first, then its attribute id, then the
 * operator, then any embedded data. Some methods write whole operators; others, such as RgbColor
 * or PointAttribute, write just an attribute and need an operator call after them. No record is
 * kept of what is open, so callers must nest sessions, pages, paths and fonts themselves.
 */
#include "print/gdifilter/render/pclxl/pclxlwriter.h"

#include <cmath>
#include <cstring>

namespace pclxl {

namespace {

// Little-endian appends: every multi-byte value of the stream is LE, except
// inside font and character headers, which are big-endian.
struct Bytes
{
    // The methods return the same object, so a chain of calls reads in the order in which the
    // bytes appear in the stream.
    std::vector<std::uint8_t> b;
    Bytes& U8(unsigned v)
    {
        // Keeps the low eight bits. Callers such as RgbColor count on this and pass shifted values
        // without a mask.
        b.push_back(std::uint8_t(v));
        return *this;
    }
    Bytes& U16(unsigned v) { return U8(v & 0xFF).U8((v >> 8) & 0xFF); }
    // Negative numbers go out as two's complement: -2 becomes 0xFFFE and is written FE FF.
    Bytes& S16(int v) { return U16(static_cast<unsigned>(v) & 0xFFFF); }
    Bytes& U32(std::uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
    Bytes& BE16(unsigned v) { return U8((v >> 8) & 0xFF).U8(v & 0xFF); }
    Bytes& BE32(std::uint32_t v) { return BE16(v >> 16).BE16(v & 0xFFFF); }
    // Copies the float's bit pattern into an integer, so that it goes out low byte first like any
    // other 32-bit value.
    Bytes& F32(float f)
    {
        std::uint32_t v;
        std::memcpy(&v, &f, 4);
        return U32(v);
    }
    // Must come straight after the value it names.
    Bytes& Attr(unsigned id) { return U8(kAttrUByte).U8(id); }
    Bytes& Raw(const std::uint8_t* p, std::size_t n)
    {
        // An empty range may come with a null pointer, which is then not touched.
        if (n)
            b.insert(b.end(), p, p + n);
        return *this;
    }
    // Writes the prefix for embedded data: 255 bytes take the short form with a one-byte length,
    // 256 the long form with four. Exactly that many bytes must follow, or a reader takes data for
    // tokens.
    Bytes& Data(std::uint32_t length)
    {
        if (length < 256)
            return U8(kEmbeddedShort).U8(length);
        return U8(kEmbeddedLong).U32(length);
    }
    Bytes& UByteAttr(unsigned v, unsigned id) { return U8(kUByte).U8(v).Attr(id); }
    Bytes& UInt16Attr(unsigned v, unsigned id) { return U8(kUInt16).U16(v).Attr(id); }
};

// The largest count an array header can carry (its uint16 form).
constexpr std::size_t kMaxCount = 0xFFFF;

// The one place where a font name is encoded, so header, characters and SetFont agree on it byte
// for byte. The length has a single byte, which is enough because DownloadedFontName cuts at 255.
// FontName relies on this three-byte prefix when it reads the length back.
void AppendFontName(Bytes& out, std::string_view name, int fontNumber)
{
    const std::string full = PclXlWriter::DownloadedFontName(name, fontNumber);
    out.U8(kUByteArray).U8(kUByte).U8(full.size());
    out.Raw(reinterpret_cast<const std::uint8_t*>(full.data()), full.size());
    out.Attr(kFontName);
}

// Limits to the symmetric range from -kPointLimit to kPointLimit, so a far-off coordinate ends at
// the edge instead of wrapping round to the opposite side.
std::int16_t Clamp16(std::int32_t v)
{
    if (v > kPointLimit)
        return kPointLimit;
    if (v <= -kPointLimit)
        return -kPointLimit;
    return std::int16_t(v);
}

} // namespace

void ClampPoint(std::int32_t x, std::int32_t y, XlPoint* out)
{
    out->x = Clamp16(x);
    out->y = Clamp16(y);
}

// Sends raw bytes, for example the payload after DataLength. Both arguments are tested before
// returning, so a call with a null buffer and zero length logs both messages. A missing sink gives
// false without a log entry.
bool PclXlWriter::_dev_write(const std::uint8_t* bytes, std::size_t length)
{
    bool bad = false;
    if (length == 0) {
        Log("_dev_write(): outBufferLen == 0.");
        bad = true;
    }
    if (!bytes) {
        Log("_dev_write(): outBuffer== NULL.");
        bad = true;
    }
    if (bad || !m_sink.write)
        return false;
    m_sink.write(bytes, length, m_sink.context);
    return true;
}

// Without a sink the bytes are dropped silently, so the methods returning bool report on their
// arguments and not on delivery.
void PclXlWriter::Emit(const std::vector<std::uint8_t>& bytes)
{
    if (m_sink.write && !bytes.empty())
        m_sink.write(bytes.data(), bytes.size(), m_sink.context);
}

// The type selects the tag and the width; the value is cut to that width. Signed and unsigned
// types of one width write the same bits and differ in the tag, so a caller passes -1 as
// 0xFFFFFFFF. A type outside 1 to 5 writes the attribute id alone, which needs a value already in
// the stream.
void PclXlWriter::TypedAttribute(std::uint32_t value, std::uint8_t attr, int type)
{
    Bytes o;
    switch (type) {
    case 1:
        o.U8(kUByte).U8(value & 0xFF);
        break;
    case 2:
        o.U8(kUInt16).U16(value & 0xFFFF);
        break;
    case 3:
        o.U8(kUInt32).U32(value);
        break;
    case 4:
        o.U8(kSInt16).U16(value & 0xFFFF);
        break;
    case 5:
        o.U8(kSInt32).U32(value);
        break;
    default:
        break;
    }
    o.Attr(attr);
    Emit(o.b);
}

void PclXlWriter::Operator(std::uint8_t code) { Emit({code}); }

void PclXlWriter::DataLength(std::uint32_t length) { Emit(Bytes().Data(length).b); }

// Writes the element tag and the count; the caller then sends the elements and the attribute id. A
// count of 255 uses the ubyte form, 256 the uint16 form, and above 65535 nothing is written and
// the result is false.
bool PclXlWriter::ArrayHeader(std::uint8_t elementTag, std::size_t count)
{
    if (count > kMaxCount)
        return false;
    Bytes o;
    o.U8(elementTag);
    if (count < 256)
        o.U8(kUByte).U8(count);
    else
        o.U8(kUInt16).U16(unsigned(count));
    Emit(o.b);
    return true;
}

// The flags are bits: 1 writes the type tag, 2 makes the code two bytes wide, 4 leaves out the
// attribute id. Flags 3 with code 0x41 give the uint16 tag, 41 00 and the attribute id. Without
// bit 2 a code above 0xFF loses its high byte.
void PclXlWriter::CharCode(std::uint16_t value, int flags)
{
    Bytes o;
    const bool wide = flags & 2;
    if (flags & 1)
        o.U8(wide ? kUInt16 : kUByte);
    if (wide)
        o.U16(value);
    else
        o.U8(value & 0xFF);
    if (!(flags & 4))
        o.Attr(kCharCode);
    Emit(o.b);
}

void PclXlWriter::PointAttribute(std::int16_t x, std::int16_t y, std::uint8_t attr)
{
    Emit(Bytes().U8(kSInt16Xy).S16(x).S16(y).Attr(attr).b);
}

void PclXlWriter::BoundingBox(std::int16_t left, std::int16_t top, std::int16_t right,
                              std::int16_t bottom)
{
    Emit(Bytes().U8(kSInt16Box).S16(left).S16(top).S16(right).S16(bottom).Attr(kBoundingBox).b);
}

// The number in front keeps fonts with equal names apart: number 103 and name "Sans" give
// "3BMSans". Cutting happens at the end, so that prefix survives in an overlong name.
std::string PclXlWriter::DownloadedFontName(std::string_view name, int fontNumber)
{
    std::string full = std::to_string(fontNumber - 100) + "BM";
    full.append(name.data(), name.size());
    if (full.size() > 255)
        full.resize(255);
    return full;
}

std::size_t PclXlWriter::FontName(std::string_view name, int fontNumber)
{
    Bytes o;
    AppendFontName(o, name, fontNumber);
    Emit(o.b);
    // Third byte of the encoded name, after the array tag and the length's type tag: the length of
    // the full name, prefix included.
    return o.b[2];
}

void PclXlWriter::SetCursor(std::int32_t x, std::int32_t y)
{
    XlPoint p;
    ClampPoint(x, y, &p);
    Emit(Bytes().U8(kSInt16Xy).S16(p.x).S16(p.y).Attr(kPoint).U8(kSetCursor).b);
}

void PclXlWriter::SetROP(int rop3) { Emit(Bytes().UByteAttr(rop3 & 0xFF, kROP3).U8(kSetROP).b); }

// Writes the colour as three bytes, red first: 0xFF8000 becomes FF 80 00, and bits above 23 are
// ignored. It has no effect until SetPenSource or SetBrushSource follows, and the same goes for
// GrayLevel.
void PclXlWriter::RgbColor(std::uint32_t rgb)
{
    Emit(Bytes()
             .U8(kUByteArray)
             .U8(kUInt16)
             .U16(3)
             .U8(rgb >> 16)
             .U8(rgb >> 8)
             .U8(rgb)
             .Attr(kRGBColor)
             .b);
}

void PclXlWriter::GrayLevel(int gray) { Emit(Bytes().UByteAttr(gray & 0xFF, kGrayLevel).b); }
void PclXlWriter::SetPenSource() { Operator(kSetPenSource); }
void PclXlWriter::SetBrushSource() { Operator(kSetBrushSource); }
// Complete with its operator, so no SetPenSource call belongs after it.
void PclXlWriter::NullPen() { Emit(Bytes().UByteAttr(0, kNullPen).U8(kSetPenSource).b); }
void PclXlWriter::NullBrush() { Emit(Bytes().UByteAttr(0, kNullBrush).U8(kSetBrushSource).b); }

void PclXlWriter::SetFillMode(int mode)
{
    Emit(Bytes().UByteAttr(mode & 0xFF, kFillMode).U8(kSetFillMode).b);
}

// Uses the smallest form that holds the width: 255 goes out as a ubyte, 256 as a uint16. Negative
// widths become 0 and widths above 65535 become 65535.
void PclXlWriter::SetPenWidth(int width)
{
    Bytes o;
    if (width < 0)
        width = 0;
    if (width <= 0xFF)
        o.UByteAttr(unsigned(width), kPenWidth);
    else
        o.UInt16Attr(unsigned(width > 0xFFFF ? 0xFFFF : width), kPenWidth);
    Emit(o.U8(kSetPenWidth).b);
}

void PclXlWriter::SetLineCap(int cap)
{
    Emit(Bytes().UByteAttr(cap & 0xFF, kLineCapStyle).U8(kSetLineCap).b);
}

void PclXlWriter::SetLineJoin(int join)
{
    Emit(Bytes().UByteAttr(join & 0xFF, kLineJoinStyle).U8(kSetLineJoin).b);
}

// A count of zero is valid, even with a null pointer, and writes an empty array. The elements are
// tagged as signed 16-bit, so a value above 32767 would be read as negative.
bool PclXlWriter::SetLineDash(const std::uint16_t* values, std::size_t count)
{
    if (count > kMaxCount || (count && !values))
        return false;
    Bytes o;
    o.U8(kSInt16Array).U8(kUInt16).U16(unsigned(count));
    for (std::size_t i = 0; i < count; ++i)
        o.U16(values[i]);
    Emit(o.Attr(kLineDashStyle).U8(kSetLineDash).b);
    return true;
}

// Uses the same operator as SetLineDash, with a different attribute.
void PclXlWriter::SolidLine() { Emit(Bytes().UByteAttr(0, kSolidLine).U8(kSetLineDash).b); }
void PclXlWriter::NewPath() { Operator(kNewPath); }
void PclXlWriter::CloseSubPath() { Operator(kCloseSubPath); }
void PclXlWriter::PaintPath() { Operator(kPaintPath); }

// Starts its own path, so no NewPath call is needed before it. The path stays open afterwards, and
// PaintPath or a clip call has to end it.
void PclXlWriter::RectanglePath(std::int16_t left, std::int16_t top, std::int16_t right,
                                std::int16_t bottom)
{
    Emit(Bytes()
             .U8(kNewPath)
             .U8(kSInt16Box)
             .S16(left)
             .S16(top)
             .S16(right)
             .S16(bottom)
             .Attr(kBoundingBox)
             .U8(kRectanglePath)
             .b);
}

// The op has to be one that takes a point list as embedded data. The data prefix comes after the
// operator, since the tokenizer accepts data only directly behind an operator that reads it.
bool PclXlWriter::PointPath(const XlPoint* points, std::size_t count, std::uint8_t op)
{
    // NumberOfPoints is a uint16; the data length is not cut to 16 bits but
    // takes the four-byte form when the points need it.
    if (count > kMaxCount || (count && !points))
        return false;
    Bytes o;
    o.UInt16Attr(unsigned(count), kNumberOfPoints).UByteAttr(3, kPointType).U8(op);
    // Two 16-bit coordinates make 4 bytes a point: 63 points are 252 bytes and take the short
    // prefix, 64 are 256 and take the long one. The maximum of 65535 points gives 262140, well
    // inside 32 bits.
    o.Data(std::uint32_t(4 * count));
    for (std::size_t i = 0; i < count; ++i)
        o.S16(points[i].x).S16(points[i].y);
    Emit(o.b);
    return true;
}

// Two control points and the end point, continuing from the current position. Three points of 4
// bytes give the 12 in the data prefix.
void PclXlWriter::BezierSegment(const XlPoint points[3])
{
    Bytes o;
    o.UInt16Attr(3, kNumberOfPoints).UByteAttr(3, kPointType).U8(kBezierPath).Data(12);
    for (int i = 0; i < 3; ++i)
        o.S16(points[i].x).S16(points[i].y);
    Emit(o.b);
}

void PclXlWriter::SetClipReplace(int region)
{
    Emit(Bytes().UByteAttr(region & 0xFF, kClipRegion).U8(kSetClipReplace).b);
}

void PclXlWriter::SetClipIntersect(int region)
{
    Emit(Bytes().UByteAttr(region & 0xFF, kClipRegion).U8(kSetClipIntersect).b);
}

void PclXlWriter::SetClipToPage() { Operator(kSetClipToPage); }

void PclXlWriter::SetClipMode(int mode)
{
    Emit(Bytes().UByteAttr(mode & 0xFF, kClipMode).U8(kSetClipMode).b);
}

void PclXlWriter::SetColorSpace(int space)
{
    Emit(Bytes().UByteAttr(space & 0xFF, kColorSpace).U8(kSetColorSpace).b);
}

// Must precede any BitmapCharacter or SetFont with the same name and number. The header goes out
// in two ReadFontHeader blocks, and each announces its length twice, in the attribute and in the
// data prefix; change both when the fields change.
void PclXlWriter::BitmapFontHeader(std::string_view name, int fontNumber, int resolutionX,
                                   int resolutionY)
{
    Bytes o;
    AppendFontName(o, name, fontNumber);
    o.UByteAttr(0, kFontFormat).U8(kBeginFontHeader);
    // Font header, big-endian: format 0, portrait, symbol-set mapping 2,
    // bitmap scaling, variety 0, 1000 characters, then the "BR" resolution
    // segment (size 4: x and y dots per inch).
    o.UInt16Attr(18, kFontHeaderLength).U8(kReadFontHeader).Data(18);
    // Eight bytes of fixed fields here and ten in the segment below (two for the id, four for the
    // size, two for each resolution) add up to the 18 announced.
    o.U8(0).U8(0).BE16(2).U8(0xFE).U8(0).BE16(1000);
    o.U8('B')
        .U8('R')
        .BE32(4)
        .BE16(unsigned(resolutionX) & 0xFFFF)
        .BE16(unsigned(resolutionY) & 0xFFFF);
    // The null segment ends the header.
    o.UInt16Attr(6, kFontHeaderLength).U8(kReadFontHeader).Data(6);
    o.U8(0xFF).U8(0xFF).U8(0).U8(0).U8(0).U8(0);
    o.U8(kEndFontHeader);
    Emit(o.b);
}

// The sign of charSize is dropped, so -50 selects size 50.
void PclXlWriter::SetFont(std::string_view name, int fontNumber, float charSize)
{
    Bytes o;
    AppendFontName(o, name, fontNumber);
    o.U8(kReal32).F32(std::fabs(charSize)).Attr(kCharSize);
    o.UInt16Attr(2, kSymbolSet).U8(kSetFont);
    Emit(o.b);
}

// Adds one glyph to a font whose header was already sent. The bitmap is copied as it is, so length
// has to suit the width and height given. False means that an argument does not fit its 16-bit
// field, that the bitmap is missing, or that the size would pass 32 bits; nothing is written then.
bool PclXlWriter::BitmapCharacter(std::string_view name, int fontNumber, std::uint16_t charCode,
                                  const std::uint8_t* bitmap, std::size_t length, int topOffset,
                                  int leftOffset, int width, int height)
{
    auto fits16 = [](int v) { return v >= -32768 && v <= 32767; };
    if (!fits16(topOffset) || !fits16(leftOffset) || width < 0 || width > 0xFFFF || height < 0 ||
        height > 0xFFFF || (length && !bitmap) || length > 0xFFFFFFFFu - 10)
        return false;
    // The character header below takes 10 bytes: two single bytes and four 16-bit fields. The
    // limit on length above keeps this sum from wrapping.
    const std::uint32_t size = std::uint32_t(length) + 10;
    Bytes o;
    AppendFontName(o, name, fontNumber);
    o.U8(kBeginChar);
    o.U8(kUInt16).U16(charCode).Attr(kCharCode);
    // A bitmap of 65525 bytes gives size 65535 and still fits the uint16 form; one more byte needs
    // uint32.
    if (size < 65536)
        o.UInt16Attr(size, kCharDataSize);
    else
        o.U8(kUInt32).U32(size).Attr(kCharDataSize);
    o.U8(kReadChar).Data(size);
    // Character header, big-endian: format 0, class 0 (bitmap), left and
    // top offsets from the origin (top: up), width in pixels, height.
    o.U8(0).U8(0).BE16(unsigned(leftOffset) & 0xFFFF).BE16(unsigned(topOffset) & 0xFFFF);
    o.BE16(unsigned(width)).BE16(unsigned(height));
    o.Raw(bitmap, length).U8(kEndChar);
    Emit(o.b);
    return true;
}

// Codes are written as 16-bit values even when they are small. A null xSpacing leaves the spacing
// attribute out; otherwise xSpacingCount should equal count, because Validate refuses a Text whose
// two lengths differ. The font must have been selected with SetFont before.
bool PclXlWriter::Text(const std::uint16_t* codes, std::size_t count, const std::uint8_t* xSpacing,
                       std::size_t xSpacingCount)
{
    if (count > kMaxCount || (count && !codes) || (xSpacing && xSpacingCount > kMaxCount))
        return false;
    Bytes o;
    o.U8(kUInt16Array).U8(kUInt16).U16(unsigned(count));
    for (std::size_t i = 0; i < count; ++i)
        o.U16(codes[i]);
    o.Attr(kTextData);
    if (xSpacing) {
        // One-byte count while it fits, else the uint16 form.
        o.U8(kUByteArray);
        if (xSpacingCount < 256)
            o.U8(kUByte).U8(xSpacingCount);
        else
            o.U8(kUInt16).U16(unsigned(xSpacingCount));
        o.Raw(xSpacing, xSpacingCount).Attr(kXSpacingData);
    }
    Emit(o.U8(kText).b);
    return true;
}

// The resolution is the number of units per inch on both axes, and so fixes the scale of the
// coordinates that follow. Its low 16 bits are written.
void PclXlWriter::BeginSession(int resolution)
{
    Bytes o;
    o.UByteAttr(0, kMeasure); // inch
    o.U8(kUInt16Xy).U16(unsigned(resolution)).U16(unsigned(resolution)).Attr(kUnitsPerMeasure);
    o.UByteAttr(0, kErrorReport).U8(kBeginSession);
    Emit(o.b);
}

void PclXlWriter::EndSession() { Operator(kEndSession); }

void PclXlWriter::OpenDataSource()
{
    // Source type 0 (the default source), data organisation 1 (binary, low
    // byte first).
    Emit(Bytes().UByteAttr(0, kSourceType).UByteAttr(1, kDataOrg).U8(kOpenDataSource).b);
}

void PclXlWriter::CloseDataSource() { Operator(kCloseDataSource); }

void PclXlWriter::BeginPage(int mediaSize, int orientation)
{
    Emit(Bytes()
             .UByteAttr(orientation & 0xFF, kOrientation)
             .UByteAttr(mediaSize & 0xFF, kMediaSize)
             .U8(kBeginPage)
             .b);
}

void PclXlWriter::EndPage() { Operator(kEndPage); }

// Writes a complete image: begin, one block holding all rows, and end. Rows in the source lie
// bytesPerRow apart without padding. The destination size is independent of the source size, so
// the image can be scaled. The whole image is buffered before it is sent.
bool PclXlWriter::Image(const std::uint8_t* rows, int width, int height, int bytesPerRow,
                        int destWidth, int destHeight)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF || bytesPerRow <= 0 ||
        destWidth < 0 || destWidth > 0xFFFF || destHeight < 0 || destHeight > 0xFFFF || !rows)
        return false;
    // Image rows travel padded to a multiple of 4 bytes.
    const std::size_t padded = (std::size_t(bytesPerRow) + 3) & ~std::size_t(3);
    // Rounding up to 4: 9 bytes a row become 12, while 8 stay 8. With 9 bytes and 10 rows the
    // block is 120 bytes, and the announced length has to include this padding.
    const std::size_t total = padded * std::size_t(height);
    if (total > 0xFFFFFFFFu)
        return false;
    Bytes o;
    o.UByteAttr(0, kColorMapping).UByteAttr(2, kColorDepth); // direct, 8 bits
    o.UInt16Attr(unsigned(width), kSourceWidth).UInt16Attr(unsigned(height), kSourceHeight);
    o.U8(kUInt16Xy).U16(unsigned(destWidth)).U16(unsigned(destHeight)).Attr(kDestinationSize);
    o.U8(kBeginImage);
    o.UInt16Attr(0, kStartLine).UInt16Attr(unsigned(height), kBlockHeight);
    o.UByteAttr(0, kCompressMode).U8(kReadImage).Data(std::uint32_t(total));
    for (int y = 0; y < height; ++y) {
        o.Raw(rows + std::size_t(y) * std::size_t(bytesPerRow), std::size_t(bytesPerRow));
        // Fills the rest of the row with zeros; for 9 bytes padded to 12 this runs three times.
        for (std::size_t p = std::size_t(bytesPerRow); p < padded; ++p)
            o.U8(0);
    }
    o.U8(kEndImage);
    Emit(o.b);
    return true;
}

} // namespace pclxl
