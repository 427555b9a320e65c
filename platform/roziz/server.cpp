/*
 * Finds printers over USB and Bonjour, exchanges frames and control reads with them, queries them
 * by SNMP, scans for Wi-Fi networks and turns raw records into text. A USB request first matches
 * its URI to an attached device on the caller's thread, then runs on a single-thread queue kept
 * for that device; SNMP and Wi-Fi requests get queues of their own. Results and list changes go to
 * the caller's handlers on a shared callback pool. Settings are copied out under a mutex before
 * use, so setters may be called while work is under way. Shutdown follows the flow of work:
 * searches stop first, then the queues drain, then the pool, because each stage may still post to
 * the next.
 */
#include "platform/dnssd/dnssd.h"
#include "platform/roziz/productmodule.h"
#include "platform/roziz/roziz.h"
#include "platform/roziz/snmpget.h"
#include "platform/roziz/textrules.h"
#include "platform/roziz/workers.h"
#include "platform/usb/usb.h"
#include "platform/usb/vendorid.h"
#include "platform/wlan/scan_nm.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <future>
#include <map>
#include <set>
#include <sstream>

namespace vx::roziz {

namespace {

// Prints at most max bytes as lower-case hex with a space before every fifth, ninth and later
// group of four: 00 ac ff 80 01 becomes "00acff80 01". A longer input ends in " ...", so a cut
// dump can be told from a whole one.
std::string Hex(const std::uint8_t* p, std::size_t n, std::size_t max = 96)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n && i < max; ++i) {
        if (i && i % 4 == 0)
            out += ' ';
        // The high half of the byte comes first, so 0xAC gives 'a' (10) and then 'c' (12).
        out += digits[p[i] >> 4];
        out += digits[p[i] & 15];
    }
    if (n > max)
        out += " ...";
    return out;
}

// The frame as it may appear in the log: the password field of a Wi-Fi
// settings block (command 0xFF80: SSID 0-32, 0x05 at 33, password 34-64) is
// zeroed, so a password never reaches a log file.
Data RedactedFrame(const Data& frame)
{
    // The caller still has to send the real frame, so the wiping is done on a copy.
    Data copy = frame;
    static const std::uint8_t settingsHeader[4] = {0x00, 0xAC, 0xFF, 0x80};
    // The four header bytes are looked for at every offset, not just at the start, so a settings
    // block further into the frame is found too, and the loop goes on to catch several blocks in
    // one frame.
    auto at = std::search(copy.begin(), copy.end(), settingsHeader, settingsHeader + 4);
    while (at != copy.end()) {
        const std::size_t block = std::size_t(at - copy.begin()) + kACLHeadSize;
        // Block bytes 33 to 207 are cleared, which covers more than the password field itself. The
        // second bound keeps the loop inside a frame that ends before the block does.
        for (std::size_t i = block + 33; i < block + 208 && i < copy.size(); ++i)
            copy[i] = 0;
        at = std::search(at + 1, copy.end(), settingsHeader, settingsHeader + 4);
    }
    return copy;
}

const char* LevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::Debug:
        return "DEBUG";
    case LogLevel::Info:
        return "INFO";
    case LogLevel::Warning:
        return "WARN";
    case LogLevel::Error:
        return "ERROR";
    }
    // Reached when the value is none of the named levels; the log line is still written, marked
    // "?".
    return "?";
}

// Maps a level to a number that grows with verbosity, to be compared with config.logLevel. With
// logLevel 1, errors (0) and warnings (1) pass while Info (2) and Debug (3) are dropped. A value
// outside the enum counts as Debug.
int LevelRank(LogLevel level)
{
    switch (level) {
    case LogLevel::Error:
        return 0;
    case LogLevel::Warning:
        return 1;
    case LogLevel::Info:
        return 2;
    case LogLevel::Debug:
        return 3;
    }
    return 3;
}

// What OpenPipes fills in for one use of a device. The order of the members matters: they are
// destroyed in reverse, so the interfaces go before the device they were obtained from.
struct UsbPipes
{
    std::unique_ptr<usb::Device> device;
    std::vector<std::unique_ptr<usb::Interface>> interfaces;
    // Points into interfaces and owns nothing, so it is valid just as long as that vector keeps
    // its element.
    usb::Interface* printer = nullptr; // the printer-class interface
    // Pipe numbers start at 1; 0 means that no bulk pipe has been found, which is also the state
    // after OpenPipes without a claim.
    int outPipe = 0;
    int inPipe = 0;
};

} // namespace

// Holds the state behind Server. Several members are used from queue threads, the search thread
// and the pool, so each group has its own mutex, and the order of declaration decides what
// outlives what on destruction.
struct Server::Impl
{
    // The pool size is read from the member config, not from c, which has been moved from by then.
    // This relies on config being declared before pool.
    explicit Impl(ServerConfig c)
        : config(std::move(c)), pool(std::make_unique<TaskThreads>(config.callbackThreads))
    {
        // An absent clock or scanner is replaced here, so a default-built config works while a
        // caller may still supply its own.
        if (!config.clock)
            config.clock = &SystemClock();
        if (!config.wlan)
            config.wlan = std::make_shared<wlan::NetworkManagerScanner>();
    }

    // --- settings and log -------------------------------------------------

    ServerConfig config;
    mutable std::mutex configMutex; // guards the paths, level and handlers in config
    UsbListHandler usbHandler;
    NetListHandler netHandler;

    // Filters by level, then hands the message to the log function and, if a path is set, appends
    // it to the file. It takes configMutex itself, which is not recursive, so it must not be
    // called by code that already holds that mutex.
    void Log(LogLevel level, const std::string& message)
    {
        LogFn fn;
        std::string file;
        {
            std::lock_guard<std::mutex> lock(configMutex);
            if (LevelRank(level) > config.logLevel)
                return;
            // Function and path are copied so that the log function runs without the lock; one
            // that called a setter of this server would otherwise deadlock.
            fn = config.log;
            file = config.logFilePath;
        }
        vx::Log(fn, level, message);
        if (!file.empty()) {
            // A second mutex keeps lines from different threads whole and in turn without making
            // readers of the settings wait for the disk.
            std::lock_guard<std::mutex> lock(fileMutex);
            // The file is opened and closed for each message, so a new path applies from the next
            // line on. If it can't be opened, the line is left out of the file without an error.
            if (FILE* f = std::fopen(file.c_str(), "a")) {
                std::time_t now = std::time(nullptr);
                char stamp[32] = {};
                std::tm tm{};
                localtime_r(&now, &tm);
                std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
                std::fprintf(f, "%s [%s] %s\n", stamp, LevelName(level),
                             EscapeForLog(message).c_str());
                std::fclose(f);
            }
        }
    }
    std::mutex fileMutex;

    // Looks the bus up on each call; one given in the config takes precedence over the current
    // one.
    usb::Bus& Bus() { return config.bus ? *config.bus : usb::CurrentBus(); }

    // --- threads ----------------------------------------------------------

    // Declared before the queues: destroyed after them, so every callback
    // that a queue's last task posts still runs.
    std::unique_ptr<TaskThreads> pool;
    // Guards queues, busy and stopping. Queue tasks lock it too, so nobody may wait for a queue to
    // finish while holding it.
    std::mutex queuesMutex;
    std::map<std::string, std::unique_ptr<TaskThreads>> queues;
    std::set<usb::Interface*> busy; // interfaces with a transfer under way
    bool stopping = false;

    // Runs the task on the queue for key, creating the queue on first use. Each queue has one
    // thread, so tasks with the same key run one after another in posting order, while different
    // keys run in parallel.
    void OnQueue(const std::string& key, std::function<void()> task)
    {
        std::lock_guard<std::mutex> lock(queuesMutex);
        auto& q = queues[key];
        if (!q)
            q = std::make_unique<TaskThreads>(1);
        q->Post(std::move(task));
    }

    // Posts a caller's handler to the pool. Exceptions are caught and logged here, so one thrown
    // by a handler doesn't escape into the pool's thread.
    void Callback(std::function<void()> task)
    {
        pool->Post([this, task = std::move(task)] {
            try {
                task();
            } catch (const std::exception& e) {
                Log(LogLevel::Error, std::string("callback threw: ") + e.what());
            } catch (...) {
                Log(LogLevel::Error, "callback threw");
            }
        });
    }

    // Runs f on the pool and waits for it (the header callback: the I/O
    // thread needs its answer before it reads on).
    void CallbackAndWait(std::function<void()> f)
    {
        // The promise is shared because the pool's task and the waiting thread both use it, and
        // either may be the last to let go.
        auto done = std::make_shared<std::promise<void>>();
        auto future = done->get_future();
        Callback([f = std::move(f), done] {
            // Fulfils the promise from a destructor, so the waiting thread is released even when f
            // throws; the exception then travels on to the handler in Callback. Since the caller
            // waits until this point, f may refer to the caller's local variables.
            struct Signal
            {
                std::shared_ptr<std::promise<void>> p;
                ~Signal() { p->set_value(); }
            } signal{done};
            f();
        });
        future.wait();
    }

    // --- USB devices ------------------------------------------------------

    std::mutex usbMutex; // guards vendorIds and idCache
    std::vector<std::uint16_t> vendorIds{usb::kMakerVendorId};
    // The 1284 identity of each device seen, by location id.
    std::map<std::uint32_t, UsbPrinterEntry> idCache;

    // Opens the device and finds its first interface of class 7, the USB printer class. Without
    // claim it stops there, which is enough for control requests; with claim it also opens the
    // interface and looks for one bulk pipe in each direction. On failure it returns false with
    // the failing step in *error, and whatever was opened stays with *pipes.
    static bool OpenPipes(usb::Bus& bus, const usb::DeviceId& id, UsbPipes* pipes, bool claim,
                          std::string* error)
    {
        usb::Status st = bus.OpenDevice(id, &pipes->device);
        if (st != usb::Status::Ok) {
            *error = std::string("open: ") + usb::StatusText(st);
            return false;
        }
        st = pipes->device->Interfaces(&pipes->interfaces);
        if (st != usb::Status::Ok) {
            *error = std::string("interfaces: ") + usb::StatusText(st);
            return false;
        }
        for (auto& itf : pipes->interfaces)
            if (itf->InterfaceClass() == 7) {
                pipes->printer = itf.get();
                break;
            }
        if (!pipes->printer) {
            *error = "no printer-class interface";
            return false;
        }
        if (!claim)
            return true;
        st = pipes->printer->Open();
        if (st != usb::Status::Ok) {
            *error = std::string("claim: ") + usb::StatusText(st);
            return false;
        }
        int count = 0;
        pipes->printer->NumEndpoints(&count);
        // The first bulk pipe in each direction wins. Pipes of another transfer type, or whose
        // properties can't be read, are passed over.
        for (int p = 1; p <= count; ++p) {
            usb::PipeProperties props;
            if (pipes->printer->GetPipeProperties(p, &props) != usb::Status::Ok ||
                props.type != usb::TransferType::Bulk)
                continue;
            if (props.direction == usb::Direction::Out && !pipes->outPipe)
                pipes->outPipe = p;
            if (props.direction == usb::Direction::In && !pipes->inPipe)
                pipes->inPipe = p;
        }
        if (!pipes->outPipe || !pipes->inPipe) {
            *error = "the printer interface lacks a bulk pipe";
            return false;
        }
        return true;
    }

    // Reads the IEEE 1284 device id (class request GET_DEVICE_ID) and makes
    // the search entry; false for a device that is not a printer.
    bool Identify(const usb::DeviceId& id, UsbPrinterEntry* entry)
    {
        {
            std::lock_guard<std::mutex> lock(usbMutex);
            // A cached identity counts only if vendor and product still match, so a different
            // model plugged into the same location is read afresh. A hit avoids opening the device
            // at all.
            auto it = idCache.find(id.locationId);
            if (it != idCache.end() && it->second.vendorId == id.vendorId &&
                it->second.productId == id.productId) {
                *entry = it->second;
                return true;
            }
        }
        UsbPipes pipes;
        std::string error;
        if (!OpenPipes(Bus(), id, &pipes, false, &error))
            return false;
        std::uint8_t buffer[1024] = {};
        std::size_t got = 0;
        // The request wants the interface number in the high byte of the index: interface 1 gives
        // 0x0100.
        const std::uint16_t index = std::uint16_t(pipes.printer->Number() << 8);
        const usb::Status st =
            pipes.printer->ControlRequest(0xA1, 0, 0, index, buffer, sizeof buffer, &got);
        std::string text;
        // With fewer than two bytes there is no length to read. For 00 2A the stated length is 42,
        // so 40 characters of text follow; if just 30 bytes arrived, the length is clipped to 30
        // and the text to 28.
        if (st == usb::Status::Ok && got >= 2) {
            // The first two bytes give the length of the whole id, big-endian,
            // themselves included.
            const std::size_t length = std::min<std::size_t>((buffer[0] << 8) | buffer[1], got);
            if (length > 2)
                text.assign(reinterpret_cast<const char*>(buffer + 2), length - 2);
        } else {
            Log(LogLevel::Warning,
                "IEEE 1284 device id unreadable at location 0x" +
                    Hex(reinterpret_cast<const std::uint8_t*>(&id.locationId), 4) + ": " +
                    usb::StatusText(st));
        }
        const auto fields = Parse1284DeviceId(text);
        // A missing key reads as an empty string, so the code below needs no separate test for it.
        auto field = [&](const char* key) {
            auto it = fields.find(key);
            return it == fields.end() ? std::string() : it->second;
        };
        UsbPrinterEntry e;
        e.manufacturer = field("MFG");
        std::string model = field("MDL");
        // The serial number from the 1284 id is preferred; the one from the USB device id fills in
        // when that is absent.
        e.serialNumber = field("SN").empty() ? id.serialNumber : field("SN");
        // Puts the maker in front unless the model already begins with it: "Acme" with "X1" and
        // "Acme" with "Acme X1" both give "Acme X1". The printer type is taken from this joined
        // name, whereas the URI below gets maker and model separately.
        const std::string full =
            model.compare(0, e.manufacturer.size(), e.manufacturer) == 0 || e.manufacturer.empty()
                ? model
                : e.manufacturer + " " + model;
        e.printerType = ExtractPrinterType(full);
        e.uri = MakeUsbUri(e.manufacturer, model, e.serialNumber);
        e.vendorId = id.vendorId;
        e.productId = id.productId;
        e.locationId = id.locationId;
        e.deviceId1284 = text;
        // Without a model the entry is useless for matching. Returning before the cache is written
        // means the next scan asks the device again, which covers a device whose id could not be
        // read this time.
        if (model.empty())
            return false;
        {
            std::lock_guard<std::mutex> lock(usbMutex);
            idCache[id.locationId] = e;
        }
        *entry = e;
        return true;
    }

    // Lists the attached printers of the wanted vendors, each device id paired with its search
    // entry. Both the search thread and Resolve call it, so it works on copies and takes usbMutex
    // only for short stretches.
    std::vector<std::pair<usb::DeviceId, UsbPrinterEntry>> ScanUsb()
    {
        std::vector<std::uint16_t> vids;
        {
            // The vendor ids are copied and the lock released before Identify, which locks the
            // same mutex.
            std::lock_guard<std::mutex> lock(usbMutex);
            vids = vendorIds;
        }
        std::vector<std::pair<usb::DeviceId, UsbPrinterEntry>> found;
        std::set<std::uint32_t> present;
        for (std::uint16_t vid : vids)
            for (const usb::DeviceId& id : Bus().Enumerate(vid, 0)) {
                // Noted before Identify runs, so a device that fails to answer this time is still
                // counted as present.
                present.insert(id.locationId);
                UsbPrinterEntry entry;
                if (Identify(id, &entry))
                    found.emplace_back(id, entry);
            }
        std::lock_guard<std::mutex> lock(usbMutex);
        // Forgets devices that are gone, so one plugged in again after this scan has its identity
        // read anew.
        for (auto it = idCache.begin(); it != idCache.end();)
            it = present.count(it->first) ? std::next(it) : idCache.erase(it);
        return found;
    }

    // Finds the attached device that a printer URI names, by scanning the bus at the time of the
    // call. The first match wins, and *id is written only on success.
    bool Resolve(const std::string& uri, usb::DeviceId* id, std::string* error)
    {
        UsbUri want;
        if (!ParseUsbUri(uri, &want)) {
            *error = "not a USB printer URI";
            return false;
        }
        // Compares ignoring case. The cast to unsigned char is required because tolower is
        // undefined for negative char values.
        auto same = [](const std::string& a, const std::string& b) {
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                       return std::tolower(static_cast<unsigned char>(x)) ==
                              std::tolower(static_cast<unsigned char>(y));
                   });
        };
        // A serial number in the URI decides alone and must match exactly; maker and model are
        // then not looked at. Without one, maker and model must both match, and of two identical
        // printers the first one scanned is taken.
        for (const auto& [dev, entry] : ScanUsb()) {
            UsbUri have;
            ParseUsbUri(entry.uri, &have);
            if (!want.serial.empty()
                    ? want.serial == have.serial
                    : same(want.maker, have.maker) && same(want.model, have.model)) {
                *id = dev;
                return true;
            }
        }
        *error = "no such printer attached";
        return false;
    }

    // --- USB search -------------------------------------------------------

    std::mutex searchMutex;
    // Guarded by searchMutex together with searchRunning, searchChanged and watchId. Either flag
    // being changed is what wakes the search loop.
    std::condition_variable searchWake;
    std::thread searchThread;
    bool searchRunning = false;
    bool searchChanged = false;
    // Negative means there is no hotplug watch, and the loop polls instead.
    int watchId = -1;

    // Body of the search thread: scan, report if the list differs from the last one reported, then
    // sleep until a hotplug report, the poll interval or a stop.
    void SearchLoop()
    {
        bool first = true;
        std::vector<UsbPrinterEntry> last;
        for (;;) {
            std::vector<UsbPrinterEntry> now;
            for (auto& [id, entry] : ScanUsb())
                now.push_back(entry);
            auto key = [](const UsbPrinterEntry& e) { return e.locationId; };
            // Sorted by location so that the same devices enumerated in another order don't look
            // like a change.
            std::sort(now.begin(), now.end(),
                      [&](const auto& a, const auto& b) { return key(a) < key(b); });
            auto sameList = [](const auto& a, const auto& b) {
                if (a.size() != b.size())
                    return false;
                for (std::size_t i = 0; i < a.size(); ++i)
                    if (a[i].locationId != b[i].locationId || a[i].uri != b[i].uri)
                        return false;
                return true;
            };
            // The first round reports even an empty list, so the handler learns that nothing is
            // attached.
            if (first || !sameList(now, last)) {
                first = false;
                last = now;
                // Fetched for each report, so a handler replaced during the search gets the next
                // list. It runs on the pool with its own copy of the list and can't hold up the
                // scan.
                UsbListHandler handler;
                {
                    std::lock_guard<std::mutex> lock(configMutex);
                    handler = usbHandler;
                }
                Log(LogLevel::Info, "USB printers: " + std::to_string(now.size()));
                if (handler)
                    Callback([handler, now] { handler(now); });
            }
            // The lock is not held during the scan. A device that arrives meanwhile sets
            // searchChanged, so the wait ends at once and another scan follows; nothing is lost
            // between scan and sleep.
            std::unique_lock<std::mutex> lock(searchMutex);
            auto wake = [this] { return !searchRunning || searchChanged; };
            if (watchId >= 0)
                searchWake.wait(lock, wake);
            else
                searchWake.wait_for(lock, std::chrono::milliseconds(config.usbPollMs), wake);
            if (!searchRunning)
                return;
            searchChanged = false;
        }
    }

    // Ends the search and waits for its thread; calling it with no search running does nothing.
    // The join can take as long as a scan that is in progress.
    void StopSearch()
    {
        int watch = -1;
        {
            std::lock_guard<std::mutex> lock(searchMutex);
            if (!searchRunning && !searchThread.joinable())
                return;
            searchRunning = false;
            watch = watchId;
            watchId = -1;
        }
        // Done without searchMutex, since the watch's own callback locks it and could be running
        // at this moment.
        if (watch >= 0)
            Bus().Unwatch(watch);
        searchWake.notify_all();
        if (searchThread.joinable())
            searchThread.join();
    }

    // --- Bonjour search ---------------------------------------------------

    std::mutex browserMutex;
    std::unique_ptr<DnssdBrowser> browser; // destroyed before the pool

    // --- product module ---------------------------------------------------

    std::mutex moduleMutex;
    std::shared_ptr<ProductModule> module;

    // Returns the product module for the configured folder, loading it on first use and again when
    // the folder has changed. Null means loading failed; the failure isn't remembered, so the next
    // call tries again. The shared pointer keeps a module alive for a caller still using it after
    // another has replaced it.
    std::shared_ptr<ProductModule> Module()
    {
        std::string folder;
        {
            std::lock_guard<std::mutex> lock(configMutex);
            folder = config.modulePath;
        }
        // Held through the load, so two callers arriving together don't load the module twice.
        std::lock_guard<std::mutex> lock(moduleMutex);
        // Builds the full path to compare with the loaded one. A missing slash is added, so
        // "/opt/m" and "/opt/m/" name the same module.
        std::string wanted = folder;
        if (!wanted.empty() && wanted.back() != '/')
            wanted += '/';
        wanted += ProductModule::kFileName;
        if (module && module->Path() == wanted)
            return module;
        std::string error;
        module = ProductModule::Load(folder, &error);
        if (!module)
            Log(LogLevel::Error, "product module: " + error);
        else
            Log(LogLevel::Info, "product module loaded: " + module->Path());
        return module;
    }

    // The colour type of a model in product.cfg ("" when unknown).
    std::string ColorType(const std::string& printerType)
    {
        std::string path;
        {
            std::lock_guard<std::mutex> lock(configMutex);
            path = config.cfgPath;
        }
        if (path.empty() || printerType.empty())
            return {};
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return {};
        std::stringstream text;
        text << in.rdbuf();
        // Text that isn't valid JSON gives null. The cJSON lookups, the loop and the delete all
        // accept that, so the result is simply an empty string.
        cJSON* root = cJSON_Parse(text.str().c_str());
        std::string color;
        const cJSON* list = cJSON_GetObjectItemCaseSensitive(root, "printer_info");
        const cJSON* entry = nullptr;
        cJSON_ArrayForEach(entry, list)
        {
            const cJSON* name = cJSON_GetObjectItemCaseSensitive(entry, "device_name");
            const cJSON* type = cJSON_GetObjectItemCaseSensitive(entry, "color_type");
            // Names in the file go through the same extraction as the search entries, so both
            // sides compare in the same form. The first match ends the search even if it has no
            // colour type.
            if (cJSON_IsString(name) && ExtractPrinterType(name->valuestring) == printerType) {
                if (cJSON_IsString(type))
                    color = type->valuestring;
                break;
            }
        }
        cJSON_Delete(root);
        return color;
    }
};

// ---------------------------------------------------------------------------

Server::Server(ServerConfig config) : m_impl(std::make_unique<Impl>(std::move(config))) {}

// Shuts down from the source of work to its end: no new search results, then no device I/O, then
// no callbacks. A different order could leave a running task posting to something already gone.
Server::~Server()
{
    Impl& d = *m_impl;
    RemoveUsbSearch();
    RemoveNetSearch();
    {
        // Transfers under way end now; their exchanges still report.
        std::lock_guard<std::mutex> lock(d.queuesMutex);
        // Set under the same lock that a USB exchange takes to enter itself in busy. An exchange
        // is therefore either in the set here or sees the flag and gives up before transferring.
        d.stopping = true;
        for (usb::Interface* itf : d.busy) {
            itf->AbortPipe(1);
            itf->AbortPipe(2);
        }
    }
    // The queues are moved out so they can be joined without queuesMutex; their tasks take that
    // mutex when they finish and would otherwise block the join for ever.
    std::map<std::string, std::unique_ptr<TaskThreads>> queues;
    {
        std::lock_guard<std::mutex> lock(d.queuesMutex);
        queues.swap(d.queues);
    }
    queues.clear(); // drains and joins every device queue
    // Callbacks still queued run now, while everything they may call on
    // this server is alive. (A callback must not destroy its own server.)
    d.pool.reset();
}

// Doesn't load anything: the new folder is picked up by the next record decoding.
void Server::SetModulePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->config.modulePath = path;
}
std::string Server::ModulePath() const
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    return m_impl->config.modulePath;
}
void Server::SetCfgPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->config.cfgPath = path;
}
std::string Server::CfgPath() const
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    return m_impl->config.cfgPath;
}
// A higher number logs more: 0 lets just errors through, 3 and above everything, and a negative
// value silences the log.
void Server::SetLogLevel(int level)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->config.logLevel = level;
}
void Server::SetLogFilePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->config.logFilePath = path;
}
// To receive the initial list the handler must be set before the search is registered. One set
// later is called at the next change, not with the list already reported.
void Server::SetUsbListHandler(UsbListHandler handler)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->usbHandler = std::move(handler);
}
void Server::SetNetListHandler(NetListHandler handler)
{
    std::lock_guard<std::mutex> lock(m_impl->configMutex);
    m_impl->netHandler = std::move(handler);
}

// Starts the USB search, replacing one that is running. Ids must look like "0x1a2B"; a single
// malformed one refuses the whole call and leaves the current search and its ids as they were. An
// empty list keeps the vendor ids already in use.
bool Server::RegisterUsbSearch(const std::vector<std::string>& vendorIds)
{
    Impl& d = *m_impl;
    std::vector<std::uint16_t> vids;
    for (const std::string& text : vendorIds) {
        // Exactly two prefix characters and four hex digits are accepted, so "1a2B" and "0x1a2B3"
        // are refused. This also means stoul can't throw here and the value fits 16 bits: "0x1a2B"
        // gives 6699.
        if (text.size() != 6 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') ||
            text.find_first_not_of("0123456789abcdefABCDEF", 2) != std::string::npos) {
            d.Log(LogLevel::Error, "bad vendor id: " + EscapeForLog(text));
            return false;
        }
        vids.push_back(std::uint16_t(std::stoul(text.substr(2), nullptr, 16)));
    }
    // The old thread is joined before anything is changed; assigning to a thread object that is
    // still joinable would terminate the program.
    d.StopSearch();
    {
        std::lock_guard<std::mutex> lock(d.usbMutex);
        if (!vids.empty())
            d.vendorIds = vids;
    }
    {
        std::lock_guard<std::mutex> lock(d.searchMutex);
        // Must be set before the thread starts, or the loop would take it for a stop after its
        // first scan.
        d.searchRunning = true;
        d.searchChanged = false;
    }
    // The watch reports the devices present at once: those reports only mark
    // a change, the loop reads the whole list itself.
    const int watch = d.Bus().Watch([&d](const usb::DeviceId&, bool) {
        {
            std::lock_guard<std::mutex> lock(d.searchMutex);
            d.searchChanged = true;
        }
        d.searchWake.notify_all();
    });
    {
        // The thread hasn't started yet, so its first scan will cover whatever the watch has
        // reported so far. Clearing the flag spares a needless second scan.
        std::lock_guard<std::mutex> lock(d.searchMutex);
        d.watchId = watch;
        d.searchChanged = false;
    }
    if (watch < 0)
        d.Log(LogLevel::Info, "no USB hotplug here: the search polls every " +
                                  std::to_string(d.config.usbPollMs) + " ms");
    d.searchThread = std::thread([&d] { d.SearchLoop(); });
    return true;
}

void Server::RemoveUsbSearch() { m_impl->StopSearch(); }

// Starts the network search, ending a running one first. If the new browser can't be made or
// started, the result is false and no search is left running.
bool Server::RegisterNetSearchOnlyBonjour()
{
    Impl& d = *m_impl;
    RemoveNetSearch();
    std::unique_ptr<DnssdBrowser> browser =
        d.config.makeBrowser
            ? d.config.makeBrowser()
            : MakeBonjourBrowser(dnssd::MakeAvahiBrowser(*d.config.clock, d.config.log));
    if (!browser)
        return false;
    std::string error;
    // The listener refers to the server's state, so the browser has to be stopped before that
    // state goes; the destructor does so. The handler is looked up for each report and called on
    // the pool.
    const bool started = browser->Start(
        [&d](const std::vector<NetPrinterEntry>& current) {
            NetListHandler handler;
            {
                std::lock_guard<std::mutex> lock(d.configMutex);
                handler = d.netHandler;
            }
            d.Log(LogLevel::Info, "network printers: " + std::to_string(current.size()));
            if (handler)
                d.Callback([handler, current] { handler(current); });
        },
        &error);
    if (!started) {
        d.Log(LogLevel::Error, "Bonjour search: " + EscapeForLog(error));
        return false;
    }
    // Stored once it has started, so a browser that failed to start is never kept and is destroyed
    // on return.
    std::lock_guard<std::mutex> lock(d.browserMutex);
    d.browser = std::move(browser);
    return true;
}

void Server::RemoveNetSearch()
{
    // Taken out under the lock but stopped outside it, so Stop may take its time without blocking
    // others on browserMutex. A second call finds nothing to stop.
    std::unique_ptr<DnssdBrowser> browser;
    {
        std::lock_guard<std::mutex> lock(m_impl->browserMutex);
        browser.swap(m_impl->browser);
    }
    if (browser)
        browser->Stop();
}

// ---------------------------------------------------------------------------

void Server::SendAcl(const std::string& uri, Data frame, std::uint8_t headSize, unsigned timeoutMs,
                     HeadCallback head, DataCallback data)
{
    Impl& d = *m_impl;
    // From here on the log gets the redacted copy, while the untouched frame is the one moved into
    // the task.
    const Data shown = RedactedFrame(frame);
    d.Log(LogLevel::Info, "ACL out to " + EscapeForLog(uri) + " (" + std::to_string(frame.size()) +
                              " bytes): " + Hex(shown.data(), shown.size(), 512));
    // Reports a failure in the log and to the data callback, which gets no data and an Error. It
    // only posts to the pool, so it may be used from the caller's thread, on the queue and under
    // queuesMutex.
    auto fail = [&d, data](const char* domain, int code, std::string why) {
        d.Log(LogLevel::Error, "ACL exchange: " + why);
        d.Callback([data, e = Error{domain, code, std::move(why)}] {
            if (data)
                data(std::nullopt, e);
        });
    };
    usb::DeviceId id;
    std::string error;
    if (!d.Resolve(uri, &id, &error)) {
        fail(kDomainDeviceNotFound, kErrorNoReply, EscapeForLog(uri) + ": " + error);
        return;
    }
    // Keyed by location rather than URI, so different URIs for one printer share a queue.
    // Information reads use the same key and so never overlap an exchange with that device.
    const std::string key = "usb:" + std::to_string(id.locationId);
    d.OnQueue(key, [&d, id, frame = std::move(frame), headSize, timeoutMs, head, data, fail] {
        UsbPipes pipes;
        std::string why;
        if (!Impl::OpenPipes(d.Bus(), id, &pipes, true, &why)) {
            fail(kDomainNoReply, kErrorNoReply, why);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(d.queuesMutex);
            // The flag is tested and the interface entered under one lock. With a gap between the
            // two, the destructor could miss this transfer and wait for its full time-out.
            if (d.stopping) {
                fail(kDomainNoReply, kErrorNoReply, "framework stopping");
                return;
            }
            d.busy.insert(pipes.printer);
        }
        // Takes the interface out of busy on every way out of the task. Being declared after
        // pipes, it is destroyed first, so the set never holds a pointer to an interface already
        // freed.
        struct Unbusy
        {
            Impl& d;
            usb::Interface* itf;
            ~Unbusy()
            {
                std::lock_guard<std::mutex> lock(d.queuesMutex);
                d.busy.erase(itf);
            }
        } unbusy{d, pipes.printer};

        Clock& clock = *d.config.clock;
        // One deadline covers the clearing, the write, the header, the header callback and the
        // data. If 300 of 1000 ms have gone when the data is due, 700 are left for it.
        const std::uint64_t deadline = clock.NowMs() + timeoutMs;
        // Gives at least 1 ms even after the deadline, so the subtraction can't wrap round to a
        // huge time-out.
        auto remaining = [&]() -> unsigned {
            const std::uint64_t now = clock.NowMs();
            return now >= deadline ? 1u : unsigned(deadline - now);
        };
        // A reply left unread by an earlier exchange (stopped after its
        // header, or answered after its time-out) must not pass for this
        // one's: drop whatever waits on the IN pipe first, and clear a stall.
        usb::PipeProperties inProps;
        pipes.printer->GetPipeProperties(pipes.inPipe, &inProps);
        // Clears the halt on the host's side and then with the standard CLEAR_FEATURE request for
        // the endpoint, so that both ends are ready for data again.
        auto clearStall = [&] {
            pipes.printer->ClearPipeStall(pipes.inPipe);
            pipes.printer->ControlRequest(0x02, 0x01, 0, inProps.endpointAddress, nullptr, 0);
        };
        // Bounded at 64 reads of 512 bytes, 32768 in all, so a device that keeps sending can't
        // hold the task here. An empty read or an error other than a stall ends it early.
        for (int i = 0; i < 64; ++i) {
            std::uint8_t stale[512];
            std::size_t len = sizeof stale;
            const usb::Status s = pipes.printer->ReadPipe(pipes.inPipe, stale, &len, 1);
            if (s == usb::Status::Stalled)
                clearStall();
            else if (s != usb::Status::Ok || len == 0)
                break;
        }
        usb::Status st =
            pipes.printer->WritePipe(pipes.outPipe, frame.data(), frame.size(), remaining());
        if (st != usb::Status::Ok) {
            fail(kDomainNoReply, kErrorNoReply, std::string("write: ") + usb::StatusText(st));
            return;
        }
        // Reads exactly n bytes unless time runs out or the pipe fails.
        auto readExactly = [&](std::size_t n, Data* out) {
            // Short reads are added up until n bytes are there. A stall is cleared for the sake of
            // later reads, but this one still fails, with the reason left in st.
            out->assign(n, 0);
            std::size_t got = 0;
            while (got < n) {
                std::size_t len = n - got;
                st = pipes.printer->ReadPipe(pipes.inPipe, out->data() + got, &len, remaining());
                if (st == usb::Status::Stalled)
                    clearStall();
                if (st != usb::Status::Ok)
                    break;
                got += len;
                // Reads that succeed with few or no bytes would otherwise keep the loop going past
                // the deadline.
                if (got < n && clock.NowMs() >= deadline) {
                    st = usb::Status::Timeout;
                    break;
                }
            }
            // Cut to what really arrived, so the caller can report how far the reply got.
            out->resize(got);
            return got == n;
        };
        Data header;
        bool haveHeader = false;
        if (headSize > 0) {
            haveHeader = readExactly(headSize, &header);
            d.Log(LogLevel::Info, haveHeader
                                      ? "ACL header in: " + Hex(header.data(), header.size())
                                      : std::string("ACL header missing: ") + usb::StatusText(st));
        }
        std::uint32_t dataLength = 0;
        bool stop = false;
        // The header callback sets the length of the data to follow, or asks to stop. It is also
        // called with a null pointer when no header was read, including the case of headSize 0.
        // Without a callback dataLength stays 0 and no data is read.
        if (head)
            d.CallbackAndWait([&] { head(haveHeader ? &header : nullptr, &dataLength, &stop); });
        if (headSize > 0 && !haveHeader) {
            fail(kDomainNoReply, kErrorNoReply,
                 std::string("no reply header: ") + usb::StatusText(st));
            return;
        }
        if (stop) {
            d.Log(LogLevel::Info, "ACL exchange stopped after the header");
            // Neither data nor error tells the caller that the exchange was ended on request. Data
            // the printer still sends stays unread until the next exchange clears the pipe.
            d.Callback([data] {
                if (data)
                    data(std::nullopt, std::nullopt);
            });
            return;
        }
        // With a length of 0 nothing is read and the callback gets an empty Data, which differs
        // from the missing value it gets on failure.
        Data body;
        if (dataLength > 0 && !readExactly(dataLength, &body)) {
            fail(kDomainNoReply, kErrorShortReply,
                 "reply data cut short at " + std::to_string(body.size()) + " of " +
                     std::to_string(dataLength) + " bytes: " + usb::StatusText(st));
            return;
        }
        d.Log(LogLevel::Info, "ACL data in (" + std::to_string(body.size()) +
                                  " bytes): " + Hex(body.data(), body.size()));
        d.Callback([data, body = std::move(body)]() mutable {
            if (data)
                data(std::move(body), std::nullopt);
        });
    });
}

// Reads a raw record with a single control request whose fields the caller supplies. The bytes are
// returned undecoded, marked kFormatRaw; infoType and printerType serve the log only.
void Server::GetUsbPrinterInfo(const std::string& uri, UsbRequestParameters p, int infoType,
                               const std::string& printerType, InfoCallback callback)
{
    Impl& d = *m_impl;
    auto fail = [&d, callback](const char* domain, int code, std::string why) {
        d.Log(LogLevel::Error, "information read: " + why);
        d.Callback([callback, e = Error{domain, code, std::move(why)}] {
            if (callback)
                callback(std::nullopt, 0, e);
        });
    };
    usb::DeviceId id;
    std::string error;
    if (!d.Resolve(uri, &id, &error)) {
        fail(kDomainDeviceNotFound, kErrorNoReply, EscapeForLog(uri) + ": " + error);
        return;
    }
    d.Log(LogLevel::Debug,
          "information read type " + std::to_string(infoType) + " of " + EscapeForLog(printerType));
    d.OnQueue("usb:" + std::to_string(id.locationId), [&d, id, p, callback, fail] {
        UsbPipes pipes;
        std::string why;
        if (!Impl::OpenPipes(d.Bus(), id, &pipes, false, &why)) {
            fail(kDomainNoReply, kErrorNoReply, why);
            return;
        }
        pipes.printer->Open(); // may fail while a print job holds it; control still works
        // The buffer has the requested length, and the record is later cut to the bytes received,
        // so a shorter answer is passed on as a success.
        Data record(p.wLength, 0);
        std::size_t got = 0;
        const usb::Status st = pipes.printer->ControlRequest(
            p.bmRequestType, p.bRequest, p.wValue, p.wIndex, record.data(), p.wLength, &got);
        if (st != usb::Status::Ok) {
            fail(kDomainUsbError, kErrorNoReply,
                 std::string("control read: ") + usb::StatusText(st));
            return;
        }
        record.resize(got);
        d.Callback([callback, record = std::move(record)]() mutable {
            if (callback)
                callback(std::move(record), kFormatRaw, std::nullopt);
        });
    });
}

// Asks one printer for one OID by SNMP. The information type, printer type and data port only
// appear in the log line and don't affect the query.
void Server::GetNetPrinterInfo(const std::string& host, std::uint16_t authDataPort,
                               const std::string& oid, int infoType, const std::string& printerType,
                               InfoCallback callback)
{
    Impl& d = *m_impl;
    // Copied under the lock, so the task needs no lock during the network wait.
    SnmpSettings settings;
    {
        std::lock_guard<std::mutex> lock(d.configMutex);
        settings = d.config.snmp;
    }
    // The community is a secret: the line names the host, port and OID only.
    d.Log(LogLevel::Info, "SNMP GET " + EscapeForLog(oid) + " from " + EscapeForLog(host) + ":" +
                              std::to_string(settings.port) + " (type " + std::to_string(infoType) +
                              ", " + EscapeForLog(printerType) + ", data port " +
                              std::to_string(authDataPort) + ")");
    // One queue per host string: a host that is slow to answer delays its own requests but not
    // those to others.
    d.OnQueue("snmp:" + host, [&d, host, settings, oid, callback] {
        SnmpReply reply = SnmpGet(host, settings, oid);
        if (reply.error)
            d.Log(LogLevel::Error, "SNMP " + EscapeForLog(host) + ": " + reply.error->domain + " " +
                                       EscapeForLog(reply.error->description));
        // On an error the format is 0 instead of kFormatRaw and the error goes along, so the
        // callback can tell the cases apart without looking at the value.
        d.Callback([callback, reply = std::move(reply)]() mutable {
            if (callback)
                callback(std::move(reply.value), reply.error ? 0 : kFormatRaw, reply.error);
        });
    });
}

// Turns a raw record into the product module's text. Unlike the requests above it works on the
// caller's thread and returns the result directly; the empty optional stands for every failure,
// with the cause in the log.
std::optional<Data> Server::DecodeDataFromRaw(const Data& raw, int infoType,
                                              const std::string& printerType)
{
    Impl& d = *m_impl;
    // The module numbers its record types itself: static information is 0 and dynamic is 1. Other
    // information types are refused.
    int type = -1;
    if (infoType == kInfoTypeStatic)
        type = 0;
    else if (infoType == kInfoTypeDynamic)
        type = 1;
    if (type < 0) {
        d.Log(LogLevel::Error, "no record type for information type " + std::to_string(infoType));
        return std::nullopt;
    }
    auto module = d.Module();
    if (!module)
        return std::nullopt;
    // The module states how long its record is. If that is 100, a raw record of 99 bytes is
    // refused and one of 120 is cut to its first 100. A size of 0 or less is refused as well.
    const int size = module->InfoSize(type);
    if (size <= 0 || raw.size() < std::size_t(size)) {
        d.Log(LogLevel::Error, "record of " + std::to_string(raw.size()) + " bytes refused: type " +
                                   std::to_string(type) + " needs " + std::to_string(size));
        return std::nullopt;
    }
    // The module reads exactly `size` bytes of its own copy.
    Data record(raw.begin(), raw.begin() + size);
    // Stays empty, and is passed as null, for static records and for models whose colour type
    // isn't known.
    std::vector<char> config;
    const std::string color = type == 1 ? d.ColorType(printerType) : std::string();
    if (!color.empty()) {
        config.assign(96 + 64, 0);
        // The text goes in at offset 96 of a zeroed 160-byte block. At most 63 of the last 64
        // bytes are filled, so byte 159 stays zero and the text is always terminated; a longer one
        // is cut.
        std::memcpy(config.data() + 96, color.data(), std::min<std::size_t>(color.size(), 63));
    }
    std::string json;
    if (!module->Parse(unsigned(type), record.data(), config.empty() ? nullptr : config.data(),
                       &json)) {
        d.Log(LogLevel::Error, "the product module made no text");
        return std::nullopt;
    }
    return Data(json.begin(), json.end());
}

void Server::GetWiFiList(WlanCallback callback)
{
    Impl& d = *m_impl;
    // Holding a share in the scanner keeps it alive until the queued scan has finished.
    std::shared_ptr<wlan::Scanner> scanner;
    {
        std::lock_guard<std::mutex> lock(d.configMutex);
        scanner = d.config.wlan;
    }
    // All scans share one queue, so simultaneous requests are served in turn.
    d.OnQueue("wlan", [&d, scanner, callback] {
        std::vector<wlan::Network> networks;
        // This text is what gets reported when there is no scanner at all; otherwise Scan is given
        // the chance to replace it.
        std::string why = "no Wi-Fi service";
        std::optional<Error> error;
        if (!scanner || !scanner->Scan(&networks, &why)) {
            d.Log(LogLevel::Error, "Wi-Fi scan: " + EscapeForLog(why));
            error = Error{kDomainWlan, kErrorNoReply, why};
            // Anything a failed scan had already collected is dropped, so an error always comes
            // with an empty list.
            networks.clear();
        } else {
            d.Log(LogLevel::Info, "Wi-Fi scan: " + std::to_string(networks.size()) + " networks");
        }
        d.Callback([callback, networks = std::move(networks), error]() mutable {
            if (callback)
                callback(std::move(networks), error);
        });
    });
}

} // namespace vx::roziz
