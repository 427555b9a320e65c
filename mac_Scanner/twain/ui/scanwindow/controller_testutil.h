// What the controller's headless tests share: a core application (no
// display), and the controller made and set up over the simulated scanner
// (scanwindow_testutil.h) with a preview view of 400 x 581.5 points.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/scanwindow_testutil.h"

#include <QSignalSpy>

#include <ostream>

// Texts in test failures.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace scanwindowtest {

using vx::twain::MainScanDeps;
using vx::twain::VXQD7176_MainScanController;

inline QCoreApplication& CoreApp()
{
    static int argc = 1;
    static char name[] = "scanwindowtest";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

class Controller : public scanwindowtest::SimulatedScanner
{
protected:
    void SetUp() override
    {
        CoreApp();
        SimulatedScanner::SetUp();
    }
    void TearDown() override
    {
        if (m_controller)
            WaitFor([] { return VXQD7176_MainScanController::isScanning().load() == 0; });
        m_controller.reset();
        SimulatedScanner::TearDown();
    }

    VXQD7176_MainScanController& Make(MainScanDeps deps)
    {
        m_controller = std::make_unique<VXQD7176_MainScanController>(std::move(deps));
        m_controller->setPreviewBounds(400, 581.5); // 11.69 x 17 inches at about 34.2 points
        m_controller->setUp();
        return *m_controller;
    }
    VXQD7176_MainScanController& Make() { return Make(ControllerDeps()); }

    // Runs a preview to its end; its result.
    int Preview(VXQD7176_MainScanController& c)
    {
        QSignalSpy ended(&c, &VXQD7176_MainScanController::previewEnded);
        c.preview();
        EXPECT_TRUE(WaitFor([&] { return ended.count() > 0; })) << "the preview never ended";
        return ended.isEmpty() ? -99 : ended.takeFirst().at(0).toInt();
    }

    std::unique_ptr<VXQD7176_MainScanController> m_controller;
};

} // namespace scanwindowtest
