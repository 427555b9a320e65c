/*
 * Checks the XPS writer from the outside: a test typically makes JPEG files in m_tmp, writes a
 * package under m_dest, then reads the zip back and compares part names and exact part text. One
 * test also converts a package with xpstopdf and measures the PDF pages, so page size and image
 * lookup are confirmed by another reader. The failure tests look at the folders instead, since a
 * run that returns -1 must leave neither a package nor a work folder.
 */
#include "mac_Scanner/panelscan/xpswriter.h"

#include "mac_Scanner/panelscan/testutil.h"
#include "mac_Scanner/scannermanager/fileutil/ziptest.h"
#include "platform/imageio/testrun.h"

#include <map>

namespace {

using pagetest::ReadText;

class XpsWriter : public pagetest::RootedTest
{
protected:
    // Keyed by entry name, so entry order is lost and of two entries with one name only the later
    // stays; a test that cares about either reads the zip directly. Looking a part up with
    // operator[] gives an empty text when it is absent, so a missing part simply fails the
    // comparison.
    std::map<std::string, std::string> Parts(const std::string& package)
    {
        std::map<std::string, std::string> parts;
        for (auto& e : vx::ziptest::ReadZip(package))
            parts[e.name] = e.data;
        return parts;
    }
};

TEST_F(XpsWriter, OnePageCarriesItsSizeInXpsUnitsEverywhere)
{
    const std::string jpg = m_tmp + "/image_cache_0.jpg";
    // The file is only 62 x 88 pixels while the entry below claims 2480 x 3508 at 300 dpi. The
    // expected page therefore shows that the size comes from the entry and not from the JPEG: 2480
    // x 96 / 300 = 793.60 and 3508 x 96 / 300 = 1122.56.
    ASSERT_TRUE(pagetest::MakeJpeg(jpg, 62, 88, 300));
    const std::string out = m_dest + "/doc.xps";
    ASSERT_EQ(saveImageFormat_xps(out, {{jpg, 0, 2480, 3508, 300}}), 0);

    auto parts = Parts(out);
    EXPECT_EQ(parts["Documents/1/Pages/1.fpage"],
              "<FixedPage Width=\"793.60\" Height=\"1122.56\" "
              "xmlns=\"http://schemas.microsoft.com/xps/2005/06\" xml:lang=\"und\">\n"
              "<Path Data=\"M 0,0 L 793.60,0 793.60,1122.56 0,1122.56 z\">\n"
              "<Path.Fill>\n"
              "    <ImageBrush ImageSource=\"/Documents/1/Resources/Images/1.jpg\" "
              "Viewbox=\"0,0,793.60,1122.56\" TileMode=\"None\" ViewboxUnits=\"Absolute\" "
              "ViewportUnits=\"Absolute\" Viewport=\"0,0,793.60,1122.56\" />\n"
              "</Path.Fill>\n"
              "</Path>\n"
              "</FixedPage>\n");
    // The part is stored as 1.JPG although the brush above refers to 1.jpg. Part names in a
    // package are compared without regard to case, so the two match, but a lookup in this map has
    // to use the stored spelling.
    EXPECT_EQ(parts["Documents/1/Resources/Images/1.JPG"], ReadText(jpg));
    EXPECT_EQ(parts["_rels/.rels"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
              "<Relationship Target=\"/FixedDocumentSequence.fdseq\" Id=\"R0\" "
              "Type=\"http://schemas.microsoft.com/xps/2005/06/fixedrepresentation\" />\n"
              "</Relationships>\n");
    EXPECT_EQ(parts["_rels/FixedDocumentSequence.fdseq.rels"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<Relationships "
              "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
              "</Relationships>\n");
    const std::string& types = parts["[Content_Types].xml"];
    EXPECT_NE(types.find("<Default Extension=\"JPG\" ContentType=\"image/jpeg\"/>\n"),
              std::string::npos);
    // No part has a type of its own; each gets it from its extension, so a part with a new
    // extension needs its own Default line.
    EXPECT_EQ(types.find("Override"), std::string::npos);
    // Nothing of the work is left in the temporary folder.
    EXPECT_TRUE(pagetest::List(m_tmp) == std::vector<std::string>{"image_cache_0.jpg"});
}

TEST_F(XpsWriter, ThreePagesAreListedInOrderEachWithItsOwnImage)
{
    std::vector<ImageFormat_struct> pages;
    for (int i = 0; i < 3; ++i) {
        const std::string jpg = m_tmp + "/p" + std::to_string(i) + ".jpg";
        // Each image is one pixel wider than the one before (20, 21, 22), so their bytes differ
        // and a page given its neighbour's image fails the byte comparison at the end.
        ASSERT_TRUE(pagetest::MakeJpeg(jpg, 20 + i, 30, 100));
        pages.push_back({jpg, 0, 20 + i, 30, 100});
    }
    const std::string out = m_dest + "/three.xps";
    ASSERT_EQ(saveImageFormat_xps(out, pages), 0);

    std::vector<std::string> names;
    for (auto& e : vx::ziptest::ReadZip(out))
        names.push_back(e.name);
    // Folders have entries of their own, ending in a slash, and the list is in byte order: the
    // bracket of [Content_Types].xml comes after the capital letters and before the underscore of
    // _rels. The comparison is exact, so a stray or repeated entry fails it as well.
    const std::vector<std::string> want = {"Documents/",
                                           "Documents/1/",
                                           "Documents/1/FixedDocument.fdoc",
                                           "Documents/1/Pages/",
                                           "Documents/1/Pages/1.fpage",
                                           "Documents/1/Pages/2.fpage",
                                           "Documents/1/Pages/3.fpage",
                                           "Documents/1/Pages/_rels/",
                                           "Documents/1/Pages/_rels/1.fpage.rels",
                                           "Documents/1/Pages/_rels/2.fpage.rels",
                                           "Documents/1/Pages/_rels/3.fpage.rels",
                                           "Documents/1/Resources/",
                                           "Documents/1/Resources/Images/",
                                           "Documents/1/Resources/Images/1.JPG",
                                           "Documents/1/Resources/Images/2.JPG",
                                           "Documents/1/Resources/Images/3.JPG",
                                           "FixedDocumentSequence.fdseq",
                                           "[Content_Types].xml",
                                           "_rels/",
                                           "_rels/.rels",
                                           "_rels/FixedDocumentSequence.fdseq.rels"};
    EXPECT_EQ(names, want);

    auto parts = Parts(out);
    EXPECT_EQ(parts["Documents/1/FixedDocument.fdoc"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
              "<PageContent Source=\"/Documents/1/Pages/1.fpage\" />\n"
              "<PageContent Source=\"/Documents/1/Pages/2.fpage\" />\n"
              "<PageContent Source=\"/Documents/1/Pages/3.fpage\" />\n"
              "</FixedDocument>\n");
    for (int n = 1; n <= 3; ++n) {
        const std::string rels =
            parts["Documents/1/Pages/_rels/" + std::to_string(n) + ".fpage.rels"];
        EXPECT_NE(rels.find("Target=\"/Documents/1/Resources/Images/" + std::to_string(n) +
                            ".jpg\" Id=\"R0\" "
                            "Type=\"http://schemas.microsoft.com/xps/2005/06/required-resource\""),
                  std::string::npos)
            << rels;
        EXPECT_EQ(parts["Documents/1/Resources/Images/" + std::to_string(n) + ".JPG"],
                  ReadText(pages[std::size_t(n - 1)].path));
    }
}

TEST_F(XpsWriter, XpstopdfRendersEveryPageAtItsSize)
{
    // 200 x 100 pixels at 50 dpi = 4 x 2 inches; 90 x 150 at 100 dpi.
    const std::string a = m_tmp + "/a.jpg", b = m_tmp + "/b.jpg";
    ASSERT_TRUE(pagetest::MakeJpeg(a, 200, 100, 50, true));
    ASSERT_TRUE(pagetest::MakeJpeg(b, 90, 150, 100));
    const std::string out = m_dest + "/two.xps";
    ASSERT_EQ(saveImageFormat_xps(out, {{a, 0, 200, 100, 50}, {b, 0, 90, 150, 100}}), 0);

    const std::string pdf = m_root + "/two.pdf";
    const vx::testrun::Result r = vx::testrun::Run({"xpstopdf", out, pdf});
    ASSERT_EQ(r.status, 0) << r.output;
    const auto sizes = vx::testrun::MutoolPageSizes(pdf);
    ASSERT_EQ(sizes.size(), 2u);
    // PDF sizes are in points, 72 to the inch: 4 x 2 inches give 288 x 144, and 90 x 150 pixels at
    // 100 dpi are 0.9 x 1.5 inches, or 64.8 x 108.
    EXPECT_NEAR(sizes[0].first, 288.0, 0.1);
    EXPECT_NEAR(sizes[0].second, 144.0, 0.1);
    EXPECT_NEAR(sizes[1].first, 64.8, 0.1);
    EXPECT_NEAR(sizes[1].second, 108.0, 0.1);
    // Both images were found through their lower-case references and drawn.
    const vx::testrun::Result info = vx::testrun::Run({"mutool", "info", pdf});
    EXPECT_NE(info.output.find("Images (2)"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("200x100 8bpc DevRGB"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("90x150 8bpc DevGray"), std::string::npos) << info.output;
}

TEST_F(XpsWriter, FailuresLeaveNoPackageAndNoWorkFolder)
{
    const std::string jpg = m_tmp + "/a.jpg";
    ASSERT_TRUE(pagetest::MakeJpeg(jpg, 10, 10, 100));
    struct Row
    {
        const char* name;
        std::vector<ImageFormat_struct> pages;
        std::string out;
    };
    // The rows fail at different points. MissingImage has a good first page, so the work folder
    // already holds a page when the second one fails. NoResolution has a dpi of 0, by which the
    // page size would be divided. OutputFolderMissing has nothing wrong with its pages, only with
    // the place of the archive.
    const Row rows[] = {
        {"MissingImage",
         {{jpg, 0, 10, 10, 100}, {m_tmp + "/absent.jpg", 0, 10, 10, 100}},
         m_dest + "/a.xps"},
        {"NoResolution", {{jpg, 0, 10, 10, 0}}, m_dest + "/b.xps"},
        {"RelativeOutput", {{jpg, 0, 10, 10, 100}}, "c.xps"},
        {"OutputFolderMissing", {{jpg, 0, 10, 10, 100}}, m_dest + "/missing/d.xps"},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(saveImageFormat_xps(r.out, r.pages), -1) << r.name;
        EXPECT_TRUE(pagetest::List(m_dest).empty()) << r.name;
        EXPECT_TRUE(pagetest::List(m_tmp) == std::vector<std::string>{"a.jpg"}) << r.name;
    }
}

TEST_F(XpsWriter, AnAbandonedDocumentTakesItsWorkFolderWithIt)
{
    {
        // xps_end is not called on this document, so only the destructor at the end of the block
        // can remove the folder.
        XpsDocument doc(m_tmp);
        ASSERT_EQ(doc.xps_begin(), 0);
        EXPECT_EQ(pagetest::List(m_tmp).size(), 1u);
        EXPECT_EQ(pagetest::List(m_tmp)[0].rfind("xpstmpfile", 0), 0u);
    }
    EXPECT_TRUE(pagetest::List(m_tmp).empty());
    XpsDocument doc(m_tmp);
    // Without xps_begin m_work is empty, and At would then build paths directly under the root of
    // the file system, so both calls have to refuse.
    EXPECT_EQ(doc.xps_add_page({m_tmp + "/x.jpg", 0, 1, 1, 1}), -1); // not begun
    EXPECT_EQ(doc.xps_end(m_dest + "/x.xps"), -1);
}

TEST_F(XpsWriter, AnEmptyListMakesAPackageWithAnEmptyDocument)
{
    const std::string out = m_dest + "/empty.xps";
    // With no entries xps_begin is followed directly by xps_end, which counts as success and not
    // as an error.
    ASSERT_EQ(saveImageFormat_xps(out, {}), 0);
    auto parts = Parts(out);
    EXPECT_EQ(parts["Documents/1/FixedDocument.fdoc"],
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<FixedDocument xmlns=\"http://schemas.microsoft.com/xps/2005/06\">\n"
              "</FixedDocument>\n");
}

} // namespace
