/*
 * Pins the package's text builders to exact output, so that a changed tab, line feed or identifier
 * fails a comparison. The builders are called directly on small literals and no file is written.
 * Table rows are checked with EXPECT, so a failing row prints its name and the rest still run.
 * Fresh identifiers differ from call to call and are checked by their shape instead of their
 * value.
 */
#include "mac_Scanner/ica/vxofd/ofdxml.h"

#include <gtest/gtest.h>

namespace {

using vxofd::EscapeText;

TEST(OfdEscape, PunctuationBecomesReferencesAndTheRestIsCopied)
{
    struct Row
    {
        const char* name;
        // A std::string and not a C string, since one row carries a NUL byte, at which a C string
        // would end.
        std::string text;
        std::string want;
    };
    // The row with \xFF splits its literal because the b after it is a hexadecimal digit and would
    // join the escape. A character cut short counts byte by byte: \xE6\x89 without its third byte
    // gives two U+FFFD, not one.
    const Row rows[] = {
        {"FileNameAsTitle", "img-1.ofd", "img&#45;1&#46;ofd"},
        {"FourNamedEntities", "a\"b&c<d>e", "a&quot;b&amp;c&lt;d&gt;e"},
        {"EveryOtherPunctuationCharacter", "!#$%'()*+,/:;=?@[\\]^_`{|}~",
         "&#33;&#35;&#36;&#37;&#39;&#40;&#41;&#42;&#43;&#44;&#47;&#58;&#59;&#61;&#63;&#64;"
         "&#91;&#92;&#93;&#94;&#95;&#96;&#123;&#124;&#125;&#126;"},
        {"LettersDigitsBlanksAndMultiByteCharacters", "Scan 2024 \xE6\x89\xAB\xE6\x8F\x8F",
         "Scan 2024 \xE6\x89\xAB\xE6\x8F\x8F"},
        {"TabLineFeedAndReturnStay", "a\tb\nc\rd", "a\tb\nc\rd"},
        {"ControlCharactersXmlCannotCarryAreLeftOut", std::string("a\x01\x1f\x0b") + '\0' + "b",
         "ab"},
        {"BytesThatAreNotUtf8BecomeReplacementCharacters",
         "a\xFF"
         "b\xE6\x89",
         "a\xEF\xBF\xBD"
         "b\xEF\xBF\xBD\xEF\xBF\xBD"},
        // Five bytes, none of them part of a character: five replacements.
        {"OverlongAndSurrogateFormsAreNotCharacters", "\xC0\xAF\xED\xA0\x80",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Empty", "", ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(EscapeText(r.text), r.want) << r.name;
}

// A unit is one input character in its escaped form, and it goes in whole or not at all. After 250
// plain bytes a five-byte reference ends at 255 and stays; after 251 it would end at 256 and is
// dropped.
TEST(OfdEscape, EscapedTextIsCutTo255BytesBetweenWholeUnits)
{
    struct Row
    {
        const char* name;
        std::string text;
        std::string want;
    };
    // 250 bytes leave room for exactly one five-byte reference. In the last row the dropped
    // reference ends the text: b would still fit as byte 253, but the result must be a prefix of
    // the input.
    const std::string a250(250, 'a');
    const Row rows[] = {
        {"LongPlainText", std::string(300, 'a'), std::string(255, 'a')},
        {"ReferenceEndingAtTheCap", a250 + "-", a250 + "&#45;"},
        {"ReferenceThatWouldCrossTheCapIsDropped", a250 + "a-", a250 + "a"},
        {"NamedEntityThatWouldCrossTheCapIsDropped", a250 + "aaa&", a250 + "aaa"},
        {"MultiByteCharacterIsNotCutInTwo", a250 + "aaa\xE6\x89\xAB", a250 + "aaa"},
        {"NothingAfterTheCutComesBack", a250 + "aa-b", a250 + "aa"},
    };
    for (const Row& r : rows) {
        const std::string got = EscapeText(r.text);
        EXPECT_EQ(got, r.want) << r.name;
        EXPECT_LE(got.size(), vxofd::kMaxEscaped) << r.name;
    }
    // 51 punctuation marks: 255 bytes are exactly 51 references.
    EXPECT_EQ(EscapeText(std::string(60, '.')).size(), 255u);
}

TEST(OfdDocId, FourFieldsOfTenFromTheFirst32BitsOfEachUuid)
{
    // Bytes not set here are zero. The non-zero ones after the fourth byte must leave no trace in
    // the result.
    std::array<vxofd::Uuid, 4> uuids{};
    uuids[0] = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc};
    uuids[1] = {0x00, 0x00, 0x00, 0xab, 0xff, 0xff};
    uuids[2] = {0xff, 0xff, 0xff, 0xff};
    uuids[3] = {};
    // 12345678 takes eight digits after two blanks; 000000AB loses its leading zeros and takes two
    // digits after eight blanks; zero still shows one digit after nine blanks.
    EXPECT_EQ(vxofd::DocId(uuids), "  12345678        AB  FFFFFFFF         0");
}

// Ten characters: blanks, then 1 to 8 upper-case hexadecimal digits.
bool IsIdField(const std::string& field)
{
    // At most eight digits in a field of ten put the first one at index 2 or later. The second
    // search starts there, so a blank between or after the digits fails, as does a lower-case
    // letter.
    const std::size_t digits = field.find_first_not_of(' ');
    return field.size() == 10 && digits != std::string::npos && digits >= 2 &&
           field.find_first_not_of("0123456789ABCDEF", digits) == std::string::npos;
}

TEST(OfdDocId, FreshIdentifiersHaveTheFormatAndDiffer)
{
    const std::string first = vxofd::NewDocId();
    const std::string second = vxofd::NewDocId();
    for (const std::string& id : {first, second}) {
        // Stops the test on a short identifier, since substr throws when its start lies past the
        // end.
        ASSERT_EQ(id.size(), 40u) << id;
        for (std::size_t f = 0; f < 4; ++f)
            EXPECT_TRUE(IsIdField(id.substr(f * 10, 10))) << "[" << id << "]";
    }
    EXPECT_NE(first, second);
}

TEST(OfdSizes, PageSizeInWholeMillimetresTruncated)
{
    EXPECT_EQ(vxofd::Millimetres(2480, 300), 209); // 209.97
    EXPECT_EQ(vxofd::Millimetres(3508, 300), 297); // 297.01
    EXPECT_EQ(vxofd::Millimetres(1000, 254), 100); // exactly 100
    EXPECT_EQ(vxofd::Millimetres(2550, 300), 215); // letter: 215.9
    EXPECT_EQ(vxofd::Millimetres(600, 0), 50);     // no resolution counts as 300
    // The largest int at one dot per inch: 2147483647 x 254 does not fit in 32 bits, so the
    // product needs a 64-bit type. The result is 54546084633.
    EXPECT_EQ(vxofd::Millimetres(0x7fffffff, 1), 0x7fffffffLL * 254 / 10);
}

TEST(OfdParts, ThreePagesNumberResourcesPagesLayersAndObjects)
{
    const OfdPage pages[3] = {
        {"a", "JPEG", 300, 10, 10}, {"b", "TIFF", 300, 10, 10}, {"c", "JPEG", 300, 10, 10}};
    // Only the first entry is indented; the later ones start at the beginning of their line.
    EXPECT_EQ(vxofd::DocumentResXml(pages, 3),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">\n"
              "\t<ofd:MultiMedias>\n"
              "\t\t<ofd:MultiMedia ID=\"1\" Type=\"Image\" Format=\"JPG\">"
              "<ofd:MediaFile>0.jpeg</ofd:MediaFile></ofd:MultiMedia>\n"
              "<ofd:MultiMedia ID=\"2\" Type=\"Image\" Format=\"TIFF\">"
              "<ofd:MediaFile>1.tif</ofd:MediaFile></ofd:MultiMedia>\n"
              "<ofd:MultiMedia ID=\"3\" Type=\"Image\" Format=\"JPG\">"
              "<ofd:MediaFile>2.jpeg</ofd:MediaFile></ofd:MultiMedia>\n"
              "\t</ofd:MultiMedias>\n"
              "</ofd:Res>");
    // With three pages the resources take 1 to 3, the pages 4 to 6, the layers and objects 7 to
    // 12, and the maximum is 4 x 3 + 1 = 13. The box 210 x 297 is fixed: the builder gets only the
    // page count, and each page states its own size in its Content.xml.
    EXPECT_EQ(vxofd::DocumentXml(3), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
                                     "\t<ofd:CommonData>\n"
                                     "\t\t<ofd:MaxUnitID>13</ofd:MaxUnitID>\n"
                                     "\t\t<ofd:PageArea>\n"
                                     "\t\t<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>\n"
                                     "\t\t</ofd:PageArea>\n"
                                     "\t\t<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
                                     "\t</ofd:CommonData>\n"
                                     "\t<ofd:Pages>\n"
                                     "\t<ofd:Page ID=\"4\" BaseLoc=\"Pages/Page_0/Content.xml\"/>\n"
                                     "<ofd:Page ID=\"5\" BaseLoc=\"Pages/Page_1/Content.xml\"/>\n"
                                     "<ofd:Page ID=\"6\" BaseLoc=\"Pages/Page_2/Content.xml\"/>\n"
                                     "\t</ofd:Pages>\n"
                                     "</ofd:Document>");
    struct Ids
    {
        const char* layer;
        const char* object;
        const char* resource;
    };
    const Ids want[3] = {{"7", "8", "1"}, {"9", "10", "2"}, {"11", "12", "3"}};
    for (int j = 0; j < 3; ++j) {
        const std::string content = vxofd::ContentXml(j, 3, 3, 3);
        // The closing quote is part of the search, so that 1 is not found in 10 or 11.
        EXPECT_NE(content.find(std::string("<ofd:Layer ID=\"") + want[j].layer + "\""),
                  std::string::npos)
            << j;
        EXPECT_NE(content.find(std::string("<ofd:ImageObject ID=\"") + want[j].object + "\""),
                  std::string::npos)
            << j;
        EXPECT_NE(content.find(std::string("ResourceID=\"") + want[j].resource + "\"/>"),
                  std::string::npos)
            << j;
    }
}

TEST(OfdParts, EntryFileWithAndWithoutDocumentInformation)
{
    const std::string id = "  12345678        AB  FFFFFFFF         0";
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\" "
        "DocType=\"OFD\">\n"
        "\t<ofd:DocBody>\n"
        "\t\t<ofd:DocInfo>\n"
        "\t\t\t<ofd:Creator>VarnixOFDCreator</ofd:Creator>\n"
        "\t\t\t<ofd:CreatorVersion>1.0.8</ofd:CreatorVersion>\n"
        "\t\t\t<ofd:DocID>  12345678        AB  FFFFFFFF         0</ofd:DocID>\n";
    const std::string tail = "\t\t\t</ofd:DocInfo>\n"
                             "\t\t<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
                             "\t</ofd:DocBody>\n"
                             "</ofd:OFD>";
    EXPECT_EQ(vxofd::EntryXml(id, nullptr), head + tail);

    OfdDocInfo info;
    info.title = "img-1.ofd";
    info.author = "varnix";
    info.subject = "A & B";
    // The lines come as author, title, subject, keywords, whatever order the fields were set in.
    // With information given but no keywords, the element stays and is empty.
    EXPECT_EQ(vxofd::EntryXml(id, &info), head +
                                              "\t\t\t<ofd:Author>varnix</ofd:Author>\n"
                                              "\t\t\t<ofd:Title>img&#45;1&#46;ofd</ofd:Title>\n"
                                              "\t\t\t<ofd:Subject>A &amp; B</ofd:Subject>\n"
                                              "\t\t\t<ofd:Keywords></ofd:Keywords>\n" +
                                              tail);
    info.keywords = {"scan", "x-y"};
    // Each keyword ends its own line, which puts the closing tag at the start of the next one.
    EXPECT_EQ(vxofd::EntryXml(id, &info),
              head +
                  "\t\t\t<ofd:Author>varnix</ofd:Author>\n"
                  "\t\t\t<ofd:Title>img&#45;1&#46;ofd</ofd:Title>\n"
                  "\t\t\t<ofd:Subject>A &amp; B</ofd:Subject>\n"
                  "\t\t\t<ofd:Keywords><ofd:Keyword>scan</ofd:Keyword>\n"
                  "<ofd:Keyword>x&#45;y</ofd:Keyword>\n"
                  "</ofd:Keywords>\n" +
                  tail);
}

} // namespace
