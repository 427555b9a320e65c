// The preview pane's document view: the last preview image stretched over
// the whole scan area, the scan rectangle as a marching dashed outline that
// shows on any image, and the mouse tools (move and resize the rectangle,
// pan with the hand, zoom by clicks) with magnification by powers of two
// from 1 to 16. Its coordinates are the scan area's at magnification 1
// (origin top-left, y downward); the widget itself is that size times the
// magnification and sits in a PreviewScrollView (rulerview.h).
//
// Bindings: values set from outside (setScanRect, setSelectedIndex,
// setPreviewImage) flow in silently; what the user changes flows out through
// the signals, in this order: during a drag unlockScanRectDraggedChanged("YES")
// then scanRectChanged for every step; on release scanRectDraggedChanged,
// then unlockScanRectDraggedChanged("NO").
#pragma once

#include "mac_Scanner/twain/ui/previewgeometry.h"

#include <QCursor>
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <map>
#include <mutex>

class QScrollArea;

namespace vx::twain {

// Guards the preview image between the scan window, which replaces it from
// its preview code, and the view, which draws it.
extern std::mutex data_lock;

// Which zoom buttons the scan window enables: the view can still be enlarged
// (zoomOutToolTipBool) or reduced (zoomInToolTipBool).
extern std::atomic<bool> zoomOutToolTipBool;
extern std::atomic<bool> zoomInToolTipBool;

class VXQD7176_PreviewContent : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int selectedIndex READ selectedIndex WRITE setSelectedIndex)
    Q_PROPERTY(QRectF scanRect READ scanRect WRITE setScanRect NOTIFY scanRectChanged)
    Q_PROPERTY(QRectF scanRectDragged READ scanRectDragged WRITE setScanRectDragged NOTIFY
                   scanRectDraggedChanged)
    Q_PROPERTY(QString unlockScanRectDragged READ unlockScanRectDragged NOTIFY
                   unlockScanRectDraggedChanged)
    Q_PROPERTY(QImage previewImage READ previewImage WRITE setPreviewImage)

public:
    explicit VXQD7176_PreviewContent(QWidget* parent = nullptr);
    ~VXQD7176_PreviewContent() override;

    // The scan area in the view's units at magnification 1.
    void setDocumentSize(const QSizeF& size);
    QSizeF documentSize() const { return m_document; }
    int scale() const { return m_zoom.scale; }

    int selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);
    QRectF scanRect() const;
    void setScanRect(const QRectF& rect);
    QRectF scanRectDragged() const;
    void setScanRectDragged(const QRectF& rect);
    QString unlockScanRectDragged() const { return m_unlock; }
    // Thread-safe: the image is replaced under data_lock and the view redrawn
    // on its own thread.
    QImage previewImage() const;
    void setPreviewImage(const QImage& image);

    // Zoom by two about a point of the scroll view's viewport (its top-left
    // corner without one), as the zoom tools and buttons do.
    void enlarge(const QPointF* viewportPoint = nullptr);
    void reduce(const QPointF* viewportPoint = nullptr);

    int hitHandle(const QPointF& point) const;
    void resizeScanRect(int handle, float dx, float dy);
    bool isPointInItem(const QPointF& point) const;

    // The cursor the active tool shows at a point of the view.
    PreviewCursor cursorAt(const QPointF& point) const;
    QCursor cursorFor(PreviewCursor kind) const;

    // Redraws every 0.3 s so the outline's dashes march; off by default.
    void setMarching(bool on);

    // The dash counter every draw reads and advances (main thread only).
    static int drawCounter();
    static void setDrawCounter(int value);

public slots:
    // Back to magnification 1; the rectangle stays.
    void resetScanRect();

signals:
    void scanRectChanged(const QRectF& rect);
    void scanRectDraggedChanged(const QRectF& rect);
    void unlockScanRectDraggedChanged(const QString& value);
    void magnificationChanged(int scale);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void awakeFromNib();
    QScrollArea* ScrollArea() const;
    QPointF ToDocument(const QPointF& widgetPoint) const;
    void ApplyMagnification(const QPointF* viewportPoint, int oldScale);
    void Report(const std::vector<DragReport>& reports);
    void UpdateCursor(const QPointF& widgetPoint);
    void PublishZoomFlags();

    QSizeF m_document{612, 842};
    ZoomState m_zoom;
    int m_selectedIndex = 0;
    mutable std::mutex m_rectMutex; // guards the two rectangles (read from other threads)
    RectD m_scanRect{10, 10, 100, 300};
    RectD m_scanRectDragged;
    QString m_unlock = QStringLiteral("NO");
    QImage m_previewImage; // guarded by data_lock
    std::map<PreviewCursor, QCursor> m_cursors;
    ScanRectDrag m_rectDrag;
    CanvasDrag m_canvasDrag;
    bool m_canvasDragging = false;
    bool m_cursorPushed = false;
    QPointF m_lastWindowPoint;
    QTimer m_marchTimer;
};

} // namespace vx::twain
