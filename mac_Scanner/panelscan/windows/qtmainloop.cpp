#include "mac_Scanner/panelscan/windows/qtmainloop.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <memory>

#include "platform/io/uniquefd.h"

namespace vx::panelwindows {

int RunQtMainLoop(MainQueue& main, std::function<void(int signal)> onSignal)
{
    QCoreApplication* app = QCoreApplication::instance();
    QSocketNotifier tasks(main.EventFd(), QSocketNotifier::Read);
    QObject::connect(&tasks, &QSocketNotifier::activated, [&main] { main.Drain(); });
    vx::UniqueFd signalFd(MainQueue::OpenTerminationSignalFd());
    std::unique_ptr<QSocketNotifier> signalNotifier;
    if (signalFd.valid()) {
        signalNotifier = std::make_unique<QSocketNotifier>(signalFd.get(), QSocketNotifier::Read);
        QObject::connect(signalNotifier.get(), &QSocketNotifier::activated,
                         [&] { main.ReadSignals(signalFd.get(), onSignal); });
    }
    // Quit may come from any thread; the loop ends on its own.
    main.SetQuitHook([app] {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    // A quit asked for before the hook was there ends the loop at once; one
    // asked for from here on reaches the loop as a queued exit.
    if (!main.QuitAsked())
        app->exec();
    main.SetQuitHook({});
    return main.Finish();
}

} // namespace vx::panelwindows
