/*
 * Tests the module's four C exports and a few internal helpers, first as linked into this program
 * and then through the shared library. Most tests take one path: a RecordBuilder lays out a record
 * byte by byte at fixed offsets, Decode passes it to module_parse_information, and the returned
 * text goes either to ExpectGolden, which compares the whole object in member order, or to Member,
 * which picks out one value. Parameterized edge cases start from a record of zeros and set just
 * the bytes under test, so each shows one decoding rule. The last tests load the library with
 * dlopen and list its visible symbols with nm.
 */
#include "tools/infomodule/module_main.h"

#include "tools/infomodule/info_decode.h"
#include "tools/infomodule/infomodule_test_util.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace infomodule::test {
namespace {

// Written out here instead of using kStaticInfoSize and kDynamicInfoSize, so a changed header
// constant does not quietly resize the test records along with it.
constexpr std::size_t kStatic = 320, kDynamic = 392;

// Runs one decode through the export and hands the text to a ModuleText, which owns it from then
// on. The check inside is an EXPECT because gtest's ASSERT macros need a function returning void,
// so callers still get a result after a failed check.
ModuleText Decode(unsigned type, const RecordBuilder& record,
                  const PRINTER_CONFIG* config = nullptr)
{
    // Starts as null because the module leaves the pointer alone when it produces no text; the
    // returned ModuleText is then empty instead of holding an indeterminate pointer.
    char* out = nullptr;
    EXPECT_EQ(module_parse_information(type, record.data(), &out, config), 0);
    return ModuleText(out);
}

// A host configuration record whose colour-type text starts at byte 96.
std::vector<char> MakeConfig(const std::string& colorType)
{
    // The extra byte is the terminating NUL of the colour type. "CMYK" gives the offset plus 4
    // plus 1 bytes, and the copy below leaves that last zero in place.
    std::vector<char> config(PRINTER_CONFIG_COLOR_TYPE_OFFSET + colorType.size() + 1, '\0');
    // 0x5A is the letter Z, so a read that starts before the colour-type offset would show up as a
    // run of Z in color_type instead of passing as an empty text.
    std::fill_n(config.begin(), PRINTER_CONFIG_COLOR_TYPE_OFFSET, '\x5A'); // host data
    std::copy(colorType.begin(), colorType.end(),
              config.begin() + PRINTER_CONFIG_COLOR_TYPE_OFFSET);
    return config;
}

// Borrows the vector's storage, so the vector must stay alive and keep its size for as long as the
// decoder reads the pointer.
const PRINTER_CONFIG* AsConfig(const std::vector<char>& bytes)
{
    return reinterpret_cast<const PRINTER_CONFIG*>(bytes.data());
}

// The module's text parsed back and compared member by member, in order
// (duplicate keys included), with the golden JSON.
void ExpectGolden(const char* golden, const char* actual)
{
    // A failed ASSERT returns from this helper only, not from the test that called it. Checking
    // the actual text first means the comparison below works on text already known to be one JSON
    // object.
    ASSERT_EQ(CheckModuleText(actual), "");
    const JsonPtr expected = ParseWhole(golden);
    ASSERT_TRUE(expected) << "golden text does not parse";
    const JsonPtr got = ParseWhole(actual);
    // Comparing lists of lines keeps order and repeated keys in play; a lookup by key would find
    // just the first of the three finger_delete members. Line breaks and indentation in the golden
    // text vanish in parsing, so they do not count.
    EXPECT_EQ(MemberLines(got.get()), MemberLines(expected.get())) << actual;
}

// ---------------------------------------------------------------- static

RecordBuilder TypicalStatic()
{
    // Offsets are given as numbers and not through a struct, so the test states the record layout
    // independently of the decoder. Fields that are not set stay zero.
    RecordBuilder r(kStatic);
    r.Bytes(0, "V1.0.12").Bytes(8, "B1.03").Bytes(16, "4.9.88").U32(24, 268435456);
    r.Bytes(28, "2026-03-14").Bytes(44, "QD7176-B0042").Bytes(76, "E2.1");
    r.Bytes(84, "VX7176A00012345");
    // One byte per octet in network order, so bytes 116 to 119 read from left to right as
    // 192.168.1.20.
    r.U8(116, 192).U8(117, 168).U8(118, 1).U8(119, 20);
    // Counters in record order, four bytes each from offset 120. Entry 6, for example, lands at
    // 120 + 4 * 6 = 144 and is expected as A4_count 14000; entry 19 ends at byte 199.
    const std::uint32_t counters[20] = {15234, 12000, 3000, 200, 34, 0, 14000, 120, 0, 10,
                                        4,     0,     900,  100, 0,  0, 0,     0,   0, 100};
    for (int i = 0; i < 20; ++i) {
        r.U32(120 + 4 * i, counters[i]);
    }
    // Covers bytes 200 to 279, exactly the gap between the last paper counter and cancel_count at
    // 280. The bytes are not zero, so a counter read from the gap would not match the golden text.
    r.Fill(200, 80, 0xAB); // not part of the text
    // The eight cartridge values follow jam_count from offset 288, four lives and then four
    // counts, each in the order c, m, y, k. That puts the k life at 300 and the k count at 316,
    // the last four bytes of the record.
    r.U32(280, 12).U32(284, 3).U32(300, 30000).U32(316, 2);
    return r;
}

// Empty texts and zero counters are still written as members. The address is the exception: with
// all four octets zero the ip_address key is missing altogether.
TEST(StaticInfo, AllZeroRecordGivesEmptyTextsZeroCountersAndNoAddress)
{
    const ModuleText text = Decode(0, RecordBuilder(kStatic));
    ExpectGolden(
        R"({"firmware_version":"","boot_version":"","kernerl_version":"","card_memory_size":0,
        "product_date":"","product_batch_number":"","engine_version":"","serial_number":"",
        "all_paper_count":0,"m_paper_count":0,"c_paper_count":0,"d_paper_count":0,
        "o_paper_count":0,"A3_count":0,"A4_count":0,"A5_count":0,"B4_count":0,"JIS_B5_count":0,
        "ISO_B5_count":0,"11_17_count":0,"letter_count":0,"legal_count":0,"folio_count":0,
        "ofilio_count":0,"executive_count":0,"statement_count":0,"8k_count":0,"16k_count":0,
        "cancel_count":0,"jam_count":0,"c_cartidge_life":0,"m_cartidge_life":0,
        "y_cartidge_life":0,"k_cartidge_life":0,"c_cartidge_count":0,"m_cartidge_count":0,
        "y_cartidge_count":0,"k_cartidge_count":0})",
        text.get());
}

// A nonzero address adds ip_address between serial_number and all_paper_count, and the golden
// comparison fails if it appears anywhere else.
TEST(StaticInfo, TypicalRecordWithAddress)
{
    const ModuleText text = Decode(0, TypicalStatic());
    ExpectGolden(
        R"({"firmware_version":"V1.0.12","boot_version":"B1.03","kernerl_version":"4.9.88",
        "card_memory_size":268435456,"product_date":"2026-03-14",
        "product_batch_number":"QD7176-B0042","engine_version":"E2.1",
        "serial_number":"VX7176A00012345","ip_address":"192.168.1.20",
        "all_paper_count":15234,"m_paper_count":12000,"c_paper_count":3000,"d_paper_count":200,
        "o_paper_count":34,"A3_count":0,"A4_count":14000,"A5_count":120,"B4_count":0,
        "JIS_B5_count":10,"ISO_B5_count":4,"11_17_count":0,"letter_count":900,
        "legal_count":100,"folio_count":0,"ofilio_count":0,"executive_count":0,
        "statement_count":0,"8k_count":0,"16k_count":100,"cancel_count":12,"jam_count":3,
        "c_cartidge_life":0,"m_cartidge_life":0,"y_cartidge_life":0,"k_cartidge_life":30000,
        "c_cartidge_count":0,"m_cartidge_count":0,"y_cartidge_count":0,"k_cartidge_count":2})",
        text.get());
}

// Looks at the raw text, because ExpectGolden parses both sides and would not notice how a number
// is spelled. cJSON keeps numbers as doubles, so a large value such as 268435456 must still come
// out in plain digits, without exponent or fraction.
TEST(StaticInfo, TextIsUnformattedWithWholeNumbers)
{
    const ModuleText text = Decode(0, TypicalStatic());
    const std::string s = text.get();
    // rfind with position 0 can match only at the start of the string, which makes this a prefix
    // test. The closing brace in the last search below likewise pins k_cartidge_count to the end
    // of the object.
    EXPECT_EQ(s.rfind(R"({"firmware_version":"V1.0.12","boot_version":"B1.03",)", 0), 0u) << s;
    EXPECT_NE(s.find(R"("card_memory_size":268435456,)"), std::string::npos) << s;
    EXPECT_NE(s.find(R"("k_cartidge_count":2})"), std::string::npos) << s;
}

// Returns the value as cJSON prints it, so a string keeps its quotes and "5" differs from 5. For a
// repeated key it is the first one. A text that does not parse also yields "<absent>", so a case
// expecting that needs CheckModuleText first, as in ExpectMember.
std::string Member(const char* text, const char* key)
{
    const JsonPtr object = ParseWhole(text);
    // The result points into the tree owned by object and must not be freed by itself. The
    // case-sensitive lookup matters because cJSON's plain one treats keys that differ in case as
    // equal.
    const cJSON* m = cJSON_GetObjectItemCaseSensitive(object.get(), key);
    if (!m) {
        return "<absent>";
    }
    // cJSON allocates the printed text, so it is copied into a std::string and then given back
    // with cJSON_free.
    char* printed = cJSON_PrintUnformatted(m);
    std::string s = printed ? printed : "?";
    cJSON_free(printed);
    return s;
}

// One member of a decoded record: `fill` writes the bytes under test into a
// record of zeros.
struct MemberCase
{
    // Becomes part of the gtest test name, so it may contain letters, digits and underscores only
    // and must be unique within its suite.
    const char* name;
    std::function<void(RecordBuilder&)> fill;
    const char* key;
    std::string expected; // the member printed as JSON, or "<absent>"
};

// gtest finds this function by argument-dependent lookup and uses it to show the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const MemberCase& c, std::ostream* os) { *os << c.name; }

// Decodes the case's record of `size` bytes as `type` (0 static, 1 dynamic):
// valid JSON whose member `key` prints as expected.
void ExpectMember(unsigned type, std::size_t size, const MemberCase& c)
{
    RecordBuilder r(size);
    c.fill(r);
    const ModuleText text = Decode(type, r);
    // Stops before the lookup when the text is not valid. The helper is the whole body of both
    // parameterized tests, so returning from here ends the test as well.
    ASSERT_EQ(CheckModuleText(text.get()), "");
    EXPECT_EQ(Member(text.get(), c.key), c.expected) << text.get();
}

// Empty fixture that carries the parameter. Static and dynamic cases have separate fixtures
// because each suite fixes its own record type and size.
class StaticEdge : public ::testing::TestWithParam<MemberCase>
{};

TEST_P(StaticEdge, Member) { ExpectMember(0, kStatic, GetParam()); }

// The text cases fill a field to its last byte and put nonzero bytes right behind it, so a decoder
// that looks for a NUL beyond the field gives a longer text. The kernel version takes bytes 16 to
// 23, and the memory size after it holds four letters A. The lambda at the end names each test
// after its case, as in Cases/StaticEdge.Member/ZeroAddressLeftOut.
INSTANTIATE_TEST_SUITE_P(
    Cases, StaticEdge,
    ::testing::Values(
        MemberCase{"VersionOfEightBytesWithoutNulStopsAtField",
                   [](RecordBuilder& r) { r.Bytes(0, "ABCDEFGH").Bytes(8, "IJKLMNOP"); },
                   "firmware_version", R"("ABCDEFGH")"},
        MemberCase{"KernelVersionWithoutNulDoesNotTakeMemorySize",
                   [](RecordBuilder& r) { r.Bytes(16, "4.19.255").U32(24, 0x41414141); },
                   "kernerl_version", R"("4.19.255")"},
        MemberCase{"FullSerialNumberDoesNotRunIntoAddress",
                   [](RecordBuilder& r) {
                       // The 32 characters fill bytes 84 to 115 and the letters A and B follow at
                       // 116, where the address starts. Reading past the field would turn the
                       // serial number into one ending in "EFAB".
                       r.Bytes(84, "0123456789ABCDEF0123456789ABCDEF").Bytes(116, "\x41\x42");
                   },
                   "serial_number", R"("0123456789ABCDEF0123456789ABCDEF")"},
        MemberCase{"AddressFirstOctetFirst", [](RecordBuilder& r) { r.U8(116, 10).U8(119, 7); },
                   "ip_address", R"("10.0.0.7")"},
        MemberCase{"AddressOnlyInLastByte", [](RecordBuilder& r) { r.U8(119, 1); }, "ip_address",
                   R"("0.0.0.1")"},
        MemberCase{"ZeroAddressLeftOut", [](RecordBuilder& r) { r.U32(120, 5); }, "ip_address",
                   "<absent>"},
        MemberCase{"CounterAllOnesIsUnsigned", [](RecordBuilder& r) { r.U32(180, 0xFFFFFFFF); },
                   "ofilio_count", "4294967295"},
        MemberCase{"CounterLittleEndian", [](RecordBuilder& r) { r.U32(316, 0x01020304); },
                   "k_cartidge_count", "16909060"},
        MemberCase{"UnreadBytesDoNotReachText", [](RecordBuilder& r) { r.Fill(200, 80, 0xFF); },
                   "cancel_count", "0"},
        MemberCase{"QuoteAndControlCharacterEscaped",
                   [](RecordBuilder& r) { r.Bytes(28, "a\"b\\c\n"); }, "product_date",
                   R"("a\"b\\c\n")"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StaticInfo, RecordOfAllFFBytesStaysInsideRecord)
{
    // No NUL anywhere: every text runs to the end of its field and no further
    // (the record is exactly 320 bytes on the heap; ASan guards its end).
    const ModuleText text = Decode(0, RecordBuilder(kStatic, 0xFF));
    ASSERT_EQ(CheckModuleText(text.get()), "");
    EXPECT_EQ(Member(text.get(), "ip_address"), R"("255.255.255.255")");
    // All bits set must print as 4294967295, not -1, so this counter is read as unsigned.
    EXPECT_EQ(Member(text.get(), "k_cartidge_count"), "4294967295");
    // Each 0xFF byte is no UTF-8; each becomes one U+FFFD.
    std::string eight;
    // EF BF BD is U+FFFD in UTF-8. Eight bad bytes become eight replacement characters, 24 bytes
    // in all, so the text may grow to three times its field's length.
    for (int i = 0; i < 8; ++i)
        eight += "\xEF\xBF\xBD";
    const JsonPtr object = ParseWhole(text.get());
    // Compares the parsed string and not its printed form, so the check does not depend on how the
    // replacement characters are written in the JSON. The pointer stays valid because object still
    // owns the tree.
    EXPECT_EQ(cJSON_GetStringValue(cJSON_GetObjectItem(object.get(), "firmware_version")), eight);
}

// ---------------------------------------------------------------- dynamic

RecordBuilder TypicalDynamic()
{
    // Sets up a printer in the middle of a job, with just one sleep index and two of the twenty
    // status slots in use, so the golden text shows present and left-out members side by side.
    RecordBuilder r(kDynamic);
    // The sleep time is stored as an index and reported in minutes. Bytes 4 and 5, the other two
    // indexes, stay zero, so sleep_time2 and sleep_time3 are left out.
    r.U16(0, 0x1234).U8(2, 3).U8(3, 2); // sleep index 2: 5 minutes
    r.U8(6, 80).U8(10, 95);
    // Bytes 14 to 21 end directly before the job owner at 22, so an owner text read from too early
    // an offset would pick up 0xEE bytes.
    r.Fill(14, 8, 0xEE); // not part of the text
    r.Bytes(22, "alice").U32(54, 1042).U16(58, 7).U16(60, 2).U32(62, 1).U32(66, 2).U32(70, 10);
    // Each slot is a signed 32-bit id followed by a signed 32-bit argument. This id has a name, so
    // argument 3 is reported as "paper_list_0x03"; the slot after it has no name and argument 0,
    // so it gets no arg1.
    r.I32(74, 0x30102029).I32(78, 3); // slot 0: named argument
    r.I32(82, 0x00020001).I32(86, 0); // slot 1: no argument
    // The twenty slots end at 74 + 20 * 8 = 234, and this filler covers the bytes from there to
    // 273, just before error_mode at 274.
    r.Fill(234, 40, 0xEE);
    r.U8(275, 1).U8(277, 1).I32(278, 1797500000);
    r.Bytes(360, "MACBOOK-01");
    return r;
}

// The sleep times, color_type and status_list are missing, while zero numbers and empty texts
// stay. finger_delete appears three times on purpose: the expected output repeats the key, and the
// comparison insists on it.
TEST(DynamicInfo, AllZeroRecordGivesNoOptionalMembers)
{
    const ModuleText text = Decode(1, RecordBuilder(kDynamic));
    ExpectGolden(
        R"({"data_crc":0,"printer_status":0,"k_toner_remain":0,"c_toner_remain":0,
        "m_toner_remain":0,"y_toner_remain":0,"k_drum_remain":0,"c_drum_remain":0,
        "m_drum_remain":0,"y_drum_remain":0,"job_owner":"","job_id":0,"job_sn":0,
        "job_status":0,"job_type":0,"job_copies":0,"job_pages":0,"error_mode":0,"duplex":0,
        "finisher_install_config":0,"tray_in_set_config":0,"system_time":0,"watermark_flag":0,
        "wartermark_config":0,"wartermark_len":0,"finger_config":0,"finger_encroll":0,
        "finger_delete":0,"finger_mode_st":0,"finger_job_id":0,"job_delete_req":0,
        "finger_delete":0,"finger_delete":0,"wartermark_data":"","host_id":""})",
        text.get());
}

// The values can be traced back to the builder: CRC 0x1234 is 4660, sleep index 2 is 5 minutes,
// and id 0x00020001 prints as "0x20001" without its leading zeros.
TEST(DynamicInfo, TypicalRecordWhilePrinting)
{
    const ModuleText text = Decode(1, TypicalDynamic());
    ExpectGolden(
        R"({"data_crc":4660,"printer_status":3,"sleep_time":5,"k_toner_remain":80,
        "c_toner_remain":0,"m_toner_remain":0,"y_toner_remain":0,"k_drum_remain":95,
        "c_drum_remain":0,"m_drum_remain":0,"y_drum_remain":0,"job_owner":"alice",
        "job_id":1042,"job_sn":7,"job_status":2,"job_type":1,"job_copies":2,"job_pages":10,
        "status_list":[{"status_id":"0x30102029","seq":0,"arg1":"paper_list_0x03"},
                       {"status_id":"0x20001","seq":1}],
        "error_mode":0,"duplex":1,"finisher_install_config":0,"tray_in_set_config":1,
        "system_time":1797500000,"watermark_flag":0,"wartermark_config":0,"wartermark_len":0,
        "finger_config":0,"finger_encroll":0,"finger_delete":0,"finger_mode_st":0,
        "finger_job_id":0,"job_delete_req":0,"finger_delete":0,"finger_delete":0,
        "wartermark_data":"","host_id":"MACBOOK-01"})",
        text.get());
}

TEST(DynamicInfo, EveryOptionalMemberPresent)
{
    RecordBuilder r(kDynamic);
    // The sleep indexes 1, 4 and 6 in bytes 3, 4 and 5 must come out as 1, 30 and 480 minutes.
    r.U16(0, 0xBEEF).U8(2, 9).U8(3, 1).U8(4, 4).U8(5, 6);
    // Eight different values, one per byte, so two swapped toner or drum members cannot go
    // unnoticed.
    r.U8(6, 10).U8(7, 20).U8(8, 30).U8(9, 40).U8(10, 50).U8(11, 60).U8(12, 70).U8(13, 80);
    r.Bytes(22, "bob").U32(54, 77).U16(58, 1).U16(60, 5).U32(62, 3).U32(66, 1).U32(70, 4);
    r.I32(74, 0x3010202B).I32(78, 0x20);                 // slot 0: named argument
    r.I32(90, 0x5A1).I32(94, 5);                         // slot 2 (slot 1 empty): argument above 0
    // Neither the empty slot 1 nor this negative id uses up a sequence number, so the items from
    // slots 0, 2 and 19 are numbered 0, 1 and 2.
    r.I32(98, -7).I32(102, 9);                           // slot 3: negative id, passed over
    // Slot 19 is the last one, at offsets 226 and 230. Its id is the largest positive signed value
    // and so is still listed; the argument of -1 is dropped because the id has no name.
    r.I32(74 + 8 * 19, 0x7FFFFFFF).I32(78 + 8 * 19, -1); // slot 19: no argument
    // A negative time shows that system_time is signed, unlike the job counters.
    r.U8(274, 1).U8(275, 2).U8(276, 3).U8(277, 4).I32(278, -3600);
    r.U8(282, 1).U8(283, 2).U8(284, 6).Bytes(286, "DRAFT!");
    // Byte 352 holds 3, the value the golden text expects under finger_delete at all three places;
    // its neighbours hold 2 and 4, so reading the wrong byte would show.
    r.U8(350, 1).U8(351, 2).U8(352, 3).U8(353, 4).I32(354, 123456).U8(358, 1);
    r.Bytes(360, "host-7");
    const std::vector<char> config = MakeConfig("CMYK");
    const ModuleText text = Decode(1, r, AsConfig(config));
    ExpectGolden(
        R"({"data_crc":48879,"printer_status":9,"sleep_time":1,"sleep_time2":30,
        "sleep_time3":480,"k_toner_remain":10,"c_toner_remain":20,"m_toner_remain":30,
        "y_toner_remain":40,"k_drum_remain":50,"c_drum_remain":60,"m_drum_remain":70,
        "y_drum_remain":80,"job_owner":"bob","job_id":77,"job_sn":1,"job_status":5,
        "job_type":3,"job_copies":1,"job_pages":4,"color_type":"CMYK",
        "status_list":[{"status_id":"0x3010202B","seq":0,"arg1":"paper_weight_0x20"},
                       {"status_id":"0x5A1","seq":1,"arg1":"0x5A1_0x05"},
                       {"status_id":"0x7FFFFFFF","seq":2}],
        "error_mode":1,"duplex":2,"finisher_install_config":3,"tray_in_set_config":4,
        "system_time":-3600,"watermark_flag":1,"wartermark_config":2,"wartermark_len":6,
        "finger_config":1,"finger_encroll":2,"finger_delete":3,"finger_mode_st":4,
        "finger_job_id":123456,"job_delete_req":1,"finger_delete":3,"finger_delete":3,
        "wartermark_data":"DRAFT!","host_id":"host-7"})",
        text.get());
}

class DynamicEdge : public ::testing::TestWithParam<MemberCase>
{};

TEST_P(DynamicEdge, Member) { ExpectMember(1, kDynamic, GetParam()); }

// Offset of a slot's id, with the argument 4 bytes further on. Valid for 0 to 19: Slot(0) is 74
// and Slot(19) is 226.
constexpr std::size_t Slot(int i) { return 74 + 8 * i; }

// Slot 0 decides whether status_list exists: id 0 leaves it out even when later slots are filled,
// while a negative id creates the list without an item of its own. A named id always reports its
// argument, even 0, but an unnamed one does so only above 0. Ids and arguments print as upper-case
// hex of at least two digits, so 5 becomes 0x05, 18 becomes 0x12 and -2 becomes 0xFFFFFFFE.
INSTANTIATE_TEST_SUITE_P(
    Cases, DynamicEdge,
    ::testing::Values(
        MemberCase{"EmptySlotZeroGivesNoListEvenWithLaterSlots",
                   [](RecordBuilder& r) { r.I32(Slot(1), 0x1001).I32(Slot(1) + 4, 4); },
                   "status_list", "<absent>"},
        MemberCase{"GapInSlotsKeepsSeqContiguous",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x11).I32(Slot(2), 0x22); }, "status_list",
                   R"([{"status_id":"0x11","seq":0},{"status_id":"0x22","seq":1}])"},
        MemberCase{"NegativeSlotZeroGivesEmptyList",
                   [](RecordBuilder& r) { r.I32(Slot(0), -1).I32(Slot(0) + 4, 5); }, "status_list",
                   "[]"},
        MemberCase{"NegativeSlotZeroStillListsLaterSlots",
                   [](RecordBuilder& r) { r.I32(Slot(0), INT32_MIN).I32(Slot(5), 0x33); },
                   "status_list", R"([{"status_id":"0x33","seq":0}])"},
        MemberCase{"LastSlotIsListed",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x1).I32(Slot(19), 0x19); }, "status_list",
                   R"([{"status_id":"0x01","seq":0},{"status_id":"0x19","seq":1}])"},
        MemberCase{"NamedArgumentZeroStillWritten",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x30102029); }, "status_list",
                   R"([{"status_id":"0x30102029","seq":0,"arg1":"paper_list_0x00"}])"},
        MemberCase{"NamedArgumentEighteen",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x3010202E).I32(Slot(0) + 4, 18); },
                   "status_list",
                   R"([{"status_id":"0x3010202E","seq":0,"arg1":"paper_list_0x12"}])"},
        MemberCase{"NamedNegativeArgumentPrintsItsBits",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x30102031).I32(Slot(0) + 4, -2); },
                   "status_list",
                   R"([{"status_id":"0x30102031","seq":0,"arg1":"paper_weight_0xFFFFFFFE"}])"},
        MemberCase{"UnmappedIdWithArgumentFive",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x000ABCDE).I32(Slot(0) + 4, 5); },
                   "status_list", R"([{"status_id":"0xABCDE","seq":0,"arg1":"0xABCDE_0x05"}])"},
        MemberCase{"UnmappedIdWithNegativeArgumentHasNoArg",
                   [](RecordBuilder& r) { r.I32(Slot(0), 0x5).I32(Slot(0) + 4, -5); },
                   "status_list", R"([{"status_id":"0x05","seq":0}])"},
        MemberCase{"SleepIndexZeroLeftOut", [](RecordBuilder& r) { r.U8(3, 0); }, "sleep_time",
                   "<absent>"},
        MemberCase{"SleepIndexSevenLeftOut", [](RecordBuilder& r) { r.U8(3, 7); }, "sleep_time",
                   "<absent>"},
        MemberCase{"SleepIndexSixIsEightHours", [](RecordBuilder& r) { r.U8(5, 6); }, "sleep_time3",
                   "480"},
        MemberCase{"SleepTime2AloneStillWritten", [](RecordBuilder& r) { r.U8(4, 3); },
                   "sleep_time2", "15"},
        MemberCase{"NoConfigNoColorType", [](RecordBuilder&) {}, "color_type", "<absent>"},
        MemberCase{"SystemTimeAllFFIsMinusOne", [](RecordBuilder& r) { r.U32(278, 0xFFFFFFFF); },
                   "system_time", "-1"},
        MemberCase{"JobIdAllFFIsUnsigned", [](RecordBuilder& r) { r.U32(54, 0xFFFFFFFF); },
                   "job_id", "4294967295"},
        MemberCase{"FingerJobIdAllFFIsMinusOne", [](RecordBuilder& r) { r.U32(354, 0xFFFFFFFF); },
                   "finger_job_id", "-1"},
        MemberCase{"CrcLittleEndian", [](RecordBuilder& r) { r.U16(0, 0xFFFE); }, "data_crc",
                   "65534"},
        MemberCase{"JobStatusLittleEndian", [](RecordBuilder& r) { r.U8(60, 1).U8(61, 2); },
                   "job_status", "513"},
        MemberCase{"FullHostIdHasExactly32Characters",
                   [](RecordBuilder& r) { r.Bytes(360, "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"); },
                   "host_id", R"("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345")"},
        MemberCase{"FullJobOwnerDoesNotRunIntoJobId",
                   [](RecordBuilder& r) {
                       // The owner fills bytes 22 to 53 without a NUL and the job id behind it
                       // reads as "AAAA", so a missing length limit would add those letters to the
                       // name.
                       r.Bytes(22, "abcdefghijklmnopqrstuvwxyz012345").U32(54, 0x41414141);
                   },
                   "job_owner", R"("abcdefghijklmnopqrstuvwxyz012345")"},
        MemberCase{"FullWatermarkDoesNotRunIntoFingerFields",
                   [](RecordBuilder& r) { r.Fill(286, 64, 'w').Fill(350, 4, 'x'); },
                   "wartermark_data", ('"' + std::string(64, 'w') + '"')},
        MemberCase{"Utf8OwnerPassesUnchanged",
                   [](RecordBuilder& r) { r.Bytes(22, "M\xC3\xBCller"); }, "job_owner",
                   "\"M\xC3\xBCller\""},
        MemberCase{"MultiByteCharacterCutAtFieldEndBecomesReplacement",
                   [](RecordBuilder& r) {
                       // Byte 53 is the last of the owner field, so the two continuation bytes
                       // that 0xE4 calls for can never belong to it. The cut character must become
                       // one U+FFFD, without the decoder looking for the rest in the job id.
                       r.Fill(22, 31, 'a').U8(22 + 31, 0xE4); // lead byte of 3
                   },
                   "job_owner", '"' + std::string(31, 'a') + "\xEF\xBF\xBD\""},
        MemberCase{"Latin1ByteBecomesReplacement",
                   [](RecordBuilder& r) { r.Bytes(360, "caf\xE9"); }, "host_id",
                   "\"caf\xEF\xBF\xBD\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DynamicInfo, RecordOfAllFFBytesStaysInsideRecord)
{
    const ModuleText text = Decode(1, RecordBuilder(kDynamic, 0xFF));
    ASSERT_EQ(CheckModuleText(text.get()), "");
    // Every slot id is -1: the list exists (slot 0 is not 0) but stays empty.
    EXPECT_EQ(Member(text.get(), "status_list"), "[]");
    EXPECT_EQ(Member(text.get(), "job_pages"), "4294967295");
    // Index 255 lies far outside the sleep times, so the member is left out and no value is taken
    // from beyond their range.
    EXPECT_EQ(Member(text.get(), "sleep_time"), "<absent>");
}

TEST(DynamicInfo, ColorTypeFromConfigRecord)
{
    const std::vector<char> config = MakeConfig("K");
    const ModuleText text = Decode(1, TypicalDynamic(), AsConfig(config));
    ASSERT_EQ(CheckModuleText(text.get()), "");
    EXPECT_EQ(Member(text.get(), "color_type"), R"("K")");
    // An empty colour type still gives the member, as an empty string. It is the null config
    // pointer that removes color_type, as the NoConfigNoColorType case shows.
    const std::vector<char> empty = MakeConfig("");
    const ModuleText none = Decode(1, TypicalDynamic(), AsConfig(empty));
    EXPECT_EQ(Member(none.get(), "color_type"), R"("")");
}

// Checks the neighbours in the raw text, since looking members up by key says nothing about their
// order.
TEST(DynamicInfo, ColorTypeComesBeforeStatusList)
{
    const std::vector<char> config = MakeConfig("CMYK");
    const ModuleText text = Decode(1, TypicalDynamic(), AsConfig(config));
    const std::string s = text.get();
    EXPECT_NE(s.find(R"("job_pages":10,"color_type":"CMYK","status_list":[)"), std::string::npos)
        << s;
}

TEST(StatusList, AddItemIgnoresIdsOfZeroAndBelow)
{
    CJsonPtr list(cJSON_CreateArray());
    // Starts at 4 while the list is empty, so the expected "seq":4 proves that the number comes
    // from the counter and not from the length of the list.
    int counter = 4;
    // The argument of 9 is nonzero here and in the next call, so it is the id alone that keeps the
    // item out and the counter unchanged.
    add_item_to_list(list.get(), 0, 9, &counter);
    add_item_to_list(list.get(), -3, 9, &counter);
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(cJSON_GetArraySize(list.get()), 0);
    add_item_to_list(list.get(), 0x10, 0, &counter);
    EXPECT_EQ(counter, 5);
    char* printed = cJSON_PrintUnformatted(list.get());
    EXPECT_STREQ(printed, R"([{"status_id":"0x10","seq":4}])");
    cJSON_free(printed);
}

TEST(StatusList, ArgumentNamesOfPaperStatuses)
{
    for (std::uint32_t id : {0x30102029u, 0x3010202Au, 0x3010202Du, 0x3010202Eu}) {
        EXPECT_EQ(ArgumentName(id), std::optional<std::string_view>("paper_list")) << id;
    }
    for (std::uint32_t id : {0x3010202Bu, 0x3010202Cu, 0x30102030u, 0x30102031u}) {
        EXPECT_EQ(ArgumentName(id), std::optional<std::string_view>("paper_weight")) << id;
    }
    // The named ids are not one unbroken range: 0x3010202F lies between two groups of them and has
    // no name, and neither has 0x30102028 just below the first.
    EXPECT_FALSE(ArgumentName(0x3010202F));
    EXPECT_FALSE(ArgumentName(0x30102028));
}

TEST(Address, InetNtoaSafe)
{
    in_addr a{};
    const unsigned char bytes[4] = {192, 168, 1, 20};
    // Copying the bytes in memory order gives network byte order on any host, whatever its own
    // byte order.
    std::memcpy(&a.s_addr, bytes, 4);
    char buffer[128];
    EXPECT_EQ(inet_ntoa_safe(a, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "192.168.1.20");
    EXPECT_EQ(inet_ntoa_safe(a, nullptr, 128), 1);
    EXPECT_EQ(inet_ntoa_safe(a, buffer, -1), 1);
    // Filled with x so that a missing terminator would show as extra characters in the comparison.
    // Length 5 leaves room for four characters and the NUL, which gives "192.".
    char small[8] = "xxxxxxx";
    EXPECT_EQ(inet_ntoa_safe(a, small, 5), 0);
    EXPECT_STREQ(small, "192."); // cut, still terminated
}

// ---------------------------------------------------------------- exports

TEST(Exports, RecordSizes)
{
    EXPECT_EQ(module_get_printer_info_size(0), 320);
    EXPECT_EQ(module_get_printer_info_size(1), 392);
    // Only types 0 and 1 have a size. A caller must test for -1 before using the result as a
    // buffer length, since converted to size_t it becomes a huge number.
    EXPECT_EQ(module_get_printer_info_size(2), -1);
    EXPECT_EQ(module_get_printer_info_size(3), -1);
    EXPECT_EQ(module_get_printer_info_size(-1), -1);
}

TEST(Exports, OtherTypesLeaveOutputAlone)
{
    const RecordBuilder r(kDynamic);
    // Only its address is used, as a pointer value the module could not produce itself, so any
    // write to out is noticed.
    char sentinel = 0;
    for (unsigned type : {2u, 3u}) {
        char* out = &sentinel;
        EXPECT_EQ(module_parse_information(type, r.data(), &out, nullptr), 1);
        EXPECT_EQ(out, &sentinel);
    }
    // Types from 4 up return 0, the same as a successful decode, while 2 and 3 return 1. The
    // return value alone therefore does not tell a caller whether there is text; the pointer has
    // to be set beforehand and looked at afterwards.
    for (unsigned type : {4u, 7u, 0xFFFFFFFFu}) {
        char* out = &sentinel;
        EXPECT_EQ(module_parse_information(type, r.data(), &out, nullptr), 0);
        EXPECT_EQ(out, &sentinel);
    }
}

TEST(Exports, NullArgumentsAreRefusedWithoutOutput)
{
    char sentinel = 0;
    char* out = &sentinel;
    // A null record also returns 0 and leaves the pointer as it was. The second call below shows
    // that a null output pointer is tolerated in the same way.
    EXPECT_EQ(module_parse_information(1, nullptr, &out, nullptr), 0);
    EXPECT_EQ(out, &sentinel);
    const RecordBuilder r(kStatic);
    EXPECT_EQ(module_parse_information(0, r.data(), nullptr, nullptr), 0);
}

TEST(Exports, AclExports)
{
    EXPECT_EQ(module_get_acl_cmd_id(), 0);
    EXPECT_EQ(module_parse_acl_info(), -1);
}

TEST(Exports, ParallelDecodesGiveTheSameText)
{
    // The framework decodes replies of several printers on its own threads.
    const RecordBuilder dynamicRecord = TypicalDynamic();
    const RecordBuilder staticRecord = TypicalStatic();
    // The std::string copies the text before the temporary ModuleText releases it at the end of
    // the statement.
    const std::string dynamicText = Decode(1, dynamicRecord).get();
    const std::string staticText = Decode(0, staticRecord).get();
    // Worker threads only count mismatches; the single gtest check happens on the main thread
    // after they have finished. Atomic, because several threads may add to it at once.
    std::atomic<int> mismatches{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The loop variable t is captured by value because it changes while the threads are
        // running. The records and expected texts are captured by reference and only read.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                // Each thread alternates between the two record types, and odd and even threads
                // start with different ones, so static and dynamic decodes overlap.
                const bool dyn = (t + i) % 2 == 0;
                char* out = nullptr;
                module_parse_information(dyn ? 1 : 0, (dyn ? dynamicRecord : staticRecord).data(),
                                         &out, nullptr);
                const ModuleText text(out);
                // The null test must come first, since comparing a null char pointer with a
                // std::string is undefined.
                if (!text || text.get() != (dyn ? dynamicText : staticText)) {
                    ++mismatches;
                }
            }
        });
    }
    // Every thread must be joined before the vector is destroyed, or the program would terminate,
    // and before the count is read, or late mismatches would be missed.
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(mismatches.load(), 0);
}

// ---------------------------------------------------------------- loaded module

// The framework's way in: dlopen the shared library from its module folder
// and reach the four exports by name.
class LoadedModule : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // RTLD_NOW resolves all function references at once, so an unresolved symbol fails here
        // and not at the first call. RTLD_LOCAL keeps the library's exports out of the lookup for
        // libraries loaded later, so they are reached through the handle.
        m_handle = dlopen(INFOMODULE_SO_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(m_handle, nullptr) << dlerror();
    }
    void TearDown() override
    {
        // gtest runs TearDown even when SetUp failed, so the handle can still be null here. After
        // dlclose the function pointers obtained from Symbol must no longer be called.
        if (m_handle) {
            dlclose(m_handle);
        }
    }
    // Gives null when the library has no such name. The cast is not checked against the real
    // function, so F has to match the export's signature exactly.
    template <typename F> F Symbol(const char* name)
    {
        return reinterpret_cast<F>(dlsym(m_handle, name));
    }
    void* m_handle = nullptr;
};

using SizeFn = int (*)(int);
using ParseFn = int (*)(unsigned int, const void*, char**, const PRINTER_CONFIG*);
using AclIdFn = int (*)();
using AclParseFn = int (*)();

TEST_F(LoadedModule, ExportsDecodeThroughTheLoadedLibrary)
{
    const auto size = Symbol<SizeFn>("module_get_printer_info_size");
    const auto parse = Symbol<ParseFn>("module_parse_information");
    const auto aclId = Symbol<AclIdFn>("module_get_acl_cmd_id");
    const auto aclParse = Symbol<AclParseFn>("module_parse_acl_info");
    // Stops here when a name is missing, before any of the pointers is called.
    ASSERT_TRUE(size && parse && aclId && aclParse);
    // The functions come from the loaded library, not from this test program.
    EXPECT_NE(reinterpret_cast<void*>(parse), reinterpret_cast<void*>(&module_parse_information));

    EXPECT_EQ(size(0), 320);
    EXPECT_EQ(size(1), 392);
    EXPECT_EQ(size(5), -1);
    EXPECT_EQ(aclId(), 0);
    EXPECT_EQ(aclParse(), -1);

    // As the framework does: a buffer of the size the module declares, the
    // output pointer set to null first, the text released with delete[].
    const RecordBuilder record = TypicalDynamic();
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size(1)));
    std::memcpy(buffer.data(), record.data(), buffer.size());
    char* out = nullptr;
    const std::vector<char> config = MakeConfig("K");
    ASSERT_EQ(parse(1, buffer.data(), &out, AsConfig(config)), 0);
    // Declared inside the test body, so the text is released before TearDown unloads the library.
    ModuleText text(out);
    ASSERT_EQ(CheckModuleText(text.get()), "");
    EXPECT_EQ(Member(text.get(), "color_type"), R"("K")");
    EXPECT_EQ(Member(text.get(), "status_list"),
              R"([{"status_id":"0x30102029","seq":0,"arg1":"paper_list_0x03"},)"
              R"({"status_id":"0x20001","seq":1}])");

    char* staticOut = nullptr;
    const RecordBuilder staticRecord = TypicalStatic();
    ASSERT_EQ(parse(0, staticRecord.data(), &staticOut, nullptr), 0);
    ModuleText staticText(staticOut);
    EXPECT_EQ(Member(staticText.get(), "ip_address"), R"("192.168.1.20")");

    // Starts as null, as a caller would set it, so that after a refused type the pointer still
    // says that there is no text to release.
    char* untouched = nullptr;
    EXPECT_EQ(parse(2, buffer.data(), &untouched, nullptr), 1);
    EXPECT_EQ(untouched, nullptr);
}

TEST(ModuleLibrary, OnlyTheFourExportsAreVisible)
{
    // Internal functions stay hidden, so modules of several series loaded
    // into one framework cannot bind to each other's helpers.
    const std::string command = std::string("nm -D --defined-only ") + INFOMODULE_SO_PATH;
    // Reads nm's output through a pipe. A pipe from popen has to be closed with pclose, which also
    // returns the command's exit status.
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> functions;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        // The field widths in the sscanf below are each one less than these arrays, 63, 7 and 399,
        // leaving room for the NUL that sscanf adds.
        char address[64], type[8], name[400];
        // Expects an address, a type letter and a name. T marks global code, W weak symbols such
        // as inline functions and template instances, and i indirect functions; other letters,
        // such as those for data, are passed over.
        if (std::sscanf(line, "%63s %7s %399s", address, type, name) == 3 &&
            (type[0] == 'T' || type[0] == 'W' || type[0] == 'i')) {
            functions.insert(name);
        }
    }
    // A nonzero status means that nm failed or could not be started. Stopping here reports the
    // command itself instead of a confusing difference between the sets.
    ASSERT_EQ(pclose(pipe), 0) << command;
    // _init and _fini come from the toolchain's startup files and not from the module's sources,
    // so they do not count as exports.
    functions.erase("_init");
    functions.erase("_fini");
    // Instances of standard-library templates keep the library's default
    // visibility with some compilers; they are not ours to hide.
    for (auto it = functions.begin(); it != functions.end();) {
        // Prefixes of mangled names in namespace std: _ZNSt for members, _ZNKSt for const members
        // and _ZSt for free functions.
        const bool standard =
            it->rfind("_ZNSt", 0) == 0 || it->rfind("_ZNKSt", 0) == 0 || it->rfind("_ZSt", 0) == 0;
        // Erasing invalidates the current iterator, so the loop goes on from the one erase
        // returns. That is why the for statement has no increment of its own.
        it = standard ? functions.erase(it) : std::next(it);
    }
    // Comparing whole sets catches both kinds of mistake: an export that has gone missing and a
    // helper that has become visible.
    EXPECT_EQ(functions,
              (std::set<std::string>{"module_get_acl_cmd_id", "module_get_printer_info_size",
                                     "module_parse_acl_info", "module_parse_information"}));
}

} // namespace
} // namespace infomodule::test
