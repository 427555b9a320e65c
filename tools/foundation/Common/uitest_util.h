// What the widget tests share: one offscreen QApplication per test program
// and the folder their screenshots go to (<build>/screenshots/).
#pragma once

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <functional>
#include <vector>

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

// A key pressed where the keyboard focus is (a step of RunWithKeys).
inline std::function<void()> Key(Qt::Key key)
{
    return [key] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = QApplication::activeWindow();
        if (focus)
            QTest::keyClick(focus, key);
    };
}

// Runs the application's event loop as the tool's main does, doing one
// step (a key, a click) per turn while it runs, until something ends the
// loop or 10 s pass (then 99). Answers the loop's status; *elapsedMs gets
// how long it ran.
inline int RunWithKeys(std::vector<std::function<void()>> steps, qint64* elapsedMs = nullptr)
{
    QTimer stepper; // dies with this call: no step outlives the loop
    std::size_t next = 0;
    QObject::connect(&stepper, &QTimer::timeout, [&] {
        if (next < steps.size())
            steps[next++]();
    });
    stepper.start(10);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(10000);
    QElapsedTimer clock;
    clock.start();
    const int status = QApplication::exec();
    if (elapsedMs)
        *elapsedMs = clock.elapsed();
    return status;
}

} // namespace vx::foundation::testing
