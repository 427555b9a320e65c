// Tests of the Image Capture module: a private root for the scanner
// library's lock files and temporary files, the simulated scanner over TCP,
// and the module's bundle from the build folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "mac_Scanner/ica/modulewindows.h"
#include "mac_Scanner/ica/scanprotocol.h"
#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "platform/ica/bundle.h"
#include "platform/paths/paths.h"
#include "tests/scansim/scansim.h"

namespace icatest {

// Everything the library writes goes below one folder, removed at the end.
class Environment : public ::testing::Environment
{
public:
    explicit Environment(std::string* dir) : m_dir(dir) {}
    void SetUp() override
    {
        std::string tmpl = "/tmp/icamodule_test.XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        *m_dir = tmpl;
        ::setenv("TMPDIR", tmpl.c_str(), 1);
        vx::paths::SetRoot(tmpl);
        a3enginetest::QuietLldLog("ICA_TEST_LOG");
        vx::ica::SetBundlePath(VX_ICA_BUNDLE);
    }
    void TearDown() override
    {
        vx::paths::SetRoot("");
        const std::string cmd = "rm -rf '" + *m_dir + "'";
        (void)std::system(cmd.c_str());
    }

private:
    std::string* m_dir;
};

// The root of this test program (registered once, in icamodule_test.cpp).
inline std::string g_root;

inline vx::LogFn Log() { return a3enginetest::TestLog("ICA_TEST_LOG"); }

// Protocol objects whose engines run on a clock that never waits (no real
// pauses between jobs).
inline ProtocolDeps FastDeps()
{
    static a3enginetest::FakeClock clock{1'000'000'000ull};
    static LldFunctionsDriver driver = [] {
        LldOpenRecord record;
        record.deps.clock = &clock;
        record.deps.log = Log();
        return LldFunctionsDriver(record);
    }();
    ProtocolDeps deps;
    deps.manager.scan.lld = &driver;
    deps.manager.scan.clock = &clock;
    deps.manager.scan.log = Log();
    deps.comm.log = Log();
    return deps;
}

// A protocol object that answers every call with success and does nothing;
// test protocols override what their test plays.
class QuietProtocol : public ScannerProtocol
{
public:
    void releaseDevice() override {}
    int openSession() override { return 0; }
    void closeSession() override {}
    int lockScanner(int, int) override { return 0; }
    int unlockScanner() override { return 0; }
    bool isLocked() override { return false; }
    int getCurScanLineNum(int*, int*) override { return 0; }
    int setScanJobSettings(const JobSettingParams*) override { return 0; }
    int getScanJobSettings(JobSettingParams* s) override
    {
        *s = JobSettingParams{};
        return 0;
    }
    int setDefaultScanJobSetting() override { return 0; }
    void setBaseOutputFile(const std::string&) override {}
    int getADFPaperStatus(int* status) override
    {
        *status = 2;
        return 0;
    }
    int startScan() override { return 0; }
    int stopScan() override { return 0; }
    int cancelScanJob() override { return 0; }
    int setCallbackFun(ScnrNotifyCallback, void*) override { return 0; }
    int startMonitoringPushEvent() override { return 0; }
    void stopMonitoringPushEvent() override {}
    int sendMessage(int, int, int) override { return 0; }
    int sendMessageAndReturn(int, int, int) override { return 0; }
    int sendMessageWithParam(int, int, int, void*, int*) override { return 0; }
    int sendMessageAndRead(int, int, int, void*, int*) override { return 0; }
    int sendMessageAndWrite(int, const void*, int, int, int) override { return 0; }
};

// Windows that only record what the device object asked of them, one line
// per call ("alert KEY", "progress 57", "show tips", ...).
class RecordingWindows : public ModuleWindows
{
public:
    std::string LocalizedString(const std::string& key) override { return "[" + key + "]"; }
    void ShowAlert(const std::string& key) override { Add("alert " + key); }
    void ShowProgressWindow(ScanOwner* owner) override
    {
        progressOwner = owner;
        Add("show progress");
    }
    void CloseProgressWindow() override { Add("close progress"); }
    void SetProgress(double percent) override { Add("progress " + std::to_string(int(percent))); }
    void DisableProgressCancel() override { Add("disable progress cancel"); }
    void ShowMergeWindow(ScanOwner* owner) override
    {
        mergeOwner = owner;
        Add("show merge");
    }
    void CloseMergeWindow() override { Add("close merge"); }
    void SetMergeProgress(double percent) override
    {
        Add("merge progress " + std::to_string(int(percent)));
    }
    void SetMergePage(int page) override { Add("merge page " + std::to_string(page)); }
    void SetMergeWaiting(bool waiting) override { Add(waiting ? "merge waiting" : "merge busy"); }
    void DisableMergeCancel() override { Add("disable merge cancel"); }
    void ShowManualDuplexTips() override { Add("show tips"); }
    void CloseManualDuplexTips() override { Add("close tips"); }

    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Alerts()
    {
        std::vector<std::string> out;
        for (const std::string& c : Calls())
            if (c.rfind("alert ", 0) == 0)
                out.push_back(c.substr(6));
        return out;
    }
    ScanOwner* progressOwner = nullptr;
    ScanOwner* mergeOwner = nullptr;

private:
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_calls.push_back(std::move(call));
    }
    std::mutex m_mutex;
    std::vector<std::string> m_calls;
};

// The simulated scanner on loopback.
inline std::unique_ptr<scansim::Server> StartScanner(scansim::Config config = {})
{
    auto server = std::make_unique<scansim::Server>(config);
    if (!server->Start())
        return nullptr;
    return server;
}

inline std::string NetUri(const scansim::Server& s)
{
    return "net://" + s.Address() + ":" + std::to_string(s.Port());
}

} // namespace icatest
