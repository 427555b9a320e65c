/*
 * Paints flat buttons whose colours follow a visual state from 1 to 4. Qt's mouse, enter, leave
 * and enable events are passed to m_machine, ApplyLook then refreshes the look, and paintEvent
 * draws the result. The action is posted through a zero timer, so clicked() reaches its listeners
 * after the event handler has returned. The concrete constructors call awakeFromNib themselves,
 * since ApplyLook is pure virtual in the base.
 */
#include "mac_Scanner/twain/ui/styledbuttons.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>
#include <QTimer>

namespace vx::twain {

QColor ToQColor(const Rgba& c) { return QColor(c.r, c.g, c.b, c.a); }

StyledButtonBase::StyledButtonBase(ButtonKind kind, QWidget* parent)
    : QAbstractButton(parent), m_machine(kind)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void StyledButtonBase::awakeFromNib()
{
    m_machine.handle(ButtonEvent::Loaded, isEnabled());
    ApplyLook();
}

void StyledButtonBase::setButtonState(unsigned state)
{
    if (m_machine.setButtonState(state))
        ApplyLook();
}

void StyledButtonBase::refresh() { ApplyLook(); }

void StyledButtonBase::setTitle(const QString& title)
{
    setText(title);
    setAccessibleName(title);
    // The colour lasts until the state's own title colour is applied again, by ApplyLook in
    // MyButton or by paintEvent in VXQD7176_VXMButton.
    m_titleColour = colorWithRGB(m_colours.title[0]);
    update();
}

void StyledButtonBase::setFontColor(const QColor& colour)
{
    const QColor c = colour.isValid() ? colour : QColor(Qt::black);
    if (text().isEmpty() || c == m_titleColour)
        return;
    m_titleColour = c;
    update();
}

void StyledButtonBase::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange) {
        m_machine.setEnabled(isEnabled());
        ApplyLook();
    }
}

void StyledButtonBase::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_machine.handle(ButtonEvent::MouseEntered, isEnabled());
    ApplyLook();
}

void StyledButtonBase::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_machine.handle(ButtonEvent::MouseExited, isEnabled());
    ApplyLook();
}

void StyledButtonBase::mousePressEvent(QMouseEvent* event)
{
    // No standard tracking: the state follows the press, the action the release.
    event->accept();
    // The base handler is not called, so isDown() stays false and Qt sends no click of its own on
    // release.
    m_machine.handle(ButtonEvent::MouseDown, isEnabled());
    ApplyLook();
}

void StyledButtonBase::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
    const bool fire = m_machine.handle(ButtonEvent::MouseUp, isEnabled());
    ApplyLook();
    // The button is the timer's context object: if it is destroyed before the timer runs, nothing
    // is sent. Emitting directly does not toggle a checkable button as click() would.
    if (fire)
        QTimer::singleShot(0, this, [this] { emit clicked(isChecked()); });
}

void StyledButtonBase::keyPressEvent(QKeyEvent* event)
{
    // Keyboard users press it with Space or Enter, as any button.
    if (isEnabled() && (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
                        event->key() == Qt::Key_Enter)) {
        event->accept();
        QTimer::singleShot(0, this, [this] { emit clicked(isChecked()); });
        // Space must not reach the base class, which would press the button and click a second
        // time when the key is released.
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

VXQD7176_VXMButton::VXQD7176_VXMButton(QWidget* parent)
    : StyledButtonBase(ButtonKind::VXMButton, parent)
{
    awakeFromNib();
}

void VXQD7176_VXMButton::setImage(unsigned state, const QPixmap& image)
{
    if (state >= 1 && state <= 4)
        m_images[state - 1] = image;
}

QPixmap VXQD7176_VXMButton::image(unsigned state) const
{
    if (state < 1 || state > 4)
        return {};
    // With only the normal image set, state 3 returns m_images[0]; with that missing too, the
    // result is a null pixmap.
    return m_images[state - 1].isNull() ? m_images[0] : m_images[state - 1];
}

void VXQD7176_VXMButton::setImagePosition(ImagePosition position)
{
    m_position = position;
    update();
}

QSize VXQD7176_VXMButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    const QSize img = m_images[0].isNull() ? QSize() : m_images[0].deviceIndependentSize().toSize();
    // A 50x17 title beside a 16x16 image gives 90x29. The normal image alone is measured, so the
    // hint does not change with the state.
    return QSize(text.width() + img.width() + 24, std::max(text.height(), img.height()) + 12);
}

// Colours are read in paintEvent, so backgroundColor() and titleColor() follow a new state once
// the button has been painted.
void VXQD7176_VXMButton::ApplyLook() { update(); }

void VXQD7176_VXMButton::paintEvent(QPaintEvent*)
{
    const unsigned state = m_machine.state();
    if (state < 1 || state > 4)
        return;
    m_titleColour = ToQColor(m_colours.titleOf(state));
    m_background = ToQColor(m_colours.backgroundOf(state));
    const QPixmap img = image(state);

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = buttonCornerRadius(ButtonKind::VXMButton, width(), height());
    QPainterPath background;
    background.addRoundedRect(r, radius, radius);
    p.fillPath(background, m_background);

    const QSizeF is = img.isNull() ? QSizeF() : img.deviceIndependentSize();
    const QSizeF ts = QFontMetricsF(font()).size(Qt::TextSingleLine, text());
    const ButtonLayout l =
        layoutButton(m_position, r.width(), r.height(), !img.isNull(), is.width(), is.height(),
                     !text().isEmpty(), ts.width(), ts.height());
    if (l.drawImage)
        p.drawPixmap(QPointF(l.image.x, l.image.y), img);
    if (l.drawTitle) {
        p.setPen(m_titleColour);
        p.drawText(QRectF(QPointF(l.title.x, l.title.y), ts), Qt::AlignCenter, text());
    }
    // Drawn last to lie on top. The 1.5 wide pen is centred 1 inside the edge, so it reaches to
    // 0.25 from the edge and is not cut off.
    if (hasFocus()) {
        p.setPen(QPen(palette().highlight().color(), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), radius, radius);
    }
}

MyButton::MyButton(QWidget* parent) : StyledButtonBase(ButtonKind::MyButton, parent)
{
    awakeFromNib(); // the layer look has no border
}

double MyButton::cornerRadius() const
{
    return buttonCornerRadius(ButtonKind::MyButton, width(), height());
}

QSize MyButton::sizeHint() const
{
    const QSize text = fontMetrics().size(Qt::TextSingleLine, this->text());
    return QSize(text.width() + 24, text.height() + 12);
}

// Colours are copied here and paintEvent reuses them, so a colour set through a property shows
// after refresh() or the next state event.
void MyButton::ApplyLook()
{
    const unsigned state = m_machine.state();
    if (state < 1 || state > 4)
        return;
    m_titleColour = ToQColor(m_colours.titleOf(state));
    m_background = ToQColor(m_colours.backgroundOf(state));
    update();
}

void MyButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double radius = cornerRadius();
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), radius, radius);
    p.fillPath(background, m_background);
    p.setPen(m_titleColour);
    p.drawText(rect(), Qt::AlignCenter, text());
}

void MyComboBoxCell::paintEvent(QPaintEvent*)
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect title =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // QRect::right() is the last column inside, so 1 is added to get the edge: a field at 3 that
    // is 80 wide has right() 82 and ends at 83.
    const ComboFill f = comboCellFill(0, 0, width(), height(), title.right() + 1);
    QPainter p(this);
    p.fillRect(QRectF(f.x, f.y, f.w, f.h), Qt::yellow);
}

} // namespace vx::twain
