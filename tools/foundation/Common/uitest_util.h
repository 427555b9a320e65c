// What the widget tests share: one offscreen QApplication per test program
// and the folder their screenshots go to (<build>/screenshots/).
#pragma once

#include <QApplication>
#include <QDir>
#include <QWidget>

#include <cstdlib>

namespace vx::foundation::testing {

inline QApplication& UiApp()
{
    static int argc = 1;
    static char name[] = "uitest";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        return new QApplication(argc, argv);
    }();
    return *app;
}

inline QString ScreenshotDir()
{
    const QString dir = QStringLiteral(VX_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    return dir;
}

// Renders the widget (offscreen) to <build>/screenshots/<name>.png; true when written.
inline bool SaveScreenshot(QWidget* w, const QString& name)
{
    return w->grab().save(ScreenshotDir() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The colour the window shows at point p of one of its parts (p in the
// part's coordinates): what a screenshot holds there.
inline QColor PixelOf(QWidget* window, QWidget* part, QPoint p)
{
    QApplication::processEvents();
    const QImage image = window->grab().toImage();
    return image.pixelColor(part == window ? p : part->mapTo(window, p));
}

} // namespace vx::foundation::testing
