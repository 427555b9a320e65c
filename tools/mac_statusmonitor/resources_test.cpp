// The series' resources as the package installs them (the product
// configuration and resources/QD7176 under ProductModules): for every status
// the resource set names, a status of a KS785N brings the status window
// with the table's title and help, the printer's picture and a running
// animation inside its frame, in English and in Chinese; the paper checks
// put the paper's name into their help; the disconnected message has its
// animation; the ignore levels and the combination table load.
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_statusmonitor/monitorprogram.h"
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"
#include "tools/mac_statusmonitor/stringstable.h"

#include <QApplication>
#include <QMovie>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace vx::statusmonitor::test {
namespace {

namespace fs = std::filesystem;

// The expected texts are read from the source tree, while the program under test reads the copy
// that SetUp() installs.
const fs::path kResources = fs::path(VX_TEST_SOURCE_DIR) / "tools/mac_statusmonitor/resources";
const fs::path kProductCfg = fs::path(VX_TEST_SOURCE_DIR) / "package/product.cfg";

// The ids the shipped text table gives a title (combinations included).
std::vector<std::string> ShippedIds()
{
    // "0x30103011_title" yields "0x30103011". A key that is nothing but the suffix is skipped, as
    // it would give an empty id. An unreadable table gives an empty list, which the caller's
    // minimum count catches.
    const auto table =
        LoadStrings((kResources / "QD7176/Strings/en.lproj/VarnixLocalizable.strings").string());
    std::vector<std::string> ids;
    if (!table)
        return ids;
    for (const auto& [key, value] : *table)
        if (key.size() > 6 && key.compare(key.size() - 6, 6, "_title") == 0)
            ids.push_back(key.substr(0, key.size() - 6));
    return ids;
}

// Runs each test once per language, the parameter being the name of an lproj folder without its
// ending. A whole MonitorProgram works on a temporary installation, and the tests feed records to
// a watcher and look at the real window.
class ShippedResources : public ::testing::TestWithParam<std::string>
{
protected:
    void SetUp() override
    {
        foundation::testing::UiApp();
        // The process id keeps test processes running at the same time apart. Within one process
        // the folder is reused, so TearDown() has to remove it: copying onto files that are still
        // there would throw.
        root = fs::temp_directory_path() / ("monitor-res-" + std::to_string(::getpid()));
        modules = root / "usr/lib/varnix/ProductModules";
        fs::create_directories(modules / "Apps/printmonitor.app");
        fs::copy_file(kProductCfg, modules / "product.cfg");
        fs::copy(kResources / "QD7176", modules / "QD7176", fs::copy_options::recursive);
        fs::copy_file(INFOMODULE_SO_PATH, modules / "libinfomodule.so");

        MonitorConfig c;
        c.appInfo.bundleIdentifier = "com.varnix.printmonitor.QD7176";
        c.appInfo.bundlePath = (modules / "Apps/printmonitor.app").string();
        c.libraryRoot = (root / "usr/lib/varnix").string();
        // Puts the simulated bus in place before the server is built, so no real USB device is
        // touched.
        c.tuneServer = [this](roziz::ServerConfig& sc) { sc.bus = &bus; };
        c.bonjour = false;
        program = std::make_unique<MonitorProgram>(c);
        const std::string lang = GetParam();
        program->app().setLanguageInputs([lang] {
            return LanguageInputs{{"en.lproj", "zh-Hans.lproj", "zh-Hant.lproj"}, {lang}, lang};
        });
    }
    void TearDown() override
    {
        // The program goes first because its server points to the bus and it works on the files
        // under root. The error code keeps a folder that cannot be removed from throwing.
        program.reset();
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // The watcher is never started, so no poll interferes; Show() hands it records directly.
    std::shared_ptr<VXPrinter> Watcher()
    {
        QueueEntry e;
        e.name = "KS785N";
        e.makeAndModel = "Varnix KS785N Series";
        e.info = "Office printer";
        e.deviceUri = "usb://Varnix/KS785N%20Series?serial=SIM0000001";
        return VXPrinter::initWithPrinterInfo(e, program->watcherDeps());
    }
    // The window after the watcher evaluated a record with these items.
    VXShowView* Show(VXPrinter& watcher, std::vector<printersim::StatusItem> items)
    {
        // The 40 is the toner level that the black bar is later expected to show. The record takes
        // the module's way into JSON, so the watcher gets its input in the form a poll would
        // bring.
        printersim::DynamicState s{3, 40, 0, 0, 0, std::move(items), "", ""};
        watcher.handleJSONData(ModuleJson(program->server(), s), true);
        // Lets work that is waiting in the event loop reach the window before it is inspected. The
        // number of rounds is fixed, so an animation that keeps posting events cannot hold the
        // test up.
        for (int i = 0; i < 20; ++i)
            QApplication::processEvents();
        return program->window().contentView();
    }
    StringsTable Table() const
    {
        const std::string lang = GetParam();
        return *LoadStrings(
            (kResources / ("QD7176/Strings/" + lang + ".lproj/VarnixLocalizable.strings"))
                .string());
    }

    fs::path root, modules;
    usb::SimBus bus;
    std::unique_ptr<MonitorProgram> program;
};

// The names are spelled out because a test name may hold only letters, digits and underscores,
// which rules out "zh-Hans".
INSTANTIATE_TEST_SUITE_P(Languages, ShippedResources, ::testing::Values("en", "zh-Hans"),
                         [](const auto& info) {
                             return info.param == "en" ? std::string("English")
                                                       : std::string("Chinese");
                         });

TEST_P(ShippedResources, EveryStatusShowsItsTextsPictureAndAnimation)
{
    const std::vector<std::string> ids = ShippedIds();
    // Without a minimum, a missing or nearly empty table would let the loop below pass with little
    // or nothing checked.
    ASSERT_GE(ids.size(), 15u);
    const StringsTable table = Table();
    for (const char* must : {"0x30201001", "0x30202001", "0x30203001", "0x3010300C", "0x30103011"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), must), ids.end()) << must;
    auto watcher = Watcher();
    ASSERT_TRUE(watcher) << "the installed product data serves the model";
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        if (id == "0x30299001")
            continue; // a combination only: shown for two items at once, below
        // Each id starts from a clean cache, so what the previous one left behind cannot decide
        // what is shown.
        watcher->cleanUpCache();
        // Base 16 accepts the "0x" in front, so the table's key becomes the number the printer
        // would report. An id that is not hexadecimal would throw and fail the test.
        VXShowView* view = Show(*watcher, {{std::uint32_t(std::stoul(id, nullptr, 16)), 0}});
        ASSERT_TRUE(program->window().isVisible());
        EXPECT_EQ(view->titleLabel()->text().toStdString(), table.at(id + "_title"));
        EXPECT_FALSE(view->helpTextView()->toPlainText().isEmpty());
        ASSERT_TRUE(view->movie()) << "an animation for every status";
        EXPECT_TRUE(view->movie()->isValid());
        EXPECT_EQ(view->movie()->state(), QMovie::Running);
        EXPECT_TRUE(view->animationFrame()->isVisibleTo(view));
        EXPECT_FALSE(view->printerImageView()->pixmap().isNull()) << "the printer's picture";
    }
    // The window as the user sees it, with the frame's border around the
    // animation (a known pixel of it) and the black toner bar.
    watcher->cleanUpCache();
    VXShowView* view = Show(*watcher, {{0x30201001, 0}});
    const QImage shot = program->window().grab().toImage();
    // One pixel in from the frame's left edge and 20 down, which lies on the border and not on the
    // moving picture. It is converted to window coordinates because the picture was taken of the
    // whole window.
    const QPoint frame = view->animationFrame()->mapTo(&program->window(), QPoint(1, 20));
    EXPECT_EQ(shot.pixelColor(frame), QColor(0xFF, 0xE1, 0xE4));
    EXPECT_TRUE(view->progressView(1)->isVisible());
    EXPECT_EQ(view->progressView(1)->progress(), 40u);
    EXPECT_TRUE(foundation::testing::SaveScreenshot(
        &program->window(),
        QStringLiteral("printmonitor_%1_paper_out").arg(QString::fromStdString(GetParam()))));
}

TEST_P(ShippedResources, PaperChecksNameThePaperAndCombinationsCombine)
{
    auto watcher = Watcher();
    ASSERT_TRUE(watcher);
    const StringsTable table = Table();
    // The item's second number picks the paper: 0x00 leads to "paper_list_0x00", whose text
    // replaces %Text% in the help.
    VXShowView* view = Show(*watcher, {{0x30102029, 0x00}});
    EXPECT_TRUE(view->helpTextView()->toPlainText().contains(
        QString::fromStdString(table.at("paper_list_0x00"))))
        << view->helpTextView()->toPlainText().toStdString();
    EXPECT_FALSE(view->helpTextView()->toPlainText().contains("%Text%"));
    // Jam inside with the front cover open: the combined message.
    watcher->cleanUpCache();
    // Neither item's own title may appear: the pair is replaced by 0x30299001, the id the test
    // above leaves out because no single item stands for it.
    view = Show(*watcher, {{0x30202002, 0}, {0x30203001, 0}});
    EXPECT_EQ(view->titleLabel()->text().toStdString(), table.at("0x30299001_title"));
    EXPECT_TRUE(view->movie() && view->movie()->isValid());
}

TEST_P(ShippedResources, IgnoreLevelsAndTheDisconnectedAnimation)
{
    auto watcher = Watcher();
    ASSERT_TRUE(watcher);
    VXApp& app = program->app();
    // The level is set first and the list is then rebuilt from it; the same two steps lead back to
    // level 0.
    app.setPureMode(1);
    app.updateIgnore_statusArray();
    EXPECT_EQ(*app.ignore_status(), (IgnoreList{"0x3010300C", "0x30204001"}));
    app.setPureMode(0);
    app.updateIgnore_statusArray();
    // The list at this level may hold empty entries, so each entry is checked and not the length.
    for (const std::string& id : *app.ignore_status())
        EXPECT_TRUE(id.empty()) << "the default level hides nothing: " << id;
    ASSERT_TRUE(app.special_status());
    EXPECT_EQ(app.special_status()->size(), 1u);
    // The table maps a key to a bare file name, which is looked up in the series' Gif folder.
    const auto gifs = LoadStrings((kResources / "QD7176/GifData.strings").string());
    ASSERT_TRUE(gifs);
    EXPECT_TRUE(fs::exists(kResources / "QD7176/Resources/Gif" / gifs->at("Power_Off_gif")));
    // Every animation the table names exists.
    for (const auto& [key, file] : *gifs)
        EXPECT_TRUE(fs::exists(kResources / "QD7176/Resources/Gif" / file)) << key;
}

// Sets the model on the window's view directly, without a program or watcher, and does so twice to
// show that the frame both disappears and returns.
TEST(StatusWindow, NoAnimationNoEmptyFrame)
{
    foundation::testing::UiApp();
    ShowViewEnv env;
    VXStatusWindow window(env);
    VXShowView* view = window.contentView();
    VXMessageModel m;
    m.printerName = "Office";
    m.black = 50;
    m.errorTitle = "A status without an animation";
    m.errorAnimatesPath = "/no/such/file";
    view->setModel(m);
    // Asks whether the frame would be visible within the view. The window is never shown here, so
    // isVisible() would be false in both cases.
    EXPECT_FALSE(view->animationFrame()->isVisibleTo(view)) << "no empty frame";
    m.errorAnimatesPath = (kResources / "QD7176/Resources/Gif/paper_out.gif").string();
    view->setModel(m);
    EXPECT_TRUE(view->animationFrame()->isVisibleTo(view));
}

} // namespace
} // namespace vx::statusmonitor::test
