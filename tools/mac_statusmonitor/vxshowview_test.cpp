// The status window offscreen: message, picture and animation, toner slots,
// buy button, right-to-left languages, show and close through the model;
// screenshots under <build>/screenshots/.
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_statusmonitor/monitorprogram.h"
#include "tools/mac_statusmonitor/vxshowview.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vx::statusmonitor {
namespace {

namespace fs = std::filesystem;
using foundation::testing::SaveScreenshot;
using foundation::testing::UiApp;

// A 1×1 GIF (one red pixel).
const unsigned char kGif[] = {0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80,
                              0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x21, 0xf9, 0x04,
                              0x00, 0x0a, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00, 0x00, 0x01,
                              0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// Builds the window around a real VXApp and SharedLanguage, but swaps the desktop and the log for
// two vectors the tests can read. Make creates the window, Message supplies a message whose files
// SetUp wrote, and each test then drives the view on the main thread.
class ShowView : public ::testing::Test
{
protected:
    // UiApp comes first because Qt allows no widget before the application object exists. The
    // folder name carries the process id, so test programs running at once do not share files, and
    // TearDown empties it for the next test.
    void SetUp() override
    {
        UiApp();
        dir = fs::temp_directory_path() / ("showview-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        QImage printer(200, 160, QImage::Format_RGB32);
        printer.fill(QColor(0xF4, 0xF4, 0xF4));
        QPainter p(&printer);
        // The dark body covers x 30 to 169 and y 50 to 119, so the picture's centre (100, 80) lies
        // inside it. The first test reads that centre pixel back from the window; moving this
        // rectangle off the centre breaks it.
        p.fillRect(30, 50, 140, 70, QColor(0x50, 0x50, 0x58));
        p.fillRect(50, 30, 100, 20, QColor(0xC0, 0xC0, 0xC8));
        // The painter has to finish before the image is saved. The ".png" suffix of the file name
        // selects the format.
        p.end();
        printer.save(QString::fromStdString((dir / "KS785N.png").string()));
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before any view opens the animation.
        std::ofstream((dir / "paper.gif").string(), std::ios::binary)
            .write(reinterpret_cast<const char*>(kGif), sizeof kGif);
    }
    void TearDown() override { fs::remove_all(dir); }

    // Replaces app, while the view keeps a raw pointer to it in its environment. A window from an
    // earlier call must therefore be gone before the next call, as it is when each loop round owns
    // its window. Windows held by a test body also die before the fixture's members.
    std::unique_ptr<VXStatusWindow> Make(const std::string& lang)
    {
        language = lang;
        app = std::make_unique<VXApp>(VXApp::Info{}, LogFn{});
        // The callback reads `language` when it is called, not when it is installed. It offers
        // that one language both as the preferred list and as the last value, so the machine's own
        // settings play no part.
        app->setLanguageInputs([this] {
            return LanguageInputs{shared.ResourceNames(), {language}, language};
        });
        ShowViewEnv env;
        env.app = app.get();
        // The result of Apply is the language the view is told it got; Text then answers from the
        // tables attached to `shared`. Both callbacks refer to the fixture, which outlives the
        // window.
        env.applyLanguage = [this] { return shared.Apply(*app); };
        env.localize = [this](const std::string& k) { return shared.Text(k); };
        // Records the address instead of starting a browser, and reports success.
        env.openUrl = [this](const QUrl& url) {
            opened.push_back(url.toString().toStdString());
            return true;
        };
        // Only errors are kept, so `errors` stays empty through ordinary messages. The line is a
        // string_view and is copied into a string here, because it need not outlive the call.
        env.log = [this](LogLevel level, std::string_view line) {
            if (level == LogLevel::Error)
                errors.emplace_back(line);
        };
        auto w = std::make_unique<VXStatusWindow>(env);
        w->resize(640, 400);
        return w;
    }

    // Both paths leave out the extension on purpose: setModel has to add it, and the first test
    // compares the stored paths with ".png" and ".gif" on the end. Black is the only toner level
    // given.
    VXMessageModel Message()
    {
        VXMessageModel m;
        m.printerName = "Office printer";
        m.printerIconPath = (dir / "KS785N").string(); // without extension: ".png"
        m.buyButtonTitle = "";
        m.buyURL = "https://shop.example.com/toner?model=KS785N&kind=black";
        m.black = 15;
        m.errorTitle = "Out of paper";
        m.errorHelpMessage = "Load paper into the tray, then press OK on the printer.";
        m.errorAnimatesPath = (dir / "paper").string(); // without extension: ".gif"
        return m;
    }

    fs::path dir;
    std::string language = "en";
    SharedLanguage shared{QStringLiteral(":/vx/printmonitor/lang"), nullptr};
    std::unique_ptr<VXApp> app;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
};

TEST_F(ShowView, MessagePictureAnimationAndBuyButton)
{
    auto w = Make("en");
    VXShowView* v = w->contentView();
    v->setModel(Message());
    EXPECT_EQ(v->printerTypeLabel()->text(), "Office printer");
    EXPECT_EQ(v->printerTypeLabel()->toolTip(), "Office printer");
    EXPECT_EQ(v->titleLabel()->text(), "Out of paper");
    EXPECT_EQ(v->helpTextView()->toPlainText(),
              "Load paper into the tray, then press OK on the printer.");
    // The view keeps its own completed copy of the message, so the paths with their extensions are
    // read from model() and not from the message passed in.
    EXPECT_EQ(v->model()->printerIconPath, (dir / "KS785N.png").string());
    EXPECT_EQ(v->model()->errorAnimatesPath, (dir / "paper.gif").string());
    EXPECT_FALSE(v->printerImageView()->pixmap().isNull());
    // An assertion rather than an expectation, since the comparison after it would mean nothing
    // without a movie.
    ASSERT_TRUE(v->movie());
    EXPECT_EQ(v->animatesImageView()->movie(), v->movie());
    EXPECT_EQ(v->buyButton()->text(), "Buy supplies") << "the default title, localised";
    EXPECT_EQ(app->lastLanguage(), "en");

    // A real click covers the button's connection as well as buy(). The address must arrive
    // unchanged, including the "&" between its two query parts.
    QTest::mouseClick(v->buyButton(), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://shop.example.com/toner?model=KS785N&kind=black");
    EXPECT_EQ(v->buyButton()->cursor().shape(), Qt::PointingHandCursor);

    // The pixel checks below need the window laid out and painted, so it is shown first.
    w->show();
    EXPECT_TRUE(SaveScreenshot(w.get(), "printmonitor_message_en"));
    // The animation's frame (0xFFE1E4) and the printer's picture (its dark
    // body, drawn in SetUp) where the screenshot shows them.
    EXPECT_EQ(foundation::testing::PixelOf(w.get(), v->animationFrame(), QPoint(1, 20)),
              QColor(0xFF, 0xE1, 0xE4));
    // The centre is computed from the label's actual size, since the layout decides how large the
    // picture becomes.
    QLabel* picture = v->printerImageView();
    EXPECT_EQ(foundation::testing::PixelOf(w.get(), picture,
                                           QPoint(picture->width() / 2, picture->height() / 2)),
              QColor(0x50, 0x50, 0x58));

    // A missing animation empties the view; missing texts show nothing.
    VXMessageModel bare;
    bare.black = 50;
    bare.errorAnimatesPath = (dir / "none").string();
    // The second message goes to the same view, so this also shows that nothing of the first one
    // survives: the running movie is dropped and both labels are cleared.
    v->setModel(bare);
    EXPECT_FALSE(v->movie());
    EXPECT_EQ(v->titleLabel()->text(), "");
    EXPECT_EQ(v->printerTypeLabel()->text(), "");
    v->workspaceOpenURL("");
    EXPECT_EQ(opened.size(), 1u) << "an empty address opens nothing";
}

// Runs a table of levels through one view without resetting it, so each case also has to undo the
// slots left by the case before. -1 means the colour is absent, while 0 is a present but empty
// toner.
TEST_F(ShowView, TonerSlots)
{
    auto w = Make("en");
    VXShowView* v = w->contentView();
    struct Slot
    {
        bool shown;
        const char* name;
        const char* percent;
        unsigned progress;
    };
    const Slot no{false, "", "", 0};
    const struct
    {
        long c, m, y, k;
        // Index 0 is slot 1, because the view counts its slots from 1 to 4.
        Slot expect[4];
    } cases[] = {
        // Monochrome: black in slot 1, the rest hidden.
        {-1, -1, -1, 10, {{true, "Black", "10%", 10}, no, no, no}},
        // Absent colours move last, the order C M Y K kept.
        {40,
         -1,
         70,
         10,
         {{true, "Cyan", "40%", 40}, {true, "Yellow", "70%", 70}, {true, "Black", "10%", 10}, no}},
        // Above 100: a full bar and "100%".
        {-1, -1, -1, 130, {{true, "Black", "100%", 100}, no, no, no}},
        {0,
         5,
         100,
         1,
         {{true, "Cyan", "0%", 0},
          {true, "Magenta", "5%", 5},
          {true, "Yellow", "100%", 100},
          {true, "Black", "1%", 1}}},
    };
    v->setModel(Message());
    for (const auto& c : cases) {
        v->updateC(c.c, c.m, c.y, c.k);
        for (int s = 1; s <= 4; ++s) {
            const Slot& want = c.expect[s - 1];
            SCOPED_TRACE("slot " + std::to_string(s) + " of C" + std::to_string(c.c) + " K" +
                         std::to_string(c.k));
            EXPECT_EQ(!v->colorLabel(s)->isHidden(), want.shown);
            EXPECT_EQ(!v->progressView(s)->isHidden(), want.shown);
            EXPECT_EQ(!v->percentageLabel(s)->isHidden(), want.shown);
            // A hidden slot may keep old text, so only its visibility matters.
            if (!want.shown)
                continue;
            EXPECT_EQ(v->colorLabel(s)->text(), want.name);
            EXPECT_EQ(v->percentageLabel(s)->text(), want.percent);
            EXPECT_EQ(v->progressView(s)->progress(), want.progress);
        }
    }
    // These colours depend on the last case in the table, where all four toners are present: slot
    // 1 is then cyan and slot 4 black. A new case added at the end must keep that.
    EXPECT_EQ(v->progressView(1)->tintColor(), QColor(0x46, 0xF2, 0xF2));
    EXPECT_EQ(v->progressView(4)->tintColor(), QColor(0, 0, 0));
    EXPECT_EQ(v->progressView(1)->backgroundColor(), QColor(0xEA, 0xEE, 0xF4));

    // All four absent: logged, the slots keep what they showed.
    v->updateC(-1, -1, -1, -1);
    // Slot 4 is still visible from the last case, which shows that the call changed nothing on
    // screen.
    EXPECT_FALSE(v->colorLabel(4)->isHidden());
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("updateC:-1 M:-1 Y:-1 K:-1"), std::string::npos);

    // The bar's filled part follows its width.
    VXProgressView* bar = v->progressView(3);
    // Yellow left this bar at 100, so the filled part is the whole 200 pixels. At 25 it becomes
    // 200 * 25 / 100 = 50.
    bar->resize(200, 10);
    EXPECT_EQ(bar->progressRect(), QRect(0, 0, 200, 10));
    bar->setProgress(25);
    EXPECT_EQ(bar->progressRect(), QRect(0, 0, 50, 10));

    // Cyan at 40 puts the pixel read below, at x 4, inside the filled part of any bar wider than
    // about a dozen pixels.
    v->updateC(40, 80, 70, 10);
    w->show();
    EXPECT_TRUE(SaveScreenshot(w.get(), "printmonitor_toner_cmyk"));
    // The first bar is cyan where it is filled.
    EXPECT_EQ(foundation::testing::PixelOf(w.get(), v->progressView(1), QPoint(4, 5)),
              QColor(0x46, 0xF2, 0xF2));
}

TEST_F(ShowView, RightToLeftLanguages)
{
    for (const char* lang : {"ar", "he"}) {
        auto w = Make(lang);
        VXShowView* v = w->contentView();
        // Checked before any message is set, so the direction must already be right when the
        // window has been built. The help text is checked through its document, which carries a
        // text direction of its own.
        EXPECT_EQ(v->layoutDirection(), Qt::RightToLeft) << lang;
        EXPECT_EQ(v->buyButton()->layoutDirection(), Qt::RightToLeft) << lang;
        EXPECT_EQ(v->helpTextView()->document()->defaultTextOption().textDirection(),
                  Qt::RightToLeft);
        v->setModel(Message());
        EXPECT_EQ(app->lastLanguage(), lang);
        EXPECT_NE(v->buyButton()->text(), "Buy supplies") << "the language's own text";
        EXPECT_NE(v->colorLabel(1)->text(), "Black");
        w->show();
        EXPECT_TRUE(SaveScreenshot(w.get(), QStringLiteral("printmonitor_message_%1").arg(lang)));
    }
    // Left-to-right is checked after the two right-to-left rounds, in the same process, so a
    // direction left behind by them would show up here.
    auto w = Make("en");
    EXPECT_EQ(w->contentView()->buyButton()->layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(w->contentView()->layoutDirection(), Qt::LeftToRight);
}

// Joining the thread before pumping events separates the two halves: the calls have returned, yet
// the window must not have changed until the main thread handles its events.
TEST_F(ShowView, ShowAndCloseThroughTheModelFromAnyThread)
{
    auto w = Make("en");
    VXShowViewModel model(w.get(), {});
    VXMessageModel first = Message();
    VXMessageModel second = Message();
    second.errorTitle = "Toner low";
    std::thread watcher([&] {
        model.ShowViewWithModel(first);
        model.ShowViewWithModel(second);
    });
    watcher.join();
    EXPECT_FALSE(w->isVisible()) << "the work waits for the main thread";
    // One pump delivers both messages in the order they were posted, so the second title is the
    // one that stays.
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->contentView()->titleLabel()->text(), "Toner low") << "the last message wins";
    std::thread closer([&] { model.CloseView(); });
    closer.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(w->contentView()->movie()) << "the animation stops with the window";
    // The user's close only hides; the next message brings the window back.
    model.ShowViewWithModel(first);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    // close() goes through the window's closeEvent, as the user's click would. The same window
    // object must survive it, because the model shows it again below.
    w->close();
    EXPECT_FALSE(w->isVisible());
    model.ShowViewWithModel(second);
    QCoreApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
}

} // namespace
} // namespace vx::statusmonitor
