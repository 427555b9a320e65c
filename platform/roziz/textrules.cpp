/*
 * Takes apart and builds the short texts that name a printer: make-and-model strings, device URIs
 * and IEEE 1284 ids. The functions keep no state but share small steps: Trim cleans the input of
 * the model rule and the keys and values of the id parser, while the percent coders serve the two
 * USB URI functions. Only ParseUsbUri reports failure; the others return what they could make of
 * the input.
 */
#include "platform/roziz/textrules.h"

#include "platform/base/hex.h"

#include <cctype>

namespace vx::roziz {

std::string Trim(std::string_view text)
{
    const char* ws = " \t\r\n\v\f";
    const auto b = text.find_first_not_of(ws);
    if (b == std::string_view::npos)
        return {};
    const auto e = text.find_last_not_of(ws);
    return std::string(text.substr(b, e - b + 1));
}

std::string ExtractPrinterType(std::string_view makeAndModel)
{
    const std::string text = Trim(makeAndModel);
    std::vector<std::string> words;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t blank = text.find(' ', pos);
        const std::size_t end = blank == std::string::npos ? text.size() : blank;
        // Two blanks in a row enclose an empty word, which must not count towards the word totals
        // tested below.
        if (end > pos)
            words.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    if (words.size() < 2 || words[0] != kMakerName)
        return text;
    if (text.find("PLUS") != std::string::npos && words.size() >= 4)
        return words[1] + " " + words[2];
    return words[1];
}

std::string DeletePrefixesSuffixes(std::string_view text, const std::vector<std::string>& prefixes,
                                   const std::vector<std::string>& suffixes)
{
    std::string out(text);
    for (const std::string& p : prefixes) {
        // An empty prefix would match any text and end the loop before a later, real prefix is
        // tried.
        if (!p.empty() && out.compare(0, p.size(), p) == 0) {
            out.erase(0, p.size());
            break;
        }
    }
    for (const std::string& s : suffixes) {
        // An empty marker would be found at 0 and wipe the whole text.
        if (s.empty())
            continue;
        const std::size_t at = out.find(s);
        if (at != std::string::npos)
            out.erase(at);
    }
    return out;
}

std::string PercentEncode(std::string_view text)
{
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned, because a negative char is invalid both for isalnum and as a table index. Byte
    // 0xE9 gives hex[14] and hex[9], so "%E9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string PercentDecode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && vx::HexDigitValue(text[i + 1]) >= 0 &&
            vx::HexDigitValue(text[i + 2]) >= 0) {
            out += char(vx::HexDigitValue(text[i + 1]) * 16 + vx::HexDigitValue(text[i + 2]));
            // Together with the loop's own step this passes the whole escape, so decoded text is
            // not decoded again: "%2541" gives "%41".
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string MakeUsbUri(std::string_view maker, std::string_view model, std::string_view serial)
{
    std::string uri = "usb://" + PercentEncode(maker) + "/" + PercentEncode(model);
    if (!serial.empty())
        uri += "?serial=" + PercentEncode(serial);
    return uri;
}

bool ParseUsbUri(std::string_view uri, UsbUri* out)
{
    constexpr std::string_view scheme = "usb://";
    if (uri.substr(0, scheme.size()) != scheme)
        return false;
    std::string_view rest = uri.substr(scheme.size());
    std::string_view query;
    if (const auto q = rest.find('?'); q != std::string_view::npos) {
        query = rest.substr(q + 1);
        rest = rest.substr(0, q);
    }
    const auto slash = rest.find('/');
    if (slash == std::string_view::npos || slash == 0 || slash + 1 >= rest.size())
        return false;
    UsbUri parsed;
    // Decoding comes after the splitting, so that an encoded "/", "?" or "&" inside a field is not
    // taken for a separator.
    parsed.maker = PercentDecode(rest.substr(0, slash));
    parsed.model = PercentDecode(rest.substr(slash + 1));
    while (!query.empty()) {
        const auto amp = query.find('&');
        const std::string_view item = query.substr(0, amp);
        if (item.substr(0, 7) == "serial=")
            parsed.serial = PercentDecode(item.substr(7));
        if (amp == std::string_view::npos)
            break;
        query = query.substr(amp + 1);
    }
    *out = std::move(parsed);
    return true;
}

std::map<std::string, std::string> Parse1284DeviceId(std::string_view text)
{
    std::map<std::string, std::string> fields;
    while (!text.empty()) {
        const auto semi = text.find(';');
        const std::string_view item = text.substr(0, semi);
        // Only the first colon splits, so a value may hold more of them; an item without one is
        // skipped.
        const auto colon = item.find(':');
        if (colon != std::string_view::npos) {
            std::string key = Trim(item.substr(0, colon));
            for (char& c : key)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            const std::string value = Trim(item.substr(colon + 1));
            if (key == "MANUFACTURER")
                key = "MFG";
            else if (key == "MODEL")
                key = "MDL";
            else if (key == "SERIALNUMBER" || key == "SERN")
                key = "SN";
            // Checked after the renaming, so a long and a short spelling count as one field and
            // the earlier item wins, even when its value is empty.
            if (!key.empty() && !fields.count(key))
                fields[key] = value;
        }
        if (semi == std::string_view::npos)
            break;
        text = text.substr(semi + 1);
    }
    return fields;
}

} // namespace vx::roziz
