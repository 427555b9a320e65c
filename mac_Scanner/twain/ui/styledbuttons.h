// The scan window's flat styled buttons. Each keeps a background colour, a
// title colour and (VXQD7176_VXMButton only) an image for each of four
// visual states (1 normal, 2 hover, 3 pressed, 4 disabled), follows the
// mouse itself and sends clicked() on mouse-up, on the next pass of the
// event loop. Colours are values as colorWithRGB reads them (buttonstyle.h).
// MyButton and MyComboBoxCell are there for the forms; nothing makes them.
#pragma once

#include "mac_Scanner/twain/ui/buttonstyle.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPixmap>

namespace vx::twain {

QColor ToQColor(const Rgba& c);

class StyledButtonBase : public QAbstractButton
{
    Q_OBJECT
    Q_PROPERTY(bool hover READ hover WRITE setHover)
    Q_PROPERTY(qlonglong bg_normal READ bgNormal WRITE setBgNormal)
    Q_PROPERTY(qlonglong bg_hover READ bgHover WRITE setBgHover)
    Q_PROPERTY(qlonglong bg_press READ bgPress WRITE setBgPress)
    Q_PROPERTY(qlonglong bg_disable READ bgDisable WRITE setBgDisable)
    Q_PROPERTY(qlonglong tt_normal READ ttNormal WRITE setTtNormal)
    Q_PROPERTY(qlonglong tt_hover READ ttHover WRITE setTtHover)
    Q_PROPERTY(qlonglong tt_press READ ttPress WRITE setTtPress)
    Q_PROPERTY(qlonglong tt_disable READ ttDisable WRITE setTtDisable)

public:
    static QColor colorWithRGB(qint64 value) { return ToQColor(vx::twain::colorWithRGB(value)); }

    bool hover() const { return m_machine.hover(); }
    void setHover(bool on) { m_machine.setHover(on); }
#define VX_COLOUR_ACCESSORS(Get, Set, field, index)                                                \
    qlonglong Get() const { return m_colours.field[index]; }                                       \
    void Set(qlonglong v) { m_colours.field[index] = v; }
    VX_COLOUR_ACCESSORS(bgNormal, setBgNormal, background, 0)
    VX_COLOUR_ACCESSORS(bgHover, setBgHover, background, 1)
    VX_COLOUR_ACCESSORS(bgPress, setBgPress, background, 2)
    VX_COLOUR_ACCESSORS(bgDisable, setBgDisable, background, 3)
    VX_COLOUR_ACCESSORS(ttNormal, setTtNormal, title, 0)
    VX_COLOUR_ACCESSORS(ttHover, setTtHover, title, 1)
    VX_COLOUR_ACCESSORS(ttPress, setTtPress, title, 2)
    VX_COLOUR_ACCESSORS(ttDisable, setTtDisable, title, 3)
#undef VX_COLOUR_ACCESSORS

    unsigned buttonState() const { return m_machine.state(); }
    // A new state refreshes the look; the same state does nothing.
    void setButtonState(unsigned state);
    // Re-applies the look of the current state (after colours or images change).
    void refresh();
    // Sets the title, coloured with the normal title colour whatever the state.
    void setTitle(const QString& title);
    // Colours the title (invalid: black); nothing for an empty title or an
    // unchanged colour.
    void setFontColor(const QColor& colour);

    QColor backgroundColor() const { return m_background; }
    QColor titleColor() const { return m_titleColour; }

protected:
    StyledButtonBase(ButtonKind kind, QWidget* parent);
    // What loading from a form does: state 1 when enabled, else 4.
    void awakeFromNib();
    virtual void ApplyLook() = 0;

    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    ButtonStateMachine m_machine;
    ButtonColours m_colours;
    QColor m_background, m_titleColour;
};

class VXQD7176_VXMButton : public StyledButtonBase
{
    Q_OBJECT
public:
    explicit VXQD7176_VXMButton(QWidget* parent = nullptr);

    // Images of the four states; a missing one falls back to the normal one.
    void setImage(unsigned state, const QPixmap& image);
    QPixmap image(unsigned state) const;
    ImagePosition imagePosition() const { return m_position; }
    void setImagePosition(ImagePosition position);
    // Whether a mouse-up may send the action: false after a mouse exit.
    bool enable_enable() const { return m_machine.enableEnable(); }

    QSize sizeHint() const override;

protected:
    void ApplyLook() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_images[4];
    ImagePosition m_position = ImagePosition::ImageLeft;
};

class MyButton : public StyledButtonBase
{
    Q_OBJECT
public:
    explicit MyButton(QWidget* parent = nullptr);
    double cornerRadius() const;
    QSize sizeHint() const override;

protected:
    void ApplyLook() override;
    void paintEvent(QPaintEvent* event) override;
};

// A combo box that draws almost nothing of its own.
class MyComboBoxCell : public QComboBox
{
    Q_OBJECT
public:
    using QComboBox::QComboBox;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vx::twain
