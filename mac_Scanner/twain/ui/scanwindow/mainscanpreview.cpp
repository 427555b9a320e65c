// Preview and Scan of the scan window. The preview scans the whole flatbed
// in colour at 150 dpi on a thread of its own and shows it chunk by chunk;
// Scan hands the window's settings to the data source's scan start and
// waits, without blocking the window, for its thread to end.
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/commonutilities.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/varnixscannermanager.h"

#include <QCoreApplication>
#include <QPointer>

#include <system_error>
#include <thread>

namespace vx::twain {

namespace {

// Less than this is too little room for the preview's page files.
constexpr std::uint64_t kPreviewFreeSpace = 104857600; // 100 MiB

} // namespace

// One preview: the scan on its own thread and what it shares with the
// window. It holds the preview buffers, so a window closed meanwhile leaves
// the scan nothing to write into that is gone; it reaches the window only
// by calls queued to the main thread, which look whether it still exists.
class PreviewJob : public std::enable_shared_from_this<PreviewJob>
{
public:
    PreviewJob(VXQD7176_MainScanController* controller, std::shared_ptr<PreviewStore> store,
               VarnixScannerManager* facade, VXQD7176_ScanImgSetting* settings)
        : m_controller(controller), m_store(std::move(store)), m_facade(facade),
          m_settings(settings)
    {
    }

    void Run();
    static int PreviewScanCallback(void* user, int phase, const ScanStruct* scan, long length);

private:
    VXQD7176_ScanImgSetting& S() const
    {
        return m_settings ? *m_settings : VXQD7176_ScanImgSetting::currentScanImgSetting();
    }
    // Runs fn on the main thread with the window, when it still exists;
    // orElse when it does not.
    void Post(std::function<void(VXQD7176_MainScanController*)> fn,
              std::function<void()> orElse = {});

    QPointer<VXQD7176_MainScanController> m_controller; // read on the main thread only
    std::shared_ptr<PreviewStore> m_store;
    VarnixScannerManager* m_facade;
    VXQD7176_ScanImgSetting* m_settings;
    int m_bytesPerPixel = 3;
    std::atomic<bool> m_refreshPending{false};
};

void PreviewJob::Post(std::function<void(VXQD7176_MainScanController*)> fn,
                      std::function<void()> orElse)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        if (orElse)
            orElse();
        return;
    }
    auto self = shared_from_this();
    QMetaObject::invokeMethod(
        app,
        [self, fn = std::move(fn), orElse = std::move(orElse)] {
            if (VXQD7176_MainScanController* c = self->m_controller.data())
                fn(c);
            else if (orElse)
                orElse();
        },
        Qt::QueuedConnection);
}

void PreviewJob::Run()
{
    const PortChoice port = CurrentPortChoice();
    if (m_facade->findScannerEx(port.network(), port.g_portBonjourIP.c_str(), 0,
                                kMessagePowerOff) != 0) {
        Post([](VXQD7176_MainScanController* c) { c->PreviewFinished(-1, false); },
             [] { VXQD7176_MainScanController::isScanning() = 0; });
        return;
    }
    NSLogf("after DevMon_Open");
    Post([](VXQD7176_MainScanController* c) {
        c->previewView().resetScanRect();
        c->setZoomInEnabled(c->previewView().canEnlarge());
        c->setZoomOutEnabled(c->previewView().canReduce());
    });

    const bool a3 = vendor_support_a3(m_facade->currentDeviceInfo());
    ScanSetting& s = m_facade->resetAndGetScanSettings()->setting;
    s.ColorType = kColorRGB;
    s.Resolution = 150;
    s.Source = kSourceFlatbed;
    s.topPixelToFill = s.leftPixelToFill = s.bottomPixelToFill = s.rightPixelToFill = 25;
    s.colorCorrection = 2;
    s.paperSize = 25;
    s.window = ST_RECT{0, 0, a3 ? 1700 : 1169, a3 ? 1169 : 850};
    m_facade->setScanSettings(); // also derives the page's size
    const ScanParaStruct& para = m_facade->scanPara;
    m_bytesPerPixel = para.bytesPerPixel > 0 ? para.bytesPerPixel : 3;
    m_store->beginPage(para.windowWidth, para.windowHeight);

    const int result = m_facade->scan(&PreviewJob::PreviewScanCallback, this);
    m_facade->releaseScannerEx();
    Post([result](VXQD7176_MainScanController* c) { c->PreviewFinished(result, true); },
         [] { VXQD7176_MainScanController::isScanning() = 0; });
}

int PreviewJob::PreviewScanCallback(void* user, int phase, const ScanStruct* scan, long)
{
    if (phase != kPhaseRowsReady || !scan)
        return 0;
    auto* job = static_cast<PreviewJob*>(user);
    const int bytesPerPixel = scan->para ? scan->para->bytesPerPixel : job->m_bytesPerPixel;
    // The window's resolution, not the preview's 150 dpi, sets the halftone.
    const int dpi = getResolution(job->S().resolution());
    const AdjustSettings settings =
        AdjustSettings::From(job->S(), job->m_facade->currentDeviceInfo());
    if (!job->m_store->addChunk(scan->band, bytesPerPixel, settings, dpi))
        return 0;
    // One refresh of the shown image at a time: rows that arrive while one
    // waits are shown by it.
    if (!job->m_refreshPending.exchange(true)) {
        auto self = job->shared_from_this();
        job->Post([self](VXQD7176_MainScanController* c) {
            self->m_refreshPending = false;
            c->RefreshPreviewImage();
        });
    }
    return 0;
}

void VXQD7176_MainScanController::preview()
{
    std::atomic<int>& flag = isScanning();
    if (flag.load() != 0)
        return;
    if (m_deps.freeSpace() < kPreviewFreeSpace) {
        Facade().showMessage(kMessageOutOfMemory);
        return;
    }
    // Taken here, on the main thread, before the thread starts: a second
    // press finds it taken.
    int idle = 0;
    if (!flag.compare_exchange_strong(idle, 1))
        return;
    setPreviewButtonEnabled(false);
    auto job = std::make_shared<PreviewJob>(this, m_store, m_deps.facade, m_deps.settings);
    try {
        std::thread([job] { job->Run(); }).detach();
    } catch (const std::system_error&) {
        Log(QStringLiteral("the preview thread cannot be started"));
        flag = 0;
        setPreviewButtonEnabled(true);
    }
}

void VXQD7176_MainScanController::RefreshPreviewImage()
{
    createPreviewImage();
    setClearEnabled(true);
}

void VXQD7176_MainScanController::PreviewFinished(int result, bool found)
{
    if (found) {
        if (result != 0) {
            isScanning() = 0;
            loadSampleImage();
            setClearEnabled(false);
        } else {
            RefreshPreviewImage();
            isScanning() = 0;
        }
    } else {
        isScanning() = 0;
    }
    setPreviewButtonEnabled(true);
    emit previewEnded(result);
}

void VXQD7176_MainScanController::scan()
{
    std::atomic<int>& flag = isScanning();
    int idle = 0;
    if (!flag.compare_exchange_strong(idle, 1))
        return;
    const QRectF r = scanRect();
    const FrameInches frame = FrameOfScanRect(
        RectF{float(r.x()), float(r.y()), float(r.width()), float(r.height())}, m_xScale, m_yScale);
    if (m_deps.setFrame)
        m_deps.setFrame(frame, float(Dpi()));

    VXQD7176_ScanImgSetting& s = S();
    s.setDescreen(desreenIndex() ? 1 : 0);
    s.setFadecorrect(fadeIndex());
    s.setRotation(rotationIndex());
    s.setAutoCrop(autoCrop() ? 1 : 0);
    s.setAutoDeskew(autoDeskew() ? 1 : 0);
    s.setBlankPage(blankPage() ? 1 : 0);
    s.setFillHole(fillHole() ? 1 : 0);
    s.setAutoDetectADFSize(scanSizeIndex() == kAutoFeederSize ? 1 : 0);
    s.setTopPixelToFill(topPixelToFill());
    s.setBottomPixelToFill(bottomPixelToFill());
    s.setLeftPixelToFill(leftPixelToFill());
    s.setRightPixelToFill(rightPixelToFill());
    s.setDenoise(denoise() ? 1 : 0);
    s.setColorCorrection(colorCorrection());
    s.setPaperSize(scanSizeIndex());
    s.setSideToSideScan(sideToSideScan() ? 1 : 0);
    s.setOrientation(orientationIndex());
    s.setRemoveBackground(removeBackground() ? 1 : 0);

    setScanButtonEnabled(false);
    if (m_deps.startScan)
        m_deps.startScan(&flag);
    else
        flag = 0; // no scan start installed: nothing runs
    if (flag.load() == 0) {
        setScanButtonEnabled(true);
        emit scanEnded();
        return;
    }
    m_scanPoll.start();
}

void VXQD7176_MainScanController::WaitForScanEnd()
{
    if (isScanning().load() != 0)
        return;
    m_scanPoll.stop();
    setScanButtonEnabled(true);
    emit scanEnded();
}

} // namespace vx::twain
