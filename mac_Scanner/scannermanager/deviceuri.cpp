/*
 * Converts between device addresses and their text form: it reads hex and decimal components,
 * picks fields out of a semicolon-separated identity string, and formats USB and network URIs. The
 * number parsers stop at the first character that does not fit and clamp on overflow instead of
 * reporting an error.
 */
#include "mac_Scanner/scannermanager/deviceuri.h"

#include "platform/base/hex.h"

#include <climits>
#include <cstdio>

namespace {

std::size_t SkipBlanks(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    return i;
}

} // namespace

std::uint32_t ParseHexComponent(std::string_view text)
{
    std::size_t i = SkipBlanks(text);
    if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
        vx::HexDigitValue(text[i + 2]) >= 0)
        i += 2;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const int d = vx::HexDigitValue(text[i]);
        if (d < 0)
            break;
        // The 64-bit value is checked after each digit, so it cannot wrap: "100000000" returns
        // 0xFFFFFFFF.
        value = value * 16 + unsigned(d);
        if (value > 0xFFFFFFFFu)
            return 0xFFFFFFFFu;
    }
    return std::uint32_t(value);
}

int ParseDecComponent(std::string_view text)
{
    std::size_t i = SkipBlanks(text);
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Also right for "-2147483648", whose magnitude exceeds INT_MAX but whose result is
        // INT_MIN.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    return int(negative ? -value : value);
}

bool IdentityValue(std::string_view identity, std::string_view key, std::string* value)
{
    const std::size_t at = identity.find(key);
    if (at == std::string_view::npos)
        return false;
    std::string_view rest = identity.substr(at + key.size());
    // Without a semicolon, end is npos and the value runs to the end of the string.
    const std::size_t end = rest.find(';');
    if (value)
        value->assign(rest.substr(0, end));
    return true;
}

DeviceIdentity ParseIdentity(std::string_view identity)
{
    DeviceIdentity id;
    std::string text;
    // A missing field keeps the default from DeviceIdentity.
    if (IdentityValue(identity, "LID:", &text))
        id.locationId = ParseHexComponent(text);
    if (IdentityValue(identity, "MDL:", &text))
        id.model = text.substr(0, kModelNameMax);
    return id;
}

std::string MakeUsbUri(unsigned vid, unsigned pid, unsigned locationId, bool safe)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "usb://%x/%x/%x/%s", vid, pid, locationId,
                  safe ? "scan_safe" : "scan");
    return buf;
}

std::string MakeNetUri(std::string_view address, int port)
{
    return "net://" + std::string(address) + ":" + std::to_string(port);
}
