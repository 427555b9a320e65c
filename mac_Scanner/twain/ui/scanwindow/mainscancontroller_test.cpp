// The scan window's controller without a display, against the simulated
// scanner through the facade: set-up from the device, the preview on its
// thread (the page, the adjustment chain per colour mode, cancel, the free
// space check, one job at a time), Scan with the frame it hands on, the
// preview tools and the clear question, and the adjustment panels'
// notifications.
#include "mac_Scanner/twain/ui/scanwindow/controller_testutil.h"

#include "mac_Scanner/twain/commonutilities.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <thread>

namespace vx::twain {
namespace {

using scanwindowtest::Controller;
using scanwindowtest::WaitFor;

QRgb Pixel(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

TEST_F(Controller, SetUpFromTheDevice)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    // KS785ADN: flatbed, feeder, duplex and automatic source; 200 to 600 dpi;
    // an A3 device, so the preview stands for 11.69 x 17 inches.
    EXPECT_EQ(c.sourceItems(), (QList<bool>{true, true, true, false, true}));
    EXPECT_EQ(c.resolutionItems(), (QList<bool>{false, false, false, true, true, true, false, false,
                                                false, false, false}));
    EXPECT_TRUE(c.paperItems()[2]);   // A3
    EXPECT_FALSE(c.paperItems()[24]); // the feeder's automatic size
    EXPECT_FLOAT_EQ(c.xScale(), float(400 / 11.69));
    EXPECT_FLOAT_EQ(c.yScale(), float(581.5 / 17));
    EXPECT_EQ(c.rulerRealSize(), QSizeF(11.69, 17));
    EXPECT_EQ(c.rulerHorizontalUnit(), "pixel300dpi_Horiz");
    EXPECT_EQ(c.connectionTitle(), "Connection Type: USB Port  ");
    EXPECT_TRUE(c.orientationShown());
    EXPECT_TRUE(c.sideToSideShown());
    EXPECT_FALSE(c.removeBackgroundShown());
    // The settings object's fresh values: colour, 300 dpi, colour correction 2.
    EXPECT_EQ(c.colorModeIndex(), 2);
    EXPECT_EQ(c.resolutionIndex(), 4);
    EXPECT_EQ(c.colorCorrection(), 2);
    EXPECT_EQ(c.saveButtonState(), 3);
    EXPECT_EQ(c.panels().panel(), AdjustmentPanels::kBrightnessPanel);
    EXPECT_EQ(c.topPixelToFill(), 2.5f);
    EXPECT_FALSE(c.topPixelToFillDownEnable());
    EXPECT_TRUE(c.topPixelToFillUpEnable());
    // The sample picture fills the preview; the zoom tools start at 1.
    EXPECT_EQ(c.previewImage().size(), QSize(425, 585));
    EXPECT_EQ(Pixel(c.previewImage(), 100, 40), 0x2F5D9Eu);
    EXPECT_TRUE(c.zoomInEnabled());
    EXPECT_FALSE(c.zoomOutEnabled());
    EXPECT_FALSE(c.clearEnabled());
}

TEST_F(Controller, NoDeviceStillOpensTheWindow)
{
    VXQD7176_MainScanController& c = Make();
    const auto shown = m_presenter->Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].type, 1);
    EXPECT_TRUE(c.previewButtonEnabled());
    // A preview looks for the device again and leaves the sample alone.
    const QImage before = c.previewImage();
    EXPECT_EQ(before.size(), QSize(425, 585));
    EXPECT_EQ(Preview(c), -1);
    EXPECT_EQ(c.previewImage(), before);
    EXPECT_TRUE(c.previewButtonEnabled());
    EXPECT_EQ(m_presenter->Shown().size(), 2u);
}

TEST_F(Controller, PreviewShowsTheFlatbedPage)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    QSignalSpy images(&c, &VXQD7176_MainScanController::previewImageChanged);
    c.toomOutAndIn(VXQD7176_MainScanController::kToolZoomIn);
    ASSERT_EQ(c.previewView().scale(), 2);
    ASSERT_EQ(Preview(c), 0);
    // The whole A3 flatbed at 150 dpi (11.69 x 17 inches), exactly the page
    // the scanner manager delivered: no adjustment is set.
    const QImage page = c.previewImage();
    const ScanParaStruct& para = m_facade->scanPara;
    EXPECT_EQ(page.size(), QSize(para.windowWidth, para.windowHeight));
    EXPECT_NEAR(page.width(), 1754, 8);
    EXPECT_NEAR(page.height(), 2550, 10);
    EXPECT_EQ(c.store().imageSize(), page.size());
    ASSERT_EQ(m_facade->scanedImages.images.size(), 1u);
    const ScanedImageStruct file = m_facade->scanedImages.images[0];
    ASSERT_EQ(file.width, page.width());
    ASSERT_EQ(file.height, page.height());
    std::ifstream in(file.filename, std::ios::binary);
    std::vector<char> row(std::size_t(file.bytesPerRow));
    for (int y = 0; y < file.height; ++y) {
        ASSERT_TRUE(in.read(row.data(), std::streamsize(row.size()))) << y;
        ASSERT_EQ(std::memcmp(row.data(), page.constScanLine(y), std::size_t(page.width()) * 3), 0)
            << "row " << y;
    }
    EXPECT_NE(Pixel(page, page.width() / 2, page.height() / 2), 0xFFFFFFu);
    EXPECT_TRUE(c.clearEnabled());
    EXPECT_TRUE(c.previewButtonEnabled());
    EXPECT_EQ(VXQD7176_MainScanController::isScanning().load(), 0);
    EXPECT_GE(images.count(), 2);          // chunk by chunk, then the whole page
    EXPECT_EQ(c.previewView().scale(), 1); // the preview returns to magnification 1
    EXPECT_EQ(PreviewStore::previewStartRow(), page.height());
    // The preview's job: colour, 150 dpi, the flatbed, the whole A3 bed.
    const ScanSetting& job = m_facade->scanPara.setting;
    EXPECT_EQ(job.ColorType, kColorRGB);
    EXPECT_EQ(job.Resolution, 150);
    EXPECT_EQ(job.paperSize, 25);
    EXPECT_EQ(job.topPixelToFill, 25);
    EXPECT_EQ(job.window.right, 1169);
    EXPECT_EQ(job.window.bottom, 1700);
    // The next preview's halftone runs on from the last row.
    ASSERT_EQ(Preview(c), 0);
    EXPECT_EQ(PreviewStore::previewStartRow(), 2 * page.height());
}

TEST_F(Controller, PreviewThroughEachColourMode)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    ASSERT_EQ(Preview(c), 0);
    const QImage colour = c.previewImage();
    // Gray: three equal bytes in every pixel, reprocessed from the kept page.
    c.setColorModeIndex(1);
    const QImage gray = c.previewImage();
    for (int y = 0; y < gray.height(); y += 97)
        for (int x = 0; x < gray.width(); x += 89) {
            const QColor p = gray.pixelColor(x, y);
            ASSERT_TRUE(p.red() == p.green() && p.green() == p.blue()) << x << "," << y;
        }
    EXPECT_EQ(gray.pixelColor(300, 200).green(), colour.pixelColor(300, 200).green());
    // Black and white without halftone: the threshold leaves black and white.
    c.setColorModeIndex(0);
    c.buttonSelect(); // the pop-up's action
    const QImage bw = c.previewImage();
    for (int y = 0; y < bw.height(); y += 97)
        for (int x = 0; x < bw.width(); x += 89) {
            const QRgb p = Pixel(bw, x, y);
            ASSERT_TRUE(p == 0 || p == 0xFFFFFF) << x << "," << y;
        }
    EXPECT_EQ(c.panels().panel(), AdjustmentPanels::kGammaPanel);
    EXPECT_FALSE(c.brightnessButtonEnabled());
    // Back in colour the page is the colour page again.
    c.setColorModeIndex(2);
    c.buttonSelect();
    EXPECT_EQ(c.previewImage(), colour);
}

TEST_F(Controller, CancelInTheProgressWindowBringsTheSampleBack)
{
    scansim::Config config;
    config.packetDelayMs = 2;
    PlugUsbScanner(config);
    VXQD7176_MainScanController& c = Make();
    const QImage sample = c.previewImage();
    VarnixScannerManager* facade = m_facade.get();
    m_onProgress = [facade](twaintest::RecordingWindow& window, int percent) {
        if (percent > 0 && !window.canceled.exchange(true))
            facade->cancelScan(true); // the window's Cancel button
    };
    EXPECT_EQ(Preview(c), kScanCancelled);
    EXPECT_EQ(c.previewImage(), sample);
    EXPECT_FALSE(c.clearEnabled());
    EXPECT_TRUE(c.previewButtonEnabled());
    EXPECT_TRUE(m_presenter->Shown().empty()); // the user's own cancel says nothing
}

TEST_F(Controller, FreeSpaceOfExactly100MiBIsEnough)
{
    PlugUsbScanner();
    std::uint64_t free = 104857599;
    MainScanDeps deps = ControllerDeps();
    deps.freeSpace = [&free] { return free; };
    VXQD7176_MainScanController& c = Make(std::move(deps));
    c.preview();
    EXPECT_EQ(VXQD7176_MainScanController::isScanning().load(), 0);
    ASSERT_EQ(m_presenter->Shown().size(), 1u);
    EXPECT_EQ(m_presenter->Shown()[0].message, "Not enough disk space!");
    EXPECT_EQ(m_presenter->Shown()[0].type, 1);
    free = 104857600;
    EXPECT_EQ(Preview(c), 0);
    // Without a test's answer the free space is that of the page folder's file system.
    EXPECT_EQ(m_facade->pageFolderParent(), m_root);
    EXPECT_EQ(m_presenter->Shown().size(), 1u);
}

TEST_F(Controller, OneJobAtATime)
{
    scansim::Config config;
    config.packetDelayMs = 3;
    PlugUsbScanner(config);
    int starts = 0;
    MainScanDeps deps = ControllerDeps();
    deps.startScan = [&starts](std::atomic<int>*) {
        ++starts;
        return 0;
    };
    VXQD7176_MainScanController& c = Make(std::move(deps));
    QSignalSpy ended(&c, &VXQD7176_MainScanController::previewEnded);
    c.preview();
    EXPECT_EQ(VXQD7176_MainScanController::isScanning().load(), 1);
    EXPECT_FALSE(c.previewButtonEnabled());
    // Preview and Scan pressed while it runs: nothing happens, nothing shows.
    c.preview();
    c.scan();
    EXPECT_EQ(starts, 0);
    EXPECT_TRUE(c.scanButtonEnabled());
    ASSERT_TRUE(WaitFor([&] { return ended.count() > 0; }));
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(m_presenter->Shown().empty());
}

TEST_F(Controller, ScanHandsTheFrameAndWaitsForTheThread)
{
    PlugUsbScanner();
    FrameInches frame{};
    float dpi = 0;
    std::thread worker;
    std::atomic<bool> release{false};
    MainScanDeps deps = ControllerDeps();
    deps.setFrame = [&](const FrameInches& f, float r) {
        frame = f;
        dpi = r;
    };
    deps.startScan = [&](std::atomic<int>* running) {
        worker = std::thread([&release, running] {
            while (!release.load())
                std::this_thread::yield();
            *running = 0;
        });
        return 0;
    };
    VXQD7176_MainScanController& c = Make(std::move(deps));
    const float xs = c.xScale(), ys = c.yScale();
    c.setScanSizeIndex(kAutoFeederSize);
    c.setScanRect(QRectF(1.0 * xs, 2.0 * ys, 7.0 * xs, 11.0 * ys));
    c.setAutoCrop(true);
    QSignalSpy ended(&c, &VXQD7176_MainScanController::scanEnded);
    c.scan();
    EXPECT_NEAR(frame.left, 1.0, 1e-5);
    EXPECT_NEAR(frame.top, 2.0, 1e-5);
    EXPECT_NEAR(frame.right, 8.0, 1e-5);
    EXPECT_NEAR(frame.bottom, 13.0, 1e-5);
    EXPECT_EQ(dpi, 300);
    EXPECT_EQ(m_settings.autoCrop(), 1);
    EXPECT_EQ(m_settings.autoDetectADFSize(), 1);
    EXPECT_EQ(m_settings.PaperSize(), kAutoFeederSize);
    EXPECT_FALSE(c.scanButtonEnabled());
    // Scan and Preview are ignored while the thread runs.
    QSignalSpy previews(&c, &VXQD7176_MainScanController::previewEnded);
    c.scan();
    c.preview();
    QCoreApplication::processEvents();
    EXPECT_TRUE(c.previewButtonEnabled());
    EXPECT_EQ(previews.count(), 0);
    EXPECT_EQ(ended.count(), 0);
    release = true;
    worker.join();
    ASSERT_TRUE(WaitFor([&] { return ended.count() > 0; }));
    EXPECT_TRUE(c.scanButtonEnabled());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(Controller, ARefusedScanEnablesScanAtOnce)
{
    MainScanDeps deps = ControllerDeps();
    deps.startScan = [](std::atomic<int>* running) {
        *running = 0; // as the scan start does without a device
        return -1;
    };
    VXQD7176_MainScanController& c = Make(std::move(deps));
    QSignalSpy ended(&c, &VXQD7176_MainScanController::scanEnded);
    c.scan();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(c.scanButtonEnabled());
    EXPECT_EQ(VXQD7176_MainScanController::isScanning().load(), 0);
}

TEST_F(Controller, FeederSourceSwitchesThePreviewOff)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    c.toomOutAndIn(VXQD7176_MainScanController::kToolZoomIn);
    const QImage sample = c.previewImage();
    c.setScanSourceIndex(1);
    c.buttonSelect();
    EXPECT_FALSE(c.previewButtonEnabled());
    EXPECT_FALSE(c.previewToolsEnabled());
    EXPECT_FALSE(c.zoomInEnabled());
    EXPECT_FALSE(c.zoomOutEnabled());
    EXPECT_EQ(c.previewView().scale(), 1);
    EXPECT_EQ(Pixel(c.previewImage(), 5, 5), 0xECF1FAu); // the no-preview picture
    EXPECT_FALSE(c.clearEnabled());
    // The feeder's papers: its automatic size, not the custom area.
    EXPECT_TRUE(c.paperItems()[24]);
    EXPECT_FALSE(c.paperItems()[26]);
    // A tone change reprocesses nothing on the feeder.
    QSignalSpy images(&c, &VXQD7176_MainScanController::previewImageChanged);
    c.panels().setBrightness(40);
    c.panels().changeBrightnessContrast();
    EXPECT_EQ(images.count(), 0);
    c.setScanSourceIndex(0);
    c.buttonSelect();
    EXPECT_TRUE(c.previewButtonEnabled());
    EXPECT_TRUE(c.zoomInEnabled());
    EXPECT_FALSE(c.zoomOutEnabled());
    EXPECT_NE(c.previewImage(), sample); // brighter now
}

TEST_F(Controller, ResolutionsAndSizesFollowTheSource)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    c.setResolutionIndex(5); // 600 dpi, on every source of this device
    c.setScanSourceIndex(2);
    c.buttonSelect();
    EXPECT_EQ(c.resolutionIndex(), 5);
    c.setScanSizeIndex(26);
    c.setScanSourceIndex(1);
    c.buttonSelect();
    EXPECT_EQ(c.scanSizeIndex(), 1); // the A3 device's default paper
    EXPECT_EQ(c.scanSizeIndex_Str(), "1");
    // 1200 dpi switches auto crop and deskew off; 600 on again.
    c.setResolutionIndex(6);
    EXPECT_FALSE(c.autoCropEnabled());
    c.setResolutionIndex(5);
    EXPECT_TRUE(c.autoCropEnabled());
}

TEST_F(Controller, SizesAndTheirTexts)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    // A letter page at 300 dpi.
    c.setScanRect(QRectF(0, 0, 8.5 * c.xScale(), 11 * c.yScale()));
    EXPECT_EQ(c.imageSize(), "24.08MB");
    EXPECT_EQ(c.strImageSize(), "24.08MB");
    EXPECT_EQ(c.strImageSizes(), "25.24MB");
    c.setColorModeIndex(0);
    EXPECT_EQ(c.imageSize(), "1.00MB");
    c.setColorModeIndex(2);
    c.setResolutionIndex(3); // 200 dpi
    EXPECT_EQ(c.imageSize(), MebibyteText(3 * 1700 * 2200).c_str());
    EXPECT_EQ(c.widthText(), "1700");
    c.setUnitIndex(0);
    EXPECT_EQ(c.widthText(), "8.50");
    EXPECT_EQ(c.heightText(), "11.00");
    EXPECT_EQ(c.rulerVerticalUnit(), "inch_Vert");
    c.setUnitIndex(1);
    EXPECT_EQ(c.widthText(), "215.9");
    EXPECT_EQ(c.rulerVerticalUnit(), "millimeter_Vert");
    // The paper pop-up decides the rectangle; the stored one comes back for 26.
    ASSERT_NE(c.scanSizeIndex(), 3);
    c.setScanSizeIndex(3); // A5
    EXPECT_NEAR(c.scanWidth(), 148 / 25.4, 1e-4);
    c.setScanRectArea_Rect(QRectF(10, 20, 100, 150));
    c.setScanSizeIndex(26);
    EXPECT_EQ(c.scanRect(), QRectF(10, 20, 100, 150));
}

TEST_F(Controller, ADragMakesTheCustomArea)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    QSignalSpy untitled(&c, &VXQD7176_MainScanController::untitledMarking);
    // A click without a drag: the view reports while still locked.
    c.setScanRectDragged(QRectF(5, 5, 50, 50));
    EXPECT_NE(c.scanSizeIndex(), 26);
    EXPECT_EQ(untitled.count(), 0);
    // A drag: unlocked, the rectangle moves, the drag ends.
    c.setUnlockScanRectDragged("YES");
    c.setScanRect(QRectF(20, 30, 120, 160));
    c.setScanRectDragged(QRectF(20, 30, 120, 160));
    c.setUnlockScanRectDragged("NO");
    EXPECT_EQ(c.scanSizeIndex(), 26);
    EXPECT_EQ(c.scanRect(), QRectF(20, 30, 120, 160));
    EXPECT_EQ(untitled.count(), 1);
}

TEST_F(Controller, ZoomToolsStopAtTheirLimits)
{
    VXQD7176_MainScanController& c = Make();
    for (int i = 0; i < 4; ++i)
        c.toomOutAndIn(VXQD7176_MainScanController::kToolZoomIn);
    EXPECT_EQ(c.previewView().scale(), 16);
    EXPECT_FALSE(c.zoomInEnabled());
    EXPECT_TRUE(c.zoomOutEnabled());
    EXPECT_EQ(c.selectedHandle(), 1);
    EXPECT_EQ(c.chosenTool(), VXQD7176_MainScanController::kToolZoomIn);
    for (int i = 0; i < 4; ++i)
        c.toomOutAndIn(VXQD7176_MainScanController::kToolZoomOut);
    EXPECT_EQ(c.previewView().scale(), 1);
    EXPECT_TRUE(c.zoomInEnabled());
    EXPECT_FALSE(c.zoomOutEnabled());
    c.toomOutAndIn(VXQD7176_MainScanController::kToolCut);
    EXPECT_EQ(c.selectedHandle(), 0);
    EXPECT_EQ(c.chosenTool(), VXQD7176_MainScanController::kToolCut);
}

TEST_F(Controller, ClearingThePreviewAsksFirst)
{
    PlugUsbScanner();
    VXQD7176_MainScanController& c = Make();
    const QImage sample = c.previewImage();
    ASSERT_EQ(Preview(c), 0);
    const QImage page = c.previewImage();
    c.toomOutAndIn(VXQD7176_MainScanController::kToolZoomIn);
    m_presenter->answer = 0;
    c.clearPreview();
    EXPECT_EQ(c.previewImage(), page);
    EXPECT_TRUE(c.clearEnabled());
    EXPECT_EQ(c.chosenTool(), VXQD7176_MainScanController::kToolCut);
    m_presenter->answer = 1;
    c.clearPreview();
    EXPECT_EQ(c.previewImage(), sample);
    EXPECT_FALSE(c.clearEnabled());
    const auto shown = m_presenter->Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].type, 3);
    EXPECT_EQ(shown[0].message, m_english.texts().clearPreviewPrompt().toStdString());
}

TEST_F(Controller, FoldAndTabs)
{
    VXQD7176_MainScanController& c = Make();
    EXPECT_EQ(c.windowHeight(), 762);
    c.foldExpand();
    EXPECT_EQ(c.windowHeight(), 720);
    c.foldExpand();
    EXPECT_EQ(c.windowHeight(), 762);
    c.imageAdjust();
    EXPECT_EQ(c.currentTab(), 2);
    c.advanceSetting();
    EXPECT_EQ(c.currentTab(), 1);
    c.baseSetting();
    EXPECT_EQ(c.currentTab(), 0);
}

// ---- the adjustment panels ----

TEST_F(Controller, BrightnessChannelsCommitBeforeTheySwitch)
{
    VXQD7176_MainScanController& c = Make();
    AdjustmentPanels& p = c.panels();
    QSignalSpy posted(&p, &AdjustmentPanels::bnrHistogramChanged);
    QSignalSpy images(&c, &VXQD7176_MainScanController::previewImageChanged);
    // A channel change without a value change posts nothing.
    p.setChannelBrightness(1);
    p.setChannelBrightness(2);
    p.setChannelBrightness(0);
    EXPECT_EQ(posted.count(), 0);
    EXPECT_EQ(images.count(), 0);
    // Brightness 10 on red, then green: red is committed first.
    p.setChannelBrightness(1);
    p.setBrightness(10);
    p.setChannelBrightness(2);
    EXPECT_EQ(m_settings.brightness().red, 10);
    EXPECT_EQ(posted.count(), 1);
    EXPECT_EQ(images.count(), 1); // the preview reprocessed once
    EXPECT_EQ(p.brightness(), 0); // green's pair shown
    EXPECT_EQ(p.brightnessViewChannel(), 2);
    // The same value again posts nothing.
    p.changeBrightnessContrast();
    EXPECT_EQ(posted.count(), 1);
    p.reset();
    EXPECT_EQ(m_settings.brightness().red, 0);
    EXPECT_EQ(posted.count(), 2);
}

TEST_F(Controller, GammaPanelAndCommaLanguages)
{
    VXQD7176_MainScanController& c = Make();
    AdjustmentPanels& p = c.panels();
    p.showGamma();
    EXPECT_EQ(p.gammaMax_Str(), "9.9");
    EXPECT_TRUE(p.gammaEnable()); // colour
    EXPECT_FALSE(p.thresholdEnable());
    QSignalSpy posted(&p, &AdjustmentPanels::bnrHistogramChanged);
    p.setGamma(1.8);
    p.gammaEdited();
    EXPECT_DOUBLE_EQ(m_settings.gamma(), 1.8);
    p.halfToneClick(true);
    EXPECT_EQ(m_settings.isHalfTone(), 1);
    EXPECT_FALSE(p.thresholdEnable());
    EXPECT_EQ(posted.count(), 2);

    for (const char* comma : {"fr", "it", "nb", "sv", "de", "tr", "pl"})
        EXPECT_EQ(AdjustmentPanels::decimalPointFormatter(comma, "0", "9.9").second, "9,9")
            << comma;
    for (const char* point : {"fr-CA", "en", "de-DE", "ar"})
        EXPECT_EQ(AdjustmentPanels::decimalPointFormatter(point, "0", "9.9").second, "9.9")
            << point;
}

TEST_F(Controller, GrayModeOffersOneChannel)
{
    VXQD7176_MainScanController& c = Make();
    c.setColorModeIndex(1);
    AdjustmentPanels& p = c.panels();
    p.showBrightness();
    EXPECT_EQ(p.channelsBrightness(), QStringList{"RGB"});
    p.showTone();
    EXPECT_EQ(p.channelsTone(), QStringList{"RGB"});
    c.setColorModeIndex(2);
    p.showHistogram();
    EXPECT_EQ(p.channelsHistogram().size(), 4);
}

TEST_F(Controller, ToneCurvesPerChannel)
{
    VXQD7176_MainScanController& c = Make();
    AdjustmentPanels& p = c.panels();
    p.showTone();
    QSignalSpy posted(&p, &AdjustmentPanels::bnrHistogramChanged);
    p.setChannelTone(3);
    p.channelChangeToneCurve();
    EXPECT_EQ(posted.count(), 0);
    p.setToneCurve(kToneNegative);
    p.toneCurveChange();
    EXPECT_EQ(m_settings.toneCurve().blue, kToneNegative);
    EXPECT_EQ(m_settings.toneCurve().gray, 0);
    EXPECT_DOUBLE_EQ(p.toneCurves()[3].points[0].y, 0.65 * 256);
    EXPECT_EQ(posted.count(), 1);
    p.setChannelTone(1);
    p.channelChangeToneCurve();
    EXPECT_EQ(p.toneCurve(), kToneNone);
    p.resetSettingToneCurve();
    EXPECT_EQ(m_settings.toneCurve().blue, 0);
    EXPECT_EQ(p.channelTone(), 0);
}

TEST_F(Controller, HistogramOfThePreview)
{
    VXQD7176_MainScanController& c = Make();
    AdjustmentPanels& p = c.panels();
    p.setHistogramViewHeight(100);
    p.showHistogram();
    // The sample picture, 425 x 585 pixels, mostly white.
    EXPECT_EQ(p.histPixelCountText(), QString::number(425 * 585));
    const auto& gray = p.histogramBars()[0];
    EXPECT_EQ(gray[255], 100);
    EXPECT_GT(p.histAvgText().toDouble(), 200);
    p.setChannelHistogram(3);
    p.refreshController();
    EXPECT_EQ(p.histogramViewChannel(), 3);
}

TEST_F(Controller, WholeTabReset)
{
    VXQD7176_MainScanController& c = Make();
    AdjustmentPanels& p = c.panels();
    m_settings.setGamma(2.2);
    m_settings.setToneCurve({1, 2, 3, 4});
    m_settings.setBrightness({5, 5, 5, 5});
    QSignalSpy posted(&p, &AdjustmentPanels::bnrHistogramChanged);
    p.resetImageAdjust();
    EXPECT_DOUBLE_EQ(m_settings.gamma(), 1.0); // the device default 10 / 10
    EXPECT_EQ(m_settings.threshold(), 127);
    EXPECT_EQ(m_settings.toneCurve().green, 0);
    EXPECT_EQ(m_settings.brightness().gray, 0);
    EXPECT_EQ(posted.count(), 1);
}

} // namespace
} // namespace vx::twain
