/*
 * Decodes a PCL XL byte stream into operators and checks that their order and references make
 * sense. Tokenize walks the bytes once through a Reader, gathers value and attribute id pairs in a
 * pending operator, and closes that operator when its code byte arrives; embedded data is then
 * attached to the operator just stored. Validate takes the finished list and replays it against a
 * set of open/closed flags and the names of the fonts defined so far. Both stop at the first
 * problem, put a message in *err and return false. Run Tokenize first, since Validate relies on
 * the attributes and data it collected.
 */
#include "print/gdifilter/render/pclxl/pclxltokenizer.h"

#include <cstdio>
#include <cstring>
#include <set>

namespace pclxl::test {

namespace {

const std::map<std::uint8_t, const char*>& Names()
{
    // Built on the first call and shared from then on. Besides naming codes for messages, the keys
    // are the list of operators Tokenize accepts, so a code missing here is refused as an unknown
    // operator.
    static const std::map<std::uint8_t, const char*> names = {
        {0x41, "BeginSession"},
        {0x42, "EndSession"},
        {0x43, "BeginPage"},
        {0x44, "EndPage"},
        {0x47, "Comment"},
        {0x48, "OpenDataSource"},
        {0x49, "CloseDataSource"},
        {0x4F, "BeginFontHeader"},
        {0x50, "ReadFontHeader"},
        {0x51, "EndFontHeader"},
        {0x52, "BeginChar"},
        {0x53, "ReadChar"},
        {0x54, "EndChar"},
        {0x55, "RemoveFont"},
        {0x60, "PopGS"},
        {0x61, "PushGS"},
        {0x62, "SetClipReplace"},
        {0x63, "SetBrushSource"},
        {0x67, "SetClipIntersect"},
        {0x68, "SetClipRectangle"},
        {0x69, "SetClipToPage"},
        {0x6A, "SetColorSpace"},
        {0x6B, "SetCursor"},
        {0x6C, "SetCursorRel"},
        {0x6E, "SetFillMode"},
        {0x6F, "SetFont"},
        {0x70, "SetLineDash"},
        {0x71, "SetLineCap"},
        {0x72, "SetLineJoin"},
        {0x73, "SetMiterLimit"},
        {0x79, "SetPenSource"},
        {0x7A, "SetPenWidth"},
        {0x7B, "SetROP"},
        {0x7F, "SetClipMode"},
        {0x84, "CloseSubPath"},
        {0x85, "NewPath"},
        {0x86, "PaintPath"},
        {0x91, "ArcPath"},
        {0x93, "BezierPath"},
        {0x95, "BezierRelPath"},
        {0x9B, "LinePath"},
        {0x9D, "LineRelPath"},
        {0xA1, "RectanglePath"},
        {0xA8, "Text"},
        {0xA9, "TextPath"},
        {0xB0, "BeginImage"},
        {0xB1, "ReadImage"},
        {0xB2, "EndImage"},
    };
    return names;
}

// Operators after which embedded data may follow.
bool ReadsData(std::uint8_t op)
{
    // By name these are ReadFontHeader, ReadChar, ReadImage, and the Bezier and line path
    // operators in absolute and relative form. Validate also uses this list to find the point-list
    // operators, so a new entry affects both functions.
    return op == 0x50 || op == 0x53 || op == 0xB1 || op == 0x93 || op == 0x95 || op == 0x9B ||
           op == 0x9D;
}

// Bytes in one element of a data type. The low three bits select the element type whatever the
// shape: 0xC1 (scalar), 0xC9 (array), 0xD1 (pair) and 0xE1 (box) all give index 1, hence 2 bytes.
// Indexes 6 and 7 give 0, which Tokenize treats as an unknown type.
int ElementSize(std::uint8_t tag)
{
    static const int sizes[8] = {1, 2, 4, 2, 4, 4, 0, 0};
    return sizes[tag & 0x07];
}

// A cursor over the stream. It holds a reference, so the vector must outlive it and stay
// unchanged. Element does no bounds check; call Need with the full byte count first.
struct Reader
{
    const std::vector<std::uint8_t>& s;
    std::size_t pos = 0;
    bool Need(std::size_t n) const { return pos + n <= s.size(); }
    // Reads one little-endian element at pos and advances past it. A double holds 8, 16 and 32-bit
    // integers exactly, so no value loses precision on the way into XlValue::numbers.
    double Element(std::uint8_t tag)
    {
        const std::uint8_t* p = s.data() + pos;
        pos += std::size_t(ElementSize(tag));
        switch (tag & 0x07) {
        case 0:
            return p[0];
        case 1:
            return p[0] | p[1] << 8;
        case 2:
            // The top byte is widened to uint32 before the shift, because a byte of 0x80 or more
            // shifted by 24 as an int would not fit. Bytes 00 00 00 80 thus give 2147483648, not a
            // negative number.
            return double(std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3]) << 24);
        case 3:
            // The cast restores the sign: bytes FE FF make 65534 as an int and -2 as an int16.
            return std::int16_t(p[0] | p[1] << 8);
        case 4:
            return std::int32_t(std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3])
                                                                                   << 24);
        default: {
            // Reached with low bits 5, a 32-bit float, as Tokenize has already refused 6 and 7.
            // The bits are put together as an integer and then copied, which avoids reading the
            // stream through a misaligned float pointer.
            std::uint32_t v = std::uint32_t(p[0] | p[1] << 8 | p[2] << 16) | std::uint32_t(p[3])
                                                                                 << 24;
            float f;
            std::memcpy(&f, &v, 4);
            return f;
        }
        }
    }
};

std::string At(std::size_t pos, const std::string& what)
{
    return "byte " + std::to_string(pos) + ": " + what;
}

} // namespace

// When an id occurs twice the first one wins, since attrs keeps stream order. The pointer refers
// into attrs and is good until that vector changes; it is null when the id is absent.
const XlValue* XlOperator::Attr(std::uint8_t id) const
{
    for (const auto& a : attrs)
        if (a.first == id)
            return &a.second;
    return nullptr;
}

// The fallback of -1e300 also covers an index past the end of the value. It is negative, so a
// caller can detect it with a simple test for less than zero, as Validate does for point lists.
double XlOperator::Number(std::uint8_t id, std::size_t i) const
{
    const XlValue* v = Attr(id);
    return v && i < v->numbers.size() ? v->numbers[i] : -1e300;
}

std::string OperatorName(std::uint8_t code)
{
    auto it = Names().find(code);
    if (it != Names().end())
        return it->second;
    // Four characters and the terminator fit in the buffer; code 0x05 gives "0x05".
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", code);
    return hex;
}

std::string Sequence(const std::vector<XlOperator>& ops)
{
    std::string out;
    for (const XlOperator& op : ops) {
        if (!out.empty())
            out += ' ';
        out += OperatorName(op.code);
    }
    return out;
}

// Grammar per operator: any number of value plus attribute id pairs, the operator code, then
// optional embedded data. An empty stream succeeds with no operators. After a failure *ops still
// holds the operators completed before the bad byte.
bool Tokenize(const std::vector<std::uint8_t>& stream, std::vector<XlOperator>* ops,
              std::string* err)
{
    ops->clear();
    Reader r{stream};
    XlOperator pending; // attributes gathered for the next operator
    XlValue value;      // a value waiting for its attribute id
    bool haveValue = false;
    bool dataAllowed = false; // directly after an operator that reads data
    while (r.pos < stream.size()) {
        // Messages give the position of the token's first byte, not the place where the reader
        // stopped.
        const std::size_t at = r.pos;
        const std::uint8_t b = stream[r.pos++];
        // The permission to read data lasts for one byte after the operator. It is saved here and
        // cleared at once, so any token in between, white space included, ends it, and a second
        // data block for the same operator is refused.
        const bool afterOperator = dataAllowed;
        dataAllowed = false;
        if (b >= 0xC0 && b <= 0xEF) {
            // Two values in a row mean the first has no name. As with the other failures here, the
            // comma operator stores the message and then yields false as the result.
            if (haveValue)
                return *err = At(at, "value without attribute id"), false;
            // Starts from a fresh value, because the previous one was copied into pending and its
            // elements are still in this variable.
            value = XlValue{};
            value.tag = b;
            const int size = ElementSize(b);
            const std::uint8_t low = b & 0x0F;
            // Size alone is not enough: 0xD8 has low bits 0 and so size 1, but it is neither a
            // scalar, array, pair nor box tag. The low nibble test refuses it.
            const bool known = ((b & 0xF0) == 0xC0 && (low <= 5 || (low >= 8 && low <= 0xD))) ||
                               ((b == 0xD0 || b == 0xE0) || ((b & 0xF0) >= 0xD0 && low <= 5));
            if (size == 0 || !known)
                return *err = At(at, "unknown data type"), false;
            std::size_t count = 1;
            // An array carries its own typed length between the tag and the elements. The bytes C8
            // C1 03 00 announce three ubytes: array tag, uint16 length tag, then 3 with the low
            // byte first.
            if (b >= 0xC8 && b <= 0xCD) {
                if (!r.Need(1))
                    return *err = At(at, "short array"), false;
                const std::uint8_t lenTag = stream[r.pos++];
                if (lenTag != 0xC0 && lenTag != 0xC1)
                    return *err = At(at, "array length is not ubyte or uint16"), false;
                if (!r.Need(std::size_t(ElementSize(lenTag))))
                    return *err = At(at, "short array length"), false;
                count = std::size_t(r.Element(lenTag));
            } else if (b >= 0xD0 && b <= 0xD5) {
                count = 2;
            } else if (b >= 0xE0 && b <= 0xE5) {
                count = 4;
            }
            // Checked once for the whole value, which lets the loop below read without further
            // tests. The count is at most 65535 and the size at most 4, so the product stays
            // small.
            if (!r.Need(count * std::size_t(size)))
                return *err = At(at, "short value"), false;
            for (std::size_t i = 0; i < count; ++i) {
                // The raw byte must be taken before Element moves pos. Ubyte arrays are kept in
                // both forms because font names are read from bytes, while lengths are compared
                // through numbers.
                if (b == 0xC8)
                    value.bytes.push_back(stream[r.pos]);
                value.numbers.push_back(r.Element(b));
            }
            haveValue = true;
        } else if (b == 0xF8 || b == 0xF9) {
            if (!haveValue)
                return *err = At(at, "attribute id without value"), false;
            if (!r.Need(b == 0xF8 ? 1 : 2))
                return *err = At(at, "short attribute id"), false;
            const std::uint8_t id = stream[r.pos];
            r.pos += b == 0xF8 ? 1 : 2;
            pending.attrs.emplace_back(id, value);
            haveValue = false;
        } else if (b == 0xFA || b == 0xFB) {
            if (!afterOperator || ops->empty())
                return *err = At(at, "embedded data where no operator reads it"), false;
            // 0xFB is followed by a one-byte length and 0xFA by a four-byte one.
            const std::size_t lenBytes = b == 0xFB ? 1 : 4;
            if (!r.Need(lenBytes))
                return *err = At(at, "short data length"), false;
            std::size_t len = stream[r.pos];
            // Tag 0xC2 makes Element read a uint32 and step over its four bytes; the short form
            // already has its length and just steps over one.
            if (b == 0xFA)
                len = std::size_t(r.Element(0xC2));
            else
                ++r.pos;
            if (!r.Need(len))
                return *err = At(at, "data runs past the stream"), false;
            XlOperator& op = ops->back();
            op.data.assign(stream.begin() + std::ptrdiff_t(r.pos),
                           stream.begin() + std::ptrdiff_t(r.pos + len));
            op.hasData = true;
            r.pos += len;
        } else if (b == 0x00 || (b >= 0x09 && b <= 0x0D) || b == 0x20) {
            // white space between tokens
        } else if (Names().count(b)) {
            if (haveValue)
                return *err = At(at, "value without attribute id before an operator"), false;
            pending.code = b;
            ops->push_back(std::move(pending));
            // A moved-from object has unspecified contents, so pending is replaced before it
            // gathers attributes for the next operator.
            pending = XlOperator{};
            dataAllowed = ReadsData(b);
        } else {
            return *err = At(at, "unknown operator"), false;
        }
    }
    // Catches a stream cut off after a value or after an attribute id, where no operator ever
    // claimed what was gathered.
    if (haveValue || !pending.attrs.empty())
        return *err = "stream ends inside an operator's attributes", false;
    return true;
}

// Each flag stands for something currently open. An operator's case first tests the flags it
// depends on and then changes them, so the order of the list is what gets checked. An empty list
// passes.
bool Validate(const std::vector<XlOperator>& ops, std::string* err)
{
    bool session = false, dataSource = false, page = false, path = false, image = false;
    bool fontHeader = false, character = false, fontSet = false;
    std::set<std::string> fonts;
    std::string headerFont;
    // Returns false so that callers can report and leave in one statement. The index counts from
    // zero: "operator 3 (SetFont): ...".
    auto fail = [&](std::size_t i, const std::string& what) {
        *err = "operator " + std::to_string(i) + " (" + OperatorName(ops[i].code) + "): " + what;
        return false;
    };
    auto fontName = [](const XlOperator& op) {
        // Attribute ids and operator codes are separate number ranges: 0xA8 is the font name here
        // and the Text operator in the switch below. The result is empty when the attribute is
        // absent or is not a ubyte array, since other types leave bytes unfilled.
        const XlValue* v = op.Attr(0xA8);
        return v ? std::string(v->bytes.begin(), v->bytes.end()) : std::string();
    };
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const XlOperator& op = ops[i];
        const bool segment = op.code == 0x93 || op.code == 0x9B || op.code == 0x84 ||
                             op.code == 0x95 || op.code == 0x9D;
        // With the font, character and image readers excluded, the four Bezier and line operators
        // remain.
        if (ReadsData(op.code) && op.code != 0x50 && op.code != 0x53 && op.code != 0xB1 &&
            op.hasData) {
            // Point lists: NumberOfPoints points of the PointType's pair size.
            const double n = op.Number(0x4D);
            const double type = op.Number(0x50);
            // An absent attribute reads as -1e300 and is caught here, before the conversion to
            // size_t below.
            if (n < 0 || type < 0)
                return fail(i, "point data without NumberOfPoints and PointType");
            // With PointType 3 a point is two 16-bit numbers, so pair is 4 and three points must
            // come with exactly 12 bytes.
            const int pair = 2 * (type == 0 ? 1 : type == 3 ? 2 : 4);
            if (op.data.size() != std::size_t(n) * std::size_t(pair))
                return fail(i, "point data length does not match NumberOfPoints");
        }
        switch (op.code) {
        case 0x41:
            if (session)
                return fail(i, "session already open");
            session = true;
            break;
        case 0x42:
            if (!session || page || dataSource)
                return fail(i, "session end out of order");
            session = false;
            break;
        case 0x48:
            dataSource = true;
            break;
        case 0x49:
            dataSource = false;
            break;
        case 0x43:
            if (page)
                return fail(i, "page already open");
            page = true;
            break;
        case 0x44:
            // A path counts as open until it is painted or used as a clip, so a NewPath without
            // either makes the page end fail.
            if (!page || path || image || fontHeader || character)
                return fail(i, "page end with something open");
            page = false;
            break;
        case 0x85:
            path = true;
            break;
        case 0xA1:
            if (!path)
                return fail(i, "rectangle outside a path");
            break;
        case 0x86:
        case 0x62:
        case 0x67:
            if (!path)
                return fail(i, "no path to paint or clip");
            // Painting or clipping uses up the path; further segments need another NewPath.
            path = false;
            break;
        case 0x4F:
            if (fontHeader || character)
                return fail(i, "font header inside a font definition");
            fontHeader = true;
            // Remembered until the header ends, because the name is taken from the begin operator
            // alone.
            headerFont = fontName(op);
            if (headerFont.empty())
                return fail(i, "font header without FontName");
            break;
        case 0x50:
            if (!fontHeader || op.data.size() != std::size_t(op.Number(0xA7)))
                return fail(i, "font header data out of place or of the wrong length");
            break;
        case 0x51:
            if (!fontHeader)
                return fail(i, "font header end without begin");
            fontHeader = false;
            // The font becomes known when its header is complete, so characters and SetFont cannot
            // refer to it earlier. Empty names were refused at the start of the header, which also
            // makes a lookup without FontName fail.
            fonts.insert(headerFont);
            break;
        case 0x52:
            if (character || fontHeader)
                return fail(i, "character inside a font definition");
            if (!fonts.count(fontName(op)))
                return fail(i, "character for a font without header");
            character = true;
            break;
        case 0x53:
            if (!character || op.data.size() != std::size_t(op.Number(0xA3)))
                return fail(i, "character data out of place or of the wrong length");
            break;
        case 0x54:
            if (!character)
                return fail(i, "character end without begin");
            character = false;
            break;
        case 0x6F:
            if (!fonts.count(fontName(op)))
                return fail(i, "SetFont names a font that was not downloaded");
            fontSet = true;
            break;
        case 0xA8:
            if (!fontSet)
                return fail(i, "Text without a font");
            if (!op.Attr(0xAB))
                return fail(i, "Text without TextData");
            // The spacing is optional, but when present it needs one entry for each character
            // code.
            if (op.Attr(0xAF) && op.Attr(0xAF)->numbers.size() != op.Attr(0xAB)->numbers.size())
                return fail(i, "XSpacingData and TextData differ in length");
            break;
        case 0xB0:
            if (image)
                return fail(i, "image inside an image");
            image = true;
            break;
        case 0xB1: {
            if (!image)
                return fail(i, "ReadImage outside an image");
            break;
        }
        case 0xB2:
            if (!image)
                return fail(i, "image end without begin");
            image = false;
            break;
        default:
            // Segment operators have no case of their own and end up here.
            if (segment && !path)
                return fail(i, "path segment outside a path");
            break;
        }
        // Painting, clipping and rectangles need no entry here: they require an open path, a path
        // can start only on a page, and a page cannot end while one is open.
        if (!page && (segment || op.code == 0x85 || op.code == 0xA8 || op.code == 0xB0))
            return fail(i, "drawing outside a page");
    }
    if (session || page || path || image || fontHeader || character)
        return *err = "stream ends with something open", false;
    return true;
}

} // namespace pclxl::test
