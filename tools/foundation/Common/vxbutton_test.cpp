/*
 * Checks the styled buttons without showing a window: title padding, state and mouse colours, the
 * own enabled flags, and the pixels they draw. A shared fixture creates the application and feeds
 * the buttons a language the test can change. Most steps call the mouse methods directly and read
 * back the stored colours; QTest clicks cover the real event path. The last test grabs the buttons
 * as images, saves them and compares single pixels.
 */
#include "tools/foundation/Common/vxbutton.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tools/foundation/Common/uitest_util.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::foundation {
namespace {

QColor Hex(const char* h) { return ColorFromHex(QString::fromLatin1(h)); }

// Makes the padding independent of the application's language.
struct Buttons : ::testing::Test
{
    // Read through the source at each setTitle, so a test can change it midway.
    QString language = "en";
    Buttons()
    {
        // Qt needs the application object before the first widget is built.
        testing::UiApp();
        SetButtonLanguageSource([this] { return language; });
    }
    // The source captures this fixture, so it must be gone before the fixture is.
    ~Buttons() override { SetButtonLanguageSource(nullptr); }
};

TEST_F(Buttons, TitlePaddingTable)
{
    struct Case
    {
        QString title, language;
        bool image;
        QString padded;
    };
    // The two image rows show that two blanks are added whether or not the title already ends in
    // two; without an image such a title stays as it is.
    const Case cases[] = {
        {"Next", "zh-Hans", false, "Next      "}, {"Next", "en", false, "Next    "},
        {"Next", "ja", false, "Next      "},      {"Next", "ko-KR", false, "Next      "},
        {"Next  ", "zh-Hans", false, "Next  "},   {"Next", "en", true, "Next  "},
        {"Next  ", "en", true, "Next    "},       {"", "en", false, "    "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PaddedTitle(c.title, c.language, c.image), c.padded)
            << c.title.toStdString() << "/" << c.language.toStdString();
}

TEST_F(Buttons, VXButtonStatesAndColours)
{
    VXButton b("Back");
    b.awakeFromNib();
    // awakeFromNib padded the title with the four blanks for "en".
    EXPECT_EQ(b.title(), "Back    ");
    EXPECT_TRUE(b.isBorder());
    EXPECT_EQ(b.borderWidth(), 1.0); // 0 from the form becomes 1.0 and 6.0
    EXPECT_EQ(b.cornerRadius(), 6.0);
    // An unchecked button starts as Off, hence the white background and red title below.
    EXPECT_EQ(b.state(), 0);
    EXPECT_EQ(b.layerBackground(), Hex("0xFFFFFF"));
    EXPECT_EQ(b.titleColor(), Hex("0xD2212B"));

    b.setState(1);
    EXPECT_EQ(b.stateString(), "On");
    EXPECT_EQ(b.layerBackground(), Hex("0xD2212B"));
    EXPECT_EQ(b.titleColor(), QColor(Qt::white));
    EXPECT_EQ(b.layerBorder(), Hex("0xD2212B"));

    // 5 is stored, the state string stays, so state() answers the previous value.
    b.setState(5);
    EXPECT_EQ(b.storedState(), 5);
    EXPECT_EQ(b.state(), 1);
    b.repaint();
    EXPECT_EQ(b.layerBackground(), Hex("0xD2212B"));

    b.setState(-1);
    EXPECT_EQ(b.state(), -1);
    EXPECT_EQ(b.layerBackground(), QColor(Qt::transparent));

    // The setter alone does not change layerBackground(); setState(0) copies the new colour there.
    b.setOffBlackColor(Hex("0x123456"));
    b.setState(0);
    EXPECT_EQ(b.layerBackground(), Hex("0x123456"));

    // A title that already ends in two blanks is kept; padding uses the language.
    language = "zh-Hans";
    b.setTitle("Next");
    EXPECT_EQ(b.title(), "Next      ");
    // Feeds the padded title back in: the blanks must not double.
    b.setTitle(b.title());
    EXPECT_EQ(b.title(), "Next      ");
}

TEST_F(Buttons, VXButtonOwnEnabledFlag)
{
    VXButton b("Back");
    b.resize(120, 32);
    b.awakeFromNib();
    QSignalSpy clicks(&b, &QPushButton::clicked);
    b.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    EXPECT_TRUE(b.QPushButton::isEnabled()); // still gets the mouse
    EXPECT_DOUBLE_EQ(b.alphaValue(), 0.3);
    // Press and release do arrive, as Qt's flag is on, but the mouse methods stop at the own flag.
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(b.sendAction());
    EXPECT_EQ(clicks.count(), 0);
    b.setEnabled(true);
    EXPECT_DOUBLE_EQ(b.alphaValue(), 1.0);
    // The enter is needed: without it the release would send nothing.
    b.mouseEnteredAction();
    b.mouseDownAction();
    b.mouseUpAction();
    EXPECT_EQ(clicks.count(), 1);
    // A release outside the button sends nothing.
    b.mouseExitedAction();
    b.mouseDownAction();
    b.mouseUpAction();
    EXPECT_EQ(clicks.count(), 1);
}

TEST_F(Buttons, VXButtonMouseColours)
{
    VXButton b("Check");
    b.awakeFromNib();
    // defaultColor stays unset, so the title follows the border colour through hover, press and
    // release.
    b.defaultBorderColor = Hex("0x111111");
    b.hoverBorderColor = Hex("0x222222");
    b.pressBorderColor = Hex("0x333333");
    b.hoverColor = Hex("0xEEEEEE");
    b.mouseEnteredAction();
    EXPECT_TRUE(b.isEnter());
    EXPECT_EQ(b.layerBackground(), Hex("0xEEEEEE"));
    EXPECT_EQ(b.layerBorder(), Hex("0x222222"));
    EXPECT_EQ(b.titleColor(), Hex("0x222222")); // default border set, default colour not
    b.mouseDownAction();
    EXPECT_EQ(b.titleColor(), Hex("0x333333"));
    b.mouseUpAction();
    EXPECT_EQ(b.layerBorder(), Hex("0x111111"));
    EXPECT_EQ(b.titleColor(), Hex("0x111111"));
    b.mouseExitedAction();
    EXPECT_FALSE(b.isEnter());
}

TEST_F(Buttons, VXBaseBtnAndDefaultStyle)
{
    VXDefaultStyleBtn b("Next");
    b.awakeFromNib();
    EXPECT_EQ(b.text(), "Next    ");
    // The first state is 1, which shows the normal colours checked below.
    EXPECT_EQ(b.VXBtnState(), 1u);
    EXPECT_EQ(b.titleColor(), QColor(Qt::white));
    EXPECT_EQ(b.layerBackground(), Hex("0xD2212B"));
    EXPECT_EQ(b.layerBorder(), Hex("0xD2212B"));
    EXPECT_EQ(b.layerBorderWidth(), 1.0);
    EXPECT_EQ(b.layerCornerRadius(), 4.0);
    b.mouseEnteredAction();
    EXPECT_EQ(b.VXBtnState(), 3u);
    EXPECT_EQ(b.layerBackground(), Hex("0xFF5862"));
    EXPECT_TRUE(b.mouseDownAction());
    EXPECT_EQ(b.layerBackground(), Hex("0xAE1B23"));
    // Ends in 2 although no exit came; only a new enter brings the hover state back.
    b.mouseUpAction();
    EXPECT_EQ(b.VXBtnState(), 2u);

    // Enabling while the mouse is over it keeps the hover state.
    b.mouseEnteredAction();
    b.setDisable(false);
    EXPECT_EQ(b.VXBtnState(), 3u);
    EXPECT_DOUBLE_EQ(b.alphaValue(), 1.0);
    b.setDisable(true);
    EXPECT_EQ(b.VXBtnState(), 5u);
    EXPECT_DOUBLE_EQ(b.alphaValue(), 0.4);
    EXPECT_FALSE(b.mouseDownAction());
    EXPECT_EQ(b.VXBtnState(), 5u);
    // An enter must not lift the disabled state.
    b.mouseEnteredAction();
    EXPECT_EQ(b.VXBtnState(), 5u);

    QSignalSpy clicks(&b, &QPushButton::clicked);
    b.resize(100, 30);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 0); // a disabled button never acts
    b.setDisable(false);
    // This click passes through QPushButton's own press and release handling, which sends
    // clicked() once.
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b.VXBtnState(), 2u);

    // An unknown colour type gives an empty model: the title colour is kept.
    EXPECT_FALSE(b.colorSetBy(7).normal.isValid());
    const QColor before = b.titleColor();
    b.vx_setTitleColor(b.colorByState(2, 7));
    EXPECT_EQ(b.titleColor(), before);
    EXPECT_EQ(VXBaseBtn::titleByState(3), "MouseEnter");
    EXPECT_EQ(VXBaseBtn::titleByState(9), QString::fromUtf8("初始化"));
}

TEST_F(Buttons, ScreenshotsOfEveryState)
{
    language = "en";
    // Inside the border, left of the title: the state's background as drawn.
    const QPoint inside(6, 18);
    const struct
    {
        qint64 state;
        const char* name;
        QColor background; // invalid: see-through
    } states[] = {{1, "on", Hex("0xD2212B")}, {0, "off", Hex("0xFFFFFF")}, {-1, "mixed", {}}};
    for (const auto& s : states) {
        // A fresh button for each state, so no colour is left over from the one before.
        VXButton b("Back");
        b.resize(140, 36);
        b.awakeFromNib();
        b.setState(s.state);
        EXPECT_TRUE(testing::SaveScreenshot(&b, QString("vxbutton_%1").arg(s.name)));
        const QImage shot = b.grab().toImage();
        // The mixed background is transparent, so there is no colour of the button's own to
        // compare.
        if (s.background.isValid()) {
            EXPECT_EQ(shot.pixelColor(inside), s.background) << s.name;
        }
        // Column 0 is covered by the 1.0 wide border, and row 18 is half the height, clear of the
        // rounded corners. The mask drops the alpha bits.
        EXPECT_EQ(shot.pixelColor(0, 18).rgb() & 0xFFFFFF,
                  (s.state == -1 ? QColor(255, 149, 0) : Hex("0xD2212B")).rgb() & 0xFFFFFF)
            << "the border, " << s.name;
    }
    VXButton disabled("Back");
    disabled.resize(140, 36);
    disabled.awakeFromNib();
    disabled.setEnabled(false);
    // Over white, the border's green comes to about 0.3 * 33 + 0.7 * 255 = 188, well above the 150
    // asked for below; undimmed red has 33.
    EXPECT_TRUE(testing::SaveScreenshot(&disabled, "vxbutton_disabled"));
    // At alpha 0.3 the red border is a light pink over the white behind it.
    EXPECT_GT(disabled.grab().toImage().pixelColor(0, 18).green(), 150);

    const struct
    {
        int state;
        const char* name;
    } base[] = {{2, "normal"}, {3, "hover"}, {4, "pressed"}, {5, "disabled"}};
    for (const auto& s : base) {
        VXDefaultStyleBtn b("Next");
        b.resize(140, 36);
        b.awakeFromNib();
        // setVXBtnState(5) alone would leave the alpha at 1.0 and draw the same red as normal, so
        // the faded look needs setDisable.
        if (s.state == 5)
            b.setDisable(true);
        else
            b.setVXBtnState(s.state);
        EXPECT_TRUE(testing::SaveScreenshot(&b, QString("vxdefaultstylebtn_%1").arg(s.name)));
        const QColor fill = b.grab().toImage().pixelColor(inside);
        // Normal and disabled share the last colour: the first must match it exactly, the second
        // must differ through its alpha.
        const QColor want = s.state == 3   ? Hex("0xFF5862")
                            : s.state == 4 ? Hex("0xAE1B23")
                                           : Hex("0xD2212B");
        if (s.state != 5) {
            EXPECT_EQ(fill, want) << s.name;
        } else {
            EXPECT_NE(fill, want) << "disabled is drawn faded";
        }
    }
}

} // namespace
} // namespace vx::foundation
