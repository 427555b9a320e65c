/*
 * Keeps the scan window's state in step with the settings object, the device tables and the
 * preview picture. The constructor fills in missing dependencies and connects the property signals
 * to their reactions; setUp() then loads the quick settings, looks for a device and fits the
 * choices to it. From then on a changed property runs its reaction, which stores the value,
 * recalculates the rectangle, rulers or picture, or marks the quick setting untitled.
 * updateSettings() and updateAllSettings() carry values the other way, from the settings object to
 * the properties.
 */
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/twain/bundleutilities.h"
#include "mac_Scanner/twain/commonutilities.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"

#include <sys/statvfs.h>

#include <cmath>

namespace vx::twain {

namespace {

// The preview view's magnification rules without a view.
class ZoomPort final : public PreviewViewPort
{
public:
    void enlarge() override { m_zoom.enlarge(); }
    void reduce() override { m_zoom.reduce(); }
    void resetScanRect() override { m_zoom.reset(); }
    int scale() const override { return m_zoom.scale; }
    // The flag names run crosswise: zoomOutToolTipBool answers whether the view can be enlarged,
    // zoomInToolTipBool whether it can be reduced. setZoomFlags() writes them with the same
    // crossing, so change both sides together.
    bool canEnlarge() const override { return m_zoom.zoomOutToolTipBool; }
    bool canReduce() const override { return m_zoom.zoomInToolTipBool; }
    void setZoomFlags(bool canEnlarge, bool canReduce) override
    {
        m_zoom.zoomOutToolTipBool = canEnlarge;
        m_zoom.zoomInToolTipBool = canReduce;
    }

private:
    ZoomState m_zoom;
};

// Bytes an ordinary user can still write on the folder's file system: available blocks times the
// fragment size, for example 1000000 blocks of 4096 bytes give 4096000000. Both factors are
// widened to 64 bits first, so the product is not cut off. A folder that cannot be examined counts
// as having no space.
std::uint64_t FreeBytesOf(const std::string& folder)
{
    struct statvfs st
    {};
    if (::statvfs(folder.c_str(), &st) != 0)
        return 0;
    return std::uint64_t(st.f_bavail) * std::uint64_t(st.f_frsize);
}

// The array must hold at least count items; the list gets its own copy.
QList<bool> ToList(const bool* items, int count) { return QList<bool>(items, items + count); }

// The integer value of a reference text ("" and non-numbers are 0).
int IntValue(const QString& text) { return text.toInt(); }

} // namespace

// One flag for the whole process, not one for each controller. IDCardModeScan() moves it from 0 to
// 1 atomically, so a second start is refused, and the card-scan poll waits for it to be 0 again.
std::atomic<int>& VXQD7176_MainScanController::isScanning()
{
    static std::atomic<int> flag{0};
    return flag;
}

VXQD7176_MainScanController::VXQD7176_MainScanController(MainScanDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps)), m_store(std::make_shared<PreviewStore>())
{
    // The facade is settled first, because the free-space default and the panels' device lookup
    // below both capture it.
    if (!m_deps.facade)
        m_deps.facade = &g_PSM;
    if (!m_deps.freeSpace) {
        VarnixScannerManager* facade = m_deps.facade;
        // The folder is asked for at each call, so a page folder changed later is followed. The
        // captured pointer must stay valid as long as this function is in use.
        m_deps.freeSpace = [facade] { return FreeBytesOf(facade->pageFolderParent()); };
    }
    if (!m_deps.warn)
        m_deps.warn = [](int type, const QString& title, const QString& text) {
            return showWarnning(type, title.toStdString(), text.toStdString());
        };
    // The path stays empty when no bundle is found; loadSampleImage() and loadUnSampleImage() then
    // return without touching the preview.
    if (m_deps.resourcesPath.isEmpty()) {
        if (auto bundle = DataSourceBundle())
            m_deps.resourcesPath = QString::fromStdString(BundleGetResourcePath(*bundle));
    }
    AdjustmentPanels::Deps panels;
    panels.settings = m_deps.settings;
    VarnixScannerManager* facade = m_deps.facade;
    panels.device = [facade] { return facade->currentDeviceInfo(); };
    // The panels hold the store weakly: they do not keep it alive, and once it is gone a histogram
    // request leaves the caller's buffer as it was.
    std::weak_ptr<PreviewStore> store = m_store;
    panels.computeHistogram = [store](_Histogram* histogram) {
        if (auto s = store.lock(); s && histogram)
            s->computeHistogram(histogram);
    };
    panels.language = m_deps.env.language;
    panels.channelNames = m_deps.env.localize().arrayChannel();
    m_panels = std::make_unique<AdjustmentPanels>(std::move(panels));
    // The built-in port stands in until setPreviewView() brings a real view, so m_view can be used
    // without a null check.
    m_ownView = std::make_unique<ZoomPort>();
    m_view = m_ownView.get();

    // A new controller: descreen on, sizes in pixels, the rectangle unlocked.
    m_desreenIndex = true;
    m_unitIndex = 2;
    m_unlockScanRectDragged = QStringLiteral("NO");
    // These starting values go straight into the members and before ConnectReactions(), so no
    // reaction runs and the settings object is not written.
    m_previewButtonEnabled = m_scanButtonEnabled = m_previewToolsEnabled = true;
    m_zoomInEnabled = true;
    m_autoCropEnabled = true;
    m_windowHeight = kExpandedHeight;
    m_sourceItems = QList<bool>(kSourceItems, false);
    // Until updateScanSrc() has asked the device tables, source 0 is the one source on offer, with
    // no resolution or paper.
    m_sourceItems[0] = true;
    m_resolutionItems = QList<bool>(kResolutionItems, false);
    m_paperItems = QList<bool>(kPaperItems, false);
    m_cardScanEnabled = true;
    // Both timers get just their interval and slot here. The card-scan timer is started by
    // IDCardModeScan() and stops itself in WaitForCardScanEnd().
    m_scanPoll.setInterval(m_deps.scanPollMs);
    connect(&m_scanPoll, &QTimer::timeout, this, &VXQD7176_MainScanController::WaitForScanEnd);
    m_cardScanPoll.setInterval(m_deps.scanPollMs);
    connect(&m_cardScanPoll, &QTimer::timeout, this,
            &VXQD7176_MainScanController::WaitForCardScanEnd);

    QuickSettingsDeps quick;
    quick.file = m_deps.settingsFile;
    quick.env = m_deps.env;
    quick.names = BundleQuickSettingNames(m_deps.resourcesPath.toStdString(),
                                          m_deps.env.localize().untitledValue(),
                                          m_deps.env.localize().factorySettingsValue());
    quick.warn = m_deps.warn;
    // Must exist before ConnectReactions(), which connects untitledMarking to it. It receives a
    // reference to this controller and so must not outlive it.
    m_quick = std::make_unique<VXQD7176_QuickSettings>(*this, std::move(quick));
    connect(m_quick.get(), &VXQD7176_QuickSettings::logLine, this,
            &VXQD7176_MainScanController::Log);
    ConnectReactions();
}

VXQD7176_MainScanController::~VXQD7176_MainScanController()
{
    // The quick settings work on this object: they go first.
    m_quick.reset();
}

VarnixScannerManager& VXQD7176_MainScanController::Facade() const { return *m_deps.facade; }

// An injected settings object wins; without one the current object is asked for at each call
// instead of being remembered, so callers see a replacement.
VXQD7176_ScanImgSetting& VXQD7176_MainScanController::S() const
{
    return m_deps.settings ? *m_deps.settings : VXQD7176_ScanImgSetting::currentScanImgSetting();
}

// May be null while no device is known; setUp() tests for that before it reads the name. The
// pointer is fetched anew each time, since updateDevice() can change the device.
const Struct_DeviceInfo* VXQD7176_MainScanController::Device() const
{
    return Facade().currentDeviceInfo();
}

// resolutionIndex() is a position in the resolution table, not a number of dots, so calculations
// must go through here.
int VXQD7176_MainScanController::Dpi() const { return getResolution(resolutionIndex()); }

void VXQD7176_MainScanController::Log(const QString& line)
{
    // The line is passed as an argument to "%s", so a percent sign in it is not taken for a
    // format.
    NSLogf("%s", line.toUtf8().constData());
    emit logLine(line);
}

// Null returns to the built-in port. A view passed in is not owned: it has to stay alive until
// another one, or null, is set.
void VXQD7176_MainScanController::setPreviewView(PreviewViewPort* view)
{
    m_view = view ? view : m_ownView.get();
}

PreviewViewPort& VXQD7176_MainScanController::previewView() const { return *m_view; }

SizeD VXQD7176_MainScanController::previewContentBounds() const
{
    return PreviewBoundsOrDefault(m_haveViewBounds, m_viewBounds.w, m_viewBounds.h);
}

void VXQD7176_MainScanController::setPreviewBounds(double width, double height)
{
    m_haveViewBounds = true;
    m_viewBounds = {width, height};
    // Before the set-up only the size is remembered; setUp() takes its first scale from it.
    if (!m_setUp)
        return;
    // The frame changed: the whole scan area fills the view from now on.
    ApplyScale(ResizedScale(previewContentBounds(), vendor_support_a3(Device())));
    emit rulersChanged();
    // Comes after ApplyScale(), because the rectangle is placed with the new scales.
    updateScanRect();
}

// The scales are preview units per inch: scanWidth() and scanHeight() divide by them. They are
// stored before the signals go out, so whoever reads a derived value in response gets the new one.
void VXQD7176_MainScanController::ApplyScale(PreviewScale scale)
{
    m_xScale = scale.xScale;
    m_yScale = scale.yScale;
    const SizeD b = previewContentBounds();
    setDocumentSize(QSizeF(b.w, b.h));
    emit derivedChanged();
}

// ---- reactions ----

void VXQD7176_MainScanController::ConnectReactions()
{
    using C = VXQD7176_MainScanController;
    connect(this, &C::scanSizeIndexChanged, this, [this](int size) {
        S().setScanSize(std::uint8_t(size));
        // The text must be current before updateScanRect(), which hands it to PaperScanRect()
        // together with the index.
        setScanSizeIndex_Str(QString::number(size));
        updateScanRect();
        updateImageInfo();
        updataRuler();
    });
    connect(this, &C::colorCorrectionChanged, this, &C::untitledMarking);
    connect(this, &C::orientationIndexChanged, this, &C::untitledMarking);
    for (auto signal : {&C::topPixelToFillChanged, &C::bottomPixelToFillChanged,
                        &C::leftPixelToFillChanged, &C::rightPixelToFillChanged}) {
        connect(this, signal, this, &C::untitledMarking);
        connect(this, signal, this, &C::derivedChanged);
    }
    connect(this, &C::sideToSideScanChanged, this, &C::derivedChanged);
    connect(this, &C::scanRectDraggedChanged, this, [this](const QRectF& dragged) {
        // Only a drag that has just ended makes the custom area.
        if (unlockScanRectDragged() != QLatin1String("YES"))
            return;
        // The order matters: the size's reaction calculates a rectangle of its own, and the
        // setScanRect() after it puts the dragged one in its place.
        setScanSizeIndex(kCustomScanSize);
        setScanRect(dragged);
        emit untitledMarking();
    });
    connect(this, &C::scanSourceIndexChanged, this,
            [this](int source) { S().setScanSource(std::uint8_t(source)); });
    connect(this, &C::colorModeIndexChanged, this, [this](int mode) {
        // Options that do not go with the new mode are switched off first: mode 0 drops descreen
        // and fade, mode 1 denoise and fade, other modes denoise alone. The descreen and fade
        // reactions store their own values, so the picture made at the end already sees them.
        if (mode == 0) {
            setDesreenIndex(false);
            setFadeIndex(0);
        } else if (mode == 1) {
            setDenoise(false);
            setFadeIndex(0);
        } else {
            setDenoise(false);
        }
        // Stored before processPreviewImage(), which takes its adjustments from the settings
        // object and not from this property.
        S().setColorMode(std::uint8_t(mode));
        emit derivedChanged();
        processPreviewImage();
    });
    connect(this, &C::resolutionIndexChanged, this, [this](int index) {
        S().setResolution(std::uint8_t(index));
        updateImageInfo();
        updataRuler();
        // Auto crop is enabled below 1200 dpi: 600 allows it, 1200 does not.
        setAutoCropEnabled(getResolution(index) < 1200);
    });
    connect(this, &C::desreenIndexChanged, this, [this](bool on) {
        S().setDescreen(on ? 1 : 0);
        processPreviewImage();
    });
    connect(this, &C::fadeIndexChanged, this, [this](int level) {
        S().setFadecorrect(level);
        processPreviewImage();
    });
    connect(this, &C::rotationIndexChanged, this, [this](int r) { S().setRotation(r); });
    connect(this, &C::unitIndexChanged, this, [this] {
        Log(QStringLiteral("--units units --"));
        updateImageInfo();
        // Pixel rulers depend on the resolution as well, which is why the resolution's reaction
        // makes the same two calls.
        updataRuler();
    });
    connect(this, &C::scanRectChanged, this, &C::derivedChanged);
    connect(m_panels.get(), &AdjustmentPanels::bnrHistogramChanged, this, &C::processPreviewImage);

    // The tone values: a value the settings object does not hold yet marks
    // the quick setting untitled (the panels copy it there right after).
    AdjustmentPanels* p = m_panels.get();
    connect(p, &AdjustmentPanels::gammaChanged, this, [this](double gamma) {
        // Compared with a tolerance, so that rounding alone does not count as a change: 1.8
        // against 1.8000001 differs by 0.0000001 and marks nothing.
        if (std::fabs(gamma - S().gamma()) >= 0.000001)
            emit untitledMarking();
    });
    connect(p, &AdjustmentPanels::brightnessChanged, this,
            [this](int value) { ToneMarking(value, false); });
    connect(p, &AdjustmentPanels::contrastChanged, this,
            [this](int value) { ToneMarking(value, true); });
    connect(p, &AdjustmentPanels::toneCurveChanged, this, [this](int preset) {
        const int channel = m_panels->channelTone();
        const ST_CHANNEL tone = S().toneCurve();
        // Looks up the curve held for the channel on show. For a channel number outside 0 to 3 the
        // new preset stands in for the held one, so the two are equal and nothing is marked.
        const int held = channel == 0   ? tone.gray
                         : channel == 1 ? tone.red
                         : channel == 2 ? tone.green
                         : channel == 3 ? tone.blue
                                        : preset;
        if (preset != held)
            emit untitledMarking();
    });
    // Marking takes one path: the reactions emit this controller's own signal, and the quick
    // settings act on it.
    connect(this, &C::untitledMarking, m_quick.get(), &VXQD7176_QuickSettings::untitledMarking);
}

// The contrast flag picks the set of values to compare with, and the panels' channel number picks
// the colour in it. With channel 2, a new value of 10 and a held green of 0, the setting is
// marked. This works only while the settings object still holds the former value.
void VXQD7176_MainScanController::ToneMarking(int value, bool contrast)
{
    const ST_CHANNEL held = contrast ? S().contrast() : S().brightness();
    switch (m_panels->channelBrightness()) {
    case 0:
        if (value != held.gray)
            emit untitledMarking();
        break;
    case 1:
        if (value != held.red)
            emit untitledMarking();
        break;
    case 2:
        if (value != held.green)
            emit untitledMarking();
        break;
    case 3:
        if (value != held.blue)
            emit untitledMarking();
        break;
    default: // another channel number: nothing
        break;
    }
}

// ---- set-up ----

void VXQD7176_MainScanController::setUp()
{
    // The preview's scale before any device is known, the rulers' units and
    // the sample picture.
    const SizeD bounds = previewContentBounds();
    // A scale has to stand before the quick settings are applied, since their changes can run
    // reactions that place the scan rectangle.
    ApplyScale(SetUpScale(bounds, vendor_support_a3(Device()), vendor_support_legal(Device())));
    m_rulerUnits = RulerUnitDefs(bounds, vendor_support_a3(Device()));
    // The quick settings' file and box.
    m_quick->loadAtStart();
    loadSampleImage();
    processPreviewImage();
    // The entry "CurrentChoose" names: the untitled one, the factory
    // settings or a saved one.
    m_quick->applyCurrentAtStart();
    m_quick->finishSetUp();
    // The zoom tools: the view can be enlarged, not reduced.
    m_view->setZoomFlags(true, false);
    // The view's flags and the window's button properties are separate copies, so both are set
    // here to agree.
    setZoomInEnabled(true);
    setZoomOutEnabled(false);
    updataRuler();

    // The twain window's own set-up.
    for (auto [get, set] : {std::pair{&VXQD7176_MainScanController::topPixelToFill,
                                      &VXQD7176_MainScanController::setTopPixelToFill},
                            std::pair{&VXQD7176_MainScanController::bottomPixelToFill,
                                      &VXQD7176_MainScanController::setBottomPixelToFill},
                            std::pair{&VXQD7176_MainScanController::leftPixelToFill,
                                      &VXQD7176_MainScanController::setLeftPixelToFill},
                            std::pair{&VXQD7176_MainScanController::rightPixelToFill,
                                      &VXQD7176_MainScanController::setRightPixelToFill}}) {
        // Edge fills under 2.5 mm are raised to that value, so 1.5 becomes 2.5 while 3.0 stays.
        // The pairs of member pointers let one loop serve the four edges.
        if ((this->*get)() < 2.5f)
            (this->*set)(2.5f);
    }
    setCurrentTab(0);
    // Mode 0 opens on the gamma page, as selectBW() also arranges; other modes open on brightness.
    if (colorModeIndex() != 0)
        m_panels->showBrightness();
    else
        m_panels->showGamma();
    m_view->enlarge();
    m_view->reduce();

    // The device: the port window's choice, the first USB device otherwise.
    const PortChoice port = CurrentPortChoice();
    if (port.network()) {
        Log(QStringLiteral("try %1 to confirm a net scanner")
                .arg(QString::fromStdString(port.g_portIP)));
        // The log line shows g_portIP, but the device is looked up under g_portBonjourIP.
        Facade().updateDevice(true, port.g_portBonjourIP.c_str(), 0, kMessageNetworkOff);
    } else {
        Log(QStringLiteral("try to find a usb scanner"));
        Facade().updateDevice(false, "", 0, kMessagePowerOff);
    }
    if (const Struct_DeviceInfo* device = Device(); device && device->name)
        Log(QStringLiteral("find a %1 scanner").arg(QString::fromUtf8(device->name)));
    // From here on setPreviewBounds() rescales at once instead of just remembering the size.
    m_setUp = true;
    // The text is set one past the index, so source 0 gets "1". buttonSelect(), reached through
    // updateScanSrc(), then finds a difference and runs its source-change steps. If the source has
    // to be fitted to the device first, index and text are made equal there and those steps do not
    // run.
    setScanSourceIndex_Str(QString::number(scanSourceIndex() + 1));
    updateScanSrc();
    if (colorCorrection() == 0) {
        setColorCorrection(2);
        setColorCorrection_Str(QStringLiteral("2"));
    }
    // The box shows the entry the window started with again: what the set-up
    // itself changed (the source's text, the colour correction) marked the
    // settings untitled.
    m_quick->showStartName();
}

// ---- state from the settings object and the device ----

void VXQD7176_MainScanController::updateAllSettings()
{
    // The basic and advanced settings in the order of updateSettings(0), then
    // the image processing and the tone values.
    updateSettings(0);
    // A reference to the live object, not a copy. If the colour mode's reaction has just switched
    // descreen or fade off, the lines below read the cleared value.
    VXQD7176_ScanImgSetting& s = S();
    setDesreenIndex(s.descreen() != 0);
    setFadeIndex(s.fadecorrect());
    setRotationIndex(s.rotation());
    m_panels->setGamma(s.gamma());
    m_panels->setThreshold(s.threshold());
    m_panels->setIsHalfTone(s.isHalfTone() != 0);
}

// Copies one group of settings into the properties. Part 1 takes just descreen, fade, rotation and
// orientation; part 0 takes the basic choices and the advanced values; another number takes the
// basic choices and then the group of part 1.
void VXQD7176_MainScanController::updateSettings(int part)
{
    VXQD7176_ScanImgSetting& s = S();
    const auto processing = [&] {
        setDesreenIndex(s.descreen() != 0);
        setFadeIndex(s.fadecorrect());
        setRotationIndex(s.rotation());
        setOrientationIndex(s.orientation());
    };
    if (part == 1) {
        processing();
        return;
    }
    setScanSourceIndex(s.scanSource());
    setColorModeIndex(s.colorMode());
    setResolutionIndex(s.resolution());
    setScanSizeIndex(s.scanSize());
    if (part != 0) {
        processing();
        return;
    }
    setAutoCrop(s.autoCrop() != 0);
    setAutoDeskew(s.autoDeskew() != 0);
    setBlankPage(s.blankPage() != 0);
    setFillHole(s.fillHole() != 0);
    setTopPixelToFill(s.topPixelToFill());
    setBottomPixelToFill(s.bottomPixelToFill());
    setLeftPixelToFill(s.leftPixelToFill());
    setRightPixelToFill(s.rightPixelToFill());
    // Follows the colour mode, whose reaction clears denoise for modes other than 0, so the value
    // held in the settings has the last word.
    setDenoise(s.denoise() != 0);
    setColorCorrection(s.colorCorrection());
    setSideToSideScan(s.sideToSideScan() != 0);
    setOrientationIndex(s.orientation());
    setRemoveBackground(s.removeBackground() != 0);
}

// Fits the window to the current device in order of dependence: the source first, then the
// resolutions and papers that go with it, then scale and rulers, and at the end the device's
// optional controls.
void VXQD7176_MainScanController::updateScanSrc()
{
    const Struct_DeviceInfo* device = Device();
    VXQD7176_ScanImgSetting::getDefaultValue(device);
    AdjustmentPanels::getDefaultValue(device);
    const DeviceOptions options = OptionsOf(device);
    setAutoColorShown(options.autoColor);
    const auto sources = OfferedSources(device);
    setSourceItems(ToList(sources.data(), kSourceItems));
    const int source = FitSource(device, scanSourceIndex());
    // Index and text move together, so buttonSelect() below does not take the fitting for a new
    // choice of source.
    if (source != scanSourceIndex()) {
        setScanSourceIndex(source);
        setScanSourceIndex_Str(QString::number(source));
    }
    updateSource();
    // Must precede the size reaction below, which uses these scales to place the paper.
    ApplyScale(SetUpScale(previewContentBounds(), options.a3, options.legal));
    m_rulerUnits = RulerUnitDefs(previewContentBounds(), options.a3);
    buttonSelect();
    // Sent by hand because the size may be the same as before while the source and the scale under
    // it have changed.
    emit scanSizeIndexChanged(scanSizeIndex()); // the size's reaction, run again
    updateImageInfo();
    updataRuler();
    updateScanSrc_more();
}

// What is offered depends on the source, so this runs after a source change and after a reset. A
// resolution or paper is replaced only when fitting gives a different one; a choice that fits sets
// off no reaction.
void VXQD7176_MainScanController::updateSource()
{
    const Struct_DeviceInfo* device = Device();
    const int source = scanSourceIndex();
    const auto resolutions = OfferedResolutions(device, source);
    setResolutionItems(ToList(resolutions.data(), kResolutionItems));
    const int resolution = FitResolution(device, source, resolutionIndex());
    if (resolution != resolutionIndex()) {
        setResolutionIndex(resolution);
        setResolutionIndex_Str(QString::number(resolution));
    }
    const auto papers = OfferedPapers(device, source);
    setPaperItems(ToList(papers.data(), kPaperItems));
    const int paper = FitPaper(device, source, scanSizeIndex());
    if (paper != scanSizeIndex()) {
        setScanSizeIndex(paper);
        setScanSizeIndex_Str(QString::number(paper));
    }
}

void VXQD7176_MainScanController::updateScanSrc_more()
{
    const VXQD7176_MainWindowLocalize& texts = m_deps.env.localize();
    const PortChoice port = CurrentPortChoice();
    setConnectionTitle(QString::fromStdString(ConnectionTitle(texts.connetTypeLable().toStdString(),
                                                              port.g_portType, port.g_portIP,
                                                              texts.usbPortLable().toStdString())));
    const DeviceOptions options = OptionsOf(Device());
    setOrientationShown(options.orientation);
    // Where the device offers no orientation, its default is set, so that a value chosen for
    // another device does not stay in force behind a hidden control.
    if (!options.orientation)
        setOrientationIndex(options.defaultOrientation);
    setSideToSideShown(options.sideToSide);
    setRemoveBackgroundX(options.removeBackgroundX);
    setRemoveBackgroundShown(options.removeBackground);
}

// ---- layout ----

void VXQD7176_MainScanController::updataRuler()
{
    // The unit names depend on both unit and resolution, the length of the rulers on whether the
    // device takes A3.
    const RulerUnitNames names = RulerUnitsFor(unitIndex(), Dpi());
    const SizeD area = ScanAreaInches(vendor_support_a3(Device()));
    setRulerRealSize(QSizeF(area.w, area.h));
    setRulerHorizontalUnit(QString::fromStdString(names.horizontal));
    setRulerVerticalUnit(QString::fromStdString(names.vertical));
    emit rulersChanged();
}

// Nothing is calculated here. Texts such as widthText() and imageSize() are worked out when read,
// so telling the listeners is enough.
void VXQD7176_MainScanController::updateImageInfo()
{
    emit derivedChanged();
    emit imageInfoChanged();
}

void VXQD7176_MainScanController::setSaveButtonState(int state) { setSaveButtonStateValue(state); }

void VXQD7176_MainScanController::foldExpand()
{
    // The present height alone decides the next step; no separate folded state is kept here.
    setWindowHeight(NextFoldStep(windowHeight()).height);
}

void VXQD7176_MainScanController::baseSetting() { setCurrentTab(0); }
void VXQD7176_MainScanController::advanceSetting() { setCurrentTab(1); }
void VXQD7176_MainScanController::imageAdjust() { setCurrentTab(2); }

// ---- the resets ----

void VXQD7176_MainScanController::resetBasicSetting()
{
    m_panels->resetImageAdjust();
    // This may already put the untitled entry in the box, so the test of boxText() further down
    // sees the text as it stands after this call.
    resetAdvancedSetting();
    enablePreview(true);
    m_view->resetScanRect();
    m_panels->showBrightness();
    setSideToSideScan(false);
    setRemoveBackground(false);
    m_panels->setChannelHistogram(0);
    m_panels->setChannelTone(0);
    setUnitIndex(2);
    updateSource();
    VXQD7176_QuickSettings& q = *m_quick;
    if (q.isFactoryName(q.boxText()))
        return;
    // A quick setting in the box: the settings object goes back to the
    // factory values and the untitled entry shows them.
    S().resetBasicSetting();
    S().resetAdvancedSetting(1);
    updateAllSettings();
    m_panels->showBrightness();
    q.setBoxText(q.untitledValue());
    setSaveButtonState(0);
    // Fitted a second time, because updateAllSettings() has just brought in factory choices that
    // the device may not offer.
    updateSource();
    setPreviewButtonEnabled(true);
    if (q.isUntitledName(q.settingName()))
        q.untitledSettingSave();
    else
        q.quickSettingTitle(3);
    // Brings the text in line with the index, so the next buttonSelect() does not see a change of
    // source.
    setScanSourceIndex_Str(QString::number(scanSourceIndex()));
    // The name is replaced only now: the branch above needs the former one to tell the untitled
    // entry from a saved one.
    q.setSettingName(q.factoryValue());
    q.quickSettingTitle(1);
}

void VXQD7176_MainScanController::resetAdvancedSetting()
{
    // The down steppers stop at the factory fills (their enabling says so).
    emit derivedChanged();
    resetAdvancedSettingAction();
}

void VXQD7176_MainScanController::resetAdvancedSettingAction()
{
    VXQD7176_QuickSettings& q = *m_quick;
    // With the factory entry in the box, the settings object and the box text are left as they
    // are.
    if (q.isFactoryName(q.boxText()))
        return;
    S().resetAdvancedSetting(1);
    q.setBoxText(q.untitledValue());
    setSaveButtonState(0);
    updateSettings(1);
    // Mode 0 goes without descreen, as in the colour mode's reaction. This comes after
    // updateSettings(1), which may just have switched it on.
    if (colorModeIndex() == 0)
        setDesreenIndex(false);
    if (q.isUntitledName(q.settingName()))
        q.untitledSettingSave();
    else
        q.quickSettingTitle(3);
}

// ---- the edge-fill steppers ----

void VXQD7176_MainScanController::topPixelToFillUp(int stepper)
{
    // Tenths of a millimetre, 15 (1.5 mm) to 500 (50 mm) as the steppers go;
    // the enabling properties stop them at 2.5 and 50.
    const auto tenths = [](float mm) { return int(mm * 10.0f); };
    // Counting in whole tenths keeps repeated clicks from piling up rounding errors: 2.5 becomes
    // 25, one step up makes 26, and 2.6 is stored.
    int top = tenths(topPixelToFill()), left = tenths(leftPixelToFill());
    int bottom = tenths(bottomPixelToFill()), right = tenths(rightPixelToFill());
    const auto up = [](int& t) {
        if (t < 500)
            ++t;
    };
    const auto down = [](int& t) {
        if (t > 15)
            --t;
    };
    switch (stepper) {
    case kTopUp:
        up(top);
        break;
    case kTopDown:
        down(top);
        break;
    case kLeftUp:
        up(left);
        break;
    case kLeftDown:
        down(left);
        break;
    case kBottomUp:
        up(bottom);
        break;
    case kBottomDown:
        down(bottom);
        break;
    case kRightUp:
        up(right);
        break;
    case kRightDown:
        down(right);
        break;
    default:
        Log(QStringLiteral("unknown edge-fill stepper %1").arg(stepper));
        return;
    }
    // All four edges are written back though one stepper moved, so a finer value on another edge
    // is cut to its tenth: 2.57 comes back as 2.5. An unknown stepper has returned before this.
    setTopPixelToFill(float(top) / 10);
    setLeftPixelToFill(float(left) / 10);
    setBottomPixelToFill(float(bottom) / 10);
    setRightPixelToFill(float(right) / 10);
}

// ---- source and colour mode ----

void VXQD7176_MainScanController::buttonSelect()
{
    m_quick->setFactorySettingInfo(1);
    const int source = scanSourceIndex();
    // The index is the new choice, the text the last one dealt with; a difference means there is
    // work to do. An empty text reads as 0, so source 0 then counts as unchanged.
    if (source != IntValue(scanSourceIndex_Str())) {
        updateSource();
        // The preview tools belong to source 0; processPreviewImage() follows the same rule.
        if (source != 0) {
            m_view->resetScanRect();
            enablePreview(false);
        } else {
            enablePreview(true);
        }
        emit untitledMarking();
        setScanSourceIndex_Str(QString::number(source));
    }
    const int mode = colorModeIndex();
    if (mode != IntValue(colorModeIndex_Str())) {
        selectBW(mode == 0);
        emit untitledMarking();
        setColorModeIndex_Str(QString::number(mode));
    } else if (m_quick->isChangeQuickSetting()) {
        // Index and text agree here, but isChangeQuickSetting() can still call for the marking.
        emit untitledMarking();
        setColorModeIndex_Str(QString::number(mode));
    }
}

void VXQD7176_MainScanController::buttonScanSizeIndexSelect()
{
    m_quick->setFactorySettingInfo(1);
    if (scanSizeIndex() != IntValue(scanSizeIndex_Str()))
        emit untitledMarking();
}

void VXQD7176_MainScanController::buttonClicked(bool processing)
{
    m_quick->setFactorySettingInfo(1);
    if (processing)
        m_quick->checkBoxMarking();
}

// Puts back the tone values the new mode does not use. On resets brightness and contrast in the
// settings object and shows the gamma page; off sets the threshold to 127 and switches the panels
// from threshold to gamma. Brightness, contrast and threshold are written directly, without
// passing through the panels' signals.
void VXQD7176_MainScanController::selectBW(bool on)
{
    if (on) {
        S().setBrightness({});
        S().setContrast({});
        m_panels->showGamma();
    } else {
        S().setThreshold(127);
        m_panels->setGammaEnable(true);
        m_panels->setThresholdEnable(false);
    }
    emit derivedChanged();
}

// ---- derived values ----

float VXQD7176_MainScanController::scanWidth() const
{
    // Preview units divided by units per inch: a rectangle 255 wide at a scale of 30 is 8.5
    // inches. A scale that is not set yet gives 0 instead of a division by zero.
    return m_xScale > 0 ? float(scanRect().width()) / m_xScale : 0;
}

float VXQD7176_MainScanController::scanHeight() const
{
    return m_yScale > 0 ? float(scanRect().height()) / m_yScale : 0;
}

QString VXQD7176_MainScanController::scanSize() const
{
    // Inches as "width,height" with six decimals, for example "8.500000,11.000000".
    return QString::asprintf("%f,%f", double(scanWidth()), double(scanHeight()));
}

QString VXQD7176_MainScanController::imageSize()
{
    const ExpectedData e = ExpectedDataOf(scanWidth(), scanHeight(), Dpi(), colorModeIndex());
    // Stores the text before returning it, so this getter changes state. strImageSizes() writes
    // the same property in its other unit, and whichever ran last decides what strImageSize()
    // holds.
    setStrImageSize(QString::fromStdString(MebibyteText(e.bytes)));
    return strImageSize();
}

QString VXQD7176_MainScanController::strImageSizes()
{
    const ExpectedData e = ExpectedDataOf(scanWidth(), scanHeight(), Dpi(), colorModeIndex());
    setStrImageSize(QString::fromStdString(MegabyteText(e.bytes)));
    return strImageSize();
}

namespace {

// Writes a length in the chosen unit. 8.5 inches give "8.50" for unit 0; unit 1 takes 8.5 times
// 254, which is 2159 tenths of a millimetre, and writes "215.9", dropping smaller parts; other
// units at 300 dpi give "2550" pixels. Pixels are whole numbers and return before the decimal sign
// is changed.
QString ExtentText(float inches, int unit, int dpi, QChar decimal)
{
    QString text;
    if (unit == 0)
        text = QString::asprintf("%.2f", double(inches));
    else if (unit == 1)
        text = QString::asprintf("%.1f", std::floor(double(inches) * 254.0) / 10.0);
    else
        return QString::number(std::lround(double(inches) * dpi));
    text.replace(QLatin1Char('.'), decimal);
    return text;
}

} // namespace

QString VXQD7176_MainScanController::widthText() const
{
    return ExtentText(scanWidth(), unitIndex(), Dpi(), m_deps.env.decimal());
}

QString VXQD7176_MainScanController::heightText() const
{
    return ExtentText(scanHeight(), unitIndex(), Dpi(), m_deps.env.decimal());
}

// ---- preview display ----

void VXQD7176_MainScanController::loadSampleImage()
{
    if (m_deps.resourcesPath.isEmpty())
        return;
    if (!m_store->loadSample(m_deps.resourcesPath + QStringLiteral("/nSimple.png")))
        Log(QStringLiteral("the sample picture cannot be read"));
    // Runs after a failed load too; if no picture results, createPreviewImage() logs it and leaves
    // the display alone.
    resetPreviewImage();
}

void VXQD7176_MainScanController::loadUnSampleImage()
{
    if (m_deps.resourcesPath.isEmpty())
        return;
    const QImage picture(m_deps.resourcesPath + QStringLiteral("/unSimple.png"));
    if (picture.isNull())
        return;
    // This picture goes straight to the display and past the store, whose sample stays ready for
    // resetPreviewImage().
    SetPreviewImage(picture.convertToFormat(QImage::Format_RGB888));
    setClearEnabled(true);
}

void VXQD7176_MainScanController::resetPreviewImage()
{
    m_store->resetToSample();
    processPreviewImage();
}

void VXQD7176_MainScanController::processPreviewImage()
{
    // For other sources the picture on show did not come from the store and must not be
    // overwritten by an adjusted one.
    if (scanSourceIndex() != 0)
        return;
    // The adjustments are read from the settings object at this moment, so a reaction has to store
    // its value before calling here.
    m_store->reprocess(AdjustSettings::From(S(), Device()), Dpi());
    createPreviewImage();
}

void VXQD7176_MainScanController::createPreviewImage()
{
    QImage image = m_store->adjustedImage();
    // Without a picture the one already on show stays.
    if (image.isNull()) {
        Log(QStringLiteral("createPreviewImage error, imgbuf == 0"));
        return;
    }
    SetPreviewImage(image);
}

void VXQD7176_MainScanController::SetPreviewImage(const QImage& image)
{
    m_previewImage = image;
    emit previewImageChanged(m_previewImage);
}

void VXQD7176_MainScanController::updateScanRect()
{
    const QRectF stored = ScanRectArea_Rect();
    const RectF area{float(stored.x()), float(stored.y()), float(stored.width()),
                     float(stored.height())};
    // Worked out afresh from source, size, device and scales, so it has to run again after one of
    // them changes. setScanRect() then lets the derived sizes follow.
    const RectF r = PaperScanRect(scanSourceIndex(), scanSizeIndex(), Device(), m_xScale, m_yScale,
                                  area, scanSizeIndex_Str().toStdString());
    setScanRect(QRectF(r.x, r.y, r.w, r.h));
}

void VXQD7176_MainScanController::clearPreview()
{
    // The tool returns to cutting before the question is put, so this holds even when the user
    // declines.
    setChosenTool(kToolCut);
    const VXQD7176_MainWindowLocalize& texts = m_deps.env.localize();
    // Only answer 1 goes on to clear.
    if (m_deps.warn(3, texts.warnningTitle(), texts.clearPreviewPrompt()) != 1)
        return;
    resetPreviewImage();
    setClearEnabled(false);
}

// Zooming selects handle 1 and cutting handle 0. An unknown tool returns before the chosen tool or
// the buttons are touched.
void VXQD7176_MainScanController::toomOutAndIn(int tool)
{
    switch (tool) {
    case kToolZoomIn:
        m_view->enlarge();
        setSelectedHandle(1);
        break;
    case kToolZoomOut:
        m_view->reduce();
        setSelectedHandle(1);
        break;
    case kToolCut:
        setSelectedHandle(0);
        break;
    default:
        return;
    }
    setChosenTool(tool);
    // The step just made may have reached a limit, so the view is asked again what is still
    // possible.
    setZoomInEnabled(m_view->canEnlarge());
    setZoomOutEnabled(m_view->canReduce());
}

// Switches the preview tools together with the picture behind them. Reducing is off in both cases
// and becomes possible when toomOutAndIn() has enlarged the view.
void VXQD7176_MainScanController::enablePreview(bool on)
{
    setPreviewButtonEnabled(on);
    m_view->setZoomFlags(on, false);
    setPreviewToolsEnabled(on);
    setZoomInEnabled(on);
    setZoomOutEnabled(false);
    if (on)
        loadSampleImage();
    else
        loadUnSampleImage();
    // Comes last because loadUnSampleImage() switches clearing on.
    setClearEnabled(false);
}

} // namespace vx::twain
