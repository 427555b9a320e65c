// VXQD7176_MainScanController: the scan window's state and logic, free of
// any widget. The window (mainscanwindow.h) shows these properties and
// forwards the user's actions; every reaction to a changed property runs
// from the property's change signal, so the tests drive the controller
// without a display.
//
// What it holds: the scan settings the window edits (mirroring the shared
// settings object, VXQD7176_ScanImgSetting), what the current device offers
// (sources, resolutions, paper sizes, options), the preview (two buffers,
// the scan rectangle, the zoom tools), the image-adjustment panels, the
// rulers' units, the size line, the save/delete button's state and the fold
// of the save box.
//
// Threads: the main thread owns the controller. A preview runs on a thread
// of its own and reaches the controller only through calls queued to the
// main thread; a scan runs on the data source's scan thread, which clears
// the process-wide isScanning flag when it is done. One of preview, scan and
// ID-card scan runs at a time: isScanning is set by an atomic test-and-set
// on the main thread before a worker starts.
#pragma once

#include "mac_Scanner/twain/ui/previewgeometry.h"
#include "mac_Scanner/twain/ui/scanwindow/adjustpanels.h"
#include "mac_Scanner/twain/ui/scanwindow/boundproperty.h"
#include "mac_Scanner/twain/ui/scanwindow/deviceoffer.h"
#include "mac_Scanner/twain/ui/scanwindow/previewstore.h"
#include "mac_Scanner/twain/ui/scanwindow/quicksettings.h"
#include "mac_Scanner/twain/ui/scanwindow/scanwindowrules.h"
#include "mac_Scanner/twain/ui/textenv.h"
#include "mac_Scanner/twain/windowclose.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class VarnixScannerManager;
class VXQD7176_ScanImgSetting;

namespace vx::twain {

// The preview view as the controller drives it: magnification and tool.
// The window hands in its preview view; without one a stand-in keeps the
// magnification rules alone.
class PreviewViewPort
{
public:
    virtual ~PreviewViewPort() = default;
    virtual void enlarge() = 0;       // magnification doubled up to 16
    virtual void reduce() = 0;        // halved down to 1
    virtual void resetScanRect() = 0; // back to magnification 1
    virtual int scale() const = 0;
    // The two flags the zoom buttons follow: the view can still be enlarged
    // (zoomOutToolTipBool) or reduced (zoomInToolTipBool).
    virtual bool canEnlarge() const = 0;
    virtual bool canReduce() const = 0;
    virtual void setZoomFlags(bool canEnlarge, bool canReduce) = 0;
};

// What the controller reaches outside itself; the defaults are the data
// source's own.
struct MainScanDeps
{
    VarnixScannerManager* facade = nullptr;      // g_PSM when null
    VXQD7176_ScanImgSetting* settings = nullptr; // the shared settings object when null
    TextEnv env = TextEnv::current();
    // Free bytes on the file system that holds the facade's page folder.
    std::function<std::uint64_t()> freeSpace;
    // showWarnning (type, title, text) -> 1 for OK.
    std::function<int(int, const QString&, const QString&)> warn;
    // The data source's scan start: clears the flag itself when no scan
    // thread was started, else the thread does when it ends. Without one a
    // scan does not start.
    std::function<int(std::atomic<int>*)> startScan;
    // The TWAIN frame (inches) and resolution the scan takes.
    std::function<void(const FrameInches&, float)> setFrame;
    // The data source bundle's resources folder ("" : no bundle).
    QString resourcesPath;
    // How often a running scan is looked at (ms).
    int scanPollMs = 1000;
    // The quick settings' file; the data source's settings file when empty.
    QString settingsFile;
    // The ID-card scan's start: runs the job of the layout on the scan
    // thread, asking the turn-over question through the function given, and
    // clears the flag when it ends (or at once when nothing started); 0 when
    // it started. Without one an ID-card scan does not start.
    std::function<int(int layout, std::function<bool()> askTurnOver, std::atomic<int>* running)>
        startCardScan;
    // What closing the window does besides answering (the host's close request).
    WindowCloseDeps close;
};

class VXQD7176_MainScanController : public QObject
{
    Q_OBJECT

    // ---- scan settings (mirrored into the settings object as they change) ----
    VX_BOUND_PROPERTY(int, scanSourceIndex, setScanSourceIndex)
    VX_BOUND_PROPERTY(int, colorModeIndex, setColorModeIndex)
    VX_BOUND_PROPERTY(int, resolutionIndex, setResolutionIndex)
    VX_BOUND_PROPERTY(int, scanSizeIndex, setScanSizeIndex)
    VX_BOUND_PROPERTY(int, orientationIndex, setOrientationIndex)
    VX_BOUND_PROPERTY(bool, desreenIndex, setDesreenIndex)
    VX_BOUND_PROPERTY(int, fadeIndex, setFadeIndex)
    VX_BOUND_PROPERTY(int, rotationIndex, setRotationIndex)
    VX_BOUND_PROPERTY(bool, autoCrop, setAutoCrop)
    VX_BOUND_PROPERTY(bool, autoDeskew, setAutoDeskew)
    VX_BOUND_PROPERTY(bool, denoise, setDenoise)
    VX_BOUND_PROPERTY(bool, sideToSideScan, setSideToSideScan)
    VX_BOUND_PROPERTY(bool, removeBackground, setRemoveBackground)
    VX_BOUND_PROPERTY(bool, blankPage, setBlankPage)
    VX_BOUND_PROPERTY(bool, fillHole, setFillHole)
    VX_BOUND_PROPERTY(float, topPixelToFill, setTopPixelToFill) // millimetres
    VX_BOUND_PROPERTY(float, bottomPixelToFill, setBottomPixelToFill)
    VX_BOUND_PROPERTY(float, leftPixelToFill, setLeftPixelToFill)
    VX_BOUND_PROPERTY(float, rightPixelToFill, setRightPixelToFill)
    VX_BOUND_PROPERTY(int, colorCorrection, setColorCorrection)
    VX_BOUND_PROPERTY(QString, colorCorrection_Str, setColorCorrection_Str)
    VX_BOUND_PROPERTY(int, unitIndex, setUnitIndex) // 0 inch, 1 millimetre, 2 pixels
    // The ID-card scan: its layout (0 to 3), the scan tab shown (0 normal
    // scan, 1 ID-card scan), the card tab's page (0 layout, 1 basic
    // settings) and whether its scan button can be pressed.
    VX_BOUND_PROPERTY(int, IDCard_Mode, setIDCard_Mode)
    VX_BOUND_PROPERTY(int, scanTab, setScanTab)
    VX_BOUND_PROPERTY(int, cardTab, setCardTab)
    VX_BOUND_PROPERTY(bool, cardScanEnabled, setCardScanEnabled)
    // The values of the quick setting last loaded, as decimal texts.
    VX_BOUND_PROPERTY(QString, scanSourceIndex_Str, setScanSourceIndex_Str)
    VX_BOUND_PROPERTY(QString, colorModeIndex_Str, setColorModeIndex_Str)
    VX_BOUND_PROPERTY(QString, resolutionIndex_Str, setResolutionIndex_Str)
    VX_BOUND_PROPERTY(QString, scanSizeIndex_Str, setScanSizeIndex_Str)

    // ---- preview ----
    VX_BOUND_PROPERTY(int, selectedHandle, setSelectedHandle) // the preview tool index
    VX_BOUND_PROPERTY(QRectF, scanRect, setScanRect)          // preview points
    VX_BOUND_PROPERTY(QRectF, scanRectDragged, setScanRectDragged)
    VX_BOUND_PROPERTY(QString, unlockScanRectDragged, setUnlockScanRectDragged)
    VX_BOUND_PROPERTY(QRectF, ScanRectArea_Rect, setScanRectArea_Rect) // size 26's rectangle
    VX_BOUND_PROPERTY(bool, clearEnabled, setClearEnabled)
    VX_BOUND_PROPERTY(QString, strImageSize, setStrImageSize)
    Q_PROPERTY(QImage previewImage READ previewImage NOTIFY previewImageChanged)

    // ---- what the controls show (the Part's outlets as state) ----
    VX_BOUND_PROPERTY(bool, previewButtonEnabled, setPreviewButtonEnabled)
    VX_BOUND_PROPERTY(bool, scanButtonEnabled, setScanButtonEnabled)
    VX_BOUND_PROPERTY(bool, previewToolsEnabled, setPreviewToolsEnabled) // cut tool
    VX_BOUND_PROPERTY(bool, zoomInEnabled, setZoomInEnabled)             // button_zoomin: enlarges
    VX_BOUND_PROPERTY(bool, zoomOutEnabled, setZoomOutEnabled)           // button_zoomout: reduces
    VX_BOUND_PROPERTY(int, chosenTool, setChosenTool)                    // a PreviewTool
    VX_BOUND_PROPERTY(bool, autoCropEnabled, setAutoCropEnabled)         // and auto deskew
    VX_BOUND_PROPERTY(QList<bool>, sourceItems, setSourceItems)
    VX_BOUND_PROPERTY(QList<bool>, resolutionItems, setResolutionItems)
    VX_BOUND_PROPERTY(QList<bool>, paperItems, setPaperItems)
    VX_BOUND_PROPERTY(bool, autoColorShown, setAutoColorShown)
    VX_BOUND_PROPERTY(bool, orientationShown, setOrientationShown)
    VX_BOUND_PROPERTY(bool, sideToSideShown, setSideToSideShown)
    VX_BOUND_PROPERTY(bool, removeBackgroundShown, setRemoveBackgroundShown)
    VX_BOUND_PROPERTY(int, removeBackgroundX, setRemoveBackgroundX)
    VX_BOUND_PROPERTY(QString, connectionTitle, setConnectionTitle)
    VX_BOUND_PROPERTY(int, saveButtonState, setSaveButtonStateValue)
    VX_BOUND_PROPERTY(int, windowHeight, setWindowHeight) // 762 expanded, 720 folded
    VX_BOUND_PROPERTY(int, currentTab, setCurrentTab)     // 0 basic, 1 advanced, 2 adjustment
    VX_BOUND_PROPERTY(QString, rulerHorizontalUnit, setRulerHorizontalUnit)
    VX_BOUND_PROPERTY(QString, rulerVerticalUnit, setRulerVerticalUnit)
    VX_BOUND_PROPERTY(QSizeF, rulerRealSize, setRulerRealSize) // inches
    VX_BOUND_PROPERTY(QSizeF, documentSize, setDocumentSize)   // the preview's points

    // ---- derived, computed when read (derivedChanged when a source changes) ----
    Q_PROPERTY(float scanWidth READ scanWidth NOTIFY derivedChanged)
    Q_PROPERTY(float scanHeight READ scanHeight NOTIFY derivedChanged)
    Q_PROPERTY(QString scanSize READ scanSize NOTIFY derivedChanged)
    Q_PROPERTY(QString imageSize READ imageSize NOTIFY derivedChanged)
    Q_PROPERTY(QString strImageSizes READ strImageSizes NOTIFY derivedChanged)
    Q_PROPERTY(QString widthText READ widthText NOTIFY derivedChanged)
    Q_PROPERTY(QString heightText READ heightText NOTIFY derivedChanged)
    Q_PROPERTY(bool desreenEnabled READ desreenEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool fadeEnabled READ fadeEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool brightnessButtonEnabled READ brightnessButtonEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool histogramButtonEnabled READ histogramButtonEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool toneButtonEnabled READ toneButtonEnabled NOTIFY derivedChanged)
    Q_PROPERTY(bool topPixelToFillUpEnable READ topPixelToFillUpEnable NOTIFY derivedChanged)
    Q_PROPERTY(bool topPixelToFillDownEnable READ topPixelToFillDownEnable NOTIFY derivedChanged)
    Q_PROPERTY(bool leftPixelToFillUpEnable READ leftPixelToFillUpEnable NOTIFY derivedChanged)
    Q_PROPERTY(bool leftPixelToFillDownEnable READ leftPixelToFillDownEnable NOTIFY derivedChanged)
    Q_PROPERTY(bool bottomPixelToFillUpEnable READ bottomPixelToFillUpEnable NOTIFY derivedChanged)
    Q_PROPERTY(
        bool bottomPixelToFillDownEnable READ bottomPixelToFillDownEnable NOTIFY derivedChanged)
    Q_PROPERTY(bool rightPixelToFillUpEnable READ rightPixelToFillUpEnable NOTIFY derivedChanged)
    Q_PROPERTY(
        bool rightPixelToFillDownEnable READ rightPixelToFillDownEnable NOTIFY derivedChanged)

public:
    // The preview tool buttons.
    enum PreviewTool
    {
        kToolCut = 0,     // button_cut: the scan-rectangle tool
        kToolZoomIn = 1,  // button_zoomin: enlarges
        kToolZoomOut = 2, // button_zoomout: reduces
    };

    // The eight edge-fill steppers.
    enum FillStepper
    {
        kTopUp,
        kTopDown,
        kLeftUp,
        kLeftDown,
        kBottomUp,
        kBottomDown,
        kRightUp,
        kRightDown
    };

    explicit VXQD7176_MainScanController(MainScanDeps deps = {}, QObject* parent = nullptr);
    ~VXQD7176_MainScanController() override;

    // The preview view (not owned); null: the stand-in.
    void setPreviewView(PreviewViewPort* view);
    PreviewViewPort& previewView() const;
    // The preview view's size in points (previewContentBounds; no view or
    // one narrower than 300: 350 x 480). At set-up before setUp, later when
    // the view's frame changes.
    void setPreviewBounds(double width, double height);
    SizeD previewContentBounds() const;

    // The set-up of a new window: buffers, sample picture, the device looked
    // up, the device's offer, the panels, rulers and tooltips' state.
    void setUp();

    AdjustmentPanels& panels() { return *m_panels; }
    const AdjustmentPanels& panels() const { return *m_panels; }
    VXQD7176_QuickSettings& quickSettings() { return *m_quick; }
    VXQD7176_ScanImgSetting& settingsObject() const { return S(); }
    VarnixScannerManager& facade() const { return Facade(); }
    const Struct_DeviceInfo* deviceInfo() const { return Device(); }
    const TextEnv& env() const { return m_deps.env; }
    float xScale() const { return m_xScale; }
    float yScale() const { return m_yScale; }
    const std::vector<RulerUnitDef>& rulerUnits() const { return m_rulerUnits; }
    QImage previewImage() const { return m_previewImage; }
    PreviewStore& store() const { return *m_store; }

    // The flag shared by preview, scan and ID-card scan, for the data source.
    static std::atomic<int>& isScanning();

    // Derived values.
    float scanWidth() const;
    float scanHeight() const;
    QString scanSize() const;
    QString imageSize();     // also stored in strImageSize
    QString strImageSizes(); // likewise
    QString widthText() const;
    QString heightText() const;
    bool desreenEnabled() const { return colorModeIndex() != 0; }
    bool fadeEnabled() const { return colorModeIndex() == 2 || colorModeIndex() == 3; }
    bool brightnessButtonEnabled() const { return colorModeIndex() != 0; }
    bool histogramButtonEnabled() const { return colorModeIndex() != 0; }
    bool toneButtonEnabled() const { return colorModeIndex() != 0; }
    bool topPixelToFillUpEnable() const { return FillUp(topPixelToFill()); }
    bool topPixelToFillDownEnable() const { return FillDown(topPixelToFill()); }
    bool leftPixelToFillUpEnable() const { return FillUp(leftPixelToFill()); }
    bool leftPixelToFillDownEnable() const { return FillDown(leftPixelToFill()); }
    bool bottomPixelToFillUpEnable() const { return FillUp(bottomPixelToFill()); }
    bool bottomPixelToFillDownEnable() const { return FillDown(bottomPixelToFill()); }
    bool rightPixelToFillUpEnable() const { return FillUp(rightPixelToFill()); }
    bool rightPixelToFillDownEnable() const { return FillDown(rightPixelToFill()); }

public slots:
    // ---- state from the settings object and the device ----
    void updateAllSettings();
    // Copies a part of the settings object into the properties: 0 the basic
    // and advanced settings, 1 the image processing, else source, mode,
    // resolution, size and the image processing.
    void updateSettings(int part);
    void updateScanSrc();
    void updateSource();
    void updateScanSrc_more();

    // ---- layout ----
    void updataRuler();
    void updateImageInfo();
    void setSaveButtonState(int state);
    void foldExpand();
    void baseSetting();
    void advanceSetting();
    void imageAdjust();

    // ---- the resets ----
    // The window's reset button (resetBasicSetting:).
    void resetBasicSetting();
    // The advanced reset as the window's reset runs it (its down steppers
    // stop at the factory fills first).
    void resetAdvancedSetting();
    // The advanced tab's reset button (resetAdvancedSetting:).
    void resetAdvancedSettingAction();

    // ---- the edge-fill steppers: a FillStepper, one tenth of a millimetre ----
    void topPixelToFillUp(int stepper);

    // ---- source and colour mode pop-ups (the window's part of their action) ----
    void buttonSelect();
    void selectBW(bool on);
    // The scan size pop-up's action.
    void buttonScanSizeIndexSelect();
    // A check box's action; processing: one of the eight image-processing
    // check boxes (the quick-setting box then shows the untitled entry).
    void buttonClicked(bool processing);

    // ---- closing (the window's delegate) ----
    // The user closes the window: false while a scan runs; otherwise the host
    // is asked to close the source and the answer is true.
    bool windowShouldClose();
    // Before the window goes (by the user or the host): the quick setting in
    // the box takes the window's state. Runs once.
    void windowWillClose();

    // ---- the ID-card scan ----
    void imageScan();
    void cardScan();
    void modalSetting();
    void cardBaseSetting();
    // The layout: the radio button's tag, or -1 to show IDCard_Mode.
    void radio_IDCardMode(int tag);
    // The ID-card tab's scan button: both sides on one page for the host.
    void IDCardModeScan();
    // The turn-over question's answerer (the window's dialog; true for OK),
    // asked on this thread while the scan thread waits.
    void setTurnOverQuestion(std::function<bool()> question);

    // ---- preview display ----
    void loadSampleImage();
    void loadUnSampleImage();
    void resetPreviewImage();
    void processPreviewImage();
    void createPreviewImage();
    void updateScanRect();
    void clearPreview();
    void toomOutAndIn(int tool);

    // ---- preview and scan ----
    void preview();
    void scan();
    void enablePreview(bool on);

signals:
    void derivedChanged();
    void previewImageChanged(const QImage& image);
    // The rulers' units or size changed.
    void rulersChanged();
    // The size line's texts or unit changed.
    void imageInfoChanged();
    // The settings now differ from the named quick setting (the quick
    // settings make the box show the untitled entry).
    void untitledMarking();
    // A scan started by Scan ended (the Scan button is enabled again).
    void scanEnded();
    // The preview job ended with the result (0 done).
    void previewEnded(int result);
    // A line for the system log.
    void logLine(const QString& line);
    // An ID-card scan started by its button ended.
    void cardScanEnded();

private:
    friend class PreviewJob;
    void ConnectReactions();
    VarnixScannerManager& Facade() const;
    VXQD7176_ScanImgSetting& S() const;
    const Struct_DeviceInfo* Device() const;
    void ApplyScale(PreviewScale scale);
    void Log(const QString& line);
    bool FillUp(float fill) const { return !sideToSideScan() && fill < 50; }
    bool FillDown(float fill) const { return !sideToSideScan() && fill > 2.5f; }
    int Dpi() const;
    void PreviewFinished(int result, bool found);
    void RefreshPreviewImage();
    void SetPreviewImage(const QImage& image);
    void WaitForScanEnd();
    void WaitForCardScanEnd();
    void ToneMarking(int value, bool contrast);

    MainScanDeps m_deps;
    std::unique_ptr<AdjustmentPanels> m_panels;
    std::shared_ptr<PreviewStore> m_store;
    std::unique_ptr<PreviewViewPort> m_ownView; // the stand-in
    PreviewViewPort* m_view = nullptr;
    bool m_haveViewBounds = false;
    SizeD m_viewBounds;
    float m_xScale = 0, m_yScale = 0;
    std::vector<RulerUnitDef> m_rulerUnits;
    QImage m_previewImage;
    QTimer m_scanPoll;
    QTimer m_cardScanPoll;
    bool m_setUp = false;
    bool m_closed = false;
    std::unique_ptr<VXQD7176_QuickSettings> m_quick;
    std::shared_ptr<std::function<bool()>> m_turnOver; // read by the relay on this thread
};

} // namespace vx::twain
