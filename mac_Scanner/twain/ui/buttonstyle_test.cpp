// The styled buttons' rules without a display: colour values, the state
// table per mouse event, corner radii and the image/title layout.
#include "mac_Scanner/twain/ui/buttonstyle.h"
#include "mac_Scanner/twain/ui/channelrules.h"

#include <gtest/gtest.h>

namespace vx::twain {
namespace {

// Covers both meanings of special values: negative against zero in colorWithRGB, and zero as a
// fallback for backgrounds but as plain black for titles.
TEST(ButtonColours, ColourValueRule)
{
    EXPECT_EQ(colorWithRGB(-1), (Rgba{0, 0, 0, 0}));
    // The parameter is 64 bits wide, so this value is positive and gives opaque white; narrowed to
    // a signed 32-bit integer it would become -1 and turn clear.
    EXPECT_EQ(colorWithRGB(0xFFFFFFFF), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(colorWithRGB(0xE2ECFC), (Rgba{0xE2, 0xEC, 0xFC, 255}));
    // Only the low 24 bits count, so the 0x7F at the top changes neither the colour nor the alpha.
    EXPECT_EQ(colorWithRGB(0x7F00000000123456), (Rgba{0x12, 0x34, 0x56, 255}));
    EXPECT_EQ(colorWithRGB(0), (Rgba{0, 0, 0, 255}));

    ButtonColours c;
    c.background[0] = 0xE2ECFC; // normal
    c.background[1] = 0;        // hover: stands for normal
    c.background[2] = 0x112233;
    c.background[3] = -1;
    c.title[1] = 0; // black, not normal's
    c.title[0] = 0xFFFFFF;
    EXPECT_EQ(c.backgroundOf(kButtonHover), colorWithRGB(0xE2ECFC));
    EXPECT_EQ(c.backgroundOf(kButtonPressed), colorWithRGB(0x112233));
    // Alpha alone tells clear from black, because both have zero red, green and blue.
    EXPECT_EQ(c.backgroundOf(kButtonDisabled).a, 0);
    EXPECT_EQ(c.titleOf(kButtonHover), (Rgba{0, 0, 0, 255}));
    // 5 lies just past the last state and must give the clear colour instead of reading beyond the
    // array.
    EXPECT_EQ(c.backgroundOf(5).a, 0);
}

// Feeds each case's events to a fresh machine and compares the state it ends in and the result of
// the last event.
TEST(ButtonStates, StateTablePerEvent)
{
    struct Case
    {
        const char* name;
        ButtonKind kind;
        bool hover;
        // The enabled flag travels with each event because handle takes it as an argument; the
        // machine keeps no enabled flag of its own.
        std::vector<std::pair<ButtonEvent, bool>> events; // event, enabled
        unsigned state;
        bool fired; // the last event fired the action
    };
    using E = ButtonEvent;
    // The last three cases show how the kinds differ. Entry, press and exit take the state through
    // 2, 3 and 1. A VXMButton then ignores the release and stays at 1, while a MyButton fires and
    // goes to 2. In VXMRespondsAgainAfterEntry the second entry lifts the block, so the next press
    // and release fire and end at 2.
    const Case cases[] = {
        {"LoadedEnabled", ButtonKind::VXMButton, false, {{E::Loaded, true}}, 1, false},
        {"LoadedDisabled", ButtonKind::MyButton, false, {{E::Loaded, false}}, 4, false},
        {"DownEnabled", ButtonKind::VXMButton, false, {{E::MouseDown, true}}, 3, false},
        {"DownDisabled", ButtonKind::VXMButton, false, {{E::MouseDown, false}}, 4, false},
        {"UpWithHover",
         ButtonKind::VXMButton,
         true,
         {{E::MouseEntered, true}, {E::MouseDown, true}, {E::MouseUp, true}},
         2,
         true},
        {"UpWithoutHover",
         ButtonKind::VXMButton,
         false,
         {{E::MouseDown, true}, {E::MouseUp, true}},
         1,
         true},
        {"UpDisabled", ButtonKind::MyButton, false, {{E::MouseUp, false}}, 4, false},
        {"Entered", ButtonKind::MyButton, true, {{E::MouseEntered, true}}, 2, false},
        {"EnteredDisabled", ButtonKind::MyButton, true, {{E::MouseEntered, false}}, 4, false},
        {"Exited",
         ButtonKind::MyButton,
         true,
         {{E::MouseEntered, true}, {E::MouseExited, true}},
         1,
         false},
        {"NoHoverNoEntry", ButtonKind::MyButton, false, {{E::MouseEntered, true}}, 1, false},
        {"VXMIgnoresUpAfterExit",
         ButtonKind::VXMButton,
         true,
         {{E::MouseEntered, true},
          {E::MouseDown, true},
          {E::MouseExited, true},
          {E::MouseUp, true}},
         1,
         false},
        {"VXMRespondsAgainAfterEntry",
         ButtonKind::VXMButton,
         true,
         {{E::MouseDown, true},
          {E::MouseExited, true},
          {E::MouseUp, true},
          {E::MouseEntered, true},
          {E::MouseDown, true},
          {E::MouseUp, true}},
         2,
         true},
        {"MyButtonFiresOnReleaseOutside",
         ButtonKind::MyButton,
         true,
         {{E::MouseEntered, true},
          {E::MouseDown, true},
          {E::MouseExited, true},
          {E::MouseUp, true}},
         2,
         true},
    };
    for (const Case& c : cases) {
        ButtonStateMachine b(c.kind);
        // Tracking must be on before the events run, otherwise entries and exits are dropped, as
        // NoHoverNoEntry checks by staying at the initial state 1.
        b.setHover(c.hover);
        // Overwritten by each event, so an earlier firing in a sequence would not show up in the
        // comparison below.
        bool fired = false;
        for (const auto& [event, enabled] : c.events)
            fired = b.handle(event, enabled);
        EXPECT_EQ(b.state(), c.state) << c.name;
        EXPECT_EQ(fired, c.fired) << c.name;
    }
}

// Both kinds start from the hover state, the one state in which enabling treats them differently.
TEST(ButtonStates, EnablingAndDisabling)
{
    ButtonStateMachine vxm(ButtonKind::VXMButton), my(ButtonKind::MyButton);
    for (ButtonStateMachine* b : {&vxm, &my}) {
        b->setHover(true);
        b->handle(ButtonEvent::MouseEntered, true);
        ASSERT_EQ(b->state(), kButtonHover);
    }
    vxm.setEnabled(true);
    my.setEnabled(true);
    EXPECT_EQ(vxm.state(), kButtonHover); // an enabled VXMButton in state 2 stays there
    EXPECT_EQ(my.state(), kButtonNormal);
    vxm.setEnabled(false);
    EXPECT_EQ(vxm.state(), kButtonDisabled);
    // The state is already 4 after the disabling above, so setting it again reports no change;
    // moving to 1 does.
    EXPECT_FALSE(vxm.setButtonState(kButtonDisabled));
    EXPECT_TRUE(vxm.setButtonState(kButtonNormal));
}

// One short side is enough for the small radius: 20 x 40 and 40 x 29.5 both give 4. The kind
// matters only when both sides reach 30.
TEST(ButtonLook, CornerRadius)
{
    EXPECT_EQ(buttonCornerRadius(ButtonKind::VXMButton, 20, 40), 4);
    EXPECT_EQ(buttonCornerRadius(ButtonKind::MyButton, 40, 29.5), 4);
    EXPECT_EQ(buttonCornerRadius(ButtonKind::VXMButton, 40, 40), 6);
    EXPECT_EQ(buttonCornerRadius(ButtonKind::MyButton, 40, 40), 8);
}

TEST(ButtonLook, ImageAndTitleLayout)
{
    // 100 x 40 button, 16 x 16 image, 40 x 14 title.
    struct Case
    {
        const char* name;
        ImagePosition pos;
        bool hasImage;
        bool drawImage, drawTitle;
        PointD image, title;
    };
    using P = ImagePosition;
    // The sizes are even, so every halving is exact and the doubles can be compared with
    // EXPECT_EQ. A centred title lands at 50 - 20 = 30 and 20 - 7 = 13, a centred image at 50 - 8
    // = 42 and 20 - 8 = 12.
    const Case cases[] = {
        {"NoImage", P::NoImage, true, false, true, {}, {30, 13}},
        {"WithoutAnImageOnlyTheTitle", P::ImageLeft, false, false, true, {}, {30, 13}},
        {"ImageOnly", P::ImageOnly, true, true, false, {42, 12}, {30, 13}},
        {"ImageLeft", P::ImageLeft, true, true, true, {22, 12}, {38, 13}},
        {"ImageRight", P::ImageRight, true, true, true, {62, 12}, {22, 13}},
        {"ImageBelow", P::ImageBelow, true, true, true, {42, 19}, {30, 5}},
        {"ImageAbove", P::ImageAbove, true, true, true, {42, 5}, {30, 21}},
        {"Overlaps", P::ImageOverlaps, true, true, true, {42, 12}, {30, 13}},
        {"Leading", P::ImageLeading, true, true, true, {42, 12}, {30, 13}},
    };
    for (const Case& c : cases) {
        const ButtonLayout l = layoutButton(c.pos, 100, 40, c.hasImage, 16, 16, true, 40, 14);
        EXPECT_EQ(l.drawImage, c.drawImage) << c.name;
        EXPECT_EQ(l.drawTitle, c.drawTitle) << c.name;
        // Positions are compared only for items that are drawn, so the title point in the
        // ImageOnly case and the empty image points are placeholders.
        if (c.drawImage) {
            EXPECT_EQ(l.image.x, c.image.x) << c.name;
            EXPECT_EQ(l.image.y, c.image.y) << c.name;
        }
        if (c.drawTitle) {
            EXPECT_EQ(l.title.x, c.title.x) << c.name;
            EXPECT_EQ(l.title.y, c.title.y) << c.name;
        }
    }
    // An empty title stays undrawn even when the position asks for one beside the image.
    EXPECT_FALSE(layoutButton(P::ImageLeft, 100, 40, true, 16, 16, false, 0, 0).drawTitle);
}

// The fill starts at y 0 + 22, exactly the frame's bottom edge, and is 120 - 95 = 25 wide,
// reaching from the title's right edge to the frame's.
TEST(ComboCell, YellowFillLiesBelowTheFrame)
{
    const ComboFill f = comboCellFill(0, 0, 120, 22, 95);
    EXPECT_EQ(f.x, 95);
    EXPECT_EQ(f.y, 22);
    EXPECT_EQ(f.w, 25);
    EXPECT_EQ(f.h, 22);
}

TEST(ChannelViews, CurveDrawOrderAndColours)
{
    struct Case
    {
        int channel;
        std::vector<int> paths;
    };
    // For channels 1 to 3 the selected channel's own path comes last, after the other two; channel
    // 0 has a single path, and numbers outside 0 to 3 give none.
    const Case cases[] = {{0, {0}},       {1, {2, 3, 1}}, {2, {3, 1, 2}},
                          {3, {2, 1, 3}}, {4, {}},        {-1, {}}};
    // Indexed by path, not by channel: a curve keeps its colour whichever channel is selected.
    const Rgba colours[] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    for (const Case& c : cases) {
        const auto strokes = curveStrokes(c.channel);
        std::vector<int> paths;
        for (const ChannelStroke& s : strokes) {
            paths.push_back(s.path);
            EXPECT_EQ(s.colour, colours[s.path]) << c.channel;
        }
        EXPECT_EQ(paths, c.paths) << c.channel;
    }
}

TEST(ChannelViews, HistogramPicksOnePathAndItsColour)
{
    // These are the fractions in histogramStrokes scaled to bytes and rounded, for example 0.333 *
    // 255 = 84.9, which becomes 85.
    const Rgba expected[] = {
        {85, 133, 255, 255}, {255, 115, 115, 255}, {62, 215, 141, 255}, {68, 199, 255, 255}};
    for (int channel = 0; channel < 4; ++channel) {
        const auto s = histogramStrokes(channel);
        // Has to be an ASSERT, since the lines after it read s[0].
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].path, channel);
        EXPECT_EQ(s[0].colour, expected[channel]) << channel;
    }
    EXPECT_TRUE(histogramStrokes(4).empty());
}

} // namespace
} // namespace vx::twain
