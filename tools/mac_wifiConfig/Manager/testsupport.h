// What the Wi-Fi tool's tests share: a simulated printer on a simulated USB
// bus, a product configuration in a temporary folder, a manager whose
// timers run on a fake clock, and a pump that runs the main thread's queued
// calls and those timers until a condition holds.
#pragma once

#include "tests/printersim/printersim.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/BaseClass/vxtimer.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace vx::wifisetup::testing {

inline std::string TempFolder(const std::string& tag)
{
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("wifisetup-" + tag + "-XXXXXX")).string();
    char* made = ::mkdtemp(pattern.data());
    return made ? std::string(made) : std::string();
}

// A product configuration with one entry for the simulated printer's model.
inline std::string WriteProductConfig(const std::string& folder, const std::string& entries)
{
    const std::string path = folder + "/product.cfg";
    std::ofstream(path) << "{\"printer_info\":[" << entries << "]}";
    return path;
}

inline std::string Entry(const std::string& name, int supportWifi, int isOldACL = -100)
{
    std::string e =
        "{\"device_name\":\"" + name + "\",\"supportWifi\":" + std::to_string(supportWifi);
    if (isOldACL != -100)
        e += ",\"isOldACL\":" + std::to_string(isOldACL);
    e += ",\"scaner_locker\":\"/tmp/none.locker\"}";
    return e;
}

// Counts the queued calls the main thread runs (the framework's answers
// reach it as such) and can stop a wait when one has run.
class QueuedCalls : public QObject
{
public:
    std::uint64_t count = 0;
    QEventLoop* waiting = nullptr;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::MetaCall) {
            ++count;
            if (waiting)
                waiting->quit(); // after this call has run
        }
        return false;
    }
};

// Widget tests make their QApplication before this fixture's SetUp runs.
inline void CoreApp()
{
    static int argc = 1;
    static char name[] = "wifisetup_test";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

class SimPrinterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoreApp();
        QCoreApplication::instance()->installEventFilter(&calls);
        folder = TempFolder("test");
        ASSERT_FALSE(folder.empty());
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Plug(printer->Device());
        sink = std::make_shared<foundation::MemoryLogSink>();
        foundation::Logger::Shared().AddSink(sink);
    }
    void TearDown() override
    {
        manager.reset(); // answers still queued are dropped with it, never run
        QCoreApplication::instance()->removeEventFilter(&calls);
        foundation::Logger::Shared().RemoveAllSinks();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A manager over the simulated bus with the given product configuration
    // ("" for none).
    VXManager& MakeManager(const std::string& entries)
    {
        VXManager::Env env;
        env.timers = &timers;
        env.productConfigPath =
            entries.empty() ? folder + "/missing.cfg" : WriteProductConfig(folder, entries);
        env.serverBase.bus = &bus;
        env.serverBase.log = [](vx::LogLevel, std::string_view) {};
        env.serverBase.wlan = scanner;
        manager = std::make_unique<VXManager>(std::move(env));
        return *manager;
    }

    std::string Uri() const { return "usb://Varnix/KS785N%20Series?serial=SIM0000001"; }

    // The record of the simulated printer as the search makes it, and a
    // WPA2 network, as the network screens hand them to the installing one.
    std::shared_ptr<VXPrinter> UsbRecord() const
    {
        auto record = std::make_shared<VXPrinter>("KS785N", folder + "/product.cfg");
        auto usb = std::make_shared<VXUSB>();
        usb->SetURI(Uri());
        usb->locationID = 0x14100000;
        record->usbObj = usb;
        record->connectionType = 1;
        return record;
    }
    static std::shared_ptr<VXWiFi> Network(const std::string& ssid, const std::string& password)
    {
        auto network = std::make_shared<VXWiFi>();
        network->ssid = ssid;
        network->password = password;
        network->security = wlan::kModeWpa2Personal;
        return network;
    }

    // Runs the main thread until done() holds: its queued calls and events
    // first, then the framework's replies (a short real wait), then the
    // earliest fake timer; gives up after 10 s of real time.
    bool Pump(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (WaitForQueuedCall(5))
                continue;
            timers.fireNext();
        }
        QCoreApplication::processEvents();
        return done();
    }

    // Lets the main thread, the framework and the fake timers run for realMs
    // of real time.
    void Drain(int realMs = 150)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents();
            if (!WaitForQueuedCall(5))
                timers.fireNext();
        }
    }

    // Runs the event loop until a queued call has run or realMs of real time
    // have passed; true when one ran.
    bool WaitForQueuedCall(int realMs)
    {
        const std::uint64_t before = calls.count;
        QEventLoop loop;
        QTimer::singleShot(realMs, &loop, &QEventLoop::quit);
        calls.waiting = &loop;
        loop.exec();
        calls.waiting = nullptr;
        return calls.count != before;
    }

    std::string LogText() const
    {
        std::string all;
        for (const QString& t : sink->Texts())
            all += t.toStdString() + "\n";
        return all;
    }

    vx::usb::SimBus bus;
    std::unique_ptr<printersim::Printer> printer;
    QueuedCalls calls;
    vx::FakeClock clock;
    foundation::FakeTimerSource timers{clock};
    std::unique_ptr<VXManager> manager;
    std::shared_ptr<wlan::FakeScanner> scanner = std::make_shared<wlan::FakeScanner>();
    std::shared_ptr<foundation::MemoryLogSink> sink;
    std::string folder;
};

} // namespace vx::wifisetup::testing
