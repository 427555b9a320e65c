#include "tools/mac_statusmonitor/vxprogressview.h"

#include "tools/foundation/Common/vxhelper.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vx::statusmonitor {

using foundation::ColorFromHex;

bool RightToLeftLanguage(const QString& language)
{
    return language == QLatin1String("ar") || language == QLatin1String("he");
}

VXProgressView::VXProgressView(QWidget* parent)
    : QWidget(parent), m_background(ColorFromHex(QStringLiteral("0xEAEEF4")))
{
}

void VXProgressView::setProgress(unsigned value)
{
    m_progress = std::min(value, 100u);
    update();
}

void VXProgressView::setTintColor(const QColor& color)
{
    m_tint = color;
    update();
}

void VXProgressView::setBackgroundColor(const QColor& color)
{
    m_background = color;
    update();
}

QRect VXProgressView::progressRect() const
{
    const int w = int(qint64(width()) * m_progress / 100);
    // The bar fills from the leading edge, which is the right one right to left.
    const int x = layoutDirection() == Qt::RightToLeft ? width() - w : 0;
    return QRect(x, 0, w, height());
}

void VXProgressView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal radius = height() / 2.0;
    QPainterPath track;
    track.addRoundedRect(QRectF(rect()), radius, radius);
    p.setClipPath(track);
    p.fillRect(rect(), m_background);
    const QRect filled = progressRect();
    if (filled.width() > 0) {
        QPainterPath part;
        part.addRoundedRect(QRectF(filled), radius, radius);
        p.fillPath(part, m_tint.isValid() ? m_tint : QColor(Qt::black));
    }
}

VXButton::VXButton(QWidget* parent) : QPushButton(parent)
{
    setCursor(Qt::PointingHandCursor); // the arrow again when the pointer leaves
}

void VXButton::awakeFromNib(const QString& language)
{
    // Right to left puts the image on the right of the title.
    setLayoutDirection(RightToLeftLanguage(language) ? Qt::RightToLeft : Qt::LeftToRight);
}

} // namespace vx::statusmonitor
