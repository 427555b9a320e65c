// The status monitor's watcher of one CUPS queue: it asks the printer for its
// dynamic information record every 2000 ms (measured from the start of the
// previous request) over USB or SNMP through the communication framework,
// hands each decoded record to the status rules, counts failures and ends
// the watch when the printer is ready, asleep, cancelling or gone.
//
// Threads: start() on the main thread; polls on the watcher's serial queue;
// replies and the rules on the framework's callback threads (one reply at a
// time, since the next poll is scheduled only by a reply); the test channel
// may run the rules on the main thread. The message identity (cStatusID,
// cStatusArg) is guarded; the counters are atomics.
#pragma once

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/roziz/roziz.h"
#include "tools/mac_statusmonitor/messagemodel.h"
#include "tools/mac_statusmonitor/queuelist.h"
#include "tools/mac_statusmonitor/stringstable.h"
#include "tools/mac_statusmonitor/vxapp.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::statusmonitor {

// The status window as the rules see it (the Qt window plugs in here).
class StatusWindow
{
public:
    virtual ~StatusWindow() = default;
    virtual void ShowViewWithModel(const VXMessageModel& message) = 0;
    virtual void CloseView() = 0;
};

// The monitor service's table of watchers.
class WatcherOwner
{
public:
    virtual ~WatcherOwner() = default;
    virtual void RemovePrinterWithKey(const std::string& queueName) = 0;
};

// A serial queue: tasks run one at a time, in order of their due time.
class SerialQueue
{
public:
    virtual ~SerialQueue() = default;
    virtual void Post(std::function<void()> task) = 0;
    virtual void PostAfter(std::uint64_t delayMs, std::function<void()> task) = 0;
};
using QueueMaker = std::function<std::unique_ptr<SerialQueue>(const std::string& label)>;
// A queue on a thread of its own. Destroying it drops the tasks not yet run
// (also from one of its own tasks).
std::unique_ptr<SerialQueue> MakeThreadQueue(const std::string& label);

// Localised texts of the monitor's own tables; nullopt when a key has none.
using Localize = std::function<std::optional<std::string>(const std::string& key)>;

struct WatcherDeps
{
    roziz::Server* server = nullptr; // cfgPath, modulePath and the two reads
    VXApp* app = nullptr;
    StatusWindow* window = nullptr;
    WatcherOwner* owner = nullptr;
    Clock* clock = nullptr; // the system clock when null
    QueueMaker makeQueue;   // MakeThreadQueue when empty
    Localize localize;      // the main bundle's texts
    LogFn log;
    // The maker's private-enterprise arc of the default dynamic OID.
    std::string enterpriseArc = "1.3.6.1.4.1.61027";
};

// One status item of a record.
struct StatusItem
{
    std::optional<std::string> statusId;
    std::optional<double> seq;
    std::optional<std::string> arg1;
};

// The parts of a dynamic information record the rules read.
struct StatusRecord
{
    std::string text;                // the record as received, for the log
    bool printerStatusIsOne = false; // the text "1" or the number 1
    long printerStatus = 0;          // its integer value
    long cJobStatus = 0;             // second scheme only
    std::vector<StatusItem> statusList;
    std::optional<long> toner[4]; // c, m, y, k
};
// Reads a record; byte-tolerant: texts that are not UTF-8 do not make it
// unreadable. nullopt when it is not a JSON object.
std::optional<StatusRecord> ParseStatusRecord(const std::string& json);

class VXPrinter : public std::enable_shared_from_this<VXPrinter>
{
public:
    static constexpr int kLife = 30;
    static constexpr std::uint64_t kPollMs = 2000;
    static constexpr std::uint16_t kAuthDataPort = 9120;

    // Whether a make-and-model belongs to a model of this series.
    static bool isSupportedWithPrinterType(const std::string& makeAndModel, VXApp& app,
                                           const LogFn& log);
    // A watcher for one queue, or null when the queue or its model cannot be
    // served (every reason is logged).
    static std::shared_ptr<VXPrinter> initWithPrinterInfo(const QueueEntry& queue,
                                                          WatcherDeps deps);
    ~VXPrinter();

    void setHostName(const std::string& host);
    void start();
    void cleanUpCache();
    void cancelTimer();
    void updateTimer();
    void removeStatusIDAndCloseView();

    // The status rules (statusrules.cpp).
    void handleJSONData(const std::optional<std::string>& json, bool force);
    // With a record: end-of-watch tests, toner levels and the message; with
    // none: the disconnected message.
    void showPrinterStatusWithDic(const StatusRecord* record, const std::vector<StatusItem>* show);
    VXMessageModel createMessageModelWithTitle(const std::string& title, const std::string& help,
                                               const std::string& gif);
    std::vector<StatusItem> sortStatusList(const std::vector<StatusItem>& list) const;
    std::vector<StatusItem> ignoreStatusID(const std::vector<StatusItem>& list) const;
    std::vector<StatusItem> filterOutInvalid(std::vector<StatusItem>* list) const;

    // Time helpers.
    static std::uint64_t currentTime(Clock& clock) { return clock.NowMs(); }
    static std::uint64_t remainTime(Clock& clock, std::uint64_t t0, std::uint64_t total);
    static std::string hexadecimaString(const roziz::Data& data);

    // What the watcher holds (read by the monitor and by tests).
    std::optional<std::string> cStatusID() const;
    std::optional<std::string> cStatusArg() const;
    int num() const { return m_num; }
    int failed_num() const { return m_failed; }
    int hibernate_num() const { return m_hibernate; }
    int ready_num() const { return m_ready; }
    bool isPlatform() const { return m_isPlatform; }
    bool watching() const;
    std::int64_t cyan() const { return m_levels[0]; }
    std::int64_t magenta() const { return m_levels[1]; }
    std::int64_t yellow() const { return m_levels[2]; }
    std::int64_t black() const { return m_levels[3]; }
    const roziz::UsbRequestParameters& parameters() const { return m_parameters; }
    std::string dynamic_oid() const;
    std::uint64_t smDynamicVersion() const { return m_smDynamicVersion; }
    const std::string& printerType() const { return m_printerType; }
    const std::string& printerName() const { return m_printerName; }
    const std::string& URI() const { return m_uri; }
    const std::string& PPDName() const { return m_ppdName; }
    const std::string& gifDri() const { return m_gifDir; }
    const std::string& printerIconPath() const { return m_iconPath; }
    const std::string& buyButtonTitle() const { return m_buyTitle; }
    const StringsTable& errorCodeDic() const { return m_texts; }
    // The host an SNMP poll asks.
    std::string PollHost() const;

private:
    explicit VXPrinter(WatcherDeps deps);
    void refreshPrinterStatus();
    void handleCallbackWithData(const std::optional<std::string>& json, std::uint64_t delayMs,
                                const std::optional<roziz::Error>& error);
    void ShowDisconnected();
    std::string Text(const std::string& key) const;
    std::string L(const std::string& key) const;
    std::string DisconnectedTitle() const;
    void Info(const std::string& line) const { Log(m_deps.log, LogLevel::Info, line); }
    void Error(const std::string& line) const { Log(m_deps.log, LogLevel::Error, line); }
    void SetStatus(std::optional<std::string> id, std::optional<std::string> arg);
    void Show(const VXMessageModel& message);

    WatcherDeps m_deps;
    Clock& m_clock;
    // Fixed after creation.
    std::uint64_t m_smDynamicVersion = 0;
    roziz::UsbRequestParameters m_parameters;
    std::string m_dynamicOid;
    std::string m_printerType, m_printerName, m_uri, m_ppdName;
    std::string m_gifDir, m_iconPath, m_buyTitle;
    StringsTable m_texts;

    mutable std::mutex m_statusMutex; // guards the message identity and the host name
    std::optional<std::string> m_statusId, m_statusArg;
    std::string m_hostName;

    std::mutex m_rulesMutex; // one record evaluated at a time
    std::atomic<int> m_num{0}, m_hibernate{0}, m_failed{0}, m_ready{0};
    std::atomic<bool> m_isPlatform{false};
    std::atomic<bool> m_ended{false}; // cancelTimer ran since the last start
    std::atomic<std::int64_t> m_levels[4] = {{-1}, {-1}, {-1}, {-1}};

    mutable std::mutex m_queueMutex;
    std::unique_ptr<SerialQueue> m_queue;
};

} // namespace vx::statusmonitor
