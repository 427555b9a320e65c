// The monitor service: one job-start registration per supported local CUPS
// queue, brought up to date with the queue list every 2000 ms; a job-start
// signal makes the queue's status watcher 1000 ms later on the main thread.
// It also keeps the Bonjour host names the framework reports, so that a
// watcher of a network queue can reach its printer by name.
//
// Threads: the poll thread (one tick at a time), the notification threads
// (one per registration), the main thread (watcher creation), the
// framework's Bonjour thread and the watchers' threads (RemovePrinterWithKey).
// The tables are thread-safe dictionaries; no other lock is held across a
// call into a watcher.
#pragma once

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/roziz/roziz.h"
#include "tools/mac_statusmonitor/printerwatcher.h"
#include "tools/mac_statusmonitor/queuelist.h"
#include "tools/mac_statusmonitor/threadsafedict.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vx::statusmonitor {

// Name-only job-start notifications (platform/notify in the program).
class NotifyCenter
{
public:
    virtual ~NotifyCenter() = default;
    // 0 on success; the handler runs on a thread of the centre with the token.
    virtual int Register(const std::string& name, int* token, std::function<void(int)> handler) = 0;
    // Waits for a running handler of that token to return.
    virtual void Cancel(int token) = 0;
};
std::unique_ptr<NotifyCenter> MakePlatformNotifyCenter();

using QueueListFn = std::function<std::optional<std::vector<QueueEntry>>()>;
// Runs a task on the main thread after delayMs.
using PostMainFn = std::function<void(std::uint64_t delayMs, std::function<void()> task)>;

struct ServiceDeps
{
    LogFn log;
    QueueListFn queueList;                                          // the local CUPS queues
    std::function<bool(const std::string& makeAndModel)> supported; // model of the series?
    std::function<std::shared_ptr<VXPrinter>(const QueueEntry&)> makeWatcher;
    PostMainFn postMain;
    NotifyCenter* notify = nullptr;
    roziz::Server* server = nullptr; // the Bonjour search; none: no host names
    Clock* clock = nullptr;          // the system clock when null
    std::uint64_t pollMs = 2000;
    std::uint64_t createDelayMs = 1000;
};

class VXServer final : public WatcherOwner
{
public:
    explicit VXServer(ServiceDeps deps);
    // Stops the poll and the search and cancels every registration.
    ~VXServer() override;
    VXServer(const VXServer&) = delete;
    VXServer& operator=(const VXServer&) = delete;

    void startMonitor();
    void stopMonitor();
    void startSearchBonjourPrinterList();
    void stopSearchBonjourPrinterList();
    void startSearchSystemPrinterList();
    void stopSearchSystemPrinterList();

    // One poll tick: reads the queue list and reconciles.
    void Tick();
    void registerOrRemovePrintingNotifyWithPrinterList(
        const std::optional<std::vector<QueueEntry>>& list);
    void removePrintingNotifyWithKey(const std::string& name);
    void removeAllPrintingNotify();
    void RemovePrinterWithKey(const std::string& name) override;

    void refreshNetPrinterList(const std::vector<roziz::NetPrinterEntry>& list);
    void logOutBonjourPrinter(const roziz::NetPrinterEntry& entry);

    // What the service holds (the program's log and tests).
    std::vector<std::string> RegisteredQueues() const { return m_notify.Keys(); }
    std::optional<QueueEntry> RegisteredEntry(const std::string& name) const;
    std::shared_ptr<VXPrinter> Watcher(const std::string& name) const;
    std::optional<std::string> HostName(const std::string& uri) const;

    // Whether a queue's device can be watched at all (the loop-back and
    // IPP-over-USB exclusions).
    static bool ExcludedDevice(const std::string& deviceUri);
    // The host of a URI as a URL parser gives it, IPv6 brackets removed.
    static std::string UriHost(const std::string& uri);

private:
    struct Registration
    {
        int token = 0;
        QueueEntry entry; // as captured at registration
    };
    void Register(const QueueEntry& entry);
    void OnSignal(const QueueEntry& entry, int token);
    void CreateWatcher(const QueueEntry& entry);
    void EndWatcher(const std::string& name);
    void PollLoop();
    void Info(const std::string& line) const { Log(m_deps.log, LogLevel::Info, line); }
    void Warn(const std::string& line) const { Log(m_deps.log, LogLevel::Warning, line); }
    void Error(const std::string& line) const { Log(m_deps.log, LogLevel::Error, line); }

    ServiceDeps m_deps;
    Clock& m_clock;
    ThreadSafeDictionary<std::string, Registration> m_notify;
    ThreadSafeDictionary<std::string, std::shared_ptr<VXPrinter>> m_printers;
    ThreadSafeDictionary<std::string, std::string> m_hostNames;
    // Queues whose watcher is due but not yet made (the one-second wait).
    ThreadSafeDictionary<std::string, bool> m_pending;
    // Main-thread tasks check it, so a task that outlives the service does nothing.
    std::shared_ptr<int> m_life = std::make_shared<int>(0);

    std::mutex m_pollMutex;
    std::condition_variable m_pollWake;
    bool m_pollStop = false;
    std::thread m_poll;
    std::atomic<bool> m_bonjour{false};
};

} // namespace vx::statusmonitor
