// Byte-level writer of the PCL XL route: each call encodes one piece of a
// PCL XL stream in the little-endian binding (class 2.0) and hands the bytes
// to the writer's output sink. Without a sink every byte is dropped.
//
// Stream grammar in brief: a value is a data-type tag and its bytes; an
// attribute is a value followed by 0xF8 and the one-byte attribute id; an
// operator is one byte that takes the attributes before it; operators that
// read data are followed by an embedded-data block (0xFB and a one-byte
// length, or 0xFA and a four-byte length).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/log.h"

namespace pclxl {

// Data-type tags.
enum Tag : std::uint8_t
{
    kUByte = 0xC0,
    kUInt16 = 0xC1,
    kUInt32 = 0xC2,
    kSInt16 = 0xC3,
    kSInt32 = 0xC4,
    kReal32 = 0xC5,
    kUByteArray = 0xC8,
    kUInt16Array = 0xC9,
    kSInt16Array = 0xCB,
    kUByteXy = 0xD0,
    kUInt16Xy = 0xD1,
    kSInt16Xy = 0xD3,
    kReal32Xy = 0xD5,
    kSInt16Box = 0xE3,
    kAttrUByte = 0xF8,
    kEmbeddedLong = 0xFA,
    kEmbeddedShort = 0xFB,
};

// Attribute ids used by the route.
enum Attr : std::uint8_t
{
    kColorSpace = 0x03,
    kNullBrush = 0x04,
    kNullPen = 0x05,
    kGrayLevel = 0x09,
    kRGBColor = 0x0B,
    kMediaSize = 0x25,
    kOrientation = 0x28,
    kROP3 = 0x2C,
    kBoundingBox = 0x42,
    kFillMode = 0x46,
    kLineCapStyle = 0x47,
    kLineJoinStyle = 0x48,
    kLineDashStyle = 0x4A,
    kPenWidth = 0x4B,
    kPoint = 0x4C,
    kNumberOfPoints = 0x4D,
    kSolidLine = 0x4E,
    kPointType = 0x50,
    kClipRegion = 0x53,
    kClipMode = 0x54,
    kColorDepth = 0x62,
    kBlockHeight = 0x63,
    kColorMapping = 0x64,
    kCompressMode = 0x65,
    kDestinationSize = 0x67,
    kSourceHeight = 0x6B,
    kSourceWidth = 0x6C,
    kStartLine = 0x6D,
    kMeasure = 0x86,
    kUnitsPerMeasure = 0x89,
    kErrorReport = 0x8F,
    kCharCode = 0xA2,
    kCharDataSize = 0xA3,
    kCharSize = 0xA6,
    kFontHeaderLength = 0xA7,
    kFontName = 0xA8,
    kFontFormat = 0xA9,
    kSymbolSet = 0xAA,
    kTextData = 0xAB,
    kXSpacingData = 0xAF,
    kSourceType = 0x88,
    kDataOrg = 0x82,
};

// Operator codes used by the route.
enum Op : std::uint8_t
{
    kBeginSession = 0x41,
    kEndSession = 0x42,
    kBeginPage = 0x43,
    kEndPage = 0x44,
    kOpenDataSource = 0x48,
    kCloseDataSource = 0x49,
    kBeginFontHeader = 0x4F,
    kReadFontHeader = 0x50,
    kEndFontHeader = 0x51,
    kBeginChar = 0x52,
    kReadChar = 0x53,
    kEndChar = 0x54,
    kSetClipReplace = 0x62,
    kSetBrushSource = 0x63,
    kSetClipIntersect = 0x67,
    kSetClipToPage = 0x69,
    kSetColorSpace = 0x6A,
    kSetCursor = 0x6B,
    kSetFillMode = 0x6E,
    kSetFont = 0x6F,
    kSetLineDash = 0x70,
    kSetLineCap = 0x71,
    kSetLineJoin = 0x72,
    kSetPenSource = 0x79,
    kSetPenWidth = 0x7A,
    kSetROP = 0x7B,
    kSetClipMode = 0x7F,
    kCloseSubPath = 0x84,
    kNewPath = 0x85,
    kPaintPath = 0x86,
    kBezierPath = 0x93,
    kLinePath = 0x9B,
    kRectanglePath = 0xA1,
    kText = 0xA8,
    kBeginImage = 0xB0,
    kReadImage = 0xB1,
    kEndImage = 0xB2,
};

// Where the stream goes: called with each encoded piece, in order. An empty
// function means no consumer; the writer then drops everything silently.
struct PclXlOutputSink
{
    std::function<void(const std::uint8_t* bytes, std::size_t length, void* context)> write;
    void* context = nullptr;
};

// A point of 16-bit device coordinates, after the clamp.
struct XlPoint
{
    std::int16_t x = 0, y = 0;
};

// Coordinates beyond +-32700 are pulled in to the limit, never rejected.
constexpr int kPointLimit = 32700;
// The point clamp: values above the limit become the limit, values at or
// below its negative become the negative limit.
void ClampPoint(std::int32_t x, std::int32_t y, XlPoint* out);

// The writer. Owns nothing but its sink and log; one per stream. Calls never
// throw for lack of a sink; they throw std::bad_alloc only when a local
// buffer cannot grow. Calls that return bool answer false when the arguments
// cannot be encoded (a count past its field's largest form), after writing
// nothing.
class PclXlWriter
{
public:
    using LogFn = vx::LogFn;
    explicit PclXlWriter(PclXlOutputSink sink = {}, LogFn log = {})
        : m_sink(std::move(sink)), m_log(std::move(log))
    {
    }
    void SetSink(PclXlOutputSink sink) { m_sink = std::move(sink); }
    bool HasSink() const { return static_cast<bool>(m_sink.write); }

    // Raw output: true when the bytes went to the sink. A zero length or null
    // bytes are logged ("_dev_write(): outBufferLen == 0." and/or
    // "_dev_write(): outBuffer== NULL.") and answer false.
    bool _dev_write(const std::uint8_t* bytes, std::size_t length);

    // Primitive emitters.
    void TypedAttribute(std::uint32_t value, std::uint8_t attr, int type); // type 1..5
    void Operator(std::uint8_t code);
    void DataLength(std::uint32_t length); // 0xFB n below 256, else 0xFA and 4 bytes LE
    // Array headers: element tag, then the count as a ubyte (below 256) or
    // uint16. A count past 65535 cannot be encoded: false, nothing written.
    bool ArrayHeader(std::uint8_t elementTag, std::size_t count);
    // flags: 1 with a type tag, 2 two bytes wide, 4 without the CharCode id.
    void CharCode(std::uint16_t value, int flags);
    void PointAttribute(std::int16_t x, std::int16_t y, std::uint8_t attr);
    void BoundingBox(std::int16_t left, std::int16_t top, std::int16_t right, std::int16_t bottom);
    // The downloaded font's name: (fontNumber - 100) in decimal, "BM", the
    // name; cut to 255 bytes since its length goes in one byte. Returns the
    // length written.
    std::size_t FontName(std::string_view name, int fontNumber);
    static std::string DownloadedFontName(std::string_view name, int fontNumber);

    // Operator emitters.
    void SetCursor(std::int32_t x, std::int32_t y);
    void SetROP(int rop3);
    void RgbColor(std::uint32_t rgb); // 0xRRGGBB
    void GrayLevel(int gray);
    void SetPenSource();
    void SetBrushSource();
    void NullPen();
    void NullBrush();
    void SetFillMode(int mode);
    // Widths past 255 go out as uint16 rather than being cut to a byte.
    void SetPenWidth(int width);
    void SetLineCap(int cap);
    void SetLineJoin(int join);
    bool SetLineDash(const std::uint16_t* values, std::size_t count);
    void SolidLine();
    void NewPath();
    void CloseSubPath();
    void PaintPath();
    void RectanglePath(std::int16_t left, std::int16_t top, std::int16_t right,
                       std::int16_t bottom);
    // op: kLinePath or kBezierPath. count at most 65535 (false otherwise).
    bool PointPath(const XlPoint* points, std::size_t count, std::uint8_t op);
    void BezierSegment(const XlPoint points[3]);
    void SetClipReplace(int region);
    void SetClipIntersect(int region);
    void SetClipMode(int mode);
    void SetClipToPage();
    void SetColorSpace(int space);
    void BitmapFontHeader(std::string_view name, int fontNumber, int resolutionX, int resolutionY);
    void SetFont(std::string_view name, int fontNumber, float charSize);
    // bitmap: rows of ceil(width / 8) bytes, leftmost pixel in the high bit.
    // False when a size does not fit its 16-bit field.
    bool BitmapCharacter(std::string_view name, int fontNumber, std::uint16_t charCode,
                         const std::uint8_t* bitmap, std::size_t length, int topOffset,
                         int leftOffset, int width, int height);
    // codes: count 16-bit codes (at most 65535); xSpacing: one byte per code
    // or null.
    bool Text(const std::uint16_t* codes, std::size_t count, const std::uint8_t* xSpacing,
              std::size_t xSpacingCount);

    // Session and page framing, and raster images: operators a consumer of
    // the route needs around the renderer's output.
    void BeginSession(int resolution); // inches, resolution x resolution units
    void EndSession();
    void OpenDataSource(); // binary little-endian, the default source
    void CloseDataSource();
    void BeginPage(int mediaSize, int orientation);
    void EndPage();
    // A raster image at the cursor: colorSpace-matching pixel rows of
    // bytesPerRow each (8 bits a component, uncompressed), scaled to
    // destWidth x destHeight device units. False when a size does not fit.
    bool Image(const std::uint8_t* rows, int width, int height, int bytesPerRow, int destWidth,
               int destHeight);

private:
    void Emit(const std::vector<std::uint8_t>& bytes);
    void Log(std::string_view line) const
    {
        if (m_log)
            m_log(vx::LogLevel::Error, line);
    }

    PclXlOutputSink m_sink;
    LogFn m_log;
};

} // namespace pclxl
