// usbsim_server: a simulated USB bus with simulated scanners on it, served
// to other processes on a Unix socket. Any of our programs started with
// VX_USB_SIM_SOCKET=SOCKET in its environment uses this bus in place of the
// computer's USB, without any change of its own.
//
//   usbsim_server SOCKET
//
// It prints "ready SOCKET" once it listens, then reads commands from its
// standard input, one per line, and answers each with one line on standard
// output: "ok ..." or "error WHY". It ends at "quit", at the end of its
// input, or on SIGINT, SIGTERM or SIGHUP; the devices are removed first (so
// watchers hear of it) and the socket goes with it.
//
// Commands (LOCATION is a location id in hexadecimal, as in device URIs):
//   add a3|header LOCATION [pid=HEX] [vid=HEX] [serial=TEXT] [product=TEXT]
//       [sheets=N] [delay=MS] [rows=N]
//                     plugs in a scanner of the series' protocol (a3) or of
//                     the scan-header protocol; vid defaults to the maker's,
//                     pid to 6301, serial to SIM and the location id, the
//                     product string to the default pid's "KS785ADN series"
//                     ('_' in TEXT stands for a blank), sheets (in the
//                     feeder) to 1; delay pauses before each data packet,
//                     rows sets the lines per raw packet
//   remove LOCATION   unplugs it: transfers in progress fail, as on a real bus
//   panel LOCATION R C P F S M
//                     a panel event on the interrupt pipe: 'V' and the six
//                     numbers (resolution, colour type, paper type, file
//                     type, source, merge flag), each 0..255
//   interrupt LOCATION HEX
//                     any packet on the interrupt pipe, given as hex digits
//                     ("0102"; up to 64 bytes)
//   sheets LOCATION N lays N sheets into the feeder (0 empties it)
//   wait-packets LOCATION N
//                     answers once the scanner has sent N data packets in its
//                     job (a3 only; gives up after 30 s)
//   list              "ok" and one "LOCATION KIND pid=.. serial=.. sheets=.."
//                     group per device, separated by ", "
//   quit
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/usb/simsocketserver.h"
#include "platform/usb/vendorid.h"
#include "tests/scansim/usbscanner.h"

namespace {

constexpr std::size_t kMaxLine = 1024;
constexpr std::uint16_t kDefaultProductId = 0x6301;        // a model with a feeder
constexpr const char* kDefaultProduct = "KS785ADN series"; // its USB product string
constexpr int kWaitPacketsSeconds = 30;

void Usage(std::FILE* to)
{
    std::fprintf(to,
                 "usage: usbsim_server SOCKET\n"
                 "Serves a simulated USB bus with simulated scanners on the Unix socket\n"
                 "SOCKET. Programs run with VX_USB_SIM_SOCKET=SOCKET use it in place of USB.\n"
                 "Prints \"ready SOCKET\", then takes one command per line on standard input\n"
                 "and answers each with one line (\"ok ...\" or \"error ...\"):\n"
                 "  add a3|header LOCATION [pid=HEX] [vid=HEX] [serial=TEXT] [product=TEXT]\n"
                 "      [sheets=N] [delay=MS] [rows=N]\n"
                 "  remove LOCATION\n"
                 "  panel LOCATION RES COLOUR PAPER FILETYPE SOURCE MERGE\n"
                 "  interrupt LOCATION HEXBYTES\n"
                 "  sheets LOCATION N\n"
                 "  wait-packets LOCATION N\n"
                 "  list\n"
                 "  quit\n"
                 "LOCATION is a location id in hexadecimal (as in usb://VID/PID/LOCATION/scan).\n"
                 "Ends at quit, at the end of its input or on SIGINT/SIGTERM, and removes\n"
                 "the socket.\n");
}

bool ParseNumber(const std::string& text, int base, unsigned long max, unsigned long* out)
{
    if (text.empty() || text.size() > 16 || text[0] == '-' || text[0] == '+')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(text.c_str(), &end, base);
    if (errno != 0 || *end != '\0' || v > max)
        return false;
    *out = v;
    return true;
}

bool ParseLocation(const std::string& text, std::uint32_t* out)
{
    unsigned long v = 0;
    const std::string digits = text.rfind("0x", 0) == 0 ? text.substr(2) : text;
    if (!ParseNumber(digits, 16, 0xFFFFFFFFul, &v) || v == 0)
        return false;
    *out = std::uint32_t(v);
    return true;
}

std::string Hex(unsigned long v)
{
    char text[16];
    std::snprintf(text, sizeof text, "%lx", v);
    return text;
}

class Simulator
{
public:
    Simulator() : m_server(m_bus) {}
    ~Simulator() { Shutdown(); }

    bool Listen(const std::string& path, std::string* error)
    {
        return m_server.Listen(path, error);
    }

    // Removes every device (watchers hear of each), then stops serving.
    void Shutdown()
    {
        while (!m_scanners.empty())
            Remove(m_scanners.begin()->first);
        m_server.Stop();
    }

    // One command line; the answer line. *quit is set by "quit".
    std::string Execute(const std::string& line, bool* quit)
    {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;)
            words.push_back(w);
        if (words.empty())
            return "error empty command";
        const std::string& cmd = words[0];
        if (cmd == "quit") {
            *quit = true;
            return "ok bye";
        }
        if (cmd == "list")
            return List();
        static const char* const kWithLocation[] = {"add",       "remove", "panel",
                                                    "interrupt", "sheets", "wait-packets"};
        if (std::find(std::begin(kWithLocation), std::end(kWithLocation), cmd) ==
            std::end(kWithLocation))
            return "error unknown command: " + cmd;
        std::uint32_t location = 0;
        if (words.size() < (cmd == "add" ? 3u : 2u))
            return "error " + cmd + ": missing arguments";
        const std::string& where = cmd == "add" ? words[2] : words[1];
        if (!ParseLocation(where, &location))
            return "error bad location id: " + where;
        if (cmd == "add")
            return Add(words[1], location, {words.begin() + 3, words.end()});
        auto it = m_scanners.find(location);
        if (it == m_scanners.end())
            return "error no device at " + Hex(location);
        scansim::UsbScanner& scanner = *it->second;
        const std::vector<std::string> args(words.begin() + 2, words.end());
        if (cmd == "remove" && args.empty()) {
            Remove(location);
            return "ok removed " + Hex(location);
        }
        if (cmd == "panel" && args.size() == 6) {
            std::array<std::uint8_t, 6> event{};
            for (std::size_t i = 0; i < 6; ++i) {
                unsigned long v = 0;
                if (!ParseNumber(args[i], 10, 255, &v))
                    return "error bad panel value: " + args[i];
                event[i] = std::uint8_t(v);
            }
            scanner.PushPanelEvent(event);
            return "ok";
        }
        if (cmd == "interrupt" && args.size() == 1) {
            const std::string& hex = args[0];
            if (hex.empty() || hex.size() % 2 != 0 || hex.size() > 128)
                return "error bad packet: " + hex;
            std::vector<std::uint8_t> packet;
            for (std::size_t i = 0; i < hex.size(); i += 2) {
                unsigned long v = 0;
                if (!ParseNumber(hex.substr(i, 2), 16, 255, &v))
                    return "error bad packet: " + hex;
                packet.push_back(std::uint8_t(v));
            }
            scanner.PushInterruptPacket(packet);
            return "ok";
        }
        if (cmd == "sheets" && args.size() == 1) {
            unsigned long sheets = 0;
            if (!ParseNumber(args[0], 10, 10000, &sheets))
                return "error bad sheet count: " + args[0];
            scanner.SetFeederSheets(int(sheets));
            return "ok";
        }
        if (cmd == "wait-packets" && args.size() == 1) {
            unsigned long packets = 0;
            if (!ParseNumber(args[0], 10, 1000000, &packets))
                return "error bad packet count: " + args[0];
            if (!scanner.a3())
                return "error wait-packets: not an a3 scanner";
            const auto deadline =
                std::chrono::steady_clock::now() + std::chrono::seconds(kWaitPacketsSeconds);
            while (scanner.a3()->DataPacketsSent() < int(packets)) {
                if (std::chrono::steady_clock::now() > deadline)
                    return "error only " + std::to_string(scanner.a3()->DataPacketsSent()) +
                           " packets sent";
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return "ok " + std::to_string(scanner.a3()->DataPacketsSent());
        }
        return "error unknown command or wrong arguments: " + line;
    }

private:
    std::string Add(const std::string& kind, std::uint32_t location,
                    const std::vector<std::string>& options)
    {
        if (kind != "a3" && kind != "header")
            return "error unknown scanner kind: " + kind;
        if (m_scanners.count(location) != 0)
            return "error a device is at " + Hex(location) + " already";
        vx::usb::DeviceId id{vx::usb::kMakerVendorId, kDefaultProductId, location,
                             "SIM" + Hex(location), kDefaultProduct};
        unsigned long sheets = 1, delay = 0, rows = 0;
        for (const std::string& option : options) {
            const std::size_t eq = option.find('=');
            const std::string key = option.substr(0, eq);
            const std::string value = eq == std::string::npos ? "" : option.substr(eq + 1);
            unsigned long v = 0;
            if ((key == "pid" || key == "vid") && ParseNumber(value, 16, 0xFFFF, &v)) {
                (key == "pid" ? id.productId : id.vendorId) = std::uint16_t(v);
            } else if (key == "serial" && !value.empty() && value.size() <= 63) {
                id.serialNumber = value;
            } else if (key == "product" && !value.empty() && value.size() <= 63) {
                id.productName = value;
                std::replace(id.productName.begin(), id.productName.end(), '_', ' ');
            } else if (key == "sheets" && ParseNumber(value, 10, 10000, &v)) {
                sheets = v;
            } else if (key == "delay" && ParseNumber(value, 10, 10000, &v)) {
                delay = v;
            } else if (key == "rows" && ParseNumber(value, 10, 100000, &v) && v > 0) {
                rows = v;
            } else {
                return "error bad option: " + option;
            }
        }
        std::unique_ptr<scansim::UsbScanner> scanner =
            kind == "a3" ? Make<scansim::Config>(id, sheets, delay, rows)
                         : Make<scansim::HeaderConfig>(id, sheets, delay, rows);
        m_bus.Plug(scanner->usb());
        m_kinds[location] = kind;
        m_scanners[location] = std::move(scanner);
        return "ok added " + Hex(location);
    }

    // Both kinds of scanner take these settings alike.
    template <typename ScannerConfig>
    static std::unique_ptr<scansim::UsbScanner>
    Make(const vx::usb::DeviceId& id, unsigned long sheets, unsigned long delay, unsigned long rows)
    {
        ScannerConfig config;
        config.feederSheets = int(sheets);
        config.packetDelayMs = unsigned(delay);
        if (rows > 0)
            config.rowsPerPacket = unsigned(rows);
        return std::make_unique<scansim::UsbScanner>(id, config);
    }

    void Remove(std::uint32_t location)
    {
        m_bus.Unplug(location);
        m_scanners.erase(location);
        m_kinds.erase(location);
    }

    std::string List() const
    {
        std::string out = "ok";
        const char* separator = " ";
        for (const auto& [location, scanner] : m_scanners) {
            const vx::usb::DeviceId& id = scanner->usb()->Id();
            out += separator + Hex(location) + " " + m_kinds.at(location) +
                   " vid=" + Hex(id.vendorId) + " pid=" + Hex(id.productId) +
                   " serial=" + id.serialNumber +
                   " sheets=" + std::to_string(scanner->FeederSheets());
            separator = ", ";
        }
        return out;
    }

    vx::usb::SimBus m_bus;
    vx::usb::SimBusServer m_server;
    std::map<std::uint32_t, std::unique_ptr<scansim::UsbScanner>> m_scanners;
    std::map<std::uint32_t, std::string> m_kinds;
};

void Answer(const std::string& line)
{
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        Usage(stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        Usage(stderr);
        return 1;
    }
    // The signals that end the simulator arrive on a descriptor, so the
    // main loop removes the devices and the socket in order. Blocked before
    // any thread starts: every thread inherits the mask.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigaddset(&ending, SIGHUP);
    sigprocmask(SIG_BLOCK, &ending, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
    if (signals < 0) {
        std::perror("usbsim_server: signalfd");
        return 1;
    }

    Simulator sim;
    std::string error;
    if (!sim.Listen(argv[1], &error)) {
        std::fprintf(stderr, "usbsim_server: %s\n", error.c_str());
        return 1;
    }
    Answer(std::string("ready ") + argv[1]);

    std::string pending;
    bool quit = false;
    bool discarding = false; // the rest of a line that was too long
    while (!quit) {
        pollfd fds[2] = {{0, POLLIN, 0}, {signals, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fds[1].revents != 0)
            break;
        char buf[4096];
        const ssize_t n = ::read(0, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break; // the end of the input
        for (ssize_t i = 0; i < n && !quit; ++i) {
            if (buf[i] != '\n') {
                if (pending.size() < kMaxLine)
                    pending.push_back(buf[i]);
                else if (!discarding) {
                    discarding = true;
                    Answer("error line longer than " + std::to_string(kMaxLine) + " bytes");
                }
                continue;
            }
            if (!pending.empty() && pending.back() == '\r')
                pending.pop_back();
            if (!discarding && !pending.empty())
                Answer(sim.Execute(pending, &quit));
            pending.clear();
            discarding = false;
        }
    }
    sim.Shutdown();
    ::close(signals);
    return 0;
}
