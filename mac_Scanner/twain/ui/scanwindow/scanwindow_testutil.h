// What the scan window's tests share: a private root with the simulated
// scanner on the simulated USB bus (facadesim_testutil.h) behind a facade of
// its own, recorded warnings and progress windows, a fresh settings object,
// the English texts and the bundle's resources, and a wait that runs the
// main loop.
#pragma once

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/facadesim_testutil.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"
#include "mac_Scanner/twain/ui/texts_testutil.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanwindowtest {

using twaintest::RecordingWindow;

// Answers every warning with `answer` and keeps them.
struct RecordingPresenter : WarningPresenter
{
    std::mutex mutex;
    std::vector<twaintest::Warning> shown;
    int answer = 1;
    int ShowWarning(int type, const std::string& title, const std::string& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back({type, title, message});
        return answer;
    }
    std::vector<twaintest::Warning> Shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }
};

// Runs the main loop until done() or the time is up; done() at the end.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// The test's own root folder, the simulated scanner on USB, and a facade
// over them; the warnings and progress windows recorded.
class SimulatedScanner : public twaintest::PrivateRoot
{
protected:
    void SetUp() override
    {
        PrivateRoot::SetUp();
        ::setenv("TMPDIR", m_root.c_str(), 1);
        m_presenter = std::make_shared<RecordingPresenter>();
        SetWarningPresenter(m_presenter);
        SetScanProgressWindowFactory([this] {
            auto window = std::make_shared<RecordingWindow>();
            window->onProgress = m_onProgress;
            return window;
        });
        g_bIndicator.store(true);
        SetPortChoice(kPortUsb, "", "");
        // The facade's messages by their keys' texts.
        auto table = std::make_shared<vx::twain::StringTable>();
        (*table)["OUT_OF_MEMERY"] = "Not enough disk space!";
        (*table)["POWER_OFF"] = "The scanner is off!";
        (*table)["NETWORK_OFF"] = "The network is off!";
        (*table)["MESSAGE_TITLE"] = "Message";
        SetLocale(table, "");
        SetDataSourceBundle(std::make_shared<vx::twain::Bundle>(
            *vx::twain::Bundle::Open(MakeBundle("ScanWindow", {}))));
        m_facade = std::make_unique<VarnixScannerManager>(m_sim.Deps(m_root));
        vx::twain::VXQD7176_MainScanController::isScanning() = 0;
        vx::twain::PreviewStore::resetStartRowsForTesting();
    }
    void TearDown() override
    {
        m_facade.reset();
        m_sim.m_usb.reset();
        SetWarningPresenter(nullptr);
        SetScanProgressWindowFactory({});
        SetLocale(nullptr, "");
        SetDataSourceBundle(nullptr);
        ::unsetenv("TMPDIR");
        PrivateRoot::TearDown();
    }

    void PlugUsbScanner(scansim::Config config = {}) { m_sim.PlugUsbScanner(std::move(config)); }

    // The controller's deps: this facade and settings object, English, the
    // source tree's bundle resources, plenty of free space.
    vx::twain::MainScanDeps ControllerDeps()
    {
        vx::twain::MainScanDeps deps;
        deps.facade = m_facade.get();
        deps.settings = &m_settings;
        deps.env = m_english.env();
        deps.resourcesPath = QStringLiteral(VX_TEST_SOURCE_DIR "/mac_Scanner/twain/resources");
        deps.freeSpace = [] { return std::uint64_t(1) << 40; };
        deps.scanPollMs = 10;
        return deps;
    }

    twaintest::FacadeSim m_sim;
    std::shared_ptr<RecordingPresenter> m_presenter;
    std::function<void(RecordingWindow&, int)> m_onProgress;
    std::unique_ptr<VarnixScannerManager> m_facade;
    VXQD7176_ScanImgSetting m_settings;
    vx::twain::testing::Language m_english{QStringLiteral("en")};
};

} // namespace scanwindowtest
