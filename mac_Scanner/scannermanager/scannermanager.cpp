/*
 * Turns a URI and an identity string into a scan device plus five lock paths, then lets jobs and a
 * background panel handler take turns on that device. The scanner and the paths both come from
 * init, so it must succeed first; a scan also needs an installed page manager. "_1" admits one job
 * at a time, "_2" goes with having the device open, "_3" is the request that makes a panel handler
 * let go of "_2", and "_0" marks the one manager serving panel events. The panel side runs two
 * threads: one watches "_3" and aborts, the other blocks in the interrupt read and calls the host.
 */
#include "mac_Scanner/scannermanager/scannermanager.h"

#include <cstdio>
#include <cstring>

#include "mac_Scanner/scannermanager/deviceuri.h"
#include "platform/paths/paths.h"

namespace {

constexpr unsigned kPeriodMs = 1000;
// The pending flag goes up just before the read call, so an abort sent without this pause could
// reach the device before the read has begun.
constexpr unsigned kAbortDelayMs = 10;
constexpr std::size_t kMaxUri = 255;
constexpr std::size_t kMaxLockName = 127; // "/scanner..." under the temporary folder

// Why the device could not be had: the first lock that failed.
std::string LockFailure(const FileLocker& a, const FileLocker& b, const FileLocker& c)
{
    // Asked in the order 1, 2, 3, so the earliest lock with a recorded failure gives the reason;
    // the result is empty when none recorded one.
    for (const FileLocker* l : {&a, &b, &c})
        if (!l->failure().empty())
            return l->failure();
    return {};
}

} // namespace

// The clock is taken from m_deps, not from deps, which has been moved from by then; this relies on
// m_deps being declared before m_clock. The chosen clock is held by reference and must outlive the
// manager.
ScannerManager::ScannerManager(ScannerManagerDeps deps)
    : m_deps(std::move(deps)), m_clock(m_deps.clock ? *m_deps.clock : *m_deps.scan.clock),
      m_deviceManager(std::make_unique<DeviceManager>())
{
    Log("ScannerManager version:7176 1.1.79.2");
}

ScannerManager::~ScannerManager() { exit(); }

void ScannerManager::Log(const std::string& line) const
{
    vx::Log(m_deps.scan.log, vx::LogLevel::Info, line);
}

int ScannerManager::installDevice(int slot, Device* device)
{
    return m_deviceManager->installDevice(slot, device);
}

// Takes ownership and deletes the manager installed before. Not to be called during a scan, which
// hands the raw pointer to the device as callback context.
int ScannerManager::installScanedDataManager(ScanedDataManager* manager)
{
    m_dataManager.reset(manager);
    return 0;
}

int ScannerManager::init(const char* uri, const char* identity)
{
    // A repeated init starts clean: the panel threads are joined and the old scanner is gone
    // before the URI and lock paths they use are changed.
    exit();
    if (!uri || std::string_view(uri).size() > kMaxUri)
        return -1; // longer than any device URI the hosts write
    m_uri = uri;
    for (std::string& p : m_lockPaths)
        p.clear();
    int vid = 0, pid = 0, location = 0;
    char address[256] = "";
    const int kind = Device::parseUrl(uri, vid, pid, location, address, sizeof address);
    if (kind < 0)
        return -1;
    const DeviceIdentity id = ParseIdentity(identity ? identity : "");
    // A USB URI may leave its location at 0; the identity must then supply it, because the
    // location goes into both the rebuilt URI and the lock names. A location given in the URI wins
    // over the identity's.
    if (kind == kDeviceUsb && location == 0) {
        if (id.locationId == 0)
            return -1;
        location = int(id.locationId);
    }
    // The identity's model is preferred; the lookup, by USB ids or by network address, runs only
    // when the identity names none.
    std::string model = id.model;
    if (model.empty()) {
        char name[32] = "";
        const int rc = kind == kDeviceUsb
                           ? getModelName(name, sizeof name, pid, vid)
                           : getModelName(name, sizeof name, address, m_deps.scan.discovery);
        if (rc != 0) {
            Log("ScannerManager not varnix device");
            return rc;
        }
        model = name;
    }
    Log("ScannerManager init varnix scanner:" + vx::EscapeForLog(model));
    m_scanner.reset(createScanner(m_deviceManager.get(), model.c_str(), m_deps.scan));
    if (!m_scanner) {
        Log("ScannerManager not support device");
        return -1;
    }
    std::string own;
    std::string base = vx::paths::TempDir() + "/scanner";
    if (kind == kDeviceUsb) {
        // The URI is rebuilt from the parsed numbers and the model record's safe flag, so what is
        // opened later can differ from what the host passed: ".../scan" becomes ".../scan_safe"
        // for a model with that flag.
        own = MakeUsbUri(unsigned(vid), unsigned(pid), unsigned(location), m_scanner->info()->safe);
        char hex[16];
        std::snprintf(hex, sizeof hex, "_%x", unsigned(location));
        base += hex;
    } else {
        int port = pid; // parseUrl puts the port in its second number
        if (port == 0)
            port = kScannerTcpPort;
        own = MakeNetUri(address, port);
        Log("ScannerManager device ip:" + vx::EscapeForLog(address));
        // The address becomes part of a file name: it must not leave the folder.
        if (std::string_view(address).find('/') != std::string_view::npos)
            return -1;
        base += address;
    }
    // Lock file names stay within what every file system takes.
    if (base.size() - vx::paths::TempDir().size() + std::strlen("_0.locker") > kMaxLockName)
        return -1;
    // m_uri and the lock paths are set only after the device accepted the rebuilt URI; until then
    // the paths stay empty.
    const int rc = m_scanner->init(own.c_str());
    if (rc != 0)
        return rc;
    m_uri = own;
    for (int i = 0; i < 4; ++i)
        m_lockPaths[i] = base + "_" + std::to_string(i) + ".locker";
    // This path carries no location or address, so it is the same for all devices under one
    // temporary folder.
    m_lockPaths[4] = vx::paths::TempDir() + "/qd7176.locker";
    return 0;
}

int ScannerManager::parseScanSettings(ScanSetting* setting, ScanParaStruct* para,
                                      const Struct_DeviceInfo* info)
{
    return m_scanner ? m_scanner->parseScanSettings(setting, para, info) : -1;
}

// Takes the three locks or none. "_1" is only tried, so a second job fails at once instead of
// queueing. If "_2" is taken, a panel handler may be inside its read: holding "_3" makes that
// handler abort and drop "_2", which is why "_3" must be locked before the blocking wait on "_2".
// Each failure path gives back what was already taken.
int ScannerManager::getScannerDeivce(FileLocker* lock1, FileLocker* lock2, FileLocker* lock3,
                                     const vx::LogFn& log)
{
    if (!lock1 || !lock2 || !lock3)
        return -1;
    int rc = lock1->trylock();
    if (rc != 0) {
        vx::Log(log, vx::LogLevel::Info, "ScannerManager scan can not lock " + lock1->path() + "!");
        return rc;
    }
    const bool secondFree = lock2->trylock() == 0;
    rc = lock3->lock(); // a scan request: makes a panel handler give the device up
    if (secondFree) {
        if (rc == 0)
            return 0;
        vx::Log(log, vx::LogLevel::Info, "scan can not lock " + lock3->path());
        lock2->unlock();
        lock1->unlock();
        return rc;
    }
    if (rc != 0) {
        vx::Log(log, vx::LogLevel::Info, "ScannerManager scan can not lock " + lock3->path());
        lock1->unlock();
        return rc;
    }
    rc = lock2->lock();
    if (rc == 0)
        return 0;
    vx::Log(log, vx::LogLevel::Info, "ScannerManager scan can not lock " + lock2->path());
    lock3->unlock();
    lock1->unlock();
    return rc;
}

int ScannerManager::releaseScannerDevice(FileLocker* lock1, FileLocker* lock2, FileLocker* lock3)
{
    if (!lock1 || !lock2 || !lock3)
        return -1;
    // Given back in the reverse of 1, 2, 3, so "_1", which admits the next job, is freed last.
    lock3->unlock();
    lock2->unlock();
    lock1->unlock();
    return 0;
}

int ScannerManager::scan(const ScanSetting* setting, ScanPhaseCallback callback, void* user,
                         ScanedImagesStruct* images)
{
    if (!m_scanner || !m_dataManager)
        return -1;
    // Checked before any lock is touched. The flag stays set until cancel(false), so later scans
    // are refused as well.
    if (m_cancel.load())
        return kScanCancelled;
    m_busyReason.clear();
    FileLocker lock1(m_lockPaths[1].c_str()), lock2(m_lockPaths[2].c_str()),
        lock3(m_lockPaths[3].c_str()), package(m_lockPaths[4].c_str());
    if (getScannerDeivce(&lock1, &lock2, &lock3, m_deps.scan.log) != 0) {
        Log("ScannerManager can not get device");
        m_busyReason = LockFailure(lock1, lock2, lock3);
        Log(m_busyReason);
        return kScanBusy;
    }
    // Only tried, never waited for: the device locks are already held here and a wait would keep
    // them from everyone else.
    if (package.trylock() != 0) {
        Log("Other package lock scanner, maybe uninstall!");
        m_busyReason = package.failure();
        Log(m_busyReason);
        releaseScannerDevice(&lock1, &lock2, &lock3);
        return kScanBusy;
    }
    int result = m_scanner->open(m_uri.c_str());
    if (result != 0) {
        Log("ScannerManager scan can not open scanner:" + std::to_string(result));
        package.unlock();
        releaseScannerDevice(&lock1, &lock2, &lock3);
        return result;
    }
    m_dataManager->setHost(callback, user, images);
    result = m_dataManager->init(m_scanner->scanStruct());
    if (result == 0) {
        // Catches a cancel that came while the locks were being taken or the device opened, before
        // the device is asked for a page.
        result = m_cancel.load()
                     ? int(kScanCancelled)
                     : m_scanner->scan(setting, &ScanedDataManager::callback_scanedImage,
                                       m_dataManager.get());
    }
    // The device is closed before its locks are released, so the next holder does not meet it
    // still open.
    m_scanner->close();
    package.unlock();
    releaseScannerDevice(&lock1, &lock2, &lock3);
    // A page manager that handles the phases on a thread of its own may end
    // the job after the device finished it.
    const int handled = m_dataManager->exit(result == 0);
    // The page manager's result counts only when the device side succeeded; an earlier device
    // error is not replaced by it.
    if (result == 0 && handled != 0)
        result = handled;
    Log("ScannerManager scan result:" + std::to_string(result));
    const std::string_view text = ScanResultText(result);
    if (!text.empty())
        Log(std::string(text));
    return result;
}

int ScannerManager::cancel(bool on)
{
    Log(std::string("ScannerManager cancel:") + (on ? "1" : "0"));
    // The flag is stored first, so a scan that has not reached the device yet sees it even though
    // there is nothing to interrupt.
    m_cancel.store(on);
    if (m_scanner)
        m_scanner->cancel(on);
    if (m_dataManager)
        m_dataManager->cancel(on);
    return 0;
}

// Uses the same three device locks as a scan but not the package lock, and returns the lock or
// open error itself rather than kScanBusy. The paper state goes into status; the return value only
// says whether the query worked.
int ScannerManager::getADFPaperStatus(int& status)
{
    if (!m_scanner)
        return -1;
    FileLocker lock1(m_lockPaths[1].c_str()), lock2(m_lockPaths[2].c_str()),
        lock3(m_lockPaths[3].c_str());
    m_busyReason.clear();
    int rc = getScannerDeivce(&lock1, &lock2, &lock3, m_deps.scan.log);
    if (rc != 0) {
        Log("ScannerManager scan can not open scanner:" + std::to_string(rc));
        m_busyReason = LockFailure(lock1, lock2, lock3);
        Log(m_busyReason);
        return rc;
    }
    rc = m_scanner->open(m_uri.c_str());
    if (rc != 0) {
        releaseScannerDevice(&lock1, &lock2, &lock3);
        return rc;
    }
    rc = m_scanner->getADFPaperStatus(status);
    m_scanner->close();
    releaseScannerDevice(&lock1, &lock2, &lock3);
    return rc;
}

int ScannerManager::exit()
{
    // The threads use m_scanner without owning it, so they must be joined before it is destroyed.
    stopInterruptThread();
    if (m_scanner) {
        m_scanner->exit();
        m_scanner.reset();
    }
    return 0;
}

// ---- panel events ----

int ScannerManager::startInterruptThread(ScanInterruptCallback callback, void* user)
{
    if (!m_scanner || !m_scanner->supportInterrupt())
        return -1;
    // A joinable watch thread serves as the "already running" mark; the callback passed in this
    // second call is not stored.
    if (m_watchThread.joinable())
        return 0; // this manager serves the panel already and keeps its lock
    auto handler = std::make_unique<FileLocker>(m_lockPaths[0].c_str());
    const int rc = handler->trylock();
    if (rc != 0) {
        Log("ScannerManager can not start event handler,there is one already");
        return rc;
    }
    // Lock, callback and stop flag are all in place before the thread is created, so both panel
    // threads can read them without a mutex.
    m_handlerLock = std::move(handler);
    m_panelCallback = callback;
    m_panelUser = user;
    m_watchStop.store(false);
    try {
        m_watchThread = std::thread([this] { watchInterruptExit(); });
    } catch (const std::system_error&) {
        m_handlerLock.reset();
        return -1;
    }
    return 0;
}

int ScannerManager::stopInterruptThread()
{
    if (!m_watchThread.joinable())
        return 0;
    // The join can take up to a watch period, and longer if the interrupt thread is inside the
    // host's callback, which has to return first.
    m_watchStop.store(true);
    m_watchThread.join();
    m_handlerLock.reset(); // releases "_0"
    return 0;
}

void ScannerManager::AbortPendingRead()
{
    // Held through the abort, so the interrupt thread cannot clear the flag and close the device
    // while abortInt is working on it.
    std::lock_guard<std::mutex> lock(m_readMutex);
    if (m_readPending.load()) {
        m_clock.SleepMs(kAbortDelayMs);
        if (m_scanner)
            m_scanner->abortInt();
    }
}

void ScannerManager::watchInterruptExit()
{
    while (!m_watchStop.load()) {
        FileLocker request(m_lockPaths[3].c_str());
        // Failing to get "_3" is the signal that a scan is asking. When the lock is free it is let
        // go at once, since holding it would look like such a request to others.
        if (request.trylock() != 0) {
            AbortPendingRead(); // a scan in some process wants the device
        } else {
            request.unlock();
            if (!m_intAlive.load()) {
                // Assigning to a std::thread that is still joinable ends the program, so a
                // finished one is joined first.
                if (m_intThread.joinable())
                    m_intThread.join();
                m_intStop.store(false);
                m_intAlive.store(true);
                try {
                    m_intThread = std::thread([this] { watchInterrupt(); });
                } catch (const std::system_error&) {
                    // Clearing the mark makes the next round, one period later, try to create the
                    // thread again.
                    m_intAlive.store(false);
                    Log("ScannerManager fail to create panelscan thread ,try again");
                }
            }
        }
        m_clock.SleepMs(kPeriodMs);
    }
    // The stop is stored before the abort. Either the abort finds the read pending, or the
    // interrupt thread sees the stop after marking it and skips the read.
    m_intStop.store(true);
    AbortPendingRead();
    if (m_intThread.joinable())
        m_intThread.join();
}

void ScannerManager::watchInterrupt()
{
    Log("ScannerManager panelscan thread start");
    while (!m_intStop.load()) {
        FileLocker access(m_lockPaths[2].c_str());
        if (access.trylock() == 0) {
            if (m_scanner->open(m_uri.c_str()) != 0) {
                Log("ScannerManager int can not open int device");
            } else {
                {
                    std::lock_guard<std::mutex> lock(m_readMutex);
                    m_readPending.store(true);
                }
                // The stop may have come before the read was marked pending:
                // it is then not aborted, so look again before blocking.
                ScanInterruptStruct event{};
                const int rc = m_intStop.load() ? -1 : m_scanner->readInterruptData(&event);
                {
                    std::lock_guard<std::mutex> lock(m_readMutex);
                    m_readPending.store(false);
                }
                m_scanner->close();
                // "_2" must be free before the callback: a scan started from there opens the lock
                // file anew and would otherwise wait for this very thread.
                access.unlock();
                if (rc == 0 && !m_intStop.load()) {
                    m_clock.SleepMs(kPeriodMs);
                    if (m_panelCallback)
                        m_panelCallback(m_panelUser, &event); // the host's whole panel scan
                }
            }
            access.unlock();
        }
        // "_2" is free during this pause, which gives a waiting scan its chance to take the
        // device.
        if (!m_intStop.load())
            m_clock.SleepMs(kPeriodMs);
    }
    Log("ScannerManager panelscan thread exit");
    m_intAlive.store(false);
}
