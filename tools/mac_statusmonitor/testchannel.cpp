/*
 * Reads the test channel's key and converts messages between plaintext and Base64 ciphertext.
 * LoadTestChannelKey yields a key only if the settings file passes its checks, and that key is
 * then handed to DecryptTestMessage, which decodes the text before decrypting it.
 * EncryptTestMessage runs the same steps in the opposite order. Nothing is kept between calls, so
 * every call needs the key again.
 */
#include "tools/mac_statusmonitor/testchannel.h"

#include "platform/io/settingsfile.h"
#include "platform/paths/paths.h"

#include <openssl/evp.h>
#include <memory>

namespace vx::statusmonitor {

namespace {

using CipherCtx = std::unique_ptr<EVP_CIPHER_CTX, void (*)(EVP_CIPHER_CTX*)>;

// Accepts an empty text too, so the length has to be checked separately.
bool Printable(const std::string& s)
{
    for (unsigned char c : s)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

int Base64Value(unsigned char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

} // namespace

std::string TestChannelSettingsPath() { return paths::InRoot("/etc/varnix/printmonitor.conf"); }

std::optional<TestChannelKey> LoadTestChannelKey(const std::string& path, const LogFn& log,
                                                 unsigned requiredOwner)
{
    const ProtectedSettings settings = ReadProtectedSettings(path, requiredOwner);
    // A missing file is the normal way to have the channel off and is logged as information; a
    // file that exists but fails the ownership or permission check is a warning.
    if (settings.state == ProtectedSettings::State::Missing) {
        Log(log, LogLevel::Info, "测试通道已关闭（无设置文件）：" + path);
        return std::nullopt;
    }
    if (settings.state == ProtectedSettings::State::Unsafe) {
        Log(log, LogLevel::Warning, "测试通道已关闭：设置文件的属主或权限不安全：" + path);
        return std::nullopt;
    }
    // A name that is not in the file leaves its text empty, and the length check below then
    // rejects it like any other wrong length.
    TestChannelKey k;
    if (auto it = settings.values.find("TestChannelKey"); it != settings.values.end())
        k.key = it->second;
    if (auto it = settings.values.find("TestChannelIV"); it != settings.values.end())
        k.iv = it->second;
    if (k.key.size() != 32 || k.iv.size() != 16 || !Printable(k.key) || !Printable(k.iv)) {
        Log(log, LogLevel::Warning, "测试通道已关闭：密钥或初始向量的长度不对：" + path);
        return std::nullopt;
    }
    return k;
}

// Collects 6 bits per character and emits a byte as soon as 8 are there. For "TWFu", T is 19 and W
// is 22, making 12 bits with the value 1238; shifting out the 4 spare bits leaves 77, which is
// 'M'. Fewer than 8 bits left at the end are dropped, as with the 2 spare bits of "TWE=".
std::string DecodeBase64Lenient(const std::string& text)
{
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (unsigned char c : text) {
        const int v = Base64Value(c);
        if (v < 0)
            continue; // '=' padding and anything outside the alphabet
        buffer = (buffer << 6) | unsigned(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(char((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

std::string EncodeBase64(const std::string& bytes)
{
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = unsigned(std::uint8_t(bytes[i])) << 16 |
                           unsigned(std::uint8_t(bytes[i + 1])) << 8 | std::uint8_t(bytes[i + 2]);
        for (int s = 18; s >= 0; s -= 6)
            out.push_back(kAlphabet[(v >> s) & 63]);
    }
    // One or two bytes remain. "Ma" fills three characters and one '=', giving "TWE="; a single
    // byte gives two characters and two '='.
    if (i < bytes.size()) {
        unsigned v = unsigned(std::uint8_t(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= unsigned(std::uint8_t(bytes[i + 1])) << 8;
        out.push_back(kAlphabet[(v >> 18) & 63]);
        out.push_back(kAlphabet[(v >> 12) & 63]);
        out.push_back(i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> DecryptTestMessage(const std::string& base64, const TestChannelKey& key)
{
    const std::string data = DecodeBase64Lenient(base64);
    // Padding always adds at least one byte, so even an empty message has a full 16-byte block of
    // ciphertext, and empty data cannot be valid. The key lengths are checked here as well because
    // OpenSSL reads 32 and 16 bytes through bare pointers without knowing the size of the strings.
    if (data.empty() || data.size() % 16 != 0 || key.key.size() != 32 || key.iv.size() != 16)
        return std::nullopt;
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                                   reinterpret_cast<const unsigned char*>(key.key.data()),
                                   reinterpret_cast<const unsigned char*>(key.iv.data())) != 1)
        return std::nullopt;
    // The update call may write up to one block more than it is given, hence the extra 16 bytes.
    std::string out(data.size() + 16, '\0');
    int n = 0, m = 0;
    if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(data.data()),
                          int(data.size())) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
        return std::nullopt; // wrong key or padding
    // n counts the bytes from the update and m those from the final call; cutting to their sum
    // removes the unused room.
    out.resize(std::size_t(n + m));
    return out;
}

// An empty result means failure and cannot be confused with success, since padding makes the
// ciphertext at least one block long.
std::string EncryptTestMessage(const std::string& plaintext, const TestChannelKey& key)
{
    CipherCtx ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx || key.key.size() != 32 || key.iv.size() != 16 ||
        EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr,
                           reinterpret_cast<const unsigned char*>(key.key.data()),
                           reinterpret_cast<const unsigned char*>(key.iv.data())) != 1)
        return {};
    // Padding adds 1 to 16 bytes: 5 bytes of text become 16, and 16 become 32.
    std::string out(plaintext.size() + 32, '\0');
    int n = 0, m = 0;
    if (EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                          reinterpret_cast<const unsigned char*>(plaintext.data()),
                          int(plaintext.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()) + n, &m) != 1)
        return {};
    out.resize(std::size_t(n + m));
    return EncodeBase64(out);
}

} // namespace vx::statusmonitor
