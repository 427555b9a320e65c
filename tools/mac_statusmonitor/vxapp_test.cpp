// The monitor's application object: language choice, product-modules folder,
// ignore lists by level; and the text-table reader.
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"
#include "tools/mac_statusmonitor/stringstable.h"

namespace vx::statusmonitor::test {
namespace {

// Walks ChooseLanguage through its three steps, one row per deciding rule. The rows pin the order
// of the rules too: with zh.lproj listed before zh-Hans.lproj, "zh-Hans-CN" gives zh, since the
// first matching folder beats both a longer match and the script test.
TEST(MonitorLanguage, ChoiceTable)
{
    const struct
    {
        const char* name;
        // Filled as resource names, preferred languages, locale language code.
        LanguageInputs in;
        const char* chosen;
    } cases[] = {
        {"prefix of a folder", {{"Base.lproj", "en.lproj", "Info.plist"}, {"en-GB"}, "en"}, "en"},
        {"script without a folder",
         {{"zh-Hans.lproj", "en.lproj"}, {"zh-Hant-TW"}, "zh"},
         "zh-Hant"},
        {"region CN", {{"en.lproj"}, {"zh_CN"}, "zh"}, "zh-Hans"},
        {"region HK", {{"en.lproj"}, {"zh-HK", "en"}, "zh"}, "zh-Hant"},
        {"no folder for the locale", {{"en.lproj", "de.lproj"}, {"fr-FR"}, "fr"}, "en"},
        {"locale with a folder", {{"en.lproj", "ja.lproj"}, {"x-unknown"}, "ja"}, "ja"},
        {"zh without script or region", {{"en.lproj", "zh-Hans.lproj"}, {"zh", "en"}, "zh"}, "en"},
        {"zh walk finds a region",
         {{"en.lproj", "zh-Hant.lproj"}, {"yue", "en_TW"}, "zh"},
         "zh-Hant"},
        {"first listed folder wins", {{"zh.lproj", "zh-Hans.lproj"}, {"zh-Hans-CN"}, "zh"}, "zh"},
        {"no language code", {{"en.lproj"}, {}, ""}, "en"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> lines;
        const std::string got =
            ChooseLanguage(c.in, [&](LogLevel, std::string_view l) { lines.emplace_back(l); });
        EXPECT_EQ(got, c.chosen) << c.name;
        ASSERT_FALSE(lines.empty());
        // The preference line comes first whichever step decides, even with an empty preference
        // list.
        EXPECT_EQ(lines.front().rfind("macOS Preferred Language:", 0), 0u);
    }
    // An empty language code must give exactly one error line; the information lines are filtered
    // out.
    std::vector<std::string> lines;
    ChooseLanguage({{}, {}, ""}, [&](LogLevel level, std::string_view l) {
        if (level == LogLevel::Error)
            lines.emplace_back(l);
    });
    EXPECT_EQ(lines, std::vector<std::string>{"Error LanguageCode"});
}

// Covers both ways modelDir gets its answer: two levels up from a bundle inside the library, or a
// folder built from the identifier for a bundle elsewhere. Each case needs a fresh VXApp, since
// the first answer is kept.
TEST(MonitorApp, ModelDirInsideAndOutsideTheLibrary)
{
    MonitorTree tree;
    VXApp inside(tree.AppInfo(), {});
    EXPECT_EQ(inside.modelDir(), tree.modelDir.string());
    EXPECT_EQ(inside.seriesName(), "QD7176");
    EXPECT_EQ(inside.appBundleName(), "printmonitor");

    VXApp::Info elsewhere = tree.AppInfo();
    elsewhere.bundlePath = "/opt/apps/Monitor/printmonitor.app";
    // The upper-case maker shows that the letters after the first are lowered.
    elsewhere.bundleIdentifier = "com.VARNIX.printmonitor.QD7176";
    VXApp outside(elsewhere, {});
    EXPECT_EQ(outside.modelDir(), paths::InRoot("/Library/Printers/Varnix/Agents/ProductModules"));
    // With a single component there is no maker part, so the whole identifier names the folder and
    // keeps its small first letter.
    elsewhere.bundleIdentifier = "monitor";
    EXPECT_EQ(VXApp(elsewhere, {}).modelDir(),
              paths::InRoot("/Library/Printers/monitor/Agents/ProductModules"));
}

// Each level is a mask over the numbered files, except 0 and 255: 3 joins files 1 and 2, 64 is
// file 7 and 8 is file 4. 128 sets a bit that has no file, so it selects nothing.
TEST(MonitorApp, IgnoreListsByLevel)
{
    MonitorTree tree;
    const fs::path other = tree.series / "Other";
    WriteText(other / "ignore_status_level_1.cfg", "0x1\n0x2");
    WriteText(other / "ignore_status_level_2.cfg", "0x3\n");
    WriteText(other / "ignore_status_level_7.cfg", "0x7");
    WriteText(other / "ignore_status_level_4.cfg", "0x4a\r\n0x4b\r\n0x4c");
    VXApp app(tree.AppInfo(), {});
    const struct
    {
        std::uint8_t level;
        IgnoreList expected;
    } cases[] = {
        {0, {"0x30200003", "0x30200004"}}, // no level-0 file: ignore_status.cfg
        {3, {"0x1", "0x2", "0x3", ""}},    // a final line feed gives an empty entry
        {64, {"0x7"}},
        {128, {}},
        {255, {}},
        {8, {"0x4a\r", "0x4b\r", "0x4c"}}, // carriage returns stay part of the entries
        {16, {}},                          // level 5's file is missing: nothing
        {4 | 1, {"0x1", "0x2"}},
    };
    // One app serves all rows, so an empty expectation also proves that the previous row's list
    // was replaced rather than left standing.
    for (const auto& c : cases) {
        app.setPureMode(c.level);
        app.updateIgnore_statusArray();
        EXPECT_EQ(*app.ignore_status(), c.expected) << int(c.level);
    }
    // Once a level-0 file exists it takes precedence over ignore_status.cfg, which the first row
    // had fallen back to.
    WriteText(other / "ignore_status_level_0.cfg", "0x0");
    app.setPureMode(0);
    app.updateIgnore_statusArray();
    EXPECT_EQ(*app.ignore_status(), IgnoreList{"0x0"});
    EXPECT_EQ(app.seriesNamePath(), tree.series.string());

    // A missing series folder keeps the list.
    fs::remove_all(tree.series);
    app.updateIgnore_statusArray();
    EXPECT_EQ(*app.ignore_status(), IgnoreList{"0x0"});
}

// Storing a new list must leave one already handed out unchanged. Before the first store the list
// is empty, not null, so it can be dereferenced directly.
TEST(MonitorApp, TablesAreSwappedWhole)
{
    MonitorTree tree;
    VXApp app(tree.AppInfo(), {});
    EXPECT_TRUE(app.ignore_status()->empty());
    app.setIgnore_status({"a"});
    const auto held = app.ignore_status();
    app.setIgnore_status({"b", "c"});
    EXPECT_EQ(*held, IgnoreList{"a"}) << "a reader keeps the list it took";
    EXPECT_EQ(app.ignore_status()->size(), 2u);
    // The second element has no status_id and a number as new_id: it still takes its place in the
    // table, with newId left empty.
    auto table = ParseSpecialStatus(
        R"([{"status_id":["0x1","0x2"],"new_id":"0x9","sub_resume_id":"s"},{"new_id":3}])");
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2u);
    EXPECT_EQ(table->at(0).statusIds, (std::vector<std::string>{"0x1", "0x2"}));
    EXPECT_EQ(table->at(1).newId, "");
    // Valid JSON that is not an array gives null.
    EXPECT_FALSE(ParseSpecialStatus("{\"a\":1}"));
}

// Covers escapes, both comment forms, unquoted words and a key without a value, which stands for
// itself. \U00e9 has to come out as the two UTF-8 bytes C3 A9.
TEST(StringsTable, Reader)
{
    auto t =
        ParseStrings("/* c */ \"a\" = \"x\\\"y\\n\";\n// line\n\"b\"=\"\\U00e9\";\nc = d;\n\"e\";");
    ASSERT_TRUE(t);
    EXPECT_EQ(t->at("a"), "x\"y\n");
    EXPECT_EQ(t->at("b"), "\xC3\xA9");
    EXPECT_EQ(t->at("c"), "d");
    EXPECT_EQ(t->at("e"), "e");
    // UTF-16 with a byte-order mark.
    const std::string utf16("\xFF\xFE\"\0k\0\"\0=\0\"\0\xE9\0\"\0;\0", 18);
    // The text was built with an explicit length of 18, two bytes of mark and eight two-byte
    // units, because its zero bytes would end a plain C string at once.
    auto u = ParseStrings(utf16);
    ASSERT_TRUE(u);
    EXPECT_EQ(u->at("k"), "\xC3\xA9");
    // In turn: no value, no equals sign, an unclosed string, no key. Each makes the whole text
    // fail.
    for (const char* bad : {"\"a\" = ", "\"a\" \"b\";", "\"open", "= \"x\";"})
        EXPECT_FALSE(ParseStrings(bad)) << bad;
    // An empty text is a valid table without entries, not a failure.
    EXPECT_TRUE(ParseStrings("")->empty());
}

} // namespace
} // namespace vx::statusmonitor::test
