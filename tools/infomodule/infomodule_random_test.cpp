// Bounded random-input test of both record types: whatever the printer sends,
// the module neither crashes nor reads outside the record nor hands out
// anything but one valid JSON object. Seeded, so a failure repeats.
#include "tools/infomodule/module_main.h"

#include "tools/infomodule/infomodule_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace infomodule::test {
namespace {

// Records that reach the interesting branches more often than uniform noise:
// mostly zero with some set bytes, all-FF runs, printable and high-bit texts.
RecordBuilder RandomRecord(std::size_t size, std::mt19937& rng)
{
    std::uniform_int_distribution<int> byte(0, 255), style(0, 3);
    std::uniform_int_distribution<std::size_t> at(0, size - 1);
    RecordBuilder r(size);
    switch (style(rng)) {
    case 0: // uniform noise
        for (auto& b : r.bytes())
            b = static_cast<std::uint8_t>(byte(rng));
        break;
    case 1: // sparse
        for (int i = 0; i < 24; ++i)
            r.bytes()[at(rng)] = static_cast<std::uint8_t>(byte(rng));
        break;
    case 2: // long runs of one value, 0xFF or a high byte most often
        for (int i = 0; i < 6; ++i) {
            const std::size_t from = at(rng);
            const std::size_t len = std::min<std::size_t>(at(rng) % 70, size - from);
            const int v = i % 2 ? 0xFF : byte(rng) | 0x80;
            r.Fill(from, len, static_cast<std::uint8_t>(v));
        }
        break;
    default: // printable text everywhere, some UTF-8 and control characters
        static const char kAlphabet[] =
            "abcXYZ019 _-.\"\\/\n\t\x01\xC3\xBC\xE4\xB8\xAD\xF0\x9F\x98\x80";
        std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
        for (auto& b : r.bytes())
            b = static_cast<std::uint8_t>(kAlphabet[pick(rng)]);
        break;
    }
    // Status slot ids near the named ones now and then.
    if (size == 392 && byte(rng) < 64) {
        r.I32(74 + 8 * (byte(rng) % 20), 0x30102029 + byte(rng) % 10);
    }
    return r;
}

TEST(RandomRecords, EveryRecordGivesOneValidJsonObject)
{
    std::mt19937 rng(0x7176);
    const std::vector<char> config = [] {
        std::vector<char> c(PRINTER_CONFIG_COLOR_TYPE_OFFSET + 5, '\xFF');
        std::memcpy(c.data() + PRINTER_CONFIG_COLOR_TYPE_OFFSET, "CMYK", 5);
        return c;
    }();
    for (int i = 0; i < 4000; ++i) {
        const unsigned type = i % 2;
        const std::size_t size = static_cast<std::size_t>(module_get_printer_info_size(type));
        const RecordBuilder record = RandomRecord(size, rng);
        const auto* cfg =
            i % 4 == 1 ? reinterpret_cast<const PRINTER_CONFIG*>(config.data()) : nullptr;
        char* out = nullptr;
        ASSERT_EQ(module_parse_information(type, record.data(), &out, cfg), 0);
        const ModuleText text(out);
        ASSERT_EQ(CheckModuleText(text.get()), "") << "record " << i << ": " << text.get();
        const JsonPtr object = ParseWhole(text.get());
        const std::vector<std::string> lines = MemberLines(object.get());
        // Fixed members always there, first and last in place.
        ASSERT_GE(lines.size(), type == 0 ? 37u : 35u);
        EXPECT_EQ(lines.front().rfind(type == 0 ? "firmware_version = " : "data_crc = ", 0), 0u);
        EXPECT_EQ(lines.back().rfind(type == 0 ? "k_cartidge_count = " : "host_id = ", 0), 0u);
    }
}

} // namespace
} // namespace infomodule::test
