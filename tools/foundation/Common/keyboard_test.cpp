// The tools from the keyboard and their way out: styled buttons and tiles
// take the focus, show it and answer Space and Return; a screen's default
// button answers Return from anywhere on the screen; every control has an
// accessible name; the application object's exit leaves the event loop even
// when a window's close guard would ask, and SIGTERM ends the loop cleanly.
#include <gtest/gtest.h>

#include <signal.h>

#include <QAccessible>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include "tools/foundation/BaseClass/toolstart.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"

namespace vx::foundation {
namespace {

// A screen with a field, a tile, a back button and a red Next.
class Screen : public VXView, public VXHoverViewDelegate
{
public:
    Screen()
    {
        auto* l = new QVBoxLayout(this);
        field = new QLineEdit(this);
        field->setAccessibleName("Name");
        tile = new VXHoverView(this);
        tile->setText("Choose me");
        tile->awakeFromNib();
        tile->setDelegate(this);
        box = new QCheckBox("Show password", this);
        back = new VXButton("Back", this);
        back->awakeFromNib();
        next = new VXDefaultStyleBtn("Next", this);
        next->awakeFromNib();
        for (QWidget* w : std::initializer_list<QWidget*>{field, tile, box, back, next})
            l->addWidget(w);
        setDefaultButton(next);
        setFirstFocus(field);
    }
    void selectDone(VXHoverView* t) override
    {
        t->setIsSelect(true);
        ++chosen;
    }
    QLineEdit* field;
    VXHoverView* tile;
    VXButton* back;
    VXDefaultStyleBtn* next;
    QCheckBox* box;
    int chosen = 0;
};

struct Keyboard : ::testing::Test
{
    std::unique_ptr<VXWindow> owner; // made once the application object exists
    VXWindow& window() { return *owner; }
    Screen* screen = nullptr;
    void SetUp() override
    {
        testing::UiApp();
        SetButtonLanguageSource([] { return QString("en"); });
        owner = std::make_unique<VXWindow>();
        window().resize(400, 300);
        window().show();
        window().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
        screen = new Screen;
        window().setContentView(screen);
    }
    void TearDown() override { SetButtonLanguageSource(nullptr); }
};

TEST_F(Keyboard, ButtonsAndTilesTakeTheFocusAndShowIt)
{
    EXPECT_TRUE(screen->field->hasFocus()) << "the screen's first control has the focus";
    QTest::keyClick(screen->field, Qt::Key_Tab);
    EXPECT_TRUE(screen->tile->hasFocus());
    QTest::keyClick(screen->tile, Qt::Key_Tab);
    EXPECT_TRUE(screen->box->hasFocus());
    QTest::keyClick(screen->box, Qt::Key_Tab);
    EXPECT_TRUE(screen->back->hasFocus());
    QTest::keyClick(screen->back, Qt::Key_Tab);
    EXPECT_TRUE(screen->next->hasFocus());
    // The focused button draws the ring inside its edge; the other does not.
    const QImage focused = screen->next->grab().toImage();
    EXPECT_EQ(focused.pixelColor(1, focused.height() / 2), FocusRingColour());
    const QImage unfocused = screen->back->grab().toImage();
    EXPECT_NE(unfocused.pixelColor(1, unfocused.height() / 2), FocusRingColour());
    EXPECT_TRUE(testing::SaveScreenshot(&window(), "foundation_keyboard_focus"));
}

TEST_F(Keyboard, SpaceAndReturnPressAFocusedButtonThatMayAct)
{
    QSignalSpy back(screen->back, &QPushButton::clicked);
    QSignalSpy next(screen->next, &QPushButton::clicked);
    screen->back->setFocus();
    QTest::keyClick(screen->back, Qt::Key_Space);
    QTest::keyClick(screen->back, Qt::Key_Return);
    EXPECT_EQ(back.count(), 2);
    EXPECT_EQ(next.count(), 0) << "a focused button takes Return itself";
    // A button that refuses to act refuses the keys too.
    screen->back->setEnabled(false);
    QTest::keyClick(screen->back, Qt::Key_Space);
    EXPECT_EQ(back.count(), 2);
    screen->next->setDisable(true);
    screen->next->setFocus();
    QTest::keyClick(screen->next, Qt::Key_Return);
    EXPECT_EQ(next.count(), 0);
    screen->next->setDisable(false);
    QTest::keyClick(screen->next, Qt::Key_Enter);
    EXPECT_EQ(next.count(), 1);
}

TEST_F(Keyboard, SpaceChoosesATileAndReturnIsTheScreens)
{
    QSignalSpy next(screen->next, &QPushButton::clicked);
    screen->tile->setFocus();
    QTest::keyClick(screen->tile, Qt::Key_Space);
    EXPECT_EQ(screen->chosen, 1);
    EXPECT_TRUE(screen->tile->isSelect());
    QTest::keyClick(screen->tile, Qt::Key_Return);
    EXPECT_EQ(next.count(), 1) << "Return on a tile presses the default button";
}

TEST_F(Keyboard, ReturnInAFieldPressesTheDefaultButtonUnlessItIsDisabled)
{
    QSignalSpy next(screen->next, &QPushButton::clicked);
    QTest::keyClicks(screen->field, "HomeNet");
    QTest::keyClick(screen->field, Qt::Key_Return);
    EXPECT_EQ(next.count(), 1);
    screen->next->setDisable(true);
    QTest::keyClick(screen->field, Qt::Key_Return);
    EXPECT_EQ(next.count(), 1);
    EXPECT_FALSE(screen->pressDefaultButton());
}

TEST_F(Keyboard, EveryControlHasAnAccessibleName)
{
    auto nameOf = [](QWidget* w) {
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
        return a ? a->text(QAccessible::Name) : QString();
    };
    EXPECT_EQ(nameOf(screen->field), "Name");
    EXPECT_EQ(nameOf(screen->tile), "Choose me") << "a tile named after the text set later";
    EXPECT_EQ(nameOf(screen->back), "Back") << "the title without its padding";
    EXPECT_EQ(nameOf(screen->next), "Next");
    EXPECT_EQ(nameOf(screen->box), "Show password");
    // A tile whose text changes is renamed with it.
    screen->tile->setText("Other");
    EXPECT_EQ(nameOf(screen->tile), "Other");
}

// A window whose close button always asks (as the tools' do on their
// first screen): the application object's exit must still end the loop at
// once, without asking and without going round in circles.
class AskingWindow : public VXWindow
{
public:
    void closeApplication() override
    {
        ++asked;
        if (onAsk)
            onAsk();
    }
    int asked = 0;
    std::function<void()> onAsk;
};

TEST(QuitPath, ExitLeavesTheLoopThoughTheCloseGuardWouldAsk)
{
    testing::UiApp();
    auto sink = std::make_shared<MemoryLogSink>();
    Logger::Shared().AddSink(sink);
    VXApp::Env env = VXApp::SystemEnv(":/none");
    VXApp app(env);
    AskingWindow window;
    window.show();
    // The user closes the window and answers the question with "quit".
    window.onAsk = [&app] { app.vx_exitApp(); };
    QTimer::singleShot(0, &window, [&window] { window.close(); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_EQ(window.asked, 1) << "asked once; the exit does not ask again";
    EXPECT_EQ(sink->Texts().size(), ByeByeBanner().size()) << "one farewell, not a loop";
    EXPECT_TRUE(ApplicationLeaving());
    // While leaving, the windows close without asking.
    window.close();
    EXPECT_EQ(window.asked, 1);
    EXPECT_FALSE(window.isVisible());
    Logger::Shared().RemoveAllSinks();
}

TEST(QuitPath, SigtermEndsTheLoopWithStatusZero)
{
    testing::UiApp();
    TerminationWatch watch;
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(5000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

} // namespace
} // namespace vx::foundation
