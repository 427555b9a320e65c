// The styled buttons of the wizard screens: flat rectangles drawn by the
// button itself, whose background, border and title colours follow a state
// and the mouse. VXButton is a three-state button (On 1, Off 0, Mixed -1)
// with optional mouse colours; VXBaseBtn keeps a five-value visual state and
// takes its colours from three colour models; VXDefaultStyleBtn is the red
// next-step button. Titles get blanks appended by the interface language.
//
// Both take the keyboard focus and draw a ring while they hold it; Space,
// Return and Enter press a focused button (a button that refuses to act by
// itself refuses the keys too). The accessible name is the title without
// its padding.
#pragma once

#include <QColor>
#include <QPushButton>

#include <functional>

namespace vx::foundation {

// The title with the blanks the styled buttons append: two with an image;
// else none when it already ends in two blanks, six for "zh", "ja" and "ko"
// interfaces and four for others.
QString PaddedTitle(const QString& title, const QString& language, bool hasImage);

// The focus ring a focused control draws inside its edge.
QColor FocusRingColour();
void PaintFocusRing(QWidget* w, double radius);

// Space, Return and Enter: the keys that press a focused button.
bool IsPressKey(int key);

// Where the buttons learn the interface language (VXApp's appLanguage by default).
void SetButtonLanguageSource(std::function<QString()> source);
QString ButtonLanguage();

class VXButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VXButton(QWidget* parent = nullptr);
    explicit VXButton(const QString& title, QWidget* parent = nullptr);

    // What loading from the interface file does; call after setupUi.
    virtual void awakeFromNib();

    bool isBorder() const { return m_isBorder; }
    void setIsBorder(bool b) { m_isBorder = b; }
    bool isEnter() const { return m_isEnter; }

    // Own enabled flag: a disabled VXButton still gets mouse events and
    // refuses to act by itself.
    void setEnabled(bool enabled);
    bool isEnabled() const { return m_idEnabled; }
    void setIdEnabled(bool enabled);
    bool idEnabled() const { return m_idEnabled; }

    void setState(qint64 state);
    qint64 state() const; // from stateString: On 1, Off 0, Mixed -1, else 0
    qint64 storedState() const { return m_state; }
    QString stateString() const { return m_stateString; }

    void setTitle(const QString& title);
    QString title() const { return text(); }

    double borderWidth();
    void setBorderWidth(double w) { m_borderWidth = w; }
    virtual double cornerRadius();
    void setCornerRadius(double r) { m_cornerRadius = r; }

    // State colours (created with their defaults on first read).
    QColor textOnColor();
    QColor borderOnColor();
    QColor onBlackColor();
    QColor textOffColor();
    QColor borderOffColor();
    QColor offBlackColor();
    QColor textMixedColor();
    QColor borderMixedColor();
    QColor mixedBlackColor();
    void setTextOnColor(const QColor& c);
    void setBorderOnColor(const QColor& c);
    void setOnBlackColor(const QColor& c);
    void setTextOffColor(const QColor& c);
    void setBorderOffColor(const QColor& c);
    void setOffBlackColor(const QColor& c);
    void setTextMixedColor(const QColor& c);
    void setBorderMixedColor(const QColor& c);
    void setMixedBlackColor(const QColor& c);

    // Mouse colours; an invalid colour means "no change".
    QColor defaultColor, pressColor, hoverColor;
    QColor defaultBorderColor, pressBorderColor, hoverBorderColor;

    // Sends clicked() unless the own enabled flag is off; answers whether it sent.
    bool sendAction();

    // What the button shows now (the layer's colours and the view's alpha).
    QColor layerBackground() const { return m_bg; }
    QColor layerBorder() const { return m_border; }
    QColor titleColor() const { return m_title; }
    double alphaValue() const { return m_alpha; }

    // Mouse moments, also driven by the real events.
    void mouseEnteredAction();
    void mouseExitedAction();
    void mouseDownAction();
    void mouseUpAction();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

    void ApplyStateColours(); // drawRect's step 4
    void SetTitleColour(const QColor& c);

    bool m_isEnter = false;
    bool m_isBorder = false;
    bool m_idEnabled = true;
    qint64 m_state = 0;
    QString m_stateString;
    double m_borderWidth = 0, m_cornerRadius = 0;
    QColor m_colors[9]; // text/border/background of On, Off, Mixed
    QColor m_bg, m_border, m_title;
    double m_alpha = 1.0;

private:
    QColor StateColour(int index);
};

// The colour models of VXBaseBtn.
struct VXBaseBtnColorModel
{
    QColor normal, hover, pressed, disable;
};

class VXBaseBtn : public QPushButton
{
    Q_OBJECT
public:
    explicit VXBaseBtn(QWidget* parent = nullptr);
    explicit VXBaseBtn(const QString& title, QWidget* parent = nullptr);

    void awakeFromNib();
    virtual void vx_customConfig();

    void setVXBtnState(quint64 state);
    quint64 VXBtnState() const { return m_state; }
    quint64 VXBtnStyle = 0;
    bool disable() const { return m_disable; }
    void setDisable(bool disable);

    QColor colorByState(quint64 state, int type) const;
    VXBaseBtnColorModel colorSetBy(int type) const;
    static QString titleByState(quint64 state);
    void vx_setTitleColor(const QColor& c);
    void setTitle(const QString& title);

    VXBaseBtnColorModel m_title, m_border, m_bg;
    double borderWidth = 0, cornerRadius = 0;

    QColor layerBackground() const { return m_layerBg; }
    QColor layerBorder() const { return m_layerBorder; }
    QColor titleColor() const { return m_titleColor; }
    double alphaValue() const { return m_alpha; }
    double layerBorderWidth() const { return m_layerBorderWidth; }
    double layerCornerRadius() const { return m_layerCornerRadius; }

    void mouseEnteredAction();
    void mouseExitedAction();
    bool mouseDownAction(); // false while disabled (the event is ignored)
    void mouseUpAction();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    bool m_disable = false;
    quint64 m_state = 0;
    QColor m_layerBg, m_layerBorder, m_titleColor;
    double m_alpha = 1.0, m_layerBorderWidth = 0, m_layerCornerRadius = 0;
};

class VXDefaultStyleBtn : public VXBaseBtn
{
    Q_OBJECT
public:
    using VXBaseBtn::VXBaseBtn;
    void vx_customConfig() override;
};

} // namespace vx::foundation
