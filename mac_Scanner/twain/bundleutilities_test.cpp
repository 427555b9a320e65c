// Localised texts, the language choice and the help page.
#include "mac_Scanner/twain/bundleutilities.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <map>
#include <thread>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/twaintest_util.h"

namespace {

using Table = vx::twain::StringTable;

// Gives each test a small bundle on disk and empty process-wide state. Spanish has both files,
// Russian lacks the help page and the other listed languages have no folder, which covers a full
// match, a half match and a missing one.
class LocalisedTexts : public twaintest::PrivateRoot
{
protected:
    // The language variables are pinned before the bundle is opened, so its own look-ups answer in
    // English whatever the machine's settings are.
    void SetUp() override
    {
        PrivateRoot::SetUp();
        ::setenv("LANG", "en_US.UTF-8", 1);
        ::unsetenv("LANGUAGE");
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        m_bundlePath = MakeBundle(
            "Texts", {{"English.lproj/StringTable.strings",
                       "\"MESSAGE_TITLE\" = \"Scanner Message\";\n\"Help\" = \"Help\";"},
                      {"English.lproj/WebHelp/index.html", "<html/>"},
                      {"es.lproj/StringTable.strings", "\"MESSAGE_TITLE\" = \"Mensaje\";"},
                      {"es.lproj/WebHelp/index.html", "<html/>"},
                      {"ru.lproj/StringTable.strings", "\"MESSAGE_TITLE\" = \"Soobshchenie\";"}});
        m_bundle = vx::twain::Bundle::Open(m_bundlePath);
        // The tests dereference m_bundle without asking; a fatal failure here keeps their bodies
        // from running.
        ASSERT_TRUE(m_bundle);
        SetLocale(nullptr, {});
        SetDataSourceBundle(nullptr);
    }
    void TearDown() override
    {
        SetLocale(nullptr, {});
        SetDataSourceBundle(nullptr);
        // A test's opener may hold references to its local variables, which are gone by now, so it
        // must not survive into the next test.
        SetHelpOpener({});
        PrivateRoot::TearDown();
    }
    std::string m_bundlePath;
    std::optional<vx::twain::Bundle> m_bundle;
};

TEST_F(LocalisedTexts, ALoadedTableAloneAnswersAndIgnoresTheSuffix)
{
    SetLocale(std::make_shared<Table>(Table{{"MESSAGE_TITLE", "Mesaj"}}), "");
    EXPECT_EQ(CopyLocalizedString(&*m_bundle, "MESSAGE_TITLE", ":"), "Mesaj");
    // The bundle does have a text for "Help", so nullopt shows that a loaded table does not fall
    // through to it.
    EXPECT_EQ(CopyLocalizedString(&*m_bundle, "Help", nullptr), std::nullopt);
    // The scan window's look-up falls back to the key.
    EXPECT_EQ(localString("Help"), "Help");
    EXPECT_EQ(localString("MESSAGE_TITLE"), "Mesaj");
}

TEST_F(LocalisedTexts, WithoutATableTheBundleAnswersWithTheKeyAsDefault)
{
    EXPECT_EQ(CopyLocalizedString(&*m_bundle, "MESSAGE_TITLE", ":"), "Scanner Message:");
    EXPECT_EQ(CopyLocalizedString(&*m_bundle, "Unknown key", nullptr), "Unknown key");
    // The suffix is added to the key as well when no text is found.
    EXPECT_EQ(CopyLocalizedString(&*m_bundle, "Unknown key", "!"), "Unknown key!");
    EXPECT_EQ(CopyLocalizedString(nullptr, "Unknown key", nullptr), "Unknown key");
    // The own bundle must be known for the one-argument form.
    EXPECT_EQ(CopyLocalizedString("MESSAGE_TITLE"), std::nullopt);
    EXPECT_EQ(localString("MESSAGE_TITLE"), "MESSAGE_TITLE");
    // SetDataSourceBundle takes shared ownership, so it gets a copy and the fixture keeps its own
    // bundle.
    SetDataSourceBundle(std::make_shared<vx::twain::Bundle>(*m_bundle));
    EXPECT_EQ(CopyLocalizedString("MESSAGE_TITLE"), "Scanner Message");
    EXPECT_EQ(localString("MESSAGE_TITLE"), "Scanner Message");
    EXPECT_EQ(localString("Auto Crop"), "Auto Crop");
}

TEST(StringHelpers, CombiningAndFinding)
{
    EXPECT_EQ(CombiningTwoString(std::string("a"), std::string("b")), "ab");
    EXPECT_EQ(CombiningTwoString(std::string("a"), std::nullopt), "a");
    EXPECT_EQ(CombiningTwoString(std::nullopt, std::string("b")), std::nullopt);
    EXPECT_TRUE(FindString("com.apple.ImageCaptureApp", "imagecaptureapp", true));
    EXPECT_FALSE(FindString("com.apple.ImageCaptureApp", "imagecaptureapp", false));
    EXPECT_FALSE(FindString("", "ExactScan", true));
    // Both strings empty is the case where the search result equals the end although the part does
    // occur.
    EXPECT_TRUE(FindString("", "", true));
}

struct LanguageCase
{
    const char* name;
    const char* language;
    const char* folder; // the .lproj of both files; "" for no table at all
};

// GoogleTest finds this overload by argument type and prints the case's name in failure messages.
void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// LocalisedTexts is a plain fixture, so the parameter interface is added as a second base instead
// of deriving from TestWithParam.
class LanguageChoice : public LocalisedTexts, public ::testing::WithParamInterface<LanguageCase>
{};

TEST_P(LanguageChoice, PicksTheTableAndHelpPage)
{
    const LanguageCase& c = GetParam();
    const auto files = ChooseLocaleFiles(m_bundlePath, c.language);
    // An empty folder name marks a language for which no files may be chosen.
    if (!*c.folder) {
        EXPECT_FALSE(files);
        return;
    }
    ASSERT_TRUE(files);
    const std::string base = m_bundlePath + "/Contents/Resources/" + c.folder + ".lproj/";
    EXPECT_EQ(files->table, base + "StringTable.strings");
    EXPECT_EQ(files->help, base + "WebHelp/index.html");
}

// The names become part of the test names, so they must be unique and hold no dashes or spaces.
// Portuguese is in the list of codes but has no folder in this bundle, hence English. "en-US" is
// not in the list, so it gets nothing even though English.lproj exists.
INSTANTIATE_TEST_SUITE_P(
    Languages, LanguageChoice,
    ::testing::Values(LanguageCase{"MexicanSpanishTakesSpanish", "es-MX", "es"},
                      LanguageCase{"RussianWithoutHelpFallsBackToEnglish", "ru", "English"},
                      LanguageCase{"TurkishWithoutFilesFallsBackToEnglish", "tr-TR", "English"},
                      LanguageCase{"BrazilianPortuguese", "pt-BR", "English"},
                      LanguageCase{"EnglishLoadsNothing", "en-US", ""},
                      LanguageCase{"SimplifiedChineseLoadsNothing", "zh-Hans", ""},
                      LanguageCase{"FrenchLoadsNothing", "fr", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The codes are repeated here on purpose of comparison: one dropped from ChooseLocaleFiles makes
// the test fail. The bundle has no English.lproj, and a fallback would show up as a wrong path.
// The "-XY" ending checks that only the first two letters count.
TEST_F(LocalisedTexts, EveryOneOfTheFourteenLanguagesHasItsOwnFiles)
{
    const char* const codes[] = {"tr", "ru", "ar", "he", "ro", "bg", "th",
                                 "es", "vi", "pt", "uk", "cs", "el", "hu"};
    std::map<std::string, std::string> files;
    for (const char* code : codes) {
        files[std::string(code) + ".lproj/StringTable.strings"] = "\"Help\" = \"?\";";
        files[std::string(code) + ".lproj/WebHelp/index.html"] = "<html/>";
    }
    const std::string bundle = MakeBundle("Fourteen", files);
    for (const char* code : codes) {
        const auto chosen = ChooseLocaleFiles(bundle, std::string(code) + "-XY");
        ASSERT_TRUE(chosen) << code;
        EXPECT_EQ(chosen->table,
                  bundle + "/Contents/Resources/" + code + ".lproj/StringTable.strings");
    }
    EXPECT_FALSE(ChooseLocaleFiles(bundle, "de-DE"));
    EXPECT_FALSE(ChooseLocaleFiles(bundle, "ja"));
}

TEST_F(LocalisedTexts, LoadingALanguageFillsTheTable)
{
    LoadLocale(*m_bundle, "es-ES");
    ASSERT_TRUE(LocaleDictionary());
    EXPECT_EQ(LocaleDictionary()->at("MESSAGE_TITLE"), "Mensaje");
    EXPECT_EQ(LocaleHelpFilePath(),
              m_bundlePath + "/Contents/Resources/es.lproj/WebHelp/index.html");
    // The second load must remove the Spanish table and page, not just leave them alone.
    LoadLocale(*m_bundle, "en");
    EXPECT_FALSE(LocaleDictionary());
    EXPECT_EQ(LocaleHelpFilePath(), "");
}

TEST_F(LocalisedTexts, TheHelpPageIsTheLanguagesElseTheBundlesAsAUrl)
{
    std::vector<std::string> opened;
    SetHelpOpener([&](const std::string& page) {
        opened.push_back(page);
        return true;
    });
    EXPECT_FALSE(showHelpFile()); // no bundle, no language: nothing to open
    SetDataSourceBundle(std::make_shared<vx::twain::Bundle>(*m_bundle));
    EXPECT_TRUE(showHelpFile());
    SetLocale(nullptr, "/some where/index.html");
    EXPECT_TRUE(showHelpFile());
    ASSERT_EQ(opened.size(), 2u);
    // The expected URL holds m_bundlePath unencoded, so it matches only while that path consists
    // of characters FileUrl leaves as they are.
    EXPECT_EQ(opened[0],
              "file://" + m_bundlePath + "/Contents/Resources/English.lproj/WebHelp/index.html");
    // The space is not encoded, because a language's page is passed on untouched.
    EXPECT_EQ(opened[1], "/some where/index.html");
}

TEST_F(LocalisedTexts, TheDesktopOpenerGetsThePageAsOneArgumentWithoutAShell)
{
    // A stand-in xdg-open first in PATH records its arguments.
    const std::string bin = m_root + "/bin";
    ASSERT_TRUE(twaintest::MakeDirs(bin));
    const std::string record = m_root + "/args.txt";
    // The script writes the argument count and the arguments to a temporary name and then renames
    // it, so the wait below cannot see a half-written record.
    twaintest::WriteFile(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + record +
                                                ".tmp'\nmv '" + record + ".tmp' '" + record +
                                                "'\n");
    ASSERT_EQ(::chmod((bin + "/xdg-open").c_str(), 0755), 0);
    const char* oldPath = std::getenv("PATH");
    // Copied into a string because setenv may invalidate the pointer from getenv. The new folder
    // goes in front of the old PATH rather than replacing it, since the script still needs mv.
    const std::string savedPath = oldPath ? oldPath : "";
    ::setenv("PATH", (bin + ":" + savedPath).c_str(), 1);
    // A shell would split this at the spaces and the semicolon and run touch; the missing "owned"
    // file at the end shows that none did.
    const std::string page = m_root + "/help \"$(touch " + m_root + "/owned)\"; x.html";
    EXPECT_TRUE(OpenWithDesktop(page));
    ::setenv("PATH", savedPath.c_str(), 1);
    // Wait for the program to finish writing (it runs on its own).
    for (int i = 0; i < 500 && ::access(record.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The wait gives up after 500 rounds of 10 ms, about 5 seconds. Without a record both lines
    // read as empty and the checks fail instead of hanging.
    std::ifstream in(record);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, page);
    EXPECT_NE(::access((m_root + "/owned").c_str(), F_OK), 0);
}

} // namespace
