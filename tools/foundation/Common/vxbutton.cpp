/*
 * Draws flat buttons without the platform style and turns mouse and key events into colour changes
 * and clicks. Each button holds its current background, border and title colours as members; the
 * state setters and mouse methods write them, and paintEvent hands them to one shared painting
 * routine. VXButton bypasses Qt's mouse handling and emits clicked() itself, while VXBaseBtn lets
 * QPushButton track the press and send the click. Both refuse input through a flag of their own.
 * After a form is set up, awakeFromNib has to run to pad the title and load the first state's
 * colours.
 */
#include "tools/foundation/Common/vxbutton.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::foundation {

namespace {

// A function-local static is built on first use, so a source can be set at any point of program
// start. An empty function means none is set.
std::function<QString()>& LanguageSource()
{
    static std::function<QString()> source;
    return source;
}

// Slots of VXButton's m_colors, three per state. The order must match the array, whose size of 9
// is fixed in the header.
enum ColourIndex
{
    kTextOn,
    kBorderOn,
    kBgOn,
    kTextOff,
    kBorderOff,
    kBgOff,
    kTextMixed,
    kBorderMixed,
    kBgMixed
};

// kBgMixed has no case of its own and takes the transparent default, so a mixed button shows what
// lies behind it.
QColor DefaultStateColour(int index)
{
    static const QColor red = ColorFromHex(QStringLiteral("0xD2212B"));
    static const QColor orange = QColor(255, 149, 0); // the system orange
    switch (index) {
    case kTextOn:
        return Qt::white;
    case kBorderOn:
    case kBgOn:
    case kTextOff:
    case kBorderOff:
        return red;
    case kBgOff:
        return ColorFromHex(QStringLiteral("0xFFFFFF"));
    case kTextMixed:
    case kBorderMixed:
        return orange;
    default:
        return Qt::transparent;
    }
}

// Paints background, border, then icon and title, all at the given alpha. An invalid background or
// border colour is left out; an invalid title colour falls back to the palette's.
void PaintFlat(QWidget* w, const QColor& bg, const QColor& border, const QColor& title,
               double borderWidth, double radius, double alpha)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(alpha);
    // A pen is centred on its path, so half its width would fall outside the widget. With width
    // 1.0 the path runs at 0.5 and the stroke fills exactly the outermost pixels.
    const QRectF r = QRectF(w->rect()).adjusted(borderWidth / 2, borderWidth / 2, -borderWidth / 2,
                                                -borderWidth / 2);
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    if (bg.isValid())
        p.fillPath(path, bg);
    if (border.isValid() && borderWidth > 0) {
        p.setPen(QPen(border, borderWidth));
        p.drawPath(path);
    }
    // Only buttons have a title and icon; another widget gets just the background and border.
    if (auto* b = qobject_cast<QAbstractButton*>(w)) {
        p.setPen(title.isValid() ? title : w->palette().color(QPalette::ButtonText));
        p.setFont(b->font());
        const QString text = b->text();
        if (!b->icon().isNull()) {
            const QSize is = b->iconSize();
            const int tw = p.fontMetrics().horizontalAdvance(text);
            // Icon, a gap of 4 and text are centred as one block: with a width of 140, an icon of
            // 16 and a text of 40, x is (140 - 16 - 4 - 40) / 2 = 40 and the text starts at 60.
            const int x = (w->width() - is.width() - 4 - tw) / 2;
            b->icon().paint(&p, QRect(QPoint(x, (w->height() - is.height()) / 2), is));
            p.drawText(QRect(x + is.width() + 4, 0, tw + 1, w->height()),
                       Qt::AlignVCenter | Qt::AlignLeft, text);
        } else {
            p.drawText(w->rect(), Qt::AlignCenter, text);
        }
    }
}

void SetAccessibleTitle(QWidget* w, const QString& title) { w->setAccessibleName(title.trimmed()); }

} // namespace

QColor FocusRingColour() { return ColorFromHex(QStringLiteral("0x1A5FB4")); }

void PaintFocusRing(QWidget* w, double radius)
{
    if (!w->hasFocus())
        return;
    // A painter of its own draws at full opacity, so the ring of a faded button is not faded with
    // it.
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FocusRingColour(), 2.0));
    p.setBrush(Qt::NoBrush);
    // The inset of 1 is half the pen width of 2, which keeps the whole ring inside the widget.
    p.drawRoundedRect(QRectF(w->rect()).adjusted(1, 1, -1, -1), radius, radius);
}

bool IsPressKey(int key)
{
    return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter ||
           key == Qt::Key_Select;
}

QString PaddedTitle(const QString& title, const QString& language, bool hasImage)
{
    // The image case comes first, so here two blanks are added even to a title that already ends
    // in two.
    if (hasImage)
        return title + QStringLiteral("  ");
    // Lets a padded title be set again without growing.
    if (title.endsWith(QStringLiteral("  ")))
        return title;
    // Compares prefixes, so "zh-Hans" and "ko-KR" count as well.
    const bool wide = language.startsWith(QLatin1String("zh")) ||
                      language.startsWith(QLatin1String("ja")) ||
                      language.startsWith(QLatin1String("ko"));
    return title + QString(wide ? 6 : 4, QLatin1Char(' '));
}

// Passing nullptr brings back the application's language. A source that captures an object must be
// replaced before that object dies.
void SetButtonLanguageSource(std::function<QString()> source)
{
    LanguageSource() = std::move(source);
}

QString ButtonLanguage()
{
    if (LanguageSource())
        return LanguageSource()();
    return VXApp::shared()->appLanguage();
}

// ---- VXButton -------------------------------------------------------------

VXButton::VXButton(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
}

VXButton::VXButton(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    SetAccessibleTitle(this, title);
}

// Moves what the form set on the Qt button into this class: checked becomes state 1, and disabled
// becomes the own flag while Qt's flag is switched back on. A button with a blank title only gets
// its border.
void VXButton::awakeFromNib()
{
    m_isBorder = true;
    if (text().trimmed().isEmpty())
        return;
    const qint64 inherited = isChecked() ? 1 : 0;
    // Must be read before setEnabled(true) below, which overwrites it.
    const bool wasEnabled = QPushButton::isEnabled();
    setTitle(text());
    setState(inherited);
    setEnabled(true);
    setIdEnabled(wasEnabled);
}

// Fills an invalid slot with its default on first read. Setting an invalid colour therefore brings
// the default back.
QColor VXButton::StateColour(int index)
{
    if (!m_colors[index].isValid())
        m_colors[index] = DefaultStateColour(index);
    return m_colors[index];
}

QColor VXButton::textOnColor() { return StateColour(kTextOn); }
QColor VXButton::borderOnColor() { return StateColour(kBorderOn); }
QColor VXButton::onBlackColor() { return StateColour(kBgOn); }
QColor VXButton::textOffColor() { return StateColour(kTextOff); }
QColor VXButton::borderOffColor() { return StateColour(kBorderOff); }
QColor VXButton::offBlackColor() { return StateColour(kBgOff); }
QColor VXButton::textMixedColor() { return StateColour(kTextMixed); }
QColor VXButton::borderMixedColor() { return StateColour(kBorderMixed); }
QColor VXButton::mixedBlackColor() { return StateColour(kBgMixed); }

// A setter only stores the colour and schedules a paint; ApplyStateColours carries it into the
// drawn colours. While the mouse is inside, that step takes over the title colour alone.
#define VX_STATE_SETTER(name, index)                                                               \
    void VXButton::name(const QColor& c)                                                           \
    {                                                                                              \
        m_colors[index] = c;                                                                       \
        update();                                                                                  \
    }
VX_STATE_SETTER(setTextOnColor, kTextOn)
VX_STATE_SETTER(setBorderOnColor, kBorderOn)
VX_STATE_SETTER(setOnBlackColor, kBgOn)
VX_STATE_SETTER(setTextOffColor, kTextOff)
VX_STATE_SETTER(setBorderOffColor, kBorderOff)
VX_STATE_SETTER(setOffBlackColor, kBgOff)
VX_STATE_SETTER(setTextMixedColor, kTextMixed)
VX_STATE_SETTER(setBorderMixedColor, kBorderMixed)
VX_STATE_SETTER(setMixedBlackColor, kBgMixed)
#undef VX_STATE_SETTER

double VXButton::borderWidth()
{
    // With a border, a width of 0 counts as unset and the replacement is stored, so a bordered
    // button cannot have width 0.
    if (m_isBorder && m_borderWidth == 0)
        m_borderWidth = 1.0;
    return m_borderWidth;
}

double VXButton::cornerRadius()
{
    if (m_isBorder && m_cornerRadius == 0)
        m_cornerRadius = 6.0;
    return m_cornerRadius;
}

// Qt's flag is only ever switched on here. Switching it off would stop the mouse events that the
// own flag is meant to handle.
void VXButton::setEnabled(bool enabled)
{
    if (enabled)
        QPushButton::setEnabled(true);
    setIdEnabled(enabled);
}

void VXButton::setIdEnabled(bool enabled)
{
    m_idEnabled = enabled;
    if (!m_isEnter) {
        m_alpha = enabled ? 1.0 : 0.3;
        update();
    }
}

// Keeps the previous colour when the new one is invalid, so callers can pass an unset mouse colour
// without checking it.
void VXButton::SetTitleColour(const QColor& c)
{
    if (c.isValid() && !text().isEmpty())
        m_title = c;
}

void VXButton::setState(qint64 state)
{
    m_state = state;
    // Only schedules the paint, so the colours chosen below are in place when it runs.
    update();
    switch (state) {
    case 1:
        m_bg = onBlackColor();
        SetTitleColour(textOnColor());
        m_border = borderOnColor();
        m_stateString = QStringLiteral("On");
        break;
    case 0:
        m_bg = offBlackColor();
        SetTitleColour(textOffColor());
        m_border = borderOffColor();
        m_stateString = QStringLiteral("Off");
        break;
    case -1:
        m_bg = mixedBlackColor();
        SetTitleColour(textMixedColor());
        m_border = borderMixedColor();
        m_stateString = QStringLiteral("Mixed");
        break;
    // Another value stays in m_state but leaves the colours and the state string alone: after 1
    // and then 5, state() still answers 1.
    default:
        break;
    }
}

// Before the first setState the string is empty, which answers 0.
qint64 VXButton::state() const
{
    if (m_stateString == QLatin1String("On"))
        return 1;
    if (m_stateString == QLatin1String("Mixed"))
        return -1;
    return 0;
}

// Brings the drawn colours in line with m_state, at each paint and each new title. Values other
// than 1, 0 and -1 change nothing.
void VXButton::ApplyStateColours()
{
    // While the mouse is inside, background and border are left alone, or the next paint would
    // wipe out the hover and press colours.
    if (m_isEnter) {
        if (m_state == 1)
            SetTitleColour(textOnColor());
        else if (m_state == 0)
            SetTitleColour(textOffColor());
        else if (m_state == -1)
            SetTitleColour(textMixedColor());
        return;
    }
    if (m_state == 1) {
        m_bg = onBlackColor();
        SetTitleColour(textOnColor());
        m_border = borderOnColor();
    } else if (m_state == 0) {
        m_bg = offBlackColor();
        SetTitleColour(textOffColor());
        m_border = borderOffColor();
    } else if (m_state == -1) {
        m_bg = mixedBlackColor();
        SetTitleColour(textMixedColor());
        m_border = borderMixedColor();
    }
}

// The padding depends on the icon, so set the icon first. The language is asked for on each call;
// a title already shown is not padded anew when the language changes.
void VXButton::setTitle(const QString& title)
{
    SetAccessibleTitle(this, title);
    QPushButton::setText(PaddedTitle(title, ButtonLanguage(), !icon().isNull()));
    ApplyStateColours();
    if (!m_isEnter)
        update();
}

bool VXButton::sendAction()
{
    if (!m_idEnabled)
        return false;
    // Emits the signal directly and not through click(), so the checked state is passed on but not
    // toggled.
    emit clicked(isChecked());
    return true;
}

void VXButton::mouseEnteredAction()
{
    if (!m_idEnabled)
        return;
    if (hoverColor.isValid())
        m_bg = hoverColor;
    if (hoverBorderColor.isValid())
        m_border = hoverBorderColor;
    // With a default border colour but no default background, the title takes the colour of the
    // border, here and in the other mouse methods.
    if (defaultBorderColor.isValid() && !defaultColor.isValid())
        SetTitleColour(hoverBorderColor);
    m_isEnter = true;
    update();
}

void VXButton::mouseDownAction()
{
    if (!m_idEnabled)
        return;
    if (pressColor.isValid())
        m_bg = pressColor;
    if (pressBorderColor.isValid())
        m_border = pressBorderColor;
    if (defaultBorderColor.isValid() && !defaultColor.isValid())
        SetTitleColour(pressBorderColor);
    update();
}

void VXButton::mouseUpAction()
{
    if (!m_idEnabled)
        return;
    if (defaultColor.isValid())
        m_bg = defaultColor;
    if (defaultBorderColor.isValid()) {
        m_border = defaultBorderColor;
        if (!defaultColor.isValid())
            SetTitleColour(defaultBorderColor);
    }
    update();
    // The action goes last, so slots find the button in its released colours. Without a preceding
    // enter there is no action.
    if (m_isEnter)
        sendAction();
}

void VXButton::mouseExitedAction()
{
    if (!m_idEnabled)
        return;
    if (defaultColor.isValid())
        m_bg = defaultColor;
    if (defaultBorderColor.isValid()) {
        m_border = defaultBorderColor;
        if (!defaultColor.isValid()) {
            SetTitleColour(defaultBorderColor);
            update();
        }
    }
    // From here on a release sends nothing until the mouse enters again.
    m_isEnter = false;
}

void VXButton::paintEvent(QPaintEvent*)
{
    // Must come before painting: it picks up state colours changed since the last paint, and
    // outside a hover it replaces what the mouse methods left in background and border.
    ApplyStateColours();
    PaintFlat(this, m_bg, m_border, m_title, borderWidth(), cornerRadius(), m_alpha);
    PaintFocusRing(this, cornerRadius());
}

// Handles the press keys here because QPushButton does not know the own enabled flag.
void VXButton::keyPressEvent(QKeyEvent* e)
{
    if (!IsPressKey(e->key())) {
        QPushButton::keyPressEvent(e);
        return;
    }
    // Accepted even when nothing is sent, so that Return does not travel on to a parent dialog. A
    // held key acts once.
    e->accept();
    if (!e->isAutoRepeat())
        sendAction(); // refused while the own enabled flag is off
}

void VXButton::keyReleaseEvent(QKeyEvent* e)
{
    if (IsPressKey(e->key()))
        e->accept(); // the press acted already
    else
        QPushButton::keyReleaseEvent(e);
}

void VXButton::enterEvent(QEnterEvent*) { mouseEnteredAction(); }

void VXButton::leaveEvent(QEvent*) { mouseExitedAction(); }

// QPushButton does not get the press or the release, so Qt sends no click of its own beside
// sendAction's.
void VXButton::mousePressEvent(QMouseEvent* e)
{
    e->accept();
    mouseDownAction();
}

void VXButton::mouseReleaseEvent(QMouseEvent* e)
{
    // Qt delivers the release to the widget that took the press, wherever the mouse is by then,
    // hence the position test.
    e->accept();
    // A release outside the button sends nothing.
    m_isEnter = m_isEnter && rect().contains(e->position().toPoint());
    mouseUpAction();
}

// ---- VXBaseBtn ------------------------------------------------------------

VXBaseBtn::VXBaseBtn(QWidget* parent) : QPushButton(parent)
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
}

VXBaseBtn::VXBaseBtn(const QString& title, QWidget* parent) : QPushButton(title, parent)
{
    setFlat(true);
    setFocusPolicy(Qt::StrongFocus);
    SetAccessibleTitle(this, title);
}

// The order matters: vx_customConfig fills the colour models that setVXBtnState then reads. State
// 1 has no colours of its own and shows the normal ones. A button with a blank title is left
// unconfigured.
void VXBaseBtn::awakeFromNib()
{
    if (text().trimmed().isEmpty())
        return;
    setTitle(text());
    QPushButton::setEnabled(true);
    vx_customConfig();
    setVXBtnState(1);
}

// An override that wants this border width and radius has to call this one.
void VXBaseBtn::vx_customConfig()
{
    m_layerBorderWidth = 1.0;
    m_layerCornerRadius = 4.0;
}

// Type 1 is the title, 2 the border and 3 the background. Another type gives a model of invalid
// colours.
VXBaseBtnColorModel VXBaseBtn::colorSetBy(int type) const
{
    switch (type) {
    case 1:
        return m_title;
    case 2:
        return m_border;
    case 3:
        return m_bg;
    default:
        return {};
    }
}

// States 3, 4 and 5 have their own colours; all others, 0, 1 and 2 among them, use normal.
QColor VXBaseBtn::colorByState(quint64 state, int type) const
{
    const VXBaseBtnColorModel m = colorSetBy(type);
    switch (state) {
    case 3:
        return m.hover;
    case 4:
        return m.pressed;
    case 5:
        return m.disable;
    default:
        return m.normal;
    }
}

QString VXBaseBtn::titleByState(quint64 state)
{
    switch (state) {
    case 2:
        return QStringLiteral("Normal");
    case 3:
        return QStringLiteral("MouseEnter");
    case 4:
        return QStringLiteral("Pressed");
    case 5:
        return QStringLiteral("Disable");
    default:
        return QString::fromUtf8("初始化");
    }
}

void VXBaseBtn::vx_setTitleColor(const QColor& c)
{
    if (c.isValid() && !text().trimmed().isEmpty())
        m_titleColor = c;
}

// An invalid title colour keeps the old one, but an invalid border or background is taken over and
// then not drawn. The disable flag and the alpha are not touched; setDisable sets those.
void VXBaseBtn::setVXBtnState(quint64 state)
{
    m_state = state;
    vx_setTitleColor(colorByState(state, 1));
    m_layerBorder = colorByState(state, 2);
    m_layerBg = colorByState(state, 3);
    update();
}

void VXBaseBtn::setTitle(const QString& title)
{
    SetAccessibleTitle(this, title);
    QPushButton::setText(PaddedTitle(title, ButtonLanguage(), !icon().isNull()));
    vx_setTitleColor(colorByState(m_state, 1));
}

void VXBaseBtn::setDisable(bool disable)
{
    m_alpha = disable ? 0.4 : 1.0;
    m_disable = disable;
    // Enabling a button that is hovered or pressed must not reset its look. From state 5 it goes
    // to 2.
    if (!disable && (m_state == 3 || m_state == 4))
        return;
    setVXBtnState(disable ? 5 : 2);
}

void VXBaseBtn::mouseEnteredAction()
{
    if (!m_disable)
        setVXBtnState(3);
}

void VXBaseBtn::mouseExitedAction()
{
    if (!m_disable)
        setVXBtnState(2);
}

// The answer tells mousePressEvent whether Qt may see the press.
bool VXBaseBtn::mouseDownAction()
{
    if (m_disable)
        return false;
    setVXBtnState(4);
    return true;
}

// Goes to 2 and not back to hover, even with the mouse still inside; the next enter brings 3.
void VXBaseBtn::mouseUpAction()
{
    if (!m_disable)
        setVXBtnState(2);
}

void VXBaseBtn::paintEvent(QPaintEvent*)
{
    PaintFlat(this, m_layerBg, m_layerBorder, m_titleColor, m_layerBorderWidth, m_layerCornerRadius,
              m_alpha);
    PaintFocusRing(this, m_layerCornerRadius);
}

void VXBaseBtn::keyPressEvent(QKeyEvent* e)
{
    if (!IsPressKey(e->key())) {
        QPushButton::keyPressEvent(e);
        return;
    }
    e->accept();
    // click() asks only Qt's own enabled flag, which awakeFromNib switched on, so m_disable must
    // be tested here.
    if (!e->isAutoRepeat() && !m_disable) // a disabled button never acts
        click();
}

void VXBaseBtn::keyReleaseEvent(QKeyEvent* e)
{
    if (IsPressKey(e->key()))
        e->accept();
    else
        QPushButton::keyReleaseEvent(e);
}

void VXBaseBtn::enterEvent(QEnterEvent* e)
{
    QPushButton::enterEvent(e);
    mouseEnteredAction();
}

void VXBaseBtn::leaveEvent(QEvent* e)
{
    QPushButton::leaveEvent(e);
    mouseExitedAction();
}

void VXBaseBtn::mousePressEvent(QMouseEvent* e)
{
    if (!mouseDownAction()) {
        e->accept(); // a disabled button never acts
        return;
    }
    // QPushButton has to see the press, or it would not count the release as a click.
    QPushButton::mousePressEvent(e);
}

void VXBaseBtn::mouseReleaseEvent(QMouseEvent* e)
{
    if (m_disable) {
        e->accept();
        return;
    }
    QPushButton::mouseReleaseEvent(e);
    // The inherited handling has sent the action (when released inside).
    setVXBtnState(2);
}

// Call the base first for the border width and radius.
void VXDefaultStyleBtn::vx_customConfig()
{
    VXBaseBtn::vx_customConfig();
    const QColor white = ColorFromHex(QStringLiteral("0xFFFFFF"));
    // Normal, hover, pressed and disable in this order. Disabled has the same red as normal; only
    // the alpha of 0.4 sets it apart.
    m_title = {white, white, white, white};
    const VXBaseBtnColorModel red = {
        ColorFromHex(QStringLiteral("0xD2212B")), ColorFromHex(QStringLiteral("0xFF5862")),
        ColorFromHex(QStringLiteral("0xAE1B23")), ColorFromHex(QStringLiteral("0xD2212B"))};
    m_border = red;
    m_bg = red;
}

} // namespace vx::foundation
