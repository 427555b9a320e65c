// printmonitor end to end: a private cupsd with a queue from the series' PPD
// whose device is the simulated printer on USB; printing through the queue
// makes gdifilter post the job-start notification, the monitor starts
// polling the printer, the status window shows what the printer reports and
// closes when the status clears. A queue removed from CUPS loses its
// registration; made again at another printer, it is watched there.
#include "platform/pdf/testpdf.h"
#include "platform/usb/usbsim.h"
#include "tests/cups/privatecupsd.h"
#include "tools/foundation/Common/uitest_util.h"
#include "tools/mac_statusmonitor/monitorprogram.h"
#include "tools/mac_statusmonitor/statusmonitor_testutil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace vx::statusmonitor::test {
namespace {

using vx::testing::PrivateCupsd;

const char* kOfficeUri = "usb://Varnix/KS785N%20Series?serial=SIM0000001";
const char* kSecondUri = "usb://Varnix/KS785N%20Series?serial=SIM0000002";

// Runs the main thread's events until `done` holds or 15 s passed.
template <class F> bool Until(F done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class PrintMonitorRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const std::string why = PrivateCupsd::Unavailable(); !why.empty())
            GTEST_SKIP() << why;
        foundation::testing::UiApp();
        // The series' texts for the statuses this printer will report.
        std::ofstream(tree.series / "Strings/en.lproj/SM.strings", std::ios::app)
            << "\"0x30201001_title\" = \"Out of paper\";\n"
               "\"0x30201001_resume\" = \"Load paper into the tray.\";\n";
        notifyDir = tree.root / "notify";
        std::filesystem::create_directories(notifyDir);
        ::chmod(tree.root.c_str(), 0755);
        ::chmod(notifyDir.c_str(), 01777); // gdifilter runs as the spooler's user
        ::setenv("VX_NOTIFY_DIR", notifyDir.c_str(), 1);

        PrivateCupsd::Options options;
        options.filters["pdfprefilter"] = VX_PDFPREFILTER_EXE;
        options.filters["gdifilter"] = VX_GDIFILTER_EXE;
        options.setEnv["VX_NOTIFY_DIR"] = notifyDir.string();
        std::string error;
        cupsd = PrivateCupsd::Start(&error, options);
        ASSERT_TRUE(cupsd) << error;
        // Every thread of libcups (the monitor's poll too) reads the server here.
        ::setenv("CUPS_SERVER", cupsd->server().c_str(), 1);

        printer = std::make_unique<printersim::Printer>(printersim::Printer::Identity{});
        bus.Plug(printer->Device());
        printersim::Printer::Identity second;
        second.serial = "SIM0000002";
        second.locationId = 0x14200000;
        printer2 = std::make_unique<printersim::Printer>(second);
        bus.Plug(printer2->Device());
        Report(*printer, 60, {});
        Report(*printer2, 60, {});

        MonitorConfig c;
        c.appInfo = tree.AppInfo();
        c.log = [this](LogLevel, std::string_view line) {
            std::lock_guard<std::mutex> lock(logMutex);
            log += std::string(line) + "\n";
        };
        c.tuneServer = [this](roziz::ServerConfig& sc) { sc.bus = &bus; };
        c.bonjour = false;
        program = std::make_unique<MonitorProgram>(c);
        program->app().setLanguageInputs([] { return LanguageInputs{{"en.lproj"}, {"en"}, "en"}; });
        program->Launch();
    }

    void TearDown() override
    {
        program.reset();
        cupsd.reset();
        ::unsetenv("CUPS_SERVER");
        ::unsetenv("VX_NOTIFY_DIR");
    }

    // Status 3 with black toner at `k` per cent and these status ids.
    static void Report(printersim::Printer& p, std::uint8_t k, std::vector<std::uint32_t> ids)
    {
        printersim::DynamicState s;
        s.printerStatus = 3;
        s.k = k;
        for (std::uint32_t id : ids)
            s.items.push_back({id, 0});
        p.SetDynamicRecord(printersim::DynamicRecord(s));
    }

    void AddQueue(const std::string& name, const std::string& uri)
    {
        std::string error, out;
        const std::string ppd =
            std::string(VX_SOURCE_DIR) + "/print/gdifilter/ppd/Varnix_KS785N.ppd";
        ASSERT_TRUE(cupsd->AddQueue(name, ppd, &error)) << error;
        ASSERT_EQ(cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-p", name, "-v",
                                    uri, "-D", name + " printer"},
                                   &out),
                  0)
            << out;
    }

    void Print(const std::string& queue)
    {
        const std::string pdf = (tree.root / "in.pdf").string();
        vx::pdf::WriteTestPdf(pdf, vx::pdf::LabelledPages(1));
        std::string error;
        ASSERT_GT(cupsd->Print(queue, pdf, {}, &error), 0) << error;
    }

    bool Registered(const std::string& name)
    {
        const auto r = program->service().RegisteredQueues();
        return std::find(r.begin(), r.end(), name) != r.end();
    }

    std::string Log()
    {
        std::lock_guard<std::mutex> lock(logMutex);
        return log;
    }

    VXShowView& View() { return *program->window().contentView(); }

    MonitorTree tree;
    std::filesystem::path notifyDir;
    usb::SimBus bus;
    std::unique_ptr<printersim::Printer> printer, printer2;
    std::unique_ptr<PrivateCupsd> cupsd;
    std::mutex logMutex;
    std::string log;
    std::unique_ptr<MonitorProgram> program;
};

TEST_F(PrintMonitorRoad, JobStartBringsTheStatusWindowUntilTheStatusClears)
{
    AddQueue("office", kOfficeUri);
    AddQueue("lab", "socket://192.0.2.10:9100");
    ASSERT_TRUE(Until([&] { return Registered("office") && Registered("lab"); })) << Log();
    EXPECT_FALSE(program->service().Watcher("office"));

    // Paper out, toner at 8 per cent.
    Report(*printer, 8, {0x30201001});
    Print("office");
    ASSERT_TRUE(Until([&] { return program->window().isVisible(); })) << Log() << cupsd->ErrorLog();
    EXPECT_TRUE(Log().find("🚨 收到打印信号！打印机名: office URI: " + std::string(kOfficeUri)) !=
                std::string::npos);
    auto watcher = program->service().Watcher("office");
    ASSERT_TRUE(watcher);
    EXPECT_EQ(watcher->URI(), kOfficeUri);
    EXPECT_EQ(View().titleLabel()->text(), "Out of paper");
    EXPECT_EQ(View().helpTextView()->toPlainText(), "Load paper into the tray.");
    EXPECT_EQ(View().printerTypeLabel()->text(), "office printer");
    EXPECT_EQ(View().percentageLabel(1)->text(), "8%");
    foundation::testing::SaveScreenshot(&program->window(), "printmonitor_road_paper_out");

    // Then toner empty; then nothing: the window closes.
    Report(*printer, 0, {0x30103011});
    ASSERT_TRUE(Until([&] { return View().titleLabel()->text() == "Toner empty"; })) << Log();
    EXPECT_TRUE(program->window().isVisible());
    Report(*printer, 60, {});
    ASSERT_TRUE(Until([&] { return !program->window().isVisible(); })) << Log();

    // A second job while the watcher runs makes no second watcher.
    // (The first job waits for the USB device, which only the monitor's
    // simulated bus has: cancelled so that the next one starts.)
    std::string out;
    ASSERT_EQ(cupsd->RunClient({"/usr/bin/cancel", "-h", cupsd->server(), "-a", "office"}, &out), 0)
        << out;
    ASSERT_EQ(program->service().Watcher("office"), watcher) << "the watch goes on";
    Print("office");
    ASSERT_TRUE(Until([&] {
        return Log().find("🚨 重复信号！忽略 ==> 打印机名: office") != std::string::npos;
    })) << Log();
    EXPECT_EQ(program->service().Watcher("office"), watcher);

    // The queue leaves CUPS: its registration goes (the other stays).
    ASSERT_EQ(cupsd->RunClient({"/usr/sbin/lpadmin", "-h", cupsd->server(), "-x", "office"}, &out),
              0)
        << out;
    ASSERT_TRUE(Until([&] { return !Registered("office"); })) << Log();
    EXPECT_TRUE(Registered("lab"));
    EXPECT_FALSE(program->service().Watcher("office"));

    // Made again under the same name at the second printer: watched there.
    Report(*printer2, 30, {0x30103011});
    AddQueue("office", kSecondUri);
    ASSERT_TRUE(Until([&] { return Registered("office"); })) << Log();
    Print("office");
    ASSERT_TRUE(Until([&] {
        auto w = program->service().Watcher("office");
        return w && program->window().isVisible();
    })) << Log();
    EXPECT_EQ(program->service().Watcher("office")->URI(), kSecondUri);
    EXPECT_EQ(View().titleLabel()->text(), "Toner empty");
    EXPECT_GT(printer2->InfoReads(), 0);
}

} // namespace
} // namespace vx::statusmonitor::test
