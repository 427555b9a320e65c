// The test channel's key setting and its message decoding.
#include "tools/mac_statusmonitor/testchannel.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vx::statusmonitor {
namespace {

// Has the exact lengths AES-256-CBC needs, and the settings file written further down holds the
// same two texts.
const TestChannelKey kKey{"0123456789abcdef0123456789abcdef", "fedcba9876543210"};

TEST(TestChannel, RoundTripAndLenientBase64)
{
    const std::string plain = R"({"device_name":"KS785N","printer_status":3})";
    const std::string sent = EncryptTestMessage(plain, kKey);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(DecryptTestMessage(sent, kKey), plain);
    // Line breaks and other characters outside the alphabet are skipped.
    std::string wrapped = sent.substr(0, 10) + "\r\n *" + sent.substr(10);
    // The break after 10 characters falls inside a group of four, so this also shows that the
    // decoder keeps its collected bits across skipped characters.
    EXPECT_EQ(DecryptTestMessage(wrapped, kKey), plain);
    EXPECT_EQ(DecodeBase64Lenient("TWFu"), "Man");
    EXPECT_EQ(DecodeBase64Lenient("TWE="), "Ma");
    EXPECT_EQ(EncodeBase64("Ma"), "TWE=");
}

TEST(TestChannel, RejectsWhatDoesNotDecrypt)
{
    const std::string sent = EncryptTestMessage("{\"device_name\":\"KS785N\"}", kKey);
    TestChannelKey other = kKey;
    // Changes one byte and keeps the length, so the failure comes from decryption and not from the
    // length check. Key, IV and text are fixed, which makes the outcome the same on each run.
    other.key[0] = 'X';
    EXPECT_FALSE(DecryptTestMessage(sent, other)) << "another key fails on the padding";
    EXPECT_FALSE(DecryptTestMessage("", kKey));
    EXPECT_FALSE(DecryptTestMessage(EncodeBase64("short"), kKey)) << "not a whole block";
    // 32 bytes are two whole blocks and pass the length check; the rejection has to come from the
    // padding.
    EXPECT_FALSE(DecryptTestMessage(EncodeBase64(std::string(32, 'a')), kKey));
}

// Gives each test a settings path in a temporary directory. The process id in its name keeps test
// runs going on at the same time apart.
class KeySetting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir =
            std::filesystem::temp_directory_path() / ("testchannel-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        path = (dir / "printmonitor.conf").string();
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // The stream is a temporary and is closed before chmod runs. The mode is set explicitly
    // because the umask could remove the group and other write bits that some checks depend on.
    void Write(const std::string& text, mode_t mode)
    {
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
    }
    std::filesystem::path dir;
    std::string path;
    // Passed as the required owner, so the test works without root.
    const unsigned me = ::getuid();
};

TEST_F(KeySetting, OffUnlessPresentOwnedAndWellFormed)
{
    // Has to come before the first Write, while the file does not exist yet.
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me)) << "missing: off";
    // Covers a comment line and both spellings, with and without blanks around the equals sign.
    const std::string good = "# test channel\nTestChannelKey = 0123456789abcdef0123456789abcdef\n"
                             "TestChannelIV=fedcba9876543210\n";
    Write(good, 0644);
    auto k = LoadTestChannelKey(path, {}, me);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->key, kKey.key);
    EXPECT_EQ(k->iv, kKey.iv);
    // The file is still the accepted one; only the required owner differs, so nothing else can
    // cause the refusal.
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me + 1)) << "owned by someone else";
    Write(good, 0666);
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me)) << "writable by others";
    Write(good, 0664);
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me)) << "writable by the group";
    // The mode is back to 0644, which leaves the short key as the only reason to refuse.
    Write("TestChannelKey = short\nTestChannelIV=fedcba9876543210\n", 0644);
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me));
    Write("TestChannelKey = 0123456789abcdef0123456789abcdef\n", 0644);
    EXPECT_FALSE(LoadTestChannelKey(path, {}, me)) << "no IV";
}

} // namespace
} // namespace vx::statusmonitor
