/*
 * Checks the command encoder from the smallest unit up: single records byte by byte, then the PJL
 * text lines, then whole jobs. The whole-job tests attach a MemFile to a JobState through
 * PrepareJob, send one page through the entry points with RunOnePageJob, and inspect the bytes
 * that arrived, mostly with WalkGdiStream, which splits them into records, fillers and band data.
 * The model name given to PrepareJob or SetModelName, together with the platform number, selects
 * the variant under test. JobState carries what the calls share, such as the page counter, colour
 * depth and error text, so each test starts with its own.
 */
#include "print/gdifilter/stream/gdicommand.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>

#include "print/gdifilter/stream/jbigkit_oracle.h"
#include "print/gdifilter/stream/recordwalk.h"
#include "print/gdifilter/stream/streamtest_util.h"

namespace gdi {
namespace {

using testing::MemFile;
using testing::PrepareJob;

// Two models that take different paths: for kOffice the tests expect PJL SET lines and no filler
// bytes, for kOther a fine-mode record and two zero bytes after command records.
constexpr const char* kOffice = "Varnix KS785ADN Series";
constexpr const char* kOther = "Varnix QX100 Series";

// Gives the host name as the encoder is expected to see it, cut to limit bytes. limit must stay
// below 300, because the terminator is written at buf[limit]; callers use 256 and 32.
std::string Host(std::size_t limit)
{
    char buf[300] = {};
    ::gethostname(buf, limit);
    // gethostname need not terminate a name it had to cut, so the end is set here.
    buf[limit] = '\0';
    return buf;
}

// An argument vector that owns its texts. p points into the strings of s, so the pointers hold
// only while this object lives and s stays unchanged; the p of a copy would still point into the
// source object.
struct Args
{
    std::vector<std::string> s;
    std::vector<const char*> p;
    explicit Args(std::vector<std::string> v) : s(std::move(v))
    {
        // Reads s rather than v, which was emptied by the move. No null pointer is added at the
        // end, so argc() is the only bound.
        for (const auto& x : s)
            p.push_back(x.c_str());
    }
    const char* const* argv() const { return p.data(); }
    int argc() const { return static_cast<int>(p.size()); }
};

// Puts each value at the index BuildPjlJobLines reads: 1 job id, 2 user, 3 title, 5 options. The
// "1" at index 4 keeps the options in their place.
Args JobArgs(const std::string& user = "alice", const std::string& title = "report.pdf",
             const std::string& options = "")
{
    return Args({"gdifilter", "42", user, title, "1", options});
}

// ------------------------------------------------------------------ records

TEST(GdiRecords, ChecksumMakesTheRecordSumToZero)
{
    // 0x0B + 0x05 + 0x15 + 0x07 = 0x2C, and 0x100 - 0x2C = 0xD4. The length byte is 5 because it
    // counts the lead and the checksum too.
    const Bytes r = MakeGdiCommand(0x15, {7});
    EXPECT_EQ(r, (Bytes{0x0B, 0x05, 0x15, 0x07, 0xD4}));
    EXPECT_EQ(GetCmdCheckSum(r.data(), 4), 0xD4);
    const Bytes zero = {0x00};
    EXPECT_EQ(GetCmdCheckSum(zero.data(), 1), 0x00); // (256 - 0) mod 256
}

TEST(GdiRecords, FixedRecordsAndSmallOnes)
{
    // These three are literals in the header, not built by MakeGdiCommand, so their checksums are
    // pinned here: 0x0B + 0x04 + 0x18 = 0x27 gives 0xD9.
    EXPECT_EQ(kEndPageCmd, (Bytes{0x0B, 0x04, 0x18, 0xD9}));
    EXPECT_EQ(kManualDuplexCmd, (Bytes{0x0B, 0x04, 0x1B, 0xD6}));
    EXPECT_EQ(kResetCmd, (Bytes{0x0B, 0x04, 0x17, 0xDA}));
    // The value travels in three bytes of six bits each, so 0x1234 = 4660 = 1 x 4096 + 8 x 64 + 52
    // becomes 0x34, 0x08, 0x01.
    EXPECT_EQ(GetPageDotsCmd(0), (Bytes{0x0B, 0x07, 0x19, 0x00, 0x00, 0x00, 0xD5}));
    EXPECT_EQ(GetPageDotsCmd(1), (Bytes{0x0B, 0x07, 0x19, 0x01, 0x00, 0x00, 0xD4}));
    EXPECT_EQ(GetFineModeCmd(true), (Bytes{0x0B, 0x05, 0x1F, 0x01, 0xD0}));
    EXPECT_EQ(GetFineModeCmd(false), (Bytes{0x0B, 0x05, 0x1F, 0x00, 0xD1}));
    // V = 0x1234: low six bits, next six bits, the rest
    EXPECT_EQ(GetPageDotsCmd(0x1234), MakeGdiCommand(0x19, {0x34, 0x08, 0x01}));
}

TEST(GdiRecords, JobSettingsFlagsAndJobIdLeastSignificantFirst)
{
    GDI_START_DOC_PARAM doc;
    doc.jobId = 0x01020304;
    doc.duplex = 0x20;
    doc.bookletOption = 1;
    // Byte 3 packs the settings: duplex 0x20, the constant 0x10 and 0x08 for the booklet option
    // make 0x38. The job id follows, lowest byte first.
    EXPECT_EQ(GetJobSpecCmd(doc), (Bytes{0x0B, 0x09, 0x11, 0x38, 0x04, 0x03, 0x02, 0x01, 0x99}));
    GDI_START_DOC_PARAM flags;
    flags.flagWord1 = 5;
    flags.flagWord2 = 1;
    flags.flagWord3 = 1;
    flags.flagWord4 = 1;
    // A flagWord1 of 5 shows up as the single bit 0x80. The other three words share the low three
    // bits; they are set together, so this does not tell which bit belongs to which word.
    EXPECT_EQ(GetJobSpecCmd(flags)[3], 0x80 | 0x10 | 0x07);
}

// Pins size, selected bytes and checksum of both toner records. Byte 1 repeats the size, 0x24 = 36
// for the first one.
TEST(GdiRecords, TonerRecordsAreTheDevicesBytes)
{
    const Bytes kr = GetTonerParamCmd(ModelGroup::kKR8555);
    ASSERT_EQ(kr.size(), 36u);
    EXPECT_EQ(Bytes(kr.begin(), kr.begin() + 6), (Bytes{0x0B, 0x24, 0x1E, 0x00, 0x1E, 0x24}));
    EXPECT_EQ(kr[15], 0x20);
    EXPECT_EQ(kr[32], 0x20);
    EXPECT_EQ(Bytes(kr.end() - 3, kr.end()), (Bytes{0x0A, 0x00, 0xC8}));
    const Bytes kn = GetTonerParamCmd(ModelGroup::kKN0555);
    ASSERT_EQ(kn.size(), 40u);
    EXPECT_EQ(Bytes(kn.end() - 8, kn.end()),
              (Bytes{0x08, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x59}));
    for (const Bytes* r : {&kr, &kn}) {
        unsigned sum = 0;
        for (auto b : *r)
            sum += b;
        EXPECT_EQ(sum % 256, 0u);
    }
    // Summing 35 bytes is enough although the checksum is byte 39: bytes 35 to 38 are zero and add
    // nothing.
    EXPECT_EQ(GetCmdCheckSum(kn.data(), 35), 0x59);
    EXPECT_TRUE(GetTonerParamCmd(ModelGroup::kOther).empty());
}

// A page whose fields mostly differ from each other, so that swapped fields show up. The margins
// and the page number have two different bytes each, which exposes a wrong byte order. The
// physical size is A4 at 600 dpi.
GDI_START_PAGE_PARAM A4Page()
{
    GDI_START_PAGE_PARAM p;
    p.paperSize = 36;
    p.mediaType = 7;
    p.resolutionX = p.resolutionY = 60;
    p.tray = 8;
    p.copies = 3;
    p.marginX = 0x0102;
    p.marginY = 0x0304;
    p.pageNum = 0x0506;
    p.userPhyPgW = 4960;
    p.userPhyPgH = 7016;
    p.userPrntAreaW = 4736;
    p.userPrntAreaH = 6784;
    return p;
}

TEST(GdiRecords, PageSpecificationFields)
{
    JobState job;
    job.SetModelName(kOther);
    const Bytes r = GetPageSpecCmd(job, A4Page(), 2);
    ASSERT_EQ(r.size(), 18u);
    // The two 0x12 bytes are different things: the first is the length, 18, the second the command
    // code. The tray is byte 7, which the manual duplex test relies on.
    EXPECT_EQ(Bytes(r.begin(), r.end() - 1), (Bytes{0x0B, 0x12, 0x12, 36, 7, 60, 60, 8, 0, 3, 0,
                                                    0x02, 0x01, 0x04, 0x03, 0x06, 0x05}));
    EXPECT_EQ(r.back(), GetCmdCheckSum(r.data(), 17));
}

// Page 3 takes tray 1 and page 4 keeps the tray 8 of the page parameters. The parity comes from
// job.pageCounter, since pageNum is the even 0x0506 throughout. The last case shows that another
// model keeps its tray even on an odd page.
TEST(GdiRecords, OddPagesOfASmallOfficeManualDuplexJobUseTheManualTray)
{
    JobState job;
    job.SetModelName(kOffice);
    job.manualDuplexJob = 1;
    job.pageCounter = 3;
    EXPECT_EQ(GetPageSpecCmd(job, A4Page(), 2)[7], 1);
    job.pageCounter = 4;
    EXPECT_EQ(GetPageSpecCmd(job, A4Page(), 2)[7], 8);
    JobState other;
    other.SetModelName(kOther);
    other.manualDuplexJob = 1;
    other.pageCounter = 3;
    EXPECT_EQ(GetPageSpecCmd(other, A4Page(), 2)[7], 8);
}

TEST(GdiRecords, CustomPaperCarriesSizesOnlyForPaperCodeZero)
{
    GDI_START_PAGE_PARAM p = A4Page();
    p.paperSize = 0;
    // Four 16-bit sizes, low byte first: 4960 = 0x1360, 7016 = 0x1B68, 4736 = 0x1280, 6784 =
    // 0x1A80. With another paper code the record keeps its length and carries zeros instead.
    EXPECT_EQ(GetCustomPaperCmd(p, 2),
              MakeGdiCommand(0x13, {0x60, 0x13, 0x68, 0x1B, 0x80, 0x12, 0x80, 0x1A}));
    p.paperSize = 1;
    EXPECT_EQ(GetCustomPaperCmd(p, 2), MakeGdiCommand(0x13, Bytes(8, 0)));
}

TEST(GdiRecords, RasterImageHeader)
{
    GDI_SEND_PAGE_PARAM s;
    s.colorDepth = 1;
    s.dataPacking = 4;
    s.compression = 0x20;
    s.whlImgW = 4736;
    s.whlImgH = 6784;
    const Bytes r = GetRasterImageCmd(s, 0);
    // Byte 3 is the colour plane. Byte 4 merges three parameters: compression 0x20, packing 4 and
    // depth 1 give 0x25. Width and height follow, low byte first.
    EXPECT_EQ(Bytes(r.begin(), r.end() - 1), (Bytes{0x0B, 0x12, 0x0C, 0x00, 0x25, 0x80, 0x12, 0x80,
                                                    0x1A, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// -------------------------------------------------------------------- PJL

TEST(PjlLines, KeepLastCharsCountsCharactersNotBytes)
{
    // 25 letters cut to 20 lose a to e. The Köln case below has 8 characters in 9 bytes, so
    // counting bytes would drop the leading "a".
    EXPECT_EQ(KeepLastChars("abcdefghijklmnopqrstuvwxy", 20), "fghijklmnopqrstuvwxy");
    EXPECT_EQ(KeepLastChars("short", 20), "short");
    // "Grüße aus Köln" with its multi-byte characters: last 8 characters
    EXPECT_EQ(KeepLastChars("Gr\xC3\xBC\xC3\x9F"
                            "e aus K\xC3\xB6ln",
                            8),
              "aus K\xC3\xB6ln");
    // never starts inside a character: 3 characters of a CJK name
    EXPECT_EQ(KeepLastChars("\xE5\xB1\xB1\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E", 3),
              "\xE7\x94\xB0\xE5\xA4\xAA\xE9\x83\x8E");
    // a result below 2 bytes falls back to the last 48 bytes
    EXPECT_EQ(KeepLastChars("xyz", 1), "xyz");
}

TEST(PjlLines, PjlSafeValueRemovesWhatCouldEndTheLine)
{
    // Each character is replaced one for one, so CR LF leaves two spaces. Bytes of multi-byte
    // UTF-8 characters pass unchanged, as the next check shows.
    EXPECT_EQ(PjlSafeValue("a\"b\r\nc\033d"), "a'b  c d");
    EXPECT_EQ(PjlSafeValue("plain K\xC3\xB6ln"), "plain K\xC3\xB6ln");
}

// Covers the three cuts: the user name keeps its last 20 characters, the title only what follows
// the last slash, and the owner its last 63 characters.
TEST(PjlLines, JobLinesFromTheArguments)
{
    JobState job;
    std::string out;
    const Args a = JobArgs("abcdefghijklmnopqrstuvwxy", "/home/al/Documents/plan.pdf");
    ASSERT_EQ(BuildPjlJobLines(job, a.argv(), a.argc(), &out, true), 1);
    // The "vx" goes in front before the cut, so a host name longer than 61 characters would push
    // it out, in part or whole.
    const std::string owner = KeepLastChars("vx" + Host(256), 63);
    EXPECT_EQ(out, "@PJL SET JOBOWNER=\"" + owner +
                       "\"\n"
                       "@PJL SET USERNAME=\"fghijklmnopqrstuvwxy\"\n"
                       "@PJL SET JOBNAME=\"plan.pdf\"\n");
}

// A title that is empty or ends in a slash leaves no file name, so argv[1] takes its place.
// Reusing out for both titles also shows that the result is replaced, not appended to.
TEST(PjlLines, EmptyTitleOrTrailingSlashGivesTheJobId)
{
    JobState job;
    std::string out;
    for (const char* title : {"", "/tmp/dir/"}) {
        const Args a = JobArgs("bob", title);
        BuildPjlJobLines(job, a.argv(), a.argc(), &out, false);
        EXPECT_EQ(out, "@PJL SET USERNAME=\"bob\"\n@PJL SET JOBNAME=\"42\"\n") << title;
    }
}

// The words of an injected command may survive inside the quoted value, so the test checks the
// line structure instead of searching for them.
TEST(PjlLines, QuotesAndLineBreaksInTitleCannotStartACommand)
{
    JobState job;
    std::string out;
    const Args a = JobArgs("ev\"il\r\n@PJL RESET", "x\"\n@PJL SET JOBPASSWORD=\"0000\r\n");
    BuildPjlJobLines(job, a.argv(), a.argc(), &out, false);
    // exactly two lines, each of them one SET command with one quoted value
    auto oneCommand = [](const std::string& l) {
        // rfind with position 0 matches only at the start of the line.
        const bool key =
            l.rfind("@PJL SET USERNAME=\"", 0) == 0 || l.rfind("@PJL SET JOBNAME=\"", 0) == 0;
        // Exactly two quotes, the second right before the line feed, mean that nothing in the
        // value closed it early.
        const std::size_t quotes = std::count(l.begin(), l.end(), '"');
        return key && quotes == 2 && l.size() >= 2 && l[l.size() - 2] == '"' &&
               l.find('\r') == std::string::npos && l.find('\n') == l.size() - 1;
    };
    std::size_t lines = 0;
    for (std::size_t start = 0; start < out.size(); ++lines) {
        const std::size_t end = out.find('\n', start);
        // Must stop the test here: with npos, end + 1 would wrap to 0 and the loop would start
        // over without end.
        ASSERT_NE(end, std::string::npos);
        // The line feed stays in the piece, because oneCommand expects it as the last character.
        EXPECT_TRUE(oneCommand(out.substr(start, end - start + 1))) << out;
        start = end + 1;
    }
    EXPECT_EQ(lines, 2u);
}

// Replaces the job's PIN lookup. It follows the contract the test needs: 0 when the options do not
// ask for PIN printing, otherwise 1 with the code appended.
int FakePin(const char* options, std::string* code)
{
    if (std::string(options).find("LockedPinPrint") == std::string::npos)
        return 0;
    *code += "1234";
    return 1;
}

TEST(PjlLines, PinLinesWhenPinPrintingApplies)
{
    JobState job;
    job.getPinPrintCode = &FakePin;
    std::string out;
    const Args a = JobArgs("carol", "t", "LockedPinPrint PinNum1=1");
    BuildPjlJobLines(job, a.argv(), a.argc(), &out, false);
    // PINJOBNAME is expected to carry the user name, not the title; "carol" and "t" differ so that
    // a mix-up shows.
    EXPECT_EQ(out, "@PJL SET USERNAME=\"carol\"\n@PJL SET JOBNAME=\"t\"\n"
                   "@PJL SET PINJOBNAME=\"carol\"\n@PJL SET JOBPASSWORD=\"1234\"\n");
}

TEST(PjlLines, JobTimeText)
{
    // std::tm counts months from 0 and years from 1900, so tm_mon 0 must print as 01 and tm_year
    // 126 as 2026. Minutes come before hours.
    std::tm t{};
    t.tm_min = 5;
    t.tm_hour = 17;
    t.tm_mday = 3;
    t.tm_mon = 0;
    t.tm_year = 2026 - 1900;
    EXPECT_EQ(PjlJobTimeText(t), "05:17:03:01:2026\r\n");
}

// ------------------------------------------------------------ whole streams

// One page of width x height pixels (1 bit), written like the job driver does.
Bytes RunOnePageJob(JobState& job, const MemFile& out, std::uint16_t width, std::uint16_t height,
                    std::uint16_t paperCode, int platform = 2)
{
    const Args a = JobArgs();
    GDI_START_DOC_PARAM doc;
    doc.jobId = 42;
    doc.density = 7;
    // The entry points are checked with EXPECT here and below, since the ASSERT macros return
    // without a value and do not compile in a function that returns Bytes.
    EXPECT_EQ(Prnt_StartDoc(job, doc, platform, a.argv(), a.argc()), 1);
    // The entry points are given the page count by their caller: it has to be set before
    // Prnt_StartPage, because the page specification reads it to choose the tray.
    job.pageCounter = 1;
    GDI_START_PAGE_PARAM page = A4Page();
    page.paperSize = paperCode;
    page.pageNum = 1;
    EXPECT_EQ(Prnt_StartPage(job, page, platform), 1);
    // Assumes a width divisible by 8, as rows have no padding. 96 pixels at 2 bits give 12 x 2 =
    // 24 bytes a row.
    const std::size_t rowBytes = width / 8 * static_cast<std::size_t>(job.colorBit);
    Bytes raster(rowBytes * height, 0);
    // Marks every 97th byte. 97 is one more than a multiple of the 24-byte row, so in the decode
    // test the marks move sideways down the page and a shifted or swapped row is noticed.
    for (std::size_t i = 0; i < raster.size(); i += 97)
        raster[i] = 0x3C;
    GDI_SEND_PAGE_PARAM send;
    send.whlImgW = width;
    send.whlImgH = height;
    // Only a pointer is handed over, so raster has to outlive the Prnt_SendPage call.
    send.data = raster.data();
    send.dataBytes = raster.size();
    EXPECT_EQ(Prnt_SendPage(job, send, platform, 0), 1);
    GDI_END_PAGE_PARAM end;
    end.pageNum = 1;
    EXPECT_EQ(Prnt_EndPage(job, end, platform), 1);
    GDI_END_DOC_PARAM endDoc;
    endDoc.pageCount = 1;
    EXPECT_EQ(Prnt_EndDoc(job, endDoc, platform), 1);
    return out.Contents();
}

bool StartsWith(const std::string& s, const std::string& prefix)
{
    // A text shorter than the prefix compares unequal, so no length check is needed.
    return s.compare(0, prefix.size(), prefix) == 0;
}

// "mm:hh:dd:MM:yyyy\r\n"
bool LooksLikeJobTime(const std::string& t)
{
    // A 9 in the shape stands for any digit; other characters must match exactly. sizeof counts
    // the terminating zero, hence the - 1, which leaves 18 characters.
    static const char kShape[] = "99:99:99:99:9999\r\n";
    if (t.size() != sizeof kShape - 1)
        return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The cast matters because isdigit is undefined for negative char values.
        if (kShape[i] == '9' ? !std::isdigit(static_cast<unsigned char>(t[i])) : t[i] != kShape[i])
            return false;
    }
    return true;
}
bool EndsWith(const std::string& s, const std::string& suffix)
{
    // The size test has to come first: on a shorter text the subtraction would wrap and compare
    // would throw.
    return s.size() >= suffix.size() &&
           s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

TEST(GdiStream, SmallOfficeJobHasPjlJobLinesNoFillersAndNoFinalCrLf)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOffice, out);
    // Mode 3 is what makes the BLANKSUPPRESS=ENABLE line appear in the expected text below.
    job.blankSuppressMode = 3;
    const Bytes s = RunOnePageJob(job, out, 256, 300, 1);
    const std::string text(s.begin(), s.end());
    EXPECT_TRUE(StartsWith(text, "\033%-12345X@PJL\r\n@PJL LANGUAGEVERSION=1.0\r\n@PJL JOBTIME="));
    const std::size_t t = text.find("@PJL JOBTIME=");
    ASSERT_NE(t, std::string::npos);
    // 13 is the length of "@PJL JOBTIME=" and 18 that of the time with its CR LF. The time is the
    // current one, so only its shape can be checked.
    EXPECT_TRUE(LooksLikeJobTime(text.substr(t + 13, 18))) << text.substr(t + 13, 18);
    EXPECT_TRUE(StartsWith(text.substr(t + 13 + 18), "@PJL SET JOBOWNER=\"vx"));
    EXPECT_NE(text.find("@PJL SET USERNAME=\"alice\"\n@PJL SET JOBNAME=\"report.pdf\"\n"
                        "@PJL SET BLANKSUPPRESS=ENABLE\n@PJL ENTER LANGUAGE=PL\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("PINJOBNAME"), std::string::npos);
    // The reset record must come directly before the closing PJL, and the stream ends without CR
    // LF.
    EXPECT_TRUE(EndsWith(text, "\x0B\x04\x17\xDA\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X"));

    const WalkResult w = WalkGdiStream(s);
    ASSERT_TRUE(w.ok) << w.error;
    for (const StreamItem& it : w.items)
        EXPECT_NE(it.kind, StreamItem::kFiller);
    EXPECT_EQ(w.CountRecords(0x1F), 0u); // no fine-mode record
    EXPECT_EQ(w.CountRecords(0x11), 1u);
    EXPECT_EQ(w.CountRecords(0x15), 1u);
    EXPECT_EQ(w.CountRecords(0x12), 1u);
    EXPECT_EQ(w.CountRecords(0x13), 0u); // paper code 1: no custom-paper record
    EXPECT_EQ(w.CountRecords(0x19), 1u);
    EXPECT_EQ(w.CountRecords(0x0C), 1u);
    EXPECT_EQ(w.CountRecords(0x1A), 2u); // 300 lines: 256 + 44
    EXPECT_EQ(w.CountRecords(0x18), 1u);
    EXPECT_EQ(w.CountRecords(0x17), 1u);
}

TEST(GdiStream, OtherModelJobHasHostOwnerFineModeFillersAndFinalCrLf)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    const Bytes s = RunOnePageJob(job, out, 128, 64, 1);
    const std::string text(s.begin(), s.end());
    // Here the owner is the bare host name cut to 32 bytes, without the "vx" prefix or quotes, and
    // its line ends in CR LF.
    EXPECT_NE(text.find("@PJL JOBOWNER=" + Host(32) + "\r\n@PJL ENTER LANGUAGE=PL\r\n"),
              std::string::npos);
    EXPECT_EQ(text.find("LANGUAGEVERSION"), std::string::npos);
    EXPECT_EQ(text.find("@PJL SET"), std::string::npos);
    EXPECT_TRUE(EndsWith(text, "\033%-12345X@PJL\r\n@PJL EOJ\r\n\033%-12345X\r\n"));

    const WalkResult w = WalkGdiStream(s);
    ASSERT_TRUE(w.ok) << w.error;
    EXPECT_EQ(w.CountRecords(0x1F), 1u);
    EXPECT_EQ(w.CountRecords(0x13), 1u); // custom paper of eight zero bytes
    // Every command record before the band data and the end of page is
    // followed by two zero bytes.
    for (std::size_t i = 0; i + 1 < w.items.size(); ++i) {
        const StreamItem& it = w.items[i];
        // Raster header, band, end-of-page and reset records are left out, as the filler rule is
        // not claimed for them.
        const bool command = it.kind == StreamItem::kRecord &&
                             (it.code == 0x1F || it.code == 0x11 || it.code == 0x15 ||
                              it.code == 0x12 || it.code == 0x13 || it.code == 0x19);
        if (command) {
            EXPECT_EQ(w.items[i + 1].kind, StreamItem::kFiller) << "after code " << int(it.code);
        }
    }
}

// Both models get one toner record, but only the first announces a language version. Eight rows
// keep the pages small.
TEST(GdiStream, ModelTonerRecordsAndLanguageVersion)
{
    JobState kr, kn;
    MemFile a, b;
    PrepareJob(kr, kModelKR8555, a);
    PrepareJob(kn, kModelKN0555, b);
    const Bytes sa = RunOnePageJob(kr, a, 64, 8, 0);
    const Bytes sb = RunOnePageJob(kn, b, 64, 8, 0);
    EXPECT_NE(std::string(sa.begin(), sa.end()).find("LANGUAGEVERSION"), std::string::npos);
    EXPECT_EQ(std::string(sb.begin(), sb.end()).find("LANGUAGEVERSION"), std::string::npos);
    const WalkResult wa = WalkGdiStream(sa), wb = WalkGdiStream(sb);
    ASSERT_TRUE(wa.ok) << wa.error;
    ASSERT_TRUE(wb.ok) << wb.error;
    EXPECT_EQ(wa.CountRecords(0x1E), 1u);
    EXPECT_EQ(wb.CountRecords(0x1E), 1u);
}

TEST(GdiStream, BandsDecodeBackToThePage)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOffice, out);
    // Has to be set before RunOnePageJob, which sizes the raster from it.
    job.colorBit = 2; // 2-bit page: band width in pixels, data of twice the bits
    const std::uint16_t w = 96, h = 300;
    const Bytes s = RunOnePageJob(job, out, w, h, 1);
    const WalkResult walk = WalkGdiStream(s);
    ASSERT_TRUE(walk.ok) << walk.error;
    Bytes decoded;
    std::size_t band = 0;
    for (std::size_t i = 0; i < walk.items.size(); ++i) {
        const StreamItem& it = walk.items[i];
        if (it.kind != StreamItem::kRecord || it.code != 0x1A)
            continue;
        const std::uint8_t* hd = s.data() + it.offset;
        // Band header fields are read low byte first: width at bytes 7 to 10, line count at 15 and
        // 16, band number from 0 at 36 to 38.
        const std::uint32_t bandWidth = hd[7] | hd[8] << 8 | hd[9] << 16 | hd[10] << 24;
        const std::uint32_t lines = hd[15] | hd[16] << 8;
        EXPECT_EQ(bandWidth, w);
        EXPECT_EQ(hd[36] | hd[37] << 8 | hd[38] << 16, static_cast<int>(band));
        // The coded data is expected as the very next item after its header.
        const StreamItem& data = walk.items[i + 1];
        ASSERT_EQ(data.kind, StreamItem::kBandData);
        const Bytes coded(s.begin() + data.offset, s.begin() + data.offset + data.length);
        // The decoder sees one bit per pixel, so a 96-pixel row of 2-bit pixels is decoded as 192
        // pixels, while the header still says 96.
        const Bytes rows = oracle::DecodeWithLibjbig(2 * w, lines, lines, coded);
        // 24 bytes a row: 6144 for the first band of 256 lines and 1056 for the second of 44,
        // together the 7200 bytes of the page.
        ASSERT_EQ(rows.size(), 2u * w / 8 * lines);
        decoded.insert(decoded.end(), rows.begin(), rows.end());
        ++band;
    }
    Bytes expected(2 * w / 8 * h, 0);
    // Must repeat the pattern of RunOnePageJob exactly; change both together.
    for (std::size_t i = 0; i < expected.size(); i += 97)
        expected[i] = 0x3C;
    EXPECT_EQ(band, 2u);
    EXPECT_EQ(decoded, expected);
}

// At 1 bit a pixel the page needs 8 x 64 = 512 bytes, but only 10 are readable. The size has to be
// checked before the first write, so the output stays empty.
TEST(GdiStream, ShortPageDataFailsWithoutSendingThePage)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    Bytes raster(10, 0);
    GDI_SEND_PAGE_PARAM send;
    send.whlImgW = 64;
    send.whlImgH = 64;
    send.data = raster.data();
    send.dataBytes = raster.size();
    EXPECT_EQ(Prnt_SendPage(job, send, 2, 0), 0);
    EXPECT_TRUE(out.Contents().empty());
    EXPECT_NE(std::string(job.errorText).find("Prnt_SendPage()"), std::string::npos);
}

// Tries values on both sides of the known range 1 to 3. One shared output shows that none of the
// five calls wrote anything.
TEST(GdiStream, UnknownPlatformWritesNothing)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    const Args a = JobArgs();
    EXPECT_EQ(Prnt_StartDoc(job, GDI_START_DOC_PARAM{}, 4, a.argv(), a.argc()), 0);
    EXPECT_EQ(Prnt_StartPage(job, A4Page(), 0), 0);
    EXPECT_EQ(Prnt_EndPage(job, GDI_END_PAGE_PARAM{}, 7), 0);
    EXPECT_EQ(Prnt_EndDoc(job, GDI_END_DOC_PARAM{}, 4), 0);
    EXPECT_EQ(SendManualDuplexCmd(job, 5), 0);
    EXPECT_TRUE(out.Contents().empty());
}

TEST(GdiStream, FailedWriteStopsTheEntryPointWithItsText)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    job.sendSwitch = 0; // nothing can be written
    EXPECT_EQ(Prnt_EndDoc(job, GDI_END_DOC_PARAM{}, 2), 0);
    EXPECT_STREQ(job.errorText, "Prnt_EndDoc() :: send resetCmd Fail 0 ==  \n");
    EXPECT_EQ(SendManualDuplexCmd(job, 2), 0);
    // The newer failure stands in front of the older one, so the text reads from the latest call
    // back to the first.
    EXPECT_TRUE(StartsWith(job.errorText, "Prnt_EndPage() :: send manualDuplexCmd Fail 0 ==  \n"
                                          "Prnt_EndDoc()"));
}

TEST(GdiStream, SmallOfficeCustomSizeGetsItsCustomPaperRecord)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOffice, out);
    job.pageCounter = 1;
    GDI_START_PAGE_PARAM page = A4Page();
    page.paperSize = 0;
    ASSERT_EQ(Prnt_StartPage(job, page, 2), 1);
    // Built from the same JobState, so any job-dependent field, such as the tray, agrees with what
    // Prnt_StartPage wrote.
    Bytes expected = GetPageSpecCmd(job, page, 2);
    const Bytes custom = GetCustomPaperCmd(page, 2);
    expected.insert(expected.end(), custom.begin(), custom.end());
    EXPECT_EQ(out.Contents(), expected); // no fillers for the group
}

// A second file is attached as collateFd to show that the command reaches the job output only. The
// exact match also shows that no zero bytes follow it, although this model gets them after other
// commands.
TEST(GdiStream, ManualDuplexCommandIsJobLevel)
{
    JobState job;
    MemFile out, cache;
    PrepareJob(job, kOther, out);
    job.collateFd = cache.fd();
    EXPECT_EQ(SendManualDuplexCmd(job, 2), 1);
    EXPECT_EQ(out.Contents(), kManualDuplexCmd);
    EXPECT_TRUE(cache.Contents().empty());
}

// --------------------------------------------------------- platforms 1 and 3

TEST(GdiStream, PlatformOneFramesThePageWithChecksumAndOneStripe)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    const Bytes s = RunOnePageJob(job, out, 64, 40, 255, 1);
    const std::string text(s.begin(), s.end());
    EXPECT_TRUE(StartsWith(text, "\x1B\xFF-12345X\x0B\x04\x16\xDB\033%-12345X@PJL\r\n@PJL EOJ\r\n"
                                 "\033%-12345X\r\nversions=3.1.2.1"));
    // Command code 0x1A has two forms: the 48-byte band header of platform 2, which must be
    // absent, and the 6-byte checksum record looked up below.
    EXPECT_EQ(text.find("\x0B\x30\x1A"), std::string::npos); // no band header
    EXPECT_NE(text.find("\x0B\x05\x31\x80\x3F"), std::string::npos);
    // image checksum record: 8-bit sum of the stripe and ESC FF "-12345X"
    const std::size_t at = text.find("\x0B\x06\x1A");
    ASSERT_NE(at, std::string::npos);
    // The checksum is the first field after lead, length and code, and has to equal the value the
    // job state kept.
    EXPECT_EQ(s[at + 3], job.imageChecksum);
}

TEST(GdiStream, PlatformThreeChunks)
{
    JobState job;
    MemFile out;
    PrepareJob(job, kOther, out);
    const Bytes s = RunOnePageJob(job, out, 64, 40, 0, 3);
    const std::string text(s.begin(), s.end());
    ASSERT_TRUE(StartsWith(text, "\033%-12345XJZJZ"));
    // toner chunk: length 88, type 17, then 5A 5A and 36 values
    const Bytes toner(s.begin() + 13, s.begin() + 13 + 16);
    EXPECT_EQ(toner, (Bytes{0, 0, 0, 88, 0, 0, 0, 17, 0, 0, 0, 0, 0, 0, 0x5A, 0x5A}));
    // Fourth data byte, the low byte of the second value, since fields here are most significant
    // byte first.
    EXPECT_EQ(s[13 + 16 + 3], 81);
    const Bytes start(s.begin() + 13 + 88, s.begin() + 13 + 88 + 16);
    // Follows the 88-byte toner chunk: 3 items of 12 bytes make an items length of 36, and with
    // the header a total of 52.
    EXPECT_EQ(start, (Bytes{0, 0, 0, 52, 0, 0, 0, 0, 0, 0, 0, 3, 0, 36, 0x5A, 0x5A}));
    EXPECT_EQ(SetCmdParam(0x0C, 4736), (Bytes{0, 0, 0, 0x0C, 0, 0x0C, 1, 0, 0, 0, 0x12, 0x80}));
    // The closing chunk is a bare 16-byte header of type 1. The explicit length 25, 16 plus the
    // 9-byte exit, is needed because the text contains zero bytes that would otherwise end it.
    EXPECT_TRUE(
        EndsWith(text, std::string("\0\0\0\x10\0\0\0\x01\0\0\0\0\0\0\x5A\x5A\033%-12345X", 25)));
}

} // namespace
} // namespace gdi
