/*
 * Runs a scan job for a device URI through ScannerManager, turns the page files it lists into
 * numbered BMP files, and separately lists the URIs that discovery finds. Opening comes first,
 * with a second attempt under the model name the network device gives if no identity was supplied.
 * The scan then blocks until the job ends while a helper thread polls the caller's cancel flag.
 * Pages are converted only afterwards, one at a time, from the list the scan filled.
 */
#include "mac_Scanner/scannermanager/uriscan.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/deviceuri.h"
#include "mac_Scanner/scannermanager/filehelpers.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "platform/io/fileio.h"
#include "platform/io/pendingfile.h"
#include "platform/io/uniquefd.h"

namespace {

// The threshold of the driver's black and white (the command-line scan's).
constexpr int kBlackAndWhiteThreshold = 128;

int CountPages(void* user, int phase, const ScanStruct*, long)
{
    if (phase == kPhasePageDone)
        ++*static_cast<int*>(user);
    return 0;
}

// Succeeds only if exactly size bytes could be read: a shorter file fails, and anything beyond
// size in a longer one is ignored. O_NOFOLLOW refuses a path whose last component is a symbolic
// link.
bool ReadWhole(const char* path, std::vector<unsigned char>* out, std::size_t size)
{
    vx::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    out->assign(size, 0xFF);
    return vx::ReadFull(fd.get(), out->data(), size) == long(size);
}

// The model a network device names in answer to the SLP attribute request;
// "" when it does not answer.
std::string AskModel(const std::string& uri, const UriScanRequest& request, const vx::LogFn& log)
{
    int vid = 0, port = 0, location = 0;
    char address[256] = "";
    // Only a network device can be asked this way; for any other URI the empty name makes the
    // caller report the model as unknown.
    if (Device::parseUrl(uri.c_str(), vid, port, location, address, sizeof address) != kDeviceNet)
        return {};
    CNetworkStream::Options options;
    options.portOverride = request.modelQueryPort;
    options.log = log;
    CNetworkStream net(options);
    tagDevice query{};
    std::snprintf(query.address, sizeof query.address, "%s", address);
    query.connType = LLD_CONN_NET;
    if (!net.GetDeviceName(&query))
        return {};
    // The device's answer names the model without its last word ("KS785ADN"
    // of "KS785ADN Series"); the device table names the series.
    const std::string name(query.modelName, strnlen(query.modelName, sizeof query.modelName));
    // The suffix is added only when the bare name gives the default entry and the longer name does
    // not. A name the table already knows, or knows in neither form, is returned as the device
    // gave it.
    if (get_deviceInfo(name.c_str()) == defaultDeviceInfo() &&
        get_deviceInfo((name + " Series").c_str()) != defaultDeviceInfo())
        return name + " Series";
    return name;
}

// A gray page (8 bits a pixel, `bytesPerRow` apart) as 1-bit rows, the way
// the driver's own black-and-white chain makes them.
bool ToBlackAndWhite(std::vector<unsigned char>* pixels, ImageFormat_rawImageStruct* image,
                     int platformType)
{
    CImageEffect effect;
    effect.SetDevicePlatform(platformType);
    ImageInfo info;
    info.BitsPerPixel = 8;
    info.ImageWidth = std::uint32_t(image->width);
    info.ImageHeight = std::uint32_t(image->height);
    info.ImageLineBytes = std::uint32_t(image->bytesPerRow);
    info.iResolution = std::uint32_t(image->resolution);
    AdjustParameter adjust;
    adjust.threshold = kBlackAndWhiteThreshold;
    if (effect.ColorAdjustAll(COLORTYPE_BW, info, pixels->data(), adjust) != 0)
        return false;
    // The geometry is taken back from info after the call, and the length recomputed from it, so
    // that the BMP writer sees the 1-bit row layout. The pixels stay in the caller's vector, and
    // image->data is left for the caller to set.
    image->bitsPerPixel = 1;
    image->bytesPerRow = std::int32_t(info.ImageLineBytes);
    image->width = std::int32_t(info.ImageWidth);
    image->height = std::int32_t(info.ImageHeight);
    image->length = std::int64_t(info.ImageLineBytes) * info.ImageHeight;
    return true;
}

} // namespace

UriScanResult ScanUriToBmp(const UriScanRequest& request, ScannerManagerDeps deps)
{
    UriScanResult result;
    ScannerManager manager(deps);
    // Both device interfaces get the clock, log and bus found in deps, so a replacement passed in
    // by the caller reaches the device layer too.
    CommDeps comm;
    comm.clock = deps.scan.clock;
    comm.log = deps.scan.log;
    comm.bus = deps.scan.discovery.bus;
    manager.installDevice(0, new DeviceInterface(comm));
    manager.installDevice(1, new DeviceInterface(comm));
    manager.installScanedDataManager(new ScanedDataManager());
    result.code = manager.init(request.uri.c_str(), request.identity.c_str());
    // An identity supplied by the caller is never replaced by a guess: only an empty one leads to
    // the second attempt, whose result then overwrites the first failure.
    if (result.code != 0 && request.identity.empty()) {
        // Not found by DNS-SD: the device may name itself.
        const std::string model = AskModel(request.uri, request, deps.scan.log);
        if (!model.empty())
            result.code = manager.init(request.uri.c_str(), ("MDL:" + model).c_str());
        else
            result.error = "cannot open " + request.uri +
                           ": the scanner's model is not known (neither DNS-SD nor the scanner "
                           "named it); give it with --model";
    }
    if (result.code != 0) {
        // The message about the unknown model says more than this general one, so it is kept when
        // present.
        if (result.error.empty())
            result.error = "cannot open " + request.uri;
        return result;
    }
    ScanSetting setting;
    vendor_get_default_scanSetting(manager.scanDevice()->info(), &setting);
    setting.Resolution = request.resolution;
    const bool blackAndWhite = request.colorType == kColorBlackWhite;
    setting.ColorType = request.colorType;
    setting.Source = request.source;
    setting.paperSize = 26; // the window below
    // ST_RECT runs top, left, bottom, right, so the height comes before the width. Millimetres
    // become 1/100 inch with the fraction dropped: 210 x 297 mm gives right 826 and bottom 1169.
    setting.window = {0, 0, int(request.heightMm / 25.4 * 100), int(request.widthMm / 25.4 * 100)};
    // The program has always delivered the pages unwhitened; like the scan by
    // address, it asks for no colour correction either, so both give the
    // same pages.
    setting.topPixelToFill = setting.leftPixelToFill = 0;
    setting.bottomPixelToFill = setting.rightPixelToFill = 0;
    setting.colorCorrection = 0;

    std::atomic<bool> done{false};
    std::thread watcher;
    if (request.cancel) {
        // scan() below occupies this thread, so the flag is polled from another one, which cancels
        // the job once and ends. The lambda holds references to locals, so the thread must be
        // joined before this function returns.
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
    // Must come before the join, or a watcher whose cancel flag is never set would loop forever;
    // it may finish a 50 ms sleep first.
    done.store(true);
    if (watcher.joinable())
        watcher.join();

    std::vector<unsigned char> pixels;
    // The loop does not look at result.code, so pages listed by a job that ended with an error are
    // still written. The first page that fails ends it, which keeps the file numbers without gaps.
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
        // Only pages of one byte per pixel are thresholded; a page of another depth is written as
        // the scan delivered it.
        if (blackAndWhite && page.depth == 1 &&
            !ToBlackAndWhite(&pixels, &image, manager.scanDevice()->info()->platformType)) {
            result.error = std::string("cannot make the page black and white: ") + page.filename;
            break;
        }
        // Set this late because ReadWhole may move the vector's buffer when it resizes it for a
        // page.
        image.data = pixels.data();
        // Never over a file that exists nor through a link, and under its
        // name only once it is whole.
        vx::PendingFile file;
        // The order matters: a failed Create or write stops the chain, so Publish never gives an
        // incomplete file its final name.
        if (!file.Create(path) || WriteBmpTo(file.fd(), &image, 0) != 0 || !file.Publish()) {
            result.error = "cannot write " + path + ": " + std::strerror(errno);
            break;
        }
        ++result.pages;
    }
    // Comes after the loop, which still needs the file names in the list, and is reached after a
    // break as well.
    ScanedDataManager::clearScanedImages(&list);
    // A page that could not be read, converted or written leaves only a message while the scan
    // itself returned 0; -1 makes the failure show in the code. A non-zero scan result is kept.
    if (result.code == 0 && !result.error.empty())
        result.code = -1;
    return result;
}

// Lists USB devices first, then network ones, at most 10 of each because both searches fill the
// same array in turn. A search that fails adds no lines and does not stop the other.
std::vector<std::string> DiscoverDeviceUris(const DiscoveryEnv& env)
{
    std::vector<std::string> lines;
    Struct_Device devices[10];
    int count = 0;
    if (foundUsbDevices(devices, 10, &count, env) == 0) {
        for (int i = 0; i < count; ++i) {
            const Struct_Device& d = devices[i];
            char identity[96];
            // The location is printed in hex without a prefix, so 0x14200000 becomes LID:14200000.
            std::snprintf(identity, sizeof identity, "LID:%x;MDL:%s", d.usb.locationID,
                          d.info->name);
            lines.push_back(MakeUsbUri(unsigned(d.usb.vid), unsigned(d.usb.pid), d.usb.locationID,
                                       d.info->safe) +
                            " " + identity);
        }
    }
    // Keeps the USB count from carrying over into the network search.
    count = 0;
    if (foundNetDevices(devices, 10, &count, env) == 0) {
        for (int i = 0; i < count; ++i) {
            const Struct_Device& d = devices[i];
            lines.push_back(MakeNetUri(d.ip, kScannerTcpPort) + " MDL:" + d.info->name);
        }
    }
    return lines;
}
