/*
 * Builds a watcher for one print queue from the product configuration, then polls the printer and
 * passes each reply to the status rules. Creation matches the queue's model to a configuration
 * entry and loads its texts, icon and request parameters. Starting the watch puts the first poll
 * on a serial queue; each poll sends one USB or SNMP request, and handling its reply schedules the
 * next poll, so requests don't overlap. A life counter, refilled by each reply without an error
 * and drained by repeated failures, decides when the watch ends. Ending it drops the queue, closes
 * the window and tells the owner, in that order.
 */
#include "tools/mac_statusmonitor/printerwatcher.h"

#include "platform/roziz/textrules.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace vx::statusmonitor {

namespace {

// Follows symbolic links, so a link to a regular file counts; a directory, or a path that stat
// cannot reach, does not.
bool FileExists(const std::string& path)
{
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Adds a slash only when a lacks one: "x" and "b" give "x/b", and so do "x/" and "b". An empty a
// yields b unchanged, not a path from the root.
std::string Join(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    return a.back() == '/' ? a + b : a + "/" + b;
}

// An empty file gives an empty string, while nullopt means that the file could not be opened.
std::optional<std::string> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Frees the whole parsed tree. Items looked up in it, and their string values, are borrowed and
// must not be used after the Json object is gone.
struct JsonDeleter
{
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using Json = std::unique_ptr<cJSON, JsonDeleter>;

// A missing key, a value of another type and a null object all give an empty string, so lookups
// can be nested without a check in between.
std::string StringOf(const cJSON* object, const char* key)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    return cJSON_IsString(item) ? item->valuestring : std::string();
}

// Accepts a number or a text that starts with one: "12" and "12 ms" both give 12, while "ms" gives
// nullopt.
std::optional<double> NumberOf(const cJSON* object, const char* key)
{
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
    if (cJSON_IsNumber(item))
        return item->valuedouble;
    if (cJSON_IsString(item)) {
        char* end = nullptr;
        const double v = std::strtod(item->valuestring, &end);
        if (end != item->valuestring)
            return v;
    }
    return std::nullopt;
}

// Every file below dir, recursively, in a stable order.
void ListRecursive(const std::string& dir, const std::string& prefix, std::vector<std::string>* out)
{
    // Opening fails for anything that is not a directory, which is how the recursion stops at
    // plain files without testing their type.
    DIR* d = ::opendir(dir.c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    ::closedir(d);
    // readdir promises no order, so sorting is what makes the first match in StringsPath the same
    // on each run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        // Directories are listed too, just ahead of their own contents.
        out->push_back(prefix + name);
        ListRecursive(Join(dir, name), prefix + name + "/", out);
    }
}

// The status text table's path for a language.
std::string StringsPath(const std::string& dir, const std::string& language)
{
    // The two known names are tried first, then the first file ending in ".strings" at any depth
    // of the language's folder.
    const std::string l = Join(dir, language + ".lproj");
    for (const char* name : {"VarnixLocalizable.strings", "SM.strings"})
        if (FileExists(Join(l, name)))
            return Join(l, name);
    std::vector<std::string> all;
    ListRecursive(l, "", &all);
    for (const std::string& rel : all) {
        // The size test keeps the unsigned subtraction from wrapping on names shorter than the 8
        // characters of ".strings".
        if (rel.size() >= 8 && rel.compare(rel.size() - 8, 8, ".strings") == 0)
            return Join(l, rel);
    }
    // Nothing was found, so this path does not exist as a file; callers have to test it before
    // use.
    return Join(l, "SM.strings");
}

// One thread running tasks in order of due time. Everything the thread touches lives in State
// rather than in this object, so the object can be destroyed from inside one of its own tasks.
class ThreadQueue final : public SerialQueue
{
public:
    explicit ThreadQueue(std::string label) : m_state(std::make_shared<State>())
    {
        m_state->label = std::move(label);
        // The lambda holds its own reference to the state, which keeps the mutex and the map alive
        // after a detach.
        m_thread = std::thread([s = m_state] { Run(*s); });
    }
    ~ThreadQueue() override
    {
        {
            // Pending tasks are dropped, but one already running is not interrupted; destruction
            // from another thread waits for it in the join. The caller must therefore hold no lock
            // that the running task may need.
            std::lock_guard<std::mutex> lock(m_state->mutex);
            m_state->stopping = true;
            m_state->tasks.clear();
        }
        m_state->wake.notify_all();
        // Called from one of its own tasks (the watch ending itself): the
        // thread finishes that task and ends on its own.
        if (m_thread.get_id() == std::this_thread::get_id())
            m_thread.detach();
        else
            m_thread.join();
    }
    void Post(std::function<void()> task) override { PostAfter(0, std::move(task)); }
    void PostAfter(std::uint64_t delayMs, std::function<void()> task) override
    {
        {
            std::lock_guard<std::mutex> lock(m_state->mutex);
            const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
            // The counter breaks ties, so tasks with an equal due time run in posting order and no
            // key collides. A task posted at 0 ms with a delay of 2000 runs after one posted at
            // 500 ms with no delay.
            m_state->tasks.emplace(std::make_pair(due, m_state->order++), std::move(task));
        }
        // The new task may be due before the one the thread is sleeping for, so it has to wake and
        // look again.
        m_state->wake.notify_all();
    }

private:
    using Key = std::pair<std::chrono::steady_clock::time_point, std::uint64_t>;
    // The mutex guards tasks, order and stopping; wake is signalled after a change to tasks or
    // stopping.
    struct State
    {
        std::string label;
        std::mutex mutex;
        std::condition_variable wake;
        std::map<Key, std::function<void()>> tasks;
        std::uint64_t order = 0;
        bool stopping = false;
    };
    static void Run(State& s)
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        // Each wake-up comes back to this test and picks the earliest task afresh, which covers
        // spurious wake-ups, newly posted earlier tasks and shutdown alike.
        while (!s.stopping) {
            if (s.tasks.empty()) {
                s.wake.wait(lock);
                continue;
            }
            // Copied, because the wait releases the lock and the map entry may be erased in the
            // meantime.
            const auto due = s.tasks.begin()->first.first;
            if (std::chrono::steady_clock::now() < due) {
                s.wake.wait_until(lock, due);
                continue;
            }
            // The task leaves the map while the lock is still held; after the unlock the
            // destructor may clear the map.
            auto task = std::move(s.tasks.begin()->second);
            s.tasks.erase(s.tasks.begin());
            // Tasks run unlocked so that they can post to this queue or destroy it without
            // deadlocking.
            lock.unlock();
            task();
            task = nullptr; // release what it holds before waiting again
            lock.lock();
        }
    }
    std::shared_ptr<State> m_state; // shared with the thread, which may outlive us
    std::thread m_thread;
};

} // namespace

std::unique_ptr<SerialQueue> MakeThreadQueue(const std::string& label)
{
    return std::make_unique<ThreadQueue>(label);
}

// ---------------------------------------------------------------- creation

bool VXPrinter::isSupportedWithPrinterType(const std::string& makeAndModel, VXApp& app,
                                           const LogFn& log)
{
    if (!Present(makeAndModel)) {
        Log(log, LogLevel::Warning, "不支持的机型：" + EscapeForLog(makeAndModel));
        return false;
    }
    const std::string model = roziz::ExtractPrinterType(makeAndModel);
    const std::string path = Join(app.modelDir(), "product.cfg");
    const auto text = ReadFile(path);
    if (!text) {
        Log(log, LogLevel::Warning, "cfg路径错误:" + path + ", cfgData:(null)");
        return false;
    }
    // Unparsable text yields a null tree, which fails the object test below as well, so one check
    // covers both cases.
    Json cfg(cJSON_Parse(text->c_str()));
    if (!cJSON_IsObject(cfg.get())) {
        Log(log, LogLevel::Warning, "cfg转 Dic 失败:not a JSON object");
        return false;
    }
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(cfg.get(), "printer_info");
    if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) == 0) {
        Log(log, LogLevel::Warning, "cfg中没有 printer_info 字段！");
        return false;
    }
    const std::string series = app.seriesName();
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, list)
    {
        // Model and series must both match exactly, including case. A model that is not listed
        // returns false without a log line, unlike the configuration errors above.
        const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "device_name");
        if (cJSON_IsString(name) && model == name->valuestring &&
            StringOf(entry, "series_name") == series)
            return true;
    }
    return false;
}

VXPrinter::VXPrinter(WatcherDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.clock ? *m_deps.clock : SystemClock())
{
    // Filled in here so that start() can call the maker without testing for an empty function.
    if (!m_deps.makeQueue)
        m_deps.makeQueue = MakeThreadQueue;
}

VXPrinter::~VXPrinter()
{
    Log(m_deps.log, LogLevel::Warning, "打印机对象被销毁！");
    // Declared outside the locked block so that the queue is destroyed after the mutex is
    // released; its destructor may wait for a running task.
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        queue.swap(m_queue);
    }
}

// Fills the watcher step by step and returns null at the first requirement not met. The app and
// server pointers in deps are used without a check, so both must be set.
std::shared_ptr<VXPrinter> VXPrinter::initWithPrinterInfo(const QueueEntry& q, WatcherDeps deps)
{
    std::shared_ptr<VXPrinter> p(new VXPrinter(std::move(deps)));
    const LogFn& log = p->m_deps.log;
    p->m_printerType = roziz::ExtractPrinterType(q.makeAndModel);
    p->m_printerName = q.info;
    p->m_uri = q.deviceUri;
    // The queue name is the key under which the owner is later told to remove this watcher; the
    // info text serves as the printer's name.
    p->m_ppdName = q.name;
    // When one of the four is missing all four are logged, so the log shows which one it was.
    if (!Present(p->m_printerType) || !Present(p->m_printerName) || !Present(p->m_uri) ||
        !Present(p->m_ppdName)) {
        Log(log, LogLevel::Error,
            "VXPrinter 初始化失败。_printerType:" + EscapeForLog(p->m_printerType));
        Log(log, LogLevel::Error,
            "VXPrinter 初始化失败。_printerName:" + EscapeForLog(p->m_printerName));
        Log(log, LogLevel::Error, "VXPrinter 初始化失败。_URI:" + EscapeForLog(p->m_uri));
        Log(log, LogLevel::Error, "VXPrinter 初始化失败。_PPDName:" + EscapeForLog(p->m_ppdName));
        return nullptr;
    }
    const std::string cfgPath = p->m_deps.server->CfgPath();
    const auto text = ReadFile(cfgPath);
    if (!text) {
        Log(log, LogLevel::Error, "VXPrinter 初始化失败。server.cfgPath:" + cfgPath);
        return nullptr;
    }
    Json cfg(cJSON_Parse(text->c_str()));
    if (!cJSON_IsObject(cfg.get())) {
        Log(log, LogLevel::Error,
            "VXPrinter 初始化失败。cfgData 转 NSDictionary:not a JSON object");
        return nullptr;
    }
    const cJSON* list = cJSON_GetObjectItemCaseSensitive(cfg.get(), "printer_info");
    if (!cJSON_IsArray(list) || cJSON_GetArraySize(list) == 0) {
        Log(log, LogLevel::Error, "cfg 文件缺失机型信息：" + EscapeForLog(*text));
        return nullptr;
    }
    const std::string modulePath = p->m_deps.server->ModulePath();
    const cJSON* entry = nullptr;
    cJSON_ArrayForEach(entry, list)
    {
        const std::string device = StringOf(entry, "device_name");
        const std::string resources = StringOf(entry, "ResourcesDir");
        const std::string series = StringOf(entry, "series_name");
        // Entries lacking one of these three fields are skipped. The first complete match is used
        // and the loop ends there, so later duplicates have no effect.
        if (!Present(device) || !Present(resources) || !Present(series) ||
            device != p->m_printerType)
            continue;
        // Clamped before the cast because converting a negative or too large double to an unsigned
        // integer is undefined. A missing version becomes 0 and -3 becomes 0 too.
        p->m_smDynamicVersion =
            std::uint64_t(std::clamp(NumberOf(entry, "SM_dynamic_version").value_or(0), 0.0, 1e18));
        Log(log, LogLevel::Info,
            "状态监视器信息结构的版本: " + std::to_string(p->m_smDynamicVersion));
        const std::string sDir = Join(modulePath, series);
        const std::string rDir = Join(sDir, resources);
        p->m_gifDir = Join(rDir, "Gif");
        p->m_iconPath = Join(rDir, device + ".png");
        // The icon named after the model is preferred; otherwise the path falls back to the one
        // named after the resource folder, which is not checked for existence.
        if (!FileExists(p->m_iconPath))
            p->m_iconPath = Join(rDir, resources + ".png");
        std::string stringsPath = StringsPath(Join(sDir, "Strings"), p->m_deps.app->appLanguage());
        // English is used only when the chosen language has no table at all; single missing keys
        // are not filled in from it.
        if (!FileExists(stringsPath))
            stringsPath = StringsPath(Join(sDir, "Strings"), "en");
        if (auto table = LoadStrings(stringsPath)) {
            p->m_texts.insert(table->begin(), table->end());
            // insert keeps existing keys, so a status text wins over a GIF entry with the same
            // key. GIF entries are read only after a text table has loaded, so they cannot make
            // m_texts non-empty on their own.
            if (auto gifs = LoadStrings(Join(sDir, "GifData.strings")))
                p->m_texts.insert(gifs->begin(), gifs->end());
        }
        // -1 marks a colour the model does not have, and 0 one it has but whose level has not been
        // read yet. A color_type of "k" leaves {-1, -1, -1, 0}.
        for (auto& level : p->m_levels)
            level = -1;
        std::string colors = StringOf(entry, "color_type");
        for (char& c : colors)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        const char letters[4] = {'C', 'M', 'Y', 'K'};
        for (int i = 0; i < 4; ++i)
            if (colors.find(letters[i]) != std::string::npos)
                p->m_levels[i] = 0;
        if (const cJSON* usb = cJSON_GetObjectItemCaseSensitive(entry, "usb_request_parameters");
            cJSON_IsObject(usb)) {
            // Each fallback is the field's present value, so a partial block overrides just the
            // keys it names.
            auto value = [&](const char* key, double fallback) {
                return NumberOf(usb, key).value_or(fallback);
            };
            roziz::UsbRequestParameters& r = p->m_parameters;
            r.bmRequestType = std::uint8_t(value("bmRequestType", r.bmRequestType));
            r.bRequest = std::uint8_t(value("bRequest", r.bRequest));
            r.wValue = std::uint16_t(value("wValue", r.wValue));
            r.wIndex = std::uint16_t(value("wIndex", r.wIndex));
            r.wLength = std::uint16_t(value("wLength", r.wLength));
            char line[80];
            const struct
            {
                const char* name;
                unsigned v;
                int width;
            } fields[] = {{"bmRequestType", r.bmRequestType, 2},
                          {"bRequest", r.bRequest, 2},
                          {"wValue", r.wValue, 4},
                          {"wIndex", r.wIndex, 4},
                          {"wLength", r.wLength, 4}};
            for (const auto& f : fields) {
                // Width gives the zero-padded hex digits: a one-byte 161 is logged as 0xA1, a
                // two-byte 1 as 0x0001.
                std::snprintf(line, sizeof line, "self.parameters->%s : 0x%0*X", f.name, f.width,
                              f.v);
                Log(log, LogLevel::Info, line);
            }
        }
        p->m_dynamicOid = StringOf(entry, "dynamic_oid");
        // The OID may stand directly in the entry or inside its SNMP_OID object. If neither has it
        // the member stays empty and dynamic_oid() supplies the default.
        if (p->m_dynamicOid.empty())
            p->m_dynamicOid =
                StringOf(cJSON_GetObjectItemCaseSensitive(entry, "SNMP_OID"), "dynamic_oid");
        Log(log, LogLevel::Info, "dynamic_oid : " + p->dynamic_oid());
        // The ignore list and the special statuses belong to the application object, not to this
        // watcher, so creating a watcher changes them for whatever else uses that object. Without
        // a special status file a null is set.
        p->m_deps.app->updateIgnore_statusArray();
        const auto special = ReadFile(sDir + "/Other/special_status.cfg");
        p->m_deps.app->setSpecial_status(special ? ParseSpecialStatus(*special) : nullptr);
        p->m_buyTitle = StringOf(entry, "PurchaseButtonTitle");
        if (!Present(p->m_buyTitle))
            p->m_buyTitle = p->L("购买耗材");
        break;
    }
    // This also rejects a model with no matching entry: the loop then ends without loading any
    // texts.
    if (p->m_texts.empty() || !Present(p->m_printerName)) {
        Log(log, LogLevel::Error, "状态监视器的资源加载出错！！很严重！！");
        Log(log, LogLevel::Error,
            "self.printerName：" + EscapeForLog(p->m_printerName) + "，errorCodeDic：" +
                std::to_string(p->m_texts.size()) + " entries");
        return nullptr;
    }
    return p;
}

std::string VXPrinter::dynamic_oid() const
{
    // With the default arc the result is 1.3.6.1.4.1.61027.10.4.2.
    return m_dynamicOid.empty() ? m_deps.enterpriseArc + ".10.4.2" : m_dynamicOid;
}

void VXPrinter::setHostName(const std::string& host)
{
    // PollHost reads the name afresh for each SNMP poll, so a change takes effect with the next
    // one.
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_hostName = host;
}

std::optional<std::string> VXPrinter::cStatusID() const
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_statusId;
}

std::optional<std::string> VXPrinter::cStatusArg() const
{
    std::lock_guard<std::mutex> lock(m_statusMutex);
    return m_statusArg;
}

void VXPrinter::SetStatus(std::optional<std::string> id, std::optional<std::string> arg)
{
    // Both parts change under one lock, so an id is not stored beside the argument of another
    // message. Reading them through the two getters still takes two separate locks.
    std::lock_guard<std::mutex> lock(m_statusMutex);
    m_statusId = std::move(id);
    m_statusArg = std::move(arg);
}

bool VXPrinter::watching() const
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_queue != nullptr;
}

std::string VXPrinter::Text(const std::string& key) const
{
    auto it = m_texts.find(key);
    // An unknown key gives an empty string here, whereas L() falls back to the key itself.
    return it == m_texts.end() ? std::string() : it->second;
}

std::string VXPrinter::L(const std::string& key) const
{
    if (m_deps.localize)
        if (auto text = m_deps.localize(key))
            return *text;
    return key;
}

// ---------------------------------------------------------------- the watch

void VXPrinter::start()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    // A second call during a running watch does nothing. cancelTimer clears both the queue and the
    // counter, after which the watcher can be started again.
    if (m_queue || m_num != 0)
        return;
    Info("调起状态监视！------- 开始！" + EscapeForLog(m_printerName));
    SetStatus(std::string("Init"), std::nullopt);
    m_num = kLife;
    m_failed = 0;
    m_ready = 0;
    m_ended = false;
    m_queue = m_deps.makeQueue(m_uri);
    if (!m_queue) {
        Error("dispatch_queue_create 失败！URI:" + EscapeForLog(m_uri));
        return;
    }
    // The watcher owns the queue and the queue owns the task, so a strong reference here would
    // form a cycle and keep the watcher alive.
    std::weak_ptr<VXPrinter> self = weak_from_this();
    m_queue->Post([self] {
        if (auto p = self.lock())
            p->refreshPrinterStatus();
    });
}

// Forgets the current message but leaves the window open, unlike removeStatusIDAndCloseView.
void VXPrinter::cleanUpCache() { SetStatus(std::nullopt, std::nullopt); }

void VXPrinter::removeStatusIDAndCloseView()
{
    SetStatus(std::nullopt, std::nullopt);
    if (m_deps.window)
        m_deps.window->CloseView();
}

void VXPrinter::cancelTimer()
{
    // Set before anything else so that a later updateTimer in the same evaluation does not end the
    // watch again.
    m_ended = true;
    m_num = 0;
    m_hibernate = 0;
    m_failed = 0;
    m_ready = 0;
    // Taken out under the lock but destroyed after it: the queue's destructor may wait for a
    // running step, and that step may itself need m_queueMutex.
    std::unique_ptr<SerialQueue> queue;
    {
        std::lock_guard<std::mutex> lock(m_queueMutex);
        queue.swap(m_queue);
    }
    queue.reset(); // drops the steps not yet run
    removeStatusIDAndCloseView();
    // The owner is told last, when the queue is gone and the window has been asked to close.
    if (m_deps.owner)
        m_deps.owner->RemovePrinterWithKey(m_ppdName);
}

void VXPrinter::updateTimer()
{
    // A watch ends once: the rules may have ended it already in this
    // evaluation, and the window is not closed nor the service told twice.
    if (m_num <= 0 && !m_ended)
        cancelTimer();
}

std::uint64_t VXPrinter::remainTime(Clock& clock, std::uint64_t t0, std::uint64_t total)
{
    const std::uint64_t now = clock.NowMs();
    // With a total of 2000, a reply after 350 ms leaves 1650 and one after 3000 ms leaves 0. A
    // clock that went backwards counts as no time elapsed.
    const std::uint64_t elapsed = now > t0 ? now - t0 : 0;
    return elapsed > total ? 0 : total - elapsed;
}

std::string VXPrinter::hexadecimaString(const roziz::Data& data)
{
    std::string out = "{length = " + std::to_string(data.size()) + ", bytes = 0x";
    char b[4];
    for (std::size_t i = 0; i < data.size(); ++i) {
        std::snprintf(b, sizeof b, "%02x", data[i]);
        out += b;
        // A space follows each group of four bytes except at the end: bytes 01 to 05 give "{length
        // = 5, bytes = 0x01020304 05}".
        if (i % 4 == 3 && i + 1 < data.size())
            out += ' ';
    }
    return out + "}";
}

// A host name set from outside wins. Otherwise a dnssd URI is turned into a .local name, and the
// host part is cut out of any other URI.
std::string VXPrinter::PollHost() const
{
    std::string host;
    {
        std::lock_guard<std::mutex> lock(m_statusMutex);
        host = m_hostName;
    }
    if (Present(host))
        return host;
    if (m_uri.compare(0, 8, "dnssd://") == 0) {
        const std::string rest = roziz::DeletePrefixesSuffixes(m_uri, {"dnssd://"}, {"._"});
        std::vector<std::string> pieces;
        std::size_t start = 0;
        for (;;) {
            const auto at = rest.find("%20", start);
            pieces.push_back(rest.substr(start, at == std::string::npos ? at : at - start));
            if (at == std::string::npos)
                break;
            start = at + 3;
        }
        // Only the first and last of the pieces between "%20" are used: "Office%20P100%20AB12"
        // becomes "Office-AB12.local".
        return pieces.front() + "-" + pieces.back() + ".local";
    }
    // The host part of the URI parsed as a URL.
    const auto scheme = m_uri.find("://");
    if (scheme == std::string::npos)
        return {};
    std::string authority = m_uri.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    // Without an '@' find returns npos, and adding 1 wraps to 0, so the whole text is kept.
    // "user@printer:9100" becomes "printer:9100" here and "printer" at the end.
    authority = authority.substr(authority.find('@') + 1);
    // A bracketed IPv6 host contains colons itself, so it must be handled before the port is cut
    // at the first colon: "[::1]:631" gives "::1".
    if (!authority.empty() && authority[0] == '[')
        return authority.substr(1, authority.find(']') - 1);
    return roziz::PercentDecode(authority.substr(0, authority.find(':')));
}

void VXPrinter::refreshPrinterStatus()
{
    // Sends one request and returns; the reply callback carries the watch on. A used-up life
    // counter ends the watch here instead.
    if (m_num < 1) {
        Error("事件循环结束");
        cancelTimer();
        return;
    }
    Info("#-*-#：打印机型号：" + EscapeForLog(m_printerType) +
         "，modelName:" + EscapeForLog(m_printerName) + "，URI:" + EscapeForLog(m_uri));
    // Taken before the request, so the time the printer needs to answer is deducted from the 2000
    // ms interval.
    const std::uint64_t t0 = currentTime(m_clock);
    // The callback holds a strong reference, which keeps the watcher alive until the reply has
    // been handled.
    auto self = shared_from_this();
    roziz::Server& server = *m_deps.server;
    if (m_uri.compare(0, 6, "usb://") == 0) {
        server.GetUsbPrinterInfo(
            m_uri, m_parameters, roziz::kInfoTypeDynamic, m_printerType,
            [self, t0](std::optional<roziz::Data> data, int format,
                       std::optional<roziz::Error> error) {
                std::optional<std::string> json;
                // Raw replies go through the framework's decoder, other formats are taken as the
                // record's text. Raw data that cannot be decoded leaves json empty, and that is
                // passed on without becoming an error.
                if (format == roziz::kFormatRaw && data) {
                    Log(self->m_deps.log, LogLevel::Debug,
                        "打印机返回原始数据：" + hexadecimaString(*data));
                    if (auto decoded = self->m_deps.server->DecodeDataFromRaw(
                            *data, roziz::kInfoTypeDynamic, self->m_printerType))
                        json = std::string(decoded->begin(), decoded->end());
                } else if (data) {
                    json = std::string(data->begin(), data->end());
                }
                self->handleCallbackWithData(json, remainTime(self->m_clock, t0, kPollMs), error);
            });
        return;
    }
    const std::string host = PollHost();
    Info("#-*-#：打印机最终调用SNMP的 IP 或 主机名: " + EscapeForLog(host) + "  <<------");
    server.GetNetPrinterInfo(
        host, kAuthDataPort, dynamic_oid(), roziz::kInfoTypeDynamic, m_printerType,
        [self, t0](std::optional<roziz::Data> data, int format, std::optional<roziz::Error> error) {
            std::optional<std::string> json;
            if (format == roziz::kFormatRaw && data) {
                if (auto decoded = self->m_deps.server->DecodeDataFromRaw(
                        *data, roziz::kInfoTypeDynamic, self->m_printerType))
                    json = std::string(decoded->begin(), decoded->end());
            } else if (data) {
                json = std::string(data->begin(), data->end());
            }
            self->handleCallbackWithData(json, remainTime(self->m_clock, t0, kPollMs), error);
        });
}

void VXPrinter::handleCallbackWithData(const std::optional<std::string>& json,
                                       std::uint64_t delayMs,
                                       const std::optional<roziz::Error>& error)
{
    // The next poll is scheduled once this reply has been evaluated: when the
    // evaluation ends the watch there is no queue left to schedule it on,
    // which is what a step queued on the old queue would find anyway.
    struct ScheduleNext
    {
        VXPrinter& p;
        std::uint64_t delayMs;
        // Being a destructor, this runs on each way out of the function, early returns included.
        // The lock is held while posting so that cancelTimer cannot take the queue away in
        // between.
        ~ScheduleNext()
        {
            std::lock_guard<std::mutex> lock(p.m_queueMutex);
            if (!p.m_queue)
                return;
            std::weak_ptr<VXPrinter> self = p.weak_from_this();
            p.m_queue->PostAfter(delayMs, [self] {
                // Checked again when the step comes due, since the watch may have ended during the
                // delay.
                if (auto w = self.lock(); w && w->m_num > 0)
                    w->refreshPrinterStatus();
            });
        }
    } next{*this, delayMs};
    if (error) {
        Error("SNMP获取打印机动态信息错误，URI:" + EscapeForLog(m_uri) +
              ", Error:" + error->domain + " " + EscapeForLog(error->description));
        // This error ends the watch at once, without using up the failure allowance.
        if (error->domain == roziz::kDomainInvalidSnmpVersion) {
            cancelTimer();
            return;
        }
        const int failed = ++m_failed;
        // Failures to connect are ignored twice and acted on from the third; other errors are
        // ignored once and acted on from the second.
        if (error->domain == roziz::kDomainConnectServerFailed && failed < 3)
            return;
        if (failed >= 2) {
            std::lock_guard<std::mutex> rules(m_rulesMutex);
            showPrinterStatusWithDic(nullptr, nullptr);
            // A full counter of 30 lasts for 15 such steps if nothing else changes it. The rules
            // lock is still held here, so cancelTimer, reached through updateTimer, must not take
            // it.
            m_num -= 2;
            updateTimer();
        }
        return;
    }
    // A reply without an error restores the full life and clears the failures, so only an unbroken
    // run of errors can drain the counter on this path.
    m_num = kLife;
    m_failed = 0;
    handleJSONData(json, false);
}

} // namespace vx::statusmonitor
