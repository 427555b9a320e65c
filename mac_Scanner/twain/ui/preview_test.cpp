// The preview view and its rulers offscreen: the outline that inverts what
// lies under it and marches, what a drag reports and in which order, zoom,
// the hand tool, cursors, rulers per unit and mirrored for Arabic, and
// screenshots in English, simplified Chinese and Arabic.
#include "mac_Scanner/twain/ui/previewcontent.h"
#include "mac_Scanner/twain/ui/rulerview.h"
#include "mac_Scanner/twain/ui/uitest_env.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QApplication>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace vx::twain {
namespace {

using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;

// Builds the event by hand and delivers it synchronously, so the widget has handled it when this
// returns. The position is in the widget's own coordinates; the window and global positions are
// derived from it.
void Send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButtons buttons)
{
    const QPointF global = w->mapToGlobal(pos);
    // A move has no button that caused it, while a press or release names the left one. The
    // separate set of held buttons is the state after the event, hence none on release.
    QMouseEvent e(type, pos, w->mapTo(w->window(), pos), global,
                  type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
void Press(QWidget* w, QPointF p) { Send(w, QEvent::MouseButtonPress, p, Qt::LeftButton); }
void Drag(QWidget* w, QPointF p) { Send(w, QEvent::MouseMove, p, Qt::LeftButton); }
// Differs from Drag only in that no button is held.
void Hover(QWidget* w, QPointF p) { Send(w, QEvent::MouseMove, p, Qt::NoButton); }
void Release(QWidget* w, QPointF p) { Send(w, QEvent::MouseButtonRelease, p, Qt::NoButton); }

// Matches the ruler's tick colour exactly; a blended pixel does not count.
bool IsGray(QRgb c) { return qRed(c) == 128 && qGreen(c) == 128 && qBlue(c) == 128; }

// Made before the fixture's widgets.
struct AppFirst
{
    // Base classes are constructed before members, so the application exists by the time the
    // fixture's view, a widget, is created.
    AppFirst() { UiApp(); }
};

// An 8.5 x 11.69 inch area shown at 50 points an inch, in a scroll view whose
// viewport shows all of it at magnification 1.
class Preview : public ::testing::Test, private AppFirst
{
protected:
    // Sets up the geometry the numbers in the tests rely on: 8.5 * 50 = 425 and 11.69 * 50 = 584.5
    // points.
    Preview()
    {
        view.preview()->setDocumentSize(QSizeF(425, 584.5));
        // Adds 25 points for a ruler and the frame on both sides; the height of 584.5 is rounded
        // up so that no scroll bar is needed at magnification 1.
        view.resize(425 + 25 + 2 * view.frameWidth(), 585 + 25 + 2 * view.frameWidth());
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view.setArabic(false);
        for (VXMRulerView* r : {view.horizontalRuler(), view.verticalRuler()}) {
            r->setRealsize(QSizeF(8.5, 11.69));
            r->setMeasurementUnits("inch");
        }
        // Spans x 40 to 240 and y 60 to 210. The tests aim their presses at these edges.
        preview()->setScanRect(QRectF(40, 60, 200, 150));
        // Comes last so that setting the rectangle above is not recorded and reports starts out
        // empty.
        connect();
    }
    VXQD7176_PreviewContent* preview() { return view.preview(); }

    void connect()
    {
        auto* p = preview();
        QObject::connect(p, &VXQD7176_PreviewContent::unlockScanRectDraggedChanged, p,
                         [this](const QString& v) { reports << "unlock=" + v; });
        QObject::connect(p, &VXQD7176_PreviewContent::scanRectChanged, p,
                         [this](const QRectF& r) { reports << Describe("scanRect", r); });
        QObject::connect(
            p, &VXQD7176_PreviewContent::scanRectDraggedChanged, p, [this, p](const QRectF& r) {
                // Reads the flag while the signal is being delivered, which shows whether the
                // rectangle is reported before or after the flag goes back to NO.
                reports << Describe("dragged", r) + " while " + p->unlockScanRectDragged();
            });
    }
    // Whole numbers print without decimals, so the expected strings can be written as
    // "40,60,200,150".
    static QString Describe(const char* name, const QRectF& r)
    {
        return QStringLiteral("%1=%2,%3,%4,%5")
            .arg(name)
            .arg(r.x())
            .arg(r.y())
            .arg(r.width())
            .arg(r.height());
    }

    PreviewScrollView view;
    // Shared by all three signals, so comparing it checks their order relative to each other.
    QStringList reports;
};

TEST_F(Preview, OutlineInvertsWhatLiesUnderItAndMarches)
{
    view.show();
    QImage image(85, 117, QImage::Format_RGB32);
    image.fill(QColor(200, 60, 20));
    const QRectF r = preview()->scanRect();

    // The counter is static and each paint advances it, so it is set before every grab whose
    // dashes are examined.
    VXQD7176_PreviewContent::setDrawCounter(0);
    QImage shot = preview()->grab().toImage();
    EXPECT_EQ(shot.pixel(r.x() + 3, r.y()) & 0xFFFFFF, 0x000000u); // white inverted
    EXPECT_EQ(shot.pixel(r.x() + 8, r.y()) & 0xFFFFFF, 0xFFFFFFu); // a gap in the dashes
    EXPECT_EQ(shot.pixel(r.center().x(), r.center().y()) & 0xFFFFFF, 0xFFFFFFu);
    // One grab paints once and moves the counter by one.
    EXPECT_EQ(VXQD7176_PreviewContent::drawCounter(), 1);

    VXQD7176_PreviewContent::setDrawCounter(3); // the dashes moved on by three points
    shot = preview()->grab().toImage();
    // 5 + 3 = 8: at counter 3 this pixel has the phase that x + 8 had at counter 0, a gap.
    EXPECT_EQ(shot.pixel(r.x() + 5, r.y()) & 0xFFFFFF, 0xFFFFFFu);

    preview()->setPreviewImage(image);
    VXQD7176_PreviewContent::setDrawCounter(0);
    shot = preview()->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(r.x() + 3, r.y())), QColor(55, 195, 235)); // 255 - image
    // The centre (140, 135) lies outside the image's own 85 by 117 pixels, so finding its colour
    // here shows that it is stretched over the document.
    EXPECT_EQ(QColor(shot.pixel(r.center().x(), r.center().y())), QColor(200, 60, 20));
}

TEST_F(Preview, DragReportsInOrder)
{
    view.show();
    auto* p = preview();
    p->setSelectedIndex(getFunctionIndex(0));
    // Two points below the edge at 60. The press alone reports nothing.
    Press(p, {140, 62}); // top edge, inner half
    Drag(p, {140, 72});
    Drag(p, {140, 80});
    Release(p, {140, 80});
    // The bottom stays at 210. The first move of 10 gives top 70 and height 140, the second of 8
    // gives 78 and 132. Each motion sets the flag before the rectangle changes; the release
    // reports the final rectangle while the flag is still YES and only then clears it.
    EXPECT_EQ(reports, QStringList({"unlock=YES", "scanRect=40,70,200,140", "unlock=YES",
                                    "scanRect=40,78,200,132", "dragged=40,78,200,132 while YES",
                                    "unlock=NO"}));
    EXPECT_EQ(p->scanRect(), QRectF(40, 78, 200, 132));
    EXPECT_EQ(p->unlockScanRectDragged(), "NO");
}

TEST_F(Preview, ClickWithoutMotionAndPressesThatDoNothing)
{
    view.show();
    auto* p = preview();
    Press(p, {140, 100});
    Release(p, {140, 100});
    // Without a motion the flag was never set, yet the release still reports the unchanged
    // rectangle and the NO.
    EXPECT_EQ(reports, QStringList({"dragged=40,60,200,150 while NO", "unlock=NO"}));
    reports.clear();
    Press(p, {10, 10}); // outside
    Drag(p, {30, 30});
    Release(p, {30, 30});
    // Three points above the edge, so outside the rectangle; this half of the handle does not
    // start a drag.
    Press(p, {140, 57}); // top handle, outer half
    Drag(p, {140, 90});
    Release(p, {140, 90});
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_EQ(p->scanRect(), QRectF(40, 60, 200, 150));
}

TEST_F(Preview, ResizePastTheOppositeEdgeAndMoveAgainstTheView)
{
    view.show();
    auto* p = preview();
    Press(p, {140, 62});
    Drag(p, {140, 400}); // the top edge past the bottom
    Release(p, {140, 400});
    // A shift of 338 would put the top at 398. It stops at 197 instead, which keeps the bottom at
    // 210 and leaves a height of 13.
    EXPECT_EQ(p->scanRect(), QRectF(40, 197, 200, 13));
    p->setScanRect(QRectF(40, 60, 200, 150));
    Press(p, {140, 100}); // move
    Drag(p, {1000, 100});
    Release(p, {1000, 100});
    // The move of 860 is limited to 425 - 200 = 225, and the size is kept.
    EXPECT_EQ(p->scanRect(), QRectF(225, 60, 200, 150)); // flush with the right side
}

TEST_F(Preview, ZoomStepsFlagsAndReset)
{
    view.show();
    auto* p = preview();
    p->setSelectedIndex(getFunctionIndex(3)); // zoom-out click tool
    Press(p, {10, 10});
    Release(p, {10, 10});
    // Already at the smallest magnification, so the click changes nothing.
    EXPECT_EQ(p->scale(), 1);
    EXPECT_FALSE(zoomInToolTipBool.load());
    EXPECT_TRUE(zoomOutToolTipBool.load());
    for (int i = 0; i < 5; ++i)
        p->enlarge();
    // Each step doubles: 2, 4, 8, 16. The fifth call has no effect.
    EXPECT_EQ(p->scale(), 16);
    EXPECT_FALSE(zoomOutToolTipBool.load());
    // 425 * 16 = 6800 and 584.5 * 16 = 9352. At magnification 1 the half point is rounded up to
    // 585.
    EXPECT_EQ(p->size(), QSize(6800, 9352));
    p->reduce();
    EXPECT_EQ(p->scale(), 8);
    const QRectF before = p->scanRect();
    p->resetScanRect();
    EXPECT_EQ(p->scale(), 1);
    // The rectangle is kept in document points, so magnification and reset leave it alone.
    EXPECT_EQ(p->scanRect(), before);
    EXPECT_EQ(p->size(), QSize(425, 585));
}

TEST_F(Preview, ZoomKeepsTheClickedPointAndTheHandPans)
{
    view.show();
    auto* p = preview();
    const QPointF viewportPoint(100, 80);
    p->enlarge(&viewportPoint); // the point (100, 80) stays under the pointer
    // At magnification 2 the point lies at (200, 160) in the content; less its place in the
    // viewport, that is a scroll of (100, 80).
    EXPECT_EQ(view.horizontalScrollBar()->value(), 100);
    EXPECT_EQ(view.verticalScrollBar()->value(), 80);
    p->enlarge(&viewportPoint);
    // At magnification 4 it is 400 - 100 = 300, and 320 - 80 = 240 vertically.
    EXPECT_EQ(view.horizontalScrollBar()->value(), 300);

    p->setSelectedIndex(getFunctionIndex(1)); // hand
    // The content is scrolled by (300, 240), so the viewport point has to be mapped to the
    // preview's own coordinates.
    const QPointF start = p->mapFrom(view.viewport(), QPointF(200, 200));
    Press(p, start);
    Drag(p, start + QPointF(-10, -5)); // window points, magnified four times
    // Moving by -10 scrolls on by 10 * 4: 300 + 40 = 340.
    EXPECT_EQ(view.horizontalScrollBar()->value(), 340);
    EXPECT_EQ(view.verticalScrollBar()->value(), 240 + 20);
    Release(p, start + QPointF(-10, -5));
}

TEST_F(Preview, CursorsFollowTheToolAndTheZone)
{
    view.show();
    auto* p = preview();
    const QImage vertical = p->cursorFor(PreviewCursor::Vertical).pixmap().toImage();
    // Guards the comparison below, where two null images would count as equal.
    EXPECT_FALSE(vertical.isNull());
    EXPECT_EQ(p->cursorFor(PreviewCursor::Vertical).hotSpot(), QPoint(7, 7));
    Hover(p, {140, 62});
    // Cursors made from a pixmap all have the same shape value in Qt, so they are told apart by
    // their images.
    EXPECT_EQ(p->cursor().pixmap().toImage(), vertical);
    Hover(p, {140, 100});
    EXPECT_EQ(p->cursor().pixmap().toImage(), p->cursorFor(PreviewCursor::Move).pixmap().toImage());
    p->setSelectedIndex(getFunctionIndex(1));
    Hover(p, {140, 100});
    // A built-in cursor, so here the shape is enough.
    EXPECT_EQ(p->cursor().shape(), Qt::OpenHandCursor);
}

TEST_F(Preview, RulerWithoutRealSizeDrawsNothing)
{
    // Gives the view a colour no ruler uses, so that it shows through where the ruler paints
    // nothing.
    view.setAutoFillBackground(true);
    QPalette palette = view.palette();
    palette.setColor(QPalette::Window, QColor(200, 100, 100));
    view.setPalette(palette);
    view.show();
    VXMRulerView* ruler = view.horizontalRuler();
    // A zero width is enough, even with a valid height.
    ruler->setRealsize(QSizeF(0, 11.69));
    QImage shot = view.grab().toImage();
    const QPoint inRuler = ruler->mapTo(&view, QPoint(330, 3));
    EXPECT_EQ(QColor(shot.pixel(inRuler)), QColor(200, 100, 100));
    ruler->setRealsize(QSizeF(8.5, 11.69));
    shot = view.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(inRuler)), QColor(Qt::white));
}

TEST_F(Preview, RulerMarksPerUnitAndMirroring)
{
    view.show();
    VXMRulerView* h = view.horizontalRuler();
    VXMRulerView* v = view.verticalRuler();
    // Looks one pixel to either side of x, as a tick's position may be rounded.
    auto column = [](QWidget* ruler, int x, int y0, int y1) {
        const QImage shot = ruler->grab().toImage();
        for (int y = y0; y <= y1; ++y)
            for (int dx = -1; dx <= 1; ++dx)
                if (IsGray(shot.pixel(x + dx, y)))
                    return true;
        return false;
    };
    // Long ticks reach rows 14 and 15, short ones only 16 to 19.
    EXPECT_TRUE(column(h, 100, 14, 15));  // 2 in
    EXPECT_FALSE(column(h, 325, 14, 15)); // 6.5 in: short
    EXPECT_TRUE(column(h, 325, 16, 19));
    h->setMeasurementUnits("millimeter");
    // 100 / 25.4 * 50 = 196.9, so the tick is expected near 197.
    EXPECT_TRUE(column(h, 197, 14, 15)); // 100 mm = 3.937 in
    EXPECT_FALSE(column(h, 75, 14, 19)); // nothing at 1.5 in
    h->setMeasurementUnits("inch");

    h->setArabic(true); // measured from the right end
    // 425 - 100 = 325: the long tick of 2 inches has moved here, and 100 now holds the short one
    // of 6.5 inches.
    EXPECT_TRUE(column(h, 325, 14, 15));
    EXPECT_FALSE(column(h, 100, 14, 15));

    const QImage vshot = v->grab().toImage();
    auto row = [](const QImage& shot, int y, int x0, int x1) {
        for (int x = x0; x <= x1; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                if (IsGray(shot.pixel(x, y + dy)))
                    return true;
        return false;
    };
    // A short tick (2.5 in) on the document's side: right, or left when mirrored.
    EXPECT_TRUE(row(vshot, 125, 17, 18));
    EXPECT_FALSE(row(vshot, 125, 7, 8));
    v->setArabic(true);
    const QImage mirrored = v->grab().toImage();
    EXPECT_TRUE(row(mirrored, 125, 7, 8));
    EXPECT_FALSE(row(mirrored, 125, 17, 18));
}

TEST_F(Preview, Screenshots)
{
    QImage image(425, 585, QImage::Format_RGB32);
    image.fill(QColor(236, 232, 220));
    for (int y = 40; y < 560; y += 18)
        for (int x = 40; x < 380; ++x)
            if ((x / 7 + y) % 5)
                image.setPixelColor(x, y, QColor(60, 60, 60));
    preview()->setPreviewImage(image);
    for (const char* code : {"en", "zh-Hans", "ar"}) {
        const bool ar = std::string(code) == "ar";
        view.setArabic(ar);
        view.show();
        // Lets the layout change from setArabic take effect before the view is captured.
        QApplication::processEvents();
        VXQD7176_PreviewContent::setDrawCounter(0);
        ASSERT_TRUE(SaveScreenshot(&view, QStringLiteral("twain-preview-%1").arg(code)));
        // Saving the screenshot may paint the view and advance the counter, so it is reset for the
        // second capture.
        VXQD7176_PreviewContent::setDrawCounter(0);
        const QImage shot = view.grab().toImage();
        // The vertical ruler sits left, or right for Arabic;
        // the rectangle's top edge over the light image is its inverse.
        const int rulerX = view.verticalRuler()->mapTo(&view, QPoint(0, 0)).x();
        const int viewportX = view.viewport()->mapTo(&view, QPoint(0, 0)).x();
        // Checks both directions: right of the viewport for Arabic, left for the others.
        EXPECT_EQ(rulerX > viewportX, ar) << code;
        // Three points along the top edge from x = 40, inside a dash at counter 0. The dark rows
        // of the image lie at y = 58 and 76, so the light colour is underneath.
        const QPoint edge = preview()->mapTo(&view, QPoint(43, 60));
        EXPECT_EQ(QColor(shot.pixel(edge)), QColor(255 - 236, 255 - 232, 255 - 220)) << code;
    }
}

} // namespace
} // namespace vx::twain
