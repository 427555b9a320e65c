// What the scan manager library adds to a scan: a 20-page 300 dpi colour A4
// feeder job from the simulated scanner, once through the scan device and
// the page manager into page files (the host's callback takes every phase),
// once read through the bare lld functions with the data dropped. Both runs
// pay the simulator, the transfer and the engine's page processing, so the
// difference is the library: the read loop, the page files, the band path.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdint>
#include <string_view>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "mac_Scanner/scannermanager/scandevice.h"
#include "mac_Scanner/scannermanager/scaneddatamanager.h"
#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/base/clock.h"
#include "tests/scansim/scansim.h"

#include "bench/scanjob.h"

namespace {

constexpr int kPages = 20;

using benchscan::NoWaitClock;

// What every device of the benchmark is opened with: the simulator's port, the
// clock above, and the log only when SM_BENCH_LOG is set.
LldOpenRecord Record(const std::string& port, vx::Clock* clock)
{
    LldOpenRecord record;
    record.deps.clock = clock;
    record.deps.network.portOverride = port;
    if (std::getenv("SM_BENCH_LOG") != nullptr)
        record.deps.log = [](vx::LogLevel, std::string_view line) {
            std::fprintf(stderr, "%.*s", static_cast<int>(line.size()), line.data());
        };
    return record;
}

scansim::Config DeviceConfig()
{
    scansim::Config cfg;
    cfg.feederSheets = kPages;
    cfg.jpegBytesPerPacket = 256 * 1024;
    return cfg;
}

ScanSetting Setting()
{
    ScanSetting s;
    vendor_get_default_scanSetting(get_deviceInfo("KS785ADN Series"), &s);
    s.Source = kSourceFeeder;
    s.ColorType = kColorRGB;
    s.Resolution = 300;
    return s;
}

int HostCallback(void* user, int phase, const ScanStruct*, long)
{
    if (phase == kPhasePageDone)
        ++*static_cast<int*>(user);
    return 0;
}

// Through the library; returns the pages stored.
int LibraryJob(const std::string& address, const std::string& folder, LldFunctionsDriver* driver)
{
    ScanDeps scanDeps;
    scanDeps.lld = driver;
    ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"), scanDeps);
    DataManagerDeps deps;
    deps.pageParent = folder;
    ScanedDataManager manager(deps);
    ScanedImagesStruct list{};
    int pages = 0;
    if (scanner.open(("net://" + address).c_str()) != 0)
        return -1;
    manager.init(scanner.scanStruct());
    manager.setHost(&HostCallback, &pages, &list);
    const ScanSetting s = Setting();
    scanner.scan(&s, &ScanedDataManager::callback_scanedImage, &manager);
    manager.exit(true);
    scanner.close();
    const int stored = int(list.images.size());
    ScanedDataManager::clearScanedImages(&list);
    return stored;
}

// The same job through the bare lld functions, with the parameter block the
// library sends.
int BareJob(const std::string& address, const LldOpenRecord& record)
{
    ScanL scanner(nullptr, get_deviceInfo("KS785ADN Series"));
    const ScanSetting s = Setting();
    // Fill the block without a device: the driver call fails, the block stays.
    scanner.setScanJobSettings(&s);
    tagScanParameter p = scanner.lastParameterBlock();
    tagDevice d{};
    std::snprintf(d.address, sizeof d.address, "%s", address.c_str());
    std::snprintf(d.modelName, sizeof d.modelName, "KS785ADN Series");
    d.connType = LLD_CONN_NET;
    d.platformType = 11;
    IScanner* h = nullptr;
    if (lld_open_device_with(&d, record, &h) != 0)
        return -1;
    int pages = 0;
    if (lld_set_scan_param(h, &p) == 0 && lld_start_scan(h) == 0) {
        pages = benchscan::ReadScanJob(h, 1 << 20);
        lld_end_scan(h);
    }
    lld_close_device(h);
    return pages;
}

void BM_ScanManagerFeederJob300(benchmark::State& state)
{
    NoWaitClock clock;
    scansim::Server server(DeviceConfig());
    if (!server.Start()) {
        state.SkipWithError("no simulator");
        return;
    }
    const LldOpenRecord record = Record(std::to_string(server.Port()), &clock);
    LldFunctionsDriver driver(record);
    char tmpl[] = "/tmp/scannermanager_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    double library = 0, bare = 0;
    int a = 0, b = 0;
    for (auto _ : state) {
        server.device().SetConfig(DeviceConfig());
        const auto t0 = std::chrono::steady_clock::now();
        b = BareJob(server.Address(), record);
        const auto t1 = std::chrono::steady_clock::now();
        server.device().SetConfig(DeviceConfig());
        const auto t2 = std::chrono::steady_clock::now();
        a = LibraryJob(server.Address(), tmpl, &driver);
        const auto t3 = std::chrono::steady_clock::now();
        bare += std::chrono::duration<double>(t1 - t0).count();
        library += std::chrono::duration<double>(t3 - t2).count();
        if (a != kPages || b != kPages)
            state.SkipWithError(
                ("pages missing: library " + std::to_string(a) + ", bare " + std::to_string(b))
                    .c_str());
    }
    api_rmdir(tmpl);
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = a;
    state.counters["bare_s"] = bare / n;
    state.counters["library_s"] = library / n;
    state.counters["overhead_pct"] = bare > 0 ? (library / bare - 1) * 100 : 0;
}
BENCHMARK(BM_ScanManagerFeederJob300)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
