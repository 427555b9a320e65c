// The status window's own controls: the toner bar and the button (hand
// cursor on hover, right-to-left layout for Arabic and Hebrew).
#pragma once

#include <QColor>
#include <QPushButton>
#include <QWidget>

namespace vx::statusmonitor {

// One toner bar: a rounded track with the filled part from the leading edge.
class VXProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit VXProgressView(QWidget* parent = nullptr);
    // Stores min(value, 100).
    void setProgress(unsigned value);
    unsigned progress() const { return m_progress; }
    void setTintColor(const QColor& color);
    QColor tintColor() const { return m_tint; }
    // The track's colour, 0xEAEEF4 unless set.
    QColor backgroundColor() const { return m_background; }
    void setBackgroundColor(const QColor& color);
    // The filled part's rectangle (x 0, width = width × progress / 100).
    QRect progressRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    unsigned m_progress = 0;
    QColor m_tint;
    QColor m_background;
};

class VXButton : public QPushButton
{
    Q_OBJECT
public:
    explicit VXButton(QWidget* parent = nullptr);
    // The loading step: layout direction from the interface language.
    void awakeFromNib(const QString& language);
};

// Arabic and Hebrew lay out right to left.
bool RightToLeftLanguage(const QString& language);

} // namespace vx::statusmonitor
