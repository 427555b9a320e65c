// What the TWAIN data source adds to a scan: a 10-page 300 dpi colour A4
// feeder job from the simulated scanner, once through the scanner manager
// alone into page files (as the data source's facade builds it: the same
// device objects, page manager and job settings), once through twainds as a
// TWAIN application meets it (source manager, DS_Entry, the scan thread,
// every row taken by memory transfers into a reused 128 KiB buffer). Each run
// is a process of its own, so its peak memory (the kernel's high-water mark)
// is its own. Targets: twainds adds less than 5 % of wall time and less than
// 64 MiB of peak memory.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "mac_Scanner/scannermanager/common/comminterface.h"
#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"
#include "mac_Scanner/scannermanager/scannermanager.h"
#include "mac_Scanner/twain/dsentry.h"
#include "mac_Scanner/twain/dsscan.h"
#include "mac_Scanner/twain/testbundle.h"
#include "platform/base/clock.h"
#include "tests/scansim/scansim.h"
#include "tests/twainhost/session.h"

#include "bench/scanjob.h"

namespace {

constexpr int kPages = 10;
constexpr char kModel[] = "KS785ADN Series";
constexpr char kSource[] = "Varnix KS875 Series TWAIN";
constexpr std::uint32_t kBuffer = 128 * 1024;

using benchscan::NoWaitClock;

scansim::Config DeviceConfig()
{
    scansim::Config cfg;
    cfg.feederSheets = kPages;
    cfg.jpegBytesPerPacket = 256 * 1024;
    return cfg;
}

// The job twainds makes of a fresh settings object with the feeder chosen,
// the default A4 frame and 300 dpi, on an A3 device.
ScanSetting TwainJob()
{
    VXQD7176_ScanImgSetting settings;
    settings.setScanSource(kSourceFeeder);
    return MakeScanSetting(settings, GetDefaultImageLayout(), 300.0f, true);
}

struct RunResult
{
    double seconds = -1;
    double maxRssMiB = 0;
    int pages = 0;
};

// The scanner manager alone, built as the facade builds it.
int ScanManagerJob(const scansim::Server& server, const std::string& folder, double* seconds)
{
    NoWaitClock clock;
    LldOpenRecord record;
    record.deps.clock = &clock;
    record.deps.network.portOverride = std::to_string(server.Port());
    LldFunctionsDriver driver(record);
    ScannerManagerDeps deps;
    deps.scan.lld = &driver;
    deps.scan.clock = &clock;
    ScannerManager manager(deps);
    CommDeps comm;
    comm.clock = &clock;
    auto* device = new DeviceInterface(comm);
    manager.installDevice(0, device);
    manager.installDevice(1, device);
    DataManagerDeps pages;
    pages.clock = &clock;
    pages.pageParent = folder;
    manager.installScanedDataManager(new ScanedImgEffectManager(pages));
    const std::string uri = "net://" + server.Address() + ":9200";
    if (manager.init(uri.c_str(), (std::string("MDL:") + kModel).c_str()) != 0)
        return -1;
    ScanParaStruct para{};
    para.setting = TwainJob();
    manager.parseScanSettings(&para.setting, &para, get_deviceInfo(kModel));
    ScanedImagesStruct images{};
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = manager.scan(&para.setting, nullptr, nullptr, &images);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    manager.exit();
    const int stored = rc == 0 ? int(images.images.size()) : -rc;
    ScanedDataManager::clearScanedImages(&images);
    return stored;
}

// The same job through twainds: a TWAIN application with the source
// manager, taking every page by memory transfers.
int TwainJobThroughTwainds(const scansim::Server& server, const std::string& folder,
                           double* seconds)
{
    NoWaitClock clock;
    twainhost::Session session;
    if (!session.OpenDsm() || !session.OpenSource(kSource))
        return -1;
    void* bundle = ::dlopen(VX_TWAINDS_TEST_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    const auto setup =
        bundle ? reinterpret_cast<VXTwaindsTest_SetupFn>(::dlsym(bundle, "VXTwaindsTest_Setup"))
               : nullptr;
    if (!setup)
        return -1;
    const std::string port = std::to_string(server.Port());
    VXTwaindsTestSetup s{};
    s.clock = &clock;
    s.netAddress = server.Address().c_str();
    s.netPort = port.c_str();
    s.netModel = kModel;
    s.pageParent = folder.c_str();
    s.scanSource = kSourceFeeder;
    setup(&s);
    std::vector<std::uint8_t> buffer(kBuffer);
    int pages = 0;
    const auto t0 = std::chrono::steady_clock::now();
    if (session.Enable(false) != TWRC_SUCCESS)
        return -1;
    for (;;) {
        const auto message = session.WaitForMessage(600000);
        if (!message || *message != MSG_XFERREADY)
            break;
        TW_IMAGEINFO info{};
        if (session.ImageInfo(&info) != TWRC_SUCCESS)
            return -1;
        TW_UINT16 rc = TWRC_SUCCESS;
        while (rc == TWRC_SUCCESS) {
            TW_IMAGEMEMXFER x{};
            x.Memory.Flags = TWMF_APPOWNS | TWMF_POINTER;
            x.Memory.Length = kBuffer;
            x.Memory.TheMem = buffer.data();
            rc = session.Call(true, DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET, &x);
            benchmark::DoNotOptimize(buffer.data());
        }
        if (rc != TWRC_XFERDONE)
            return -1;
        ++pages;
        TW_UINT16 count = 0;
        if (session.EndXfer(&count) != TWRC_SUCCESS)
            return -1;
    }
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    session.Disable();
    session.CloseSource();
    return pages;
}

// Runs one job in a child process with its own simulator; its time, its
// peak memory and the pages it stored or transferred.
RunResult InChild(bool throughTwainds, const std::string& folder)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        scansim::Server server(DeviceConfig());
        double seconds = -1;
        int pages = -1;
        if (server.Start())
            pages = throughTwainds ? TwainJobThroughTwainds(server, folder, &seconds)
                                   : ScanManagerJob(server, folder, &seconds);
        const double out[2] = {seconds, double(pages)};
        (void)!::write(fds[1], out, sizeof out);
        std::_Exit(0);
    }
    ::close(fds[1]);
    double in[2] = {-1, 0};
    (void)!::read(fds[0], in, sizeof in);
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    RunResult r;
    r.seconds = in[0];
    r.pages = int(in[1]);
    r.maxRssMiB = double(usage.ru_maxrss) / 1024.0; // kilobytes
    return r;
}

void BM_TwaindsFeederJob300(benchmark::State& state)
{
    ::setenv("VX_TWAIN_SOURCES", VX_TWAINDS_TEST_SOURCES, 1);
    char tmpl[] = "/tmp/twainds_bench.XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    double manager = 0, twainds = 0, managerRss = 0, twaindsRss = 0;
    for (auto _ : state) {
        const RunResult a = InChild(false, tmpl);
        const RunResult b = InChild(true, tmpl);
        if (a.pages != kPages || b.pages != kPages) {
            state.SkipWithError(("pages missing: scanner manager " + std::to_string(a.pages) +
                                 ", twainds " + std::to_string(b.pages))
                                    .c_str());
            break;
        }
        manager += a.seconds;
        twainds += b.seconds;
        managerRss = std::max(managerRss, a.maxRssMiB);
        twaindsRss = std::max(twaindsRss, b.maxRssMiB);
    }
    ::rmdir(tmpl);
    const double n = static_cast<double>(state.iterations());
    state.counters["pages"] = kPages;
    state.counters["scanmanager_s"] = manager / n;
    state.counters["twainds_s"] = twainds / n;
    state.counters["overhead_pct"] = manager > 0 ? (twainds / manager - 1) * 100 : 0;
    state.counters["scanmanager_peak_MiB"] = managerRss;
    state.counters["twainds_peak_MiB"] = twaindsRss;
    state.counters["added_peak_MiB"] = twaindsRss - managerRss;
}
BENCHMARK(BM_TwaindsFeederJob300)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
