// The printer communication framework of the status monitor and the Wi-Fi
// setup tool: USB printer search, ACL exchanges over the printer's bulk pipes,
// the printer information read (a USB control request or an SNMP GET) and its
// decoding through the series' product module, the Bonjour search and the
// Wi-Fi list.
//
// One Server per process is usual, but nothing here is process-wide: a Server
// owns its threads, its module handle and its settings. Every callback runs on
// the server's callback pool, never on the caller's thread and never on a
// device's I/O thread, so a callback may start the next exchange at once.
// Exchanges with one device are serialised (one at a time, in call order);
// exchanges with different devices run in parallel.
#pragma once

#include "platform/base/clock.h"
#include "platform/base/log.h"
#include "platform/wlan/scan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vx::usb {
class Bus;
}
namespace vx::dnssd {
class Browser;
}

namespace vx::roziz {

using Data = std::vector<std::uint8_t>;

// Length of an ACL reply header.
inline constexpr std::uint8_t kACLHeadSize = 16;

// Information types of the callers: 1 the static record, 2 the dynamic
// (status) record. The product module numbers them 0 and 1.
inline constexpr int kInfoTypeStatic = 1;
inline constexpr int kInfoTypeDynamic = 2;

// Formats of an information read's data: the raw record, or JSON text.
inline constexpr int kFormatRaw = 1;
inline constexpr int kFormatJson = 2;

// Error codes.
inline constexpr int kErrorNoReply = 31; // nothing came back (time-out, device gone, write failed)
inline constexpr int kErrorShortReply = 32; // the reply ended before its announced length
inline constexpr int kErrorBadArgument = 33;
inline constexpr int kErrorNoModule = 34; // the product module could not be loaded

// Error domains the callers act on.
inline constexpr const char* kDomainConnectServerFailed = "ConnectServerFailed";
inline constexpr const char* kDomainInvalidSnmpVersion = "InvalidSnmpVersion";
inline constexpr const char* kDomainSnmpError = "SnmpError";
inline constexpr const char* kDomainNoReply = "NoReply";
inline constexpr const char* kDomainDeviceNotFound = "DeviceNotFound";
inline constexpr const char* kDomainUsbError = "UsbError";
inline constexpr const char* kDomainBadArgument = "BadArgument";
inline constexpr const char* kDomainWlan = "WlanError";

struct Error
{
    std::string domain;
    int code = 0;
    std::string description;
};

// The USB control request of an information read, handed over by value.
struct UsbRequestParameters
{
    std::uint8_t bmRequestType = 0xC1; // device-to-host, vendor, interface
    std::uint8_t bRequest = 0;
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::uint16_t wLength = 512;
};

// One USB printer of a search report.
struct UsbPrinterEntry
{
    std::string printerType; // model name, reduced by ExtractPrinterType
    std::string serialNumber;
    std::string manufacturer;
    std::string uri; // "usb://MAKER/MODEL?serial=SN", percent-encoded
    std::uint16_t productId = 0;
    std::uint16_t vendorId = 0;
    std::uint32_t locationId = 0;
    std::string deviceId1284; // the whole IEEE 1284 device id text
};

// One network printer of a Bonjour search report.
struct NetPrinterEntry
{
    std::string uri; // "dnssd://NAME._TYPE._tcp.local./"
    std::string hostName;
    std::string printerType;
    std::string deviceName; // the service's instance name
};

using InfoCallback =
    std::function<void(std::optional<Data> data, int format, std::optional<Error> error)>;
// Called once with the reply header (nullptr when none arrived or headSize is
// 0), the count of data bytes to read next (0 on entry) and a stop flag.
using HeadCallback = std::function<void(const Data* header, std::uint32_t* dataLength, bool* stop)>;
// Called exactly once per exchange. After a stop both are empty; after a
// failure data is empty and error says why.
using DataCallback = std::function<void(std::optional<Data> data, std::optional<Error> error)>;
using UsbListHandler = std::function<void(const std::vector<UsbPrinterEntry>& printers)>;
using NetListHandler = std::function<void(const std::vector<NetPrinterEntry>& printers)>;
using WlanCallback =
    std::function<void(std::vector<wlan::Network> networks, std::optional<Error> error)>;

// A Bonjour (DNS-SD) browser for printer services.
class DnssdBrowser
{
public:
    using Handler = std::function<void(const std::vector<NetPrinterEntry>& current)>;
    virtual ~DnssdBrowser() = default;
    // Starts browsing; the handler gets the whole current set at first and on
    // every change, on a thread of the browser. false when the service is not
    // reachable.
    virtual bool Start(Handler handler, std::string* error) = 0;
    virtual void Stop() = 0;
};
// The browser on the platform's DNS-SD layer (the Avahi backend, or a fake
// registry in tests): printer types are browsed in turn, windowMs each.
std::unique_ptr<DnssdBrowser> MakeBonjourBrowser(std::unique_ptr<dnssd::Browser> browser,
                                                 unsigned windowMs = 1500);

struct SnmpSettings
{
    std::uint16_t port = 161;
    std::string community = "public"; // a secret: never logged
    unsigned timeoutMs = 1500;        // per attempt
    int retries = 1;
};

struct ServerConfig
{
    LogFn log;                 // where the framework's lines go (empty: only the log file)
    int logLevel = 255;        // 0 errors only, 1 + warnings, 2 + info, 3 and above + debug
    std::string logFilePath;   // lines are also appended here when set
    std::string cfgPath;       // product.cfg, read for the models' colour type
    std::string modulePath;    // the folder of libinfomodule.so; absolute
    Clock* clock = nullptr;    // the system clock when null
    usb::Bus* bus = nullptr;   // usb::CurrentBus() when null
    unsigned usbPollMs = 1000; // search poll where the bus has no hotplug
    int callbackThreads = 2;   // size of the callback pool
    SnmpSettings snmp;         // port and community of the SNMP reads
    std::shared_ptr<wlan::Scanner> wlan; // the Wi-Fi list (NetworkManager when null)
    std::function<std::unique_ptr<DnssdBrowser>()> makeBrowser; // the Avahi layer when empty
};

class Server
{
public:
    explicit Server(ServerConfig config);
    // Stops the searches, lets running exchanges end (each still calls its
    // data callback) and joins every thread.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    void SetModulePath(const std::string& path);
    std::string ModulePath() const;
    void SetCfgPath(const std::string& path);
    std::string CfgPath() const;
    void SetLogLevel(int level);
    void SetLogFilePath(const std::string& path);
    void SetUsbListHandler(UsbListHandler handler);
    void SetNetListHandler(NetListHandler handler);

    // Starts the USB search for these vendor ids ("0x" and four hexadecimal
    // digits each; none: the maker's). The whole list is reported at start and
    // whenever a printer comes or goes. false for an unreadable id.
    bool RegisterUsbSearch(const std::vector<std::string>& vendorIds);
    void RemoveUsbSearch();
    bool RegisterNetSearchOnlyBonjour();
    void RemoveNetSearch();

    // One ACL exchange: writes frame, reads headSize header bytes within
    // timeoutMs, hands them to head, then reads the data length head set.
    void SendAcl(const std::string& uri, Data frame, std::uint8_t headSize, unsigned timeoutMs,
                 HeadCallback head, DataCallback data);

    // The information record by USB control request (format kFormatRaw).
    void GetUsbPrinterInfo(const std::string& uri, UsbRequestParameters parameters, int infoType,
                           const std::string& printerType, InfoCallback callback);
    // The information record by SNMP GET of oid (format kFormatRaw). The
    // authentication data port is the callers'; the SNMP port is a setting.
    void GetNetPrinterInfo(const std::string& host, std::uint16_t authDataPort,
                           const std::string& oid, int infoType, const std::string& printerType,
                           InfoCallback callback);
    // The record decoded by the product module: its JSON text, or nothing
    // when the module is missing, the type unknown or the record too short.
    std::optional<Data> DecodeDataFromRaw(const Data& raw, int infoType,
                                          const std::string& printerType);

    // Scans for wireless networks; the callback runs once.
    void GetWiFiList(WlanCallback callback);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

} // namespace vx::roziz
