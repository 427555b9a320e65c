/*
 * Tests the drawn controls through their state, their signals and the pixels they paint. Input is
 * simulated with QTest or by calling the handlers directly. Tile colours change through a queued
 * call, so the tests run processEvents between selecting a tile and reading its borders.
 * Screenshots are saved along the way, while the pixel checks compare single points whose colour
 * follows from the geometry.
 */
#include "tools/foundation/Common/vxcontrols.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "tools/foundation/Common/uitest_util.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::foundation {
namespace {

QColor Hex(const char* h) { return ColorFromHex(QString::fromLatin1(h)); }

// Widgets need a running application object, so UiApp is called here, before a test body builds
// its first one.
struct Controls : ::testing::Test
{
    Controls() { testing::UiApp(); }
};

// Keeps each notified tile in order, so a test can count the calls.
struct Delegate : VXHoverViewDelegate
{
    std::vector<VXHoverView*> chosen;
    void selectDone(VXHoverView* t) override { chosen.push_back(t); }
};

TEST_F(Controls, HoverTileColoursAndClicks)
{
    VXHoverView tile;
    tile.setText("USB");
    tile.resize(260, 60);
    tile.awakeFromNib();
    EXPECT_TRUE(tile.isHover());
    EXPECT_EQ(tile.borders().outer, Hex("0xC1DBFF"));
    tile.mouseEnteredAction();
    EXPECT_EQ(tile.borders().outer, Hex("0x69A2EE"));
    EXPECT_EQ(tile.borders().b, QColor(Qt::white));
    tile.mouseExitedAction();
    EXPECT_EQ(tile.borders().outer, Hex("0xC1DBFF"));

    QSignalSpy clicks(&tile, &QAbstractButton::clicked);
    Delegate d;
    tile.setDelegate(&d);
    QTest::mouseClick(&tile, Qt::LeftButton);
    // Already true without event processing, because the flag is set directly; only the colours
    // wait.
    EXPECT_TRUE(tile.isSelect());
    ASSERT_EQ(d.chosen.size(), 1u);
    EXPECT_EQ(clicks.count(), 0); // the delegate, not the action
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.borders().c, Hex("0x69A2EE"));
    EXPECT_EQ(tile.radioImageName(), "icon_selected");

    tile.setDelegate(nullptr);
    QTest::mouseClick(&tile, Qt::LeftButton);
    // Exactly one: the tile emits clicked itself and the base class adds none.
    EXPECT_EQ(clicks.count(), 1);

    VXHoverView still;
    still.awakeFromNib();
    // Switched off after awakeFromNib, so the enter action must return before touching the flag or
    // the border.
    still.setIsHover(false);
    still.mouseEnteredAction();
    EXPECT_FALSE(still.hover());
    EXPECT_EQ(still.borders().outer, Hex("0xC1DBFF"));
}

TEST_F(Controls, HoverTileSelectFromAnotherThreadRedrawsOnTheMainThread)
{
    VXHoverView tile;
    tile.awakeFromNib();
    // The join ends the thread before the tile is read. The queued redraw stays pending until
    // processEvents below runs it on this thread.
    std::thread([&] { tile.setIsSelect(true); }).join();
    EXPECT_TRUE(tile.isSelect());
    QCoreApplication::processEvents();
    EXPECT_EQ(tile.borders().c, Hex("0x69A2EE"));
}

TEST_F(Controls, ProgressBarLimitsAndColour)
{
    VXProgressView p;
    p.resize(200, 10);
    struct Case
    {
        quint64 in, stored;
        int width;
    };
    // Input, stored value, bar width at 200 pixels: 150 is cut to 100 and fills the width, while
    // 37 gives 200 x 37 / 100 = 74.
    const Case cases[] = {{150, 100, 200}, {0, 0, 0}, {37, 37, 74}, {100, 100, 200}};
    for (const Case& c : cases) {
        p.setProgress(c.in);
        EXPECT_EQ(p.progress(), c.stored);
        EXPECT_EQ(p.barRect(), QRect(0, 0, c.width, 10));
    }
    EXPECT_EQ(p.barColor(), Hex("0x69A2EE"));
    p.setColor(Qt::green); // after the bar exists: the bar keeps its colour
    p.setProgress(50);
    EXPECT_EQ(p.barColor(), Hex("0x69A2EE"));

    VXProgressView coloured;
    // The colour has to be set before the first setProgress, which creates the bar and fixes it.
    coloured.setColor(Qt::green);
    coloured.resize(200, 10);
    coloured.setProgress(60);
    EXPECT_EQ(coloured.barColor(), QColor(Qt::green));
    EXPECT_TRUE(testing::SaveScreenshot(&coloured, "vxprogressview_60"));
    // The bar covers 60 % of the width and no more.
    const QImage bar = coloured.grab().toImage();
    // 60 % of 200 is 120, so x 60 lies inside the bar and x 130 beyond its end.
    EXPECT_EQ(bar.pixelColor(60, 5), QColor(Qt::green));
    EXPECT_NE(bar.pixelColor(130, 5), QColor(Qt::green));
    p.setProgress(37);
    EXPECT_TRUE(testing::SaveScreenshot(&p, "vxprogressview_37"));
    // At 37 the bar is 74 wide, so x 40 is well inside it.
    EXPECT_EQ(p.grab().toImage().pixelColor(40, 5), Hex("0x69A2EE"));
}

TEST_F(Controls, FormatterLimits)
{
    VXCustomTextFieldFromatter f;
    EXPECT_EQ(f.maximumLength(), 2147483647);
    // The limit itself is allowed: 64 units pass and 65 fail. In the emoji case 63 letters plus a
    // surrogate pair make 65.
    f.setMaximumLength(64);
    EXPECT_TRUE(f.isPartialStringValid(QString(64, 'a')));
    EXPECT_FALSE(f.isPartialStringValid(QString(65, 'a')));
    // UTF-16 units: one emoji counts two.
    EXPECT_FALSE(f.isPartialStringValid(QString(63, 'a') + QString::fromUtf8("\U0001F600")));
    f.setMaximumLength(-1);
    EXPECT_TRUE(f.isPartialStringValid(QString(1000, 'a')));

    QLineEdit edit;
    VXCustomTextFieldFromatter limit;
    limit.setMaximumLength(3);
    edit.setValidator(&limit);
    // Keys arrive one at a time, so "abc" is in place when "d" would make four units and is
    // refused.
    QTest::keyClicks(&edit, "abcd");
    EXPECT_EQ(edit.text(), "abc"); // the refused edit is not applied
}

class Recorder : public QObject
{
    Q_OBJECT
public:
    int calls = 0;
    // Q_INVOKABLE lets the field find the method by name at run time.
    Q_INVOKABLE void controlDidBecomeFirstResponder(const QString& name, QObject*)
    {
        EXPECT_EQ(name, "MyTextFieldControlDidBecomeFirstResponderNotification");
        ++calls;
    }
};

TEST_F(Controls, TextFieldTellsDelegateAndPosts)
{
    QWidget host;
    auto* field = new VXTextfield(&host);
    auto* other = new QLineEdit(&host);
    host.show();
    other->setFocus();
    Recorder recorder;
    QObject plain; // answers no such method
    // The spy starts after the window is shown, so focus changes during setup are not counted.
    QSignalSpy posted(&NotificationCenter::defaultCenter(), &NotificationCenter::posted);
    field->setDelegate(&recorder);
    // The event is sent by hand, so the result does not depend on the window system activating the
    // window.
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(field, &in);
    EXPECT_EQ(recorder.calls, 1);
    EXPECT_EQ(posted.count(), 1);
    field->setDelegate(&plain);
    QCoreApplication::sendEvent(field, &in);
    // The centre is still told when the delegate lacks the method.
    EXPECT_EQ(posted.count(), 2);
}

TEST_F(Controls, ListFrameAndTileScreenshots)
{
    VXListView list;
    list.resize(300, 160);
    auto* content = new QWidget(&list);
    content->setGeometry(0, 0, 300, 160);
    auto* header = new QWidget(content);
    // Inset by one pixel, so the header leaves the content's border line uncovered.
    header->setGeometry(1, 1, 298, 28);
    list.contentView = content;
    list.headerView = header;
    list.ApplyLook();
    EXPECT_TRUE(header->styleSheet().contains("#E2EEFF"));
    EXPECT_TRUE(testing::SaveScreenshot(&list, "vxlistview"));
    EXPECT_EQ(testing::PixelOf(&list, header, QPoint(20, 14)), Hex("0xE2EEFF"));

    const struct
    {
        bool select, hover;
        const char* name;
    } tiles[] = {{false, false, "normal"}, {false, true, "hover"}, {true, false, "selected"}};
    for (const auto& t : tiles) {
        VXHoverView tile;
        tile.setText("Connect by USB");
        // With a height of 60, row 30 is halfway down, so x 2 in the pixel check hits the straight
        // part of the third ring, clear of the rounded corners.
        tile.resize(260, 60);
        tile.awakeFromNib();
        if (t.hover)
            tile.mouseEnteredAction();
        if (t.select)
            tile.setIsSelect(true);
        QCoreApplication::processEvents();
        EXPECT_TRUE(testing::SaveScreenshot(&tile, QString("vxhoverview_%1").arg(t.name)));
        // The third ring shows the choice: blue when chosen, white otherwise.
        EXPECT_EQ(tile.grab().toImage().pixelColor(2, 30),
                  t.select ? Hex("0x69A2EE") : QColor(Qt::white))
            << t.name;
    }
}

} // namespace
} // namespace vx::foundation

#include "vxcontrols_test.moc"
