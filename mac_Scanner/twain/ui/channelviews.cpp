/*
 * Keeps one path per channel and redraws from them: a setter stores its value and calls update(),
 * and the later paint event asks the stroke rules which paths to draw, in what order and colour.
 * The two path views share one painting routine and differ only in the rule they call.
 */
#include "mac_Scanner/twain/ui/channelviews.h"

#include <QPainter>

namespace vx::twain {

namespace {

QColor ToQColor(const Rgba& c) { return QColor(c.r, c.g, c.b, c.a); }

} // namespace

void ChannelPathsView::setChannel(int channel)
{
    m_channel = channel;
    update();
}

void ChannelPathsView::SetPath(int index, const QPainterPath& p)
{
    m_paths[index] = p;
    update();
}

void ChannelPathsView::BeginPaint(QPainter* p) const
{
    p->setPen(QPen(ToQColor(kSystemGray), 1));
    p->setBrush(Qt::NoBrush);
    p->drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
    // The frame above is drawn in widget coordinates, before the flip. Moving the origin down
    // first makes y = 10 land at height() - 10; flipping alone would put the paths above the
    // widget.
    p->translate(0, height());
    p->scale(1, -1);
    p->translate(0.5, 0.5);
}

void ChannelPathsView::PaintStrokes(const std::vector<ChannelStroke>& strokes)
{
    QPainter p(this);
    BeginPaint(&p);
    for (const ChannelStroke& s : strokes) {
        if (m_paths[s.path].isEmpty())
            continue;
        p.setPen(QPen(ToQColor(s.colour), 1));
        p.drawPath(m_paths[s.path]);
    }
}

void VXQD7176_ChannelCurveView::paintEvent(QPaintEvent*) { PaintStrokes(curveStrokes(channel())); }

void VXQD7176_HistogramView::paintEvent(QPaintEvent*) { PaintStrokes(histogramStrokes(channel())); }

void VXQD7176_GrayIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), ToQColor(kSystemGray));
}

} // namespace vx::twain
