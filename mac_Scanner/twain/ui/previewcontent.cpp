/*
 * Turns Qt paint and mouse events into calls on the display-free geometry rules, and turns their
 * results back into widget state, signals, scroll positions and cursors. A press selects a tool
 * through functionForIndex and starts a drag or zooms one step; moves feed the running drag, and
 * the release ends it and gives back the override cursor. Pointer positions are divided by the
 * magnification before they meet the scan rectangle, which is multiplied by it again for painting.
 * The image sits behind data_lock and the two rectangles behind m_rectMutex; zoom, tool index and
 * drag state have no lock and belong to the view's thread.
 */
#include "mac_Scanner/twain/ui/previewcontent.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>

namespace vx::twain {

// One lock for all views. It is not recursive, so setPreviewImage must not be called while holding
// it, and a long hold elsewhere stalls painting.
std::mutex data_lock;
// These start values match a ZoomState at magnification 1; PublishZoomFlags overwrites them after
// each zoom call.
std::atomic<bool> zoomOutToolTipBool{true};
std::atomic<bool> zoomInToolTipBool{false};

namespace {

// Shared by all views, so each one that paints advances the dashes of the others too.
int g_drawCounter = 0; // main thread only

QRectF ToQt(const RectD& r) { return {r.x, r.y, r.w, r.h}; }
RectD FromQt(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }

// A missing or unreadable image resource yields a null pixmap, and the plain arrow then stands in
// for it. The hot spot is at (7, 7) for every image.
QCursor CursorImage(const char* name)
{
    const QPixmap pixmap(QStringLiteral(":/vx/twain/images/") + QString::fromLatin1(name));
    return pixmap.isNull() ? QCursor(Qt::ArrowCursor) : QCursor(pixmap, 7, 7);
}

} // namespace

VXQD7176_PreviewContent::VXQD7176_PreviewContent(QWidget* parent) : QWidget(parent)
{
    awakeFromNib();
}

VXQD7176_PreviewContent::~VXQD7176_PreviewContent()
{
    // Override cursors form an application-wide stack. A view destroyed in the middle of a drag
    // would otherwise leave its cursor over the whole application.
    if (m_cursorPushed)
        QGuiApplication::restoreOverrideCursor();
}

void VXQD7176_PreviewContent::awakeFromNib()
{
    m_zoom = ZoomState{};
    m_scanRect = {10, 10, 100, 300};
    m_cursors[PreviewCursor::ZoomIn] = CursorImage("ZoomInCursor.png");
    m_cursors[PreviewCursor::ZoomOut] = CursorImage("ZoomOutCursor.png");
    m_cursors[PreviewCursor::ZoomLimit] = CursorImage("ZoomLimitCursor.png");
    m_cursors[PreviewCursor::Move] = CursorImage("CrossArrowsCursor.png");
    m_cursors[PreviewCursor::Horizontal] = CursorImage("DHArrawCursor_Horizontal.png");
    m_cursors[PreviewCursor::Vertical] = CursorImage("DHArrowCursor_Vertical.png");
    m_cursors[PreviewCursor::Backslash] = CursorImage("DHArrowCursor_Backslash.png");
    m_cursors[PreviewCursor::Slash] = CursorImage("DHArrowCursor_Slash.png");
    m_cursors[PreviewCursor::OpenHand] = QCursor(Qt::OpenHandCursor);
    m_cursors[PreviewCursor::None] = QCursor(Qt::ArrowCursor);
    // Without tracking, move events arrive only while a button is down, and the cursor would not
    // follow the zones on hover.
    setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent has to cover the whole widget itself; its
    // white fill does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(m_document.toSize());
    // Each tick only asks for a repaint; the paint itself advances the dash counter. The timer
    // stays stopped until setMarching(true).
    connect(&m_marchTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_marchTimer.setInterval(300);
}

void VXQD7176_PreviewContent::setDocumentSize(const QSizeF& size)
{
    m_document = size;
    // The widget is the document times the magnification: 612 x 842 at magnification 4 gives 2448
    // x 3368 pixels.
    resize((size * m_zoom.scale).toSize());
    update();
}

void VXQD7176_PreviewContent::setSelectedIndex(int index)
{
    m_selectedIndex = index;
    // The pointer may be resting over the view while the tool changes, so the cursor is refreshed
    // here without waiting for a move.
    UpdateCursor(mapFromGlobal(QCursor::pos()));
}

QRectF VXQD7176_PreviewContent::scanRect() const
{
    std::lock_guard<std::mutex> lock(m_rectMutex);
    return ToQt(m_scanRect);
}

// Emits no signal: the paths that carry a user's change emit scanRectChanged themselves
// afterwards. update() is called directly, so call this on the view's own thread, although
// scanRect() may be read from others.
void VXQD7176_PreviewContent::setScanRect(const QRectF& rect)
{
    {
        // The inner block drops the lock before the repaint is requested.
        std::lock_guard<std::mutex> lock(m_rectMutex);
        m_scanRect = FromQt(rect);
    }
    update();
}

QRectF VXQD7176_PreviewContent::scanRectDragged() const
{
    std::lock_guard<std::mutex> lock(m_rectMutex);
    return ToQt(m_scanRectDragged);
}

// No repaint is needed, because painting uses m_scanRect alone.
void VXQD7176_PreviewContent::setScanRectDragged(const QRectF& rect)
{
    std::lock_guard<std::mutex> lock(m_rectMutex);
    m_scanRectDragged = FromQt(rect);
}

QImage VXQD7176_PreviewContent::previewImage() const
{
    std::lock_guard<std::mutex> lock(data_lock);
    // QImage shares its pixels implicitly, so the copy made under the lock is cheap and stays
    // valid after the view gets another image.
    return m_previewImage;
}

void VXQD7176_PreviewContent::setPreviewImage(const QImage& image)
{
    {
        std::lock_guard<std::mutex> lock(data_lock);
        m_previewImage = image;
    }
    // Runs at once on the view's thread and is queued from any other, since widgets may be touched
    // only on their own thread.
    QMetaObject::invokeMethod(this, qOverload<>(&QWidget::update), Qt::AutoConnection);
}

int VXQD7176_PreviewContent::drawCounter() { return g_drawCounter; }
void VXQD7176_PreviewContent::setDrawCounter(int value) { g_drawCounter = value; }

void VXQD7176_PreviewContent::setMarching(bool on)
{
    if (on)
        m_marchTimer.start();
    else
        m_marchTimer.stop();
}

// Climbs the parents because a scroll area holds its content inside a viewport widget, not
// directly. Returns null when the view stands alone, and callers then skip the scrolling.
QScrollArea* VXQD7176_PreviewContent::ScrollArea() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w))
            return area;
    return nullptr;
}

// The magnification is at least 1, so the division is defined. At 4, widget point (400, 200)
// becomes (100, 50).
QPointF VXQD7176_PreviewContent::ToDocument(const QPointF& p) const { return p / m_zoom.scale; }

void VXQD7176_PreviewContent::PublishZoomFlags()
{
    zoomOutToolTipBool = m_zoom.zoomOutToolTipBool;
    zoomInToolTipBool = m_zoom.zoomInToolTipBool;
}

// Expects m_zoom.scale to hold the new magnification already, with oldScale the one the scroll
// bars still reflect. Going from 2 to 4 with the anchor at (100, 50) and the bars at (200, 0), the
// document point is (150, 25) and the bars move to (500, 50).
void VXQD7176_PreviewContent::ApplyMagnification(const QPointF* viewportPoint, int oldScale)
{
    QScrollArea* area = ScrollArea();
    const QPointF anchor = viewportPoint ? *viewportPoint : QPointF(0, 0);
    QPointF documentPoint;
    if (area)
        documentPoint = (anchor + QPointF(area->horizontalScrollBar()->value(),
                                          area->verticalScrollBar()->value())) /
                        oldScale;
    // Resizing comes before scrolling, because the bars clamp to their range and the old range may
    // be too short for the new position.
    resize((m_document * m_zoom.scale).toSize());
    if (area) {
        // Keep the point under the anchor where it was.
        const QPointF scrolled = documentPoint * m_zoom.scale - anchor;
        area->horizontalScrollBar()->setValue(qRound(scrolled.x()));
        area->verticalScrollBar()->setValue(qRound(scrolled.y()));
    }
    // Emitted last, so a listener finds the size and the scroll bars already settled.
    emit magnificationChanged(m_zoom.scale);
}

void VXQD7176_PreviewContent::enlarge(const QPointF* viewportPoint)
{
    // Saved first because ZoomState::enlarge overwrites it. At the limit it returns false and
    // nothing is resized or emitted, but the flags are still published.
    const int old = m_zoom.scale;
    if (m_zoom.enlarge())
        ApplyMagnification(viewportPoint, old);
    PublishZoomFlags();
}

void VXQD7176_PreviewContent::reduce(const QPointF* viewportPoint)
{
    const int old = m_zoom.scale;
    if (m_zoom.reduce())
        ApplyMagnification(viewportPoint, old);
    PublishZoomFlags();
}

void VXQD7176_PreviewContent::resetScanRect()
{
    // At magnification 1 already, only the flags are published; there is no resize and no signal.
    if (m_zoom.reset()) {
        resize(m_document.toSize());
        emit magnificationChanged(1);
        update();
    }
    PublishZoomFlags();
}

// Takes document units, not widget pixels, so at magnification 4 a handle zone 10 units thick
// covers 40 pixels.
int VXQD7176_PreviewContent::hitHandle(const QPointF& p) const
{
    return vx::twain::hitHandle(FromQt(scanRect()), p.x(), p.y());
}

// Applies one step outside any mouse drag: it emits scanRectChanged alone, without the unlock and
// dragged signals that a drag sends. The deltas are in document units.
void VXQD7176_PreviewContent::resizeScanRect(int handle, float dx, float dy)
{
    const RectD bounds{0, 0, m_document.width(), m_document.height()};
    const RectD next = vx::twain::resizeScanRect(FromQt(scanRect()), handle, dx, dy, bounds);
    setScanRect(ToQt(next));
    emit scanRectChanged(ToQt(next));
}

bool VXQD7176_PreviewContent::isPointInItem(const QPointF& p) const
{
    return FromQt(scanRect()).contains(p.x(), p.y());
}

// The zones are rebuilt on each call from the current tool, rectangle and magnification, so there
// is nothing cached to refresh when one of them changes. The point is in document units.
PreviewCursor VXQD7176_PreviewContent::cursorAt(const QPointF& p) const
{
    const RectD bounds{0, 0, m_document.width(), m_document.height()};
    return vx::twain::cursorAt(
        cursorZones(m_selectedIndex, FromQt(scanRect()), bounds, m_zoom.scale), p.x(), p.y());
}

QCursor VXQD7176_PreviewContent::cursorFor(PreviewCursor kind) const
{
    const auto it = m_cursors.find(kind);
    return it == m_cursors.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

void VXQD7176_PreviewContent::UpdateCursor(const QPointF& widgetPoint)
{
    setCursor(cursorFor(cursorAt(ToDocument(widgetPoint))));
}

void VXQD7176_PreviewContent::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRectF bounds(QPointF(0, 0), m_document * m_zoom.scale);
    p.fillRect(rect(), Qt::white);
    {
        std::lock_guard<std::mutex> lock(data_lock);
        // Drawn under the lock so the image cannot be replaced meanwhile. It is stretched to the
        // full bounds, whatever its own proportions.
        if (!m_previewImage.isNull())
            p.drawImage(bounds, m_previewImage);
    }
    // The outline inverts what lies under it, so it shows on any image; its
    // dashes move on by one point at every draw.
    const double width = 2.1;
    QPen pen(Qt::white, width);
    // Qt measures dashes and their offset in pen widths, so dividing by the width gives a dash of
    // 6 pixels and a gap of 4.
    pen.setDashPattern({6 / width, 4 / width});
    pen.setDashOffset((g_drawCounter % 6) / width);
    ++g_drawCounter;
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Difference with a white pen turns each colour value c into 255 - c; another pen colour would
    // not invert fully.
    p.setCompositionMode(QPainter::CompositionMode_Difference);
    const QRectF r = scanRect();
    // The rectangle is scaled but the pen is not, so the outline stays equally thick at each
    // magnification.
    p.drawRect(QRectF(r.topLeft() * m_zoom.scale, r.size() * m_zoom.scale));
}

// Handles the reports in the order given. Each value is stored, and its lock released, before the
// signal goes out, so a slot can read the property back and finds the new value.
void VXQD7176_PreviewContent::Report(const std::vector<DragReport>& reports)
{
    for (const DragReport& r : reports) {
        switch (r.kind) {
        case DragReport::Unlock:
            m_unlock = r.unlocked ? QStringLiteral("YES") : QStringLiteral("NO");
            emit unlockScanRectDraggedChanged(m_unlock);
            break;
        case DragReport::ScanRect:
            setScanRect(ToQt(r.rect));
            emit scanRectChanged(ToQt(r.rect));
            break;
        case DragReport::ScanRectDragged:
            setScanRectDragged(ToQt(r.rect));
            emit scanRectDraggedChanged(ToQt(r.rect));
            break;
        }
    }
}

void VXQD7176_PreviewContent::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPointF docPoint = ToDocument(event->position());
    QScrollArea* area = ScrollArea();
    // The tool index is not the function number: index 2 selects function 3, which reduces.
    switch (functionForIndex(m_selectedIndex)) {
    case 0:
        // begin() has to run first, since it sets the handle that is tested next. It refuses a
        // press outside the rectangle, and then no drag starts.
        if (m_rectDrag.begin(FromQt(scanRect()), docPoint.x(), docPoint.y()) &&
            m_rectDrag.handle() != kHandleMove) {
            // The resize cursor stays for the whole drag.
            QGuiApplication::setOverrideCursor(cursorFor(cursorAt(docPoint)));
            m_cursorPushed = true;
        }
        break;
    case 1:
        QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
        m_cursorPushed = true;
        m_canvasDragging = true;
        // Window coordinates, because the widget moves under the pointer as it scrolls; its own
        // coordinates would feed each scroll back into the drag.
        m_lastWindowPoint = event->scenePosition();
        // The origin is kept in document units: a bar at 201 with magnification 2 gives 100.5,
        // which integer division would cut to 100.
        m_canvasDrag.begin(area ? area->horizontalScrollBar()->value() / double(m_zoom.scale) : 0,
                           area ? area->verticalScrollBar()->value() / double(m_zoom.scale) : 0,
                           m_lastWindowPoint.x(), m_lastWindowPoint.y());
        break;
    case 2: {
        // The click point is passed in viewport coordinates, so the spot clicked stays under the
        // pointer as far as the bars allow.
        const QPointF vp = area ? mapTo(area->viewport(), event->position()) : QPointF();
        enlarge(&vp);
        break;
    }
    case 3: {
        const QPointF vp = area ? mapTo(area->viewport(), event->position()) : QPointF();
        reduce(&vp);
        break;
    }
    default:
        break;
    }
    update();
}

void VXQD7176_PreviewContent::mouseMoveEvent(QMouseEvent* event)
{
    // No left button held means plain hovering, where only the cursor changes.
    if (!(event->buttons() & Qt::LeftButton)) {
        UpdateCursor(event->position());
        return;
    }
    if (m_rectDrag.active()) {
        const QPointF docPoint = ToDocument(event->position());
        const RectD bounds{0, 0, m_document.width(), m_document.height()};
        Report(m_rectDrag.move(docPoint.x(), docPoint.y(), bounds));
        // Scrolls just far enough to show the pointer, so a drag can go on past the visible part.
        // ensureVisible takes the content widget's pixels, hence the undivided position.
        if (QScrollArea* area = ScrollArea())
            area->ensureVisible(qRound(event->position().x()), qRound(event->position().y()), 0, 0);
        update();
    } else if (m_canvasDragging) {
        const QPointF windowPoint = event->scenePosition();
        m_canvasDrag.move(windowPoint.x(), windowPoint.y());
        if (QScrollArea* area = ScrollArea()) {
            // Each scroll bar keeps the origin inside its range; the
            // unconstrained origin carries on to the next step.
            area->horizontalScrollBar()->setValue(qRound(m_canvasDrag.originX() * m_zoom.scale));
            area->verticalScrollBar()->setValue(qRound(m_canvasDrag.originY() * m_zoom.scale));
        }
    }
}

void VXQD7176_PreviewContent::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // end() clears the active state and returns the closing reports, so a later release reports
    // nothing.
    if (m_rectDrag.active())
        Report(m_rectDrag.end());
    m_canvasDragging = false;
    // The flag pairs each push with one restore; an extra restore could remove an override set by
    // other code.
    if (m_cursorPushed) {
        QGuiApplication::restoreOverrideCursor();
        m_cursorPushed = false;
    }
    // Hover updates were suspended during the drag, so the cursor is chosen afresh for the release
    // point.
    UpdateCursor(event->position());
    update();
}

} // namespace vx::twain
