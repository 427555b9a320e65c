// lldscan: scans from a network scanner through the lld functions into one
// BMP file per page (FOLDER/page-001.bmp, page-002.bmp, ...), or lists the
// scanners the device search finds.
//
//   lldscan --device ADDRESS[:PORT] [--res DPI] [--mode bw|gray|color]
//           [--source flatbed|adf|duplex|manual|auto] [--paper a4|a3|a5|letter|legal|WxH]
//           [--raw] [--out FOLDER] [--platform TYPE]
//   lldscan --list [--probe ADDRESS [--slp-port N] [--mdns-port N]]
//   lldscan --uri DEVICE-URI [--model NAME] [--slp-port N] [--res ...] [--mode ...] [--source ...]
//           [--paper ...] [--out FOLDER]
//   lldscan --discover
//
// --uri opens the device by its device URI ("usb://vid/pid/location/scan",
// "net://address[:port]") through the scanner manager, as the scan hosts do,
// under the scanner lock files; --model names the model when the URI does not
// (else it is looked up, and a network scanner is asked for it). The pages
// are those of --device but for the window, which the scanner manager takes
// in 1/100 inch on a 4-pixel grid (a page can be up to 3 pixels larger), and
// --raw, which that road cannot ask for. --discover prints the device URI and
// identity of every supported scanner on USB and announced on the network.
//
// --list searches USB and every network interface and prints one line per
// device: "usb|net MODEL ADDRESS mac=MAC name=NAME". With --probe the
// network probes go to that one address (and ports) instead of the
// broadcast and multicast groups, and USB is not searched.
//
// WxH is a size in millimetres. FOLDER is made when missing; a page file is
// never written over one that exists, nor through a symbolic link, and has
// its name only once it is complete (a scan stopped mid-page leaves only
// whole pages). TYPE is
// the device's platform type, which chooses the protocol engine (11, the
// default: the A3 engine; 7: the scan-header engine; 1, 9, 10, 12, 16: the M
// engine). Exit status: 0 when every page was written, 1 on a usage error
// (one line naming it; nothing is sent then), 2 when the scan failed (the
// reason and the code are printed), a page could not be written, no page
// came, or a page came without data (its file is then missing).
// LLDSCAN_LOG set in the environment sends the driver's log to standard
// error. --version prints the program's and the lld interface's versions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mac_Scanner/imageeffect/imageeffect.h"
#include "mac_Scanner/swlld/scanlld.h"
#include <sys/socket.h>

#include "mac_Scanner/scannermanager/deviceuri.h"
#include "mac_Scanner/scannermanager/lldriver.h"
#include "mac_Scanner/scannermanager/scanrecords.h"
#include "mac_Scanner/scannermanager/uriscan.h"
#include "mac_Scanner/swlld/search/lldsearch.h"
#include "platform/io/pendingfile.h"

namespace {

std::atomic<bool> g_cancel{false};
extern "C" void OnSignal(int) { g_cancel.store(true, std::memory_order_relaxed); }

struct Options
{
    std::string host;
    std::string port;
    int res = 300;
    int mode = LLD_COLOR_RGB;
    int source = SCANSRC_FLATBED;
    double widthMm = 210, heightMm = 297;
    bool raw = false;
    std::string out = ".";
    int platform = 11;
    bool list = false;
    std::string probe, slpPort = "427", mdnsPort = "5353";
    std::string uri, model; // --uri, --model
    bool discover = false;
    bool help = false;
    bool version = false;
};

// The resolutions the series' scanners take.
constexpr int kResolutions[] = {75, 150, 200, 300, 600, 1200};

// Why a scan failed, in words: the scan library's text of a result code,
// else what the code means here. lld codes are mapped to result codes first.
std::string FailureText(int resultCode)
{
    const std::string_view text = ScanResultText(resultCode);
    if (!text.empty())
        return std::string(text);
    switch (resultCode) {
    case kScanRefused:
        return "the device cannot be used";
    case kScanUnreachable:
        return "cannot reach the scanner";
    case kScanNoAnswer:
        return "no answer from the scanner";
    case kScanPaperSizeUnsupported:
        return "paper size not supported";
    case kScanPaperInAdf:
        return "paper in the feeder";
    case kScanDisabled:
        return "scanning is disabled at the device";
    case kScanPageFileOpen:
    case kScanPageFileRead:
        return "a page file could not be written";
    case lld::ERROR_ParameterInvalid:
        return "settings the scanner refused";
    case lld::ERROR_NoEnoughSpace:
    case lld::ERROR_NoEnoughMemory:
        return "not enough memory or disk space";
    case lld::ERROR_JobEndedByDevice:
        return "the scanner ended the job";
    case lld::ERROR_Unsupported:
        return "not supported by the scanner";
    default:
        return "scanner error";
    }
}

// What a failed read of the engine says: the codes a page fault leaves at
// the job's end have words of their own, the others the scan manager's.
std::string EngineFailureText(int lldCode)
{
    switch (lldCode) {
    case lld::ERROR_DeviceIO:
        return "the scanner's data could not be read or decoded";
    case lld::ERROR_Unsupported:
        return "the scanner sent data this protocol engine cannot take (raw lines)";
    default:
        return FailureText(MapLldResult(lldCode));
    }
}

void Usage(std::FILE* to)
{
    std::fprintf(
        to, "usage: lldscan --device ADDRESS[:PORT] [--res DPI] [--mode bw|gray|color]\n"
            "               [--source flatbed|adf|duplex|manual|auto]\n"
            "               [--paper a4|a3|a5|letter|legal|WxH] [--raw] [--out FOLDER]\n"
            "               [--platform TYPE]\n"
            "       lldscan --list [--probe ADDRESS [--slp-port N] [--mdns-port N]]\n"
            "       lldscan --uri DEVICE-URI [--model NAME] [--slp-port N] [options as above]\n"
            "       lldscan --discover\n"
            "       lldscan --help | --version\n"
            "Scans one job into FOLDER/page-001.bmp, page-002.bmp, ... (BMP, one per page).\n"
            "  --device   the scanner's address; PORT defaults to 9200. An IPv6 address is\n"
            "             given bare (no port). Where nothing listens, the open fails after\n"
            "             about 12 seconds.\n"
            "  --res      75, 150, 200, 300 (default), 600 or 1200 dpi\n"
            "  --mode     bw, gray or color (default)\n"
            "  --source   flatbed (default), adf (feeder), duplex (both sides), manual\n"
            "             (manual duplex) or auto (feeder when it holds paper, else flatbed)\n"
            "  --paper    a4 (default), a3, a5, letter, legal, or WxH in millimetres\n"
            "  --raw      ask the scanner for raw lines instead of JPEG (platform types\n"
            "             11 to 15; on the scan-header engines the scanner decides, and\n"
            "             platform type 7 takes JPEG pages only); not with --uri\n"
            "  --out      the folder for the page files (default: the current one); made\n"
            "             when missing. Existing page files are never written over.\n"
            "  --platform the device's platform type (default 11), which chooses the\n"
            "             protocol engine: 7 and 1, 9, 10, 12, 16 speak the scan-header\n"
            "             protocol\n"
            "Exit status: 0 every page written, 1 usage error, 2 scan or write failed,\n"
            "  no page came, or a page came without data (its file is missing).\n"
            "  --list     search USB and the network; one line per scanner found\n"
            "  --probe    with --list: probe this one address instead of broadcasting\n"
            "  --uri      scan through the scanner manager by device URI\n"
            "             (usb://vid/pid/location/scan or net://address[:port]); the\n"
            "             window goes in 1/100 inch on a 4-pixel grid, so a page can be\n"
            "             up to 3 pixels larger than by --device (A4 at 300 dpi: 2480 x\n"
            "             3508 instead of 2480 x 3507); black and white is thresholded\n"
            "             as --device does it\n"
            "  --model    with --uri: the model name; without it USB devices are known\n"
            "             by their ids and a network scanner is looked up or asked\n"
            "             (--slp-port: the port of that question, default 427)\n"
            "  --discover print the device URIs of the supported scanners found\n"
            "LLDSCAN_LOG=1 in the environment sends the driver's log to standard error.\n");
}

bool ParsePaper(const std::string& v, Options* o)
{
    struct Named
    {
        const char* name;
        double w, h;
    };
    static const Named kPapers[] = {{"a4", 210, 297},
                                    {"a3", 297, 420},
                                    {"a5", 148, 210},
                                    {"letter", 215.9, 279.4},
                                    {"legal", 215.9, 355.6}};
    for (const Named& p : kPapers)
        if (v == p.name) {
            o->widthMm = p.w;
            o->heightMm = p.h;
            return true;
        }
    double w = 0, h = 0;
    if (std::sscanf(v.c_str(), "%lfx%lf", &w, &h) == 2 && w > 0 && h > 0 && w <= 1000 &&
        h <= 1000) {
        o->widthMm = w;
        o->heightMm = h;
        return true;
    }
    return false;
}

// Reads the command line; "" when it is good, else the mistake in words.
std::string Parse(int argc, char** argv, Options* o)
{
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            o->help = true;
            return {};
        }
        if (a == "--version") {
            o->version = true;
            return {};
        }
        static const char* const kWithValue[] = {
            "--uri",      "--model", "--probe", "--slp-port", "--mdns-port", "--device",
            "--platform", "--res",   "--mode",  "--source",   "--paper",     "--out"};
        bool takesValue = false;
        for (const char* name : kWithValue)
            takesValue = takesValue || a == name;
        std::string v;
        if (takesValue) {
            if (i + 1 >= argc)
                return a + " needs a value";
            v = argv[++i];
        }
        if (a == "--raw") {
            o->raw = true;
        } else if (a == "--list") {
            o->list = true;
        } else if (a == "--discover") {
            o->discover = true;
        } else if (a == "--uri") {
            o->uri = v;
        } else if (a == "--model") {
            o->model = v;
        } else if (a == "--probe") {
            o->probe = v;
        } else if (a == "--slp-port") {
            o->slpPort = v;
        } else if (a == "--mdns-port") {
            o->mdnsPort = v;
        } else if (a == "--device") {
            // "host:port" for IPv4 and names; an IPv6 address is given bare.
            const std::size_t colon = v.rfind(':');
            if (colon != std::string::npos && v.find(':') == colon) {
                o->host = v.substr(0, colon);
                o->port = v.substr(colon + 1);
            } else {
                o->host = v;
            }
        } else if (a == "--platform") {
            char* end = nullptr;
            const long type = std::strtol(v.c_str(), &end, 10);
            if (v.empty() || *end != '\0' || type < 0 || type > 255)
                return "--platform takes a number from 0 to 255, not '" + v + "'";
            o->platform = static_cast<int>(type);
        } else if (a == "--res") {
            char* end = nullptr;
            const long res = std::strtol(v.c_str(), &end, 10);
            bool known = !v.empty() && *end == '\0';
            bool listed = false;
            for (int r : kResolutions)
                listed = listed || res == r;
            if (!known || !listed)
                return "unsupported --res '" + v + "' (75, 150, 200, 300, 600 or 1200)";
            o->res = static_cast<int>(res);
        } else if (a == "--mode") {
            if (v == "bw")
                o->mode = LLD_COLOR_BW;
            else if (v == "gray")
                o->mode = LLD_COLOR_GRAY;
            else if (v == "color")
                o->mode = LLD_COLOR_RGB;
            else
                return "unknown --mode '" + v + "' (bw, gray or color)";
        } else if (a == "--source") {
            if (v == "flatbed")
                o->source = SCANSRC_FLATBED;
            else if (v == "adf")
                o->source = SCANSRC_ADF;
            else if (v == "duplex")
                o->source = SCANSRC_ADF_DUPLEX;
            else if (v == "manual")
                o->source = SCANSRC_ADF_MANUAL_DUPLEX;
            else if (v == "auto")
                o->source = SCANSRC_AUTO;
            else
                return "unknown --source '" + v + "' (flatbed, adf, duplex, manual or auto)";
        } else if (a == "--paper") {
            if (!ParsePaper(v, o))
                return "unknown --paper '" + v + "' (a4, a3, a5, letter, legal or WxH in mm)";
        } else if (a == "--out") {
            o->out = v;
        } else {
            return a.rfind('-', 0) == 0 ? "unknown option '" + a + "'"
                                        : "unexpected argument '" + a + "'";
        }
    }
    if (o->list || o->discover) {
        if (!o->host.empty() || !o->uri.empty())
            return std::string(o->list ? "--list" : "--discover") +
                   " takes neither --device nor --uri";
        return {};
    }
    if (!o->uri.empty()) {
        if (!o->host.empty())
            return "--device and --uri cannot be given together";
        if (o->raw) // the scanner manager never asks for raw lines
            return "--raw is not available with --uri";
        return o->uri.size() < 256 ? std::string() : "the device URI is too long";
    }
    if (o->host.empty())
        return "no scanner named: give --device ADDRESS, --uri DEVICE-URI, --list or --discover";
    return o->host.size() < 256 ? std::string() : "the address is too long";
}

// Runs the device search through the lld functions and prints what it found.
int List(const Options& o)
{
    unsigned int flags = 3; // USB and network
    if (!o.probe.empty()) {
        vx::search::SearchDeps deps;
        const bool v6 = o.probe.find(':') != std::string::npos;
        // Probes leave from any local address towards the one address asked for.
        deps.interfaces = [v6] {
            vx::search::NetInterface any;
            any.name = "probe";
            any.family = v6 ? AF_INET6 : AF_INET;
            any.address = v6 ? "::" : "0.0.0.0";
            return std::vector<vx::search::NetInterface>{any};
        };
        deps.target.address = o.probe;
        deps.target.slpPort = o.slpPort;
        deps.target.dnsPort = o.mdnsPort;
        vx::search::SetLldSearchDeps(deps);
        flags = 2;
    }
    const int found = lld_find_devices(vx::search::kPlatformAll, flags);
    if (found < 0) {
        std::fprintf(stderr, "lldscan: the search failed (%d)\n", -found);
        return 2;
    }
    std::vector<tagDevice> devices(255);
    const int n = lld_get_devices_list(devices.data(), 255);
    for (int i = 0; i < n; ++i) {
        const tagDevice& d = devices[static_cast<std::size_t>(i)];
        std::printf("%s %.*s %.*s mac=%.*s name=%.*s\n", d.connType == LLD_CONN_USB ? "usb" : "net",
                    static_cast<int>(sizeof d.modelName), d.modelName,
                    static_cast<int>(sizeof d.address), d.address,
                    static_cast<int>(sizeof d.macAddress), d.macAddress,
                    static_cast<int>(sizeof d.networkName), d.networkName);
    }
    if (n == 0)
        std::printf("no scanner found\n");
    return 0;
}

// Makes the folder and its parents when missing (0755 before the umask).
bool MakeFolder(const std::string& path)
{
    std::string part;
    std::size_t pos = 0;
    while (pos != std::string::npos) {
        pos = path.find('/', pos + 1);
        part = path.substr(0, pos);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st
    {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FileClose
{
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

// One page being written: the scan library's BMP header (with its gray or
// black-and-white palette) first, then every line padded to four bytes (BMP
// stores B,G,R, so colour lines are swapped on the way). The page file gets
// its name only when it is complete; a page cut off (a cancel, a full disk,
// a failed scan) leaves no file behind.
class BmpPage
{
public:
    bool Begin(const std::string& path, const TagPageInfo& info)
    {
        // A new page: nothing of the last one is left over.
        m_info = info;
        m_pending.clear();
        m_lines = 0;
        m_out.reset();
        // Never through a link, never over a file that exists.
        if (!m_file.Create(path))
            return false;
        const int fd = ::fcntl(m_file.fd(), F_DUPFD_CLOEXEC, 0);
        m_out.reset(fd >= 0 ? ::fdopen(fd, "wb") : nullptr);
        if (!m_out) {
            if (fd >= 0)
                ::close(fd);
            return false;
        }
        std::vector<char> head(54 + 256 * 4);
        unsigned int size = 0;
        CImageEffect effect;
        if (!effect.GetBMPheader(static_cast<int>(info.w), static_cast<int>(info.h), info.bpp,
                                 info.res, head.data(), static_cast<unsigned int>(head.size()),
                                 &size))
            return false;
        m_padded = (static_cast<std::size_t>(info.w) * info.bpp + 31) / 32 * 4;
        return std::fwrite(head.data(), 1, size, m_out.get()) == size;
    }
    bool Add(const unsigned char* data, std::size_t n)
    {
        m_pending.insert(m_pending.end(), data, data + n);
        const std::size_t lb = m_info.lineBytes;
        if (lb == 0)
            return true;
        std::size_t used = 0;
        std::vector<unsigned char> line(m_padded, 0);
        while (m_pending.size() - used >= lb && m_lines < m_info.h) {
            std::memcpy(line.data(), m_pending.data() + used, std::min(lb, m_padded));
            if (m_info.bpp == 24)
                for (std::size_t x = 0; x + 2 < lb; x += 3)
                    std::swap(line[x], line[x + 2]);
            if (std::fwrite(line.data(), 1, m_padded, m_out.get()) != m_padded)
                return false;
            used += lb;
            ++m_lines;
        }
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(used));
        return true;
    }
    // Completes the page and gives it its name; false when it could not be
    // completed (a failed write or close, the name taken meanwhile), and the
    // unfinished file is removed.
    bool Close()
    {
        if (!m_out)
            return false;
        const bool written = std::fclose(m_out.release()) == 0;
        if (written && m_file.Publish())
            return true;
        m_file.Discard();
        return false;
    }
    bool Open() const { return m_out != nullptr; }

private:
    TagPageInfo m_info{};
    vx::PendingFile m_file;
    std::unique_ptr<std::FILE, FileClose> m_out; // writes to m_file, buffered
    std::vector<unsigned char> m_pending;
    std::size_t m_padded = 0;
    std::uint32_t m_lines = 0;
};

} // namespace

int main(int argc, char** argv)
{
    Options o;
    const std::string mistake = Parse(argc, argv, &o);
    if (!mistake.empty()) {
        std::fprintf(stderr, "lldscan: %s (try --help)\n", mistake.c_str());
        return 1;
    }
    if (o.help) {
        Usage(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("lldscan %s (lld interface %u.%u.%u.%u)\n", VX_VERSION, kLldVersion >> 24,
                    (kLldVersion >> 16) & 0xFF, (kLldVersion >> 8) & 0xFF, kLldVersion & 0xFF);
        return 0;
    }
    if (!MakeFolder(o.out)) {
        std::fprintf(stderr, "lldscan: cannot make %s: %s\n", o.out.c_str(), std::strerror(errno));
        return 2;
    }
    // Pages a killed lldscan had begun in this folder.
    vx::PendingFile::RemoveStale(o.out);
    // Quiet unless LLDSCAN_LOG is set.
    LldOpenRecord record;
    if (std::getenv("LLDSCAN_LOG") != nullptr) {
        record.deps.log = [](vx::LogLevel, std::string_view line) {
            std::fwrite(line.data(), 1, line.size(), stderr);
        };
    }
    struct sigaction sa
    {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    if (o.list)
        return List(o);

    if (o.discover) {
        const std::vector<std::string> found = DiscoverDeviceUris();
        for (const std::string& line : found)
            std::printf("%s\n", line.c_str());
        if (found.empty())
            std::printf("no scanner found\n");
        return 0;
    }
    if (!o.uri.empty()) {
        // The engines reach a network scanner on its scanner port; a URI that
        // names another port (a simulator) gets its devices opened on that port.
        int vid = 0, port = 0, location = 0;
        char address[256] = "";
        if (Device::parseUrl(o.uri.c_str(), vid, port, location, address, sizeof address) ==
                kDeviceNet &&
            port != kScannerTcpPort && port > 0)
            record.deps.network.portOverride = std::to_string(port);
        LldFunctionsDriver driver(record);
        ScannerManagerDeps deps;
        deps.scan.lld = &driver;
        UriScanRequest r;
        r.uri = o.uri;
        r.identity = o.model.empty() ? std::string() : "MDL:" + o.model;
        r.resolution = o.res;
        r.colorType = o.mode == LLD_COLOR_RGB    ? kColorRGB
                      : o.mode == LLD_COLOR_GRAY ? kColorGray
                                                 : kColorBlackWhite;
        r.source = o.source;
        r.widthMm = o.widthMm;
        r.heightMm = o.heightMm;
        r.outFolder = o.out;
        r.cancel = &g_cancel;
        if (o.slpPort != "427")
            r.modelQueryPort = o.slpPort;
        const UriScanResult result = ScanUriToBmp(r, deps);
        if (result.code < 0 && !result.error.empty()) {
            std::fprintf(stderr, "lldscan: %s\n", result.error.c_str());
            return 2;
        }
        if (result.code != 0) {
            std::fprintf(stderr, "lldscan: scan failed: %s (code %d) after %d page(s)%s%s\n",
                         FailureText(result.code).c_str(), result.code, result.pages,
                         result.error.empty() ? "" : ": ", result.error.c_str());
            return 2;
        }
        if (result.pages == 0) {
            std::fprintf(stderr, "lldscan: the scanner delivered no page\n");
            return 2;
        }
        std::printf("%d page(s)\n", result.pages);
        return 0;
    }

    record.deps.network.portOverride = o.port;
    tagDevice dev{};
    std::snprintf(dev.address, sizeof dev.address, "%s", o.host.c_str());
    std::snprintf(dev.modelName, sizeof dev.modelName, "%s", "QD7176");
    dev.connType = LLD_CONN_NET;
    dev.platformType = static_cast<std::uint8_t>(o.platform);
    IScanner* h = nullptr;
    unsigned char rc = lld_open_device_with(&dev, record, &h);
    if (rc != 0) {
        std::fprintf(stderr, "lldscan: cannot open %s: %s (code %d)\n", o.host.c_str(),
                     FailureText(MapLldResult(rc)).c_str(), rc);
        return 2;
    }
    tagScanParameter p{};
    p.scanSrc = static_cast<std::uint8_t>(o.source);
    p.colorMode = static_cast<std::uint8_t>(o.mode);
    p.resX = p.resY = static_cast<std::uint16_t>(o.res);
    p.Width = static_cast<std::uint32_t>(o.widthMm / 25.4 * o.res);
    p.Height = static_cast<std::uint32_t>(o.heightMm / 25.4 * o.res);
    p.Threshold = 128;
    p.ImageScaleRate = 100;
    p.ScanDataType = o.raw ? 1 : 0;
    rc = lld_set_scan_param(h, &p);
    if (rc == 0)
        rc = lld_start_scan(h);
    int pages = 0;       // completed and written
    int started = 0;     // begun, and so the next page's number
    int withoutData = 0; // pages that came without data (no file)
    BmpPage page;
    bool pageOpen = false;
    bool writeFailed = false;
    // A page file that cannot be written fails the scan: the job is cancelled.
    auto failWrite = [&](const char* file, int err) {
        std::fprintf(stderr, "lldscan: cannot write %s%s: %s\n", o.out.c_str(), file,
                     std::strerror(err));
        writeFailed = true;
        lld_cancel_scan(h);
    };
    char name[64] = "";
    std::vector<unsigned char> buf(1 << 20);
    while (rc == 0) {
        if (g_cancel.load()) {
            lld_cancel_scan(h);
            g_cancel = false;
        }
        unsigned int n = 0;
        char pageEnd = 0, jobEnd = 0;
        rc = lld_read_scan(h, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &jobEnd);
        if (rc == lld::NOT_READY) {
            rc = 0;
            continue;
        }
        if (rc == lld::ERROR_IMAGE_INFO) {
            TagPageInfo info{};
            std::memcpy(&info, buf.data(), sizeof info);
            std::snprintf(name, sizeof name, "/page-%03d.bmp", ++started);
            if (info.h == 0) {
                // The scanner's page could not be used: no file for it; the
                // job's end says why.
                std::fprintf(stderr, "lldscan: page %d came without data; %s not written\n",
                             started, name + 1);
                ++withoutData;
                rc = 0;
                continue;
            }
            if (!page.Begin(o.out + name, info)) {
                failWrite(name, errno);
                break;
            }
            pageOpen = true;
            rc = 0;
            continue;
        }
        if (rc != 0)
            break;
        if (n > 0 && pageOpen && !page.Add(buf.data(), n)) {
            failWrite(name, errno);
            break;
        }
        if (pageEnd && pageOpen) {
            pageOpen = false;
            if (!page.Close()) {
                failWrite(name, errno);
                break;
            }
            ++pages;
        }
        if (jobEnd)
            break;
    }
    lld_close_device(h);
    if (writeFailed) {
        std::fprintf(stderr, "lldscan: scan stopped after %d page(s)\n", pages);
        return 2;
    }
    if (rc != 0) {
        std::fprintf(stderr, "lldscan: scan failed: %s (code %d) after %d page(s)\n",
                     EngineFailureText(rc).c_str(), rc, pages);
        return 2;
    }
    if (started == 0) {
        std::fprintf(stderr, "lldscan: the scanner delivered no page\n");
        return 2;
    }
    std::printf("%d page(s)\n", pages);
    if (withoutData > 0) {
        std::fprintf(stderr, "lldscan: %d page(s) came without data\n", withoutData);
        return 2;
    }
    return 0;
}
