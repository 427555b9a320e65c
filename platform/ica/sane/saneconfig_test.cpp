// The backend's configuration file and its reader of page files.
#include "platform/ica/sane/saneconfig.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "platform/ica/sane/vxicabackend.h"

namespace {

using namespace vx::ica;

// One "net" line and what it should parse to. For a refused line the port and model are not looked
// at.
struct NetCase
{
    const char* name;
    const char* line;
    const char* address; // null: the line is refused
    int port;
    const char* model;
};

class VxicaConfigNet : public ::testing::TestWithParam<NetCase>
{};

TEST_P(VxicaConfigNet, ReadsTheAddressPortAndModel)
{
    const NetCase& c = GetParam();
    const VxicaConfig config = ParseVxicaConfig(c.line);
    // A refused line must leave no half-filled device behind and must be reported exactly once.
    if (!c.address) {
        EXPECT_TRUE(config.devices.empty());
        EXPECT_EQ(config.warnings.size(), 1u);
        return;
    }
    // Has to be an ASSERT: with an empty list the lines below would index past its end.
    ASSERT_EQ(config.devices.size(), 1u);
    EXPECT_EQ(config.devices[0].address, c.address);
    EXPECT_EQ(config.devices[0].port, c.port);
    EXPECT_EQ(config.devices[0].model, c.model);
}

// The last argument names each case after its first field, so names must be unique and consist of
// letters, digits and underscores. The lines with blanks around them and with a zone in the
// address ("%eth0") check that the first are dropped and the second is kept.
INSTANTIATE_TEST_SUITE_P(
    Lines, VxicaConfigNet,
    ::testing::Values(NetCase{"AddressAndModel", "net 192.168.1.20 KS785ADN Series", "192.168.1.20",
                              0, "KS785ADN Series"},
                      NetCase{"WithPort", "  net host.local:9300 KS875ADW Series  ", "host.local",
                              9300, "KS875ADW Series"},
                      NetCase{"BracketedIPv6WithPort", "net [fe80::1%eth0]:9200 M", "fe80::1%eth0",
                              9200, "M"},
                      NetCase{"BareIPv6", "net fe80::1 M", "fe80::1", 0, "M"},
                      NetCase{"NoModel", "net 10.0.0.5", "10.0.0.5", 0, ""},
                      NetCase{"PortOutOfRange", "net 10.0.0.5:70000 M", nullptr, 0, ""},
                      NetCase{"PortNotANumber", "net 10.0.0.5:ab M", nullptr, 0, ""},
                      NetCase{"UnclosedBracket", "net [fe80::1 M", nullptr, 0, ""},
                      NetCase{"NoAddress", "net", nullptr, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Mixes valid lines with bad ones that repeat the same settings, to show that a bad line does not
// undo the good one before it.
TEST(VxicaConfig, OtherSettingsAndComments)
{
    const VxicaConfig config = ParseVxicaConfig("# a comment\n"
                                                "\n"
                                                "module /opt/varnix/icascan\n"
                                                "discover-network no\n"
                                                "module relative/icascan\n"
                                                "discover-network maybe\n"
                                                "scanner 1\n"
                                                "delivery band-data\n"
                                                "delivery pigeons\n");
    EXPECT_EQ(config.modulePath, "/opt/varnix/icascan");
    EXPECT_FALSE(config.discoverNetwork);
    EXPECT_TRUE(config.bandData);
    // The bad lines are 5, 6, 7 and 9: a relative path, "maybe", an unknown setting and an unknown
    // delivery. The comment and the blank line count in the numbering but give no warning.
    ASSERT_EQ(config.warnings.size(), 4u);
    EXPECT_NE(config.warnings[0].find("line 5"), std::string::npos);
    EXPECT_NE(config.warnings[3].find("line 9"), std::string::npos);
    EXPECT_TRUE(ParseVxicaConfig("").discoverNetwork);
    EXPECT_FALSE(ParseVxicaConfig("").bandData);
    // When a setting is given twice the last valid line wins.
    EXPECT_FALSE(ParseVxicaConfig("delivery band-data\ndelivery files\n").bandData);
}

TEST(VxicaConfig, FoldersAsSaneNamesThem)
{
    // An unset variable means the system folder alone; a list without a trailing colon leaves that
    // folder out.
    EXPECT_EQ(SaneConfigDirs(nullptr), std::vector<std::string>{"/etc/sane.d"});
    EXPECT_EQ(SaneConfigDirs("/a:/b"), (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(SaneConfigDirs("/a:"), (std::vector<std::string>{"/a", "/etc/sane.d"}));
}

TEST(VxicaConfig, TheFirstFileFoundCounts)
{
    char dir[] = "/tmp/vxica-conf-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/vxica.conf";
    std::ofstream(path) << "net 10.1.2.3 KS785ADN Series\n";
    // The first folder does not exist, so the search has to go on to the second.
    const VxicaConfig config = ReadVxicaConfig((std::string("/nonexistent:") + dir).c_str());
    ASSERT_EQ(config.devices.size(), 1u);
    EXPECT_EQ(config.devices[0].address, "10.1.2.3");
    ::unlink(path.c_str());
    ::rmdir(dir);
}

// ---- Page files ----

class IcaRawPage : public ::testing::Test
{
protected:
    // Makes an empty file with a unique name. Only the name is kept: the descriptor is closed
    // because Write and the reader each open the file by path.
    void SetUp() override
    {
        char path[] = "/tmp/vxica-page-XXXXXX";
        const int fd = ::mkstemp(path);
        ASSERT_GE(fd, 0);
        ::close(fd);
        m_path = path;
    }
    void TearDown() override { ::unlink(m_path.c_str()); }
    // Header words: offset, version, width, height, bytes per row,
    // components, bits per component, bits per pixel, model, info,
    // orientation, dpi; then 64 bytes of text and the rows.
    void Write(std::uint32_t width, std::uint32_t height, std::uint32_t bpr, std::uint32_t bpp,
               const std::vector<std::uint8_t>& rows, std::uint32_t offset = 112)
    {
        // Components, bits per component and model follow from the bits per pixel: 24 gives three
        // components of 8 bits, 1 gives one of a single bit, anything else one of 8. The width,
        // row size and offset are written as given, so a test can make a header that contradicts
        // its rows.
        std::uint32_t words[12] = {offset,
                                   1,
                                   width,
                                   height,
                                   bpr,
                                   bpp == 24 ? 3u : 1u,
                                   bpp == 1 ? 1u : 8u,
                                   bpp,
                                   bpp == 24 ? 1u : 0u,
                                   0,
                                   1,
                                   300};
        // Truncating matters when one test writes several files in turn: no rows of a longer one
        // stay behind. The stream closes on return, so the file is complete for the reader.
        std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(words), sizeof words);
        // The array is 64 bytes whatever the length of the text; the rest is zeros, which keeps
        // the rows at offset 112.
        const char text[64] = "scanner.reflective.Gray.positive";
        out.write(text, sizeof text);
        out.write(reinterpret_cast<const char*>(rows.data()), std::streamsize(rows.size()));
    }
    std::string m_path;
};

TEST_F(IcaRawPage, RowsArriveWithoutTheirPadding)
{
    // 2 x 2 colour pixels in rows of 8 bytes.
    Write(2, 2, 8, 24, {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    SanePage page;
    std::string why;
    ASSERT_TRUE(ReadIcaRawPage(m_path, &page, &why)) << why;
    EXPECT_EQ(page.format, SANE_FRAME_RGB);
    // Two pixels of three bytes need 6 of the 8 bytes in a row. The two zeros after each row must
    // not reach the page, or every later row would be shifted.
    EXPECT_EQ(page.bytesPerLine, 6);
    EXPECT_EQ(page.data, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

TEST_F(IcaRawPage, OneBitRowsTurnToSanesBlackIsOne)
{
    // 10 pixels: white white black ... as the module writes them (1 = white).
    Write(10, 1, 2, 1, {0xC0, 0x3F});
    SanePage page;
    std::string why;
    ASSERT_TRUE(ReadIcaRawPage(m_path, &page, &why)) << why;
    EXPECT_EQ(page.depth, 1);
    EXPECT_EQ(page.format, SANE_FRAME_GRAY);
    // Each bit is inverted: 0xC0 (1100 0000) becomes 0x3F and 0x3F becomes 0xC0. Ten pixels fill
    // two bytes, and the six unused bits at the end are inverted with the rest.
    EXPECT_EQ(page.data, (std::vector<std::uint8_t>{0x3F, 0xC0}));
}

// Each case breaks one rule and rewrites the same file. The page and the message are reused, as
// only the refusal counts.
TEST_F(IcaRawPage, MalformedFilesAreRefused)
{
    SanePage page;
    std::string why;
    // The header promises 100 x 100 = 10000 bytes and the file holds 9900.
    Write(100, 100, 100, 8, std::vector<std::uint8_t>(100 * 99)); // a row short
    EXPECT_FALSE(ReadIcaRawPage(m_path, &page, &why));
    // 100 grey pixels need 100 bytes a row, but the header says 99, even though the file has
    // enough bytes.
    Write(100, 1, 99, 8, std::vector<std::uint8_t>(100)); // rows shorter than the width
    EXPECT_FALSE(ReadIcaRawPage(m_path, &page, &why));
    Write(4, 1, 4, 16, std::vector<std::uint8_t>(8)); // a depth the module never writes
    EXPECT_FALSE(ReadIcaRawPage(m_path, &page, &why));
    // The header and its text take 112 bytes, so rows at offset 50 would overlap them.
    Write(4, 1, 4, 8, std::vector<std::uint8_t>(4), 50); // data inside the header
    EXPECT_FALSE(ReadIcaRawPage(m_path, &page, &why));
    // In 32-bit arithmetic 0xFFFFFFFF x 0xFFFFFFFF wraps to 1, so a size check done in that width
    // would ask for almost nothing and let this header pass.
    Write(0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 8, {}); // sizes that overflow
    EXPECT_FALSE(ReadIcaRawPage(m_path, &page, &why));
    // A file that cannot be opened is an ordinary failure with the same answer as a malformed one.
    EXPECT_FALSE(ReadIcaRawPage("/nonexistent/page.ica", &page, &why));
}

} // namespace
