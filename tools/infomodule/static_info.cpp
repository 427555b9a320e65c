// PRINTER_STATIC_INFO: versions, serial number, address and lifetime counters.
#include "tools/infomodule/info_decode.h"

#include "tools/infomodule/record_reader.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

namespace infomodule {

namespace {

using StaticRecord = RecordReader<kStaticInfoSize>;

// One row of a text table. The width bounds the read, since a full field has no NUL.
struct TextField
{
    const char* key;
    std::size_t offset, width; // bytes
};

struct CounterField
{
    const char* key;
    std::size_t offset; // uint32, little-endian
};

// Keys are emitted exactly as spelled and in table order, so editing a row changes the JSON that
// readers see.
constexpr TextField kVersions[] = {
    {"firmware_version", 0, 8},
    {"boot_version", 8, 8},
    {"kernerl_version", 16, 8},
};
// A 4-byte number between the two text tables: kVersions ends at byte 24 and kIdentity starts at
// 28.
constexpr std::size_t kCardMemorySize = 24;
constexpr TextField kIdentity[] = {
    {"product_date", 28, 16},
    {"product_batch_number", 44, 32},
    {"engine_version", 76, 8},
    {"serial_number", 84, 32},
};
constexpr std::size_t kIpAddress = 116; // 4 bytes, first octet first
// Bytes 200 to 279 carry nothing the module reports.
constexpr CounterField kCounters[] = {
    {"all_paper_count", 120},  {"m_paper_count", 124},    {"c_paper_count", 128},
    {"d_paper_count", 132},    {"o_paper_count", 136},    {"A3_count", 140},
    {"A4_count", 144},         {"A5_count", 148},         {"B4_count", 152},
    {"JIS_B5_count", 156},     {"ISO_B5_count", 160},     {"11_17_count", 164},
    {"letter_count", 168},     {"legal_count", 172},      {"folio_count", 176},
    {"ofilio_count", 180},     {"executive_count", 184},  {"statement_count", 188},
    {"8k_count", 192},         {"16k_count", 196},        {"cancel_count", 280},
    {"jam_count", 284},        {"c_cartidge_life", 288},  {"m_cartidge_life", 292},
    {"y_cartidge_life", 296},  {"k_cartidge_life", 300},  {"c_cartidge_count", 304},
    {"m_cartidge_count", 308}, {"y_cartidge_count", 312}, {"k_cartidge_count", 316},
};

void AddTexts(cJSON* object, const StaticRecord& record, const TextField* begin,
              const TextField* end)
{
    // A field that starts with NUL still adds its member, with an empty text.
    for (const TextField* f = begin; f != end; ++f) {
        AddText(object, f->key, record.Text(f->offset, f->width));
    }
}

} // namespace

int inet_ntoa_safe(in_addr address, char* buffer, int length)
{
    // A negative length would turn into a huge size in the cast below. Length 0 is accepted: it
    // returns 0 and leaves the buffer untouched.
    if (!buffer || length < 0) {
        return 1;
    }
    // inet_ntop formats into our own buffer, so unlike inet_ntoa no shared
    // static buffer (and no lock around it) is involved.
    char dotted[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &address, dotted, sizeof dotted)) {
        return 1;
    }
    if (length > 0) {
        std::snprintf(buffer, static_cast<std::size_t>(length), "%s", dotted);
    }
    return 0;
}

CJsonPtr DecodeStaticInfo(const void* bytes)
{
    // Copies kStaticInfoSize bytes at once, so the pointer must be non-null;
    // module_parse_information tests that before the call.
    const StaticRecord record(bytes);
    CJsonPtr object(cJSON_CreateObject());
    if (!object) {
        return nullptr;
    }
    // A borrowed pointer: object keeps ownership, so a throw from any Add call below frees the
    // partly built object.
    cJSON* o = object.get();
    AddTexts(o, record, std::begin(kVersions), std::end(kVersions));
    AddNumber(o, "card_memory_size", record.U32(kCardMemorySize));
    AddTexts(o, record, std::begin(kIdentity), std::end(kIdentity));

    in_addr address{};
    // Copied byte for byte, because a number from U32 would be stored reversed on a big-endian
    // host. Bytes C0 A8 01 14 print as 192.168.1.20.
    std::memcpy(&address.s_addr, record.Field(kIpAddress, 4), 4); // already network order
    if (address.s_addr != 0) {
        char dotted[128] = {};
        if (inet_ntoa_safe(address, dotted, sizeof dotted) == 0) {
            AddText(o, "ip_address", dotted);
        }
    }
    // A double holds every uint32 exactly, so even 4294967295 is passed on unrounded. The last
    // counter, at 316, ends at byte 320, the end of the record.
    for (const CounterField& f : kCounters) {
        AddNumber(o, f.key, record.U32(f.offset));
    }
    return object;
}

} // namespace infomodule
