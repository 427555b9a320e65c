// What the window tests share: the shipped string tables in one language
// (texts_testutil.h), and where a window's pixels are.
#pragma once

#include "mac_Scanner/twain/ui/texts_testutil.h"

#include <QImage>
#include <QWidget>

namespace vx::twain::testing {

// The grabbed window's pixel at the centre of a child widget, or at a point
// of the child.
inline QColor PixelOf(const QImage& shot, const QWidget* root, const QWidget* child,
                      QPoint at = QPoint(-1, -1))
{
    if (at.x() < 0)
        at = child->rect().center();
    const QPoint p = child->mapTo(root, at) * shot.devicePixelRatio();
    return shot.pixelColor(p);
}

} // namespace vx::twain::testing
