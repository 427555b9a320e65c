/*
 * Builds the XML parts of an OFD document as strings and writes no files itself. The parts refer
 * to each other by numbers: with n pages, the images take IDs 1 to n, the pages n+1 to 2n, and the
 * layers and image objects alternate from 2n+1 to 4n. DocumentResXml, DocumentXml and ContentXml
 * must therefore be given the same page count. The functions share no state; text from outside
 * goes through EscapeText, and page sizes in pixels become whole millimetres through Millimetres.
 */
#include "mac_Scanner/ica/vxofd/ofdxml.h"

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

#include <uuid/uuid.h>

#include <cstdio>

namespace vxofd {
namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
constexpr char kReplacement[] = "\xEF\xBF\xBD"; // U+FFFD

// Covers printable ASCII except letters, digits and the space. The ranges are fixed, so the locale
// has no influence as it would with std::ispunct.
bool IsPunctuation(unsigned char c)
{
    return (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) ||
           (c >= 123 && c <= 126);
}

// The length of the UTF-8 character at text[at] that XML may carry, or 0
// when the bytes there are not one (a stray continuation byte, a cut or
// over-long sequence, a surrogate, U+FFFE, U+FFFF, beyond U+10FFFF).
std::size_t CharacterLength(std::string_view text, std::size_t at)
{
    // Char may be signed, in which case bytes from 0x80 up would compare as negative. The position
    // must lie inside the text, since byte 0 is read unchecked.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        // Plain ASCII ends here too, so 0 does not by itself mean a broken byte. EscapeText deals
        // with ASCII beforehand, and CharacterCount takes 0 as one character.
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC, the
        // euro sign.
        code = (code << 6) | (byte(i) & 0x3F);
    }
    // Indexed by length, so the first two entries are only fillers. E0 80 80 decodes to 0, below
    // 0x800, and is rejected as over-long.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) ||
        code == 0xFFFE || code == 0xFFFF)
        return 0;
    return length;
}

// The format must hold two %lld and nothing else; it is no literal here, so the compiler may not
// check it. Output beyond 511 characters is cut.
std::string Format(const char* format, long long a, long long b)
{
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

} // namespace

// Punctuation becomes a named entity where api_xmlentity knows one and a decimal reference
// otherwise, such as &#40; for an opening parenthesis.
std::string EscapeText(std::string_view text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto c = static_cast<unsigned char>(text[at]);
        std::string unit;
        std::size_t length = 1;
        if (IsPunctuation(c)) {
            if (const char* entity = api_xmlentity(static_cast<char>(c)))
                unit = entity;
            else
                unit = "&#" + std::to_string(c) + ";";
        } else if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            ++at; // not a character of XML 1.0, not even as a reference
            continue;
        } else if (c < 0x80) {
            unit.assign(1, static_cast<char>(c));
        } else if ((length = CharacterLength(text, at)) != 0) {
            unit.assign(text.substr(at, length));
        } else {
            // The failed test above has set length to 0. Without this reset the loop would stay on
            // the same byte for ever.
            length = 1;
            unit = kReplacement;
        }
        // The limit is tested on whole units, so neither an entity nor a UTF-8 character is cut in
        // half. The rest of the text is dropped without notice.
        if (out.size() + unit.size() > kMaxEscaped)
            break;
        out += unit;
        at += length;
    }
    return out;
}

// A broken byte counts as one character, matching the single replacement EscapeText writes: 61 FF
// C3 A9 counts as 3.
std::size_t CharacterCount(std::string_view text)
{
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); ++count) {
        const std::size_t length = CharacterLength(text, at);
        at += length ? length : 1;
    }
    return count;
}

std::string DocId(const std::array<Uuid, 4>& uuids)
{
    std::string id;
    for (const Uuid& u : uuids) {
        // Takes the first four bytes, highest first. The casts come before the shifts because a
        // byte promoted to int could be shifted into the sign bit.
        const unsigned long field = (static_cast<unsigned long>(u[0]) << 24) |
                                    (static_cast<unsigned long>(u[1]) << 16) |
                                    (static_cast<unsigned long>(u[2]) << 8) | u[3];
        char text[16];
        std::snprintf(text, sizeof text, "%10lX", field);
        id += text;
    }
    return id;
}

std::string NewDocId()
{
    // DocId uses only four bytes of each UUID; in the time-based ones these are the
    // fastest-changing part of the time stamp.
    std::array<Uuid, 4> uuids{};
    uuid_generate(uuids[0].data());
    uuid_generate_random(uuids[1].data());
    uuid_generate_time(uuids[2].data());
    // The safe form says whether the time stamp was made race-free; either
    // way the UUID is a fresh time-based one.
    uuid_generate_time_safe(uuids[3].data());
    return DocId(uuids);
}

// The result is cut, not rounded: 2480 pixels at 300 dpi are 629920 / 3000 = 209.97 and give 209.
// A resolution of zero counts as 300.
long long Millimetres(int pixels, int resolution)
{
    if (resolution == 0)
        resolution = 300;
    // 25.4 = 254 / 10 in integers, so that exact lengths are not lost to
    // rounding before the truncation.
    return static_cast<long long>(pixels) * 254 / (static_cast<long long>(resolution) * 10);
}

std::string EntryXml(std::string_view docId, const OfdDocInfo* info)
{
    std::string x = kDeclaration;
    x += "<ofd:OFD xmlns:ofd=\"";
    x += kNamespace;
    x += "\" Version=\"1.1\" DocType=\"OFD\">\n"
         "\t<ofd:DocBody>\n"
         "\t\t<ofd:DocInfo>\n"
         "\t\t\t<ofd:Creator>VarnixOFDCreator</ofd:Creator>\n"
         "\t\t\t<ofd:CreatorVersion>1.0.8</ofd:CreatorVersion>\n"
         "\t\t\t<ofd:DocID>";
    x += docId;
    x += "</ofd:DocID>\n";
    // Without info the entry names only the creator, its version and the ID. An empty keyword list
    // still yields an empty Keywords element.
    if (info) {
        x += "\t\t\t<ofd:Author>" + EscapeText(info->author) + "</ofd:Author>\n";
        x += "\t\t\t<ofd:Title>" + EscapeText(info->title) + "</ofd:Title>\n";
        x += "\t\t\t<ofd:Subject>" + EscapeText(info->subject) + "</ofd:Subject>\n";
        x += "\t\t\t<ofd:Keywords>";
        for (const std::string& keyword : info->keywords)
            x += "<ofd:Keyword>" + EscapeText(keyword) + "</ofd:Keyword>\n";
        x += "</ofd:Keywords>\n";
    }
    x += "\t\t\t</ofd:DocInfo>\n"
         "\t\t<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
         "\t</ofd:DocBody>\n"
         "</ofd:OFD>";
    return x;
}

// The name counts from zero, and any format other than exactly "TIFF" is taken as JPEG. The image
// must be stored under this name for the resource list to find it.
std::string MediaFile(const OfdPage& page, int pageIndex)
{
    return std::to_string(pageIndex) + (page.format == "TIFF" ? ".tif" : ".jpeg");
}

std::string DocumentResXml(const OfdPage* pages, int pageCount)
{
    std::string x = kDeclaration;
    x += "<ofd:Res xmlns:ofd=\"";
    x += kNamespace;
    x += "\" BaseLoc=\"Res\">\n"
         "\t<ofd:MultiMedias>\n"
         "\t\t";
    for (int j = 0; j < pageCount; ++j) {
        const char* format = pages[j].format == "TIFF" ? "TIFF" : "JPG";
        // The ID is one higher than the number in the file name: page 0 as JPEG has ID 1 and file
        // 0.jpeg.
        x += "<ofd:MultiMedia ID=\"" + std::to_string(j + 1) + "\" Type=\"Image\" Format=\"" +
             format + "\"><ofd:MediaFile>" + MediaFile(pages[j], j) +
             "</ofd:MediaFile></ofd:MultiMedia>\n";
    }
    x += "\t</ofd:MultiMedias>\n"
         "</ofd:Res>";
    return x;
}

std::string ContentXml(int pageIndex, int pageCount, long long widthMm, long long heightMm)
{
    const long long n = pageCount;
    const long long j = pageIndex;
    std::string x = kDeclaration;
    x += "<ofd:Page xmlns:ofd=\"";
    x += kNamespace;
    x += "\">\n";
    x +=
        Format("\t<ofd:Area><ofd:PhysicalBox>0 0 %lld %lld</ofd:PhysicalBox>\n", widthMm, heightMm);
    x += "</ofd:Area>\n"
         "\t<ofd:Content>\n";
    // With three pages, the second one (index 1) gets layer 9 and image object 10.
    x += Format("\t\t<ofd:Layer ID=\"%lld\" Type=\"Body\"><ofd:ImageObject ID=\"%lld\" ",
                2 * n + 1 + 2 * j, 2 * n + 2 + 2 * j);
    // The matrix stretches the image to the full page, the same box that Boundary gives.
    x += Format("CTM=\"%lld 0 0 %lld 0 0\" ", widthMm, heightMm);
    x += Format("Boundary=\"0 0 %lld %lld\" ", widthMm, heightMm);
    // Must equal the MultiMedia ID that DocumentResXml gives this page.
    x += "ResourceID=\"" + std::to_string(j + 1) + "\"/></ofd:Layer>\n";
    x += "\t</ofd:Content>\n"
         "</ofd:Page>";
    return x;
}

std::string DocumentXml(int pageCount)
{
    const long long n = pageCount;
    std::string x = kDeclaration;
    x += "<ofd:Document xmlns:ofd=\"";
    x += kNamespace;
    // The last image object has ID 4n, so 4n + 1 lies above every ID in use: 13 for three pages.
    // The 210 by 297 box is A4; each page states its own size in its content part.
    x += "\">\n"
         "\t<ofd:CommonData>\n"
         "\t\t<ofd:MaxUnitID>" +
         std::to_string(4 * n + 1) +
         "</ofd:MaxUnitID>\n"
         "\t\t<ofd:PageArea>\n"
         "\t\t<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>\n"
         "\t\t</ofd:PageArea>\n"
         "\t\t<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
         "\t</ofd:CommonData>\n"
         "\t<ofd:Pages>\n"
         "\t";
    // Page IDs follow the n images, while the folder names count from zero: of three pages, the
    // first has ID 4 and lies in Page_0.
    for (long long j = 0; j < n; ++j)
        x += Format("<ofd:Page ID=\"%lld\" BaseLoc=\"Pages/Page_%lld/Content.xml\"/>\n", n + 1 + j,
                    j);
    x += "\t</ofd:Pages>\n"
         "</ofd:Document>";
    return x;
}

} // namespace vxofd
