// Test helper: the scanner manager facade on simulated devices. The real
// scanner manager, low-level driver and A3 engine run on a fake clock against
// the simulated scanner on a simulated USB bus or over TCP (announced by
// DNS-SD with its model), and the warnings and progress windows the facade
// shows are recorded.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/usb/usbscanner_testutil.h"
#include "mac_Scanner/twain/progress.h"
#include "mac_Scanner/twain/varnixscannermanager.h"
#include "mac_Scanner/twain/warning.h"
#include "platform/dnssd/dnssd.h"
#include "platform/usb/usbsim.h"
#include "tests/scansim/scansim.h"

namespace twaintest {

constexpr std::uint16_t kModelPid = 0x6301; // "KS785ADN Series"
constexpr char kModel[] = "KS785ADN Series";

struct Warning
{
    int type;
    std::string title, message;
};

struct RecordingPresenter : WarningPresenter
{
    std::mutex mutex;
    std::vector<Warning> shown;
    int ShowWarning(int type, const std::string& title, const std::string& message) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back({type, title, message});
        return 1;
    }
    std::vector<Warning> Shown()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return shown;
    }
};

struct RecordingWindow : ScanProgressWindow
{
    std::vector<std::string> calls;
    std::function<void(RecordingWindow&, int)> onProgress;
    std::function<void(RecordingWindow&, int)> onPage;
    void showModal() override { calls.push_back("show " + std::to_string(pageNum.load())); }
    void setProgress(int percent) override
    {
        calls.push_back(std::to_string(percent) + "%");
        if (onProgress)
            onProgress(*this, percent);
    }
    void setPage(int page) override
    {
        calls.push_back("page " + std::to_string(page));
        if (onPage)
            onPage(*this, page);
    }
    void close() override { calls.push_back("close"); }
};

class FacadeSim
{
public:
    FacadeSim()
    {
        a3enginetest::QuietLldLog("TWAIN_TEST_LOG");
        vx::usb::InstallBus(&m_bus);
    }
    ~FacadeSim()
    {
        m_usb.reset();
        m_server.reset();
        vx::usb::InstallBus(nullptr);
        SetLldLogSink({});
    }
    FacadeSim(const FacadeSim&) = delete;
    FacadeSim& operator=(const FacadeSim&) = delete;

    // Deps on the fake clock, the simulated bus and the DNS-SD registry;
    // page files under pageParent; the facade's own lines into log.
    FacadeDeps Deps(const std::string& pageParent, StreamMaker makeStream = {})
    {
        LldOpenRecord record;
        record.deps.clock = &m_clock;
        record.deps.log = a3enginetest::TestLog("TWAIN_TEST_LOG");
        record.deps.makeStream = std::move(makeStream);
        m_drivers.push_back(std::make_unique<LldFunctionsDriver>(record));
        FacadeDeps deps;
        deps.manager.scan.lld = m_drivers.back().get();
        deps.manager.scan.clock = &m_clock;
        deps.manager.scan.log = record.deps.log;
        deps.manager.scan.discovery.bus = &m_bus;
        deps.manager.scan.discovery.browser = &m_registry;
        deps.manager.scan.discovery.clock = &m_clock;
        deps.manager.clock = &m_clock;
        deps.comm.bus = &m_bus;
        deps.comm.clock = &m_clock;
        deps.pages.clock = &m_clock;
        deps.pages.pageParent = pageParent;
        deps.log = [this](vx::LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.emplace_back(line);
        };
        return deps;
    }

    // The simulated scanner of the model on a USB port; its location id.
    std::uint32_t PlugUsbScanner(scansim::Config config = {})
    {
        std::uint8_t port = 3;
        const std::uint32_t location = vx::usb::MakeLocationId(1, &port, 1);
        m_usb = std::make_unique<usbscantest::UsbScanner>(m_bus, location, std::move(config),
                                                          "SIM0001", kModelPid);
        return location;
    }

    // The simulator over TCP, announced by DNS-SD with its model; the facade
    // is built anew to reach it on its port.
    void StartNetworkScanner(VarnixScannerManager& facade, const std::string& pageParent,
                             scansim::Config config = {})
    {
        m_server = std::make_unique<scansim::Server>(std::move(config));
        ASSERT_TRUE(m_server->Start());
        const std::string port = std::to_string(m_server->Port());
        facade.setDeps(Deps(pageParent, [port](const tagDevice&) {
            return static_cast<ITStream*>(new a3enginetest::TestStream(port, 10000));
        }));
        vx::dnssd::Service service;
        service.name = "VX-3D4E5F";
        service.type = "_ipps._tcp.";
        service.domain = "local.";
        service.hostName = "vx-3d4e5f.local.";
        service.port = 631;
        service.addresses.push_back({false, m_server->Address(), 0});
        service.txt = {std::string("usb_MDL=") + kModel};
        m_registry.Add(service);
    }

    std::vector<std::string> Log()
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }

    vx::FakeClock m_clock;
    vx::usb::SimBus m_bus;
    vx::dnssd::FakeRegistry m_registry{m_clock};
    std::unique_ptr<usbscantest::UsbScanner> m_usb;
    std::unique_ptr<scansim::Server> m_server;

private:
    std::vector<std::unique_ptr<LldFunctionsDriver>> m_drivers; // kept while a facade may use one
    std::mutex m_logMutex;                                      // guards m_log
    std::vector<std::string> m_log;
};

} // namespace twaintest
