#include "mac_Scanner/scannermanager/uriscan.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mac_Scanner/scannermanager/deviceuri.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "platform/io/fileio.h"
#include "platform/io/pendingfile.h"
#include "platform/io/uniquefd.h"

namespace {

int CountPages(void* user, int phase, const ScanStruct*, long)
{
    if (phase == kPhasePageDone)
        ++*static_cast<int*>(user);
    return 0;
}

bool ReadWhole(const char* path, std::vector<unsigned char>* out, std::size_t size)
{
    vx::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    out->assign(size, 0xFF);
    return vx::ReadFull(fd.get(), out->data(), size) == long(size);
}

} // namespace

UriScanResult ScanUriToBmp(const UriScanRequest& request, ScannerManagerDeps deps)
{
    UriScanResult result;
    ScannerManager manager(deps);
    CommDeps comm;
    comm.clock = deps.scan.clock;
    comm.log = deps.scan.log;
    comm.bus = deps.scan.discovery.bus;
    manager.installDevice(0, new DeviceInterface(comm));
    manager.installDevice(1, new DeviceInterface(comm));
    manager.installScanedDataManager(new ScanedDataManager());
    result.code = manager.init(request.uri.c_str(), request.identity.c_str());
    if (result.code != 0) {
        result.error = "cannot open " + request.uri;
        return result;
    }
    ScanSetting setting;
    vendor_get_default_scanSetting(manager.scanDevice()->info(), &setting);
    setting.Resolution = request.resolution;
    setting.ColorType = request.colorType;
    setting.Source = request.source;
    setting.paperSize = 26; // the window below
    setting.window = {0, 0, int(request.heightMm / 25.4 * 100), int(request.widthMm / 25.4 * 100)};
    // The program has always delivered the pages unwhitened.
    setting.topPixelToFill = setting.leftPixelToFill = 0;
    setting.bottomPixelToFill = setting.rightPixelToFill = 0;

    std::atomic<bool> done{false};
    std::thread watcher;
    if (request.cancel) {
        watcher = std::thread([&] {
            while (!done.load()) {
                if (request.cancel->load()) {
                    manager.cancel(true);
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }
    ScanedImagesStruct list{};
    int pagesDone = 0;
    result.code = manager.scan(&setting, &CountPages, &pagesDone, &list);
    result.error = manager.busyReason();
    done.store(true);
    if (watcher.joinable())
        watcher.join();

    std::vector<unsigned char> pixels;
    for (const ScanedImageStruct& page : list.images) {
        char name[32];
        std::snprintf(name, sizeof name, "/page-%03d.bmp", result.pages + 1);
        const std::string path = request.outFolder + name;
        ImageFormat_rawImageStruct image{nullptr,          page.width,  page.height,
                                         page.bytesPerRow, page.length, setting.Resolution,
                                         page.depth * 8};
        if (page.length <= 0 || !ReadWhole(page.filename, &pixels, std::size_t(page.length))) {
            result.error = std::string("cannot read the page file ") + page.filename;
            break;
        }
        image.data = pixels.data();
        // Never over a file that exists nor through a link, and under its
        // name only once it is whole.
        vx::PendingFile file;
        if (!file.Create(path) || WriteBmpTo(file.fd(), &image, 0) != 0 || !file.Publish()) {
            result.error = "cannot write " + path + ": " + std::strerror(errno);
            break;
        }
        ++result.pages;
    }
    ScanedDataManager::clearScanedImages(&list);
    if (result.code == 0 && !result.error.empty())
        result.code = -1;
    return result;
}

std::vector<std::string> DiscoverDeviceUris(const DiscoveryEnv& env)
{
    std::vector<std::string> lines;
    Struct_Device devices[10];
    int count = 0;
    if (foundUsbDevices(devices, 10, &count, env) == 0) {
        for (int i = 0; i < count; ++i) {
            const Struct_Device& d = devices[i];
            char identity[96];
            std::snprintf(identity, sizeof identity, "LID:%x;MDL:%s", d.usb.locationID,
                          d.info->name);
            lines.push_back(MakeUsbUri(unsigned(d.usb.vid), unsigned(d.usb.pid), d.usb.locationID,
                                       d.info->safe) +
                            " " + identity);
        }
    }
    count = 0;
    if (foundNetDevices(devices, 10, &count, env) == 0) {
        for (int i = 0; i < count; ++i) {
            const Struct_Device& d = devices[i];
            lines.push_back(MakeNetUri(d.ip, kScannerTcpPort) + " MDL:" + d.info->name);
        }
    }
    return lines;
}
