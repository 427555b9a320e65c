/*
 * Checks the order in which FontMapper tries faces, and how FontFolder and the scan read real
 * folders. The mapping cases inject a face list, so they do not depend on the fonts of the
 * machine; the folder test builds its own temporary directory, and the scan test is skipped where
 * the DejaVu fonts are absent.
 */
#include "print/gdifilter/render/fontmap.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace gdirender {
namespace {

// One request at regular weight against a list of installed face names, with the name that must
// come back.
struct MapCase
{
    const char* name;
    std::vector<const char*> installed;
    int charset;
    const char* face;
    const char* expected; // null: no font
};
// Lets the test framework print a failing case by its name instead of its raw bytes.
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }
class CjkFallback : public ::testing::TestWithParam<MapCase>
{};

TEST_P(CjkFallback, SecondFallbackFaceOnlyWhenTheFirstIsMissing)
{
    const MapCase& c = GetParam();
    // An empty log function is allowed; FontFolder tests it before each call.
    FontMapper mapper({});
    std::vector<InstalledFace> faces;
    for (const char* n : c.installed)
        faces.push_back({n, std::string("/fonts/") + n + ".ttf", 0});
    mapper.SetInstalledFaces(faces);
    const InstalledFace* f = mapper.MapFont(400, false, c.charset, false, c.face);
    if (!c.expected) {
        EXPECT_EQ(f, nullptr);
    } else {
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->name, c.expected);
    }
}

// The cases come in pairs where it matters: the second choice alone must be taken, and with both
// installed the first must win. Batang with AppleMyungjo shows that the requested face goes before
// either.
INSTANTIATE_TEST_SUITE_P(
    Requests, CjkFallback,
    ::testing::Values(
        MapCase{"HangulTakesAppleSDGothicNeo",
                {"Apple SD Gothic Neo"},
                kCharsetHangul,
                "Batang",
                "Apple SD Gothic Neo"},
        MapCase{"HangulPrefersAppleMyungjo",
                {"AppleMyungjo", "Apple SD Gothic Neo"},
                kCharsetHangul,
                "Batang",
                "AppleMyungjo"},
        MapCase{"HangulWithNeitherIsNull", {"PingFang SC"}, kCharsetHangul, "Batang", nullptr},
        MapCase{"ExactFaceWins", {"Batang", "AppleMyungjo"}, kCharsetHangul, "Batang", "Batang"},
        MapCase{"Gb2312TakesPingFangSC",
                {"PingFang SC", "PingFang TC"},
                kCharsetGb2312,
                "SimSun",
                "PingFang SC"},
        MapCase{
            "Gb2312PrefersSTSong", {"STSong", "PingFang SC"}, kCharsetGb2312, "SimSun", "STSong"},
        MapCase{"Big5TakesPingFangTC",
                {"PingFang SC", "PingFang TC"},
                kCharsetBig5,
                "MingLiU",
                "PingFang TC"},
        MapCase{"ShiftJisTakesHiraginoSans",
                {"Hiragino Sans W3"},
                kCharsetShiftJis,
                "MS Mincho",
                "Hiragino Sans W3"},
        MapCase{"ShiftJisGothicPreference",
                {"Hiragino Kaku Gothic Pro W3", "Hiragino Sans W3"},
                kCharsetShiftJis,
                "MS Gothic",
                "Hiragino Kaku Gothic Pro W3"},
        MapCase{"AnsiHasNoFallback", {"PingFang SC"}, kCharsetAnsi, "Nonesuch", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A directory that lives as long as the object and is removed with its contents.
class TempDir
{
public:
    TempDir()
    {
        // mkdtemp replaces the X's in place, so the template has to be a writable array.
        char tmpl[] = "/tmp/fontmap_test_XXXXXX";
        path = mkdtemp(tmpl);
    }
    ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
    std::string path;
};

TEST(FontFolder, ListsEntriesAndSkipsOneThatCannotBeExamined)
{
    TempDir dir;
    std::ofstream(dir.path + "/a.ttf") << "x";
    std::ofstream(dir.path + "/b.ttf") << "x";
    std::ofstream(dir.path + "/c.ttf") << "x";
    // The link's target does not exist: readdir lists the link, but stat on it fails.
    ASSERT_EQ(symlink((dir.path + "/missing").c_str(), (dir.path + "/broken.ttf").c_str()), 0);
    std::vector<std::string> log;
    FontFolder folder(dir.path, [&](vx::LogLevel, std::string_view l) { log.emplace_back(l); });
    std::string name;
    bool isFolder = false;
    int dots = 0, files = 0;
    while (folder.GetNextFile(&name, &isFolder)) {
        if (name == "." || name == "..") {
            EXPECT_TRUE(isFolder);
            ++dots;
        } else {
            // The skipped entry's name must not reach the caller, even though the listing goes on
            // past it.
            EXPECT_NE(name, "broken.ttf");
            EXPECT_FALSE(isFolder);
            ++files;
        }
    }
    // The dangling link is skipped wherever it comes in the order; every
    // other entry is listed.
    EXPECT_EQ(files, 3);
    EXPECT_EQ(dots, 2);
    // One skipped entry logs two lines, the second one empty.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], "FX_PosixFolder::GetNextFile():error");
    EXPECT_EQ(log[1], "");
}

TEST(FontFolder, ScanReadsFaceNamesFromFontFiles)
{
    const char* dejavu = "/usr/share/fonts/truetype/dejavu";
    if (access((std::string(dejavu) + "/DejaVuSans.ttf").c_str(), R_OK) != 0)
        GTEST_SKIP() << "no DejaVu fonts installed";
    FontMapper mapper({});
    // Restricts the scan to this folder, which is read at the MapFont call below.
    mapper.SetFontFolders({dejavu});
    const InstalledFace* f = mapper.MapFont(400, false, kCharsetAnsi, false, "DejaVu Sans");
    ASSERT_NE(f, nullptr);
    // An ANSI request has no fallback, so a hit proves that the family name was read from a font
    // file.
    EXPECT_NE(f->path.find("DejaVuSans"), std::string::npos);
}

} // namespace
} // namespace gdirender
