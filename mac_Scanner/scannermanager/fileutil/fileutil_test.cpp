/*
 * Checks the file helpers against real files under /tmp, using GoogleTest. Tests that touch the
 * disk share a fixture that gives each of them a new folder and removes it afterwards, so they
 * don't depend on one another or on their order. Archives are read back through ReadZip, so names,
 * contents, methods and dates are compared as a zip reader sees them. The failure cases look at
 * what is left on disk as well as at the return value.
 */
#include "mac_Scanner/scannermanager/fileutil/fileutil.h"

#include "mac_Scanner/scannermanager/fileutil/ziptest.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

namespace {

// GoogleTest builds a new fixture object for each test, so m_dir is never shared between two
// tests.
class FileUtil : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the six X characters, so this must be a writable
        // array and not a pointer to a literal.
        char tmpl[] = "/tmp/fileutil_test.XXXXXX";
        // A fatal failure here makes GoogleTest skip the test body, which would otherwise build
        // its paths from an empty m_dir.
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_dir = tmpl;
    }
    // Cleanup uses a helper under test. Some tests leave links behind, one of them to /etc/passwd,
    // so it matters that api_rmdir removes links without following them.
    void TearDown() override { api_rmdir(m_dir); }
    std::string At(const std::string& name) const { return m_dir + "/" + name; }
    // A file that cannot be opened reads as an empty string, so a match with non-empty text also
    // proves that the file exists.
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // lstat looks at the name itself: a link whose target is gone still counts as existing.
    static bool Exists(const std::string& path)
    {
        struct stat st
        {};
        return ::lstat(path.c_str(), &st) == 0;
    }

    std::string m_dir;
};

TEST(ApiReplace, ReplacesEveryOccurrenceOnce)
{
    struct Row
    {
        const char* text;
        const char* placeholder;
        const char* value;
        const char* want;
    };
    // In the PageXX row each value begins with the placeholder, so a search restarted at the
    // insertion point would find it again without end. The last row matters because an empty
    // string is found at every position.
    const Row rows[] = {
        {"W=WidthXX H=HeightXX W=WidthXX", "WidthXX", "209", "W=209 H=HeightXX W=209"},
        {"no placeholder here", "IDXX", "7", "no placeholder here"},
        {"IDXX", "IDXX", "", ""},
        // A value that holds the placeholder is not expanded again.
        {"aXb", "X", "XX", "aXXb"},
        {"PageXXPageXX", "PageXX", "PageXX-", "PageXX-PageXX-"},
        {"text", "", "value", "text"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(api_replace(r.text, r.placeholder, r.value), r.want) << r.text;
}

TEST_F(FileUtil, WriteAndCopyCreateTruncateAndFailCleanly)
{
    ASSERT_EQ(api_writefile(At("a.xml"), "a long first text"), 0);
    // The second text is shorter on purpose: without truncation the file would read "shortg first
    // text".
    ASSERT_EQ(api_writefile(At("a.xml"), "short"), 0);
    EXPECT_EQ(Read(At("a.xml")), "short");
    EXPECT_EQ(api_writefile(At("missing/a.xml"), "x"), -1);

    // The pattern steps by 7 modulo 256 and so passes through every byte value, zero included. A
    // copy that treated the data as text or stopped at a zero byte would not match.
    std::string big(300000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7);
    ASSERT_EQ(api_writefile(At("big.jpg"), big), 0);
    ASSERT_EQ(api_copyfile(At("big.jpg"), At("copy.JPG")), 0);
    EXPECT_EQ(Read(At("copy.JPG")), big);
    // With no source to read, the copy must not leave an empty destination behind.
    EXPECT_EQ(api_copyfile(At("absent.jpg"), At("copy2.jpg")), -1);
    EXPECT_FALSE(Exists(At("copy2.jpg")));
    EXPECT_EQ(api_copyfile(At("big.jpg"), At("missing/copy.jpg")), -1);
}

TEST_F(FileUtil, WritesNeverFollowALinkAtTheTarget)
{
    ASSERT_EQ(api_writefile(At("victim"), "keep me"), 0);
    ASSERT_EQ(::symlink(At("victim").c_str(), At("link").c_str()), 0);
    EXPECT_EQ(api_writefile(At("link"), "overwritten"), -1);
    ASSERT_EQ(api_writefile(At("src"), "overwritten"), 0);
    EXPECT_EQ(api_copyfile(At("src"), At("link")), -1);
    // The -1 results alone would not be enough: opening through the link with truncation could
    // empty the target before the failure was noticed.
    EXPECT_EQ(Read(At("victim")), "keep me");
}

TEST_F(FileUtil, MkdirMakesParentsAndRmdirRemovesTheTreeButNotWhatLinksPointTo)
{
    ASSERT_EQ(api_mkdir(At("outside")), 0);
    ASSERT_EQ(api_writefile(At("outside/precious"), "data"), 0);
    ASSERT_EQ(api_mkdir(At("work/Doc_0/Pages/Page_0")), 0);
    EXPECT_EQ(api_mkdir(At("work/Doc_0/Pages/Page_0")), 0); // already there
    ASSERT_EQ(api_writefile(At("work/Doc_0/Pages/Page_0/Content.xml"), "<x/>"), 0);
    // Both kinds of link are tried. A removal that asked stat instead of lstat would take linkdir
    // for a folder and empty "outside".
    ASSERT_EQ(::symlink(At("outside").c_str(), At("work/Doc_0/linkdir").c_str()), 0);
    ASSERT_EQ(::symlink(At("outside/precious").c_str(), At("work/linkfile").c_str()), 0);

    EXPECT_EQ(api_rmdir(At("work")), 0);
    EXPECT_FALSE(Exists(At("work")));
    EXPECT_EQ(Read(At("outside/precious")), "data");
    EXPECT_EQ(api_rmdir(At("work")), 0); // gone already: still no error

    // A regular file in the place of a parent folder cannot be passed through, so the call has to
    // fail.
    ASSERT_EQ(api_writefile(At("file"), "x"), 0);
    EXPECT_EQ(api_mkdir(At("file/sub")), -1);
}

TEST_F(FileUtil, MkdtempMakesAPrivateFolderOfItsOwn)
{
    // Same parent and same prefix twice: only the random part can keep the two names apart.
    const std::string a = api_mkdtemp(m_dir, "ofdtmpfile");
    const std::string b = api_mkdtemp(m_dir, "ofdtmpfile");
    ASSERT_FALSE(a.empty());
    ASSERT_FALSE(b.empty());
    EXPECT_NE(a, b);
    // rfind with position 0 can match only at the start, which makes it a prefix test.
    EXPECT_EQ(a.rfind(m_dir + "/ofdtmpfile", 0), 0u);
    struct stat st
    {};
    ASSERT_EQ(::stat(a.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // st_mode also carries the file type, so the mask keeps just the permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(api_mkdtemp(At("missing"), "x"), "");
}

TEST_F(FileUtil, ZipHoldsEveryFolderAndFileUnderItsRelativePath)
{
    ASSERT_EQ(api_mkdir(At("tree/_rels")), 0);
    ASSERT_EQ(api_mkdir(At("tree/Documents/1/Pages")), 0);
    // A folder without files must still get its own entry, "empty/".
    ASSERT_EQ(api_mkdir(At("tree/empty")), 0);
    ASSERT_EQ(api_writefile(At("tree/[Content_Types].xml"), "<Types/>"), 0);
    ASSERT_EQ(api_writefile(At("tree/_rels/.rels"), "<Relationships/>"), 0);
    const std::string page(100000, 'p');
    ASSERT_EQ(api_writefile(At("tree/Documents/1/Pages/1.fpage"), page), 0);
    ASSERT_EQ(::symlink("/etc/passwd", At("tree/link").c_str()), 0);

    ASSERT_EQ(api_zip(At("out.zip"), At("tree")), 0);
    const auto entries = vx::ziptest::ReadZip(At("out.zip"));
    std::vector<std::string> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    // Names compare by byte value, so 'D' comes before '[', then '_', then 'e', and each folder
    // precedes its contents. "_rels/.rels" stays because the rule about leading dots covers the
    // top level only; the link is missing.
    const std::vector<std::string> want = {
        "Documents/",          "Documents/1/", "Documents/1/Pages/", "Documents/1/Pages/1.fpage",
        "[Content_Types].xml", "_rels/",       "_rels/.rels",        "empty/"};
    EXPECT_EQ(names, want);
    for (const auto& e : entries) {
        if (e.name == "Documents/1/Pages/1.fpage") {
            EXPECT_EQ(e.data, page);
            EXPECT_EQ(e.method, 8); // deflated
        }
        if (e.name == "[Content_Types].xml") {
            EXPECT_EQ(e.data, "<Types/>");
        }
    }
}

TEST_F(FileUtil, ZipRefusesARelativeArchivePathAndAMissingFolder)
{
    ASSERT_EQ(api_mkdir(At("tree")), 0);
    ASSERT_EQ(api_writefile(At("tree/a"), "a"), 0);
    // Relative names now resolve inside the test folder, so an archive made by mistake would
    // appear where the Exists checks look.
    ASSERT_EQ(::chdir(m_dir.c_str()), 0);
    EXPECT_EQ(api_zip("-out.zip", At("tree")), -1); // would be an option to a zip tool
    EXPECT_EQ(api_zip("out.zip", At("tree")), -1);
    EXPECT_FALSE(Exists(At("-out.zip")));
    EXPECT_FALSE(Exists(At("out.zip")));
    EXPECT_EQ(api_zip(At("out.zip"), At("absent")), -1);
    EXPECT_FALSE(Exists(At("out.zip")));
    EXPECT_EQ(api_zip(At("missing/out.zip"), At("tree")), -1);
    // The working folder belongs to the whole process, so leave the test folder before TearDown
    // removes it.
    ASSERT_EQ(::chdir("/"), 0);
}

TEST_F(FileUtil, ZipFilesPacksTheListInItsOrderDatedAsGiven)
{
    ASSERT_EQ(api_mkdir(At("tree/Doc_0/Res")), 0);
    ASSERT_EQ(api_writefile(At("tree/OFD.xml"), "<a/>"), 0);
    const std::string image(200000, 'i');
    ASSERT_EQ(api_writefile(At("tree/Doc_0/Res/10.jpeg"), image), 0);
    ASSERT_EQ(api_writefile(At("tree/Doc_0/Res/9.jpeg"), "nine"), 0);
    ASSERT_EQ(api_writefile(At("tree/unlisted"), "x"), 0);
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 4;
    when.tm_mday = 6;
    when.tm_hour = 7;
    when.tm_min = 8;
    // Zip's basic time field counts in steps of two seconds, so an even value is needed to read
    // back unchanged.
    when.tm_sec = 10;
    // -1 lets mktime decide whether daylight saving time applies on that date, so the local hour
    // stays 7.
    when.tm_isdst = -1;
    const std::time_t stamp = std::mktime(&when);

    // The list puts 9.jpeg before 10.jpeg, the reverse of name order, so sorted output would fail.
    // Exactly three entries also means that neither "unlisted" nor a folder entry was added.
    ASSERT_EQ(api_zipfiles(At("out.zip"), At("tree"),
                           {"OFD.xml", "Doc_0/Res/9.jpeg", "Doc_0/Res/10.jpeg"}, stamp),
              0);
    const auto entries = vx::ziptest::ReadZip(At("out.zip"));
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].name, "OFD.xml");
    EXPECT_EQ(entries[1].name, "Doc_0/Res/9.jpeg");
    EXPECT_EQ(entries[2].name, "Doc_0/Res/10.jpeg");
    EXPECT_EQ(entries[1].data, "nine");
    EXPECT_EQ(entries[2].data, image);
    for (const auto& e : entries) {
        EXPECT_EQ(e.method, 8) << e.name;
        // std::tm counts years from 1900, while the reader reports the full year.
        EXPECT_EQ(e.date.tm_year, 2021u) << e.name;
        EXPECT_EQ(e.date.tm_mon, 4u) << e.name;
        EXPECT_EQ(e.date.tm_mday, 6u) << e.name;
        EXPECT_EQ(e.date.tm_hour, 7u) << e.name;
        EXPECT_EQ(e.date.tm_min, 8u) << e.name;
        EXPECT_EQ(e.date.tm_sec, 10u) << e.name;
    }
    EXPECT_EQ(::access(At(".out.zip").c_str(), F_OK), -1);
}

TEST_F(FileUtil, ZipFilesLeavesNothingWhenAStepFailsAndReplacesNothing)
{
    ASSERT_EQ(api_mkdir(At("tree")), 0);
    ASSERT_EQ(api_mkdir(At("dest")), 0);
    // Each list starts with this good file, so in the ReadFile rows one entry is already written
    // when the second fails and there is something to clean up.
    ASSERT_EQ(api_writefile(At("tree/a"), std::string(100000, 'a')), 0);
    ASSERT_EQ(::symlink(At("tree/a").c_str(), At("tree/link").c_str()), 0);
    // A plain open for reading on a FIFO waits for a writer, so a helper that did not guard
    // against it would hang here.
    ASSERT_EQ(::mkfifo(At("tree/fifo").c_str(), 0600), 0);
    struct Row
    {
        const char* name;
        std::vector<std::string> entries;
        std::string archive;
        ZipStep step;
        std::string failed;
    };
    const Row rows[] = {
        {"MissingFile", {"a", "absent"}, At("dest/x.zip"), ZipStep::ReadFile, "absent"},
        {"LinkIsNotFollowed", {"a", "link"}, At("dest/x.zip"), ZipStep::ReadFile, "link"},
        {"FifoIsNotAFile", {"a", "fifo"}, At("dest/x.zip"), ZipStep::ReadFile, "fifo"},
        {"FolderMissing",
         {"a"},
         At("dest/missing/x.zip"),
         ZipStep::CreateArchive,
         At("dest/missing/x.zip")},
    };
    for (const Row& r : rows) {
        // Declared inside the loop so that the step of an earlier row cannot pass for this one's.
        ZipFailure failure;
        EXPECT_EQ(api_zipfiles(r.archive, At("tree"), r.entries, 0, &failure), -1) << r.name;
        EXPECT_EQ(failure.step, r.step) << r.name;
        EXPECT_EQ(failure.name, r.failed) << r.name;
        EXPECT_EQ(::access(At("dest").c_str(), F_OK), 0);
        DIR* d = ::opendir(At("dest").c_str());
        ASSERT_NE(d, nullptr);
        int names = 0;
        // Adds 1 for every name except "." and "..", hidden files included.
        while (const dirent* e = ::readdir(d))
            names += std::string(e->d_name) != "." && std::string(e->d_name) != "..";
        ::closedir(d);
        EXPECT_EQ(names, 0) << r.name << ": nothing left, not even a hidden temporary file";
    }

    // An existing archive must be refused at the first step and keep its contents.
    ASSERT_EQ(api_writefile(At("dest/x.zip"), "mine"), 0);
    ZipFailure failure;
    EXPECT_EQ(api_zipfiles(At("dest/x.zip"), At("tree"), {"a"}, 0, &failure), -1);
    EXPECT_EQ(failure.step, ZipStep::CreateArchive);
    EXPECT_EQ(Read(At("dest/x.zip")), "mine");
}

TEST(ApiXmlEscape, EscapesTheFourCharactersXmlReserves)
{
    // The apostrophe stays, since attribute values are expected in double quotes. The '&' of an
    // inserted entity must not be escaped again.
    EXPECT_EQ(api_xmlescape("a<b>&\"c'd"), "a&lt;b&gt;&amp;&quot;c'd");
    // UTF-8 bytes above 0x7F must pass through unchanged, even where char is signed.
    EXPECT_EQ(api_xmlescape("plain \xE6\x89\xAB"), "plain \xE6\x89\xAB");
    EXPECT_STREQ(api_xmlentity('&'), "&amp;");
    EXPECT_EQ(api_xmlentity('-'), nullptr);
}

} // namespace
