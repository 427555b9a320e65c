// The scan window end to end, as a TWAIN application and its user meet it:
// the test process is the host (twainhost's Session over the source manager
// libvxtwaindsm.so) with an offscreen display, the data source is the test
// build of the bundle, and the scanner is the simulated one on the
// simulated USB bus. The host enables the source with its window; the test
// presses Preview, drags the scan rectangle, presses Scan and receives the
// pages while waiting in the source manager's main loop, through which the
// window runs. A Cancel in the progress window ends a feeder job with the
// pages done so far.
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/twain/testbundle.h"
#include "platform/paths/paths.h"
#include "platform/twain/dsm.h"
#include "platform/twain/plist.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"
#include "tests/twainhost/session.h"
#include "tools/foundation/Common/uitest_util.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QLabel>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

using vx::foundation::testing::PixelOf;
using vx::foundation::testing::SaveScreenshot;
using vx::foundation::testing::UiApp;

constexpr char kName[] = "Varnix KS875 Series TWAIN";
constexpr std::uint16_t kModelPid = 0x6301; // "KS785ADN Series", an A3 device
constexpr int kWaitMs = 60000;

// The test's root for the bundle (read once per process): the temporary,
// home and page folders lie in it.
class Root : public ::testing::Environment
{
public:
    void SetUp() override
    {
        char pattern[] = "/tmp/vxscanwindowe2e.XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root = pattern;
        ::setenv("VX_ROOT", root.c_str(), 1);
        vx::paths::SetRoot(root);
        pages = root + "/pages";
        ASSERT_TRUE(vx::paths::MakeDirs(pages));
        ASSERT_TRUE(vx::paths::MakeDirs(root + "/usertmp"));
        ::setenv("TMPDIR", (root + "/usertmp").c_str(), 1);
        ::setenv("VX_TWAIN_SOURCES", VX_TWAINDS_TEST_SOURCES, 1);
        ::setenv("LANGUAGE", "en", 1);
        UiApp(); // offscreen: the data source uses the host's application
    }
    void TearDown() override { std::system(("rm -rf '" + root + "'").c_str()); }
    std::string root, pages;
};
Root* const g_root = static_cast<Root*>(::testing::AddGlobalTestEnvironment(new Root));

template <typename Fn> Fn BundleFunction(const char* name)
{
    const std::string library =
        std::string(VX_TWAINDS_TEST_BUNDLE) + "/Contents/MacOS/twainds_testbundle";
    void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_NOLOAD);
    return handle ? reinterpret_cast<Fn>(::dlsym(handle, name)) : nullptr;
}

struct Warnings
{
    std::mutex mutex;
    std::vector<std::string> shown;
    static int Record(void* user, int, const char*, const char* message)
    {
        auto* self = static_cast<Warnings*>(user);
        std::lock_guard<std::mutex> lock(self->mutex);
        self->shown.emplace_back(message);
        return 1;
    }
};

// A visible top-level window of the data source by its object name.
QWidget* TopLevel(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

bool RunUntil(const std::function<bool()>& done, int timeoutMs = kWaitMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

class ScanWindowEndToEnd : public ::testing::Test
{
protected:
    void TearDown() override
    {
        m_usb.reset();
        vx::usb::InstallBus(nullptr);
    }

    // The simulated scanner on USB, the source open and pointed at it, and
    // enabled with its window; the window.
    QWidget* OpenWindow(twainhost::Session& session, scansim::Config config)
    {
        std::uint8_t port = 5;
        m_usb = std::make_unique<usbscantest::UsbScanner>(
            m_bus, vx::usb::MakeLocationId(1, &port, 1), std::move(config), "SIM0003", kModelPid);
        vx::usb::InstallBus(&m_bus);
        EXPECT_TRUE(session.OpenDsm()) << session.error();
        EXPECT_TRUE(session.OpenSource(kName)) << session.error();
        const auto setup = BundleFunction<VXTwaindsTest_SetupFn>("VXTwaindsTest_Setup");
        EXPECT_NE(setup, nullptr);
        if (!setup)
            return nullptr;
        VXTwaindsTestSetup s{};
        s.bus = &m_bus;
        s.clock = &m_clock;
        s.pageParent = g_root->pages.c_str();
        s.warning = &Warnings::Record;
        s.warningUser = &m_warnings;
        s.cancelAtPage = -1; // the data source's own progress window
        setup(&s);
        EXPECT_EQ(session.Enable(true), TWRC_SUCCESS) << session.error();
        QWidget* window = TopLevel("VXQD7176_MainScanController");
        EXPECT_NE(window, nullptr);
        return window;
    }

    template <class T> static T* Child(QWidget* window, const char* name)
    {
        T* child = window->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(child, nullptr) << name;
        return child;
    }

    static void Click(QWidget* window, const char* name)
    {
        QTest::mouseClick(Child<QAbstractButton>(window, name), Qt::LeftButton);
        QApplication::processEvents();
    }

    // Every page of the job: the notifications while the host waits in the
    // source manager's loop, each page taken by memory transfers.
    std::vector<twainhost::Page> TakePages(twainhost::Session& session)
    {
        std::vector<twainhost::Page> pages;
        const auto message = session.WaitForMessage(kWaitMs);
        EXPECT_TRUE(message.has_value()) << "no notification";
        if (!message)
            return pages;
        EXPECT_EQ(*message, MSG_XFERREADY);
        TW_UINT16 count = 0;
        EXPECT_EQ(session.PendingXfers(&count), TWRC_SUCCESS) << session.error();
        while (count > 0) {
            twainhost::Page page;
            EXPECT_EQ(session.TransferPage(65536, false, &page), TWRC_XFERDONE) << session.error();
            pages.push_back(page);
            EXPECT_EQ(session.EndXfer(&count), TWRC_SUCCESS) << session.error();
        }
        return pages;
    }

    a3enginetest::FakeClock m_clock{1'000'000'000ull};
    vx::usb::SimBus m_bus;
    std::unique_ptr<usbscantest::UsbScanner> m_usb;
    Warnings m_warnings;
};

TEST_F(ScanWindowEndToEnd, PreviewMoveTheRectangleAndScan)
{
    twainhost::Session session;
    QWidget* window = OpenWindow(session, {});
    ASSERT_NE(window, nullptr);
    auto* scroll = Child<QScrollArea>(window, "previewScrollView");
    QWidget* preview = scroll->widget();
    ASSERT_NE(preview, nullptr);
    const QSizeF area = preview->size(); // the A3 scan area at magnification 1

    // Preview: the flatbed's page arrives and clearing it becomes possible.
    auto* clear = Child<QWidget>(window, "clearButton");
    EXPECT_FALSE(clear->isEnabled());
    Click(window, "previewButton");
    ASSERT_TRUE(RunUntil([&] {
        return clear->isEnabled() && Child<QWidget>(window, "previewButton")->isEnabled();
    }));
    const QImage page = preview->property("previewImage").value<QImage>();
    EXPECT_GT(page.width(), 1700); // 11.69 inches at 150 dpi
    EXPECT_GT(page.height(), 2500);
    EXPECT_TRUE(SaveScreenshot(window, "scanwindow-e2e-preview"));

    // A smaller paper, then its rectangle dragged by the mouse.
    auto* size = Child<QComboBox>(window, "scanAreaButton");
    size->setCurrentIndex(3); // A5
    emit size->activated(3);
    const QRectF before = preview->property("scanRect").toRectF();
    const QPoint from = before.center().toPoint();
    const QPoint to = from + QPoint(40, 60);
    QTest::mousePress(preview, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseMove(preview, from + (to - from) * i / 8);
    QTest::mouseRelease(preview, Qt::LeftButton, {}, to);
    QApplication::processEvents();
    const QRectF rect = preview->property("scanRect").toRectF();
    EXPECT_NEAR(rect.x(), before.x() + 40, 1);
    EXPECT_NEAR(rect.y(), before.y() + 60, 1);
    EXPECT_EQ(size->currentIndex(), 26); // the custom area

    // Scan: one page of the rectangle's size at 300 dpi, to the host.
    Click(window, "button_scan");
    EXPECT_FALSE(Child<QWidget>(window, "button_scan")->isEnabled());
    const std::vector<twainhost::Page> pages = TakePages(session);
    ASSERT_EQ(pages.size(), 1u);
    const double xScale = area.width() / 11.69, yScale = area.height() / 17;
    const int wide = int(std::lround(rect.width() / xScale * 300));  // A5: 1748
    const int tall = int(std::lround(rect.height() / yScale * 300)); // A5: 2480
    const TW_IMAGEINFO& info = pages[0].info;
    // The A3 device scans a page laid across its glass: the data source
    // hands it over turned, its width the rectangle's height.
    EXPECT_NEAR(info.ImageWidth, tall, 4) << info.ImageWidth << "x" << info.ImageLength;
    EXPECT_NEAR(info.ImageLength, wide, 4) << info.ImageWidth << "x" << info.ImageLength;
    EXPECT_EQ(info.BitsPerPixel, 24);
    ASSERT_TRUE(RunUntil([&] { return Child<QWidget>(window, "button_scan")->isEnabled(); }));
    EXPECT_TRUE(m_warnings.shown.empty());

    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_EQ(TopLevel("VXQD7176_MainScanController"), nullptr);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

TEST_F(ScanWindowEndToEnd, CancelInTheProgressWindowKeepsThePagesDone)
{
    scansim::Config config;
    config.feederSheets = 4;
    config.packetDelayMs = 3;
    twainhost::Session session;
    QWidget* window = OpenWindow(session, config);
    ASSERT_NE(window, nullptr);
    auto* source = Child<QComboBox>(window, "scanSrcPopUpButton");
    source->setCurrentIndex(1); // the feeder
    emit source->activated(1);
    EXPECT_FALSE(Child<QWidget>(window, "previewButton")->isEnabled());

    // The user presses Cancel as the second page begins.
    bool pressed = false;
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* progress = TopLevel("VXQD7176_ScanProgressController");
        if (!progress || pressed)
            return;
        auto* pageLine = progress->findChild<QLabel*>("pageNumTextField");
        if (pageLine && pageLine->text().endsWith(QLatin1String(" 2"))) {
            pressed = true;
            QTest::mouseClick(progress->findChild<QAbstractButton*>("cancelButton"),
                              Qt::LeftButton);
        }
    });
    watch.start();
    Click(window, "button_scan");
    const std::vector<twainhost::Page> pages = TakePages(session);
    watch.stop();
    EXPECT_TRUE(pressed);
    EXPECT_GE(pages.size(), 1u);
    EXPECT_LT(pages.size(), 4u);
    ASSERT_TRUE(RunUntil([&] { return Child<QWidget>(window, "button_scan")->isEnabled(); }));
    EXPECT_TRUE(m_warnings.shown.empty()); // the user's own cancel says nothing

    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

// Clicks a button of the dialog of that name as soon as it is shown.
class AnswerDialog
{
public:
    AnswerDialog(const char* dialog, const char* button) : m_dialog(dialog), m_button(button)
    {
        m_watch.setInterval(2);
        QObject::connect(&m_watch, &QTimer::timeout, [this] {
            QWidget* d = TopLevel(m_dialog);
            if (!d)
                return;
            ++m_answered;
            QTest::mouseClick(d->findChild<QAbstractButton*>(m_button), Qt::LeftButton);
        });
        m_watch.start();
    }
    int answered() const { return m_answered; }

private:
    const char* m_dialog;
    const char* m_button;
    QTimer m_watch;
    int m_answered = 0;
};

TEST_F(ScanWindowEndToEnd, IDCardScanHandsTheHostOneCombinedPage)
{
    twainhost::Session session;
    QWidget* window = OpenWindow(session, {});
    ASSERT_NE(window, nullptr);
    // The ID-card tab (its button is hidden in the data source's window).
    Child<QAbstractButton>(window, "button_cardScan")->click();
    EXPECT_EQ(Child<QStackedWidget>(window, "tabviewScan")->currentIndex(), 1);
    EXPECT_TRUE(SaveScreenshot(window, "scanwindow-e2e-idcard"));
    // The line above the buttons; layout 0 is chosen when the window is built.
    QWidget* line = Child<QWidget>(window, "box_line");
    EXPECT_EQ(PixelOf(window, line, {line->width() / 2, 1}).rgb() & 0xFFFFFF, 0x5988FFu);
    EXPECT_TRUE(Child<QRadioButton>(window, "radio_0")->isChecked());
    Child<QRadioButton>(window, "radio_0")->click();

    std::vector<twainhost::Page> pages;
    {
        AnswerDialog turnOver("VXQD7176_IDCardTurnOver", "okButton");
        Click(window, "button_IDCardScan");
        pages = TakePages(session);
        EXPECT_EQ(turnOver.answered(), 1);
    }
    // After the last page the source asks the host to close it.
    const auto closeRequest = session.WaitForMessage(kWaitMs);
    EXPECT_EQ(closeRequest, std::optional<TW_UINT16>(MSG_CLOSEDSREQ));
    ASSERT_EQ(pages.size(), 1u);
    const TW_IMAGEINFO& info = pages[0].info;
    EXPECT_EQ(info.BitsPerPixel, 24);
    EXPECT_EQ(info.PixelType, TWPT_RGB);
    EXPECT_NEAR(info.ImageWidth, 2484, 32);  // 8.28 inches at 300 dpi
    EXPECT_NEAR(info.ImageLength, 3508, 32); // 11.69 inches
    // Layout 0: the front in the top half, the back (the same simulated
    // card) from row H/2, white between and after.
    const std::size_t row = pages[0].bytesPerRow;
    const std::vector<std::uint8_t>& rows = pages[0].rows;
    ASSERT_EQ(rows.size(), row * std::size_t(info.ImageLength));
    const std::size_t back = row * std::size_t(info.ImageLength / 2);
    const std::size_t card = row * 1700; // well inside the card's 1,752 rows
    EXPECT_TRUE(std::equal(rows.begin(), rows.begin() + long(card), rows.begin() + long(back)));
    EXPECT_NE(rows[row * 200 + 300], 0xFF); // the card, not white
    EXPECT_EQ(rows[back - 1], 0xFF);
    ASSERT_TRUE(RunUntil([&] { return Child<QWidget>(window, "button_IDCardScan")->isEnabled(); }));
    EXPECT_TRUE(m_warnings.shown.empty());

    // Cancel at the question: nothing reaches the host.
    AnswerDialog cancel("VXQD7176_IDCardTurnOver", "cancelButton");
    Click(window, "button_IDCardScan");
    ASSERT_TRUE(RunUntil([&] {
        return cancel.answered() > 0 && Child<QWidget>(window, "button_IDCardScan")->isEnabled();
    }));
    const auto after = session.WaitForMessage(200);
    EXPECT_FALSE(after.has_value()) << *after;

    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

std::string SettingsFile()
{
    return vx::paths::PreferencesDir() + "/com.varnix.twain.qd7176.plist";
}

TEST_F(ScanWindowEndToEnd, AQuickSettingSavedInOneSessionStartsTheNext)
{
    twainhost::Session session;
    QWidget* window = OpenWindow(session, {});
    ASSERT_NE(window, nullptr);
    auto* mode = Child<QComboBox>(window, "colorModePopUpButton");
    mode->setCurrentIndex(1); // gray
    emit mode->activated(1);
    auto* box = Child<QComboBox>(window, "quickSettingComboBox");
    box->lineEdit()->clear();
    QTest::keyClicks(box->lineEdit(), "Office");
    Click(window, "saveAndDeleteButton");
    EXPECT_EQ(box->findText("Office"), box->count() - 1);
    EXPECT_TRUE(SaveScreenshot(window, "scanwindow-e2e-quicksetting"));
    // The host closes the window: "Office" is the current entry.
    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    {
        vx::twain::PlistPtr file = vx::twain::ReadPlistFile(SettingsFile());
        ASSERT_TRUE(file);
        plist_t root = static_cast<plist_t>(file.get());
        EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(root, "CurrentChoose")),
                  "Office");
        // Another program (or the user) edits the entry: 200 dpi.
        plist_t set =
            vx::twain::PlistDictItem(vx::twain::PlistDictItem(root, "Office"), "SourceSet");
        ASSERT_NE(set, nullptr);
        EXPECT_EQ(vx::twain::PlistString(vx::twain::PlistDictItem(set, "ColorMode")), "1");
        plist_dict_set_item(set, "Resolution", plist_new_string("3"));
        ASSERT_TRUE(vx::twain::WritePlistFile(SettingsFile(), root));
    }

    // The next session starts with the entry from the file.
    ASSERT_EQ(session.Enable(true), TWRC_SUCCESS) << session.error();
    window = TopLevel("VXQD7176_MainScanController");
    ASSERT_NE(window, nullptr);
    box = Child<QComboBox>(window, "quickSettingComboBox");
    EXPECT_EQ(box->currentText(), "Office");
    EXPECT_EQ(Child<QComboBox>(window, "colorModePopUpButton")->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>(window, "dpiButton")->currentIndex(), 3);
    Click(window, "button_scan");
    const std::vector<twainhost::Page> pages = TakePages(session);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].info.BitsPerPixel, 8);
    EXPECT_EQ(pages[0].info.XResolution.Whole, 200);

    // The factory settings from the box: colour again.
    ASSERT_TRUE(RunUntil([&] { return Child<QWidget>(window, "button_scan")->isEnabled(); }));
    box->setCurrentIndex(0);
    emit box->activated(0);
    EXPECT_EQ(Child<QComboBox>(window, "colorModePopUpButton")->currentIndex(), 2);
    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

TEST_F(ScanWindowEndToEnd, TheUsersCloseAsksTheHostToCloseTheSource)
{
    twainhost::Session session;
    QWidget* window = OpenWindow(session, {});
    ASSERT_NE(window, nullptr);
    window->close();
    const auto message = session.WaitForMessage(kWaitMs);
    ASSERT_TRUE(message.has_value());
    EXPECT_EQ(*message, MSG_CLOSEDSREQ);
    EXPECT_EQ(session.Disable(), TWRC_SUCCESS);
    EXPECT_TRUE(session.CloseSource());
    EXPECT_TRUE(session.CloseDsm());
}

} // namespace
