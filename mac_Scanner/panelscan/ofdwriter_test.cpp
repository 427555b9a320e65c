/*
 * Packs small page images into OFD files, unzips each result and compares its XML parts with exact
 * text, so the expected strings fix the layout down to spaces and line breaks. Each test places
 * its input in m_tmp, saves to m_dest through saveImageFormat_ofd and looks parts up by their name
 * in the archive. Folder listings afterwards show whether work folders or half-made packages
 * stayed behind. The last test also drives OfdDocument directly, to leave a document unfinished.
 */
#include "mac_Scanner/panelscan/ofdwriter.h"

#include "mac_Scanner/panelscan/testutil.h"
#include "mac_Scanner/scannermanager/fileutil/ziptest.h"
#include "platform/imageio/testrun.h"

#include <map>

namespace {

using pagetest::ReadText;

class OfdWriter : public pagetest::RootedTest
{
protected:
    // Reads the whole archive into a map from entry name to bytes. The tests index it with [], so
    // a part absent from the package reads as an empty string and fails its comparison instead of
    // stopping the run.
    std::map<std::string, std::string> Parts(const std::string& package)
    {
        std::map<std::string, std::string> parts;
        for (auto& e : vx::ziptest::ReadZip(package))
            parts[e.name] = e.data;
        return parts;
    }

    // Every XML part of the package through xmllint --noout.
    void ExpectWellFormed(const std::string& package)
    {
        // Counts the parts that went through xmllint, since a package without XML parts would
        // otherwise pass with no check made.
        int checked = 0;
        for (const auto& [name, data] : Parts(package)) {
            // The length test has to come first: for a name of under four characters, size() - 4
            // would wrap round and compare would throw.
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
                continue;
            // One scratch file is rewritten for each part. It lies directly in m_root, which keeps
            // it out of the later listings of m_tmp and m_dest.
            const std::string file = m_root + "/part.xml";
            ASSERT_EQ(api_writefile(file, data), 0);
            const vx::testrun::Result r = vx::testrun::Run({"xmllint", "--noout", file});
            EXPECT_EQ(r.status, 0) << name << ": " << r.output;
            ++checked;
        }
        // A package with one page has five XML parts: OFD.xml, Document.xml, DocumentRes.xml,
        // PublicRes.xml and the page's Content.xml. Each further page adds one.
        EXPECT_GE(checked, 5);
    }
};

TEST_F(OfdWriter, OnePageA4At300DpiGivesTheExactParts)
{
    const std::string jpg = m_tmp + "/image_cache_0.jpg";
    // The JPEG is far smaller than the 2480 x 3508 pixels its entry declares below, so the
    // expected page size can only come from the entry, not from the file.
    ASSERT_TRUE(pagetest::MakeJpeg(jpg, 62, 88, 300));
    const std::string out = m_dest + "/doc.ofd";
    ASSERT_EQ(saveImageFormat_ofd(out, {{jpg, 0, 2480, 3508, 300}}, nullptr, nullptr), 0);

    auto parts = Parts(out);
    // 2480 x 25.4 / 300 = 209.97 gives 209, and 3508 x 25.4 / 300 = 297.01 gives 297. The CTM
    // scales the image to the same 209 x 297 as the boxes, and ResourceID 2 points to the media
    // entry in DocumentRes.xml.
    EXPECT_EQ(parts["Doc_0/Pages/Page_0/Content.xml"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
              "    <ofd:Area>\n"
              "        <ofd:BleedBox>0 0 209 297</ofd:BleedBox>\n"
              "        <ofd:PhysicalBox>0 0 209 297</ofd:PhysicalBox>\n"
              "        <ofd:ApplicationBox>0 0 209 297</ofd:ApplicationBox>\n"
              "        <ofd:ContentBox>0 0 209 297</ofd:ContentBox>\n"
              "    </ofd:Area>\n"
              "    <ofd:Content>\n"
              "    <ofd:Layer ID=\"5\" Type=\"Body\">\n"
              "    <ofd:ImageObject ID=\"4\" CTM=\"209 0 0 297 0 0\" Boundary=\"0 0 209 297\" "
              "ResourceID=\"2\"/>\n"
              "    </ofd:Layer>\n"
              "    </ofd:Content>\n"
              "</ofd:Page>");
    // The page used 2 for the media, 3 for the page, 4 for the image object and 5 for the layer,
    // which leaves the counter at 6. The document-wide PhysicalBox reads 210 x 297 although this
    // page is 209 wide, so it does not follow the page's size.
    EXPECT_EQ(parts["Doc_0/Document.xml"],
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
              "    <ofd:CommonData>\n"
              "        <ofd:MaxUnitID>6</ofd:MaxUnitID>\n"
              "        <ofd:PageArea>\n"
              "            <ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>\n"
              "        </ofd:PageArea>\n"
              "        <ofd:PublicRes>PublicRes.xml</ofd:PublicRes>\n"
              "        <ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
              "    </ofd:CommonData>\n"
              "    <ofd:Pages>\n"
              "   <ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>\n"
              "    </ofd:Pages>\n"
              "</ofd:Document>\n");
    // The media file is named after its identifier, and its place in the package is BaseLoc plus
    // that name: Doc_0/Res/2.jpg, the entry compared below.
    EXPECT_EQ(parts["Doc_0/DocumentRes.xml"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">\n"
              "    <ofd:MultiMedias>\n"
              "    <ofd:MultiMedia ID=\"2\" Type=\"Image\" Format=\"JPG\">\n"
              "        <ofd:MediaFile>2.jpg</ofd:MediaFile>\n"
              "    </ofd:MultiMedia>\n"
              "    </ofd:MultiMedias>\n"
              "</ofd:Res>\n");
    // Identifier 1 is the one that text objects name in their Font attribute.
    EXPECT_EQ(parts["Doc_0/PublicRes.xml"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">\n"
              "    <ofd:Fonts>\n"
              "        <ofd:Font ID=\"1\" FontName=\"宋体\"/>\n"
              "    </ofd:Fonts>\n"
              "</ofd:Res>\n");
    EXPECT_EQ(parts["OFD.xml"],
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\" "
              "DocType=\"OFD\">\n"
              "    <ofd:DocBody>\n"
              "        <ofd:DocInfo/>\n"
              "        <ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
              "    </ofd:DocBody>\n"
              "</ofd:OFD>\n");
    EXPECT_EQ(parts["Doc_0/Res/2.jpg"], ReadText(jpg));
    ExpectWellFormed(out);
    // Only the input is left: the source image was copied, not moved, and no work folder stayed
    // behind.
    EXPECT_TRUE(pagetest::List(m_tmp) == std::vector<std::string>{"image_cache_0.jpg"});
}

TEST_F(OfdWriter, TwoPagesNumberTheirUnitsInTurnAndTruncateMillimetres)
{
    const std::string a = m_tmp + "/a.jpg", b = m_tmp + "/b.png";
    ASSERT_TRUE(pagetest::MakeJpeg(a, 20, 30, 100));
    // These bytes are no PNG, yet the save has to succeed: the entry's type 3 alone gives the
    // format name and the extension, and the content is copied without being decoded.
    ASSERT_EQ(api_writefile(b, "not really a png"), 0);
    const std::string out = m_dest + "/two.ofd";
    // 1700 x 2338 at 200 dpi = 215.9 x 296.9 mm: 215 x 296, not rounded.
    ASSERT_EQ(saveImageFormat_ofd(out, {{a, 0, 2480, 3508, 300}, {b, 3, 1700, 2338, 200}}, nullptr,
                                  nullptr),
              0);
    auto parts = Parts(out);
    // References into a std::map stay valid when later [] lookups insert entries, so doc, res and
    // page1 can be held side by side.
    const std::string& doc = parts["Doc_0/Document.xml"];
    // The first page takes 2 to 5 and the second 6 to 9, so the counter ends at 10.
    EXPECT_NE(doc.find("<ofd:MaxUnitID>10</ofd:MaxUnitID>"), std::string::npos);
    EXPECT_NE(doc.find("    <ofd:Pages>\n"
                       "   <ofd:Page ID=\"3\" BaseLoc=\"Pages/Page_0/Content.xml\"/>\n"
                       "   <ofd:Page ID=\"7\" BaseLoc=\"Pages/Page_1/Content.xml\"/>\n"
                       "    </ofd:Pages>\n"),
              std::string::npos)
        << doc;
    const std::string& res = parts["Doc_0/DocumentRes.xml"];
    EXPECT_NE(res.find("<ofd:MultiMedia ID=\"2\" Type=\"Image\" Format=\"JPG\">\n"
                       "        <ofd:MediaFile>2.jpg</ofd:MediaFile>"),
              std::string::npos);
    EXPECT_NE(res.find("<ofd:MultiMedia ID=\"6\" Type=\"Image\" Format=\"PNG\">\n"
                       "        <ofd:MediaFile>6.png</ofd:MediaFile>"),
              std::string::npos)
        << res;
    // Media entries are listed in page order.
    EXPECT_LT(res.find("ID=\"2\""), res.find("ID=\"6\""));
    const std::string& page1 = parts["Doc_0/Pages/Page_1/Content.xml"];
    EXPECT_NE(page1.find("<ofd:Layer ID=\"9\" Type=\"Body\">\n"
                         "    <ofd:ImageObject ID=\"8\" CTM=\"215 0 0 296 0 0\" "
                         "Boundary=\"0 0 215 296\" ResourceID=\"6\"/>"),
              std::string::npos)
        << page1;
    EXPECT_NE(page1.find("<ofd:PhysicalBox>0 0 215 296</ofd:PhysicalBox>"), std::string::npos);
    EXPECT_EQ(parts["Doc_0/Res/6.png"], "not really a png");
    ExpectWellFormed(out);
}

TEST_F(OfdWriter, TextFromTheHookGoesIntoASecondLayerWithItsOwnIdentifiers)
{
    const std::string a = m_tmp + "/a.jpg";
    ASSERT_TRUE(pagetest::MakeJpeg(a, 20, 30, 100));
    std::string seenPath;
    int value = 42;
    const OfdTextHook hook = [&](OfdDocument& doc, const std::string& path, void* user) {
        // Records what the hook receives, so that the test can check the image path and that the
        // caller's pointer arrives unchanged.
        seenPath = path;
        EXPECT_EQ(user, &value);
        // The count is that of the plain text, 3 for "a<b", not the 6 characters of its escaped
        // form.
        doc.ofd_add_text("a<b", 3, 10, 20, 30, 12);
    };
    const std::string out = m_dest + "/text.ofd";
    ASSERT_EQ(saveImageFormat_ofd(out, {{a, 0, 2480, 3508, 300}}, hook, &value), 0);
    EXPECT_EQ(seenPath, a);
    auto parts = Parts(out);
    const std::string& page = parts["Doc_0/Pages/Page_0/Content.xml"];
    // The image part of the page uses 2 to 5. The text object takes 6 while the hook runs and its
    // layer takes 7 afterwards, so the layer's number is the higher one. A box 30 wide for 3
    // characters gives steps of 10, and DeltaX holds two of them, one for each gap between
    // characters.
    EXPECT_NE(page.find("    </ofd:Layer>\n"
                        "    <ofd:Layer ID=\"7\" Type=\"Body\">\n"
                        "    <ofd:TextObject ID=\"6\" Boundary=\"10.000000 20.000000 30.000000 "
                        "12.000000\" Font=\"1\" Size=\"10.000000\" Stroke=\"false\" "
                        "Fill=\"false\">\n"
                        "        <ofd:FillColor Value=\"0 0 0\"/>\n"
                        "        <ofd:TextCode X=\"0\" Y=\"10.000000\" "
                        "DeltaX=\"10.000000 10.000000 \">a&lt;b</ofd:TextCode>\n"
                        "    </ofd:TextObject>\n"
                        "    </ofd:Layer>\n"),
              std::string::npos)
        << page;
    EXPECT_NE(parts["Doc_0/Document.xml"].find("<ofd:MaxUnitID>8</ofd:MaxUnitID>"),
              std::string::npos);
    ExpectWellFormed(out);
}

TEST_F(OfdWriter, FailuresLeaveNoPackageAndNoWorkFolder)
{
    const std::string jpg = m_tmp + "/a.jpg";
    ASSERT_TRUE(pagetest::MakeJpeg(jpg, 10, 10, 100));
    struct Row
    {
        const char* name;
        std::vector<ImageFormat_struct> pages;
        std::string out;
    };
    // The rows fail at different points. MissingImage has a good first page, so a document that
    // already holds a page must be undone; NoResolution would divide by zero dots per inch; the
    // last two have good pages and an output path that cannot be used.
    const Row rows[] = {
        {"MissingImage",
         {{jpg, 0, 10, 10, 100}, {m_tmp + "/absent.jpg", 0, 10, 10, 100}},
         m_dest + "/a.ofd"},
        {"NoResolution", {{jpg, 0, 10, 10, 0}}, m_dest + "/b.ofd"},
        {"RelativeOutput", {{jpg, 0, 10, 10, 100}}, "c.ofd"},
        {"OutputFolderMissing", {{jpg, 0, 10, 10, 100}}, m_dest + "/missing/d.ofd"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(saveImageFormat_ofd(r.out, r.pages, nullptr, nullptr), -1) << r.name;
        EXPECT_TRUE(pagetest::List(m_dest).empty()) << r.name;
        EXPECT_TRUE(pagetest::List(m_tmp) == std::vector<std::string>{"a.jpg"}) << r.name;
    }
    {
        // The inner block ends the document's life without ofd_end, so the listing after it shows
        // the destructor's clean-up.
        OfdDocument doc(m_tmp);
        ASSERT_EQ(doc.ofd_begin(), 0);
        ASSERT_EQ(doc.ofd_add_page({jpg, 0, 10, 10, 100}, nullptr, nullptr), 0);
        EXPECT_EQ(pagetest::List(m_tmp).size(), 2u); // the image and the work folder
    }
    EXPECT_TRUE(pagetest::List(m_tmp) == std::vector<std::string>{"a.jpg"});
}

} // namespace
