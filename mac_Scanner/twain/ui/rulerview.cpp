/*
 * Paints the rulers above and beside the scan preview and keeps them in step with its scrolling,
 * scale and unit. The ruler's setters store a value and ask for a repaint; painting then collects
 * the current state in rulerInput(), has rulerMarks() compute the marks and draws them as ticks
 * and labels. PreviewScrollView holds the preview and both rulers, reserves viewport margins for
 * them and repaints them when the preview scrolls or changes magnification. A first language
 * beginning with "ar" mirrors the rulers but not the preview.
 */
#include "mac_Scanner/twain/ui/rulerview.h"

#include "mac_Scanner/twain/ui/previewcontent.h"
#include "mac_Scanner/twain/ui/uilanguage.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>

namespace vx::twain {

namespace {

const QColor kMarkGray(128, 128, 128); // white 0.5

// Gives the scroll position as a fraction from 0 to 1: a bar from 0 to 400 standing at 100 gives
// 0.25. A missing bar or an empty range gives 0, which also avoids dividing by zero.
double ScrollerValue(const QScrollBar* bar)
{
    return bar && bar->maximum() > bar->minimum()
               ? double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum())
               : 0.0;
}

} // namespace

VXMRulerView::VXMRulerView(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), m_orientation(orientation),
      m_arabic(FirstLanguage().startsWith(QLatin1String("ar")))
{
    // Without a real size the ruler draws nothing at all, not even its
    // background: what lies under it shows.
    setAutoFillBackground(false);
    // Only the thickness is fixed here; the length comes from PlaceRulers().
    if (orientation == Qt::Horizontal)
        setFixedHeight(kRuleThickness);
    else
        setFixedWidth(kRuleThickness);
}

void VXMRulerView::setRealsize(const QSizeF& size)
{
    m_realsize = size;
    update();
}

void VXMRulerView::setMeasurementUnits(const QString& name)
{
    m_units = name;
    update();
}

void VXMRulerView::setArabic(bool on)
{
    m_arabic = on;
    update();
}

// Neither object is owned. Both are held in QPointers, which turn null when the object is
// destroyed, and rulerInput() checks them before use.
void VXMRulerView::setClient(VXQD7176_PreviewContent* document, QScrollArea* scrollView)
{
    m_document = document;
    m_scroll = scrollView;
    update();
}

// Reads the document and the scroll bars afresh at each call, so no copy can go stale. Without a
// client the related fields keep the defaults of RulerInput.
RulerInput VXMRulerView::rulerInput() const
{
    RulerInput in;
    in.horizontal = m_orientation == Qt::Horizontal;
    in.thickness = kRuleThickness;
    in.unitName = m_units.toStdString();
    in.realSize = in.horizontal ? m_realsize.width() : m_realsize.height();
    if (m_document) {
        in.documentExtent = in.horizontal ? m_document->documentSize().width()
                                          : m_document->documentSize().height();
        in.magnification = m_document->scale();
    }
    if (m_scroll)
        in.scroller = ScrollerValue(in.horizontal ? m_scroll->horizontalScrollBar()
                                                  : m_scroll->verticalScrollBar());
    return in;
}

void VXMRulerView::paintEvent(QPaintEvent*)
{
    if (m_realsize.width() <= 0 || m_realsize.height() <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const RulerInput in = rulerInput();
    const std::vector<RulerMark> marks = rulerMarks(in);
    QFont font = p.font();
    font.setPointSizeF(9); // the mini control size
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const double visible = in.documentExtent; // E * m: the visible range in pixels
    const double T = kRuleThickness;
    // Ticks are gathered in one path and stroked once after the loop, while labels are drawn as
    // they come.
    QPainterPath ticks;
    p.setPen(kMarkGray);
    for (const RulerMark& mark : marks) {
        double along = mark.fromStart;
        double a0 = mark.y0, a1 = mark.y1; // across the ruler
        // With 850 visible, a mark 200 from the start is drawn at 650.
        if (in.horizontal && m_arabic)
            along = visible - along; // measured from the right end
        if (!in.horizontal && m_arabic) {
            // With a thickness of 25, a long tick from 14 to 21 becomes one from 11 to 4.
            a0 = T - mark.y0; // the ticks on the document's side when mirrored
            a1 = T - mark.y1;
        }
        const double w = metrics.horizontalAdvance(QString::fromStdString(mark.label));
        const double h = metrics.height();
        if (in.horizontal) {
            ticks.moveTo(along, a0);
            ticks.lineTo(along, a1);
            if (!mark.label.empty())
                p.drawText(QRectF(along - w / 2, 0, w, h), Qt::AlignCenter,
                           QString::fromStdString(mark.label));
        } else {
            ticks.moveTo(a0, along);
            ticks.lineTo(a1, along);
            if (!mark.label.empty()) {
                // Saving and restoring keeps the shift and rotation of one label from adding to
                // the next.
                p.save();
                // Labels run along the ruler, read from bottom to top.
                p.translate(m_arabic ? T - h : 0, along);
                // After this turn x runs up the ruler and y runs to the right, so the text's
                // height h extends rightwards from the translated point. That is why the mirrored
                // ruler starts at T - h: the label then ends at its right edge.
                p.rotate(-90);
                p.drawText(QRectF(-w / 2, 0, w, h), Qt::AlignCenter,
                           QString::fromStdString(mark.label));
                p.restore();
            }
        }
    }
    p.setBrush(Qt::NoBrush);
    p.drawPath(ticks);
}

// The scroll area takes ownership of the preview through setWidget(), and the rulers and corner
// are its children. setArabic() comes last because it places the rulers, which must exist by then.
PreviewScrollView::PreviewScrollView(QWidget* parent)
    : QScrollArea(parent), m_preview(new VXQD7176_PreviewContent),
      m_horizontal(new VXMRulerView(Qt::Horizontal, this)),
      m_vertical(new VXMRulerView(Qt::Vertical, this)), m_corner(new QWidget(this))
{
    setLayoutDirection(Qt::LeftToRight);
    setWidget(m_preview);
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_horizontal->setClient(m_preview, this);
    m_vertical->setClient(m_preview, this);
    connect(m_preview, &VXQD7176_PreviewContent::magnificationChanged, this, [this] {
        m_horizontal->update();
        m_vertical->update();
    });
    setArabic(FirstLanguage().startsWith(QLatin1String("ar")));
}

void PreviewScrollView::setArabic(bool on)
{
    m_arabic = on;
    m_horizontal->setArabic(on);
    m_vertical->setArabic(on);
    PlaceRulers();
}

// The margins must be set first, since they move the viewport whose geometry the rulers are
// aligned to. QRect::right() is left + width - 1, hence the + 1: a viewport from 0 with width 400
// has right() 399, and the ruler starts at 400.
void PreviewScrollView::PlaceRulers()
{
    const int T = VXMRulerView::kRuleThickness;
    const bool rtl = m_arabic;
    setViewportMargins(rtl ? 0 : T, T, rtl ? T : 0, 0);
    const QRect vp = viewport()->geometry();
    m_horizontal->setGeometry(vp.left(), vp.top() - T, vp.width(), T);
    m_vertical->setGeometry(rtl ? vp.right() + 1 : vp.left() - T, vp.top(), T, vp.height());
    m_corner->setGeometry(rtl ? vp.right() + 1 : vp.left() - T, vp.top() - T, T, T);
}

void PreviewScrollView::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    PlaceRulers();
}

void PreviewScrollView::scrollContentsBy(int dx, int dy)
{
    // The rulers lie outside the viewport, so scrolling it does not repaint them.
    QScrollArea::scrollContentsBy(dx, dy);
    m_horizontal->update();
    m_vertical->update();
}

} // namespace vx::twain
