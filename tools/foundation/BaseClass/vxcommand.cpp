/*
 * Builds printer command frames in memory and runs helper programs. A command is first laid out
 * with a 16-byte, 12-byte or caller-supplied header, and the PJL functions then hand it to
 * PJLWithACLData, which adds the UEL at both ends. The overloads that take an encryption byte turn
 * on the CRC whenever that byte differs from kNoEncryption. No state is kept between calls.
 */
#include "tools/foundation/BaseClass/vxcommand.h"

#include <algorithm>

#include "platform/base/endian.h"
#include "platform/process/process.h"

namespace vx::foundation {

namespace {

const std::uint8_t kUEL[9] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
const char kPjlLine[] = "@PJL ENTER LANGUAGE=ACL\r\n";

// Grows and copies rather than inserting: GCC 12 at -O3 reports a bogus
// out-of-bounds copy for an insert behind a fixed-size header.
void Append(Bytes& out, const std::uint8_t* p, std::size_t n)
{
    const std::size_t at = out.size();
    out.resize(at + n);
    std::copy(p, p + n, out.begin() + static_cast<std::ptrdiff_t>(at));
}

} // namespace

Bytes VXCommand::ACLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data)
{
    Bytes out(16, 0);
    out[1] = 0xAC;
    PutBE16(&out[2], cmd);
    if (data) {
        PutBE16(&out[4], static_cast<std::uint16_t>(data->size() & 0xFFFF));
        Append(out, data->data(), data->size());
    }
    return out;
}

Bytes VXCommand::PJLWithACLData(const std::optional<Bytes>& acl, std::uint8_t encrypt)
{
    Bytes out;
    // The framing takes at most 9 + 25 + 1 + 9 = 44 bytes, so this one reservation holds the whole
    // frame.
    out.reserve(60 + (acl ? acl->size() : 0));
    Append(out, kUEL, sizeof kUEL);
    // The - 1 leaves out the string's terminating NUL, which would otherwise land inside the
    // frame; kUEL has none.
    Append(out, reinterpret_cast<const std::uint8_t*>(kPjlLine), sizeof kPjlLine - 1);
    if (encrypt != kNoEncryption)
        out.push_back(encrypt);
    if (acl)
        out.insert(out.end(), acl->begin(), acl->end());
    Append(out, kUEL, sizeof kUEL);
    return out;
}

Bytes VXCommand::PJLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data)
{
    return PJLWithACLData(ACLWithCMD(cmd, data), kNoEncryption);
}

Bytes VXCommand::ACLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data, bool autoCRC16)
{
    Bytes out(12, 0);
    out[1] = 0xAC;
    PutBE16(&out[2], cmd);
    if (data) {
        PutBE32(&out[4], static_cast<std::uint32_t>(data->size()));
        Append(out, data->data(), data->size());
    }
    // The CRC covers header and data, so it must be computed before its own bytes are appended.
    // 0xF2F8 goes out as F8 F2.
    if (autoCRC16) {
        const std::uint16_t crc = CRC16(out);
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return out;
}

Bytes VXCommand::ACLWithHeader(const Bytes& header, const std::optional<Bytes>& data,
                               bool autoCRC16)
{
    // The header is copied unchanged: a length field in it must already match the data.
    Bytes out = header;
    if (data)
        out.insert(out.end(), data->begin(), data->end());
    if (autoCRC16) {
        const std::uint16_t crc = CRC16(out);
        out.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        out.push_back(static_cast<std::uint8_t>(crc >> 8));
    }
    return out;
}

Bytes VXCommand::PJLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data,
                            std::uint8_t encrypt)
{
    // With 255 the CRC goes too, but the 12-byte header stays, so the frame still differs from the
    // two-argument overload's.
    return PJLWithACLData(ACLWithCMD(cmd, data, encrypt != kNoEncryption), encrypt);
}

Bytes VXCommand::PJLWithHeader(const Bytes& header, const std::optional<Bytes>& data,
                               std::uint8_t encrypt)
{
    return PJLWithACLData(ACLWithHeader(header, data, encrypt != kNoEncryption), encrypt);
}

std::uint16_t VXCommand::CRC16(const std::uint8_t* data, std::size_t size)
{
    // Bits are consumed lowest first, hence the right shifts and the reversed polynomial 0xA001.
    // Empty input returns the start value 0xFFFF.
    std::uint16_t reg = 0xFFFF;
    for (std::size_t i = 0; i < size; ++i) {
        reg ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            reg = (reg & 1) ? static_cast<std::uint16_t>((reg >> 1) ^ 0xA001)
                            : static_cast<std::uint16_t>(reg >> 1);
    }
    return reg;
}

std::optional<std::string> VXCommand::executeShellScript(const std::vector<std::string>& argv)
{
    vx::process::RunOptions options;
    options.nullStdin = false; // standard input stays the tool's
    vx::process::RunResult r = vx::process::RunArgv(argv, options);
    if (!vx::process::IsValidUtf8(r.output))
        return std::nullopt;
    // The output is a member of r, so without the move it would be copied.
    return std::move(r.output);
}

} // namespace vx::foundation
