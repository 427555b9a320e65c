// Driving a tool's event loop from the keyboard in a test (needs QtTest):
// one step per turn while the loop runs, as a user presses keys.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <functional>
#include <vector>

namespace vx::foundation::testing {

// A key pressed where the keyboard focus is (a step of RunWithKeys). A
// question that is up takes it even when the platform has not moved the
// focus to it yet (a loaded machine can be later than the next step): the
// user answers what is on the screen.
inline std::function<void()> Key(Qt::Key key)
{
    return [key] {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            focus = QApplication::activeWindow();
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && (!focus || !modal->isAncestorOf(focus)) && focus != modal)
            focus = modal->focusWidget() ? modal->focusWidget() : modal;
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
