/*
 * Builds the control records around a print job's page images and writes them through
 * SendDataToFile in the order that each of three device platforms uses. Platforms 1 and 2 get
 * short checksummed records mixed with PJL text, platform 3 gets big-endian chunks. The calls run
 * Prnt_StartDoc, then Prnt_StartPage, Prnt_SendPage and Prnt_EndPage per page, then Prnt_EndDoc,
 * with one JobState that carries the dot count and image checksum between them. They return 1, or
 * 0 at the first failed write, with a text in the job's error chain; bytes already written stay
 * written. An unknown platform gives 0 without a text.
 */
#include "print/gdifilter/stream/gdicommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include <unistd.h>

#include "platform/base/endian.h"
#include "print/gdifilter/stream/jbigband.h"
#include "print/gdifilter/stream/streamwriter.h"

namespace gdi {

// Gives the byte that brings the sum of a whole record to a multiple of 256. For 0B 04 16 the sum
// is 37, so the checksum is 219, or DB, as at the end of kAbortCmd. A sum that is already a
// multiple of 256 gives 0.
std::uint8_t GetCmdCheckSum(const std::uint8_t* bytes, std::size_t length)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < length; ++i)
        sum += bytes[i];
    return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// Frames the fields as lead byte, length, code, fields, checksum. The length counts the whole
// record, these four framing bytes included, so a record with one field byte has length 5.
Bytes MakeGdiCommand(std::uint8_t code, const Bytes& fields)
{
    // The length has to fit in one byte, which leaves at most 251 bytes of fields; more throws
    // before anything is built.
    if (fields.size() + 4 > 255)
        throw std::length_error("GDI record longer than 255 bytes");
    Bytes r;
    r.reserve(fields.size() + 4);
    r.push_back(kGdiLead);
    r.push_back(static_cast<std::uint8_t>(fields.size() + 4));
    r.push_back(code);
    r.insert(r.end(), fields.begin(), fields.end());
    // The checksum comes last because it covers everything before it, the lead and length bytes
    // included.
    r.push_back(GetCmdCheckSum(r.data(), r.size()));
    return r;
}

namespace {

// Record fields are appended in the byte order each record defines. The
// field is copied into grown storage rather than inserted: GCC 12 at -O3
// reports a bogus out-of-bounds copy for an insert into a short vector.
void Append(Bytes& b, const std::uint8_t* f, std::size_t n)
{
    const std::size_t at = b.size();
    b.resize(at + n);
    std::copy(f, f + n, b.begin() + static_cast<std::ptrdiff_t>(at));
}
// Keeps only the low 16 bits of the value: 70000 is stored as 4464, in bytes 70 11.
void Le16(Bytes& b, unsigned v)
{
    std::uint8_t f[2];
    vx::PutLE16(f, static_cast<std::uint16_t>(v));
    Append(b, f, sizeof f);
}
void Le32(Bytes& b, std::uint32_t v)
{
    std::uint8_t f[4];
    vx::PutLE32(f, v);
    Append(b, f, sizeof f);
}
void Be16(Bytes& b, unsigned v)
{
    std::uint8_t f[2];
    vx::PutBE16(f, static_cast<std::uint16_t>(v));
    Append(b, f, sizeof f);
}
void Be32(Bytes& b, std::uint32_t v)
{
    std::uint8_t f[4];
    vx::PutBE32(f, v);
    Append(b, f, sizeof f);
}

// Variant universal exit of platform 1 (its image checksum covers it too).
const Bytes kUelVariant = {0x1B, 0xFF, '-', '1', '2', '3', '4', '5', 'X'};
// These fixed records have their checksum worked out by hand, so a change to any byte needs a new
// last byte. kHostUseCmd, for example, adds up to exactly 256.
const Bytes kAbortCmd = {0x0B, 0x04, 0x16, 0xDB};
const Bytes kHostUseCmd = {0x0B, 0x05, 0x31, 0x80, 0x3F};
const Bytes kMachineDuplexCmd = {0x0B, 0x04, 0x40, 0xB1};
const Bytes kManualDuplexCmdP1 = {0x0B, 0x04, 0x30, 0xC1};

// The fixed toner records, as the device expects them.
Bytes TonerKR8555()
{
    // The three parts make 15 + 18 + 3 = 36 bytes, the 0x24 in the length byte, and the closing C8
    // brings the sum to a multiple of 256. A change to the filler count must change both bytes.
    Bytes r = {0x0B, 0x24, 0x1E, 0x00, 0x1E, 0x24, 0x26, 0x2F,
               0x50, 0x06, 0x20, 0x20, 0x20, 0x28, 0x2C};
    r.insert(r.end(), 18, 0x20);
    r.insert(r.end(), {0x0A, 0x00, 0xC8});
    return r;
}
Bytes TonerKN0555()
{
    // The checksum sits at byte 35; the four zero bytes after it keep the sum.
    Bytes r = {0x0B, 0x28, 0x1E, 0x00, 0x17, 0x26, 0x00, 0x30,
               0x40, 0x20, 0x17, 0x20, 0x20, 0x00, 0x00};
    // With these parts the record has 15 + 17 + 8 = 40 bytes, the 0x28 in its length byte, and its
    // bytes add up to 1024, a multiple of 256.
    r.insert(r.end(), 17, 0x20);
    r.insert(r.end(), {0x08, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59});
    return r;
}

// One entry point's failure: its text goes in front of the chain, cut to the
// 255 bytes the entry point's own buffer holds.
int Fail(JobState& job, const std::string& text)
{
    // Always returns 0, so that an entry point can record its text and leave in one statement.
    PrependErrorText(job, std::string_view(text).substr(0, 255));
    return 0;
}

// The wording is fixed, the 0 included: a failed reset in Prnt_EndDoc reads "Prnt_EndDoc() :: send
// resetCmd Fail 0 ==" and a line end.
std::string SendFail(const char* entry, const char* item)
{
    return std::string(entry) + " :: send " + item + " Fail 0 ==  \n";
}

// The one way out for every record here; cls is handed on to SendDataToFile as the class of the
// write, kWriteJob or kWritePage.
bool Send(JobState& job, const void* data, std::size_t n, int cls)
{
    return SendDataToFile(job, data, n, cls) != 0;
}
bool Send(JobState& job, const Bytes& b, int cls) { return Send(job, b.data(), b.size(), cls); }
bool Send(JobState& job, std::string_view s, int cls) { return Send(job, s.data(), s.size(), cls); }

// Returns an empty string when the name cannot be read, so the job goes on without it.
std::string HostName(std::size_t limit)
{
    // The buffer has one byte more than gethostname may fill, because a name that is cut need not
    // come back with a terminator.
    std::vector<char> buf(limit + 1, '\0');
    if (::gethostname(buf.data(), limit) != 0)
        return std::string();
    buf[limit] = '\0';
    return std::string(buf.data());
}

std::tm LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, where localtime would share one static result
    // between threads.
    localtime_r(&now, &tm);
    return tm;
}

// UTF-8 lead bytes start a character; continuation bytes (10xxxxxx) do not.
bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

Bytes GetFineModeCmd(bool fine)
{
    return MakeGdiCommand(0x1F, {static_cast<std::uint8_t>(fine ? 1 : 0)});
}

// The flags must stay the first field: Prnt_StartDoc picks them out of the finished record as byte
// 3, after lead, length and code, to build platform 1's shorter record.
Bytes GetJobSpecCmd(const GDI_START_DOC_PARAM& doc)
{
    std::uint8_t flags = 0;
    if (doc.flagWord1 != 0)
        flags |= 0x80;
    // duplex and constByte are merged unmasked, so they must already hold their bits in place; the
    // other flags only need to be non-zero to set their bit.
    flags |= doc.duplex;
    flags |= doc.constByte;
    if (doc.bookletOption != 0)
        flags |= 0x08;
    if (doc.flagWord2 != 0)
        flags |= 0x04;
    if (doc.flagWord3 != 0)
        flags |= 0x02;
    if (doc.flagWord4 != 0)
        flags |= 0x01;
    Bytes f = {flags};
    Le32(f, doc.jobId);
    return MakeGdiCommand(0x11, f);
}

Bytes GetDensityCmd(std::uint8_t level) { return MakeGdiCommand(0x15, {level}); }

// An empty result means that the group has no toner record, and Prnt_StartDoc then sends none.
Bytes GetTonerParamCmd(ModelGroup group)
{
    if (group == ModelGroup::kKR8555)
        return TonerKR8555();
    if (group == ModelGroup::kKN0555)
        return TonerKN0555();
    return {};
}

// Six single bytes and four little-endian 16-bit values make 14 bytes of fields, a record of 18
// bytes. Each value is cut to its field's width.
Bytes GetPageSpecCmd(const JobState& job, const GDI_START_PAGE_PARAM& page, int platform)
{
    Bytes f;
    f.push_back(static_cast<std::uint8_t>(page.paperSize));
    f.push_back(static_cast<std::uint8_t>(page.mediaType));
    f.push_back(static_cast<std::uint8_t>(page.resolutionX));
    f.push_back(static_cast<std::uint8_t>(page.resolutionY));
    // Odd pages of a small-office manual-duplex job come from the manual tray.
    const bool manualTray = job.IsSmallOffice() && job.pageCounter % 2 == 1 && job.manualDuplexJob;
    f.push_back(static_cast<std::uint8_t>(manualTray ? 1 : page.tray));
    // The three page fields share one byte on platform 1 and are merged unmasked; elsewhere the
    // byte is 0.
    f.push_back(platform == 1 ? static_cast<std::uint8_t>(page.colorMode_feedEdge_marginUnit |
                                                          page.reserved1 | page.reserved2)
                              : 0);
    Le16(f, page.copies);
    Le16(f, page.marginX);
    Le16(f, page.marginY);
    Le16(f, page.pageNum);
    return MakeGdiCommand(0x12, f);
}

// Carries the paper and print area sizes only if the page has the platform's code for custom
// paper, 255 on platform 1 and 0 otherwise. Prnt_StartPage repeats this choice of code, so the two
// must change together.
Bytes GetCustomPaperCmd(const GDI_START_PAGE_PARAM& page, int platform)
{
    const unsigned customCode = platform == 1 ? 255 : 0;
    Bytes f;
    if (page.paperSize == customCode) {
        Le16(f, page.userPhyPgW);
        Le16(f, page.userPhyPgH);
        Le16(f, page.userPrntAreaW);
        Le16(f, page.userPrntAreaH);
    } else {
        // Eight zero bytes stand in for the four sizes, so the record is 12 bytes long in both
        // cases.
        f.assign(8, 0);
    }
    return MakeGdiCommand(0x13, f);
}

// Splits the value into its low 6 bits, the next 6 and the 8 above them. 5000 becomes 8, 14 and 1,
// since 1 * 4096 + 14 * 64 + 8 = 5000. Bits from the 20th power of two upwards are dropped.
Bytes GetPageDotsCmd(std::uint32_t v)
{
    return MakeGdiCommand(0x19, {static_cast<std::uint8_t>(v & 0x3F),
                                 static_cast<std::uint8_t>((v >> 6) & 0x3F),
                                 static_cast<std::uint8_t>(v >> 12)});
}

// Describes the image data that follows it. The depth, packing and compression values share one
// byte and must not overlap, and Prnt_SendPage passes a compressed size of 0 on platform 2.
Bytes GetRasterImageCmd(const GDI_SEND_PAGE_PARAM& send, std::uint32_t compressedSize)
{
    Bytes f;
    f.push_back(send.colorPlane);
    f.push_back(static_cast<std::uint8_t>(send.colorDepth | send.dataPacking | send.compression));
    Le16(f, send.whlImgW);
    Le16(f, send.whlImgH);
    Le16(f, send.rasImgW);
    Le16(f, static_cast<unsigned>(send.rasImgH & 0xFFFF));
    Le32(f, compressedSize);
    return MakeGdiCommand(0x0C, f);
}

// The minute comes before the hour, then day, month and year: 14:05 on the ninth of March starts
// with 05:14:09:03. tm_mon counts from 0 and tm_year from 1900, hence the additions.
std::string PjlJobTimeText(const std::tm& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d:%02d:%04d\r\n", t.tm_min, t.tm_hour, t.tm_mday,
                  t.tm_mon + 1, t.tm_year + 1900);
    return buf;
}

// Counts UTF-8 characters rather than bytes, so a cut never splits a well-formed character. With n
// = 2, the four bytes of "añb" keep the last three, "ñb".
std::string KeepLastChars(std::string_view text, std::size_t n)
{
    // Walk back over n character starts.
    std::size_t pos = text.size();
    std::size_t chars = 0;
    while (pos > 0 && chars < n) {
        --pos;
        // A continuation byte belongs to the character that starts before it,
        // but at most three of them do: more are stray bytes, counted alone.
        std::size_t back = 0;
        // Stops at the first byte that is not a continuation byte and takes it as the start of the
        // character, or gives up after three steps.
        while (pos > 0 && back < 3 && IsContinuation(static_cast<unsigned char>(text[pos]))) {
            --pos;
            ++back;
        }
        // In a run of five stray continuation bytes, for instance, the walk goes from index 4 to 1
        // and finds no start, so it returns to 4 and counts that byte alone.
        if (back > 0 && IsContinuation(static_cast<unsigned char>(text[pos])))
            pos += back; // no lead byte found: the last stray byte is one character
        ++chars;
    }
    std::string result(text.substr(pos));
    // A result below two bytes is replaced by up to the last 48 bytes of the text: "Report" with n
    // = 1 gives "Report", not "t". With the limits used here, 20 and up, so short a result means
    // that the text itself is that short, and it comes back unchanged.
    if (result.size() < 2) {
        std::size_t start = text.size() > 48 ? text.size() - 48 : 0;
        // A cut at 48 bytes can land inside a character, so the rest of that character is skipped.
        // A text taken from its very start is not trimmed.
        while (start < text.size() && start > 0 &&
               IsContinuation(static_cast<unsigned char>(text[start])))
            ++start;
        result.assign(text.substr(start));
    }
    return result;
}

// The values stand between double quotes on a line of their own, so a quote or line break inside
// one would end it early. Each such byte is replaced by one other, which keeps the length, and
// bytes from 0x80 up pass through, so UTF-8 text survives.
std::string PjlSafeValue(std::string_view text)
{
    std::string out(text);
    for (char& ch : out) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (ch == '"')
            ch = '\'';
        else if (c < 0x20 || c == 0x7F)
            ch = ' ';
    }
    return out;
}

// Builds the quoted @PJL SET lines from argv entries 1 to 3, and from entry 5 when a PIN callback
// is set. If one of the first three is missing, it returns 0 with an empty result, never with half
// of the lines.
int BuildPjlJobLines(const JobState& job, const char* const* argv, int argc, std::string* result,
                     bool withOwner)
{
    result->clear();
    if (argv == nullptr || argc < 4 || !argv[1] || !argv[2] || !argv[3])
        return 0;
    auto line = [&](const char* key, const std::string& value) {
        *result += "@PJL SET ";
        *result += key;
        *result += "=\"";
        *result += value;
        *result += "\"\n";
    };
    // The prefix is added before the cut to the last 63 characters, so a long host name pushes it
    // out and keeps its own end.
    if (withOwner)
        line("JOBOWNER", KeepLastChars(PjlSafeValue("vx" + HostName(256)), 63));
    const std::string user = KeepLastChars(PjlSafeValue(argv[2]), 20);
    line("USERNAME", user);

    std::string_view title = argv[3];
    const std::size_t slash = title.rfind('/');
    // A title that is a path is reduced to its last part. One that is empty or ends in a slash
    // leaves nothing, and argv[1] then serves as the job name.
    std::string_view name = slash == std::string_view::npos ? title : title.substr(slash + 1);
    if (name.empty())
        name = argv[1];
    line("JOBNAME", KeepLastChars(PjlSafeValue(name), 256));

    if (job.getPinPrintCode) {
        const char* options = (argc > 5 && argv[5]) ? argv[5] : "";
        std::string pin;
        // The two PIN lines are written together, and only when the callback returns 1; otherwise
        // the job keeps its ordinary lines. PINJOBNAME repeats the shortened user name of the
        // USERNAME line.
        if (job.getPinPrintCode(options, &pin) == 1) {
            line("PINJOBNAME", user);
            line("JOBPASSWORD", PjlSafeValue(pin));
        }
    }
    return 1;
}

// ---------------------------------------------------------------- platform 3

Bytes SetCmdParam(std::uint16_t id, std::uint32_t value)
{
    // One item is 12 bytes, which is also the big-endian length in its first four: length, 16-bit
    // id, the bytes 01 00 and a 32-bit value. MakeChunk and StartPageP3 count on this size.
    Bytes b = {0x00, 0x00, 0x00, 0x0C};
    Be16(b, id);
    b.push_back(0x01);
    b.push_back(0x00);
    Be32(b, value);
    return b;
}

// Puts a 16-byte header before the data. The first field counts header and data together, while
// the 16-bit field counts the items alone: three items give 16 + 36 = 52 and 36. Chunks whose data
// is not made of items pass a count of 0.
Bytes MakeChunk(std::uint32_t type, std::uint32_t itemCount, const Bytes& data)
{
    Bytes b;
    b.reserve(16 + data.size());
    Be32(b, static_cast<std::uint32_t>(16 + data.size()));
    Be32(b, type);
    Be32(b, itemCount);
    Be16(b, itemCount * 12);
    b.push_back(0x5A);
    b.push_back(0x5A);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

namespace {

constexpr std::uint16_t kTonerParamP3[36] = {
    0,   81,  115, 110, 150, 122, 100, 150, 200, 100, 81,  100, 100, 100, 100, 100, 100, 100,
    100, 100, 100, 100, 100, 100, 120, 135, 150, 180, 200, 120, 150, 190, 350, 400, 100, 100};

int StartDocP3(JobState& job)
{
    const char* e = "Prnt_StartDoc()";
    if (!Send(job, std::string_view("\033%-12345X"), kWritePage))
        return Fail(job, SendFail(e, "UEL_CMD"));
    if (!Send(job, std::string_view("JZJZ"), kWritePage))
        return Fail(job, SendFail(e, "JZJZ"));
    Bytes toner;
    for (std::uint16_t v : kTonerParamP3)
        Be16(toner, v);
    // The 36 values of two bytes make a chunk of 16 + 72 = 88 bytes.
    if (!Send(job, MakeChunk(17, 0, toner), kWritePage))
        return Fail(job, SendFail(e, "TONER_PARAM"));
    Bytes items;
    for (std::uint16_t id = 0; id < 3; ++id) {
        const Bytes it = SetCmdParam(id, id == 2 ? 1 : 0);
        items.insert(items.end(), it.begin(), it.end());
    }
    // The count of 3 must match the items built by the loop above, because the chunk header gives
    // their size from it.
    if (!Send(job, MakeChunk(0, 3, items), kWritePage))
        return Fail(job, SendFail(e, "TOTAL_PAGE_PARAM"));
    return 1;
}

// Collects all items first, because the header that goes out ahead of them states their number and
// total length. There are 14 items, or 17 with custom paper, for lengths of 184 and 220 bytes.
int StartPageP3(JobState& job, const GDI_START_PAGE_PARAM& page)
{
    struct Item
    {
        std::uint16_t id;
        std::uint32_t value;
        const char* name;
    };
    const bool custom = page.paperSize == 0;
    const bool twoBit = page.twoBitFlag != 0;
    std::vector<Item> items = {{3, page.paperSize, "PAPER_SIZE_PARAM"}};
    if (custom) {
        items.push_back({0x1A, 0, "CUSTOM_PAPER_UNIT_PARAM"});
        items.push_back({0x18, page.userPhyPgW, "CUSTOM_WIDTH_PARAM"});
        items.push_back({0x19, page.userPhyPgH, "CUSTOM_HEIGHT_PARAM"});
    }
    // With two bits a pixel the image width is stated in bits, so it is twice the print area's
    // width; the height stays as it is.
    const std::uint32_t imageWidth = twoBit ? 2u * page.userPrntAreaW : page.userPrntAreaW;
    items.insert(items.end(),
                 {
                     {4, page.copies, "COPIES_PARAM"},
                     {5, page.tray, "INPUT_TRAY_PARAM"},
                     {6, page.mediaType, "MEDIA_TYPE_PARAM"},
                     {7, 1, "CHANNEL_NUMBER_PARAM"},
                     {8, static_cast<std::uint32_t>(page.resolutionX) * 10, "H_RESOLUTION_PARAM"},
                     {9, static_cast<std::uint32_t>(page.resolutionY) * 10, "V_RESOLUTION_PARAM"},
                     {0x16, 0, "ITEM_16_PARAM"},
                     {0x0C, imageWidth, "IMAGE_WIDTH_PARAM"},
                     {0x0D, page.userPrntAreaH, "IMAGE_HEIGHT_PARAM"},
                     {0x10, twoBit ? 2u : 1u, "VIDEO_DEPTH_PARAM"},
                     {0x11, imageWidth, "VIDEO_WIDTH_PARAM"},
                     {0x12, page.userPrntAreaH, "VIDEO_HEIGHT_PARAM"},
                     {0xFF00, page.density, "DENSITY_PARAM"},
                 });
    const char* e = "Prnt_StartPage()";
    // The zero bytes only give the chunk its right length: 16 bytes of it are sent, and the items
    // sent one by one below take the place of the rest.
    const Bytes header =
        MakeChunk(2, static_cast<std::uint32_t>(items.size()), Bytes(items.size() * 12, 0));
    // The header, then every item on its own, so a failure names the item.
    if (!Send(job, header.data(), 16, kWritePage))
        return Fail(job, SendFail(e, "PAGE_PARAM"));
    for (const Item& it : items) {
        if (!Send(job, SetCmdParam(it.id, it.value), kWritePage))
            return Fail(job, SendFail(e, it.name));
    }
    return 1;
}

} // namespace

// ---------------------------------------------------------------- entry points

int Prnt_StartDoc(JobState& job, const GDI_START_DOC_PARAM& doc, int platform,
                  const char* const* argv, int argc)
{
    const char* e = "Prnt_StartDoc()";
    // Platform 3 has its own opening and uses neither the document parameters nor argv.
    if (platform == 3)
        return StartDocP3(job);
    if (platform == 1) {
        if (!Send(job, kUelVariant, kWritePage))
            return Fail(job, SendFail(e, "UEL_CMD_C"));
        if (!Send(job, kAbortCmd, kWritePage))
            return Fail(job, SendFail(e, "abortCmd"));
        if (!Send(job, kPjlEndOfJob, kWritePage))
            return Fail(job, SendFail(e, "endOfJobCmd"));
        if (!Send(job, std::string_view("versions=3.1.2.1"), kWritePage))
            return Fail(job, SendFail(e, "fw Version"));
        Insert00(job);
        if (!Send(job, kPjlJobStart, kWritePage))
            return Fail(job, SendFail(e, "PJLheader"));
        if (!Send(job, kPjlEnterLanguage, kWritePage))
            return Fail(job, SendFail(e, "pjlCmd"));
        Insert00(job);
        // Platform 1 takes the low byte of the job id first and then the flags, where
        // GetJobSpecCmd puts the flags first and a 32-bit id after them. The length 06 includes
        // the checksum added next.
        Bytes spec = {0x0B, 0x06, 0x11, static_cast<std::uint8_t>(doc.jobId),
                      GetJobSpecCmd(doc)[3]};
        spec.push_back(GetCmdCheckSum(spec.data(), spec.size()));
        if (!Send(job, spec, kWritePage))
            return Fail(job, SendFail(e, "cmdJobSpec"));
        Insert00(job);
        if (!Send(job, MakeGdiCommand(0x19, {doc.tonerSave}), kWritePage))
            return Fail(job, SendFail(e, "cmdTonerSave"));
        Insert00(job);
        if (!Send(job, GetDensityCmd(doc.density), kWritePage))
            return Fail(job, SendFail(e, "cmdDensity"));
        const std::tm now = LocalNow();
        const unsigned year = static_cast<unsigned>(now.tm_year + 1900);
        // The year goes low byte first, so 2000 is sent as D0 07. Record codes depend on the
        // platform: 1F carries the date here but the fine mode on platform 2, and 19 carries toner
        // saving here but the page's dots there.
        if (!Send(job,
                  MakeGdiCommand(0x1F, {static_cast<std::uint8_t>(year),
                                        static_cast<std::uint8_t>(year >> 8),
                                        static_cast<std::uint8_t>(now.tm_mon + 1),
                                        static_cast<std::uint8_t>(now.tm_mday)}),
                  kWritePage))
            return Fail(job, SendFail(e, "cmdSysTime"));
        return 1;
    }
    if (platform != 2)
        return 0;

    const bool office = job.IsSmallOffice();
    if (!Send(job, kPjlJobStart, kWriteJob))
        return Fail(job, SendFail(e, "PJLheader"));
    // The language version line goes only to small-office models and to the kKR8555 group.
    if (office || job.group == ModelGroup::kKR8555) {
        if (!Send(job, kPjlLanguageVersion, kWriteJob))
            return Fail(job, SendFail(e, "pjlVersion"));
    }
    const std::string time = PjlJobTimeText(LocalNow());
    if (!Send(job, std::string_view("@PJL JOBTIME="), kWriteJob) || !Send(job, time, kWriteJob))
        return Fail(job, SendFail(e, "pjlSendTime"));
    if (!office) {
        const std::string host = PjlSafeValue(HostName(32));
        if (!Send(job, std::string_view("@PJL JOBOWNER="), kWriteJob) ||
            !Send(job, host, kWriteJob) || !Send(job, std::string_view("\r\n"), kWritePage))
            return Fail(job, SendFail(e, "pjlHostName"));
    } else {
        std::string lines;
        BuildPjlJobLines(job, argv, argc, &lines, true);
        if (!Send(job, lines, kWriteJob))
            return Fail(job, SendFail(e, "PinPrintPJLcmd"));
        // Only modes 2 and 3 produce a line; any other mode leaves this empty, and nothing is sent
        // about blank pages.
        std::string_view blank;
        if (job.blankSuppressMode == 2)
            blank = "@PJL SET BLANKSUPPRESS=DISABLE\n";
        else if (job.blankSuppressMode == 3)
            blank = "@PJL SET BLANKSUPPRESS=ENABLE\n";
        if (!blank.empty() && !Send(job, blank, kWriteJob))
            return Fail(job, SendFail(e, "SkipBlankPagesPJLcmd"));
        if (job.manualDuplexJob &&
            !Send(job, std::string_view("@PJL SET MANUALFEED=ON\n"), kWriteJob))
            return Fail(job, SendFail(e, "pjlPosCmd"));
    }
    // The PJL lines end here. The binary records below must come after the switch of language and
    // the PJL settings before it.
    if (!Send(job, kPjlEnterLanguage, kWriteJob))
        return Fail(job, SendFail(e, "pjlPosCmd"));
    Insert00(job);
    if (!office) {
        if (!Send(job, GetFineModeCmd(doc.fineMode == 1), kWritePage))
            return Fail(job, SendFail(e, "cmdFineMode"));
        Insert00(job);
    }
    if (!Send(job, GetJobSpecCmd(doc), kWriteJob))
        return Fail(job, SendFail(e, "cmdJobSpec"));
    Insert00(job);
    if (!Send(job, GetDensityCmd(doc.density), kWriteJob))
        return Fail(job, SendFail(e, "cmdDensity"));
    Insert00(job);
    const Bytes toner = GetTonerParamCmd(job.group);
    if (!toner.empty() && !Send(job, toner, kWriteJob))
        return Fail(job, SendFail(e, "cmdTonerParamKR8555"));
    return 1;
}

int Prnt_StartPage(JobState& job, const GDI_START_PAGE_PARAM& page, int platform)
{
    const char* e = "Prnt_StartPage()";
    if (platform != 1 && platform != 2 && platform != 3)
        return 0;
    // The count belongs to one page: Prnt_SendPage reads it on platform 2 and CoverageValue on
    // platform 1. It is cleared only once the platform is known to be valid.
    job.dotCount = 0;
    if (platform == 3)
        return StartPageP3(job, page);
    Insert00(job);
    if (!Send(job, GetPageSpecCmd(job, page, platform), kWritePage))
        return Fail(job, SendFail(e, "cmdPageSpec"));
    Insert00(job);
    const unsigned customCode = platform == 1 ? 255 : 0;
    // Small-office models get this record only for custom paper; the others get it for each page,
    // filled with zeros when the paper is a standard one.
    if (!job.IsSmallOffice() || page.paperSize == customCode) {
        if (!Send(job, GetCustomPaperCmd(page, platform), kWritePage))
            return Fail(job, SendFail(e, "cmdCustomPaper"));
    }
    Insert00(job);
    if (platform == 1) {
        if (!Send(job, kHostUseCmd, kWritePage))
            return Fail(job, SendFail(e, "hostUseCmd"));
        Insert00(job);
    }
    return 1;
}

// Codes the whole page into memory before it writes anything, because the records ahead of the
// image state values known only afterwards, such as the coded size on platform 1.
int Prnt_SendPage(JobState& job, const GDI_SEND_PAGE_PARAM& send, int platform, int blank)
{
    if (platform != 1 && platform != 2 && platform != 3)
        return 0;
    const bool office = job.IsSmallOffice();
    const std::uint64_t colorBit = (office && job.colorBit == 2) ? 2 : 1;

    JBIG_BIH bih;
    // A small-office page with two bits a pixel is coded as a bilevel image of twice the width.
    bih.ParamImgWidth = office ? colorBit * send.whlImgW : send.whlImgW;
    bih.ParamImgHeight = send.whlImgH;
    if (platform == 1) {
        bih.ParamDl = 0;
        bih.ParamMx = 8;
        bih.ParamOrder = 0;
        bih.ParamOption = 8;
    } else if (platform == 3) {
        bih.ParamDl = 0;
        bih.ParamOption = 0x5C;
    }
    // L0 is the number of lines in a JBIG stripe: platform 2 gets stripes of 256 lines, the others
    // one stripe as high as the image.
    bih.ParamL0 = platform == 2 ? 256 : bih.ParamImgHeight;

    // Rows are padded to whole bytes: 4961 pixels take 621 bytes a row. The check stands before
    // the encoder is given the data, so a short buffer ends the call with nothing written.
    const std::uint64_t needed = (bih.ParamImgWidth + 7) / 8 * bih.ParamImgHeight;
    if (send.data == nullptr || send.dataBytes < needed)
        return Fail(job, "Prnt_SendPage() :: page data shorter than the page.  \n");

    // The page output buffer: started at about twice the coded size a page
    // usually needs, it grows with incompressible bands instead of overflowing.
    Bytes pageOut;
    try {
        // This is only a first reservation, half the raw size plus 4096 bytes and capped at 256
        // MiB, so a huge page does not claim all its memory at once.
        pageOut.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(needed / 2 + 4096, std::uint64_t(1) << 28)));
        OutputJbigkitCompression(job, bih, send.whlImgW, send.data, send.dataBytes, &pageOut,
                                 platform);
    } catch (const std::exception&) {
        return Fail(job, "Prnt_SendPage() :: malloc Fail .  \n");
    }

    if (platform == 3) {
        const char* e = "Prnt_SendPage()";
        // These four bytes, the three 32-bit values and the last four form the 20-byte JBIG
        // header, which goes in a chunk of its own, 36 bytes long.
        Bytes b = {bih.ParamDl, bih.ParamD, bih.ParamP, bih.ParamReserved};
        Be32(b, static_cast<std::uint32_t>(bih.ParamImgWidth));
        Be32(b, static_cast<std::uint32_t>(bih.ParamImgHeight));
        Be32(b, static_cast<std::uint32_t>(bih.ParamL0));
        b.insert(b.end(), {bih.ParamMx, bih.ParamMy, bih.ParamOrder, bih.ParamOption});
        if (!Send(job, MakeChunk(4, 0, b), kWritePage))
            return Fail(job, SendFail(e, "JBIG_BIH"));
        constexpr std::size_t kChunkData = 65536;
        // The coded data goes out in pieces of at most 65536 bytes, each with its own header:
        // 150000 bytes make two full pieces and one of 18928. The empty chunk after the loop marks
        // the end.
        for (std::size_t off = 0; off < pageOut.size(); off += kChunkData) {
            const std::size_t n = std::min(kChunkData, pageOut.size() - off);
            Bytes chunk = MakeChunk(5, 0, Bytes(pageOut.begin() + off, pageOut.begin() + off + n));
            if (!Send(job, chunk, kWritePage))
                return Fail(job, SendFail(e, "JBIG_DATA"));
        }
        if (!Send(job, MakeChunk(6, 0, {}), kWritePage))
            return Fail(job, SendFail(e, "JBIG_END"));
        return 1;
    }

    if (platform == 2) {
        // The dots are sent in thousands and read after the page has been coded. A page marked
        // blank reports 1, whatever was counted.
        if (!Send(job, GetPageDotsCmd(blank ? 1u : job.dotCount / 1000), kWritePage))
            return Fail(job, "Prnt_EndPage() :: send cmdCoverage Fail 0 ==  \n");
        Insert00(job);
    }
    const std::uint32_t compressed = platform == 1 ? static_cast<std::uint32_t>(pageOut.size()) : 0;
    if (!Send(job, GetRasterImageCmd(send, compressed), kWritePage))
        return Fail(job, "Prnt_SendPage() :: send cmdRasterImage Fail .  \n");
    if (!Send(job, pageOut, kWritePage))
        return Fail(job, "Prnt_SendPage() :: Send compressed data and cmd fail.  \n");
    return 1;
}

namespace {

// Platform-1 coverage: dots scaled by resolution, density and paper width.
std::uint16_t CoverageValue(const JobState& job, const GDI_END_PAGE_PARAM& end)
{
    // The factors multiply: 2,000,000 dots at resolution 120, density 3 and a paper width of 105
    // mm give 2,000,000 * 0.25 * 1.2 * 2 / 1000 = 1200. A density outside 0 to 4 counts as 1.0,
    // which also keeps the table index in range.
    const double res = end.resolution == 120 ? 0.25 : 1.0;
    double density = 1.0;
    if (end.density >= 0 && end.density <= 4) {
        static const double kDensity[5] = {0.7, 0.7, 1.0, 1.2, 1.2};
        density = kDensity[end.density];
    }
    double widthFactor = 1.0;
    if (end.paperWidthMm < 125)
        widthFactor = 2.0;
    else if (end.paperWidthMm >= 126 && end.paperWidthMm <= 174)
        widthFactor = 1.5;
    return static_cast<std::uint16_t>(job.dotCount * res * density * widthFactor / 1000);
}

} // namespace

int Prnt_EndPage(JobState& job, const GDI_END_PAGE_PARAM& end, int platform)
{
    const char* e = "Prnt_EndPage()";
    if (platform == 3) {
        if (!Send(job, MakeChunk(3, 0, {}), kWritePage))
            return Fail(job, SendFail(e, "END_PAGE_CMD"));
        return 1;
    }
    if (platform == 1) {
        // Has to go out before the checksum is read below, because that sum includes these bytes.
        if (!Send(job, kUelVariant, kWritePage))
            return Fail(job, SendFail(e, "UEL_CMD_C"));
        Insert00(job);
        Bytes sum;
        Le16(sum, job.imageChecksum);
        if (!Send(job, MakeGdiCommand(0x1A, sum), kWritePage))
            return Fail(job, SendFail(e, "imageCheckSum"));
        Insert00(job);
        Bytes cov;
        Le16(cov, CoverageValue(job, end));
        if (!Send(job, MakeGdiCommand(0x1E, cov), kWritePage))
            return Fail(job, SendFail(e, "cmdCoverage"));
        Insert00(job);
        if (!Send(job, kEndPageCmd, kWritePage))
            return Fail(job, SendFail(e, "formFeedCmd"));
        // In a duplex job the turn command follows each odd page, after the record that ends the
        // page.
        if (end.duplex != 0 && end.pageNum % 2 == 1) {
            Insert00(job);
            if (!Send(job, kMachineDuplexCmd, kWritePage))
                return Fail(job, "SendMachineDuplexCmd() :: send machineDuplexCmd Fail 0 ==  \n");
        }
        return 1;
    }
    if (platform != 2)
        return 0;
    Insert00(job);
    if (!Send(job, kEndPageCmd, kWritePage))
        return Fail(job, SendFail(e, "formFeedCmd"));
    return 1;
}

// Sends the platform's manual duplex command as job data: a fixed record on platforms 1 and 2, an
// empty chunk of type 11 on platform 3. Its failure texts carry the name Prnt_EndPage().
int SendManualDuplexCmd(JobState& job, int platform)
{
    const char* e = "Prnt_EndPage()";
    if (platform == 2) {
        if (!Send(job, kManualDuplexCmd, kWriteJob))
            return Fail(job, SendFail(e, "manualDuplexCmd"));
        return 1;
    }
    if (platform == 1) {
        if (!Send(job, kManualDuplexCmdP1, kWriteJob))
            return Fail(job, SendFail(e, "manualDuplexCmd"));
        return 1;
    }
    if (platform == 3) {
        if (!Send(job, MakeChunk(11, 0, {}), kWriteJob))
            return Fail(job, SendFail(e, "manualDuplexCmd"));
        return 1;
    }
    return 0;
}

int Prnt_EndDoc(JobState& job, const GDI_END_DOC_PARAM& end, int platform)
{
    const char* e = "Prnt_EndDoc()";
    if (platform == 3) {
        if (!Send(job, MakeChunk(1, 0, {}), kWritePage))
            return Fail(job, SendFail(e, "END_DOC_CMD"));
        if (!Send(job, std::string_view("\033%-12345X"), kWritePage))
            return Fail(job, SendFail(e, "UEL_CMD"));
        return 1;
    }
    if (platform != 1 && platform != 2)
        return 0;
    if (platform == 1) {
        // An odd page count gets one more duplex command: in a job of pages 1 to 3, Prnt_EndPage
        // sends it after pages 1 and 3, and it goes out again here.
        if (end.duplex != 0 && end.pageCount % 2 == 1) {
            if (!Send(job, kMachineDuplexCmd, kWritePage))
                return Fail(job, "SendMachineDuplexCmd() :: send machineDuplexCmd Fail 0 ==  \n");
        }
        Insert00(job);
        if (!Send(job, kHostUseCmd, kWritePage))
            return Fail(job, SendFail(e, "queryStatusCmd"));
        Insert00(job);
    }
    // The reset record comes before the PJL end-of-job text, whose wording depends on whether the
    // model is a small-office one.
    if (!Send(job, kResetCmd, kWritePage))
        return Fail(job, SendFail(e, "resetCmd"));
    const std::string_view eoj = job.IsSmallOffice() ? kPjlEndOfJobSmallOffice : kPjlEndOfJob;
    if (!Send(job, eoj, kWritePage))
        return Fail(job, SendFail(e, "endOfJobCmd"));
    return 1;
}

} // namespace gdi
