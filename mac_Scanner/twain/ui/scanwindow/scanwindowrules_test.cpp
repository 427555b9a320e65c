// The scan window's rules without a window: the interface file by language,
// scale and ruler units, the save/delete button, folding, the size line,
// what a device offers, the scan rectangle and frame, the expected data
// size, and the adjustment panels' curves and histogram bars.
#include "mac_Scanner/twain/ui/scanwindow/adjustcurves.h"
#include "mac_Scanner/twain/ui/scanwindow/deviceoffer.h"
#include "mac_Scanner/twain/ui/scanwindow/scanwindowrules.h"

#include "mac_Scanner/scannermanager/devicetable.h"

#include <gtest/gtest.h>

#include <set>

namespace vx::twain {
namespace {

// ---- the interface file ----

TEST(InterfaceFile, ChosenByTheFirstLanguage)
{
    struct Case
    {
        const char* name;
        const char* language;
        // Stands in for the bundle's files: a folder left out of the set makes the existence test
        // answer false for its path, and an empty set is a bundle with none of the files.
        std::set<std::string> present; // the lproj folders with the file
        const char* chosen;
    };
    const Case cases[] = {
        {"HebrewWithoutArabicTakesHebrew", "he-IL", {"he", "en"}, "he"},
        {"ArabicFirstEvenForHebrew", "he", {"ar", "he", "en"}, "ar"},
        {"ArabicTakesArabic", "ar-SA", {"ar", "he", "en"}, "ar"},
        {"NeitherRightToLeftFileFallsToEnglish", "ar", {"en"}, "en"},
        {"EnglishUntestedWhenAllMissing", "he", {}, "en"},
        {"FrenchTakesEnglishEvenWithItsOwnFolder", "fr", {"fr", "ar", "en"}, "en"},
        {"EnglishTakesEnglish", "en-US", {"ar", "he", "en"}, "en"},
    };
    for (const Case& c : cases) {
        // The predicate compares whole paths, so a wrong folder or file name in the rule finds
        // nothing. For "he-IL" without an "ar" folder the Arabic path is refused and the Hebrew
        // one is taken.
        const std::string chosen =
            ChooseInterfaceFile("/b.ds", c.language, [&](const std::string& path) {
                for (const std::string& lproj : c.present)
                    if (path ==
                        "/b.ds/Contents/Resources/" + lproj + ".lproj/MainScanController_newui.nib")
                        return true;
                return false;
            });
        EXPECT_EQ(chosen, std::string("/b.ds/Contents/Resources/") + c.chosen +
                              ".lproj/MainScanController_newui.nib")
            << c.name;
        // The direction follows the file that was found, not the language asked for: "ar" with
        // only the English file present must not count as right-to-left.
        EXPECT_EQ(IsRightToLeftInterface(chosen), std::string(c.chosen) != "en") << c.name;
    }
}

// ---- scale and rulers ----

TEST(PreviewScale, SetUpAndResizeFormulas)
{
    // The width alone decides, and both sides are replaced together: 299 x 900 gives the height
    // 480 although 900 is usable, while 300 is the first width kept as it is.
    EXPECT_EQ(PreviewBoundsOrDefault(false, 800, 900).w, 350);
    EXPECT_EQ(PreviewBoundsOrDefault(true, 299, 900).h, 480);
    EXPECT_EQ(PreviewBoundsOrDefault(true, 300, 900).h, 900);

    // The height 560 makes the Legal scale exact: 560 / 14 = 40 points per inch. The A3 call
    // passes legal as true as well, which shows that A3 wins over Legal.
    const SizeD b{400, 560};
    const PreviewScale a3 = SetUpScale(b, true, true);
    EXPECT_FLOAT_EQ(a3.xScale, float(400 / 11.69));
    EXPECT_FLOAT_EQ(a3.yScale, float(560 / 17.0));
    const PreviewScale legal = SetUpScale(b, false, true);
    EXPECT_FLOAT_EQ(legal.xScale, float(400 / 8.5));
    EXPECT_FLOAT_EQ(legal.yScale, 40.0f);
    EXPECT_FLOAT_EQ(SetUpScale(b, false, false).yScale, float(560 / 11.69));
    // After a resize the Legal height no longer applies.
    EXPECT_FLOAT_EQ(ResizedScale(b, false).yScale, float(560 / 11.69));
    EXPECT_FLOAT_EQ(ResizedScale(b, true).xScale, float(400 / 11.69));
}

TEST(RulerUnits, RegisteredPerAxisWithTheirCycles)
{
    // An unknown name records a failure and gives a zeroed unit, so the expectations after it
    // still run and report their own mismatches.
    const auto find = [](const std::vector<RulerUnitDef>& units, const std::string& name) {
        for (const RulerUnitDef& u : units)
            if (u.name == name)
                return u;
        ADD_FAILURE() << "no unit " << name;
        return RulerUnitDef{};
    };
    // These bounds are 50 points per inch on both axes for a device without A3: 8.5 x 50 = 425 and
    // 11.69 x 50 = 584.5.
    const SizeD b{425, 584.5};
    const auto a3 = RulerUnitDefs(b, true);
    const auto letter = RulerUnitDefs(b, false);
    EXPECT_EQ(a3.size(), 16u); // two axes: inch, millimetre and six pixel units
    // The upward step doubles on an A3 device. For the pixel units checked here it spans 2 inches,
    // or 4 on A3: 150 / 75 = 2 and 300 / 75 = 4, likewise 400 / 200 and 800 / 200.
    EXPECT_EQ(find(a3, "millimeter_Horiz").stepUp, 100);
    EXPECT_EQ(find(letter, "millimeter_Horiz").stepUp, 50);
    EXPECT_EQ(find(a3, "pixel75dpi_Vert").stepUp, 300);
    EXPECT_EQ(find(letter, "pixel75dpi_Vert").stepUp, 150);
    EXPECT_EQ(find(letter, "pixel200dpi_Horiz").stepUp, 400);
    EXPECT_EQ(find(a3, "pixel200dpi_Horiz").stepUp, 800);
    EXPECT_EQ(find(letter, "inch_Vert").abbreviation, "in_Vert");
    EXPECT_DOUBLE_EQ(find(letter, "inch_Horiz").pointsPerUnit, 50);
    EXPECT_DOUBLE_EQ(find(letter, "inch_Vert").pointsPerUnit, 50);
    EXPECT_DOUBLE_EQ(find(letter, "millimeter_Horiz").pointsPerUnit, 50 / 25.4);
    // One inch is 50 points and holds 300 pixels, so a pixel unit is a sixth of a point wide.
    EXPECT_DOUBLE_EQ(find(letter, "pixel300dpi_Horiz").pointsPerUnit, 50.0 / 300);
    EXPECT_DOUBLE_EQ(find(a3, "inch_Horiz").pointsPerUnit, 425 / 11.69);
    for (const RulerUnitDef& u : a3)
        EXPECT_EQ(u.stepDown, 0.1) << u.name;

    EXPECT_EQ(RulerUnitsFor(2, 300).horizontal, "pixel300dpi_Horiz");
    EXPECT_EQ(RulerUnitsFor(2, 75).vertical, "pixel75dpi_Vert");
    EXPECT_EQ(RulerUnitsFor(1, 300).vertical, "millimeter_Vert");
    EXPECT_EQ(RulerUnitsFor(0, 300).horizontal, "inch_Horiz");
    // An index outside 0 to 2 falls back to inches instead of giving an unregistered name; the dpi
    // has no effect on it.
    EXPECT_EQ(RulerUnitsFor(7, 300).horizontal, "inch_Horiz");
}

// ---- the save/delete button and folding ----

TEST(SaveButton, StatesTable)
{
    // The same colours pass through states 0, 1 and 3 in turn, so a value that a state leaves
    // alone shows up as the one set before it. Changing the order of the calls changes what is
    // expected.
    ButtonColours c;
    SaveButtonLook look = ApplySaveButtonState(0, &c);
    EXPECT_EQ(look.title, SaveButtonTitle::Save);
    EXPECT_TRUE(look.enabled);
    EXPECT_EQ(c.background[0], 0xFFD1D1);
    EXPECT_EQ(c.title[0], 0xD2212B);
    EXPECT_EQ(c.background[2], 0xF9B8B8);
    EXPECT_EQ(c.background[1], 0xFFDBDB);
    EXPECT_EQ(c.title[1], 0xD2212B);

    look = ApplySaveButtonState(1, &c);
    EXPECT_EQ(look.title, SaveButtonTitle::Save);
    EXPECT_FALSE(look.enabled);
    EXPECT_TRUE(look.disabledImage);
    EXPECT_EQ(c.background[0], 0xECF1FA);
    EXPECT_EQ(c.title[0], 0xD2212B); // kept from before

    // State 3 has to put the red background back at index 0, which state 1 had turned gray, and it
    // sets the gray at index 3 instead.
    look = ApplySaveButtonState(3, &c);
    EXPECT_EQ(look.title, SaveButtonTitle::Delete);
    EXPECT_FALSE(look.enabled);
    EXPECT_EQ(c.background[0], 0xFFD1D1);
    EXPECT_EQ(c.background[3], 0xECF1FA);

    for (int state : {2, 9, -1}) {
        // Fresh colours for each number, so the values below come from this one call and not from
        // an earlier state; 9 and -1 must match state 2 in full.
        ButtonColours d;
        look = ApplySaveButtonState(state, &d);
        EXPECT_EQ(look.title, SaveButtonTitle::Delete) << state;
        EXPECT_TRUE(look.enabled) << state;
        EXPECT_TRUE(look.blackTitle) << state;
        EXPECT_EQ(d.background[0], 0xECF1FA) << state;
        EXPECT_EQ(d.title[0], 0x272727) << state;
        EXPECT_EQ(d.background[1], 0xF4F8FF) << state;
        EXPECT_EQ(d.background[2], 0xD1DCF5) << state;
        EXPECT_EQ(d.title[2], 0x272727) << state;
    }
}

TEST(Fold, AnyHeightButTheExpandedOneExpands)
{
    // 761 and 763 lie on either side of the expanded height, which shows that the rule tests for
    // equality and not for a limit. A window of any odd height therefore expands first and can
    // fold only after that.
    for (int h : {761, 763, 720, 0}) {
        const FoldStep s = NextFoldStep(h);
        EXPECT_TRUE(s.expand) << h;
        EXPECT_EQ(s.height, 762) << h;
        EXPECT_EQ(s.buttonsY, 34) << h;
        EXPECT_EQ(s.linkConstraint, 41) << h;
        EXPECT_TRUE(s.labelFold) << h;
        EXPECT_STREQ(s.hover, "hfold.png") << h;
    }
    // Folding mirrors the step above: the buttons move from y 34 to 100 and the label and images
    // now offer to expand.
    const FoldStep fold = NextFoldStep(762);
    EXPECT_FALSE(fold.expand);
    EXPECT_EQ(fold.height, 720);
    EXPECT_EQ(fold.buttonsY, 100);
    EXPECT_EQ(fold.linkConstraint, 20);
    EXPECT_FALSE(fold.labelFold);
    EXPECT_STREQ(fold.image, "expand.png");
    EXPECT_STREQ(fold.pressed, "pexpand.png");
}

TEST(SizeLine, FieldWidthsFollowTheTexts)
{
    // Each part is placed from the one before it: the "x" starts 5 points after the first field,
    // 187 + 26 + 5 = 218, and the second field 10 points after the 10 wide "x", 218 + 10 + 10 =
    // 238.
    const SizeLineLayout inches = LayOutSizeLine(4, 5, 0);
    EXPECT_EQ(inches.first, (RectI{187, 14, 26, 20}));
    EXPECT_EQ(inches.times, (RectI{218, 14, 10, 20}));
    EXPECT_EQ(inches.second, (RectI{238, 14, 40, 20}));
    // The same first text is 42 wide in pixels against 26 in inches, the 16 that inches take off,
    // and both later parts move right by those 16 points.
    const SizeLineLayout pixels = LayOutSizeLine(4, 4, 2);
    EXPECT_EQ(pixels.first, (RectI{187, 14, 42, 20}));
    EXPECT_EQ(pixels.times, (RectI{234, 14, 10, 20}));
    EXPECT_EQ(pixels.second, (RectI{254, 14, 50, 20}));
}

// ---- what a device offers ----

// A record with the list indexes of the device table: sources (0 flatbed
// only, 4 flatbed, feeder, duplex and automatic), resolutions, papers.
Struct_DeviceInfo Record(int sources, int resolutions, int adfResolutions, int papers,
                         int adfPapers, int project = 7176)
{
    // The values are given by position, so a member added or moved in Struct_DeviceInfo shifts
    // them all; the order here must follow the struct. Only the project and the list indexes
    // differ between the tests.
    return {"test device", 0x1234,      project,        11,     1,        1,
            sources,       resolutions, adfResolutions, papers, adfPapers};
}

TEST(DeviceOffer, SourcesOfTheDevice)
{
    const Struct_DeviceInfo flatbed = Record(0, 0, 0, 2, 3);
    const auto items = OfferedSources(&flatbed);
    EXPECT_EQ(items, (std::array<bool, 5>{true, false, false, false, false}));
    // A source the device lacks falls back to 0, the flatbed; one it has is kept.
    EXPECT_EQ(FitSource(&flatbed, 2), 0);
    EXPECT_EQ(FitSource(&flatbed, 0), 0);

    const Struct_DeviceInfo feeder = Record(4, 0, 0, 2, 3); // 0, 1, 2, 4
    EXPECT_EQ(OfferedSources(&feeder), (std::array<bool, 5>{true, true, true, false, true}));
    EXPECT_EQ(FitSource(&feeder, 2), 2);
    // Source 3 is the gap in this list, so it falls back to the flatbed although the higher source
    // 4 is offered.
    EXPECT_EQ(FitSource(&feeder, 3), 0);
    EXPECT_EQ(OfferedSources(nullptr), (std::array<bool, 5>{true, false, false, false, false}));
}

TEST(DeviceOffer, ResolutionsPerSource)
{
    // Flatbed list 0 (75, 150, 300, 600, 1200), feeder list 1 (75, 150, 300, 600).
    const Struct_DeviceInfo device = Record(4, 0, 1, 2, 3);
    // The flags go by resolution index, not by dpi: of this list 75 is index 0, 150 is 2, 300 is
    // 4, 600 is 5 and 1200 is 6. Indexes 1, 3 and 7 are not in it and stay false.
    auto flatbed = OfferedResolutions(&device, 0);
    EXPECT_TRUE(flatbed[0] && flatbed[2] && flatbed[4] && flatbed[5] && flatbed[6]);
    EXPECT_FALSE(flatbed[1] || flatbed[3] || flatbed[7]);
    auto feeder = OfferedResolutions(&device, 1);
    EXPECT_TRUE(feeder[5]);
    EXPECT_FALSE(feeder[6]);
    // 1200 dpi chosen, then a source without it: 300 dpi.
    EXPECT_EQ(FitResolution(&device, 0, 6), 6);
    // Index 6 is missing from the feeder's list, so the choice drops to index 4, 300 dpi, and not
    // to the nearest one offered, 600 dpi at index 5.
    EXPECT_EQ(FitResolution(&device, 1, 6), 4);
    // 600 kept where offered, also for duplex on a device that does it.
    EXPECT_EQ(FitResolution(&device, 1, 5), 5);
    EXPECT_EQ(FitResolution(&device, 2, 5), 5);
    EXPECT_TRUE(OfferedResolutions(&device, 2)[5]);
    // A device whose duplex stops below 600 dpi hides it for both duplex
    // sources, and a hidden 600 dpi is not kept.
    const Struct_DeviceInfo slowDuplex = Record(4, 0, 1, 2, 3, 7697);
    EXPECT_FALSE(OfferedResolutions(&slowDuplex, 2)[5]);
    EXPECT_FALSE(OfferedResolutions(&slowDuplex, 3)[5]);
    EXPECT_TRUE(OfferedResolutions(&slowDuplex, 1)[5]);
    EXPECT_TRUE(OfferedResolutions(&slowDuplex, 4)[5]);
    EXPECT_EQ(FitResolution(&slowDuplex, 2, 5), 4);
    // The table's own models: 200, 300 and 600 dpi.
    const Struct_DeviceInfo* model = get_deviceInfo("KS785ADN Series");
    // The array has 11 flags and the five not written here are false, so this also checks that
    // nothing above index 5 is offered.
    EXPECT_EQ(OfferedResolutions(model, 0),
              (std::array<bool, 11>{false, false, false, true, true, true}));
}

TEST(DeviceOffer, PapersAndTheirFallback)
{
    // Flatbed papers list 0 (0, 3, 5, 6, 8, 25, 26), feeder list 3 (0 to 24).
    const Struct_DeviceInfo letterDevice = Record(4, 0, 1, 0, 3);
    const auto flatbed = OfferedPapers(&letterDevice, 0);
    EXPECT_TRUE(flatbed[26] && flatbed[25] && flatbed[8]);
    EXPECT_FALSE(flatbed[1] || flatbed[24]);
    // The two special sizes belong to one source each here: 24, the automatic size, to the feeder
    // and 26, the custom area, to the flatbed. A change of source can therefore make the chosen
    // paper invalid.
    EXPECT_TRUE(OfferedPapers(&letterDevice, 1)[24]);
    EXPECT_FALSE(OfferedPapers(&letterDevice, 1)[26]);
    EXPECT_EQ(FitPaper(&letterDevice, 1, 26), 0); // not an A3 device: A4
    EXPECT_EQ(FitPaper(&letterDevice, 0, 26), 26);
    // This record differs from the one above only in its flatbed paper list, 2 instead of 0. That
    // list makes the device count as A3 even when the paper is fitted for the feeder.
    const Struct_DeviceInfo a3Device = Record(4, 0, 1, 2, 3);
    EXPECT_EQ(FitPaper(&a3Device, 1, 26), 1); // an A3 device's default
    // Size 12 is in the feeder's list of 0 to 24, so it is kept and the default is not used.
    EXPECT_EQ(FitPaper(&a3Device, 1, 12), 12);
}

TEST(DeviceOffer, OptionsAndConnection)
{
    const Struct_DeviceInfo a3Device = Record(4, 0, 1, 2, 3);
    DeviceOptions o = OptionsOf(&a3Device);
    EXPECT_TRUE(o.orientation);
    EXPECT_TRUE(o.sideToSide); // project 7176
    EXPECT_FALSE(o.removeBackground);
    EXPECT_EQ(o.removeBackgroundX, 312);
    // The flatbed paper list and the project both change here, so the two sets of options differ
    // in every value checked.
    const Struct_DeviceInfo other = Record(4, 0, 1, 0, 3, 7698);
    o = OptionsOf(&other);
    EXPECT_FALSE(o.orientation);
    EXPECT_FALSE(o.sideToSide);
    EXPECT_TRUE(o.removeBackground);
    EXPECT_EQ(o.removeBackgroundX, 162);

    // A label without a colon gets ": " added, while one that ends in a colon, with or without a
    // space, is used as it is. Kind 0 shows the port text, 1 and 2 the address, and an unknown
    // kind plain "USB" with the address ignored. Two spaces end each title.
    EXPECT_EQ(ConnectionTitle("Connection Type", 0, "", "USB Port"), "Connection Type: USB Port  ");
    EXPECT_EQ(ConnectionTitle("Type: ", 2, "10.1.2.3", "USB Port"), "Type: 10.1.2.3  ");
    EXPECT_EQ(ConnectionTitle("Type:", 1, "scanner.local", "USB Port"), "Type:scanner.local  ");
    EXPECT_EQ(ConnectionTitle("Type:", 7, "x", "USB Port"), "Type:USB  ");
}

// ---- scan rectangle, frame and data size ----

TEST(ScanRect, FromThePaperSize)
{
    const Struct_DeviceInfo a3Device = Record(4, 0, 1, 2, 3);
    const RectF stored{10, 20, 100, 200};
    // A4 (millimetres) at 36 points per inch.
    const RectF a4 = PaperScanRect(0, 0, &a3Device, 36, 36, stored, "0");
    // 210 mm / 25.4 is about 8.27 inches, at 36 points about 297.6; the height is 297 / 25.4 x 36,
    // about 420.9. The stored rectangle plays no part for size 0.
    EXPECT_FLOAT_EQ(a4.w, float(210 / 25.4) * 36);
    EXPECT_FLOAT_EQ(a4.h, float(297 / 25.4) * 36);
    EXPECT_EQ(a4.x, 0);
    // Size 26 restores the stored rectangle only when the reference text says 26.
    EXPECT_EQ(PaperScanRect(0, 26, &a3Device, 36, 36, stored, "26"), stored);
    // With another size in the text the stored rectangle is ignored and the whole area at the
    // origin is given; the last check below compares against this result.
    const RectF full = PaperScanRect(0, 26, &a3Device, 36, 36, stored, "3");
    EXPECT_EQ(full.x, 0);
    EXPECT_NE(full, stored);
    EXPECT_EQ(PaperScanRect(1, 26, &a3Device, 36, 36, stored, "26").x, 0); // the feeder
    // A stored rectangle never drawn stands for the whole area.
    EXPECT_EQ(PaperScanRect(0, 26, &a3Device, 36, 36, RectF{}, "26"), full);
}

TEST(ScanRect, FrameInInches)
{
    // Right and bottom are edges, not extents, so the origin has to be added before dividing: (36
    // + 252) / 36 = 8 and (72 + 396) / 36 = 13.
    const FrameInches f = FrameOfScanRect(RectF{36, 72, 252, 396}, 36, 36);
    EXPECT_FLOAT_EQ(f.left, 1.0f);
    EXPECT_FLOAT_EQ(f.top, 2.0f);
    EXPECT_FLOAT_EQ(f.right, 8.0f);
    EXPECT_FLOAT_EQ(f.bottom, 13.0f);
}

TEST(ExpectedData, LetterPagesByMode)
{
    // 8.5 x 300 = 2550 pixels at 3 bytes make 7650 bytes per line, and 7650 x 3300 lines =
    // 25,245,000.
    const ExpectedData colour = ExpectedDataOf(8.5f, 11.0f, 300, 2);
    EXPECT_EQ(colour.pixels, 2550);
    EXPECT_EQ(colour.lines, 3300);
    EXPECT_EQ(colour.bytes, 25245000);
    // The two texts round differently: 25,245,000 / 1,048,576 is about 24.076 and rounds up to
    // 24.08, while 25.245 is cut to 25.24 before it is printed.
    EXPECT_EQ(MebibyteText(colour.bytes), "24.08MB");
    EXPECT_EQ(MegabyteText(colour.bytes), "25.24MB");
    const ExpectedData bw = ExpectedDataOf(8.5f, 11.0f, 300, 0);
    // One bit per pixel gives 2550 / 8 = 318.75, cut to 318 whole bytes; the lines are then
    // multiplied by the cut value, 318 x 3300 = 1,049,400.
    EXPECT_EQ(bw.bytesPerLine, 318);
    EXPECT_EQ(bw.bytes, 1049400);
    EXPECT_EQ(ExpectedDataOf(8.5f, 11.0f, 300, 1).bytes, 8415000);
    EXPECT_EQ(ExpectedDataOf(8.5f, 11.0f, 300, 3).bytes, 25245000);
    // Past 2^31 bytes the size stays right.
    const ExpectedData big = ExpectedDataOf(11.69f, 17.0f, 2400, 2);
    EXPECT_GT(big.bytes, std::int64_t(1) << 31);
    // About 28,056 x 40,800 pixels at 3 bytes is some 3.43 billion, beyond a 32-bit signed
    // integer. The cast comes before the lines are multiplied in, so the expected value is
    // computed in 64 bits too.
    EXPECT_EQ(big.bytes, 3 * std::int64_t(big.pixels) * big.lines);
    EXPECT_EQ(ExpectedDataOf(0, 0, 300, 2).bytes, 0);
}

// ---- the adjustment panels' pictures ----

TEST(TonePresets, LevelTables)
{
    // Overexposure lifts the black end to 1 and lowers the white end to 254, so neither extreme is
    // reached.
    const auto over = PresetLevels(kToneOverExposure);
    EXPECT_EQ(over[0], 1);
    EXPECT_EQ(over[255], 254);
    const auto under = PresetLevels(kToneUnderExposure);
    EXPECT_EQ(under[0], 0);
    EXPECT_EQ(under[255], 255);
    const auto high = PresetLevels(kToneHighContrast);
    EXPECT_EQ(high[0], 0);
    EXPECT_EQ(high[128], 129);
    EXPECT_EQ(high[255], 255);
    const auto negative = PresetLevels(kToneNegative);
    // The negative is 256 minus the level, so level 0 gives 256, which does not fit in a byte; the
    // table needs a wider element type.
    EXPECT_EQ(negative[0], 256);
    EXPECT_EQ(negative[255], 1);
    EXPECT_EQ(PresetLevels(kToneNone)[77], 77);
}

TEST(TonePresets, PathsScaleTheirPoints)
{
    const CurvePath over = PresetPath(kToneOverExposure, {0, 0});
    ASSERT_EQ(over.points.size(), 256u);
    // A point's height is the preset's own factor times its table level, here 0.72 x 254 = 182.88.
    // High contrast below has separate factors across and up, 0.65 and 0.645.
    EXPECT_DOUBLE_EQ(over.points[255].y, 0.72 * 254);
    const CurvePath high = PresetPath(kToneHighContrast, {0, 0});
    EXPECT_DOUBLE_EQ(high.points[128].x, 0.65 * 128);
    EXPECT_DOUBLE_EQ(high.points[128].y, 0.645 * 129);
    const CurvePath negative = PresetPath(kToneNegative, {5, 7});
    EXPECT_EQ(negative.start.x, 5);
    // The negative's path starts 256 below the given y, 7 - 256 = -249, while the underexposure
    // path keeps the y of 7. The x is not shifted.
    EXPECT_EQ(negative.start.y, 7 - 256);
    EXPECT_DOUBLE_EQ(negative.points[0].y, 0.65 * 256);
    EXPECT_EQ(PresetPath(kToneUnderExposure, {5, 7}).start.y, 7);
    EXPECT_DOUBLE_EQ(PresetPath(kToneUnderExposure, {}).points[255].y, 1.25 * 255);
}

TEST(HistogramBars, Scaling)
{
    std::int32_t counts[256] = {};
    // The largest bar is no more than N / 64: it fills the view exactly.
    const std::int32_t N = 64 * 1000;
    counts[10] = 1000;
    counts[20] = 500;
    auto bars = HistogramBars(counts, N, 100);
    EXPECT_EQ(bars[10], 100);
    EXPECT_EQ(bars[20], 50);
    EXPECT_EQ(bars[30], 0);
    // A flat image: every pixel at one level, cut at the view's height.
    std::int32_t flat[256] = {};
    flat[128] = 5000;
    // 5000 / 64 is about 78, far below the count of 5000, so the unclipped bar would be many times
    // the view's height.
    bars = HistogramBars(flat, 5000, 80);
    EXPECT_EQ(bars[128], 80);
    EXPECT_EQ(bars[127], 0);
    // No pixels, or too few for a scale of N / 64: never a division by zero.
    std::int32_t none[256] = {};
    bars = HistogramBars(none, 0, 80);
    EXPECT_EQ(bars[0], 0);
    std::int32_t few[256] = {};
    few[3] = 10;
    few[4] = 5;
    // 15 / 64 is 0 in whole numbers, so the bars are measured against the largest count instead:
    // 10 fills the 80 points and 5 gives 5 x 80 / 10 = 40.
    bars = HistogramBars(few, 15, 80);
    EXPECT_EQ(bars[3], 80);
    EXPECT_EQ(bars[4], 40);
    // No view: nothing drawn.
    EXPECT_EQ(HistogramBars(flat, 5000, 0)[128], 0);
}

} // namespace
} // namespace vx::twain
