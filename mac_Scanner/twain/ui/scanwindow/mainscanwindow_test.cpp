// The scan window offscreen, in English and Arabic: set up from the
// simulated scanner, the Preview button filling the preview, the scan
// rectangle dragged with the mouse, the zoom tools, folding, and
// screenshots of the window empty, with a preview and folded under
// <build>/screenshots/, each checked on pixels it can know.
#include "mac_Scanner/twain/ui/scanwindow/mainscanwindow.h"
#include "mac_Scanner/twain/ui/scanwindow/scanwindow_testutil.h"

#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/ui/previewcontent.h"
#include "mac_Scanner/twain/ui/rulerview.h"
#include "mac_Scanner/twain/ui/styledbuttons.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QComboBox>
#include <QDialog>
#include <QRadioButton>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <thread>

namespace vx::twain {
namespace {

using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;
using scanwindowtest::WaitFor;

// Fixture holding one scan window at a time over the simulated scanner. A test plugs the scanner
// in first, then calls Open, because showWindow looks the device up during its first-time set-up.
class ScanWindow : public scanwindowtest::SimulatedScanner
{
protected:
    // UiApp comes before the base's set-up, since Qt allows no widget before the application
    // object exists.
    void SetUp() override
    {
        UiApp();
        SimulatedScanner::SetUp();
    }
    // The order matters: isScanning is a static count shared by all windows, so a job still
    // running is waited for before its window goes, and the window goes before the simulated
    // scanner its deps were made from.
    void TearDown() override
    {
        WaitFor([] { return VXQD7176_MainScanController::isScanning().load() == 0; });
        m_window.reset();
        SimulatedScanner::TearDown();
    }

    // Builds and shows a window in the given language. A second call replaces the first window, so
    // a reference from an earlier Open must not be used after it. The events are run so that
    // layout and showing are done before a test reads sizes or pixels.
    VXQD7176_MainScanWindow& Open(const testing::Language& language)
    {
        MainScanDeps deps = ControllerDeps();
        deps.env = language.env();
        m_window = std::make_unique<VXQD7176_MainScanWindow>(std::move(deps));
        m_window->showWindow();
        QApplication::processEvents();
        return *m_window;
    }

    // Finds a child at any depth by its object name. The check is an EXPECT because gtest's ASSERT
    // works only in functions returning void; callers use the pointer without a test of their own,
    // so the name has to exist.
    template <class T> T* Child(const char* name) const
    {
        T* child = m_window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    // Clicks a button as the user does and lets its action run.
    void Click(const char* name)
    {
        QTest::mouseClick(Child<QAbstractButton>(name), Qt::LeftButton);
        // The styled buttons act from the event loop, so a check straight after the mouse click
        // would see the old state. A button that opens a modal dialog keeps this call busy until
        // the dialog is closed.
        QApplication::processEvents();
    }

    // Presses Preview and waits for its end. The ASSERT leaves only this helper, not the test that
    // called it.
    void RunPreview()
    {
        // The spy is connected before the click, so even a preview that ends during the click is
        // counted.
        QSignalSpy ended(&m_window->controller(), &VXQD7176_MainScanController::previewEnded);
        Click("previewButton");
        ASSERT_TRUE(WaitFor([&] { return ended.count() > 0; }));
        EXPECT_EQ(ended.takeFirst().at(0).toInt(), 0);
        QApplication::processEvents();
    }

    // The grabbed window's colour at a point of a child.
    QRgb PixelAt(const QImage& shot, QWidget* child, QPoint at) const
    {
        // mapTo gives window coordinates in logical points, while the grabbed image is in device
        // pixels. At a ratio of 2 the window point (200, 300) is read at (400, 600).
        const QPoint p = child->mapTo(m_window.get(), at) * shot.devicePixelRatio();
        // The alpha byte is dropped so that the result compares equal to the six-digit colour
        // constants.
        return shot.pixel(p) & 0xFFFFFF;
    }
    // The point of the preview view that shows a point of the preview image.
    QPoint PreviewPointOf(const QImage& image, QPointF imagePoint) const
    {
        // Scales by the ratio of document to image, each axis on its own: x 200 in an image 1000
        // wide lands at 100 in a document 500 wide. The result is in the preview content's
        // coordinates, ready for PixelAt.
        const QSizeF doc = m_window->previewContent()->documentSize();
        return QPoint(int(imagePoint.x() / image.width() * doc.width()),
                      int(imagePoint.y() / image.height() * doc.height()));
    }

    std::unique_ptr<VXQD7176_MainScanWindow> m_window;
    testing::Language m_arabic{QStringLiteral("ar")};
};

constexpr QRgb kSampleHeaderBlue = 0x2F5D9E; // the sample picture's heading bar at (200, 62)
constexpr QRgb kLineBlue = 0x5988FF;         // the line above the buttons
constexpr QRgb kChosenTool = 0xE2ECFC;
constexpr QRgb kDisabledDelete = 0xECF1FA;

// One window goes through three states in turn: the sample picture, a real preview, and folded and
// unfolded again. The steps build on each other, so their order has to stay.
TEST_F(ScanWindow, EnglishEmptyWithPreviewAndFolded)
{
    PlugUsbScanner();
    VXQD7176_MainScanWindow& w = Open(m_english);
    EXPECT_EQ(w.height(), 762);
    EXPECT_EQ(Child<QPushButton>("previewButton")->text(), "Preview");
    EXPECT_EQ(Child<QPushButton>("button_scan")->text(), "Scan");
    EXPECT_TRUE(Child<QGroupBox>("box_save")->isVisible());
    // The preview stands for the A3 scan area and fills the view.
    const QSizeF doc = w.previewContent()->documentSize();
    // Document and viewport being equal means the whole scan area shows at the starting zoom with
    // nothing left to scroll.
    const QSize viewport = w.previewScrollView()->viewport()->size();
    EXPECT_EQ(doc, QSizeF(viewport));
    // The scale is view points per inch, and A3 is 11.69 inches wide: a document 468 points wide
    // gives about 40.
    EXPECT_FLOAT_EQ(w.controller().xScale(), float(doc.width() / 11.69));

    QImage shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-en-empty.png"));
    // Taken before RunPreview, while the controller still holds the sample picture; the heading's
    // point is in this image's own pixels.
    const QImage sample = w.controller().previewImage();
    EXPECT_EQ(PixelAt(shot, w.previewContent(), PreviewPointOf(sample, {200, 62})),
              kSampleHeaderBlue);
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("box_line"), {200, 1}), kLineBlue);
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("button_cut"), {3, 14}), kChosenTool);
    auto* save = Child<VXQD7176_VXMButton>("saveAndDeleteButton");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(save->text(), "Delete");
    // Read 4 points in from the right edge at half height, to meet the button's fill and not its
    // title.
    EXPECT_EQ(PixelAt(shot, save, {save->width() - 4, save->height() / 2}), kDisabledDelete);

    RunPreview();
    shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-en-preview.png"));
    const QImage page = w.controller().previewImage();
    // Stops the test on a missing page: a null image has width 0, which PreviewPointOf would
    // divide by, and its pixels could not be compared.
    ASSERT_GT(page.width(), 1000);
    // The page's own colours at its middle and a quarter in, as the view shows them.
    for (QPointF at : {QPointF(page.width() / 2.0, page.height() / 2.0),
                       QPointF(page.width() / 4.0, page.height() / 4.0)}) {
        // The view shows the page scaled, which blends neighbouring pixels, so each channel may
        // differ by up to 24: a red of 200 in the page passes from 176 to 224 on screen.
        const QPoint viewPoint = PreviewPointOf(page, at);
        const QColor want = page.pixelColor(int(at.x()), int(at.y()));
        const QColor got = QColor(PixelAt(shot, w.previewContent(), viewPoint));
        EXPECT_NEAR(got.red(), want.red(), 24) << at.x();
        EXPECT_NEAR(got.green(), want.green(), 24) << at.x();
        EXPECT_NEAR(got.blue(), want.blue(), 24) << at.x();
    }
    EXPECT_TRUE(Child<QWidget>("clearButton")->isEnabled());

    // Folding hides the save box and takes 42 points off the window, 762 to 720; the second press
    // further down has to give back exactly those.
    Click("button_foldExpand");
    EXPECT_EQ(w.height(), 720);
    EXPECT_FALSE(Child<QGroupBox>("box_save")->isVisible());
    shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-en-folded.png"));
    // The image height is in device pixels, so at a ratio of 2 a shot of 1440 rows stands for the
    // 720 points expected.
    EXPECT_EQ(shot.height() / shot.devicePixelRatio(), 720);
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("box_line"), {200, 1}), kLineBlue);
    Click("button_foldExpand");
    EXPECT_EQ(w.height(), 762);
}

// Checks both halves of the mirroring: the window and its button row turn round, while the preview
// keeps its left-to-right direction and its pixels stay where the English test finds them.
TEST_F(ScanWindow, ArabicMirrorsAllButThePictures)
{
    PlugUsbScanner();
    VXQD7176_MainScanWindow& w = Open(m_arabic);
    EXPECT_EQ(w.layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(w.previewScrollView()->layoutDirection(), Qt::LeftToRight);
    // The preview pane on the right, the settings on the left, Scan leftmost.
    QWidget* settings = Child<QWidget>("settingsColumn");
    // The widgets may sit in different parents, so their positions are mapped to the window before
    // they are compared.
    EXPECT_GT(w.previewScrollView()->mapTo(&w, QPoint()).x(), settings->mapTo(&w, QPoint()).x());
    auto* scan = Child<QPushButton>("button_scan");
    auto* preview = Child<QPushButton>("previewButton");
    EXPECT_LT(scan->mapTo(&w, QPoint()).x(), preview->mapTo(&w, QPoint()).x());
    EXPECT_EQ(preview->text(), m_arabic.texts().previewButtonTitle());
    // The comparison with the text table alone would also pass if the table gave the English word;
    // this rules that out.
    EXPECT_NE(preview->text(), "Preview");

    QImage shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-ar-empty.png"));
    const QImage sample = w.controller().previewImage();
    // PreviewPointOf counts from the left in both languages, which fits a picture that is not
    // mirrored.
    EXPECT_EQ(PixelAt(shot, w.previewContent(), PreviewPointOf(sample, {200, 62})),
              kSampleHeaderBlue);
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("button_cut"), {3, 14}), kChosenTool);

    RunPreview();
    shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-ar-preview.png"));
    const QImage page = w.controller().previewImage();
    const QPointF middle(page.width() / 2.0, page.height() / 2.0);
    const QColor want = page.pixelColor(int(middle.x()), int(middle.y()));
    const QColor got = QColor(PixelAt(shot, w.previewContent(), PreviewPointOf(page, middle)));
    EXPECT_NEAR(got.green(), want.green(), 24);

    Click("button_foldExpand");
    shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-ar-folded.png"));
    EXPECT_EQ(w.height(), 720);
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("box_line"), {200, 1}), kLineBlue);
}

TEST_F(ScanWindow, DraggingTheRectangleMakesTheCustomArea)
{
    PlugUsbScanner();
    VXQD7176_MainScanWindow& w = Open(m_english);
    VXQD7176_MainScanController& c = w.controller();
    c.setScanSizeIndex(3); // A5: a rectangle smaller than the area
    // The rectangle is in view points, the same coordinates the mouse events below use. It must be
    // wide enough for its centre to lie well inside, so that the press grabs the rectangle itself
    // and not an edge.
    const QRectF before = c.scanRect();
    ASSERT_GT(before.width(), 20);
    VXQD7176_PreviewContent* view = w.previewContent();
    const QPoint from = before.center().toPoint();
    const QPoint to = from + QPoint(30, 40);
    // The drag is played as a press, ten moves and a release. Each move adds (3, 4), a tenth of
    // (30, 40), so all steps fall on whole points.
    QTest::mousePress(view, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(view, from + (to - from) * i / 10);
    QTest::mouseRelease(view, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    // Moving a named size turns the choice into the custom entry, index 26, and the pop-up has to
    // follow. The width must survive the move; only the position changes.
    EXPECT_EQ(c.scanSizeIndex(), 26);
    EXPECT_NEAR(c.scanRect().x(), before.x() + 30, 1);
    EXPECT_NEAR(c.scanRect().y(), before.y() + 40, 1);
    EXPECT_NEAR(c.scanRect().width(), before.width(), 1);
    EXPECT_EQ(Child<QComboBox>("scanAreaButton")->currentIndex(), 26);
    // The size line follows: pixels at 300 dpi.
    EXPECT_EQ(Child<QLabel>("heightTextField")->text(),
              QString::number(std::lround(c.scanWidth() * 300)));
}

// Runs without a plugged scanner, as zooming needs only the sample picture. Four presses reaching
// 16 fit a doubling from 1 (2, 4, 8, 16), and one press out gives 8. At 16 zooming in is switched
// off.
TEST_F(ScanWindow, ZoomButtonsFollowTheView)
{
    VXQD7176_MainScanWindow& w = Open(m_english);
    for (int i = 0; i < 4; ++i)
        Click("button_zoomin");
    EXPECT_EQ(w.previewContent()->scale(), 16);
    EXPECT_FALSE(Child<QWidget>("button_zoomin")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("button_zoomout")->isEnabled());
    // The chosen tool is a separate state from the scale: zooming selects tool 1, and the cut
    // button puts tool 0 back.
    EXPECT_EQ(w.previewContent()->selectedIndex(), 1);
    Click("button_zoomout");
    EXPECT_EQ(w.previewContent()->scale(), 8);
    EXPECT_TRUE(Child<QWidget>("button_zoomin")->isEnabled());
    Click("button_cut");
    EXPECT_EQ(w.previewContent()->selectedIndex(), 0);
}

TEST_F(ScanWindow, ControlsFollowTheSettings)
{
    PlugUsbScanner();
    VXQD7176_MainScanWindow& w = Open(m_english);
    auto* colour = Child<QComboBox>("colorModePopUpButton");
    EXPECT_EQ(colour->currentIndex(), 2);
    // Black and white from the pop-up: the gamma panel, the colour panels off.
    colour->setCurrentIndex(0);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself to stand for the user's pick.
    emit colour->activated(0);
    EXPECT_EQ(m_settings.colorMode(), 0);
    EXPECT_FALSE(Child<QWidget>("button_brightness")->isEnabled());
    // Black and white disables the brightness button, and the stack shows page 1, the gamma panel,
    // instead.
    EXPECT_EQ(Child<QStackedWidget>("box_imageAdjust")->currentIndex(), 1);
    EXPECT_FALSE(Child<QWidget>("button_descreen")->isEnabled());
    // The feeder from the pop-up switches the preview off.
    auto* source = Child<QComboBox>("scanSrcPopUpButton");
    source->setCurrentIndex(1);
    emit source->activated(1);
    EXPECT_FALSE(Child<QWidget>("previewButton")->isEnabled());
    EXPECT_FALSE(Child<QWidget>("button_cut")->isEnabled());
    // The edge-fill steppers stop at 2.5 mm.
    Click("button_advanceSetting");
    EXPECT_EQ(Child<QStackedWidget>("tabview_scanSetting")->currentIndex(), 1);
    EXPECT_FALSE(Child<QWidget>("button_topPixelToFillDown")->isEnabled());
    // One press adds 0.1 to the lowest value, 2.5 to 2.6, which frees the down button; the press
    // down returns to 2.5 and locks it again. The checks are FLOAT_EQ because tenths are not exact
    // in binary.
    Click("button_topPixelToFillUp");
    EXPECT_FLOAT_EQ(w.controller().topPixelToFill(), 2.6f);
    EXPECT_TRUE(Child<QWidget>("button_topPixelToFillDown")->isEnabled());
    Click("button_topPixelToFillDown");
    EXPECT_FLOAT_EQ(w.controller().topPixelToFill(), 2.5f);
    EXPECT_FALSE(Child<QWidget>("button_topPixelToFillDown")->isEnabled());
    EXPECT_TRUE(SaveScreenshot(&w, "scanwindow-en-advanced"));
    Click("button_imageAdjust");
    // The gamma panel shows the settings' values, the gamma off in black and white.
    EXPECT_EQ(Child<QLineEdit>("thresholdTextField")->text(), "127");
    EXPECT_EQ(Child<QLineEdit>("gammaTextField")->text(), "1.0");
    EXPECT_FALSE(Child<QWidget>("gammaSlider")->isEnabled());
    EXPECT_TRUE(Child<QWidget>("thresholdSlider")->isEnabled());
    EXPECT_TRUE(SaveScreenshot(&w, "scanwindow-en-adjustment-bw"));
    // Back to colour first, because the tone panel is one of those that black and white switches
    // off.
    colour->setCurrentIndex(2);
    emit colour->activated(2);
    Click("button_tone");
    EXPECT_EQ(Child<QStackedWidget>("box_imageAdjust")->currentIndex(), 3);
    EXPECT_TRUE(SaveScreenshot(&w, "scanwindow-en-adjustment-tone"));
}

// ---- the small windows the scan window opens ----

// Runs fn on the top-level dialog of that name once it is shown (from the
// event loop its modal session runs).
void WhenShown(const char* name, std::function<void(QDialog*)> fn)
{
    // A modal dialog keeps the click that opens it from returning, so this must be called before
    // that click; the timer then fires inside the dialog's event loop. The function passed in has
    // to close the dialog, or the click never comes back.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, name, fn] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* d = qobject_cast<QDialog*>(w);
            if (d && d->isVisible() && d->objectName() == QLatin1String(name)) {
                // Stopped before fn runs: fn may wait in an event loop of its own, where a live
                // timer would fire again and run fn twice. deleteLater is used because the timer's
                // own signal is still being handled.
                timer->stop();
                timer->deleteLater();
                fn(d);
                return;
            }
        }
    });
    timer->start();
}

// Does for a dialog what PixelAt does for the scan window: a dialog is grabbed on its own, so
// points are mapped to the dialog as root.
QRgb PixelOfChild(const QImage& shot, QWidget* root, QWidget* child, QPoint at)
{
    return shot.pixel(child->mapTo(root, at) * shot.devicePixelRatio()) & 0xFFFFFF;
}

// Whether some pixel of the child's area in the shot is near the colour.
bool HasColour(const QImage& shot, QWidget* root, QWidget* child, QRgb colour)
{
    // For marks whose exact place is not known, such as icons. A channel must differ by less than
    // 24, which lets smoothed edges pass. The loops include bottom and right, since QRect counts
    // those as its last row and column.
    const QRect r(child->mapTo(root, QPoint()), child->size());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QColor c(shot.pixel(QPoint(x, y) * shot.devicePixelRatio()));
            const QColor want(colour);
            if (std::abs(c.red() - want.red()) < 24 && std::abs(c.green() - want.green()) < 24 &&
                std::abs(c.blue() - want.blue()) < 24)
                return true;
        }
    return false;
}

constexpr QRgb kSelectedRed = 0xD2212B;
constexpr QRgb kTipsBlue = 0x2F7DE1; // the tips icon

TEST_F(ScanWindow, QuickSettingDetailShowsTheViewOfTheColourMode)
{
    PlugUsbScanner();
    struct Case
    {
        // A pointer, so that the test can tell the Arabic case by comparing it with the address of
        // m_arabic.
        const testing::Language* language;
        int mode;
        int view;
        const char* shot;
    };
    // The mode is the colour index set in the window and the view is the page the dialog must
    // show: 0 black and white, 1 gray, 2 colour. The prefix array below keeps the same order.
    const Case cases[] = {{&m_english, 2, 2, "quicksetting-detail-en-colour"},
                          {&m_arabic, 1, 1, "quicksetting-detail-ar-gray"},
                          {&m_english, 0, 0, "quicksetting-detail-en-bw"}};
    for (const Case& k : cases) {
        VXQD7176_MainScanWindow& w = Open(*k.language);
        w.controller().setColorModeIndex(k.mode);
        w.controller().setAutoDeskew(true);
        // Without this flag a dialog that never opened would skip all the checks in the callback
        // and the case would still pass.
        bool shown = false;
        WhenShown("VXQD7176_QuickSettingDetailController", [&](QDialog* d) {
            shown = true;
            const QImage shot = d->grab().toImage();
            EXPECT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/" + k.shot + ".png"));
            auto* views = d->findChild<QStackedWidget*>("contentViews");
            EXPECT_EQ(views->currentIndex(), k.view);
            QWidget* line = d->findChild<QWidget*>("box_line");
            EXPECT_EQ(PixelOfChild(shot, d, line, {line->width() / 2, 2}), kLineBlue);
            const char* prefix[] = {"bw", "gray", "color"};
            // The three views hold the same fields under their own prefixes: view 1 gives
            // gray_autoDeskewValue.
            auto* deskew =
                d->findChild<QLabel*>(QString::fromLatin1(prefix[k.view]) + "_autoDeskewValue");
            EXPECT_EQ(deskew->text(), k.language->texts().onLable());
            auto* source =
                d->findChild<QLabel*>(QString::fromLatin1(prefix[k.view]) + "_scanFromValue");
            EXPECT_EQ(source->text(), k.language->texts().arrayScanSource().value(0));
            // Arabic puts the names right of their values.
            auto* name =
                d->findChild<QLabel*>(QString::fromLatin1(prefix[k.view]) + "_scanFromValueLabel");
            const bool rightToLeft = k.language == &m_arabic;
            // One comparison serves both directions: the name must be to the right of its value in
            // Arabic and must not be in English.
            EXPECT_EQ(name->mapTo(d, QPoint()).x() > source->mapTo(d, QPoint()).x(), rightToLeft);
            // Closing the dialog ends its modal session, and only then does the Click below
            // return.
            QTest::mouseClick(d->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
        });
        Click("button_detail");
        EXPECT_TRUE(shown) << k.shot;
    }
}

TEST_F(ScanWindow, PortWindowBrowsesAndTakesTheChoice)
{
    VXQD7176_MainScanWindow& w = Open(m_english);
    FakeClock clock;
    // Makes one announced network scanner. The addresses come from 192.0.2.x, a block reserved for
    // documentation, so they belong to no real host.
    const auto service = [](const char* host, const char* address) {
        dnssd::Service s;
        s.name = host;
        s.type = "_ipps._tcp.";
        s.domain = "local.";
        s.hostName = std::string(host) + ".local";
        s.port = 631;
        s.addresses = {{false, address, 0}};
        s.txt = {"usb_MDL=KS785ADN Series"};
        return s;
    };
    w.setPortWindowDeps([&](PortWindowDeps* deps) {
        deps->makeBrowser = [&] {
            auto r = std::make_unique<dnssd::FakeRegistry>(clock);
            r->Add(service("vx-b", "192.0.2.3"));
            r->Add(service("vx-a", "192.0.2.20"));
            return r;
        };
        // Fixed answers for the local address and the probe keep the result independent of the
        // network of the machine running the test.
        deps->localIpv4Exists = [] { return true; };
        deps->probe = [](const std::string&) { return true; };
    });
    bool shown = false;
    WhenShown("VXQD7176_PortWindowController", [&](QDialog* d) {
        shown = true;
        auto* popUp = d->findChild<QComboBox*>("popUpButton");
        // The services arrive while the dialog runs, so the checks wait until both are listed.
        ASSERT_TRUE(WaitFor([&] { return popUp->count() == 2; }, 5000));
        QTest::mouseClick(d->findChild<QRadioButton*>("radio_auto"), Qt::LeftButton);
        EXPECT_TRUE(popUp->isVisible());
        EXPECT_TRUE(popUp->isEnabled());
        EXPECT_FALSE(d->findChild<QWidget*>("usbPortDisplay")->isVisible());
        EXPECT_FALSE(d->findChild<QWidget*>("textField")->isEnabled());
        EXPECT_EQ(popUp->itemText(0), "192.0.2.20");  // text order
        EXPECT_EQ(popUp->currentText(), "192.0.2.3"); // the first offered is shown
        const QImage shot = d->grab().toImage();
        EXPECT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/portwindow-en-browse.png"));
        QWidget* line = d->findChild<QWidget*>("box_line");
        EXPECT_EQ(PixelOfChild(shot, d, line, {line->width() / 2, 2}), kLineBlue);
        EXPECT_EQ(d->findChild<QRadioButton*>("radio_auto")->text(),
                  "Search the network automatically");
        popUp->setCurrentIndex(1);
        emit popUp->activated(1);
        QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    Click("button_link");
    EXPECT_TRUE(shown);
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortBrowsed);
    EXPECT_EQ(CurrentPortChoice().g_portIP, "192.0.2.3");
    // The scan window reloaded its sources: the connection shows the address.
    EXPECT_TRUE(w.controller().connectionTitle().contains("192.0.2.3"));

    // Arabic, by hand: mirrored; Cancel leaves the choice.
    VXQD7176_MainScanWindow& a = Open(m_arabic);
    // Set before the button is pressed, so the port window opens with a typed address: the field
    // shows the host name, not the resolved address.
    SetPortChoice(kPortTyped, "scanner.example", "192.0.2.9");
    a.setPortWindowDeps([&](PortWindowDeps* deps) {
        deps->makeBrowser = [&] { return std::make_unique<dnssd::FakeRegistry>(clock); };
    });
    shown = false;
    WhenShown("VXQD7176_PortWindowController", [&](QDialog* d) {
        shown = true;
        auto* field = d->findChild<QLineEdit*>("textField");
        EXPECT_EQ(field->text(), "scanner.example");
        EXPECT_TRUE(field->isEnabled());
        EXPECT_EQ(field->maxLength(), 48);
        auto* radio = d->findChild<QRadioButton*>("radio_assign");
        EXPECT_TRUE(radio->isChecked());
        EXPECT_GT(radio->mapTo(d, QPoint()).x(), field->mapTo(d, QPoint()).x());
        const QImage shot = d->grab().toImage();
        EXPECT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/portwindow-ar-address.png"));
        QWidget* line = d->findChild<QWidget*>("box_line");
        EXPECT_EQ(PixelOfChild(shot, d, line, {line->width() / 2, 2}), kLineBlue);
        QTest::mouseClick(d->findChild<QPushButton*>("closeButton"), Qt::LeftButton);
    });
    QTest::mouseClick(a.findChild<QAbstractButton*>("button_link"), Qt::LeftButton);
    QApplication::processEvents(); // the styled button's action runs from the event loop
    EXPECT_TRUE(shown);
    EXPECT_EQ(CurrentPortChoice().g_portType, kPortTyped);
    // The port choice is held outside the window and would outlast this test, so it is put back to
    // USB for the next one.
    SetPortChoice(kPortUsb, "", "");
}

TEST_F(ScanWindow, IDCardTabAndTheTurnOverQuestion)
{
    PlugUsbScanner();
    // Atomic because the job's thread writes them while the test's thread reads them.
    std::atomic<int> asked{0};
    std::atomic<bool> answer{false};
    MainScanDeps deps = ControllerDeps();
    int layout = -1;
    // The job: the question from a thread of its own, as the scan thread asks it.
    deps.startCardScan = [&](int mode, std::function<bool()> ask, std::atomic<int>* running) {
        layout = mode;
        std::thread([&asked, &answer, ask, running] {
            // The answer is stored before the count goes up, so a test that sees the new count
            // also sees the new answer. Clearing running comes last and marks the end of the job.
            answer = ask();
            ++asked;
            running->store(0);
        }).detach();
        return 0;
    };
    // Repeats the steps of Open, which cannot be used here because it makes its own deps without
    // this job.
    m_window = std::make_unique<VXQD7176_MainScanWindow>(std::move(deps));
    m_window->showWindow();
    QApplication::processEvents();
    VXQD7176_MainScanWindow& w = *m_window;
    // The data source's window hides the two scan kinds' buttons.
    EXPECT_FALSE(Child<QWidget>("button_cardScan")->isVisible());
    // click() is called directly, because the button is hidden and a mouse event would not reach
    // it.
    Child<QAbstractButton>("button_cardScan")->click();
    EXPECT_EQ(Child<QStackedWidget>("tabviewScan")->currentIndex(), 1);
    EXPECT_TRUE(Child<QRadioButton>("radio_0")->isChecked());
    QApplication::processEvents();
    QImage shot = w.grab().toImage();
    ASSERT_TRUE(shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-en-idcard.png"));
    // Red marks the chosen one of the two card tabs; checking both shows that it is on one and off
    // the other, and it moves when the second tab is pressed.
    EXPECT_TRUE(HasColour(shot, &w, Child<QWidget>("button_modalSetting"), kSelectedRed));
    EXPECT_FALSE(HasColour(shot, &w, Child<QWidget>("button_cardBaseSetting"), kSelectedRed));
    EXPECT_EQ(PixelAt(shot, Child<QWidget>("box_line"), {200, 1}), kLineBlue);
    EXPECT_EQ(Child<QRadioButton>("radio_1")->text(), "Half Page Up/Down");

    Child<QRadioButton>("radio_2")->click();
    // The radio button's number becomes the mode, and the job must receive the same 2 as its
    // layout when the scan starts.
    EXPECT_EQ(w.controller().IDCard_Mode(), 2);
    Click("button_cardBaseSetting");
    EXPECT_EQ(Child<QStackedWidget>("cardTabview_scanSetting")->currentIndex(), 1);
    shot = w.grab().toImage();
    ASSERT_TRUE(
        shot.save(foundation::testing::ScreenshotDir() + "/scanwindow-en-idcard-settings.png"));
    EXPECT_TRUE(HasColour(shot, &w, Child<QWidget>("button_cardBaseSetting"), kSelectedRed));
    EXPECT_EQ(Child<QLabel>("text_cardResolution")->text(), m_english.texts().resolution300());

    bool shown = false;
    WhenShown("VXQD7176_IDCardTurnOver", [&](QDialog* d) {
        shown = true;
        // While the job waits for the answer the scan button stays off; it comes back only when
        // the job has ended, which is waited for after the dialog.
        EXPECT_FALSE(Child<QWidget>("button_IDCardScan")->isEnabled());
        const QImage q = d->grab().toImage();
        EXPECT_TRUE(q.save(foundation::testing::ScreenshotDir() + "/idcard-turnover-en.png"));
        EXPECT_TRUE(HasColour(q, d, d->findChild<QWidget*>("iconView"), kTipsBlue));
        EXPECT_EQ(d->findChild<QLabel*>("messageText")->text(), "Next");
        QTest::mouseClick(d->findChild<QPushButton*>("okButton"), Qt::LeftButton);
    });
    Click("button_IDCardScan");
    ASSERT_TRUE(WaitFor([&] { return asked.load() == 1; }));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(answer.load());
    EXPECT_EQ(layout, 2);
    ASSERT_TRUE(WaitFor([&] { return Child<QWidget>("button_IDCardScan")->isEnabled(); }));

    // Cancel answers false; a second press while a job runs does nothing.
    WhenShown("VXQD7176_IDCardTurnOver", [&](QDialog* d) {
        QTest::mouseClick(d->findChild<QPushButton*>("cancelButton"), Qt::LeftButton);
    });
    // isScanning gives access to the shared count itself, so setting it to 1 imitates a running
    // job. It must go back to 0, or the next press would be ignored and TearDown would wait for a
    // job that does not exist.
    VXQD7176_MainScanController::isScanning() = 1;
    Click("button_IDCardScan");
    EXPECT_EQ(asked.load(), 1);
    VXQD7176_MainScanController::isScanning() = 0;
    Click("button_IDCardScan");
    ASSERT_TRUE(WaitFor([&] { return asked.load() == 2; }));
    EXPECT_FALSE(answer.load());
}

} // namespace
} // namespace vx::twain
