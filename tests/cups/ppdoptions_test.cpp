// The series' PPDs offer every option the prefilter reads, so a print dialog
// reaches them: the defaults a dialog sends give the prefilter's defaults,
// every choice reaches its field, and the constraints flag exactly the
// combinations the prefilter ignores.
#include "print/pdfprefilter/options.h"
#include "tests/cups/dialogoptions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace vx::testing {
namespace {

using vx::prefilter::JobRecord;

// The first test compares the size of this list with the size of the PPD's Booklet group, so an
// option added to that group has to be added here too.
const char* const kBookletOptions[] = {
    "VXBookletOption",    "VXBookletPageOrder", "VXBookletCoverPage", "VXOutsideFrontCover",
    "VXInsideFrontCover", "VXInsideBackCover",  "VXOutsideBackCover",
};

// PpdsIn gives an empty list when the folder can't be opened; the count of at least nine in the
// first test catches that.
std::vector<std::string> Ppds()
{
    return PpdsIn(std::string(VX_TEST_SOURCE_DIR) + "/print/gdifilter/ppd");
}

// Parses onto a default JobRecord, so a field that the text doesn't set can be compared with its
// default. Log messages go to a callback that drops them.
JobRecord Parse(const std::string& options)
{
    JobRecord doc;
    vx::prefilter::parseOptions(options.c_str(), nullptr, &doc,
                                [](vx::LogLevel, std::string_view) {});
    return doc;
}

// Returns a pointer into the PPD's own group array, valid only while its DialogOptions lives. Two
// options are in the same group when the pointers are equal, which is how the tests compare them.
// Gives null when no group lists the keyword.
ppd_group_t* GroupOf(ppd_file_t* ppd, const char* keyword)
{
    for (int g = 0; g < ppd->num_groups; ++g)
        for (int i = 0; i < ppd->groups[g].num_options; ++i)
            if (!std::strcmp(ppd->groups[g].options[i].keyword, keyword))
                return &ppd->groups[g];
    return nullptr;
}

TEST(SeriesPpdOptions, BookletAndBlankRemovalAreOfferedTogetherWithTodaysDefaults)
{
    const std::vector<std::string> ppds = Ppds();
    ASSERT_GE(ppds.size(), 9u);
    for (const std::string& path : ppds) {
        DialogOptions dialog(path);
        ASSERT_TRUE(dialog.ok()) << path;
        ppd_file_t* ppd = dialog.ppd();
        ppd_group_t* booklet = GroupOf(ppd, "VXBookletOption");
        ASSERT_NE(booklet, nullptr) << path;
        EXPECT_STREQ(booklet->name, "Booklet") << path;
        // Together with the check below that each listed option is in this group, the equal count
        // means the group holds these options and no others.
        EXPECT_EQ(booklet->num_options, int(std::size(kBookletOptions))) << path;
        std::set<std::string> texts;
        for (const char* name : kBookletOptions) {
            ppd_option_t* o = ppdFindOption(ppd, name);
            ASSERT_NE(o, nullptr) << path << " lacks " << name;
            EXPECT_EQ(GroupOf(ppd, name), booklet) << path << " " << name;
            EXPECT_STREQ(o->defchoice, "False") << path << " " << name;
            // strcmp gives 0 only for VXBookletPageOrder, which must be a pick-one list; every
            // other name gives non-zero and must be a boolean.
            EXPECT_EQ(o->ui,
                      std::strcmp(name, "VXBookletPageOrder") ? PPD_UI_BOOLEAN : PPD_UI_PICKONE)
                << name;
            // insert reports false for a text already in the set, so two options that a dialog
            // would show under the same label fail here.
            EXPECT_TRUE(texts.insert(o->text).second) << path << " repeats " << o->text;
        }
        // Blank-page removal sits beside the printer's own blank-page setting.
        ppd_option_t* blank = ppdFindOption(ppd, "VXFilterBlankSuppress");
        ASSERT_NE(blank, nullptr) << path;
        EXPECT_EQ(blank->ui, PPD_UI_BOOLEAN);
        EXPECT_STREQ(blank->defchoice, "False");
        EXPECT_EQ(GroupOf(ppd, "VXFilterBlankSuppress"), GroupOf(ppd, "BlankSuppress"));
        EXPECT_STRNE(blank->text, ppdFindOption(ppd, "BlankSuppress")->text);

        // Everything a dialog sends untouched leaves the prefilter as it was.
        EXPECT_EQ(dialog.Conflicts(), 0) << path;
        const JobRecord sent = Parse(dialog.SentText());
        // An untouched JobRecord serves as the reference, so the expected defaults follow the
        // struct instead of being written out again.
        const JobRecord none;
        EXPECT_EQ(sent.booklet, none.booklet);
        EXPECT_EQ(sent.bookletPageOrder, none.bookletPageOrder);
        EXPECT_EQ(sent.bookletCover, none.bookletCover);
        EXPECT_EQ(sent.printOnOutsideFrontCover || sent.printOnInsideFrontCover ||
                      sent.printOnOutsideBackCover || sent.printOnInsideBackCover,
                  false);
        EXPECT_EQ(sent.blankSuppress, none.blankSuppress);
        EXPECT_EQ(sent.numberUp, none.numberUp);
    }
}

TEST(SeriesPpdOptions, EveryChoiceReachesThePrefilter)
{
    for (const std::string& path : Ppds()) {
        DialogOptions dialog(path);
        ASSERT_TRUE(dialog.ok()) << path;
        // All of these can be True at once: the covers need the cover sheet, and the cover sheet
        // and page order need the booklet, and each of those is chosen too.
        for (const char* name : kBookletOptions)
            ASSERT_TRUE(dialog.Choose(name, "True")) << path << " " << name;
        EXPECT_EQ(dialog.Conflicts(), 0) << path;
        const JobRecord booklet = Parse(dialog.SentText());
        EXPECT_TRUE(booklet.booklet);
        EXPECT_TRUE(booklet.bookletPageOrder);
        EXPECT_TRUE(booklet.bookletCover);
        EXPECT_TRUE(booklet.printOnOutsideFrontCover);
        EXPECT_TRUE(booklet.printOnInsideFrontCover);
        EXPECT_TRUE(booklet.printOnOutsideBackCover);
        EXPECT_TRUE(booklet.printOnInsideBackCover);

        // Blank removal gets a dialog of its own, because together with a booklet it is a
        // conflict.
        DialogOptions blank(path);
        ASSERT_TRUE(blank.Choose("VXFilterBlankSuppress", "True"));
        EXPECT_EQ(blank.Conflicts(), 0) << path;
        EXPECT_EQ(Parse(blank.SentText()).blankSuppress, 1);
        EXPECT_FALSE(Parse(blank.SentText()).booklet);
    }
}

// Choices marked over the defaults, and whether a dialog must object to them.
struct ConstraintCase
{
    // Becomes the last part of the gtest name, so it must be unique in the list and hold only
    // characters allowed there: letters and digits, no spaces.
    const char* name;
    std::vector<std::pair<const char*, const char*>> choices;
    bool conflict;
};

class Constraints : public ::testing::TestWithParam<ConstraintCase>
{};

TEST_P(Constraints, FlagWhatThePrefilterIgnores)
{
    for (const std::string& path : Ppds()) {
        DialogOptions dialog(path);
        ASSERT_TRUE(dialog.ok()) << path;
        for (const auto& [option, choice] : GetParam().choices)
            ASSERT_TRUE(dialog.Choose(option, choice)) << option;
        // Only whether there is a conflict is compared, not how many, since one bad choice may
        // break several constraints.
        EXPECT_EQ(dialog.Conflicts() > 0, GetParam().conflict) << path;
    }
}

// The first five cases must conflict: page order, cover sheet or a cover without a booklet, a
// cover without the cover sheet, and blank removal with a booklet. The last three are the nearest
// permitted combinations, which show that the constraints don't object to too much.
INSTANTIATE_TEST_SUITE_P(
    SeriesPpdOptions, Constraints,
    ::testing::Values(
        ConstraintCase{"PageOrderWithoutBooklet", {{"VXBookletPageOrder", "True"}}, true},
        ConstraintCase{"CoverSheetWithoutBooklet", {{"VXBookletCoverPage", "True"}}, true},
        ConstraintCase{"CoverWithoutBooklet", {{"VXInsideBackCover", "True"}}, true},
        ConstraintCase{"CoverWithoutCoverSheet",
                       {{"VXBookletOption", "True"}, {"VXOutsideFrontCover", "True"}},
                       true},
        ConstraintCase{"BlankRemovalOfABooklet",
                       {{"VXBookletOption", "True"}, {"VXFilterBlankSuppress", "True"}},
                       true},
        ConstraintCase{"RightToLeftBooklet",
                       {{"VXBookletOption", "True"}, {"VXBookletPageOrder", "True"}},
                       false},
        ConstraintCase{"OneCover",
                       {{"VXBookletOption", "True"},
                        {"VXBookletCoverPage", "True"},
                        {"VXInsideFrontCover", "True"}},
                       false},
        ConstraintCase{"BlankRemovalAlone", {{"VXFilterBlankSuppress", "True"}}, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What each flagged combination means to the prefilter: the constrained
// choice is dropped (blank removal of a booklet is dropped by the program
// entry, which runs the booklet first).
TEST(SeriesPpdOptions, ConstrainedChoicesAreTheOnesThePrefilterDrops)
{
    // Parses hand-written option text instead of a dialog's, so the result rests on the
    // prefilter's own rules and not on the PPD.
    EXPECT_FALSE(Parse("VXBookletOption=False VXBookletPageOrder=True").bookletPageOrder);
    EXPECT_FALSE(Parse("VXBookletOption=False VXBookletCoverPage=True").bookletCover);
    const JobRecord noSheet =
        Parse("VXBookletOption=True VXBookletCoverPage=False VXOutsideFrontCover=True");
    EXPECT_FALSE(noSheet.printOnOutsideFrontCover);
    // Only the cover choice is dropped; the booklet it came with stays on.
    EXPECT_TRUE(noSheet.booklet);
}

} // namespace
} // namespace vx::testing
