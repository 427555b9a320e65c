/*
 * Runs the writer on real files and reads its packages back with unzip, xmllint and a zip reader.
 * The fixture gives each test a folder tree of its own and points TMPDIR into it, so a work folder
 * left behind is noticed. Write collects the log, and its hook runs inside the call: the line
 * naming the work folder comes before the first part is written, the line naming the output just
 * before packing. Tests use these two moments to plant files and links. The unzip and xmllint
 * programs must be installed.
 */
#include "mac_Scanner/ica/vxofd/vxofd.h"

#include "mac_Scanner/scannermanager/fileutil/fileutil.h"
#include "mac_Scanner/scannermanager/fileutil/ziptest.h"
#include "platform/imageio/testrun.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as empty text.
std::string Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, since readdir promises no order. A folder that cannot be opened gives an empty list,
// like an empty one.
std::vector<std::string> List(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..")
                names.push_back(n);
        }
        ::closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// lstat, so a link counts as existing even when its target is gone.
bool Exists(const std::string& path)
{
    struct stat st
    {};
    return ::lstat(path.c_str(), &st) == 0;
}

// The entry names of an archive as `unzip -l` lists them, in archive order.
std::vector<std::string> UnzipList(const std::string& archive)
{
    const vx::testrun::Result r = vx::testrun::Run({"unzip", "-l", archive});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> names;
    std::istringstream lines(r.output);
    std::string line;
    int separators = 0;
    while (std::getline(lines, line)) {
        // unzip -l prints a heading, a line of dashes, one line for each entry, a second line of
        // dashes and the totals. Only the lines between the two rows of dashes are entries; rfind
        // with position 0 tests the beginning of the line.
        if (line.rfind("---------", 0) == 0) {
            ++separators;
            continue;
        }
        if (separators != 1)
            continue;
        std::istringstream fields(line);
        std::string length, date, time, name;
        // Reading the name stops at a blank; the names in the package have none.
        fields >> length >> date >> time >> name;
        names.push_back(name);
    }
    return names;
}

// The 2n+3 entry names in the package's fixed order.
std::vector<std::string> PackageOrder(const std::vector<std::string>& mediaFiles)
{
    std::vector<std::string> names = {"OFD.xml", "Doc_0/Document.xml", "Doc_0/DocumentRes.xml"};
    for (std::size_t j = 0; j < mediaFiles.size(); ++j) {
        names.push_back("Doc_0/Pages/Page_" + std::to_string(j) + "/Content.xml");
        names.push_back("Doc_0/Res/" + mediaFiles[j]);
    }
    return names;
}

// OFD.xml with its 40-character document identifier replaced by "ID".
std::string WithoutDocId(std::string entry, std::string* id)
{
    const std::string open = "<ofd:DocID>";
    const std::size_t at = entry.find(open);
    // Without a complete identifier the text goes back unchanged and id is not set, so the
    // caller's comparison fails with the real text shown.
    if (at == std::string::npos || entry.size() < at + open.size() + 40)
        return entry;
    *id = entry.substr(at + open.size(), 40);
    return entry.replace(at + open.size(), 40, "ID");
}

// Turns the local time stored in a zip entry into a time_t. minizip gives the full year while
// std::tm counts from 1900, and a tm_isdst of -1 lets mktime find out whether summer time applied.
std::time_t ZipTime(const tm_unz& d)
{
    std::tm t{};
    t.tm_sec = int(d.tm_sec);
    t.tm_min = int(d.tm_min);
    t.tm_hour = int(d.tm_hour);
    t.tm_mday = int(d.tm_mday);
    t.tm_mon = int(d.tm_mon);
    t.tm_year = int(d.tm_year) - 1900;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Each test works in three folders under a fresh root: tmp for the writer's work folders, dest for
// packages, images for sources. The environment belongs to the whole process, so TMPDIR is put
// back afterwards.
class OfdWriter : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An array and not a pointer to a literal: mkdtemp writes the final name into it.
        char tmpl[] = "/tmp/ofdlib_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        m_tmp = m_root + "/tmp";
        m_dest = m_root + "/dest";
        m_images = m_root + "/images";
        ASSERT_EQ(api_mkdir(m_tmp), 0);
        ASSERT_EQ(api_mkdir(m_dest), 0);
        ASSERT_EQ(api_mkdir(m_images), 0);
        // The work folders go under the user's temporary folder: this one.
        const char* old = std::getenv("TMPDIR");
        // Copied, since setenv may invalidate the pointer that getenv returned. The flag tells an
        // unset variable from an empty one, which TearDown restores differently.
        m_oldTmpdir = old ? old : "";
        m_hadTmpdir = old != nullptr;
        ::setenv("TMPDIR", m_tmp.c_str(), 1);
    }
    void TearDown() override
    {
        if (m_hadTmpdir)
            ::setenv("TMPDIR", m_oldTmpdir.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        api_rmdir(m_root);
    }

    // An image file of size bytes that differ from those of other seeds.
    std::string Image(const std::string& name, std::size_t size, unsigned seed)
    {
        // A small generator instead of random data: the same seed and size give the same bytes in
        // each run. Unsigned overflow wraps, and the byte is taken from higher bits because the
        // lowest ones of such a generator repeat quickly.
        std::string bytes(size, '\0');
        unsigned v = seed * 2654435761u + 1;
        for (char& c : bytes) {
            v = v * 1103515245u + 12345u;
            c = static_cast<char>(v >> 16);
        }
        const std::string path = m_images + "/" + name;
        EXPECT_EQ(api_writefile(path, bytes), 0);
        return path;
    }

    // Runs the writer; the log lines are kept in m_log, each ended by a line
    // feed, and onLine sees each as it comes (a way into the work folder
    // while the call runs).
    int Write(const std::vector<OfdPage>& pages, const OfdDocInfo* info, const std::string& out,
              const std::function<void(const std::string&)>& onLine = {})
    {
        // The log holds the latest call only, so a test must look at it before the next Write.
        m_log.clear();
        return jpegtoofd(pages.data(), int(pages.size()), info, out.c_str(),
                         [&](vx::LogLevel, std::string_view line) {
                             m_log += std::string(line) + "\n";
                             if (onLine)
                                 onLine(std::string(line));
                         });
    }

    // The package unpacked by unzip into a fresh folder; every XML part
    // passes xmllint --noout.
    std::string Unpack(const std::string& package)
    {
        // The counter gives each package a folder of its own, as unzip would otherwise ask before
        // overwriting files.
        const std::string folder = m_root + "/unpacked" + std::to_string(++m_unpacked);
        const vx::testrun::Result r = vx::testrun::Run({"unzip", "-q", package, "-d", folder});
        EXPECT_EQ(r.status, 0) << r.output;
        for (const vx::ziptest::Entry& e : vx::ziptest::ReadZip(package)) {
            // The length is tested first: for a shorter name size() - 4 would wrap round and
            // compare would throw.
            if (e.name.size() < 4 || e.name.compare(e.name.size() - 4, 4, ".xml") != 0)
                continue;
            const vx::testrun::Result lint =
                vx::testrun::Run({"xmllint", "--noout", folder + "/" + e.name});
            EXPECT_EQ(lint.status, 0) << e.name << ": " << lint.output;
        }
        return folder;
    }

    // What a failed call must leave: no work folder, nothing in the
    // destination folder but what was there.
    void ExpectNothingLeft(const std::vector<std::string>& destBefore = {})
    {
        EXPECT_EQ(List(m_tmp), std::vector<std::string>{}) << m_log;
        EXPECT_EQ(List(m_dest), destBefore) << m_log;
    }

    std::string m_root, m_tmp, m_dest, m_images;
    // TMPDIR as SetUp found it; m_hadTmpdir stays false when it was not set.
    std::string m_oldTmpdir;
    bool m_hadTmpdir = false;
    std::string m_log;
    int m_unpacked = 0;
};

TEST_F(OfdWriter, OnePageA4At300DpiIsAPackageOfFiveExactParts)
{
    const std::string image = Image("page.jpg", 70000, 1);
    const std::string out = m_dest + "/img-1.ofd";
    // This time and the one after the call bracket the packing, whose moment the entries must
    // carry.
    const std::time_t before = std::time(nullptr);
    // ASSERT, since nothing below makes sense without a package. One page gives 2 x 1 + 3 = 5
    // entries.
    ASSERT_EQ(Write({{image, "JPEG", 300, 2480, 3508}}, nullptr, out), 5) << m_log;
    const std::time_t after = std::time(nullptr);

    EXPECT_EQ(UnzipList(out), PackageOrder({"0.jpeg"}));
    const std::string folder = Unpack(out);
    std::string id;
    EXPECT_EQ(WithoutDocId(Read(folder + "/OFD.xml"), &id),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:OFD xmlns:ofd=\"http://www.ofdspec.org/2016\" Version=\"1.1\" "
              "DocType=\"OFD\">\n"
              "\t<ofd:DocBody>\n"
              "\t\t<ofd:DocInfo>\n"
              "\t\t\t<ofd:Creator>VarnixOFDCreator</ofd:Creator>\n"
              "\t\t\t<ofd:CreatorVersion>1.0.8</ofd:CreatorVersion>\n"
              "\t\t\t<ofd:DocID>ID</ofd:DocID>\n"
              "\t\t\t</ofd:DocInfo>\n"
              "\t\t<ofd:DocRoot>Doc_0/Document.xml</ofd:DocRoot>\n"
              "\t</ofd:DocBody>\n"
              "</ofd:OFD>");
    EXPECT_EQ(id.size(), 40u);
    // With one page the resource is 1, the page 2, the layer 3, the image object 4 and the maximum
    // 5. The box 210 x 297 does not come from this page, whose own box is 209 x 297.
    EXPECT_EQ(Read(folder + "/Doc_0/Document.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Document xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
              "\t<ofd:CommonData>\n"
              "\t\t<ofd:MaxUnitID>5</ofd:MaxUnitID>\n"
              "\t\t<ofd:PageArea>\n"
              "\t\t<ofd:PhysicalBox>0 0 210 297</ofd:PhysicalBox>\n"
              "\t\t</ofd:PageArea>\n"
              "\t\t<ofd:DocumentRes>DocumentRes.xml</ofd:DocumentRes>\n"
              "\t</ofd:CommonData>\n"
              "\t<ofd:Pages>\n"
              "\t<ofd:Page ID=\"2\" BaseLoc=\"Pages/Page_0/Content.xml\"/>\n"
              "\t</ofd:Pages>\n"
              "</ofd:Document>");
    EXPECT_EQ(Read(folder + "/Doc_0/DocumentRes.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Res xmlns:ofd=\"http://www.ofdspec.org/2016\" BaseLoc=\"Res\">\n"
              "\t<ofd:MultiMedias>\n"
              "\t\t<ofd:MultiMedia ID=\"1\" Type=\"Image\" Format=\"JPG\">"
              "<ofd:MediaFile>0.jpeg</ofd:MediaFile></ofd:MultiMedia>\n"
              "\t</ofd:MultiMedias>\n"
              "</ofd:Res>");
    // 2480 pixels are 209.97 mm, truncated to 209; 3508 are 297.01, giving 297. PhysicalBox, CTM
    // and Boundary carry the same size, so the image covers the page box.
    EXPECT_EQ(Read(folder + "/Doc_0/Pages/Page_0/Content.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<ofd:Page xmlns:ofd=\"http://www.ofdspec.org/2016\">\n"
              "\t<ofd:Area><ofd:PhysicalBox>0 0 209 297</ofd:PhysicalBox>\n"
              "</ofd:Area>\n"
              "\t<ofd:Content>\n"
              "\t\t<ofd:Layer ID=\"3\" Type=\"Body\"><ofd:ImageObject ID=\"4\" "
              "CTM=\"209 0 0 297 0 0\" Boundary=\"0 0 209 297\" ResourceID=\"1\"/></ofd:Layer>\n"
              "\t</ofd:Content>\n"
              "</ofd:Page>");
    EXPECT_EQ(Read(folder + "/Doc_0/Res/0.jpeg"), Read(image));

    // Read back with minizip: deflated, dated at packing, no extras, no comments.
    const auto entries = vx::ziptest::ReadZip(out);
    ASSERT_EQ(entries.size(), 5u);
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, 8) << e.name;
        EXPECT_EQ(e.extraSize, 0u) << e.name;
        EXPECT_EQ(e.commentSize, 0u) << e.name;
        const std::time_t dated = ZipTime(e.date);
        EXPECT_GE(dated, before - 2) << e.name; // zip dates count in 2 seconds
        EXPECT_LE(dated, after + 2) << e.name;
    }
    EXPECT_EQ(List(m_tmp), std::vector<std::string>{}) << "the work folder is removed";
    EXPECT_EQ(List(m_dest), std::vector<std::string>{"img-1.ofd"});
    EXPECT_NE(m_log.find("jpegtoofd===>Enter\n"), std::string::npos);
    // The writer's format ends in a carriage return and a line feed; the log function receives the
    // line without either.
    EXPECT_NE(m_log.find("resolution is 300, width and height is 2480, 3508\n"), std::string::npos);
    EXPECT_NE(m_log.find("the output file  is " + out + "\n"), std::string::npos);
}

// Two formats and three resolutions, so an index or a size taken from the wrong page shows.
TEST_F(OfdWriter, ThreePagesOfJpegAndTiffKeepTheirOrderAndIdentifiers)
{
    const std::vector<OfdPage> pages = {
        {Image("a.jpg", 5000, 1), "JPEG", 300, 2480, 3508},
        {Image("b.tif", 9000, 2), "TIFF", 200, 1700, 2200},
        {Image("c.jpg", 100, 3), "JPEG", 600, 600, 1200},
    };
    const std::string out = m_dest + "/three.ofd";
    ASSERT_EQ(Write(pages, nullptr, out), 9) << m_log;
    EXPECT_EQ(UnzipList(out), PackageOrder({"0.jpeg", "1.tif", "2.jpeg"}));
    const std::string folder = Unpack(out);
    EXPECT_NE(Read(folder + "/Doc_0/Document.xml").find("\t\t<ofd:MaxUnitID>13</ofd:MaxUnitID>\n"),
              std::string::npos);
    EXPECT_NE(Read(folder + "/Doc_0/DocumentRes.xml")
                  .find("<ofd:MultiMedia ID=\"2\" Type=\"Image\" Format=\"TIFF\">"
                        "<ofd:MediaFile>1.tif</ofd:MediaFile></ofd:MultiMedia>\n"),
              std::string::npos);
    // Page 1: 1700 x 2200 at 200 dpi is 215 x 279 mm; page 2 50 x 101 mm.
    EXPECT_NE(Read(folder + "/Doc_0/Pages/Page_1/Content.xml")
                  .find("\t\t<ofd:Layer ID=\"9\" Type=\"Body\"><ofd:ImageObject ID=\"10\" "
                        "CTM=\"215 0 0 279 0 0\" Boundary=\"0 0 215 279\" ResourceID=\"2\"/>"),
              std::string::npos);
    // 600 x 1200 pixels at 600 dpi are 25.4 x 50.8 mm, truncated to 25 x 50.
    EXPECT_NE(Read(folder + "/Doc_0/Pages/Page_2/Content.xml")
                  .find("\t\t<ofd:Layer ID=\"11\" Type=\"Body\"><ofd:ImageObject ID=\"12\" "
                        "CTM=\"25 0 0 50 0 0\" Boundary=\"0 0 25 50\" ResourceID=\"3\"/>"),
              std::string::npos);
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(Read(folder + "/Doc_0/Res/" + (j == 1 ? "1.tif" : std::to_string(j) + ".jpeg")),
                  Read(pages[std::size_t(j)].imagePath))
            << j;
}

// With more than ten pages the two orders differ: sorted by name, 10.jpeg would come before
// 2.jpeg.
TEST_F(OfdWriter, TwelvePagesArePackedInPageOrderNotNameOrder)
{
    std::vector<OfdPage> pages;
    std::vector<std::string> media;
    for (int j = 0; j < 12; ++j) {
        // A seed of its own for each page makes the images differ, so a swapped page is noticed
        // below.
        pages.push_back({Image("p" + std::to_string(j), 64, unsigned(j)), "JPEG", 300, 30, 30});
        media.push_back(std::to_string(j) + ".jpeg");
    }
    const std::string out = m_dest + "/twelve.ofd";
    ASSERT_EQ(Write(pages, nullptr, out), 27) << m_log;
    EXPECT_EQ(UnzipList(out), PackageOrder(media));
    const auto entries = vx::ziptest::ReadZip(out);
    ASSERT_EQ(entries.size(), 27u);
    // Entry 24 is the image of page 10: three fixed parts, two entries for each of the ten pages
    // before it, then its own Content.xml.
    EXPECT_EQ(entries[3 + 2 * 10 + 1].data, Read(pages[10].imagePath));
    Unpack(out);
}

TEST_F(OfdWriter, DocumentInformationIsEscapedAndEveryPartStaysWellFormed)
{
    OfdDocInfo info;
    info.title = "img-260101120000-001.ofd";
    info.author = "varnix";
    // Controls, bytes that are not UTF-8 and a text far over the cap.
    info.subject = std::string("<a & \"b\">\x01\xFF ") + std::string(400, '.');
    info.keywords = {"scan", "\xE6\x89\xAB\xE6\x8F\x8F", "a;b"};
    const std::string out = m_dest + "/info.ofd";
    ASSERT_EQ(Write({{Image("p.jpg", 100, 1), "JPEG", 300, 100, 100}}, &info, out), 5) << m_log;
    const std::string folder = Unpack(out); // xmllint passes every part
    std::string id;
    const std::string entry = WithoutDocId(Read(folder + "/OFD.xml"), &id);
    // The control byte leaves no trace and \xFF becomes one U+FFFD.
    EXPECT_NE(entry.find("\t\t\t<ofd:DocID>ID</ofd:DocID>\n"
                         "\t\t\t<ofd:Author>varnix</ofd:Author>\n"
                         "\t\t\t<ofd:Title>img&#45;260101120000&#45;001&#46;ofd</ofd:Title>\n"
                         "\t\t\t<ofd:Subject>&lt;a &amp; &quot;b&quot;&gt;\xEF\xBF\xBD &#46;"),
              std::string::npos)
        << entry;
    const std::size_t subject = entry.find("<ofd:Subject>") + 13;
    // 33 bytes before the dots, 5 for each dot: 44 dots fit in 255 bytes.
    EXPECT_EQ(entry.substr(subject, entry.find("</ofd:Subject>") - subject).size(), 253u);
    EXPECT_NE(entry.find("\t\t\t<ofd:Keywords><ofd:Keyword>scan</ofd:Keyword>\n"
                         "<ofd:Keyword>\xE6\x89\xAB\xE6\x8F\x8F</ofd:Keyword>\n"
                         "<ofd:Keyword>a&#59;b</ofd:Keyword>\n"
                         "</ofd:Keywords>\n"
                         "\t\t\t</ofd:DocInfo>\n"),
              std::string::npos)
        << entry;
}

TEST_F(OfdWriter, InvalidInputIsRefusedBeforeAnythingIsWritten)
{
    const std::string image = Image("p.jpg", 100, 1);
    const std::string out = m_dest + "/bad.ofd";
    struct Row
    {
        const char* name;
        OfdPage page;
        const char* message;
    };
    // Each row breaks one field only and leaves the rest valid, so the message tells which check
    // refused it. 4801 and 0 lie just outside the range of 1 to 4800.
    const Row rows[] = {
        {"ResolutionAbove4800", {image, "JPEG", 4801, 10, 10}, "Wrong image DPI"},
        {"ResolutionZero", {image, "JPEG", 0, 10, 10}, "Wrong image DPI"},
        {"EmptyFileName", {"", "JPEG", 300, 10, 10}, "Wrong image file name"},
        {"FormatPng", {image, "PNG", 300, 10, 10}, "Wrong image format"},
        {"FormatInLowerCase", {image, "jpeg", 300, 10, 10}, "Wrong image format"},
        {"WidthZero", {image, "JPEG", 300, 0, 10}, "Wrong image size"},
        {"HeightNegative", {image, "JPEG", 300, 10, -1}, "Wrong image size"},
    };
    for (const Row& r : rows) {
        // The faulty page comes second: the good first page is not written either.
        EXPECT_EQ(Write({{image, "JPEG", 300, 10, 10}, r.page}, nullptr, out), -1) << r.name;
        EXPECT_NE(m_log.find(r.message), std::string::npos) << r.name << ": " << m_log;
        ExpectNothingLeft();
    }

    const OfdPage good{image, "JPEG", 300, 10, 10};
    // Each of these calls has a single fault: the list, the count or the path. The empty braces
    // are an empty log, which the writer must get by without.
    EXPECT_EQ(jpegtoofd(nullptr, 1, nullptr, out.c_str(), {}), -1);
    EXPECT_EQ(jpegtoofd(&good, 0, nullptr, out.c_str(), {}), -1);
    EXPECT_EQ(jpegtoofd(&good, -1, nullptr, out.c_str(), {}), -1);
    EXPECT_EQ(jpegtoofd(&good, 1, nullptr, nullptr, {}), -1);
    EXPECT_EQ(jpegtoofd(&good, 1, nullptr, "", {}), -1);
    // Without a log of its own, the lines go to standard error.
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(jpegtoofd(&good, 0, nullptr, out.c_str()), -1);
    // Also shows that the entry line is logged before the check and that each line ends in a
    // single line feed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "jpegtoofd===>Enter\nWrong parameter, please try again!\n");
    OfdDocInfo six;
    six.keywords.assign(6, "k");
    EXPECT_EQ(Write({good}, &six, out), -1);
    EXPECT_NE(m_log.find("Wrong parameter, please try again!\n"), std::string::npos);
    OfdDocInfo longKeyword;
    longKeyword.keywords = {std::string(51, 'k')};
    EXPECT_EQ(Write({good}, &longKeyword, out), -1);
    ExpectNothingLeft();

    // Limits that hold: five keywords of 50 characters (multi-byte ones count once).
    OfdDocInfo limits;
    std::string fifty;
    // 150 bytes in 50 characters, which a limit counted in bytes would refuse.
    for (int i = 0; i < 50; ++i)
        fifty += "\xE6\x89\xAB";
    limits.keywords.assign(5, fifty);
    EXPECT_EQ(Write({{image, "JPEG", 4800, 1, 1}}, &limits, out), 5) << m_log;
}

TEST_F(OfdWriter, AFailedStepReturnsMinusOneAndLeavesNoPackage)
{
    const std::string image = Image("p.jpg", 40000, 1);
    const std::string out = m_dest + "/doc.ofd";
    // Planted while the call runs: the work folder from its log line.
    std::string work;
    // Picks the work folder's path out of its log line and leaves other lines alone. It fills the
    // variable above by reference, so the checks after the call can still use the path.
    const auto workFrom = [&work](const std::string& line) {
        const std::string prefix = "the temp path is ";
        if (line.rfind(prefix, 0) == 0)
            work = line.substr(prefix.size());
    };

    // An image that cannot be read.
    EXPECT_EQ(Write({{image, "JPEG", 300, 10, 10}, {m_images + "/gone.jpg", "JPEG", 300, 10, 10}},
                    nullptr, out),
              -1);
    // The first image had been copied by then; the copy went with the work folder.
    ExpectNothingLeft();

    // A destination folder that is not there.
    EXPECT_EQ(Write({{image, "JPEG", 300, 10, 10}}, nullptr, m_dest + "/missing/doc.ofd"), -1);
    // The parts are written by then; creating the archive is what fails, and the message names the
    // output path.
    EXPECT_NE(m_log.find("=========error opening " + m_dest + "/missing/doc.ofd========\n"),
              std::string::npos)
        << m_log;
    ExpectNothingLeft();

    // A file in the way of a folder of the package.
    EXPECT_EQ(Write({{image, "JPEG", 300, 10, 10}}, nullptr, out,
                    [&](const std::string& line) {
                        workFrom(line);
                        // This line is logged after the work folder is made and before its first
                        // subfolder, so mkdir finds a file in its place. MakeFolder accepts what
                        // exists only when it is a folder.
                        if (line.rfind("the temp path is ", 0) == 0)
                            api_writefile(work + "/Doc_0", "x");
                    }),
              -1);
    EXPECT_NE(m_log.find("mkdir " + work + "/Doc_0 failed\n"), std::string::npos) << m_log;
    ExpectNothingLeft();

    // An entry that can no longer be read when the packing comes: the
    // archive written so far goes.
    EXPECT_EQ(Write({{image, "JPEG", 300, 10, 10}, {image, "JPEG", 300, 10, 10}}, nullptr, out,
                    [&](const std::string& line) {
                        workFrom(line);
                        // Logged after the last part is written and before packing. The link leads
                        // to a readable image, so the refusal comes from its being a link and not
                        // from a missing file.
                        if (line.rfind("the output file  is ", 0) == 0) {
                            ::unlink((work + "/Doc_0/Res/1.jpeg").c_str());
                            ::symlink(image.c_str(), (work + "/Doc_0/Res/1.jpeg").c_str());
                        }
                    }),
              -1);
    // The message gives the entry name inside the package, not the path in the work folder.
    EXPECT_NE(m_log.find("========error in opening Doc_0/Res/1.jpeg for reading=======\n"),
              std::string::npos)
        << m_log;
    ExpectNothingLeft();
}

TEST_F(OfdWriter, AnExistingFileAtTheOutputPathIsNeverReplaced)
{
    const std::string out = m_dest + "/doc.ofd";
    ASSERT_EQ(api_writefile(out, "the user's own file"), 0);
    EXPECT_EQ(Write({{Image("p.jpg", 100, 1), "JPEG", 300, 10, 10}}, nullptr, out), -1);
    EXPECT_EQ(Read(out), "the user's own file");
    // The user's file is the one thing the destination may still hold.
    ExpectNothingLeft({"doc.ofd"});

    // Nor a link there, nor what it points to.
    const std::string target = m_root + "/target";
    ASSERT_EQ(api_writefile(target, "kept"), 0);
    // An existing target is the telling case: an open that follows the link would succeed and
    // overwrite it.
    ASSERT_EQ(::symlink(target.c_str(), (m_dest + "/link.ofd").c_str()), 0);
    EXPECT_EQ(Write({{Image("p.jpg", 100, 1), "JPEG", 300, 10, 10}}, nullptr, m_dest + "/link.ofd"),
              -1);
    EXPECT_EQ(Read(target), "kept");
}

TEST_F(OfdWriter, TheWorkFolderIsPrivateAndItsRemovalFollowsNoLink)
{
    // Outside the work folder: a folder and a file that links inside point to.
    const std::string outsideDir = m_root + "/outside";
    ASSERT_EQ(api_mkdir(outsideDir), 0);
    ASSERT_EQ(api_writefile(outsideDir + "/keep.txt", "keep"), 0);
    const std::string outsideFile = m_root + "/keep-too.txt";
    ASSERT_EQ(api_writefile(outsideFile, "keep too"), 0);

    std::string work;
    // Filled during the call, since the folder is gone once it returns; statted tells whether
    // lstat succeeded.
    struct stat st
    {};
    bool statted = false;
    const std::string out = m_dest + "/doc.ofd";
    ASSERT_EQ(Write({{Image("p.jpg", 100, 1), "JPEG", 300, 10, 10}}, nullptr, out,
                    [&](const std::string& line) {
                        const std::string prefix = "the temp path is ";
                        if (line.rfind(prefix, 0) == 0) {
                            work = line.substr(prefix.size());
                            statted = ::lstat(work.c_str(), &st) == 0;
                        }
                        // By this moment the parts exist, so the links meet only the packing and
                        // the removal.
                        if (line.rfind("the output file  is ", 0) == 0) {
                            ::symlink(outsideDir.c_str(), (work + "/Doc_0/dir").c_str());
                            ::symlink(outsideFile.c_str(), (work + "/Doc_0/Res/file").c_str());
                        }
                    }),
              5)
        << m_log;
    ASSERT_TRUE(statted) << work;
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask includes the set-id and sticky bits, so the mode must be exactly 0700.
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
    // In the user's temporary folder, under a name of its own.
    EXPECT_EQ(work.rfind(m_tmp + "/vxofd.", 0), 0u) << work;
    EXPECT_GT(work.size(), (m_tmp + "/vxofd.").size() + 6);

    EXPECT_FALSE(Exists(work));
    // Removal deletes the links themselves; going through them would have emptied the folder and
    // deleted the file.
    EXPECT_EQ(Read(outsideDir + "/keep.txt"), "keep");
    EXPECT_EQ(Read(outsideFile), "keep too");
    // Pack lists its entries from the pages and not from what the folder holds.
    EXPECT_EQ(vx::ziptest::ReadZip(out).size(), 5u) << "the planted links are not packed";
}

TEST_F(OfdWriter, TwoCallsAtTheSameTimeMakeTwoSeparatePackages)
{
    const std::string a = Image("a.jpg", 300000, 1);
    const std::string b = Image("b.jpg", 250000, 2);
    int resultA = 0, resultB = 0;
    // One image on all pages of a call and another in the other call, so a file that strays
    // between them shows in the comparisons below.
    std::vector<OfdPage> pagesA(4, OfdPage{a, "JPEG", 300, 100, 100});
    std::vector<OfdPage> pagesB(3, OfdPage{b, "JPEG", 300, 100, 100});
    // The threads call the writer directly with an empty log: Write would clear and extend the
    // shared m_log from both at once. Each thread writes its own result, which is read only after
    // join.
    std::thread first(
        [&] { resultA = jpegtoofd(pagesA.data(), 4, nullptr, (m_dest + "/a.ofd").c_str(), {}); });
    std::thread second(
        [&] { resultB = jpegtoofd(pagesB.data(), 3, nullptr, (m_dest + "/b.ofd").c_str(), {}); });
    first.join();
    second.join();
    EXPECT_EQ(resultA, 11);
    EXPECT_EQ(resultB, 9);
    const auto entriesA = vx::ziptest::ReadZip(m_dest + "/a.ofd");
    const auto entriesB = vx::ziptest::ReadZip(m_dest + "/b.ofd");
    ASSERT_EQ(entriesA.size(), 11u);
    ASSERT_EQ(entriesB.size(), 9u);
    // Page j's image is entry 4 + 2j, right after its Content.xml at 3 + 2j.
    for (int j = 0; j < 4; ++j)
        EXPECT_EQ(entriesA[std::size_t(4 + 2 * j)].data, Read(a)) << j;
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(entriesB[std::size_t(4 + 2 * j)].data, Read(b)) << j;
    // Entry 0 is OFD.xml. Neither call passes document information, so the identifier is the only
    // difference.
    EXPECT_NE(entriesA[0].data, entriesB[0].data) << "each has its own document identifier";
    EXPECT_EQ(List(m_tmp), std::vector<std::string>{});
}

} // namespace
