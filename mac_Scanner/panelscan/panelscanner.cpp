/*
 * Serves scan jobs that are started from the device's own panel. initialize watches for the
 * device's removal, opens it and starts a thread that delivers panel events to UsbEventCallback.
 * There panelScan reads the settings, runs the scan and picks the alert, while Phase saves single
 * pages and reports progress; merged jobs are written afterwards in panelscan_end. Windows are
 * touched through the main queue only. m_jobMutex guards the flags that decide whether the program
 * can quit at once or has to wait for a running job.
 */
#include "mac_Scanner/panelscan/panelscanner.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "mac_Scanner/scandest/scandestination.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"
#include "platform/usb/vendorid.h"
#include "platform/workspace/workspace.h"

namespace {

// The destination-not-found result of this program (not a library code).
constexpr int kDestinationNotFound = 515;

// Carries over the description of a page, not its pixels. Those stay in the raw file, which must
// therefore exist until the save has finished.
ScannedPage ToPage(const ScanedImageStruct& image)
{
    ScannedPage page;
    page.filename = image.filename;
    page.width = image.width;
    page.height = image.height;
    page.bytesPerRow = image.bytesPerRow;
    page.length = image.length;
    page.resolution = image.resolution;
    page.colorType = image.colorType;
    return page;
}

// Either field is enough to count the page as JPEG. Phase then shows a simulated count while data
// arrives instead of one worked out from rows.
bool IsJpegPage(const ScanParaStruct& para)
{
    return para.trans_dataType == kBandJPEG || para.dataType == kBandJPEG;
}

// (lines done + lines of the report) x 100 / page height, within 0..100.
int Percentage(const ScanStruct& scan)
{
    const ScanParaStruct& para = *scan.para;
    // scanLines wins when it is positive, otherwise the page height is used. If neither is
    // positive, the result is 0 and the division is not reached.
    const std::int64_t height = para.scanLines > 0 ? para.scanLines : para.height;
    if (height <= 0)
        return 0;
    // Widened before adding and multiplying, so large line counts do not overflow. With 1200 lines
    // done, 100 in this report and a height of 2600, 1300 x 100 / 2600 gives 50.
    const std::int64_t done = std::int64_t(scan.band.linesDone) + scan.band.lines;
    // The device may deliver more lines than announced; the clamp keeps the bar at 100 then.
    return int(std::clamp<std::int64_t>(done * 100 / height, 0, 100));
}

} // namespace

// Stands between the USB watch and the scanner. A removal task already in the main queue keeps the
// relay alive, and finds target null if the scanner has stopped listening meanwhile.
struct PanelScanner::WatchRelay
{
    MainQueue* main;
    PanelScanner* target; // read and cleared on the main thread only
};

// m_bus and m_files are built from m_deps, not from the moved parameter, so m_deps has to be
// declared before both of them in the class.
PanelScanner::PanelScanner(const DeviceLaunchArguments& device, MainQueue& main,
                           PanelWindows& windows, PanelScannerDeps deps)
    : m_args(device), m_main(main), m_windows(windows), m_deps(std::move(deps)),
      m_bus(m_deps.bus ? *m_deps.bus : vx::usb::CurrentBus()),
      m_files(m_deps.log, m_deps.now, [this](const std::string& path) { Open(path); })
{
    // The defaults below apply only where the caller left a value out, so a test or another
    // program can set its own.
    if (m_deps.makerVendorId == 0)
        m_deps.makerVendorId = vx::usb::kMakerVendorId;
    if (!m_deps.manager.scan.log)
        m_deps.manager.scan.log = m_deps.log;
    // Discovery is pointed at the same bus that the removal watch uses, so both see the same
    // devices.
    if (!m_deps.manager.scan.discovery.bus)
        m_deps.manager.scan.discovery.bus = &m_bus;
    if (m_deps.settingsFile.empty())
        m_deps.settingsFile = ScanDestinationFile();
}

// The watch ends first, so that no removal is acted on while the device is being closed. Both
// calls do nothing if initialize has already undone its work after a failure.
PanelScanner::~PanelScanner()
{
    _stopListeningUSBDevices();
    closeDevice();
}

void PanelScanner::Log(vx::LogLevel level, const std::string& line) const
{
    vx::Log(m_deps.log, level, line);
}

int PanelScanner::initialize()
{
    m_currentDevice.type = kDeviceTypeUsb;
    m_currentDevice.info = get_deviceInfo(nullptr);
    m_currentDevice.usb.pid = std::int32_t(m_args.pid);
    m_currentDevice.usb.vid = std::int32_t(m_args.vid);
    m_currentDevice.usb.locationID = m_args.locationID;
    // The model is looked up by product ID under the maker's vendor ID, while the vendor ID from
    // the arguments is kept for the address.
    m_currentDevice.info = get_deviceInfo(int(m_args.pid), m_deps.makerVendorId);
    vx::LogF(m_deps.log, vx::LogLevel::Info,
             "panelscan listen to usb:pid = 0x%x vid = 0x%x, locationID = 0x%x",
             unsigned(m_args.pid), unsigned(m_args.vid), unsigned(m_args.locationID));
    vx::LogF(m_deps.log, vx::LogLevel::Info, "usb device model:%s", m_currentDevice.info->name);
    // Started before the device is opened, so that an unplug during opening is noticed too.
    _startListeningUSBDevices();
    const int rc = openUSBDevce();
    // Undoes both steps, so that a failed start leaves no watch and no thread behind. The caller
    // gets the code from opening.
    if (rc != 0) {
        vx::LogF(m_deps.log, vx::LogLevel::Error, "openUSBDevce failed err  %d", rc);
        _stopListeningUSBDevices();
        closeDevice();
        return rc;
    }
    vx::LogF(m_deps.log, vx::LogLevel::Info, "valid usb device:%s", m_currentDevice.info->name);
    return 0;
}

int PanelScanner::openUSBDevce()
{
    m_scannerManager = std::make_unique<ScannerManager>(m_deps.manager);
    CommDeps comm;
    comm.clock = m_deps.manager.scan.clock;
    comm.log = m_deps.log;
    comm.bus = &m_bus;
    // Plain pointers: the manager takes ownership of this object and of the data manager when they
    // are installed below. They must not be deleted here.
    m_deviceInterface = new DeviceInterface(comm);
    DataManagerDeps data;
    data.clock = m_deps.manager.scan.clock;
    data.log = m_deps.log;
    m_scanedDataManager = new ScanedImgEffectManager(data);
    m_scannerManager->installDevice(0, m_deviceInterface);
    m_scannerManager->installScanedDataManager(m_scanedDataManager);

    char uri[64], identity[128];
    // The numbers are written in hexadecimal without a prefix. snprintf cuts a text that is too
    // long, so a long model name cannot run past the identity buffer.
    std::snprintf(uri, sizeof uri, "usb://%x/%x/%x/scan", unsigned(m_args.vid),
                  unsigned(m_args.pid), unsigned(m_args.locationID));
    std::snprintf(identity, sizeof identity, "LID:%x;MDL:%s", unsigned(m_args.locationID),
                  m_currentDevice.info->name);
    int rc = m_scannerManager->init(uri, identity);
    // The manager's own clock is preferred. When it is not set, scan.clock has to be.
    vx::Clock& clock = m_deps.manager.clock ? *m_deps.manager.clock : *m_deps.manager.scan.clock;
    // Entered only if init succeeded. With panelLockAttempts at 3, the thread start is tried up to
    // three times with a second between tries; the first try is made even when the setting is 0.
    // The last error is what gets returned.
    for (int attempt = 1; rc == 0; ++attempt) {
        rc = m_scannerManager->startInterruptThread(&PanelScanner::UsbEventCallback, this);
        if (rc == 0 || attempt >= m_deps.panelLockAttempts)
            break;
        clock.SleepMs(1000);
        // Clears the error so that the loop condition lets the next attempt run.
        rc = 0;
    }
    vx::LogF(m_deps.log, vx::LogLevel::Info, "%s startInterruptThread",
             "-[PanelScanner openUSBDevce]");
    return rc;
}

void PanelScanner::closeDevice()
{
    // No manager means not opened or already closed, so repeated calls are harmless.
    if (!m_scannerManager)
        return;
    // The thread calls back into this object and uses the manager, so it has to stop before the
    // manager is deleted.
    m_scannerManager->stopInterruptThread();
    m_scannerManager.reset(); // deletes the data manager and the device
    // Both objects went with the manager. panelscan_end tests the second pointer before using it.
    m_deviceInterface = nullptr;
    m_scanedDataManager = nullptr;
    vx::LogF(m_deps.log, vx::LogLevel::Info, "%s stopInterruptThread",
             "-[PanelScanner closeDevice]");
}

// ---- removal watch ----

void PanelScanner::_startListeningUSBDevices()
{
    Log(vx::LogLevel::Info, "-[PanelScanner _startListeningUSBDevices]");
    m_relay = std::make_shared<WatchRelay>(WatchRelay{&m_main, this});
    // The watch callback holds a weak reference, so it does not keep the relay alive; once
    // listening has stopped, lock fails and the notice is dropped.
    std::weak_ptr<WatchRelay> relay = m_relay;
    m_watchId = m_bus.Watch([relay](const vx::usb::DeviceId& id, bool attached) {
        if (attached)
            return;
        const std::shared_ptr<WatchRelay> r = relay.lock();
        if (!r)
            return;
        const std::uint32_t location = id.locationId;
        const int pid = id.productId, vid = id.vendorId;
        // Handing over to the main queue puts the read of target on the same thread that clears
        // it, so target needs no lock.
        r->main->Post([r, location, pid, vid] {
            if (r->target)
                r->target->DeviceRemoved(location, pid, vid);
        });
    });
    // Not fatal: panel jobs work without the watch, but an unplug will not end the program by this
    // route.
    if (m_watchId < 0)
        Log(vx::LogLevel::Error, "the USB removal watch cannot be started");
}

void PanelScanner::_stopListeningUSBDevices()
{
    // m_relay doubles as the sign that listening was started, which makes a second call do
    // nothing.
    if (!m_relay)
        return;
    Log(vx::LogLevel::Info, "-[PanelScanner _stopListeningUSBDevices]");
    if (m_watchId >= 0)
        m_bus.Unwatch(m_watchId);
    m_watchId = -1;
    // Cleared before the reference is dropped, because queued removal tasks may still hold the
    // relay. This must happen on the main thread.
    m_relay->target = nullptr;
    m_relay.reset();
}

bool PanelScanner::isThisDevice(std::uint32_t locationID, int, int) const
{
    // The location alone decides; product and vendor ID are ignored. An identical model on another
    // port is therefore not mistaken for the served one.
    return locationID == m_currentDevice.usb.locationID;
}

void PanelScanner::DeviceRemoved(std::uint32_t locationID, int pid, int vid)
{
    if (!isThisDevice(locationID, pid, vid))
        return;
    vx::LogF(m_deps.log, vx::LogLevel::Info, "the served device (location 0x%x) was removed",
             unsigned(locationID));
    // Removal counts as a normal end, hence status 0.
    terminate(0);
}

void PanelScanner::terminate(int status)
{
    // The lock covers the test for a running job and the cancel, so a job cannot start or finish
    // between them.
    std::lock_guard<std::mutex> lock(m_jobMutex);
    m_ending = true;
    m_exitStatus = status;
    // When idle there is no job thread to do it, so the main loop is told to quit here.
    if (!m_jobRunning) {
        m_main.Quit(status);
        return;
    }
    // The job ends as cancelled; its thread ends the program once it has
    // saved what it has.
    if (m_scannerManager)
        m_scannerManager->cancel(true);
}

// ---- the job ----

int PanelScanner::UsbEventCallback(void* user, const ScanInterruptStruct* event)
{
    auto* self = static_cast<PanelScanner*>(user);
    {
        // Held just long enough to set the flag. Keeping it during the scan would block terminate
        // and cancelScaning for the whole job.
        std::lock_guard<std::mutex> lock(self->m_jobMutex);
        if (self->m_ending)
            return 0; // the program is ending: no new job
        self->m_jobRunning = true;
    }
    self->panelScan(event);
    // Clearing the flag and testing m_ending under one lock leaves no gap: terminate either sees a
    // running job and leaves Quit to this thread, or sees none and quits itself.
    std::lock_guard<std::mutex> lock(self->m_jobMutex);
    self->m_jobRunning = false;
    if (self->m_ending)
        self->m_main.Quit(self->m_exitStatus);
    return 0;
}

void PanelScanner::panelScan(const ScanInterruptStruct* event)
{
    vx::LogF(m_deps.log, vx::LogLevel::Info,
             "received a push event:resolution-%d,colortype-%d,papertype-%d,filetype-%d,"
             "source-%d,merge-%d",
             event->resolution, event->colorType, event->paperType, event->fileType, event->source,
             event->isMergeScan);
    // Read again for each job, so changed settings apply to the next scan without a restart.
    const ScanDestinationSettings settings = ReadScanDestinationSettings(m_deps.settingsFile);
    m_destPath = ExpandDestination(settings.destPath);
    Log(vx::LogLevel::Info, "DestPath:" + vx::EscapeForLog(m_destPath));
    // A folder that is missing, is a file or takes no files: nothing is
    // scanned (the pages would have nowhere to go).
    if (!IsUsableDestination(m_destPath)) {
        // Posted and not called directly, because this runs on the event thread. The job returns
        // before any name is reserved.
        m_main.Post([this] { showMessagePanel(kDestinationNotFound); });
        return;
    }
    m_openImage = settings.openImage;
    m_openImageFolder = settings.openImageFolder;

    // Copied into a member because the phase callbacks and panelscan_end look at the job's merge
    // flag later on.
    m_scanInterruptPara = *event;
    ScanSetting setting{};
    vendor_paser_scanSetting(m_currentDevice.info, &m_scanInterruptPara, &setting);
    // Starts from an empty job, so that the merge path of an earlier job cannot be reused.
    m_files.job = PanelSaveJob{};
    m_files.job.destPath = m_destPath;
    m_files.job.fileType = m_scanInterruptPara.fileType;
    m_files.job.isMergeScan = m_scanInterruptPara.isMergeScan != 0;
    m_files.job.openImage = m_openImage;
    // A merged job reserves its name before scanning starts, so another program cannot pick it
    // meanwhile. Single pages get their names when they are saved.
    if (m_files.job.isMergeScan)
        m_files.job.mSavePath = m_files.getSavePath(m_destPath, m_scanInterruptPara.fileType);

    // Also drops the pages that an earlier job kept because its merged file could not be written.
    ScanedDataManager::clearScanedImages(&m_scanedImages);
    m_saveFailed = false;
    {
        // terminate and cancelScaning take the same lock, so a request to stop falls wholly before
        // or wholly after this reset.
        std::lock_guard<std::mutex> lock(m_jobMutex);
        m_userCancel.store(false);
        // A stale request goes; an end asked for meanwhile stays asked for.
        m_scannerManager->cancel(m_ending);
    }
    const int rc = m_scannerManager->scan(&setting, &PanelScanner::PanelScanPhaseCallback, this,
                                          &m_scanedImages);

    // Waits for the main thread, so m_jobMutex must not be held here: terminate runs on that
    // thread and may be waiting for the same lock.
    m_main.PostAndWait([this] { m_windows.mergeScanCloseWindow(); });
    m_main.Post([this] { m_windows.closeManualDuplexTipsWindow(); });
    // Runs whatever the scan returned, so pages finished before a cancel or a jam are still saved.
    panelscan_end();

    // The scan's result decides the alert; pages it finished that could not
    // be saved make one too (a full disk, a folder taken away).
    int alert = rc;
    // A failed save replaces the result only if there is no other alert to show, that is after
    // success or the user's own cancel. A jam keeps its own alert. If the folder is still usable,
    // lack of space is reported, otherwise the missing destination.
    if (m_saveFailed && (rc == 0 || (rc == kScanCancelled && m_userCancel.load())))
        alert = IsUsableDestination(m_destPath) ? kScanNoDiskSpace : kDestinationNotFound;
    bool ending;
    {
        std::lock_guard<std::mutex> lock(m_jobMutex);
        ending = m_ending;
    }
    // No alert when the program is ending, as its main loop is about to quit.
    if (alert != 0 && !ending)
        m_main.Post([this, alert] { showMessagePanel(alert); });
    vx::LogF(m_deps.log, vx::LogLevel::Info, "panelscan return:%d", rc);
}

void PanelScanner::panelscan_end()
{
    bool keepPages = false;
    if (m_scanInterruptPara.isMergeScan) {
        // Pages are copied below in list order and written in that order, so sorting has to come
        // first.
        ScanedDataManager::sortScanedImages(&m_scanedImages);
        std::vector<ScannedPage> pages;
        for (const ScanedImageStruct& image : m_scanedImages.images)
            pages.push_back(ToPage(image));
        // Called even without pages, because that is how the saver gives back the reserved name.
        // The -1 it returns then is no failed save, hence the second test. A merge that skipped an
        // unreadable page also returns -1 and keeps the page files.
        if (m_files.saveScanedImages_Merge(true, pages) != 0 && !pages.empty()) {
            // The page files stay until the next job: nothing is deleted
            // that is not in a written file.
            m_saveFailed = true;
            keepPages = true;
            Log(vx::LogLevel::Error,
                "the merged file could not be written; the pages stay in " +
                    vx::EscapeForLog(m_scanedDataManager ? m_scanedDataManager->pageFolder()
                                                         : std::string()));
        }
    }
    // Nothing was scanned, so there is nothing to clear and no reason to bring up the folder.
    if (m_scanedImages.images.empty())
        return;
    if (!keepPages)
        ScanedDataManager::clearScanedImages(&m_scanedImages);
    if (m_openImageFolder)
        Open(m_destPath);
}

// Static, so that it can be passed as a plain function pointer; user is the scanner that panelScan
// handed to scan.
int PanelScanner::PanelScanPhaseCallback(void* user, int phase, const ScanStruct* scan, long)
{
    return static_cast<PanelScanner*>(user)->Phase(phase, scan);
}

void PanelScanner::ShowProgress(int percent)
{
    // Data arrives in many small reports. Dropping repeats keeps the main queue from filling with
    // updates that change nothing.
    if (percent == m_shownPercent)
        return;
    m_shownPercent = percent;
    m_main.Post([this, percent] { m_windows.setProgress(percent); });
}

int PanelScanner::Phase(int phase, const ScanStruct* scan)
{
    // Either pointer may be null. A non-null para implies a non-null scan, which is why the cases
    // below test para alone before using scan.
    const ScanParaStruct* para = scan ? scan->para : nullptr;
    switch (phase) {
    case kPhaseScanStarted:
        // No percentage equals -1, so the next ShowProgress is sent even if it repeats the last
        // value of the page before.
        m_shownPercent = -1;
        // Waits until the window is up, so the page and progress updates posted later have
        // something to act on. It is shown whether or not the job merges.
        m_main.PostAndWait([this] { m_windows.showMergeScanWindow(this); });
        break;
    case kPhasePageStart: {
        m_shownPercent = -1;
        ShowProgress(0);
        // The library counts pages from 0, the window from 1. Without para the window shows page
        // 1.
        const int page = (para ? para->page : 0) + 1;
        m_main.Post([this, page] { m_windows.setPage(page); });
        // Cancelling is blocked for this page only; kPhasePageDone turns it on again under the
        // same condition.
        if (para && para->cancelDisabled)
            m_main.Post([this] { m_windows.setCancelEnabled(false); });
        m_progressCounter = 0;
        break;
    }
    case kPhasePageData:
        if (!para || !para->wholePage)
            break; // a band-processed page shows its processed rows
        if (IsJpegPage(*para)) {
            // One step per block of data, as rows cannot be counted yet. It stops at 90, so 120
            // blocks still show 90 and leave room for the processing that follows.
            m_progressCounter = std::min(m_progressCounter + 1, 90);
            ShowProgress(m_progressCounter);
        } else {
            ShowProgress(Percentage(*scan));
        }
        break;
    case kPhasePageDone:
        // Single pages are saved as soon as they are done; a merged job leaves them for
        // panelscan_end. An empty file name means there is no page to save.
        if (m_scanedImages.image.filename[0] && !m_scanInterruptPara.isMergeScan &&
            m_files.saveScanedImage(ToPage(m_scanedImages.image)) != 0)
            m_saveFailed = true;
        ShowProgress(100);
        if (para && para->cancelDisabled)
            m_main.Post([this] { m_windows.setCancelEnabled(true); });
        break;
    case kPhaseReadLoopEnded:
        Log(vx::LogLevel::Info, "ScanPhase_end");
        break;
    case kPhaseTurnStack:
        // The scanning thread goes on only after the main thread has made this call, so showing
        // and closing the tips cannot change places.
        m_main.PostAndWait([this] { m_windows.showManualDuplexTipsWindow(); });
        break;
    case kPhaseTurnStackEnded:
        m_main.PostAndWait([this] { m_windows.closeManualDuplexTipsWindow(); });
        break;
    case kPhaseRowsReady: {
        if (!para)
            break;
        const int percent = Percentage(*scan);
        // A band-processed page shows its true percentage. A whole page that is not JPEG enters
        // neither branch, since kPhasePageData has already counted its rows.
        if (!para->wholePage) {
            ShowProgress(percent);
        } else if (IsJpegPage(*para)) {
            // The page's data all came at once: the simulated count runs on
            // by one while it is ahead of the rows processed.
            if (m_progressCounter > percent) {
                // With the counter at 90 and 30 percent of the rows done, the bar goes to 91, then
                // 92, at most to 99. Once the real percentage has caught up it takes over, so the
                // bar does not jump back.
                m_progressCounter = std::min(m_progressCounter + 1, 99);
                ShowProgress(m_progressCounter);
            } else {
                ShowProgress(percent);
            }
        }
        break;
    }
    default:
        break;
    }
    // The same answer for every phase, also after a failed save; m_saveFailed carries that failure
    // to panelScan.
    return 0;
}

int PanelScanner::cancelScaning()
{
    std::lock_guard<std::mutex> lock(m_jobMutex);
    // Set before the cancel is passed on, so that a scan ending at once is already known to be the
    // user's doing and raises no alert.
    m_userCancel.store(true);
    if (m_scannerManager)
        m_scannerManager->cancel(true);
    return 0;
}

// ---- alerts and the desktop ----

const char* PanelScanner::AlertKey(int code, bool userCancel)
{
    // A null result means that no alert is shown. Codes without a case of their own end up as
    // UNCONNECT, so a new result code needs a case here to get its own text.
    switch (code) {
    case 0:
        return nullptr;
    case kScanCancelled:
        return userCancel ? nullptr : "Panelscan Canceled";
    case kScanCoverOpen:
        return "ADF_COVER_OPEN_MSG";
    case kScanAdfJam:
        return "ADF_JAM_MSG";
    case kScanNoDiskSpace:
        return "NON_ENGOUTH_SPACE_MSG";
    case kDestinationNotFound:
        return "The destination path specified was not found.";
    case kScanDisabled:
        return "SCAN_BE_DISABLE_MSG";
    case kScanAdfMissPick:
        return "MISS PICK";
    default:
        return "UNCONNECT";
    }
}

void PanelScanner::showMessagePanel(int code)
{
    // The flag is read when the alert is about to appear, on the main thread, while the job thread
    // may reset it; that is why it is read with load.
    const char* key = AlertKey(code, m_userCancel.load());
    if (!key)
        return;
    vx::LogF(m_deps.log, vx::LogLevel::Info, "alert for result %d", code);
    m_windows.showAlert(key);
}

void PanelScanner::Open(const std::string& path)
{
    // An opener supplied by the caller replaces the desktop's, and its outcome is not checked. A
    // failure of the desktop's opener is logged as a warning and does not affect the job.
    if (m_deps.open) {
        m_deps.open(path);
        return;
    }
    const int rc = vx::workspace::OpenPath(path);
    if (rc != 0)
        Log(vx::LogLevel::Warning, "cannot open " + vx::EscapeForLog(path) +
                                       ": xdg-open does not start (" + std::to_string(rc) + ")");
}
