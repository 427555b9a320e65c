// The status monitor's start after launch and its two inbound channels: the
// settings notification ("com.statusMonitor.Setting": the ignore level of one
// series) and the test notification ("com.varnix.monitor": an encrypted
// status record that makes the window show a status without a printer).
//
// Both are taken only from senders of this process's own user. Notes arrive
// on the observer's thread and are handled on the main thread.
#pragma once

#include "platform/notify/distributed.h"
#include "tools/mac_statusmonitor/printerwatcher.h"
#include "tools/mac_statusmonitor/testchannel.h"
#include "tools/mac_statusmonitor/vxserver.h"

#include <QSettings>

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

namespace vx::statusmonitor {

inline constexpr const char* kSettingsNotification = "com.statusMonitor.Setting";
inline constexpr const char* kTestNotification = "com.varnix.monitor";

class AppDelegate
{
public:
    struct Deps
    {
        VXApp* app = nullptr;
        VXServer* service = nullptr;
        QSettings* defaults = nullptr;         // the user defaults ("PureMode")
        WatcherDeps watcherDeps;               // for the test channel's watcher
        std::optional<TestChannelKey> testKey; // none: the test channel is off
        uid_t ownUid = 0;                      // senders of other users are dropped
        PostMainFn postMain;                   // moves a note to the main thread
        LogFn log;
    };
    explicit AppDelegate(Deps deps);
    ~AppDelegate();

    // Observes the two notifications, applies the stored ignore level,
    // builds the ignore lists and starts the monitor service.
    void applicationDidFinishLaunching();

    // On the main thread, with a note from a sender of our user.
    void statusMonitorNotification(const notify::DistributedNote* note);
    void showStatus(const notify::DistributedNote& note);

    std::shared_ptr<VXPrinter> tmpPrinter() const { return m_tmpPrinter; }

private:
    void Dispatch(const notify::DistributedNote& note);
    void Info(const std::string& line) const { Log(m_deps.log, LogLevel::Info, line); }
    void Warn(const std::string& line) const { Log(m_deps.log, LogLevel::Warning, line); }

    Deps m_deps;
    std::unique_ptr<notify::DistributedObserver> m_notificator;
    std::shared_ptr<VXPrinter> m_tmpPrinter;
    std::shared_ptr<int> m_life = std::make_shared<int>(0);
};

// The unsigned 8-bit value of a stored or received level (a number, or a
// text holding one); nullopt when it is neither.
std::optional<std::uint8_t> PureModeValue(const QVariant& value);

} // namespace vx::statusmonitor
