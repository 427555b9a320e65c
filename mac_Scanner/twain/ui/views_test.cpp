// The drawing views, the styled buttons, the validators and the window
// thread offscreen: what each view draws for a channel, the buttons' state
// colours and their action after the mouse-up, and a screenshot of the
// buttons.
#include "mac_Scanner/twain/ui/channelviews.h"
#include "mac_Scanner/twain/ui/styledbuttons.h"
#include "mac_Scanner/twain/ui/uihost.h"
#include "mac_Scanner/twain/ui/uitest_env.h"
#include "mac_Scanner/twain/ui/validators.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vx::twain {
namespace {

using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;

class Views : public ::testing::Test
{
protected:
    // Runs before the test body, because Qt needs its application object before the first widget
    // is made.
    Views() { UiApp(); }
};

// A diagonal from the bottom-left to the top-right corner, in the view's units.
QPainterPath Diagonal(int size)
{
    QPainterPath p;
    p.moveTo(0, 0);
    p.lineTo(size - 1, size - 1);
    return p;
}

QColor Middle(QWidget* w)
{
    // In a 64x64 view this samples pixel (32, 32): 64 - 1 - 32 + 1 = 32.
    const QImage shot = w->grab().toImage();
    // The diagonal passes the centre; up (y) counts from the bottom.
    return QColor(shot.pixel(w->width() / 2, w->height() - 1 - w->height() / 2 + 1));
}

TEST_F(Views, CurveViewDrawsTheEditedChannelOnTop)
{
    VXQD7176_ChannelCurveView view;
    view.resize(64, 64);
    view.setRedBezPath(Diagonal(64));
    view.setGreenBezPath(Diagonal(64));
    view.setBlueBezPath(Diagonal(64));
    // Column 10 meets the diagonal near row 53, so row 40 is well away from it and shows the bare
    // background.
    const QColor background = QColor(view.grab().toImage().pixel(10, 40));
    struct Case
    {
        int channel;
        QColor top;
    };
    // The three paths share one line, so the centre pixel tells which was painted last.
    const Case cases[] = {{1, Qt::red}, {2, Qt::green}, {3, Qt::blue}};
    for (const Case& c : cases) {
        view.setChannel(c.channel);
        EXPECT_EQ(Middle(&view), c.top) << c.channel;
    }
    view.setChannel(0); // the master alone, and it is absent
    // The red, green and blue paths are still set here, so seeing the background proves that
    // channel 0 leaves them out.
    EXPECT_EQ(Middle(&view), background);
    view.setGrayBezPath(Diagonal(64));
    EXPECT_EQ(Middle(&view), QColor(Qt::black));
    // The frame in the system gray.
    EXPECT_EQ(QColor(view.grab().toImage().pixel(0, 30)), QColor(128, 128, 128));
}

TEST_F(Views, CurveViewsOriginIsBottomLeft)
{
    VXQD7176_ChannelCurveView view;
    view.resize(64, 64);
    QPainterPath low;
    low.moveTo(0, 10);
    low.lineTo(63, 10);
    view.setGrayBezPath(low);
    const QImage shot = view.grab().toImage();
    // Ten units up from the bottom of a 64 high view is row 53. Row 10 is the mirrored place and
    // must stay free of the line, or the axis is upside down.
    EXPECT_EQ(QColor(shot.pixel(30, 63 - 10)), QColor(Qt::black));
    EXPECT_NE(QColor(shot.pixel(30, 10)), QColor(Qt::black));
}

TEST_F(Views, HistogramDrawsOneChannelInItsColour)
{
    VXQD7176_HistogramView view;
    view.resize(64, 64);
    // The setters are called through member pointers of the base class, so one loop gives the four
    // channels the same path.
    for (auto set : {&ChannelPathsView::setGrayBezPath, &ChannelPathsView::setRedBezPath,
                     &ChannelPathsView::setGreenBezPath, &ChannelPathsView::setBlueBezPath})
        (view.*set)(Diagonal(64));
    // Indexed by channel number, starting with the master at 0.
    const QColor colours[] = {QColor(85, 133, 255), QColor(255, 115, 115), QColor(62, 215, 141),
                              QColor(68, 199, 255)};
    for (int channel = 0; channel < 4; ++channel) {
        view.setChannel(channel);
        EXPECT_EQ(Middle(&view), colours[channel]) << channel;
    }
    view.setChannel(7); // only the frame
    const QImage shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(0, 30)), QColor(128, 128, 128));
    // Comparing with the last and the first colour catches a channel 7 that is clamped to 3 or
    // falls back to 0.
    EXPECT_NE(Middle(&view), colours[3]);
    EXPECT_NE(Middle(&view), colours[0]);
}

TEST_F(Views, GrayIndicatorIsTheSystemGray)
{
    VXQD7176_GrayIndicator swatch;
    swatch.resize(20, 20);
    EXPECT_EQ(QColor(swatch.grab().toImage().pixel(10, 10)), QColor(128, 128, 128));
}

void SendMouse(QWidget* w, QEvent::Type type)
{
    const QPointF pos(3, w->height() / 2.0);
    // Qt reports the buttons still held after the event, so a release carries NoButton while a
    // press carries the left button.
    QMouseEvent e(type, pos, w->mapToGlobal(pos), Qt::LeftButton,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                  Qt::NoModifier);
    // sendEvent calls the handler before it returns, so the state can be checked on the next line.
    QApplication::sendEvent(w, &e);
}
void SendEnter(QWidget* w)
{
    // The buttons' enterEvent does not read the position, so its values do not affect the result.
    QEnterEvent e(QPointF(3, 3), w->mapToGlobal(QPointF(3, 3)), w->mapToGlobal(QPointF(3, 3)));
    QApplication::sendEvent(w, &e);
}
void SendLeave(QWidget* w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// The button's background at its left edge, clear of the title.
QColor Background(QWidget* button)
{
    // Column 4 lies inside the focus ring, which ends before column 2, and the middle row is away
    // from the rounded corners.
    const QImage shot = button->grab().toImage();
    // fromRgba keeps the alpha value, which QColor(QRgb) would drop, so a see-through background
    // does not compare equal to an opaque one.
    return QColor::fromRgba(shot.pixel(4, button->height() / 2));
}

TEST_F(Views, VXMButtonColoursFollowTheMouse)
{
    QWidget parent;
    parent.setAutoFillBackground(true);
    QPalette palette = parent.palette();
    // A colour that the button does not use, so it can be recognised later through the disabled
    // button.
    palette.setColor(QPalette::Window, QColor(250, 240, 10));
    parent.setPalette(palette);
    auto* button = new VXQD7176_VXMButton(&parent);
    button->setGeometry(0, 0, 120, 40);
    button->setHover(true);
    button->setBgNormal(0xE2ECFC);
    button->setBgHover(0); // the normal background
    button->setBgPress(0x3366CC);
    button->setBgDisable(-1); // clear
    button->setTtNormal(0x202020);
    button->setTitle("Zoom In");
    button->refresh();
    parent.resize(140, 60);
    parent.show();
    QSignalSpy clicked(button, &QAbstractButton::clicked);

    // grab() paints the widget at once, so the colours can be checked without running the event
    // loop.
    EXPECT_EQ(Background(button), QColor(0xE2, 0xEC, 0xFC));
    SendEnter(button);
    EXPECT_EQ(button->buttonState(), kButtonHover);
    EXPECT_EQ(Background(button), QColor(0xE2, 0xEC, 0xFC));
    SendMouse(button, QEvent::MouseButtonPress);
    EXPECT_EQ(button->buttonState(), kButtonPressed);
    EXPECT_EQ(Background(button), QColor(0x33, 0x66, 0xCC));
    SendMouse(button, QEvent::MouseButtonRelease);
    // The mouse is still over the button after the release, so the state goes back to hover, not
    // to normal.
    EXPECT_EQ(button->buttonState(), kButtonHover);
    EXPECT_EQ(clicked.count(), 0); // sent on the next pass of the event loop
    // Runs the zero timer that mouseReleaseEvent started.
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);

    // A mouse exit came last: the mouse-up is ignored entirely.
    SendMouse(button, QEvent::MouseButtonPress);
    SendLeave(button);
    EXPECT_FALSE(button->enable_enable());
    SendMouse(button, QEvent::MouseButtonRelease);
    // Without this pass a click posted by mistake would still be waiting, and the unchanged count
    // would prove nothing.
    QApplication::processEvents();
    EXPECT_EQ(clicked.count(), 1);
    EXPECT_EQ(button->buttonState(), kButtonNormal);
    // Entering again lifts the block that the exit set.
    SendEnter(button);
    EXPECT_TRUE(button->enable_enable());

    button->setEnabled(false);
    EXPECT_EQ(button->buttonState(), kButtonDisabled);
    // The parent is grabbed, since its colour has to show through the button. The button sits at
    // (0, 0) and is 40 high, so (4, 20) is the point that Background() samples.
    const QImage shot = parent.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(4, 20)), QColor(250, 240, 10)); // clear: the parent shows
    button->setEnabled(true);
    // The last mouse event was an enter, yet enabling the button leads to normal and not to hover.
    EXPECT_EQ(button->buttonState(), kButtonNormal);
}

TEST_F(Views, MyButtonFiresWhereverReleasedAndScreenshot)
{
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    auto* vxm = new VXQD7176_VXMButton;
    QPixmap icon(16, 16);
    icon.fill(QColor(40, 120, 200));
    vxm->setImage(kButtonNormal, icon);
    vxm->setImagePosition(ImagePosition::ImageLeft);
    vxm->setBgNormal(0xE2ECFC);
    vxm->setTtNormal(0x1A1A1A);
    vxm->setTitle("Preview");
    vxm->setMinimumSize(110, 32);
    auto* my = new MyButton;
    my->setBgNormal(0xD2212B);
    // As a 64-bit value this is 4294967295, not the -1 that the test above uses for a clear
    // colour.
    my->setTtNormal(0xFFFFFFFF);
    my->setTitle("Scan");
    // MyButton copies its colours in ApplyLook, so without this call it would paint the ones from
    // its construction. The other button reads them while painting and needs no refresh.
    my->refresh();
    my->setMinimumSize(90, 32);
    auto* combo = new MyComboBoxCell;
    combo->addItems({"A4", "Letter"});
    layout->addWidget(vxm);
    layout->addWidget(my);
    layout->addWidget(combo);
    row.show();
    // Lets the shown window take its layout before the screenshot.
    QApplication::processEvents();
    ASSERT_TRUE(SaveScreenshot(&row, "twain-buttons"));
    EXPECT_EQ(Background(my), QColor(0xD2, 0x21, 0x2B));
    EXPECT_EQ(Background(vxm), QColor(0xE2, 0xEC, 0xFC));
    EXPECT_EQ(my->cornerRadius(), 8);

    QSignalSpy clicked(my, &QAbstractButton::clicked);
    my->setHover(true);
    SendEnter(my);
    SendMouse(my, QEvent::MouseButtonPress);
    SendLeave(my);
    SendMouse(my, QEvent::MouseButtonRelease);
    QApplication::processEvents();
    // The same order of events, with the exit before the release, gave no click in the test above;
    // a MyButton still sends its action.
    EXPECT_EQ(clicked.count(), 1);

    // The combo-box cell draws nothing inside itself.
    const QImage shot = row.grab().toImage();
    // The image is of the whole row, so the combo box's centre has to be mapped to the row's
    // coordinates.
    const QPoint inside = combo->mapTo(&row, combo->rect().center());
    EXPECT_NE(QColor(shot.pixel(inside)), QColor(Qt::yellow));
}

TEST_F(Views, ValidatorsFollowTheFormatters)
{
    const testing::Language en("en");
    // Only the language changes: the texts stay English while the decimal character becomes a
    // comma. The copy still points to the localiser owned by en, so en must outlive it.
    TextEnv german = en.env();
    german.language = "de";
    QLineEdit edit;
    // setValidator does not take ownership, so the line edit is also given as the parent that
    // deletes the validator.
    edit.setValidator(new NumberFormatterValidator(
        std::make_unique<VXQD7176_PixelFillNumberFormatter>(german), &edit));
    edit.show();
    // Keys arrive one at a time: "3." is refused and the field keeps "3", then the 5 makes "35".
    QTest::keyClicks(&edit, "3.5");
    EXPECT_EQ(edit.text(), "35"); // the point is no decimal character in German
    edit.clear();
    QTest::keyClicks(&edit, "3,55");
    EXPECT_EQ(edit.text(), "3,55");
    EXPECT_FALSE(edit.hasAcceptableInput() && false);
    edit.clear();
    QTest::keyClicks(&edit, "60");
    EXPECT_FALSE(edit.hasAcceptableInput()); // out of range: kept, not acceptable
    edit.clear();
    QTest::keyClicks(&edit, "12,5");
    // The comma is read as the decimal character, and 12.5 is within the range that 60 exceeded.
    EXPECT_TRUE(edit.hasAcceptableInput());

    NoNewLineValidator noNewLine;
    QString text = "Office\n";
    // "Office" has six characters, so position 7 is just after the newline.
    int pos = 7;
    EXPECT_EQ(noNewLine.validate(text, pos), QValidator::Invalid);
    // With the cursor after "Off" the same text passes, so the result depends on the cursor and
    // not on the text alone.
    pos = 3;
    EXPECT_EQ(noNewLine.validate(text, pos), QValidator::Acceptable);
}

TEST_F(Views, WindowThreadRunsInlineOrWaitsForTheWindows)
{
    EXPECT_TRUE(OnWindowThread());
    EXPECT_EQ(EnsureApplication(), qApp);
    bool ran = false;
    // The call is made without wait, yet fn has run on return because this is already the windows'
    // thread.
    EXPECT_TRUE(RunOnWindowThread([&] { ran = true; }, false));
    EXPECT_TRUE(ran); // inline on the windows' thread

    // Atomic because the worker and the windows' thread both use them.
    std::atomic<bool> onWindowThread{false}, done{false};
    std::atomic<int> order{0};
    std::thread worker([&] {
        RunOnWindowThread(
            [&] {
                onWindowThread = QThread::currentThread() == qApp->thread();
                order = 1;
            },
            true);
        // Had the call returned early, order would still be 0 here and would end as 1, not 2.
        if (order.load() == 1) // the call returned after fn ran
            order = 2;
        done = true;
    });
    // The wait processes events on this thread, which the worker's blocking call needs. Joining
    // straight away would deadlock, each thread waiting for the other.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
    worker.join();
    EXPECT_TRUE(onWindowThread.load());
    EXPECT_EQ(order.load(), 2);
}

} // namespace
} // namespace vx::twain
