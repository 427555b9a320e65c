/*
 * Checks the option parsing without starting the program: option texts go through parseOptions and
 * the tests look at the resulting record and at the messages logged on the way. Parse gives each
 * call a fresh JobRecord, so a field no option touched shows its default. The messages count as
 * much as the fields, because some refused values are reported and others are passed over in
 * silence.
 */
#include "print/pdfprefilter/options.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace vx::prefilter {
namespace {

struct Parsed
{
    JobRecord doc;
    std::vector<std::string> log;
};

Parsed Parse(const char* options, const char* ppd = nullptr)
{
    Parsed p;
    // Each message is copied into a string of its own, since a string_view does not keep its text
    // alive after the callback returns.
    parseOptions(options, ppd, &p.doc,
                 [&](LogLevel, std::string_view m) { p.log.emplace_back(m); });
    return p;
}

TEST(Switches, OnAndOffTexts)
{
    EXPECT_TRUE(isOnValue("YES"));
    EXPECT_TRUE(isOnValue("True"));
    // Only the words count as on; a numeric 1 does not.
    EXPECT_FALSE(isOnValue("1"));
    EXPECT_EQ(parseSwitchValue("Off"), 0);
    EXPECT_EQ(parseSwitchValue("on"), 1);
    EXPECT_EQ(parseSwitchValue("maybe"), -1);
}

struct NumberUpCase
{
    const char* name;
    const char* options;
    int numberUp;
    // True when a message is expected; without a PPD there is no page size line, so an accepted
    // value leaves the log empty.
    bool complains;
};

class NumberUp : public ::testing::TestWithParam<NumberUpCase>
{};

TEST_P(NumberUp, OnlyTheSupportedCountsAreKept)
{
    const Parsed p = Parse(GetParam().options);
    EXPECT_EQ(p.doc.numberUp, GetParam().numberUp);
    EXPECT_EQ(!p.log.empty(), GetParam().complains);
}

// "Zero" and "Absent" both end at 1, but only the option that is present and refused is reported.
INSTANTIATE_TEST_SUITE_P(Values, NumberUp,
                         ::testing::Values(NumberUpCase{"Sixteen", "number-up=16", 16, false},
                                           NumberUpCase{"Six", "number-up=6", 6, false},
                                           NumberUpCase{"Three", "number-up=3", 1, true},
                                           NumberUpCase{"ThirtyTwo", "number-up=32", 1, true},
                                           NumberUpCase{"Zero", "number-up=0", 1, true},
                                           NumberUpCase{"Absent", "", 1, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Booklet, OffIsReportedAsUnsupported)
{
    // "off" is a proper off text for parseSwitchValue, yet the booklet switches accept on texts
    // only and report the rest, even though the result is the one asked for.
    const Parsed p = Parse("VXBookletOption=off");
    EXPECT_FALSE(p.doc.booklet);
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0], "Unsupported booklet value off, using booklet=off!");
}

TEST(Booklet, CoverOptionsCountOnlyUnderTheirSwitches)
{
    // No booklet: the cover page switch and the cover flags are not even read.
    Parsed p = Parse("VXBookletCoverPage=on VXOutsideFrontCover=on VXInsideBackCover=bad");
    EXPECT_FALSE(p.doc.bookletCover);
    EXPECT_FALSE(p.doc.printOnOutsideFrontCover);
    EXPECT_TRUE(p.log.empty());
    // Booklet without cover page: the flags are ignored without a message.
    p = Parse("VXBookletOption=yes VXOutsideFrontCover=on VXInsideBackCover=bad");
    EXPECT_TRUE(p.doc.booklet);
    EXPECT_FALSE(p.doc.printOnOutsideFrontCover);
    EXPECT_TRUE(p.log.empty());
    // Both on: every flag is read.
    p = Parse("VXBookletOption=TRUE VXBookletCoverPage=on VXBookletPageOrder=yes "
              "VXOutsideFrontCover=on VXInsideFrontCover=yes VXOutsideBackCover=true "
              "VXInsideBackCover=bad job-impressions=12");
    EXPECT_TRUE(p.doc.bookletCover);
    EXPECT_TRUE(p.doc.bookletPageOrder);
    EXPECT_TRUE(p.doc.printOnOutsideFrontCover);
    EXPECT_TRUE(p.doc.printOnInsideFrontCover);
    EXPECT_TRUE(p.doc.printOnOutsideBackCover);
    EXPECT_FALSE(p.doc.printOnInsideBackCover);
    EXPECT_EQ(p.doc.jobImpressions, 12);
    // Of the four cover flags only the last has a bad value, so the three accepted ones must have
    // logged nothing.
    ASSERT_EQ(p.log.size(), 1u);
    EXPECT_EQ(p.log[0], "Unsupported VXInsideBackCover value bad, using VXInsideBackCover=false!");
}

TEST(BlankSuppress, SwitchValues)
{
    EXPECT_EQ(Parse("VXFilterBlankSuppress=TRUE").doc.blankSuppress, 1);
    EXPECT_EQ(Parse("VXFilterBlankSuppress=maybe").doc.blankSuppress, 0);
    // Unlike a bad booklet value, a bad blank removal value leaves no trace in the log.
    EXPECT_TRUE(Parse("VXFilterBlankSuppress=maybe").log.empty());
    EXPECT_EQ(Parse("VXFilterBlankSuppress=no").doc.blankSuppress, 0);
}

TEST(Ppd, MarkedPageSizeIsLogged)
{
    char path[] = "/tmp/vxppd.XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // A small PPD with one option of two choices, Letter being the default; the temporary stream
    // is closed at the end of the statement, so the file is complete before it is parsed.
    std::ofstream(path)
        << "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n"
           "*LanguageVersion: English\n*LanguageEncoding: ISOLatin1\n"
           "*PCFileName: \"TEST.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(Test)\"\n"
           "*ModelName: \"Test\"\n*ShortNickName: \"Test\"\n*NickName: \"Test\"\n"
           "*PSVersion: \"(3010.000) 0\"\n*OpenUI *PageSize: PickOne\n"
           "*DefaultPageSize: Letter\n*PageSize Letter: \"\"\n*PageSize A4: \"\"\n"
           "*CloseUI: *PageSize\n";
    EXPECT_EQ(Parse("", path).doc.page_size, "Letter");
    const Parsed a4 = Parse("PageSize=A4", path);
    // The job's choice must replace the marked default, which the run before showed to be Letter.
    EXPECT_EQ(a4.doc.page_size, "A4");
    ASSERT_FALSE(a4.log.empty());
    EXPECT_EQ(a4.log[0], "doc->page_size value A4.");
    // A PPD that cannot be opened skips the whole page size step, its log line included.
    EXPECT_TRUE(Parse("", "/nonexistent.ppd").log.empty());
    ::unlink(path);
}

} // namespace
} // namespace vx::prefilter
