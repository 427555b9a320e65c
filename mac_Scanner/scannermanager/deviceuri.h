// The two texts by which a host names a device: the device URI
// ("usb://vid/pid/location/...", "net://address[:port]") and the identity
// string ("LID:%x;MDL:%s;" items in any order). The parsers take any bytes
// (very long, without separators, not UTF-8) and never read past the text
// or write past a field.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

constexpr int kScannerTcpPort = 9200;

// A hexadecimal number as strtoul reads one (leading blanks, optional "0x"),
// ending at the first other character; values past 32 bits saturate.
std::uint32_t ParseHexComponent(std::string_view text);
// A decimal number (leading blanks, optional sign) ending at the first other
// character; values past the int range saturate.
int ParseDecComponent(std::string_view text);

// The value of a four-character identity key ("LID:", "MDL:"): from after the
// key to the next ';' or the end. false when the key does not occur.
bool IdentityValue(std::string_view identity, std::string_view key, std::string* value);

struct DeviceIdentity
{
    std::uint32_t locationId = 0; // "LID:" (hexadecimal); 0 when absent
    std::string model;            // "MDL:", at most kModelNameMax characters
};
constexpr std::size_t kModelNameMax = 31;
DeviceIdentity ParseIdentity(std::string_view identity);

// The URIs the library writes itself.
std::string MakeUsbUri(unsigned vid, unsigned pid, unsigned locationId, bool safe);
std::string MakeNetUri(std::string_view address, int port);
