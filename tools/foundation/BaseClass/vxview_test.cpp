/*
 * Moves small screens through a real window and checks the content view, the stored way back and
 * how often the hook ran. The fixture sets up the application before a test makes widgets and
 * swaps the shared logger's sinks for one in memory, so the lines logged by each move can be
 * compared as text.
 */
#include "tools/foundation/BaseClass/vxview.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QVBoxLayout>

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/uitest_util.h"

namespace vx::foundation {
namespace {

// Has no Q_OBJECT, so description() reports the class name of VXView, which the expected log texts
// rely on.
class CountingView : public VXView
{
public:
    explicit CountingView(const QString& name)
    {
        setObjectName(name);
        auto* l = new QVBoxLayout(this);
        l->addWidget(new QLabel(name, this));
    }
    int appeared = 0;
    void viewDidApear() override { ++appeared; }
};

struct Navigation : ::testing::Test
{
    std::shared_ptr<MemoryLogSink> sink = std::make_shared<MemoryLogSink>();
    Navigation()
    {
        testing::UiApp();
        Logger::Shared().RemoveAllSinks();
        Logger::Shared().AddSink(sink);
    }
    ~Navigation() override { Logger::Shared().RemoveAllSinks(); }
};

TEST_F(Navigation, PushAndBackFollowTheChainAndRunTheHook)
{
    VXWindow window;
    auto* a = new CountingView("A");
    auto* b = new CountingView("B");
    auto* c = new CountingView("C");
    window.setContentView(a);
    EXPECT_EQ(a->appeared, 1);
    a->pushView(b);
    b->pushView(c);
    EXPECT_EQ(window.contentView(), c);
    EXPECT_EQ(c->preView(), b);
    EXPECT_EQ(b->preView(), a);
    EXPECT_EQ(a->preView(), nullptr);
    EXPECT_EQ(c->varnixWindow(), &window);

    c->backPreviousView();
    EXPECT_EQ(window.contentView(), b);
    // Once for the push from A and once for the return from C.
    EXPECT_EQ(b->appeared, 2);
    b->backPreviousView();
    EXPECT_EQ(window.contentView(), a);
    EXPECT_EQ(a->appeared, 2);
    // Forward again: the same chain.
    a->pushView(b);
    EXPECT_EQ(b->preView(), a);
    EXPECT_EQ(c->preView(), b);
    window.resize(320, 200);
    EXPECT_TRUE(testing::SaveScreenshot(&window, "navigation_b"));
    EXPECT_EQ(testing::PixelOf(&window, b, QPoint(b->width() - 3, b->height() - 3)),
              QColor(Qt::white))
        << "a screen's white page";

    // One line per move, in order: push B, push C, back to B, back to A, push B again. Index 2 is
    // therefore the first step back.
    const auto texts = sink->Texts();
    ASSERT_GE(texts.size(), 4u);
    EXPECT_EQ(texts[0], QString::fromUtf8("go to \U0001F449\U0001F3FB<vx::foundation::VXView: B>"));
    EXPECT_EQ(texts[2],
              QString::fromUtf8("pre step\U0001F449\U0001F3FB<vx::foundation::VXView: B>"));
}

TEST_F(Navigation, LatestPusherIsRememberedAndStartScreenHasNoWayBack)
{
    VXWindow window;
    auto* a = new CountingView("A");
    auto* x = new CountingView("X");
    auto* b = new CountingView("B");
    window.setContentView(a);
    a->pushView(b);
    window.setContentView(x); // set directly: the hook runs once
    EXPECT_EQ(x->appeared, 1);
    x->pushView(b);
    // B keeps a single way back, so the push from X replaces the A stored before.
    EXPECT_EQ(b->preView(), x);

    window.setContentView(a);
    sink->Clear();
    // A was never pushed, so its way back is null and the call returns before it logs or switches.
    a->backPreviousView();
    EXPECT_EQ(window.contentView(), a);
    EXPECT_TRUE(sink->Texts().empty());
    // Setting the same content view again is no new appearance.
    const int before = a->appeared;
    window.setContentView(a);
    EXPECT_EQ(a->appeared, before);
}

} // namespace
} // namespace vx::foundation
