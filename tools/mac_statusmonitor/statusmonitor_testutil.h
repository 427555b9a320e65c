// Shared pieces of the status monitor's tests: a product-modules tree under a
// temporary root, a recording status window and watcher table, a queue the
// test runs by hand on a fake clock, and records made by the real product
// module.
#pragma once

#include "platform/paths/paths.h"
#include "platform/roziz/roziz.h"
#include "tests/printersim/printersim.h"
#include "tools/mac_statusmonitor/printerwatcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace vx::statusmonitor::test {

namespace fs = std::filesystem;

inline void WriteText(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// What the window was asked to do, one line per call:
// "show <title>|<help>|<gif file>|c m y k" or "close".
class RecordingWindow final : public StatusWindow
{
public:
    void ShowViewWithModel(const VXMessageModel& m) override
    {
        const std::string gif = fs::path(m.errorAnimatesPath).filename().string();
        Add("show " + m.errorTitle + "|" + m.errorHelpMessage + "|" + gif + "|" +
            std::to_string(m.cyan) + " " + std::to_string(m.magenta) + " " +
            std::to_string(m.yellow) + " " + std::to_string(m.black));
        std::lock_guard<std::mutex> lock(m_mutex);
        last = m;
    }
    void CloseView() override { Add("close"); }
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto out = std::move(m_calls);
        m_calls.clear();
        return out;
    }
    VXMessageModel last;

private:
    void Add(std::string line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(line));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

class RecordingOwner final : public WatcherOwner
{
public:
    void RemovePrinterWithKey(const std::string& name) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_removed.push_back(name);
    }
    std::size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_removed.size();
    }
    std::vector<std::string> Removed()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_removed;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_removed.clear();
    }
    // Waits (up to 10 s) until the service was told the watch ended; the
    // reply thread does that after it released the watcher's queue.
    bool WaitRemoved()
    {
        for (int i = 0; i < 10000 && Count() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Count() > 0;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_removed;
};

// A serial queue the test drives: tasks wait until the test runs them; a
// delayed task first moves the fake clock by its delay.
class ManualQueue final : public SerialQueue
{
public:
    struct Shared
    {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::pair<std::uint64_t, std::function<void()>>> tasks;
        std::vector<std::uint64_t> delays; // every delay asked for, in order
        int queuesMade = 0;
        bool alive = false;
    };
    explicit ManualQueue(std::shared_ptr<Shared> s) : m_s(std::move(s))
    {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        ++m_s->queuesMade;
        m_s->alive = true;
    }
    ~ManualQueue() override
    {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        m_s->tasks.clear();
        m_s->alive = false;
        m_s->cv.notify_all();
    }
    void Post(std::function<void()> task) override { PostAfter(0, std::move(task)); }
    void PostAfter(std::uint64_t delayMs, std::function<void()> task) override
    {
        std::lock_guard<std::mutex> lock(m_s->mutex);
        m_s->tasks.emplace_back(delayMs, std::move(task));
        m_s->delays.push_back(delayMs);
        m_s->cv.notify_all();
    }

private:
    std::shared_ptr<Shared> m_s;
};

// Waits (up to 10 s) for a queued task and runs it after moving the clock.
// false when the queue went away (the watch ended) or nothing came.
inline bool RunNext(ManualQueue::Shared& s, FakeClock& clock)
{
    std::function<void()> task;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        s.cv.wait_for(lock, std::chrono::seconds(10), [&] { return !s.tasks.empty() || !s.alive; });
        if (s.tasks.empty())
            return false;
        clock.Advance(s.tasks.front().first);
        task = std::move(s.tasks.front().second);
        s.tasks.pop_front();
    }
    task();
    return true;
}

// The product-modules tree of series "QD7176" under a temporary root.
class MonitorTree
{
public:
    MonitorTree()
    {
        root = fs::temp_directory_path() /
               ("statusmonitor-" + std::to_string(::getpid()) + "-" + std::to_string(counter()++));
        fs::create_directories(root);
        paths::SetRoot(root.string());
        modelDir = root / "Library/Printers/Varnix/Agents/ProductModules";
        series = modelDir / "QD7176";
        WriteText(modelDir / "product.cfg", R"({"printer_info":[
            {"device_name":"KS785N","series_name":"QD7176","ResourcesDir":"KS785N_res",
             "SM_dynamic_version":0,"color_type":"k","PurchaseButtonTitle":"Buy toner",
             "dynamic_oid":"1.3.6.1.4.1.99999.10.4.2",
             "usb_request_parameters":{"bmRequestType":193,"bRequest":1,"wValue":2,"wIndex":0,"wLength":392}},
            {"device_name":"KR8555","series_name":"QD7176","ResourcesDir":"KR_res",
             "SM_dynamic_version":1,"color_type":"CMYK","SNMP_OID":{"dynamic_oid":"1.3.6.1.4.1.99999.9.9"}},
            {"device_name":"KS875-ADN","series_name":"QD7176","ResourcesDir":"ADN_res","color_type":""},
            {"device_name":"OTHER1","series_name":"OTHERSERIES","ResourcesDir":"O_res"}]})");
        WriteText(series / "Strings/en.lproj/SM.strings", kTexts);
        WriteText(series / "GifData.strings",
                  "\"0x30103011_gif\" = \"toner\";\n\"Power_Off_gif\" = \"poweroff.gif\";\n");
        WriteText(series / "KS785N_res/KS785N.png", "png");
        WriteText(series / "KS785N_res/KS785N_res.png", "png");
        WriteText(series / "Other/special_status.cfg",
                  R"([{"status_id":["0x30200001","0x30200002"],"new_id":"0x30299999",
                       "sub_resume_id":"extra_note"}])");
        WriteText(series / "Other/ignore_status.cfg", "0x30200003\n0x30200004");
        bundlePath = modelDir / "Apps/printmonitor.app";
        fs::create_directories(bundlePath);
        // The framework loads the product module from the same folder.
        fs::copy_file(INFOMODULE_SO_PATH, modelDir / "libinfomodule.so",
                      fs::copy_options::overwrite_existing);
    }
    ~MonitorTree()
    {
        paths::SetRoot("");
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    static int& counter()
    {
        static int n = 0;
        return n;
    }

    VXApp::Info AppInfo() const
    {
        VXApp::Info info;
        info.bundlePath = bundlePath.string();
        info.bundleIdentifier = "com.varnix.printmonitor.QD7176";
        info.resourceDir = (bundlePath / "Contents/Resources").string();
        return info;
    }

    static constexpr const char* kTexts = R"(/* status texts of the test series */
"0x30103011_title" = "Toner empty";
"0x30103011_resume" = "Replace the toner cartridge.";
"0x30102029_title" = "Paper mismatch";
"0x30102029_resume" = "Load %Text% paper.";
"paper_list_0x03" = "A4";
"0x30200001_title" = "Jam";
"0x30200001_resume" = "Remove the jam.";
"0x30200002_title" = "Cover open";
"0x30200002_resume" = "Close the cover.";
"0x30299999_title" = "Jam with cover open";
"0x30299999_gif" = "combo.gif";
"extra_note" = "Call service if it repeats.";
"0x30200003_title" = "Ignored status";
"0x30300003_title" = "Two placeholders";
"0x30300003_resume" = "A %@ B %Text%";
"0x10101005_title" = "Warming up";
"0x10101005_resume" = "Please wait.";
"0x30300005_resume" = "Help without a title";
"0x30100066_title" = "Printing";
"0x30103009_title" = "Cyan toner empty";
"powerOffTitle_unused" = "x";
)";

    fs::path root, modelDir, series, bundlePath;
};

inline std::string ModuleDir() { return fs::path(INFOMODULE_SO_PATH).parent_path().string(); }

// The dynamic information JSON of a record, as the real product module
// writes it.
inline std::string ModuleJson(roziz::Server& server, const printersim::DynamicState& state)
{
    const auto json = server.DecodeDataFromRaw(printersim::DynamicRecord(state),
                                               roziz::kInfoTypeDynamic, "KS785N");
    EXPECT_TRUE(json) << "the module made no text";
    return json ? std::string(json->begin(), json->end()) : std::string();
}

} // namespace vx::statusmonitor::test
