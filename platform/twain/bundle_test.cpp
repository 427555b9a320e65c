// Bundles, their Info.plist and string tables, and the preferred languages.
#include "platform/twain/bundle.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/twain/plist.h"
#include "platform/twain/stringsfile.h"

namespace {

using vx::twain::Bundle;
using vx::twain::StringTable;

// One input for the string table parser. The bytes are the raw file content, byte order mark
// included, and the wanted table holds UTF-8. The whole table is compared, so an extra entry fails
// as well as a missing one.
struct StringsCase
{
    const char* name;
    std::string bytes;
    StringTable want;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StringsCase. A failing case is then shown by its name instead of a dump of its bytes.
void PrintTo(const StringsCase& c, std::ostream* os) { *os << c.name; }

class StringTables : public ::testing::TestWithParam<StringsCase>
{};

TEST_P(StringTables, ParseToTheExpectedEntries)
{
    StringTable got;
    std::string error;
    ASSERT_TRUE(vx::twain::ParseStringTable(GetParam().bytes, &got, &error)) << error;
    EXPECT_EQ(got, GetParam().want);
}

// Builds the FF FE mark followed by each code unit with its low byte first, so U+00C9 becomes the
// bytes C9 00. The zero bytes are kept because they are appended one by one, not read from a C
// string.
std::string Utf16Le(const std::u16string& text)
{
    std::string out = "\xFF\xFE";
    for (char16_t c : text) {
        out.push_back(char(c & 0xFF));
        out.push_back(char(c >> 8));
    }
    return out;
}

// In "Escapes", \101 is octal for 65, the letter A, and \U00e9 becomes the UTF-8 bytes C3 A9. In
// the surrogate case, D83D and DE00 join to 0x10000 + (0x3D << 10) + 0x200 = U+1F600, which takes
// four bytes. A key without a value stands for itself, and a text with only a comment parses to an
// empty table.
INSTANTIATE_TEST_SUITE_P(
    Forms, StringTables,
    ::testing::Values(
        StringsCase{"QuotedPairsWithComments",
                    "/* the title */\n\"MESSAGE_TITLE\" = \"Message\";\n// next\n"
                    "\"POWER_OFF\"=\"The scanner is off.\" ;",
                    {{"MESSAGE_TITLE", "Message"}, {"POWER_OFF", "The scanner is off."}}},
        StringsCase{"Escapes",
                    R"("a" = "line\none\ttab \"q\" back\\slash \101 \U00e9";)",
                    {{"a", "line\none\ttab \"q\" back\\slash A \xC3\xA9"}}},
        StringsCase{
            "SurrogatePairEscape", R"("smile" = "\UD83D\UDE00";)", {{"smile", "\xF0\x9F\x98\x80"}}},
        StringsCase{"BareKeyAndKeyOnly",
                    "Help = \"Aide\";\n\"Scan\";",
                    {{"Help", "Aide"}, {"Scan", "Scan"}}},
        StringsCase{"Utf8ByteOrderMark", "\xEF\xBB\xBF\"k\" = \"v\";", {{"k", "v"}}},
        StringsCase{"Utf16LittleEndianWithMark",
                    Utf16Le(u"\"OK\" = \"\u00c9vite\";"),
                    {{"OK", "\xC3\x89vite"}}},
        StringsCase{"XmlPropertyList",
                    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                    "<key>Cancel</key><string>Annuler</string></dict></plist>",
                    {{"Cancel", "Annuler"}}},
        StringsCase{"Empty", "  /* nothing */ ", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StringTablesFaults, ReportTheLine)
{
    StringTable got;
    std::string error;
    EXPECT_FALSE(vx::twain::ParseStringTable("\"a\" = \"b\";\n\"c\" \"d\";", &got, &error));
    EXPECT_EQ(error, "line 2: '=' was expected");
    // Entries read before the fault stay in the output table even though the call returns false.
    EXPECT_EQ(got.at("a"), "b");
    // The remaining inputs end too early: inside a string, inside a comment, and before the
    // semicolon, which the last entry needs too.
    EXPECT_FALSE(vx::twain::ParseStringTable("\"a\" = \"never closed;", &got, &error));
    EXPECT_FALSE(vx::twain::ParseStringTable("\"a\" = \"b\" /* open", &got, &error));
    EXPECT_FALSE(vx::twain::ParseStringTable("\"a\" = \"b\"", &got, &error));
}

// Replaces the content of an existing file, and the parent folder has to exist. BundleContaining
// also uses the address of this function as a place inside the test program.
void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void MakeDir(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Gives each test a fresh bundle on disk and an environment with no language set. English has both
// texts, while Spanish and Brazilian Portuguese have only "Scan", so a lookup of "Help" has to
// fall back key by key.
class BundleFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/vxbundle.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_bundle = m_root + "/Sample.ds";
        // mkdir creates one level at a time, so every parent stands before its children; the empty
        // entry makes the bundle folder itself.
        for (const char* sub :
             {"", "/Contents", "/Contents/MacOS", "/Contents/Resources",
              "/Contents/Resources/en.lproj", "/Contents/Resources/es.lproj",
              "/Contents/Resources/pt-BR.lproj", "/Contents/Resources/en.lproj/WebHelp"})
            MakeDir(m_bundle + sub);
        vx::twain::PlistPtr info(plist_new_dict());
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleIdentifier",
                            plist_new_string("com.varnix.sample"));
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleExecutable",
                            plist_new_string("sample"));
        // An integer on purpose: InfoString must answer with an empty string for a value of
        // another type.
        plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleVersionNumber",
                            vx::twain::PlistNewInteger(7));
        ASSERT_TRUE(vx::twain::WritePlistFile(m_bundle + "/Contents/Info.plist",
                                              static_cast<plist_t>(info.get()), true));
        const std::string res = m_bundle + "/Contents/Resources/";
        WriteFile(res + "en.lproj/StringTable.strings",
                  "\"Scan\" = \"Scan\"; \"Help\" = \"Help\";");
        WriteFile(res + "es.lproj/StringTable.strings", "\"Scan\" = \"Escanear\";");
        WriteFile(res + "pt-BR.lproj/StringTable.strings", "\"Scan\" = \"Digitalizar\";");
        WriteFile(res + "en.lproj/WebHelp/index.html", "<html/>");
        // This file lies outside the language folders and has a space in its name, which covers
        // the lookup that is not localised.
        WriteFile(res + "Frame 7.png", "png");
        // Settings of the machine running the tests would change the language order. Only
        // variables that were set are saved, so one that was unset is not restored as an empty
        // string.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
            if (const char* v = std::getenv(name))
                m_saved.emplace_back(name, v);
            ::unsetenv(name);
        }
    }
    void TearDown() override
    {
        // Everything is unset first, because a variable that a test added and that was absent
        // before has no saved value to overwrite it.
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
            ::unsetenv(name);
        for (const auto& [name, value] : m_saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        std::system(("rm -rf '" + m_root + "'").c_str());
    }
    std::string m_root, m_bundle;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(BundleFolder, InfoPlistGivesIdentifierAndExecutable)
{
    // Opened with a trailing slash to show that Path() drops it and the derived paths get no
    // double slash.
    const auto bundle = Bundle::Open(m_bundle + "/");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Path(), m_bundle);
    EXPECT_EQ(bundle->Identifier(), "com.varnix.sample");
    EXPECT_EQ(bundle->ExecutablePath(), m_bundle + "/Contents/MacOS/sample");
    EXPECT_EQ(bundle->ResourcesPath(), m_bundle + "/Contents/Resources");
    EXPECT_EQ(bundle->InfoString("CFBundleVersionNumber"), ""); // not a string
    EXPECT_FALSE(Bundle::Open(m_root));                         // no Info.plist
}

TEST_F(BundleFolder, AnExecutableNameWithAPathIsRefused)
{
    // The new dictionary replaces the whole Info.plist. The bundle still opens, but its executable
    // path is empty, and Scan in dsm.cpp passes over such a bundle.
    vx::twain::PlistPtr info(plist_new_dict());
    plist_dict_set_item(static_cast<plist_t>(info.get()), "CFBundleExecutable",
                        plist_new_string("../../../evil.so"));
    ASSERT_TRUE(vx::twain::WritePlistFile(m_bundle + "/Contents/Info.plist",
                                          static_cast<plist_t>(info.get())));
    EXPECT_EQ(Bundle::Open(m_bundle)->ExecutablePath(), "");
}

// One environment and the two texts it must lead to. An empty language or lang means that the
// variable stays unset.
struct LanguageCase
{
    const char* name;
    const char* language; // LANGUAGE
    const char* lang;     // LANG
    const char* scan;     // the text of "Scan"
    const char* help;     // the text of "Help"
};

void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from Test, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second Test base.
class BundleLanguages : public BundleFolder, public ::testing::WithParamInterface<LanguageCase>
{};

TEST_P(BundleLanguages, TextsFollowThePreferredLanguages)
{
    const LanguageCase& c = GetParam();
    if (*c.language)
        ::setenv("LANGUAGE", c.language, 1);
    if (*c.lang)
        ::setenv("LANG", c.lang, 1);
    const auto bundle = Bundle::Open(m_bundle);
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->LocalizedString("Scan", "default", "StringTable"), c.scan);
    EXPECT_EQ(bundle->LocalizedString("Help", "default", "StringTable"), c.help);
    // A key that no language has returns the caller's default text.
    EXPECT_EQ(bundle->LocalizedString("Missing", "default", "StringTable"), "default");
}

// With es_MX there is no es-MX folder, so "Scan" comes from es and "Help", which es lacks, from
// en. With "fr:es" the missing fr folder is passed over and es is used. A LANG of C switches the
// LANGUAGE list off, so that case gives English.
INSTANTIATE_TEST_SUITE_P(
    Tables, BundleLanguages,
    ::testing::Values(
        LanguageCase{"NothingSetIsEnglish", "", "", "Scan", "Help"},
        LanguageCase{"CLocaleIsEnglish", "", "C", "Scan", "Help"},
        LanguageCase{"RegionFallsBackToLanguage", "", "es_MX.UTF-8", "Escanear", "Help"},
        LanguageCase{"RegionFolderFirst", "", "pt_BR.UTF-8", "Digitalizar", "Help"},
        LanguageCase{"LanguageListInOrder", "fr:es", "fr_FR.UTF-8", "Escanear", "Help"},
        LanguageCase{"LanguageListIgnoredUnderC", "es", "C", "Scan", "Help"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BundleFolder, ResourcesAreFoundLocalisedFirst)
{
    ::setenv("LANG", "es_ES.UTF-8", 1);
    const auto bundle = Bundle::Open(m_bundle);
    ASSERT_TRUE(bundle);
    // Spanish is preferred, but only en.lproj holds this page, so the search has to go on to the
    // next language folder.
    EXPECT_EQ(bundle->PathForResource("index", "html", "WebHelp"),
              m_bundle + "/Contents/Resources/en.lproj/WebHelp/index.html");
    EXPECT_EQ(bundle->PathForResource("Frame 7", "png"),
              m_bundle + "/Contents/Resources/Frame 7.png");
    EXPECT_EQ(bundle->PathForResource("none", "png"), "");
    // The preferred language comes first and English last as the fallback; pt-BR exists in the
    // bundle but was not asked for.
    const std::vector<std::string> want = {"es.lproj", "en.lproj"};
    EXPECT_EQ(bundle->LocalizationFolders(), want);
}

TEST(PreferredLanguages, TagsFromTheEnvironment)
{
    ::setenv("LANG", "zh_CN.UTF-8", 1);
    ::setenv("LANGUAGE", "zh_TW:en_US", 1);
    // LANGUAGE wins over LANG, so zh-CN does not appear. Underscores turn into hyphens, and the
    // order of the list is kept.
    const std::vector<std::string> want = {"zh-TW", "en-US"};
    EXPECT_EQ(vx::twain::PreferredLanguages(), want);
    ::unsetenv("LANGUAGE");
    ::unsetenv("LANG");
    // With neither variable set, the answer is English alone, not an empty list.
    EXPECT_EQ(vx::twain::PreferredLanguages(), std::vector<std::string>{"en"});
}

TEST(BundleContaining, TheTestSourceLibraryKnowsItsBundle)
{
    const std::string library =
        std::string(VX_TWAIN_TEST_SOURCES) + "/a-test.ds/Contents/MacOS/vxtestsource";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << ::dlerror();
    // The bundle is found from an address inside the loaded library, so the lookup depends on
    // where DS_Entry lies and not on the path given to dlopen.
    const auto bundle = Bundle::Containing(::dlsym(handle, "DS_Entry"));
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->Identifier(), "com.varnix.test.source");
    // The test program itself lies in no bundle.
    EXPECT_FALSE(Bundle::Containing(reinterpret_cast<const void*>(&WriteFile)));
}

} // namespace
