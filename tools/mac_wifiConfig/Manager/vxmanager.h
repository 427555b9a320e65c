// VXManager: the one object through which the Wi-Fi setup tool reaches the
// series' printers over USB. It runs the USB search through the printer
// communication framework and keeps the printers that may be put on a Wi-Fi
// network, reads the product configuration once, holds the window's close
// guard, and runs the five ACL exchanges of the wizard:
//   0xFF21 wake-up, 0xFF81 Wi-Fi capability, 0xFF80 Wi-Fi settings,
//   0xFF0F address query, 0xFF84 print the Wi-Fi information page.
// Results reach the caller as a code first and a value second, on the main
// thread in a later turn of its event loop (queued calls to an object of the
// manager's); the settings result waits out its settle time on a timer of
// the manager's timer source.
#pragma once

#include "platform/roziz/roziz.h"
#include "tools/foundation/BaseClass/vxtimer.h"
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vx::wifisetup {

using Bytes = std::vector<std::uint8_t>;

// Size of the Wi-Fi settings block (command 0xFF80) and its fields.
inline constexpr std::size_t kWiFiConfigBlockSize = 208;
inline constexpr std::size_t kSsidFieldBytes = 32;     // bytes 0-31; byte 32 is always zero
inline constexpr std::size_t kPasswordOffset = 34;     // after the 0x05 at byte 33
inline constexpr std::size_t kPasswordFieldBytes = 31; // bytes 34-64

// Time-outs handed to the framework, in milliseconds.
inline constexpr unsigned kWakeUpTimeoutMs = 6000;
inline constexpr unsigned kCapabilityTimeoutMs = 60000;
inline constexpr unsigned kSettingsTimeoutMs = 180000;
inline constexpr unsigned kAddressTimeoutMs = 60000;
inline constexpr unsigned kPrintPageTimeoutMs = 60000;
// The printer needs this long after accepting the settings before it is
// worth asking for its address; the accepted result is reported that late.
inline constexpr std::int64_t kSettingsSettleMs = 5000;

// Codes of the settings exchange. 4 is ours: the password does not fit the
// block's 31-byte field, so nothing was sent.
inline constexpr std::int64_t kSettingsAccepted = 0;
inline constexpr std::int64_t kSettingsRefused = 1;
inline constexpr std::int64_t kSettingsNoReply = 2;
inline constexpr std::int64_t kSettingsPasswordTooLong = 4;

// Codes of the address query.
inline constexpr std::int64_t kAddressFound = 0;
inline constexpr std::int64_t kAddressShortData = 5;
inline constexpr std::int64_t kAddressNoValid = 6;
inline constexpr std::int64_t kAddressNoData = 7;

class VXManager
{
public:
    struct Env
    {
        foundation::VXTimerSource* timers = nullptr; // the system's when null
        std::string productConfigPath;               // "" = ProductConfigPath()
        std::string modulePath; // the product module's folder, handed to the framework
        std::vector<std::string>
            vendorIds;                  // "0x" + four upper-case hex digits; "" = the maker's two
        roziz::ServerConfig serverBase; // bus, clock, Wi-Fi list source of the framework
    };

    // Made on the main thread: the exchanges' results come back to it.
    explicit VXManager(Env env);
    ~VXManager();
    VXManager(const VXManager&) = delete;
    VXManager& operator=(const VXManager&) = delete;

    // The tool's manager (installed by main; tests install their own).
    static VXManager* shared();
    static void SetShared(VXManager* manager);

    // ---- search
    void vx_startDiscoverPrinter();
    void discoverPrinter();
    void vx_stopDiscoverPrinter();
    // The framework's search report: rebuilds the printer list.
    void refreshUSBPrinterList(const std::vector<roziz::UsbPrinterEntry>& printers);
    std::vector<std::shared_ptr<VXPrinter>> printerList() const;

    void setLogPath(const std::string& path);
    const std::string& logPath() const { return m_logPath; }

    // ---- product configuration
    void getInstallList();
    std::size_t installFileCount() const { return m_installFileList.size(); }
    bool isVaildFile(const std::string& model) const;
    bool isWifiPrinter(const std::string& model) const;
    bool oldAclPrinter(const std::string& model) const;

    // ---- close guard: 0 ask, 1 quit at once, 2 busy (closing is ignored)
    std::int64_t closeEnable() const { return m_closeEnable; }
    void setCloseEnable(std::int64_t v) { m_closeEnable = v; }

    // ---- exchanges (completions run on the main thread in a later turn,
    // except a refused wake-up URI's, which runs at once on the caller's stack)
    using BoolTextCallback = std::function<void(bool ok, const std::string& message)>;
    using CodeStatusCallback = std::function<void(std::int64_t code, std::uint16_t status)>;
    using CodeTextCallback = std::function<void(std::int64_t code, const std::string& text)>;

    void vx_wakeUpPrinter(const std::string& uri, std::uint32_t locationID,
                          BoolTextCallback complete);
    void checkWiFiCapabilityFromPrinter(const std::string& uri, std::uint32_t locationID,
                                        CodeStatusCallback callBack);
    void wifiConfigForPrinter(const std::string& uri, std::uint32_t locationID,
                              const std::string& ssid, const std::string& password,
                              CodeStatusCallback callBack);
    void getIPAddressFromPrinter(const std::string& uri, std::uint32_t locationID,
                                 CodeTextCallback callBack);
    void printingWiFiInfoFromPrinter(const std::string& uri, std::uint32_t locationID,
                                     const std::string& model, CodeStatusCallback callBack);

    // Header evaluation: (1, 0) no header, (3, 0) another command echoed,
    // else (0, status). Runs the completion on the caller's thread.
    static void vx_cmd(std::uint16_t cmd, const std::optional<Bytes>& header,
                       const CodeStatusCallback& callBack);

    // ---- wire formats
    // The 208-byte settings block; nothing when the password's UTF-8 form
    // does not fit its 31-byte field.
    static std::optional<Bytes> WiFiConfigBlock(const std::string& ssid,
                                                const std::string& password);
    // A copy of a settings frame for the log: the block from byte 34 on (the
    // password field and the zeros after it) is zero.
    static Bytes RedactedSettingsFrame(const Bytes& frame);
    // The text of data[offset, offset + length): up to the first zero byte.
    static std::string ipByData(const Bytes& data, std::size_t offset, std::size_t length);
    // The address of a 0xFF0F reply's data (code 0), or code 5, 6 or 7.
    static std::int64_t AddressFromReply(const std::optional<Bytes>& data, std::string* address);
    static bool IsIPv4(const std::string& text);
    static bool IsIPv6(const std::string& text);
    // The frames as sent.
    static Bytes WakeUpFrame();
    static Bytes CapabilityFrame();
    static Bytes AddressFrame();
    static Bytes PrintPageFrame(bool oldForm);

    roziz::Server& server();
    foundation::VXTimerSource& timers() const { return *m_env.timers; }

private:
    struct InstallEntry
    {
        std::string deviceName;
        std::optional<double> supportWifi, isOldACL;
    };
    // The first entry whose reduced device_name equals the reduced model.
    const InstallEntry* MatchReduced(const std::string& model) const;
    void Send(const std::string& uri, Bytes frame, unsigned timeoutMs, roziz::HeadCallback head,
              roziz::DataCallback data);
    // Runs task on the main thread in a later turn (any thread may call);
    // dropped when the manager is gone by then.
    void OnMain(std::function<void()> task);

    Env m_env;
    // Context of the queued results: made on the main thread, gone with the
    // manager (after the framework's threads), so late results never run.
    std::unique_ptr<QObject> m_context = std::make_unique<QObject>();
    std::string m_logPath;
    std::int64_t m_closeEnable = 0;
    std::vector<InstallEntry> m_installFileList; // read once, only read afterwards
    mutable std::mutex m_listMutex;
    std::vector<std::shared_ptr<VXPrinter>> m_printerList;
    std::mutex m_serverMutex;
    std::unique_ptr<roziz::Server> m_server;
};

} // namespace vx::wifisetup
