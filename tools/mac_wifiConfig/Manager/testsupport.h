// What the Wi-Fi tool's tests share: a simulated printer on a simulated USB
// bus, a product configuration in a temporary folder, a manager on a fake
// main queue, and a pump that runs the queue until a condition holds.
#pragma once

#include "tests/printersim/printersim.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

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

class SimPrinterFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = TempFolder("test");
        ASSERT_FALSE(folder.empty());
        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Plug(printer->Device());
        sink = std::make_shared<foundation::MemoryLogSink>();
        foundation::Logger::Shared().AddSink(sink);
    }
    void TearDown() override
    {
        manager.reset(); // tasks still queued are dropped with the queue, never run
        foundation::Logger::Shared().RemoveAllSinks();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A manager over the simulated bus with the given product configuration
    // ("" for none).
    VXManager& MakeManager(const std::string& entries)
    {
        VXManager::Env env;
        env.mainQueue = &queue;
        env.productConfigPath =
            entries.empty() ? folder + "/missing.cfg" : WriteProductConfig(folder, entries);
        env.serverBase.bus = &bus;
        env.serverBase.log = [](vx::LogLevel, std::string_view) {};
        env.serverBase.wlan = scanner;
        manager = std::make_unique<VXManager>(std::move(env));
        return *manager;
    }

    std::string Uri() const { return "usb://Varnix/KS785N%20Series?serial=SIM0000001"; }

    // Runs the main queue until done() holds: posted tasks first, then the
    // framework's replies (a short real wait), then the earliest timer; gives
    // up after 10 s of real time.
    bool Pump(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (onPump)
                onPump(); // first: the keychain answers before a later scan result
            queue.RunPosted();
            if (done())
                return true;
            if (queue.WaitForPost(5))
                continue;
            queue.FireNextTimer();
        }
        queue.RunPosted();
        return done();
    }

    // Lets the queue, the framework and the timers run for realMs of real time.
    void Drain(int realMs = 150)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(realMs);
        while (std::chrono::steady_clock::now() < deadline) {
            if (onPump)
                onPump();
            queue.RunPosted();
            if (!queue.WaitForPost(5))
                queue.FireNextTimer();
        }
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
    vx::FakeClock clock;
    FakeMainQueue queue{clock};
    std::unique_ptr<VXManager> manager;
    std::shared_ptr<wlan::FakeScanner> scanner = std::make_shared<wlan::FakeScanner>();
    std::shared_ptr<foundation::MemoryLogSink> sink;
    std::function<void()> onPump; // e.g. the widget tests' Qt events
    std::string folder;
};

} // namespace vx::wifisetup::testing
