// What the wizard's screenshot tests check beside saving the picture: the
// screen's white page, and its default button drawn at its edge in the
// house red (or the focus ring, when it has the keyboard focus).
#pragma once

#include <gtest/gtest.h>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QLineEdit>
#include <QProgressBar>

namespace vx::wifisetup::testing {

inline void ExpectScreenDrawn(foundation::VXWindow* window, const QString& name)
{
    foundation::VXView* page = window->contentView();
    ASSERT_TRUE(page) << name.toStdString();
    EXPECT_EQ(foundation::testing::PixelOf(window, page, QPoint(page->width() - 3, 3)),
              QColor(Qt::white))
        << name.toStdString() << ": the page";
    QAbstractButton* b = page->defaultButton();
    if (!b || !b->isVisible())
        return;
    const QColor edge = foundation::testing::PixelOf(window, b, QPoint(1, b->height() / 2));
    const QColor want = b->hasFocus() ? foundation::FocusRingColour() : QColor(0xD2, 0x21, 0x2B);
    auto* base = qobject_cast<foundation::VXBaseBtn*>(b);
    auto* styled = qobject_cast<foundation::VXButton*>(b);
    if ((base && base->disable()) || (styled && !styled->idEnabled()))
        EXPECT_NE(edge, want) << name.toStdString() << ": a disabled default is drawn faded";
    else
        EXPECT_EQ(edge, want) << name.toStdString() << ": the default button";
}

// Every control of the screen that a user can reach says what it is.
inline void ExpectEveryControlNamed(QWidget* page, const QString& name)
{
    for (QWidget* w : page->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QAbstractItemView*>(w) ||
                             qobject_cast<QProgressBar*>(w) ||
                             qobject_cast<foundation::VXProgressView*>(w);
        if (!control || w->isHidden())
            continue;
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(a);
        EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty())
            << name.toStdString() << ": " << w->metaObject()->className() << " "
            << w->objectName().toStdString();
    }
}

inline void Shot(foundation::VXWindow* window, const QString& name)
{
    QApplication::processEvents();
    EXPECT_TRUE(foundation::testing::SaveScreenshot(window, name)) << name.toStdString();
    ExpectScreenDrawn(window, name);
    ExpectEveryControlNamed(window->contentView(), name);
}

} // namespace vx::wifisetup::testing
