/*
 * Watches the print queues and starts a VXPrinter watcher when a queue signals a job. A poll
 * thread fetches the queue list and keeps one notification registration for each supported queue
 * in m_notify. A signal goes through OnSignal, which marks the queue in m_pending and posts a
 * delayed task; CreateWatcher then builds the watcher and moves the queue from m_pending to
 * m_printers. The Bonjour search runs beside this and fills m_hostNames, from which a new watcher
 * gets its host name by device URI. Stopping joins the poll thread before the registrations are
 * removed.
 */
#include "tools/mac_statusmonitor/vxserver.h"

#include "platform/notify/notify.h"
#include "tools/mac_statusmonitor/stringstable.h"

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>

namespace vx::statusmonitor {

namespace {

class PlatformNotifyCenter final : public NotifyCenter
{
public:
    int Register(const std::string& name, int* token, std::function<void(int)> handler) override
    {
        return notify::notify_register(name.c_str(), token, std::move(handler));
    }
    void Cancel(int token) override { notify::notify_cancel(token); }
};

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

bool EndsWith(const std::string& text, const std::string& suffix)
{
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string Describe(const std::optional<std::vector<QueueEntry>>& list)
{
    // Keeps a failed query, "(null)", apart from an empty list, "()", in the log.
    if (!list)
        return "(null)";
    std::string out = "(";
    for (const QueueEntry& e : *list)
        out += "\n    " + EscapeForLog(e.name) + " " + EscapeForLog(e.deviceUri);
    return out + (list->empty() ? ")" : "\n)");
}

bool SameEntry(const QueueEntry& a, const QueueEntry& b)
{
    // A difference in any of these four fields makes the poll treat the queue as a new one.
    return a.name == b.name && a.deviceUri == b.deviceUri && a.makeAndModel == b.makeAndModel &&
           a.info == b.info;
}

} // namespace

std::unique_ptr<NotifyCenter> MakePlatformNotifyCenter()
{
    return std::make_unique<PlatformNotifyCenter>();
}

// A clock given in the dependencies takes the place of the system clock for the poll intervals.
VXServer::VXServer(ServiceDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.clock ? *m_deps.clock : SystemClock())
{
}

VXServer::~VXServer()
{
    // The poll thread uses this object, so it has to be joined before the members go. Resetting
    // m_life then makes creation tasks that are still posted return without touching the object.
    stopMonitor();
    m_life.reset();
}

// ------------------------------------------------------------ start and stop

void VXServer::startMonitor()
{
    Info("状态监视器：开始监控");
    startSearchBonjourPrinterList();
    startSearchSystemPrinterList();
}

void VXServer::stopMonitor()
{
    Info("状态监视器：停止监控");
    stopSearchBonjourPrinterList();
    stopSearchSystemPrinterList();
}

void VXServer::startSearchBonjourPrinterList()
{
    Info(" 👉 开启 Bonjour 搜索，并缓存 URI 与 hostName");
    if (!m_deps.server)
        return;
    // The handler is set before the search starts, so results that arrive at once are not lost. It
    // holds a plain this pointer, which is why the stop clears it.
    m_deps.server->SetNetListHandler(
        [this](const std::vector<roziz::NetPrinterEntry>& list) { refreshNetPrinterList(list); });
    m_bonjour = m_deps.server->RegisterNetSearchOnlyBonjour();
}

void VXServer::stopSearchBonjourPrinterList()
{
    // exchange lets one stop through for each successful start; a repeated stop returns here.
    if (!m_deps.server || !m_bonjour.exchange(false))
        return;
    Info(" 👉 停止中间件搜索服务");
    m_deps.server->RemoveNetSearch();
    m_deps.server->SetNetListHandler(nullptr);
}

void VXServer::startSearchSystemPrinterList()
{
    Info(" 👉 开启轮询系统的打印机列表，并使用 URI 为标记注册 Filter 发过来的打印通知");
    // A joinable m_poll means that polling already runs, so a second start adds no thread.
    std::lock_guard<std::mutex> lock(m_pollMutex);
    if (m_poll.joinable())
        return;
    // A previous stop left this true, and the new loop would end after its first tick.
    m_pollStop = false;
    // std::thread throws when no thread can be created; m_poll then stays empty and a later start
    // can try again.
    try {
        m_poll = std::thread([this] { PollLoop(); });
    } catch (const std::system_error&) {
        Error("初始化轮询系统打印机列表定时器失败。");
    }
}

void VXServer::stopSearchSystemPrinterList()
{
    // The thread is moved out under the lock and joined outside it: PollLoop needs m_pollMutex to
    // see m_pollStop, so joining with the lock held would deadlock.
    std::thread poll;
    {
        std::lock_guard<std::mutex> lock(m_pollMutex);
        if (m_poll.joinable()) {
            Info(" 👉 关闭轮询系统打印机列表");
            m_pollStop = true;
            poll.swap(m_poll);
        }
    }
    m_pollWake.notify_all();
    if (poll.joinable())
        poll.join();
    // Comes after the join, because a tick still running could register queues again behind the
    // removal.
    removeAllPrintingNotify();
}

void VXServer::PollLoop()
{
    // Fires at once, then every pollMs; a tick never overlaps the next.
    for (;;) {
        Tick();
        // The interval counts from the end of a tick: with pollMs 2000 and a tick of 300 ms, ticks
        // start 2300 ms apart.
        const std::uint64_t due = m_clock.NowMs() + m_deps.pollMs;
        std::unique_lock<std::mutex> lock(m_pollMutex);
        while (!m_pollStop) {
            const std::uint64_t now = m_clock.NowMs();
            if (now >= due)
                break;
            // Waits in slices of at most 100 ms and rereads m_clock after each, since wait_for
            // does not follow a clock supplied from outside. An early wake-up just goes round
            // again.
            m_pollWake.wait_for(lock,
                                std::chrono::milliseconds(std::min<std::uint64_t>(due - now, 100)));
        }
        if (m_pollStop)
            return;
    }
}

void VXServer::Tick()
{
    // Without a queue source the list is absent, which is handled like a failed query and drops
    // the registrations.
    registerOrRemovePrintingNotifyWithPrinterList(m_deps.queueList ? m_deps.queueList()
                                                                   : std::nullopt);
}

// ------------------------------------------------------------ registrations

std::string VXServer::UriHost(const std::string& uri)
{
    const auto scheme = uri.find("://");
    if (scheme == std::string::npos)
        return {};
    std::string rest = uri.substr(scheme + 3);
    // The path is cut before "@" and ":" are looked for, so those signs in a path do no harm.
    // "user@printer:631/ipp" shrinks to "user@printer:631", "printer:631" and then "printer".
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is taken before the port cut: "[::1]:631"
    // gives "::1". Without the closing bracket the host is empty.
    if (!rest.empty() && rest[0] == '[') {
        const auto close = rest.find(']');
        return close == std::string::npos ? std::string() : rest.substr(1, close - 1);
    }
    return rest.substr(0, rest.find(':'));
}

bool VXServer::ExcludedDevice(const std::string& deviceUri)
{
    if (StartsWith(deviceUri, "ippusb://"))
        return true;
    const std::string host = UriHost(deviceUri);
    in_addr v4{};
    // inet_pton accepts numeric addresses only, so a host name is not resolved and matches neither
    // this test nor the IPv6 one below.
    if (::inet_pton(AF_INET, host.c_str(), &v4) == 1 && host == "127.0.0.1")
        return true;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, host.c_str(), &v6) == 1 && EndsWith(host, "::1");
}

void VXServer::registerOrRemovePrintingNotifyWithPrinterList(
    const std::optional<std::vector<QueueEntry>>& list)
{
    // An absent list and an empty one are treated alike. This path removes registrations but
    // leaves running watchers alone.
    if (!list || list->empty()) {
        Warn("打印机列表异常：" + Describe(list));
        if (m_notify.Count() > 0) {
            Warn("移除全部打印通知!");
            removeAllPrintingNotify();
        }
        return;
    }
    // Queues that have left CUPS, or came back under the same name with
    // another device or model: their registration goes with their watcher,
    // so a queue made again is registered afresh and watched at its device.
    for (const std::string& name : m_notify.Keys()) {
        // Keys gave a copy, so entries can be removed inside the loop, and a name may already be
        // gone by the time it is looked up.
        const auto reg = m_notify.Get(name);
        if (!reg)
            continue;
        const auto it = std::find_if(list->begin(), list->end(),
                                     [&](const QueueEntry& e) { return e.name == name; });
        if (it == list->end() || !SameEntry(*it, reg->entry)) {
            EndWatcher(name);
            removePrintingNotifyWithKey(name);
        }
    }
    for (const QueueEntry& e : *list) {
        // A name still registered after the loop above is unchanged. Queues passed over here are
        // looked at again on the next tick.
        if (ExcludedDevice(e.deviceUri) || m_notify.Contains(e.name))
            continue;
        // Without a supported test no queue is registered.
        if (!m_deps.supported || !m_deps.supported(e.makeAndModel))
            continue;
        Register(e);
    }
}

void VXServer::Register(const QueueEntry& entry)
{
    if (!m_deps.notify)
        return;
    int token = 0;
    // The handler keeps its own copy of the entry, so a signal describes the queue as it was when
    // registered. The queue name serves as the notification name.
    const int status =
        m_deps.notify->Register(entry.name, &token, [this, entry](int t) { OnSignal(entry, t); });
    // Nothing is stored on failure, so the next tick tries this queue again.
    if (status != 0) {
        Error("notify_register_dispatch 失败！status: " + std::to_string(status));
        return;
    }
    Info("🗼🗼🗼 注册打印通知：" + EscapeForLog(entry.name) + " URI：" +
         EscapeForLog(entry.deviceUri) + " 🗼🗼🗼");
    m_notify.Set(entry.name, Registration{token, entry});
}

void VXServer::removePrintingNotifyWithKey(const std::string& name)
{
    Info("移除打印通知:" + EscapeForLog(name));
    // Look-up and removal are one locked step, so two callers cannot cancel the same token twice.
    if (auto reg = m_notify.Take(name)) {
        if (m_deps.notify)
            m_deps.notify->Cancel(reg->token);
    } else {
        Warn("self.notifyDic 中未找到 URI：" + EscapeForLog(name));
    }
}

void VXServer::removeAllPrintingNotify()
{
    for (const std::string& name : m_notify.Keys())
        removePrintingNotifyWithKey(name);
}

std::optional<QueueEntry> VXServer::RegisteredEntry(const std::string& name) const
{
    if (auto reg = m_notify.Get(name))
        return reg->entry;
    return std::nullopt;
}

// ------------------------------------------------------------ watchers

void VXServer::OnSignal(const QueueEntry& entry, int token)
{
    const std::string what =
        "打印机名: " + EscapeForLog(entry.name) + " URI: " + EscapeForLog(entry.deviceUri) +
        ", 打印机型号: " + EscapeForLog(entry.makeAndModel) + ", Token:" + std::to_string(token);
    // A queue that is already watched gets no second watcher; the running one has its cache
    // cleaned instead.
    if (auto watcher = m_printers.Get(entry.name); watcher && *watcher) {
        (*watcher)->cleanUpCache();
        Warn("🚨 重复信号！忽略 ==> " + what);
        return;
    }
    // A signal during the wait before the first one's watcher exists is a
    // repeat too: one watcher per queue.
    if (!m_pending.TryInsert(entry.name, true)) {
        Warn("🚨 重复信号！忽略 ==> " + what);
        return;
    }
    Info("🚨 收到打印信号！" + what);
    Info("为了等待打印机，1秒后开始！");
    // The posted task can outlive this object; the weak pointer lets it find out before it uses
    // this.
    std::weak_ptr<int> life = m_life;
    auto task = [this, life, entry] {
        if (!life.lock())
            return;
        CreateWatcher(entry);
    };
    // With nowhere to post the task the mark is taken back, or later signals for this queue would
    // all count as repeats.
    if (m_deps.postMain)
        m_deps.postMain(m_deps.createDelayMs, std::move(task));
    else
        m_pending.Take(entry.name);
}

void VXServer::CreateWatcher(const QueueEntry& entry)
{
    std::shared_ptr<VXPrinter> watcher = m_deps.makeWatcher ? m_deps.makeWatcher(entry) : nullptr;
    if (!watcher) {
        // Clears the mark so that the next signal can try again.
        m_pending.Take(entry.name);
        Error("VXPrinter 初始化失败！");
        return;
    }
    // The host name is empty when Bonjour has not reported this URI yet.
    watcher->setHostName(m_hostNames.Get(entry.deviceUri).value_or(std::string()));
    // The watcher is stored before the mark goes; the other way round there would be a moment when
    // neither map shows the queue. start comes last, once EndWatcher can find the watcher.
    m_printers.Set(entry.name, watcher);
    m_pending.Take(entry.name);
    watcher->start();
}

void VXServer::EndWatcher(const std::string& name)
{
    // The watch of a queue that is gone ends here (closing any window it
    // showed); its own end then finds nothing to remove.
    if (auto watcher = m_printers.Take(name); watcher && *watcher)
        (*watcher)->cancelTimer();
}

// Drops the map's reference without cancelling anything; an unknown name does nothing.
void VXServer::RemovePrinterWithKey(const std::string& name) { m_printers.Take(name); }

std::shared_ptr<VXPrinter> VXServer::Watcher(const std::string& name) const
{
    return m_printers.Get(name).value_or(nullptr);
}

// ------------------------------------------------------------ Bonjour

std::optional<std::string> VXServer::HostName(const std::string& uri) const
{
    return m_hostNames.Get(uri);
}

void VXServer::refreshNetPrinterList(const std::vector<roziz::NetPrinterEntry>& list)
{
    for (const roziz::NetPrinterEntry& e : list) {
        // URI, host name and model must all be present; an entry without a device name still
        // passes.
        if (Present(e.uri) && Present(e.hostName) && Present(e.printerType)) {
            if (!m_deps.supported || !m_deps.supported(e.printerType))
                continue;
            // An unchanged host name is skipped, which also keeps repeated refreshes out of the
            // log; a new one for a known URI replaces the old. URIs missing from the list keep
            // their stored name.
            if (m_hostNames.Get(e.uri) == e.hostName)
                continue;
            m_hostNames.Set(e.uri, e.hostName);
            logOutBonjourPrinter(e);
        } else {
            std::string signs; // 24 pointing-down signs
            for (int n = 0; n < 24; ++n)
                signs += "👇🏻";
            Warn("Bonjour 返回异常！" + signs);
            logOutBonjourPrinter(e);
        }
    }
}

void VXServer::logOutBonjourPrinter(const roziz::NetPrinterEntry& e)
{
    Info("<------------------ Bonjour 👇🏻👇🏻👇🏻 ------------------>");
    Info("型　号：--> " + EscapeForLog(e.printerType));
    Info("设备名：--> " + EscapeForLog(e.deviceName));
    Info("主机名：--> " + EscapeForLog(e.hostName));
    Info("URI：--> " + EscapeForLog(e.uri));
    Info("<------------------ Bonjour 👆🏻👆🏻👆🏻 ------------------>");
}

} // namespace vx::statusmonitor
