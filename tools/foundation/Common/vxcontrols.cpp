/*
 * Draws the wizard controls and turns their input into selection, progress and focus notices. A
 * tile's mouse, key and hover handlers change its flags, UpdateColours derives the borders from
 * them, and painting runs that step again first, so flags set directly also show. The progress bar
 * does not exist until the first setProgress call, which fixes its colour and corner radius. The
 * text field reports focus to its delegate, its own signal and the shared centre, in that order.
 */
#include "tools/foundation/Common/vxcontrols.h"

#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::foundation {

namespace {

// Strokes with whatever brush the painter holds, so call it before a brush is set or the ring gets
// filled.
void StrokeRounded(QPainter& p, const QRectF& r, const QColor& c, double radius)
{
    // A default-built Borders holds invalid colours, which mean no ring.
    if (!c.isValid())
        return;
    QPainterPath path;
    // Half a pixel inward puts the one-pixel pen on pixel centres, so the line stays sharp and
    // inside r.
    path.addRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.setPen(QPen(c, 1.0));
    p.drawPath(path);
}

} // namespace

void PaintListRow(QPainter* painter, const QStyleOptionViewItem& option, bool chosen)
{
    painter->fillRect(option.rect,
                      chosen ? ColorFromHex(QStringLiteral("0x69A2EE")) : QColor(Qt::white));
    painter->setPen(chosen ? Qt::white : Qt::black);
    painter->setFont(option.font);
}

void PaintListRowFocus(QPainter* painter, const QStyleOptionViewItem& option)
{
    if (!(option.state & QStyle::State_HasFocus))
        return;
    painter->setPen(QPen(FocusRingColour(), 2));
    painter->setBrush(Qt::NoBrush);
    // The two-pixel pen is centred on its path, so an inset of 1 keeps the whole ring within the
    // row.
    painter->drawRect(QRectF(option.rect).adjusted(1, 1, -1, -1));
}

// ---- VXHoverView ----------------------------------------------------------

VXHoverView::VXHoverView(QWidget* parent) : QAbstractButton(parent)
{
    m_borders.outer = ColorFromHex(QStringLiteral("0xC1DBFF"));
    setFocusPolicy(Qt::StrongFocus);
    // No accessible name of its own: the accessibility layer then reads the
    // tile's text, which the form sets after construction.
}

// Hover reaction is off until this runs; before it, enter and leave events change nothing.
void VXHoverView::awakeFromNib()
{
    m_isHover = true;
    m_borders.outer = ColorFromHex(QStringLiteral("0xC1DBFF"));
    UpdateColours();
}

// The flag changes at once, but the borders follow only when the tile's event loop runs the queued
// call. Code that reads borders() straight after still sees the old colours.
void VXHoverView::setIsSelect(bool select)
{
    m_isSelect = select;
    QMetaObject::invokeMethod(
        this,
        [this] {
            UpdateColours();
            update();
        },
        Qt::QueuedConnection);
}

QString VXHoverView::radioImageName() const
{
    return m_isSelect ? QStringLiteral("icon_selected") : QStringLiteral("icon_select_bg");
}

void VXHoverView::UpdateColours()
{
    const QColor light = ColorFromHex(QStringLiteral("0xC1DBFF"));
    const QColor blue = ColorFromHex(QStringLiteral("0x69A2EE"));
    // Selection wins over hover: a chosen tile keeps its light, light, blue rings while the
    // pointer moves across it.
    if (m_isSelect)
        m_borders = {light, light, blue};
    else if (m_isHover)
        m_borders = {m_hover ? blue : light, Qt::white, Qt::white};
    if (m_radioImage) {
        const QString path = QStringLiteral(":/images/%1.png").arg(radioImageName());
        // The object name follows the selection even when no image file is found, in which case
        // the label keeps its pixmap.
        m_radioImage->setObjectName(radioImageName());
        if (QFile::exists(path))
            m_radioImage->setPixmap(QPixmap(path));
    }
}

void VXHoverView::mouseEnteredAction()
{
    if (!m_isHover)
        return;
    m_hover = true;
    UpdateColours();
    update();
}

void VXHoverView::mouseExitedAction()
{
    if (!m_isHover)
        return;
    m_hover = false;
    UpdateColours();
    update();
}

void VXHoverView::mouseUpAction()
{
    // Selects before notifying, so the receiver already reads isSelect() as true. It never
    // deselects; clearing another tile of a pair is up to the receiver. With a delegate set,
    // clicked is not emitted.
    setIsSelect(true);
    if (m_delegate)
        m_delegate->selectDone(this);
    else
        emit clicked(true);
}

void VXHoverView::paintEvent(QPaintEvent*)
{
    UpdateColours();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(rect());
    QPainterPath path;
    path.addRoundedRect(r, 4.0, 4.0);
    p.fillPath(path, Qt::white);
    StrokeRounded(p, r, m_borders.outer, 4.0);
    // Each ring lies one pixel further in, so the three occupy pixel columns 0, 1 and 2 at the
    // left edge.
    StrokeRounded(p, r.adjusted(1, 1, -1, -1), m_borders.b, 4.0);
    StrokeRounded(p, r.adjusted(2, 2, -2, -2), m_borders.c, 4.0);
    p.setPen(palette().color(QPalette::WindowText));
    // The mark spans x 12 to 26, so text starting at 36 leaves a gap of 10.
    p.drawText(rect().adjusted(36, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    if (!m_radioImage) {
        // Without an outlet the tile draws its own radio mark.
        const QRectF mark(12, height() / 2.0 - 7, 14, 14);
        p.setPen(QPen(ColorFromHex(QStringLiteral("0x69A2EE")), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark);
        if (m_isSelect) {
            p.setBrush(ColorFromHex(QStringLiteral("0x69A2EE")));
            // Taking 3.5 off each side of the 14-pixel circle leaves a centred dot 7 across.
            p.drawEllipse(mark.adjusted(3.5, 3.5, -3.5, -3.5));
        }
    }
    // Qt allows one active painter per widget, and PaintFocusRing is handed the widget, not p, so
    // p ends first.
    p.end();
    PaintFocusRing(this, 4.0);
}

// The choice is made on the press. A held key sends repeats, which are accepted but choose nothing
// more.
void VXHoverView::keyPressEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Select) {
        e->accept();
        if (!e->isAutoRepeat())
            mouseUpAction();
        return;
    }
    e->ignore(); // Return and the rest belong to the screen
}

// The base class is bypassed here as well, so letting go of Space cannot produce a second click.
void VXHoverView::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Select)
        e->accept();
    else
        e->ignore();
}

void VXHoverView::enterEvent(QEnterEvent*) { mouseEnteredAction(); }

void VXHoverView::leaveEvent(QEvent*) { mouseExitedAction(); }

// The base handler is not called, since it would emit clicked itself, even when a delegate is set.
void VXHoverView::mouseReleaseEvent(QMouseEvent* e)
{
    e->accept();
    mouseUpAction();
}

// ---- VXProgressView -------------------------------------------------------

VXProgressView::VXProgressView(QWidget* parent) : QWidget(parent) {}

void VXProgressView::progressLayer()
{
    // A valid m_barColor doubles as the sign that the bar exists, so later colour or height
    // changes leave colour and radius alone.
    if (m_barColor.isValid())
        return;
    m_barRadius = height() / 2.0;
    m_barColor = m_color.isValid() ? m_color : ColorFromHex(QStringLiteral("0x69A2EE"));
}

void VXProgressView::setProgress(quint64 progress)
{
    m_progress = std::min<quint64>(progress, 100);
    progressLayer();
    update();
}

QRect VXProgressView::barRect() const
{
    // Whole-number division rounds down: width 205 at 37 gives 7585 / 100, so 75 pixels.
    return QRect(0, 0, static_cast<int>(width() * m_progress / 100), height());
}

void VXProgressView::paintEvent(QPaintEvent*)
{
    if (!m_barColor.isValid())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(barRect()), m_barRadius, m_barRadius);
    p.fillPath(clip, m_barColor);
}

// ---- VXListView -----------------------------------------------------------

VXListView::VXListView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VXListView::ApplyLook()
{
    auto fill = [](QWidget* w, const QString& hex, const QString& extra = QString()) {
        // Outlets are optional, and a QPointer also turns null once its widget is deleted.
        if (!w)
            return;
        // A plain QWidget needs this attribute to paint a style sheet background.
        w->setAttribute(Qt::WA_StyledBackground);
        w->setStyleSheet(QStringLiteral("background-color: #%1;%2").arg(hex, extra));
    };
    fill(contentView, QStringLiteral("FFFFFF"),
         QStringLiteral(" border: 1px solid #C1DBFF; border-radius: 4px;"));
    fill(headerView, QStringLiteral("E2EEFF"));
    fill(headerLineView, QStringLiteral("B1D2FF"));
    fill(headerLineView2, QStringLiteral("B1D2FF"));
}

void VXListView::paintEvent(QPaintEvent*) { ApplyLook(); }

// ---- VXTextfield ----------------------------------------------------------

const char* VXTextfield::kNotificationName =
    "MyTextFieldControlDidBecomeFirstResponderNotification";

VXTextfield::VXTextfield(QWidget* parent) : QLineEdit(parent) {}

void VXTextfield::focusInEvent(QFocusEvent* e)
{
    QLineEdit::focusInEvent(e);
    const QString name = QString::fromLatin1(kNotificationName);
    // The delegate is held by QPointer, so one that was destroyed reads as null and is skipped.
    if (m_delegate) {
        // A delegate without the method is simply not called.
        QMetaObject::invokeMethod(m_delegate, "controlDidBecomeFirstResponder",
                                  Qt::DirectConnection, Q_ARG(QString, name),
                                  Q_ARG(QObject*, this));
    }
    emit notificationPosted(name, this);
    NotificationCenter::defaultCenter().post(name, this);
}

NotificationCenter& NotificationCenter::defaultCenter()
{
    // Built on the first call and kept until the process exits, so connections and posts share one
    // object.
    static NotificationCenter center;
    return center;
}

// ---- VXCustomTextFieldFromatter --------------------------------------------

bool VXCustomTextFieldFromatter::isPartialStringValid(const QString& proposed) const
{
    return m_maxLength < 0 || proposed.size() <= m_maxLength;
}

QValidator::State VXCustomTextFieldFromatter::validate(QString& input, int&) const
{
    // Invalid makes a QLineEdit refuse the edit outright. Intermediate is not needed, because any
    // text within the limit, the empty one included, is already complete.
    return isPartialStringValid(input) ? Acceptable : Invalid;
}

} // namespace vx::foundation
