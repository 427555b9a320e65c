// Test helper shared by the A3 engine tests (simulator over TCP, document
// steps, engine over USB): a clock that never waits, the program-wide
// temporary folder, the log switch, a short-fused TCP stream to the
// simulator and the page record the tests collect.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "mac_Scanner/swlld/a3/tscanner_a3.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/paths/paths.h"

namespace a3enginetest {

// Seconds and sleeps that never wait: every sleep moves the clock on (in
// milliseconds from `startMs`).
class FakeClock : public vx::Clock
{
public:
    explicit FakeClock(std::uint64_t startMs) : m_ms(startMs) {}
    std::uint64_t NowMs() override { return m_ms.load(); }
    std::uint32_t NowSeconds() { return static_cast<std::uint32_t>(m_ms.load() / 1000); }
    void SleepMs(std::uint32_t ms) override
    {
        m_slept += ms;
        m_ms += ms;
        if (m_onSleep)
            m_onSleep();
    }
    std::atomic<std::uint64_t> m_ms;
    std::atomic<std::uint64_t> m_slept{0};
    std::function<void()> m_onSleep; // set only while no engine runs
};

// Engine log lines go to stderr when the variable `envName` is set, else nowhere.
inline vx::LogFn TestLog(const char* envName)
{
    if (std::getenv(envName) == nullptr)
        return {};
    return [](vx::LogLevel, std::string_view l) { std::fwrite(l.data(), 1, l.size(), stderr); };
}

// The lld functions' own log (the functions without a handle) likewise.
inline void QuietLldLog(const char* envName)
{
    if (std::getenv(envName) != nullptr)
        SetLldLogSink([](const std::string& l) { std::fputs(l.c_str(), stderr); });
    else
        SetLldLogSink([](const std::string&) {});
}

// Opens the device through the lld functions with the engine given `clock`,
// the test log and `makeStream` (empty: the engine's own streams).
inline unsigned char OpenDevice(tagDevice* device, IScanner** handle, vx::Clock* clock,
                                StreamMaker makeStream = {}, EngineDeps deps = {})
{
    LldOpenRecord record;
    record.deps = std::move(deps);
    record.deps.clock = clock;
    if (!record.deps.log)
        record.deps.log = TestLog("A3_TEST_LOG");
    record.deps.makeStream = std::move(makeStream);
    return lld_open_device_with(device, record, handle);
}

// The program's private temporary folder (TMPDIR points into it, so the
// engine's spool files land there), the quiet log, and everything removed at
// the end. `*dir` receives the folder.
class Environment : public ::testing::Environment
{
public:
    Environment(std::string prefix, std::string* dir) : m_prefix(std::move(prefix)), m_dir(dir) {}
    void SetUp() override
    {
        std::string tmpl = "/tmp/" + m_prefix + ".XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        *m_dir = tmpl;
        ::setenv("TMPDIR", tmpl.c_str(), 1);
        vx::paths::SetRoot("");
        QuietLldLog("A3_TEST_LOG");
    }
    void TearDown() override
    {
        SetLldLogSink({});
        const std::string cmd = "rm -rf '" + *m_dir + "'";
        (void)std::system(cmd.c_str());
    }

private:
    std::string m_prefix;
    std::string* m_dir;
};

// The names in a folder and in the folders within it (the page pools keep
// their files in a private folder of their own, which counts too).
inline std::vector<std::string> FilesIn(const std::string& dir)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir, ec))
        names.push_back(e.path().filename().string());
    return names;
}

// A TCP stream to the simulator with a short cap on every time-out (so a
// stalled device fails fast) and optional byte filters for fault tests.
class TestStream : public ITStream
{
public:
    TestStream(std::string port, unsigned int capMs) : m_capMs(capMs)
    {
        m_net.SetPortOverride(std::move(port));
        CNetworkStream::Timings t;
        t.connectLimitMs = 2000;
        t.ioTimeoutMs = capMs;
        m_net.SetTimings(t);
    }
    unsigned int Open(tagDevice* d) override { return m_net.Open(d); }
    unsigned int Close() override { return m_net.Close(); }
    unsigned int Read(void* b, unsigned int n, unsigned int* c) override
    {
        return m_net.Read(b, n, c);
    }
    unsigned int Write(const void* b, unsigned int n, unsigned int* c) override
    {
        return m_net.Write(b, n, c);
    }
    unsigned int Read(void* b, unsigned int n) override
    {
        const unsigned int r = m_net.Read(b, n);
        if (r == 0 && onRead)
            onRead(static_cast<unsigned char*>(b), n);
        return r;
    }
    unsigned int Write(const void* b, unsigned int n) override
    {
        std::vector<unsigned char> copy(static_cast<const unsigned char*>(b),
                                        static_cast<const unsigned char*>(b) + n);
        if (onWrite)
            onWrite(copy.data(), n);
        return m_net.Write(copy.data(), n);
    }
    unsigned int SetMFPTimeOut(int seconds) override
    {
        m_net.SetTimeOutMs(
            std::min<unsigned int>(static_cast<unsigned int>(seconds) * 1000u, m_capMs));
        return 0;
    }
    std::function<void(unsigned char*, unsigned int)> onRead, onWrite;

private:
    CNetworkStream m_net;
    unsigned int m_capMs;
};

// The device record of the simulated network scanner at `address`.
inline tagDevice NetRecord(const std::string& address)
{
    tagDevice d{};
    std::snprintf(d.address, sizeof d.address, "%s", address.c_str());
    std::snprintf(d.modelName, sizeof d.modelName, "QD 7176");
    d.connType = LLD_CONN_NET;
    d.platformType = 11;
    return d;
}

// A scan parameter block: `src` and `mode` as the lld names them, `res` dpi
// both ways, a `w` x `h` window in pixels, no scaling, threshold 128, raw
// lines or JPEG data.
inline tagScanParameter Param(int src, int mode, int res, unsigned w, unsigned h, bool raw)
{
    tagScanParameter p{};
    p.scanSrc = static_cast<std::uint8_t>(src);
    p.colorMode = static_cast<std::uint8_t>(mode);
    p.resX = p.resY = static_cast<std::uint16_t>(res);
    p.Width = w;
    p.Height = h;
    p.ImageScaleRate = 100;
    p.Threshold = 128;
    p.ScanDataType = raw ? 1 : 0;
    return p;
}

// One page as the host reads it: the image record, then its data.
struct Page
{
    TagPageInfo info{};
    std::vector<unsigned char> data;
};

} // namespace a3enginetest
