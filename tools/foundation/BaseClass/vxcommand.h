// VXCommand: the byte frames that address a printer's ACL command
// interpreter, and running a helper program for the screens.
//
// A frame is an ACL command inside a PJL job: UEL ("\x1b%-12345X"), the PJL
// line "@PJL ENTER LANGUAGE=ACL\r\n", an optional encryption byte, the ACL
// header and data, and UEL again. All multi-byte fields are big-endian; the
// CRC-16 (MODBUS form) is appended low byte first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vx::foundation {

using Bytes = std::vector<std::uint8_t>;

class VXCommand
{
public:
    static constexpr std::uint8_t kNoEncryption = 255;

    // 16-byte header: 00 AC, command, low 16 bits of the data length, 10 zero bytes; then the data.
    static Bytes ACLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data = std::nullopt);
    // The PJL frame around acl (nothing between the PJL line and UEL when absent).
    static Bytes PJLWithACLData(const std::optional<Bytes>& acl,
                                std::uint8_t encrypt = kNoEncryption);
    static Bytes PJLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data = std::nullopt);

    // Checksummed form: 12-byte header (00 AC, command, 32-bit length, 4 zero
    // bytes), the data when not empty, then the CRC-16 of all that when asked.
    static Bytes ACLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data, bool autoCRC16);
    static Bytes ACLWithHeader(const Bytes& header, const std::optional<Bytes>& data,
                               bool autoCRC16 = false);
    static Bytes PJLWithCMD(std::uint16_t cmd, const std::optional<Bytes>& data,
                            std::uint8_t encrypt);
    static Bytes PJLWithHeader(const Bytes& header, const std::optional<Bytes>& data,
                               std::uint8_t encrypt = kNoEncryption);

    static std::uint16_t CRC16(const std::uint8_t* data, std::size_t size);
    static std::uint16_t CRC16(const Bytes& data) { return CRC16(data.data(), data.size()); }

    // Runs the program argv (no shell: every argument stays one word) and
    // answers its standard output, or nothing when that is not valid UTF-8.
    // Blocks until the program ends; its exit status is not examined.
    static std::optional<std::string> executeShellScript(const std::vector<std::string>& argv);
};

} // namespace vx::foundation
