// What the scan window's tests share: a private root with the simulated
// scanner on the simulated USB bus behind a facade of its own, recorded
// warnings and progress windows, a fresh settings object, the English texts
// and the bundle's resources, and a wait that runs the main loop.
#pragma once

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/scanimgsetting.h"
#include "mac_Scanner/twain/twaintest_util.h"
#include "mac_Scanner/twain/ui/scanwindow/mainscancontroller.h"
#include "mac_Scanner/twain/ui/texts_testutil.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"
#include "platform/dnssd/dnssd.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace scanwindowtest {

constexpr std::uint16_t kModelPid = 0x6301; // "KS785ADN Series", an A3 device

struct Warning
{
    int type;
    std::string title, message;
};

// Answers every warning with `answer` and keeps them.
struct RecordingPresenter : WarningPresenter
{
    std::mutex mutex;
    std::vector<Warning> shown;
    int answer = 1;
    int ShowWarning(int type, const std::string& title, const std::string& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back({type, title, message});
        return answer;
    }
    std::vector<Warning> Shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }
};

// A progress window that records the pages and can press Cancel.
struct RecordingWindow : ScanProgressWindow
{
    std::function<void(RecordingWindow&, int)> onProgress;
    void showModal() override {}
    void setProgress(int percent) override
    {
        if (onProgress)
            onProgress(*this, percent);
    }
    void setPage(int) override {}
    void close() override {}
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
        a3enginetest::QuietLldLog("TWAIN_TEST_LOG");
        vx::usb::InstallBus(&m_bus);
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
        (*table)["MESSAGE_TITLE"] = "Message";
        SetLocale(table, "");
        SetDataSourceBundle(std::make_shared<vx::twain::Bundle>(
            *vx::twain::Bundle::Open(MakeBundle("ScanWindow", {}))));
        m_facade = std::make_unique<VarnixScannerManager>(Deps());
        vx::twain::VXQD7176_MainScanController::isScanning() = 0;
        vx::twain::PreviewStore::resetStartRowsForTesting();
    }
    void TearDown() override
    {
        m_facade.reset();
        m_usb.reset();
        vx::usb::InstallBus(nullptr);
        SetWarningPresenter(nullptr);
        SetScanProgressWindowFactory({});
        SetLocale(nullptr, "");
        SetDataSourceBundle(nullptr);
        SetLldLogSink({});
        ::unsetenv("TMPDIR");
        PrivateRoot::TearDown();
    }

    FacadeDeps Deps()
    {
        LldOpenRecord record;
        record.deps.clock = &m_clock;
        record.deps.log = a3enginetest::TestLog("TWAIN_TEST_LOG");
        m_driver = std::make_unique<LldFunctionsDriver>(record);
        FacadeDeps deps;
        deps.manager.scan.lld = m_driver.get();
        deps.manager.scan.clock = &m_clock;
        deps.manager.scan.log = record.deps.log;
        deps.manager.scan.discovery.bus = &m_bus;
        deps.manager.scan.discovery.browser = &m_registry;
        deps.manager.scan.discovery.clock = &m_clock;
        deps.manager.clock = &m_clock;
        deps.comm.bus = &m_bus;
        deps.comm.clock = &m_clock;
        deps.pages.clock = &m_clock;
        deps.pages.pageParent = m_root;
        return deps;
    }

    void PlugUsbScanner(scansim::Config config = {})
    {
        std::uint8_t port = 3;
        const std::uint32_t location = vx::usb::MakeLocationId(1, &port, 1);
        m_usb = std::make_unique<usbscantest::UsbScanner>(m_bus, location, std::move(config),
                                                          "SIM0001", kModelPid);
    }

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

    vx::FakeClock m_clock;
    vx::usb::SimBus m_bus;
    vx::dnssd::FakeRegistry m_registry{m_clock};
    std::unique_ptr<LldFunctionsDriver> m_driver;
    std::unique_ptr<usbscantest::UsbScanner> m_usb;
    std::shared_ptr<RecordingPresenter> m_presenter;
    std::function<void(RecordingWindow&, int)> m_onProgress;
    std::unique_ptr<VarnixScannerManager> m_facade;
    VXQD7176_ScanImgSetting m_settings;
    vx::twain::testing::Language m_english{QStringLiteral("en")};
};

} // namespace scanwindowtest
