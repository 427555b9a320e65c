/*
 * Turns raw device data into what the Wi-Fi setup tool works with: a USB printer's address and
 * identifier, the label of a network's security mode, and a printer's Wi-Fi abilities from the
 * product configuration. The USB texts are built on first use and then kept. The printer record
 * first reduces its name to a type, then looks that type up in the JSON file. Missing or
 * unreadable input leads to empty results or untouched fields, not to errors.
 */
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

#include "platform/paths/paths.h"
#include "platform/roziz/textrules.h"

#include <cjson/cJSON.h>

#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

namespace vx::wifisetup {

namespace {

// Tells only whether anything is left after trimming; it makes no check of the content. The
// argument becomes a std::string, so a C string passed in must not be null.
bool Safe(const std::string& text) { return !roziz::Trim(text).empty(); }

// Characters a URL query may hold as they are.
bool QueryAllowed(unsigned char c)
{
    // '%' is not in the list, so a literal percent sign is itself encoded, as %25.
    return std::isalnum(c) ||
           std::string_view("!$&'()*+,-./:;=?@_~").find(char(c)) != std::string_view::npos;
}

// The UTF-16 code units of a UTF-8 text (bytes that are not valid UTF-8
// count as one unit each, so no serial is lost).
std::vector<std::uint16_t> Utf16Units(const std::string& text)
{
    std::vector<std::uint16_t> units;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the number of continuation bytes. Stray continuation bytes and those
        // from 0xF8 up also get a number here, but the check on ok below turns them away.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        std::uint32_t cp = extra == 3   ? c & 0x07
                           : extra == 2 ? c & 0x0F
                           : extra == 1 ? c & 0x1F
                                        : c;
        bool ok = !(c >= 0x80 && c < 0xC0) && c < 0xF8;
        for (int k = 1; ok && k <= extra; ++k) {
            if (i + std::size_t(k) >= text.size() ||
                (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (static_cast<unsigned char>(text[i + std::size_t(k)]) & 0x3F);
        }
        if (!ok) {
            // Moves on by one byte only, so a valid character right after the bad byte is still
            // read whole.
            units.push_back(c);
            ++i;
            continue;
        }
        // Beyond 16 bits a character takes a surrogate pair: U+1F600 less 0x10000 is 0xF600,
        // giving 0xD83D and 0xDE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            units.push_back(std::uint16_t(0xD800 + (cp >> 10)));
            units.push_back(std::uint16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            units.push_back(std::uint16_t(cp));
        }
        i += std::size_t(extra) + 1;
    }
    return units;
}

// A number-like configuration value ("1", 1, -1); nullopt when absent or not a number.
std::optional<double> NumberOf(const cJSON* item)
{
    if (cJSON_IsNumber(item))
        return item->valuedouble;
    if (cJSON_IsString(item) && Safe(item->valuestring)) {
        char* end = nullptr;
        const double v = std::strtod(item->valuestring, &end);
        // The whole text must be a number: "1" counts, "1x" does not.
        if (end && *end == '\0')
            return v;
    }
    if (cJSON_IsBool(item))
        return cJSON_IsTrue(item) ? 1 : 0;
    return std::nullopt;
}

} // namespace

std::string ProductConfigPath()
{
    return paths::InRoot("/Library/Printers/Varnix/Agents/ProductModules/product.cfg");
}

const std::string& VXUSB::URI()
{
    // Built once: changes to the fields after the first call no longer show. A name "KS785N
    // Series" comes out as "KS785N%20Series".
    if (!m_uri) {
        const std::string raw =
            "usb://" + manufacturer + "/" + printerName + "?serial=" + serialNumber;
        static const char* hex = "0123456789ABCDEF";
        std::string encoded;
        for (unsigned char c : raw) {
            if (QueryAllowed(c)) {
                encoded += char(c);
            } else {
                encoded += '%';
                encoded += hex[c >> 4];
                encoded += hex[c & 15];
            }
        }
        m_uri = encoded;
    }
    return *m_uri;
}

const std::string& VXUSB::UUID()
{
    static const std::string kNone;
    if (!m_uuid) {
        // The empty answer is not kept, so a serial number set later still yields an identifier.
        if (!Safe(serialNumber))
            return kNone;
        std::string uuid = "00000000-0000-";
        const auto units = Utf16Units(serialNumber);
        // Serial "AB12CD" gives 00000000-0000-4142-3132-4344: hyphens follow the second and fourth
        // units, and the rest is neither padded nor cut.
        for (std::size_t i = 0; i < units.size(); ++i) {
            uuid += ToHex(units[i]);
            if (i == 1 || i == 3)
                uuid += '-';
        }
        m_uuid = uuid;
    }
    return *m_uuid;
}

std::string VXUSB::ToHex(std::uint16_t value)
{
    char buf[8];
    // No leading zeros, so the width varies from one to four digits, which fits the buffer.
    std::snprintf(buf, sizeof buf, "%X", unsigned(value));
    return buf;
}

const char* VXWiFi::LabelKey(int security)
{
    // The position is the security number, for example 7 for "WPA2-Personal". A new entry goes at
    // the end, and the bound of 13 below must grow with it.
    static const char* const kLabels[] = {"Other",
                                          "Open",
                                          "WEP",
                                          "WPA-Personal",
                                          "WPA-Enterprise",
                                          "WPA/WPA2-Personal",
                                          "WPA/WPA2-Enterprise",
                                          "WPA2-Personal",
                                          "WPA2-Enterprise",
                                          "WPA2/WPA3-Personal",
                                          "WPA2/WPA3-Enterprise",
                                          "WPA3-Personal",
                                          "WPA3-Enterprise",
                                          "OWE"};
    return security >= 0 && security <= 13 ? kLabels[security] : nullptr;
}

std::optional<std::string> VXWiFi::authModeLabel(const Translate& translate) const
{
    const char* key = LabelKey(security);
    if (!key)
        return std::nullopt;
    // Without a translator the key itself, which is readable English, serves as the label.
    return translate ? translate(key) : std::string(key);
}

VXPrinter::VXPrinter(const std::string& printerType, const std::string& cfgPath)
{
    // The type has to be set first, because configPrinter looks the entry up by it.
    setPrinterType(printerType);
    configPrinter(cfgPath);
}

void VXPrinter::setPrinterType(const std::string& type)
{
    // Does not read the configuration again, so the Wi-Fi fields keep the values of the former
    // type until configPrinter runs.
    m_printerType = roziz::ExtractPrinterType(type);
}

void VXPrinter::configPrinter(const std::string& cfgPath)
{
    if (m_printerType.empty()) {
        wifiPrinter = false;
        return;
    }
    std::ifstream in(cfgPath, std::ios::binary);
    if (!in)
        return;
    std::stringstream text;
    text << in.rdbuf();
    // Malformed text gives null, which the cJSON calls below accept: the loop has no rounds and
    // the fields stay as they were.
    cJSON* root = cJSON_Parse(text.str().c_str());
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, cJSON_GetObjectItemCaseSensitive(root, "printer_info"))
    {
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "device_name");
        if (!cJSON_IsString(name) || !Safe(name->valuestring) || !Safe(m_printerType) ||
            m_printerType != name->valuestring)
            continue;
        const auto support = NumberOf(cJSON_GetObjectItemCaseSensitive(entry, "supportWifi"));
        const auto old = NumberOf(cJSON_GetObjectItemCaseSensitive(entry, "isOldACL"));
        // Any value but zero means yes, so "supportWifi": "2" sets wifiPrinter and a wifiCode of
        // 2. An absent or unusable value gives false and 0.
        wifiPrinter = support && *support != 0;
        wifiCode = support ? std::int64_t(std::llround(*support)) : 0;
        oldAcl = old && *old != 0;
        // The first matching entry wins; later duplicates are ignored.
        break;
    }
    // The entries and their strings belong to root, so it is freed only after the last use of
    // them.
    cJSON_Delete(root);
}

} // namespace vx::wifisetup
