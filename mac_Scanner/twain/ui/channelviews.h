// The image-adjustment panels' small drawing views: the tone curves, the
// histogram of one channel, and a gray swatch. They draw only the paths
// their owner hands them, in their own units with the origin at the
// bottom-left corner (y grows upward); an empty path counts as absent.
#pragma once

#include "mac_Scanner/twain/ui/channelrules.h"

#include <QPainterPath>
#include <QWidget>

#include <vector>

namespace vx::twain {

class ChannelPathsView : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int channel READ channel WRITE setChannel)
public:
    using QWidget::QWidget;

    // 0 master/gray, 1 red, 2 green, 3 blue.
    const QPainterPath& grayBezPath() const { return m_paths[0]; }
    const QPainterPath& redBezPath() const { return m_paths[1]; }
    const QPainterPath& greenBezPath() const { return m_paths[2]; }
    const QPainterPath& blueBezPath() const { return m_paths[3]; }
    void setGrayBezPath(const QPainterPath& p) { SetPath(0, p); }
    void setRedBezPath(const QPainterPath& p) { SetPath(1, p); }
    void setGreenBezPath(const QPainterPath& p) { SetPath(2, p); }
    void setBlueBezPath(const QPainterPath& p) { SetPath(3, p); }
    int channel() const { return m_channel; }
    void setChannel(int channel);

protected:
    // Strokes the frame and prepares the painter for the paths: y upward,
    // offset by half a unit so one-unit lines fall on whole pixels.
    void BeginPaint(QPainter* p) const;
    // The frame, then each stroke's path (an absent one is skipped).
    void PaintStrokes(const std::vector<ChannelStroke>& strokes);

private:
    void SetPath(int index, const QPainterPath& p);

    QPainterPath m_paths[4];
    int m_channel = 0;
};

class VXQD7176_ChannelCurveView : public ChannelPathsView
{
    Q_OBJECT
public:
    using ChannelPathsView::ChannelPathsView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VXQD7176_HistogramView : public ChannelPathsView
{
    Q_OBJECT
public:
    using ChannelPathsView::ChannelPathsView;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class VXQD7176_GrayIndicator : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vx::twain
