// The module side of the Image Capture channel: ICD_ScannerMain's loop, the
// requests it turns into callbacks, and the calls a module makes back.
//
// Threads: the loop runs on the thread that called ICD_ScannerMain (the
// module's main thread) and is the only one that touches the object
// records and calls the module. A reader thread reads every frame from the
// host: requests go to the loop's queue, replies to notifications wake the
// thread waiting for them, so a notification waits for its answer even while
// the main thread is busy with a scan.
#include "platform/ica/icadevices.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "platform/base/guard.h"
#include "platform/ica/wire.h"
#include "platform/io/uniquefd.h"

using vx::ica::PlistPtr;
namespace wire = vx::ica::wire;
namespace ica = vx::ica;

namespace {

// ---- Framework defaults of the callback table ----

ICAError DefaultOpenUSB(std::uint32_t, ScannerObjectInfo*) { return kICAUnimplementedErr; }
ICAError DefaultOpenUSBWithPath(std::uint32_t, const char*, ScannerObjectInfo*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultObject(ScannerObjectInfo*) { return kICAUnimplementedErr; }
ICAError DefaultGetObjectInfo(const ScannerObjectInfo*, std::uint32_t, ScannerObjectInfo*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultPropertyData(const ScannerObjectInfo*, void*, std::uint32_t)
{
    return kICAUnimplementedErr;
}
ICAError DefaultReadFileData(const ScannerObjectInfo*, std::uint32_t, void*, std::uint32_t,
                             std::uint32_t*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultWriteFileData(const ScannerObjectInfo*, const char*, std::uint32_t, const void*,
                              std::uint32_t, std::uint32_t*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultSendMessage(const ScannerObjectInfo*, ICD_ScannerObjectSendMessagePB*,
                            ICDCompletion)
{
    return kICAUnimplementedErr;
}
ICAError DefaultAddProperties(ScannerObjectInfo*, plist_t) { return kICAUnimplementedErr; }
ICAError DefaultOpenFireWire(std::uint64_t, ScannerObjectInfo*) { return kICAUnimplementedErr; }
ICAError DefaultOpenFireWireWithPath(std::uint64_t, const char*, ScannerObjectInfo*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultSession(const ScannerObjectInfo*, ICD_ScannerOpenSessionPB*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultParameters(const ScannerObjectInfo*, ICD_ScannerGetParametersPB*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultStatus(const ScannerObjectInfo*, ICD_ScannerStatusPB*)
{
    return kICAUnimplementedErr;
}
ICAError DefaultOpenOther(plist_t, ScannerObjectInfo*) { return kICAUnimplementedErr; }

// The entries match the members of ICD_ScannerCallbackFunctions by position, so a member added or
// moved there needs the same change here. Members with the same signature share one default, which
// answers kICAUnimplementedErr and leaves its arguments alone.
constexpr ICD_ScannerCallbackFunctions kDefaults = {
    DefaultOpenUSB,       DefaultOpenUSBWithPath,
    DefaultObject,        DefaultObject,
    DefaultGetObjectInfo, DefaultObject,
    DefaultPropertyData,  DefaultPropertyData,
    DefaultReadFileData,  DefaultWriteFileData,
    DefaultSendMessage,   DefaultAddProperties,
    DefaultOpenFireWire,  DefaultOpenFireWireWithPath,
    DefaultSession,       DefaultSession,
    DefaultPropertyData,  DefaultParameters,
    DefaultParameters,    DefaultStatus,
    DefaultSession,       DefaultOpenOther,
    DefaultOpenOther,     DefaultOpenOther,
};

// The largest piece of a file one request may read, and the largest message
// buffer: both far above what a host asks for, far below what would strain
// the module.
constexpr std::uint32_t kMaxReadLength = 4u * 1024 * 1024;
constexpr std::uint32_t kMaxMessageData = 64u * 1024;

// One object the host can name: a device (made by an open) or a child object
// (a saved page, made by GetObjectInfo).
struct Record
{
    ScannerObjectInfo info{};
    ICAObject handle = 0; // the host's name for it (a device's icaObject too)
    bool device = true;
    // 0 for a device. A child's parent is always a device, since getObjectInfo accepts nothing
    // else, so records are at most two levels deep.
    ICAObject parent = 0;
    std::string key;   // "usb:%08x", "net:<service name>", "fw:%016llx"
    std::string model; // as the finder or the host named it
};

// Lives on Dispatch's stack while the module handles one message. OnMessageCompleted gets back to
// this record from the address of the header, so neither pb nor the header inside it may move from
// first place.
struct SendMessageCall
{
    ICD_ScannerObjectSendMessagePB pb{}; // first: the completion gets its header
    bool completed = false;
};

void OnMessageCompleted(ICDHeader* header)
{
    // The header is the first member of the parameter block, which is the
    // first member of the call record.
    reinterpret_cast<SendMessageCall*>(header)->completed = true;
}

// Reads a fixed-size text field that need not end in a zero: a 4-byte field with "ab" and a zero
// gives "ab", one filled with "abcd" gives all four characters.
std::string FixedText(const std::uint8_t* field, std::size_t size)
{
    const void* end = std::memchr(field, 0, size);
    const std::size_t n = end ? std::size_t(static_cast<const std::uint8_t*>(end) - field) : size;
    return std::string(reinterpret_cast<const char*>(field), n);
}

// The running module: the queues that feed the main thread, the object records and the host
// channel. Notify, Post, Terminate and ReplyToTerminate are for other threads too, while RunTasks
// and ConnectUSB refuse them. SetFinder and SetIdle take no lock and belong before Run.
class Framework
{
public:
    Framework(int fd, unsigned periodicMs, vx::LogFn log)
        : m_fd(fd), m_writer(fd), m_periodicMs(periodicMs), m_log(std::move(log))
    {
    }

    int Run();

    ICAError Notify(plist_t dict, bool wait);
    bool Post(std::function<void()> task, bool wait);
    bool RunTasks(unsigned timeoutMs);
    bool IsMain() const { return std::this_thread::get_id() == m_mainThread; }
    void Terminate();
    void ReplyToTerminate(bool terminate);
    ICAError ConnectUSB(std::uint32_t locationID);
    void SetFinder(ICDDeviceFinder finder) { m_finder = std::move(finder); }
    void SetIdle(std::function<void()> idle, unsigned periodMs)
    {
        m_idle = std::move(idle);
        m_idleMs = periodMs;
    }

private:
    // Work handed to the main thread by Post. done is null when nobody waits; otherwise the poster
    // holds a second reference, so the flag outlives the task.
    struct Task
    {
        std::function<void()> run;
        std::shared_ptr<bool> done; // set (under m_mutex) once run, when someone waits
    };

    void ReadLoop();
    // Runs the oldest posted task with lock released, and tells a waiter;
    // lock (on m_mutex) is held again afterwards.
    void RunFirstTask(std::unique_lock<std::mutex>& lock);
    void Serve(const wire::Frame& frame);
    ICAError Dispatch(const std::string& call, plist_t args, plist_t result);
    void Log(const std::string& line) { vx::Log(m_log, vx::LogLevel::Info, line); }

    Record* Find(plist_t args, bool deviceOnly);
    Record* NewRecord(bool device);
    void Drop(ICAObject object);
    ICAError OpenUSB(std::uint32_t locationID, const std::string& model, ICAObject* object);
    ICAError OpenTCP(plist_t params, const std::string& model, ICAObject* object);
    ICAError Close(Record* record);
    void ListDevices(plist_t args, plist_t result);
    void CloseAll();

    // Not owned: ICD_ScannerMain keeps the descriptor open until Run has returned.
    int m_fd;
    // Used by the main loop for replies, by the reader for malformed requests and by the threads
    // that send notifications.
    wire::Writer m_writer;
    unsigned m_periodicMs;
    vx::LogFn m_log;
    std::thread::id m_mainThread;
    std::thread m_reader;
    ICDDeviceFinder m_finder;
    std::function<void()> m_idle;
    unsigned m_idleMs = 0;

    std::mutex m_mutex; // the queues, the replies and the flags below
    std::condition_variable m_cv;
    std::deque<wire::Frame> m_requests;
    std::deque<Task> m_tasks;
    // The host's codes by notification id. The reader stores them here, so an answer that arrives
    // before its sender begins to wait is not lost.
    std::map<std::uint32_t, std::int32_t> m_replies;
    std::uint32_t m_nextNotification = 1;
    bool m_closed = false; // the host channel is gone
    bool m_quit = false;   // the application is terminating
    // Set when the delegate answered Later; only then can ReplyToTerminate end the loop.
    bool m_terminatePending = false;

    // Main thread only.
    std::map<ICAObject, std::unique_ptr<Record>> m_records;
    // Starts at 1 because 0 stands for no object. Drop does not give numbers back, so an old
    // handle does not name a newer device.
    ICAObject m_nextObject = 1;
    // The USB device opened last, 0 when that open failed. It carries the handle of a connect made
    // inside a callback back to the OpenUSB(0) that is waiting for it.
    ICAObject m_lastConnected = 0;
};

std::mutex g_frameworkMutex; // g_framework itself
std::shared_ptr<Framework> g_framework;
// ICD_ScannerMain copies the logger, finder and idle handler once at its start, so one set later
// does not reach the running loop. The delegate is looked up anew at each terminate request.
std::mutex g_settingsMutex; // the logger, finder and delegate below
vx::LogFn g_log;
ICDDeviceFinder g_finder;
std::function<void()> g_idle;
unsigned g_idleMs = 0;
ICDApplicationDelegate* g_delegate = nullptr;

// Returns a counted reference, so the framework stays alive through a module thread's call even
// when ICD_ScannerMain clears g_framework meanwhile. Null while no loop is running.
std::shared_ptr<Framework> Current()
{
    std::lock_guard<std::mutex> lock(g_frameworkMutex);
    return g_framework;
}

// ---- The loop ----

int Framework::Run()
{
    m_mainThread = std::this_thread::get_id();
    m_reader = std::thread([this] { ReadLoop(); });
    const auto period = std::chrono::milliseconds(m_periodicMs);
    auto next = std::chrono::steady_clock::now() + period;
    const auto idlePeriod = std::chrono::milliseconds(m_idleMs);
    auto nextIdle = std::chrono::steady_clock::now() + idlePeriod;
    for (;;) {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Sleeps until work arrives or the nearer timer is due. With a period of 1000 ms and an
        // idle period of 200 ms it wakes after about 200 ms, runs the idle handler and waits
        // again.
        m_cv.wait_until(lock, m_idle ? std::min(next, nextIdle) : next, [&] {
            return !m_tasks.empty() || !m_requests.empty() || m_closed || m_quit;
        });
        // The order of these checks matters. Tasks come first, even when quitting, so that threads
        // waiting in Post are released. Next comes the end of the loop, which leaves queued
        // requests unserved, then one request. The timers below run only in a pass that found no
        // work, so a busy queue delays them.
        if (!m_tasks.empty()) {
            RunFirstTask(lock);
            continue;
        }
        if (m_quit || m_closed)
            break;
        if (!m_requests.empty()) {
            wire::Frame frame = std::move(m_requests.front());
            m_requests.pop_front();
            // Served without the lock: a callback may send a notification, which takes m_mutex,
            // and the reader needs the mutex to store the reply that callback waits for.
            lock.unlock();
            Serve(frame);
            continue;
        }
        lock.unlock();
        if (m_idle && std::chrono::steady_clock::now() >= nextIdle) {
            vx::GuardBoundary({0, 0}, nullptr, [&] {
                m_idle();
                return 0;
            });
            nextIdle = std::chrono::steady_clock::now() + idlePeriod;
        }
        if (std::chrono::steady_clock::now() >= next) {
            const auto proc = gICDScannerCallbackFunctions.scannerPeriodicTask;
            // The handles are collected first because a periodic task may connect a device, which
            // changes m_records; each one is looked up again before its call.
            std::vector<ICAObject> devices;
            for (const auto& [object, record] : m_records) {
                if (record->device)
                    devices.push_back(object);
            }
            for (ICAObject object : devices) {
                auto it = m_records.find(object);
                if (proc && it != m_records.end())
                    vx::GuardBoundary({0, 0}, nullptr,
                                      [&] { return int(proc(&it->second->info)); });
            }
            // Counted from now and not from the old due time, so a long scan is followed by one
            // periodic call instead of a burst of missed ones.
            next = std::chrono::steady_clock::now() + period;
        }
    }
    // Done while the reader still runs: after a quit, a close callback can still send a
    // notification and get its reply.
    CloseAll();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the same lock that covers the clearing of m_tasks, so no Post can add a task
        // after the queue was emptied.
        m_closed = true;
        for (Task& task : m_tasks) {
            if (task.done)
                *task.done = true; // never run: its waiter must not wait for good
        }
        m_tasks.clear();
    }
    m_cv.notify_all();
    ::shutdown(m_fd, SHUT_RDWR);
    // The shutdown above ends the read in which the reader is blocked; without it this join could
    // last as long as the host keeps its end open.
    m_reader.join();
    return 0;
}

// Body of the reader thread. It touches no record and calls nothing from the callback table; it
// fills m_requests and m_replies and wakes the waiters until the channel ends.
void Framework::ReadLoop()
{
    for (;;) {
        wire::Frame frame;
        std::string why;
        const wire::ReadStatus status = wire::ReadFrame(m_fd, &frame, &why);
        if (status == wire::ReadStatus::Ok) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (frame.kind == wire::Kind::Request) {
                m_requests.push_back(std::move(frame));
                m_cv.notify_all();
            } else if (frame.kind == wire::Kind::NotificationReply) {
                m_replies[frame.id] = frame.code;
                m_cv.notify_all();
            }
            continue;
        }
        if (status == wire::ReadStatus::Malformed) {
            Log("ICD: malformed frame from the host: " + why);
            // A malformed request is answered here because it never reaches Serve, and the host
            // may be waiting for that id. Reading then goes on with the next frame.
            if (frame.kind == wire::Kind::Request)
                m_writer.Write(wire::Kind::Reply, frame.id, kICAParamErr, nullptr);
            continue;
        }
        // A status other than Ok and Malformed ends the channel for good, but only Broken is
        // logged. m_closed then stops the main loop and wakes the threads waiting in Notify.
        if (status == wire::ReadStatus::Broken)
            Log("ICD: the host channel is out of step: " + why);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_cv.notify_all();
        return;
    }
}

// Sends one reply per request, also when it failed or had no call name. Dispatch fills result as
// it goes, so an error reply can carry entries too, such as object 0 after a failed open.
void Framework::Serve(const wire::Frame& frame)
{
    PlistPtr result = ica::NewDict();
    const std::string call = ica::StringValue(ica::DictGet(frame.body.get(), "call")).value_or("");
    ICAError rc = kICAParamErr;
    if (!ica::IsDict(frame.body.get()) || call.empty()) {
        Log("ICD: a request without a call");
    } else {
        rc = ICAError(vx::GuardBoundary({kICAOutOfMemoryErr, kICADeviceErr}, nullptr, [&] {
            return int(Dispatch(call, frame.body.get(), result.get()));
        }));
    }
    m_writer.Write(wire::Kind::Reply, frame.id, rc, result.get());
}

// ---- Records ----

Record* Framework::NewRecord(bool device)
{
    auto record = std::make_unique<Record>();
    record->device = device;
    const ICAObject object = m_nextObject++;
    record->handle = object;
    record->info.icaObject = object;
    // The record sits behind a unique_ptr, so its address, which the module gets as &info, stays
    // the same while other records come and go.
    Record* raw = record.get();
    m_records.emplace(object, std::move(record));
    return raw;
}

// Removes the record and, for a device, its children, without telling the module. Pointers to them
// from Find or NewRecord are dead afterwards.
void Framework::Drop(ICAObject object)
{
    for (auto it = m_records.begin(); it != m_records.end();) {
        if (it->first == object || (!it->second->device && it->second->parent == object))
            it = m_records.erase(it);
        else
            ++it;
    }
}

Record* Framework::Find(plist_t args, bool deviceOnly)
{
    const auto object = ica::IntValue(ica::DictGet(args, "object"));
    // Checked before the conversion, so a number too large for ICAObject is refused and not cut
    // down to the handle of some other object.
    if (!object || *object <= 0 || *object > std::numeric_limits<ICAObject>::max())
        return nullptr;
    auto it = m_records.find(ICAObject(*object));
    if (it == m_records.end() || (deviceOnly && !it->second->device))
        return nullptr;
    return it->second.get();
}

// Opens the device at locationID; 0 asks the module to look for one itself. Say the question gets
// record 1: the module calls ICDConnectUSBDevice, the nested OpenUSB makes record 2 and sets
// m_lastConnected to 2, record 1 is dropped and the host gets 2.
ICAError Framework::OpenUSB(std::uint32_t locationID, const std::string& model, ICAObject* object)
{
    Record* record = NewRecord(true);
    char key[32];
    std::snprintf(key, sizeof key, "usb:%08x", locationID);
    record->key = key;
    record->model = model;
    const ICAObject self = record->handle;
    // Cleared first, so that a search that connects nothing gives 0 and not the device of an
    // earlier open.
    m_lastConnected = 0;
    const auto proc = gICDScannerCallbackFunctions.scannerOpenUSBDevice;
    const ICAError rc = proc ? proc(locationID, &record->info) : kICAUnimplementedErr;
    if (locationID == 0) {
        // The module looked for a device itself and connected it through
        // ICDConnectUSBDevice; this record was only the question.
        Drop(self);
        *object = rc == kICANoErr ? m_lastConnected : 0;
        return rc;
    }
    if (rc != kICANoErr) {
        // A failed open is still followed by the module's close callback, and then the record
        // goes. The caller gets the open's error; the result of the close is ignored.
        Close(m_records.at(self).get());
        return rc;
    }
    *object = self;
    m_lastConnected = self;
    return rc;
}

// Opens a network device under the key "net:" plus its Bonjour service name. The name is required
// because ListDevices recognises an open device by that key alone.
ICAError Framework::OpenTCP(plist_t params, const std::string& model, ICAObject* object)
{
    const auto name = ica::StringValue(ica::DictGet(params, kICABonjourServiceNameKey));
    if (!ica::IsDict(params) || !name || name->empty())
        return kICAParamErr;
    Record* record = NewRecord(true);
    record->key = "net:" + *name;
    record->model = model;
    const ICAObject self = record->handle;
    const auto proc = gICDScannerCallbackFunctions.scannerOpenTCPIPDevice;
    const ICAError rc = proc ? proc(params, &record->info) : kICAUnimplementedErr;
    if (rc != kICANoErr) {
        Close(m_records.at(self).get());
        return rc;
    }
    *object = self;
    return rc;
}

// Calls the module's close callback and drops the record with its children whatever that returned,
// so record must not be used afterwards.
ICAError Framework::Close(Record* record)
{
    const ICAObject object = record->handle;
    const auto proc = gICDScannerCallbackFunctions.scannerCloseDevice;
    const ICAError rc =
        proc ? ICAError(vx::GuardBoundary({kICAOutOfMemoryErr, kICADeviceErr}, nullptr,
                                          [&] { return int(proc(&record->info)); }))
             : kICAUnimplementedErr;
    Drop(object);
    return rc;
}

void Framework::CloseAll()
{
    // A separate list of handles, because Close erases from m_records, which would break a loop
    // over the map itself.
    std::vector<ICAObject> devices;
    for (const auto& [object, record] : m_records) {
        if (record->device)
            devices.push_back(object);
    }
    for (ICAObject object : devices) {
        auto it = m_records.find(object);
        if (it != m_records.end())
            Close(it->second.get());
    }
    m_records.clear();
}

ICAError Framework::ConnectUSB(std::uint32_t locationID)
{
    // Location 0 would ask the module to search again from inside its own search. Other threads
    // are refused because the records belong to the main thread.
    if (!IsMain() || locationID == 0)
        return kICAParamErr;
    ICAObject object = 0;
    const ICAError rc = OpenUSB(locationID, "", &object);
    m_lastConnected = object;
    return rc;
}

// The device list: what the module's finder reports and what the host names,
// each opened once; then every open device.
void Framework::ListDevices(plist_t args, plist_t result)
{
    // Without a usable "network" argument the finder is told to search the network too.
    const bool network = ica::BoolValue(ica::DictGet(args, "network")).value_or(true);
    std::vector<ICDFoundDevice> found;
    if (m_finder)
        found = m_finder(network);
    plist_t named = ica::DictGet(args, "named");
    for (std::uint32_t i = 0; i < ica::ArraySize(named); ++i) {
        plist_t params = ica::ArrayItem(named, i);
        if (!ica::IsDict(params))
            continue;
        ICDFoundDevice device;
        // Copied because the ICDFoundDevice owns its parameters, while params still belongs to the
        // request.
        device.tcpParams = ica::Copy(params);
        device.model = ica::StringValue(ica::DictGet(params, "model")).value_or("");
        found.push_back(std::move(device));
    }
    // Looks at the records as they are at that moment, including those opened earlier in this
    // loop, so a service that is both found and named is opened once. Children have an empty key
    // and do not match.
    const auto isOpen = [&](const std::string& key) {
        return std::any_of(m_records.begin(), m_records.end(),
                           [&](const auto& entry) { return entry.second->key == key; });
    };
    for (const ICDFoundDevice& device : found) {
        ICAObject object = 0;
        if (device.tcpParams) {
            const auto name =
                ica::StringValue(ica::DictGet(device.tcpParams.get(), kICABonjourServiceNameKey));
            if (!name || isOpen("net:" + *name))
                continue;
            const ICAError rc = OpenTCP(device.tcpParams.get(), device.model, &object);
            if (rc != kICANoErr)
                Log("ICD: network device " + *name + " did not open: " + std::to_string(rc));
        } else if (device.locationID != 0) {
            char key[32];
            // Must give the same text as in OpenUSB: location 0x14100000 is "usb:14100000" in both
            // places. Otherwise each list request would open the device again.
            std::snprintf(key, sizeof key, "usb:%08x", device.locationID);
            if (isOpen(key))
                continue;
            const ICAError rc = OpenUSB(device.locationID, device.model, &object);
            if (rc != kICANoErr)
                Log(std::string("ICD: USB device ") + key + " did not open: " + std::to_string(rc));
        }
    }
    // Built from the records, so it also holds devices opened by earlier requests and leaves out
    // those that just failed to open. A failed one is tried again when a later list request finds
    // it.
    PlistPtr list = ica::NewArray();
    for (const auto& [object, record] : m_records) {
        if (!record->device)
            continue;
        PlistPtr entry = ica::NewDict();
        ica::DictSetInt(entry.get(), "object", object);
        ica::DictSetString(entry.get(), "key", record->key);
        ica::DictSetString(entry.get(), "name",
                           FixedText(record->info.name, sizeof record->info.name));
        ica::DictSetString(entry.get(), "model", record->model);
        ica::ArrayAppend(list.get(), std::move(entry));
    }
    ica::DictSet(result, "devices", std::move(list));
}

// Makes the "info" entry of a getObjectInfo reply. icaObject is the number the module wrote; the
// handle the host must use travels separately as "child".
PlistPtr ObjectInfoDict(const ScannerObjectInfo& info)
{
    PlistPtr d = ica::NewDict();
    ica::DictSetInt(d.get(), "icaObject", info.icaObject);
    ica::DictSetInt(d.get(), "objectType", info.icaObjectInfo.objectType);
    ica::DictSetInt(d.get(), "objectSubtype", info.icaObjectInfo.objectSubtype);
    ica::DictSetInt(d.get(), "uniqueID", info.uniqueID);
    ica::DictSetInt(d.get(), "thumbnailSize", info.thumbnailSize);
    ica::DictSetInt(d.get(), "dataSize", info.dataSize);
    ica::DictSetInt(d.get(), "dataWidth", info.dataWidth);
    ica::DictSetInt(d.get(), "dataHeight", info.dataHeight);
    ica::DictSetInt(d.get(), "flags", info.flags);
    ica::DictSetString(d.get(), "name", FixedText(info.name, sizeof info.name));
    ica::DictSetString(d.get(), "creationDate",
                       FixedText(info.creationDate, sizeof info.creationDate));
    return d;
}

// An unsigned 32-bit argument; nothing for a missing key or another value.
std::optional<std::uint32_t> U32Arg(plist_t args, const char* key)
{
    const auto v = ica::IntValue(ica::DictGet(args, key));
    // 4294967296 and -1 give nothing instead of wrapping to 0 and 4294967295, so the caller can
    // refuse them or use its default.
    if (!v || *v < 0 || *v > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    return std::uint32_t(*v);
}

// Turns one named request into a callback and puts what it yields into result. Calls that list or
// open devices come first, as they need no existing object; the others share one record lookup. A
// null entry in the callback table is answered with kICAUnimplementedErr.
ICAError Framework::Dispatch(const std::string& call, plist_t args, plist_t result)
{
    const ICD_ScannerCallbackFunctions& cb = gICDScannerCallbackFunctions;
    if (call == "listDevices") {
        ListDevices(args, result);
        return kICANoErr;
    }
    if (call == "openUSBDevice") {
        const auto location = U32Arg(args, "locationID");
        if (!location)
            return kICAParamErr;
        ICAObject object = 0;
        const ICAError rc = OpenUSB(*location, "", &object);
        // Written on failure too, where object is still 0.
        ica::DictSetInt(result, "object", object);
        return rc;
    }
    if (call == "openTCPIPDevice") {
        plist_t params = ica::DictGet(args, "params");
        ICAObject object = 0;
        const ICAError rc = OpenTCP(params, "", &object);
        ica::DictSetInt(result, "object", object);
        return rc;
    }
    if (call == "openFireWireDevice") {
        const auto guid = ica::IntValue(ica::DictGet(args, "guid"));
        if (!guid)
            return kICAParamErr;
        Record* record = NewRecord(true);
        char key[40];
        // The 64-bit number arrives as a signed value and is printed as unsigned, so -1 gives
        // "fw:ffffffffffffffff".
        std::snprintf(key, sizeof key, "fw:%016llx", static_cast<unsigned long long>(*guid));
        record->key = key;
        const ICAObject self = record->handle;
        const ICAError rc =
            cb.scannerOpenFireWireDeviceWithPath
                ? cb.scannerOpenFireWireDeviceWithPath(std::uint64_t(*guid), "", &record->info)
                : kICAUnimplementedErr;
        if (rc != kICANoErr) {
            Close(m_records.at(self).get());
            return rc;
        }
        ica::DictSetInt(result, "object", self);
        return rc;
    }

    // Only readFileData and sendMessage may name a child; the other calls need a device. An
    // unknown call without a valid object ends here, before the log line at the end.
    Record* record = Find(args, call != "readFileData" && call != "sendMessage");
    if (!record)
        return kICAParamErr;
    ScannerObjectInfo* info = &record->info;
    if (call == "closeDevice")
        return Close(record);
    if (call == "openSession" || call == "closeSession" || call == "start") {
        ICD_ScannerOpenSessionPB pb{};
        pb.object = info->icaObject;
        const auto proc = call == "openSession"    ? cb.scannerOpenSession
                          : call == "closeSession" ? cb.scannerCloseSession
                                                   : cb.scannerStart;
        return proc ? proc(info, &pb) : kICAUnimplementedErr;
    }
    if (call == "getParameters" || call == "setParameters") {
        ICD_ScannerGetParametersPB pb{};
        pb.object = info->icaObject;
        if (call == "getParameters") {
            // The module fills this dictionary through pb.theDict, which only borrows it. It is
            // sent even with an error code, holding whatever the module had put in by then.
            PlistPtr dict = ica::NewDict();
            pb.theDict = dict.get();
            const ICAError rc =
                cb.scannerGetParameters ? cb.scannerGetParameters(info, &pb) : kICAUnimplementedErr;
            ica::DictSet(result, "dict", std::move(dict));
            return rc;
        }
        // A missing or malformed dictionary reaches the module as none.
        plist_t dict = ica::DictGet(args, "dict");
        pb.theDict = ica::IsDict(dict) ? dict : nullptr;
        return cb.scannerSetParameters ? cb.scannerSetParameters(info, &pb) : kICAUnimplementedErr;
    }
    if (call == "status") {
        ICD_ScannerStatusPB pb{};
        pb.object = info->icaObject;
        const ICAError rc = cb.scannerStatus ? cb.scannerStatus(info, &pb) : kICAUnimplementedErr;
        ica::DictSetInt(result, "status", pb.status);
        return rc;
    }
    if (call == "getObjectInfo") {
        const auto index = U32Arg(args, "index");
        if (!index)
            return kICAParamErr;
        if (!cb.scannerGetObjectInfo)
            return kICAUnimplementedErr;
        const ICAObject parent = record->handle;
        // Made before the call so that the module can write straight into child->info. Each
        // success adds a new handle, also for an index asked before.
        Record* child = NewRecord(false);
        child->parent = parent;
        const ICAObject handle = child->handle;
        // The module fills the child record itself, its own object number
        // included; the host names the child by the handle below.
        child->info.icaObject = 0;
        const ICAError rc = cb.scannerGetObjectInfo(info, *index, &child->info);
        if (rc != kICANoErr) {
            // Unlike a failed device open, a failed child is removed without another call to the
            // module.
            m_records.erase(handle);
            return rc;
        }
        ica::DictSetInt(result, "child", handle);
        ica::DictSet(result, "info", ObjectInfoDict(child->info));
        return rc;
    }
    if (call == "readFileData") {
        const auto offset = U32Arg(args, "offset");
        const auto length = U32Arg(args, "length");
        const std::uint32_t dataType = U32Arg(args, "dataType").value_or(0);
        if (!offset || !length || *length > kMaxReadLength)
            return kICAParamErr;
        if (!cb.scannerReadFileData)
            return kICAUnimplementedErr;
        // At least one byte, so the module gets a valid pointer for length 0 as well.
        std::vector<std::uint8_t> buffer(*length ? *length : 1);
        std::uint32_t got = *length;
        const ICAError rc = cb.scannerReadFileData(info, dataType, buffer.data(), *offset, &got);
        // got goes in as the room in the buffer and comes back as the bytes read. For length 1000,
        // a got of 300 sends 300 bytes, while 2000 is cut to 1000 so that nothing past the buffer
        // is read.
        ica::DictSetData(result, "data", buffer.data(), std::min(got, *length));
        return rc;
    }
    if (call == "sendMessage") {
        const auto type = U32Arg(args, "messageType");
        if (!type)
            return kICAParamErr;
        std::vector<std::uint8_t> data;
        // The entry is optional, but one of another type is refused and not taken as empty.
        if (plist_t given = ica::DictGet(args, "data")) {
            if (!ica::DataValue(given, &data))
                return kICAParamErr;
        }
        const auto size = U32Arg(args, "dataSize");
        if (size)
            data.resize(*size);
        if (data.size() > kMaxMessageData)
            return kICAParamErr;
        if (!cb.scannerSendMessage)
            return kICAUnimplementedErr;
        // message and data last only until this request ends, so the module must call the
        // completion before scannerSendMessage returns and must keep neither pointer.
        SendMessageCall message;
        message.pb.object = info->icaObject;
        message.pb.message.messageType = *type;
        message.pb.message.startByte = U32Arg(args, "startByte").value_or(0);
        message.pb.message.dataType = U32Arg(args, "dataType").value_or(0);
        message.pb.message.dataPtr = data.empty() ? nullptr : data.data();
        message.pb.message.dataSize = std::uint32_t(data.size());
        message.pb.totalDataSize = std::uint32_t(data.size());
        const ICAError rc = cb.scannerSendMessage(info, &message.pb, &OnMessageCompleted);
        ica::DictSetInt(result, "err", message.pb.header.err);
        ica::DictSetInt(result, "result", message.pb.result);
        ica::DictSetInt(result, "dataType", message.pb.message.dataType);
        ica::DictSetBool(result, "completed", message.completed);
        // The answer comes back in the buffer that carried the request. Its length was fixed
        // before the call, so a dataSize changed by the module does not alter it.
        ica::DictSetData(result, "data", data.data(), data.size());
        // The module deleted the object the message named ('del1'): the
        // host's handle for it goes too.
        if (rc == kICANoErr && !record->device && *type == ICDFourCC("del1"))
            Drop(record->handle);
        return rc;
    }
    if (call == "addProperties") {
        PlistPtr dict = ica::NewDict();
        const ICAError rc = cb.scannerAddPropertiesToCFDictionary
                                ? cb.scannerAddPropertiesToCFDictionary(info, dict.get())
                                : kICAUnimplementedErr;
        ica::DictSet(result, "properties", std::move(dict));
        return rc;
    }
    if (call == "cleanup")
        return cb.scannerCleanup ? cb.scannerCleanup(info) : kICAUnimplementedErr;
    Log("ICD: unknown request " + vx::EscapeForLog(call));
    return kICAParamErr;
}

// ---- Calls from module threads ----

ICAError Framework::Notify(plist_t dict, bool wait)
{
    std::uint32_t id = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_closed)
            return wait ? kICAUserCanceledErr : kICAHostGoneErr;
        // Taken under the lock, so two threads notifying at once get different ids.
        id = m_nextNotification++;
    }
    // Written without m_mutex: while the host is slow to read, the reader must still be able to
    // store requests and replies.
    if (!m_writer.Write(wire::Kind::Notification, id, wait ? 1 : 0, dict))
        return wait ? kICAUserCanceledErr : kICAHostGoneErr;
    if (!wait)
        return kICANoErr;
    std::unique_lock<std::mutex> lock(m_mutex);
    // The reply may already be there, since the lock was free during the write; the condition is
    // tested before the first wait. On the main thread this wait holds up requests and tasks, but
    // the reader still delivers the reply.
    m_cv.wait(lock, [&] { return m_replies.count(id) != 0 || m_closed; });
    auto it = m_replies.find(id);
    // The channel closed without an answer. The module sees the same code as for a cancel by the
    // user.
    if (it == m_replies.end())
        return kICAUserCanceledErr;
    const std::int32_t code = it->second;
    m_replies.erase(it);
    // Clamping keeps an error an error: 65536 becomes 32767, while cutting it to 16 bits would
    // give 0, which reads as success.
    return code == 0                     ? kICANoErr
           : code == kICAUserCanceledErr ? kICAUserCanceledErr
                                         : ICAError(std::clamp<std::int32_t>(code, -32768, 32767));
}

// Runs the tasks posted to the main thread from inside a callback, waiting
// at most timeoutMs for the first; requests stay queued.
bool Framework::RunTasks(unsigned timeoutMs)
{
    // Tasks may touch the module and its records, which belong to the main thread, so other
    // threads are turned away.
    if (!IsMain())
        return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                  [&] { return !m_tasks.empty() || m_closed || m_quit; });
    // Also runs tasks posted while earlier ones ran, and goes on after a quit or a lost host so
    // that their posters are released.
    while (!m_tasks.empty())
        RunFirstTask(lock);
    return !m_closed && !m_quit;
}

void Framework::RunFirstTask(std::unique_lock<std::mutex>& lock)
{
    // Taken out of the queue before it runs, so a task that itself calls RunTasks is not started
    // again. The lock is released because the task may call Notify or ReplyToTerminate, which take
    // the same mutex.
    Task task = std::move(m_tasks.front());
    m_tasks.pop_front();
    lock.unlock();
    vx::GuardBoundary({0, 0}, nullptr, [&] {
        task.run();
        return 0;
    });
    lock.lock();
    if (task.done) {
        *task.done = true;
        m_cv.notify_all();
    }
}

bool Framework::Post(std::function<void()> task, bool wait)
{
    // Run in place, as the main thread would otherwise wait for itself. This holds without wait
    // too, so the task runs ahead of those already queued.
    if (IsMain()) {
        task();
        return true;
    }
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_closed || m_quit)
        return false;
    Task entry{std::move(task), wait ? std::make_shared<bool>(false) : nullptr};
    // Fetched before entry is moved into the queue on the next line.
    std::shared_ptr<bool> done = entry.done;
    m_tasks.push_back(std::move(entry));
    m_cv.notify_all();
    if (wait)
        m_cv.wait(lock, [&] { return *done; });
    return true;
}

void Framework::Terminate()
{
    Post(
        [this] {
            // Asked on the main thread and before m_mutex is taken, so the delegate may send
            // notifications from inside its answer. Without a delegate the answer is Now; a reply
            // other than Now and Later changes nothing.
            ICDApplicationDelegate* delegate = ICDApplicationDelegateNow();
            const ICDTerminateReply reply =
                delegate ? delegate->applicationShouldTerminate() : ICDTerminateReply::Now;
            std::lock_guard<std::mutex> lock(m_mutex);
            if (reply == ICDTerminateReply::Now)
                m_quit = true;
            else if (reply == ICDTerminateReply::Later)
                m_terminatePending = true;
            m_cv.notify_all();
        },
        false);
}

void Framework::ReplyToTerminate(bool terminate)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Without an open question the reply has no effect. A refusal closes the question too, so
    // ending the application then needs a new ICDTerminateApplication.
    if (m_terminatePending && terminate)
        m_quit = true;
    m_terminatePending = false;
    m_cv.notify_all();
}

// Accepts a whole decimal number from min to max and otherwise leaves out alone: "12x", an empty
// text and a number too large for long are refused.
bool ParseArg(const char* text, long min, long max, long* out)
{
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it, so an old value would be taken for an
    // error.
    errno = 0;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || v < min || v > max)
        return false;
    *out = v;
    return true;
}

} // namespace

// The writable table that the loop reads at each call. An entry the module does not replace keeps
// its default.
ICD_ScannerCallbackFunctions gICDScannerCallbackFunctions = kDefaults;

const ICD_ScannerCallbackFunctions& ICDDefaultScannerCallbackFunctions() { return kDefaults; }

void ICDSetLogger(vx::LogFn log)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_log = std::move(log);
}

// Runs the loop on the calling thread until the host or the application ends it, and returns 2
// when it has no usable channel. Arguments it does not know are skipped.
int ICD_ScannerMain(int argc, const char* const argv[])
{
    long fd = -1, periodic = 1000;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        const bool hasValue = i + 1 < argc && argv[i + 1];
        if (arg == "--host-fd" && hasValue) {
            if (!ParseArg(argv[++i], 0, std::numeric_limits<int>::max(), &fd))
                fd = -1;
        } else if (arg == "--periodic-ms" && hasValue) {
            if (!ParseArg(argv[++i], 1, 3600 * 1000, &periodic))
                periodic = 1000;
        }
    }
    struct stat st
    {};
    // Checked before UniqueFd takes the number over, so a descriptor that is not a socket is
    // neither used nor closed.
    if (fd < 0 || ::fstat(int(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        std::fprintf(stderr,
                     "%s: this Image Capture device module is started by an Image "
                     "Capture host (the SANE backend \"vxica\"), which hands it its "
                     "channel with --host-fd\n",
                     argc > 0 && argv[0] ? argv[0] : "module");
        return 2;
    }
    vx::UniqueFd channel{int(fd)};
    vx::LogFn log;
    ICDDeviceFinder finder;
    std::function<void()> idle;
    unsigned idleMs = 0;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        log = g_log;
        finder = g_finder;
        idle = g_idle;
        idleMs = g_idleMs;
    }
    // Works on channel's descriptor, which is declared earlier and therefore closed only after
    // this reference is gone.
    auto framework = std::make_shared<Framework>(channel.get(), unsigned(periodic), log);
    framework->SetFinder(std::move(finder));
    framework->SetIdle(std::move(idle), idleMs);
    {
        std::lock_guard<std::mutex> lock(g_frameworkMutex);
        g_framework = framework;
    }
    // g_framework must be set by now, because callbacks running inside Run reach the framework
    // through Current.
    const int rc = framework->Run();
    {
        std::lock_guard<std::mutex> lock(g_frameworkMutex);
        g_framework.reset();
    }
    return rc;
}

ICAError ICDConnectUSBDevice(std::uint32_t locationID)
{
    auto framework = Current();
    return framework ? framework->ConnectUSB(locationID) : kICAHostGoneErr;
}

ICAError ICDSendNotification(plist_t notification)
{
    auto framework = Current();
    return framework ? framework->Notify(notification, false) : kICAHostGoneErr;
}

// With no loop running this answers kICAUserCanceledErr, where the call without a wait gives
// kICAHostGoneErr.
ICAError ICDSendNotificationAndWaitForReply(plist_t notification)
{
    auto framework = Current();
    return framework ? framework->Notify(notification, true) : kICAUserCanceledErr;
}

ICAError ICDAddImageInfoToNotificationDictionary(plist_t dict, std::uint32_t width,
                                                 std::uint32_t height, std::uint32_t bytesPerRow,
                                                 std::uint32_t dataStartRow,
                                                 std::uint32_t dataNumberOfRows,
                                                 std::uint32_t dataSize, const void* dataBuffer)
{
    if (!ica::IsDict(dict))
        return kICAParamErr;
    PlistPtr image = ica::NewDict();
    ica::DictSetInt(image.get(), kICAImageWidthKey, width);
    ica::DictSetInt(image.get(), kICAImageHeightKey, height);
    ica::DictSetInt(image.get(), kICAImageBytesPerRowKey, bytesPerRow);
    ica::DictSetInt(image.get(), kICAImageDataStartRowKey, dataStartRow);
    ica::DictSetInt(image.get(), kICAImageDataNumberOfRowsKey, dataNumberOfRows);
    // Set even when dataBuffer is null; the entry then describes the rows without their bytes.
    // With a buffer, dataSize bytes must be readable there.
    ica::DictSetInt(image.get(), kICAImageDataSizeKey, dataSize);
    if (dataBuffer)
        ica::DictSetData(image.get(), kICAImageDataKey, dataBuffer, dataSize);
    ica::DictSet(dict, kICANotificationImageKey, std::move(image));
    return kICANoErr;
}

ICDColorSpace* ICDCreateColorSpace(std::uint32_t bitsPerPixel, std::uint32_t samplesPerPixel,
                                   ICAObject, const char* colorSyncMode, const void*,
                                   const char* tempProfilePath)
{
    // One sample per pixel gives model 0 and three give model 1; another count, such as 4, gives
    // null. The caller owns the result and returns it through ICDReleaseColorSpace.
    if (samplesPerPixel != 1 && samplesPerPixel != 3)
        return nullptr;
    auto* space = new ICDColorSpace;
    space->model = samplesPerPixel == 3 ? 1 : 0;
    space->bitsPerPixel = bitsPerPixel;
    space->samplesPerPixel = samplesPerPixel;
    space->colorSyncMode = colorSyncMode ? colorSyncMode : "";
    space->profilePath = tempProfilePath ? tempProfilePath : "";
    return space;
}

void ICDReleaseColorSpace(ICDColorSpace* space) { delete space; }

// False means that the task was not taken and will not run.
bool ICDPerformOnMainThread(std::function<void()> task, bool wait)
{
    auto framework = Current();
    return framework && framework->Post(std::move(task), wait);
}

bool ICDRunMainThreadTasks(unsigned timeoutMs)
{
    auto framework = Current();
    return framework && framework->RunTasks(timeoutMs);
}

bool ICDIsMainThread()
{
    auto framework = Current();
    return framework && framework->IsMain();
}

void ICDSetApplicationDelegate(ICDApplicationDelegate* delegate)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_delegate = delegate;
}

// The lock covers only the pointer, so the delegate object must stay alive while a terminate
// request may still use it.
ICDApplicationDelegate* ICDApplicationDelegateNow()
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_delegate;
}

void ICDTerminateApplication()
{
    if (auto framework = Current())
        framework->Terminate();
}

void ICDReplyToApplicationShouldTerminate(bool terminate)
{
    if (auto framework = Current())
        framework->ReplyToTerminate(terminate);
}

int ICDFrameworkVersion() { return 1600; }

void ICDSetIdleHandler(std::function<void()> handler, unsigned periodMs)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_idle = std::move(handler);
    // At least 1 ms: with 0 the idle time would be due again right after each call, and the loop
    // would spin without sleeping.
    g_idleMs = std::max(1u, periodMs);
}

void ICDSetDeviceFinder(ICDDeviceFinder finder)
{
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_finder = std::move(finder);
}

// Compares the whole type, case included; a type outside the table gives an empty extension.
std::string ICDPreferredExtensionForType(const std::string& uti)
{
    static const std::pair<const char*, const char*> kTypes[] = {
        {kUTTypeTIFF, "tiff"}, {kUTTypeJPEG, "jpeg"}, {kUTTypePNG, "png"},
        {kUTTypeBMP, "bmp"},   {kUTTypePDF, "pdf"},   {kICAUTTypeRaw, "ica"},
    };
    for (const auto& [type, extension] : kTypes) {
        if (uti == type)
            return extension;
    }
    return "";
}
