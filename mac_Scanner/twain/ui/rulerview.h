// The preview's rulers and the scroll view that holds the preview with them.
// VXMRulerView marks the visible part of the scan area in inches,
// millimetres or pixels at a resolution (previewgeometry.h has the marks);
// PreviewScrollView places the horizontal ruler above the preview and the
// vertical one beside it. The preview itself is never mirrored (a scan is
// not): the scroll view stays left-to-right, and for Arabic the rulers
// measure from the right and the vertical ruler moves to the right side.
#pragma once

#include "mac_Scanner/twain/ui/previewgeometry.h"

#include <QPointer>
#include <QScrollArea>
#include <QSizeF>
#include <QWidget>

namespace vx::twain {

class VXQD7176_PreviewContent;

class VXMRulerView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRuleThickness = 25;

    explicit VXMRulerView(Qt::Orientation orientation, QWidget* parent = nullptr);

    Qt::Orientation orientation() const { return m_orientation; }
    // The whole scan area's width and height in inches (8.5 x 11.69, or
    // 11.69 x 17 for a device that scans A3); nothing is drawn while either is 0.
    QSizeF realsize() const { return m_realsize; }
    void setRealsize(const QSizeF& size);
    // "inch...", "millimeter..." or "pixel300..." (case-insensitive prefixes).
    QString measurementUnits() const { return m_units; }
    void setMeasurementUnits(const QString& name);
    // Mirrored for a first language beginning with "ar" (the default comes
    // from the preferred languages).
    bool arabic() const { return m_arabic; }
    void setArabic(bool on);

    void setClient(VXQD7176_PreviewContent* document, QScrollArea* scrollView);
    // What the marks are computed from now.
    RulerInput rulerInput() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Qt::Orientation m_orientation;
    QSizeF m_realsize;
    QString m_units = QStringLiteral("inch");
    bool m_arabic = false;
    QPointer<VXQD7176_PreviewContent> m_document;
    QPointer<QScrollArea> m_scroll;
};

class PreviewScrollView : public QScrollArea
{
    Q_OBJECT
public:
    explicit PreviewScrollView(QWidget* parent = nullptr);

    VXQD7176_PreviewContent* preview() const { return m_preview; }
    VXMRulerView* horizontalRuler() const { return m_horizontal; }
    VXMRulerView* verticalRuler() const { return m_vertical; }
    // Arabic rulers (the default comes from the preferred languages).
    bool arabic() const { return m_arabic; }
    void setArabic(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void PlaceRulers();

    VXQD7176_PreviewContent* m_preview;
    VXMRulerView* m_horizontal;
    VXMRulerView* m_vertical;
    QWidget* m_corner;
    bool m_arabic = false;
};

} // namespace vx::twain
