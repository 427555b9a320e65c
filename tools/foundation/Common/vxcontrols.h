// The other drawn controls of the wizard screens: the choice tile
// VXHoverView (a large option button with a radio mark, in radio pairs whose
// delegate is the screen), the rounded progress bar VXProgressView, the list
// frame VXListView, the text field VXTextfield that tells its delegate when
// it takes the focus, and the length-limiting VXCustomTextFieldFromatter.
// A tile takes the keyboard focus, draws a ring while it holds it, and Space
// chooses it as a click would; Return is left to the screen (its default
// button). Its accessible name is its text.
#pragma once

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QValidator>
#include <QWidget>

namespace vx::foundation {

// One row of the tools' lists: the chosen row on 0x69A2EE with white texts,
// the others on white with black texts. Fills the row and sets the
// painter's pen and font for its texts; the focus ring goes over the texts.
void PaintListRow(QPainter* painter, const QStyleOptionViewItem& option, bool chosen);
// The keyboard's current row, while the list has the focus.
void PaintListRowFocus(QPainter* painter, const QStyleOptionViewItem& option);

class VXHoverView;

class VXHoverViewDelegate
{
public:
    virtual ~VXHoverViewDelegate() = default;
    virtual void selectDone(VXHoverView* tile) = 0;
};

class VXHoverView : public QAbstractButton
{
    Q_OBJECT
public:
    explicit VXHoverView(QWidget* parent = nullptr);
    void awakeFromNib();

    // May be called from any thread: the redraw is queued to the tile's thread.
    void setIsSelect(bool select);
    bool isSelect() const { return m_isSelect; }
    bool isHover() const { return m_isHover; }
    void setIsHover(bool h) { m_isHover = h; }
    bool hover() const { return m_hover; }
    void setHover(bool h) { m_hover = h; }
    void setDelegate(VXHoverViewDelegate* d) { m_delegate = d; }
    VXHoverViewDelegate* delegate() const { return m_delegate; }
    void setRadioImage(QLabel* l) { m_radioImage = l; }
    QLabel* radioImage() const { return m_radioImage; }

    struct Borders
    {
        QColor outer, b, c;
    };
    // The border colours as drawing sets them now.
    Borders borders() const { return m_borders; }
    // The radio mark's image name for the current selection.
    QString radioImageName() const;

    void mouseEnteredAction();
    void mouseExitedAction();
    void mouseUpAction();

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void keyReleaseEvent(QKeyEvent*) override;

private:
    void UpdateColours();

    bool m_isSelect = false, m_isHover = false, m_hover = false;
    VXHoverViewDelegate* m_delegate = nullptr;
    QPointer<QLabel> m_radioImage;
    Borders m_borders;
};

class VXProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit VXProgressView(QWidget* parent = nullptr);
    void setProgress(quint64 progress); // cut to 100
    quint64 progress() const { return m_progress; }
    QColor color() const { return m_color; }
    void setColor(const QColor& c) { m_color = c; } // an existing bar keeps its colour
    // The bar: x 0, y 0, width x progress / 100, full height.
    QRect barRect() const;
    bool hasBar() const { return m_barColor.isValid(); }
    QColor barColor() const { return m_barColor; }
    void progressLayer(); // creates the bar on first use

protected:
    void paintEvent(QPaintEvent*) override;

private:
    quint64 m_progress = 0;
    QColor m_color;
    QColor m_barColor; // fixed when the bar is made
    double m_barRadius = 0;
};

class VXListView : public QWidget
{
    Q_OBJECT
public:
    explicit VXListView(QWidget* parent = nullptr);
    QPointer<QWidget> tableView, contentView, headerView, headerLineView, headerLineView2;
    // Applies the look to the outlets (what drawing does).
    void ApplyLook();

protected:
    void paintEvent(QPaintEvent*) override;
};

class VXTextfield : public QLineEdit
{
    Q_OBJECT
public:
    explicit VXTextfield(QWidget* parent = nullptr);
    // A QObject with a slot or invokable "controlDidBecomeFirstResponder(QString,QObject*)"
    // is called with the notification's name and the field.
    void setDelegate(QObject* d) { m_delegate = d; }

    static const char* kNotificationName; // "MyTextFieldControlDidBecomeFirstResponderNotification"

signals:
    void notificationPosted(const QString& name, QObject* object);

protected:
    void focusInEvent(QFocusEvent*) override;

private:
    QPointer<QObject> m_delegate;
};

// The default notification centre of the tools (process-wide, main thread).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter& defaultCenter();
    void post(const QString& name, QObject* object) { emit posted(name, object); }
signals:
    void posted(const QString& name, QObject* object);
};

// Refuses an edit whose result is longer than maximumLength UTF-16 units; a
// negative maximum imposes no limit. The text is never changed by it.
class VXCustomTextFieldFromatter : public QValidator
{
    Q_OBJECT
public:
    explicit VXCustomTextFieldFromatter(QObject* parent = nullptr) : QValidator(parent) {}
    void setMaximumLength(qint32 n) { m_maxLength = n; }
    qint32 maximumLength() const { return m_maxLength; }
    bool isPartialStringValid(const QString& proposed) const;
    State validate(QString& input, int& pos) const override;

private:
    qint32 m_maxLength = 2147483647;
};

} // namespace vx::foundation
