// The Wi-Fi setup tool's device records: a USB printer found by the search
// with its model's Wi-Fi settings from the product configuration, its USB
// identity, one wireless network, and a network printer record.
#pragma once

#include "platform/wlan/scan.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vx::wifisetup {

// Looks up the localised text of a key (the tool's string table).
using Translate = std::function<std::string(const std::string& key)>;

// The product configuration the tool reads (under the test root, if any).
std::string ProductConfigPath();

class VXUSB
{
public:
    VXUSB() = default; // resetNum is 50 from the start

    std::string printerName;
    std::uint64_t PID = 0;
    std::uint64_t VID = 0;
    std::uint32_t locationID = 0;
    std::string serialNumber;
    std::string manufacturer;
    std::int32_t resetNum = 50;
    std::string DeviceID_1284;
    bool WiFiCapability = false;

    void SetURI(std::string uri) { m_uri = std::move(uri); }
    // The URI the search gave, or, when none was set, one made from the
    // manufacturer, name and serial and kept.
    const std::string& URI();
    // "00000000-0000-" and the serial's UTF-16 units in hexadecimal, a dash
    // after the second and the fourth; empty when the serial is blank.
    const std::string& UUID();

    // Upper-case hexadecimal without leading zeros ("0" for 0).
    static std::string ToHex(std::uint16_t value);

private:
    std::optional<std::string> m_uri;
    std::optional<std::string> m_uuid;
};

struct VXNetwork
{
    std::string printerName;
    std::string printerURI;
    std::string IPv4;
    std::string IPv6;
};

class VXWiFi : public wlan::Network
{
public:
    VXWiFi() = default;
    explicit VXWiFi(const wlan::Network& n) : wlan::Network(n) {}
    // The label of the current security mode (nullopt outside 0 to 13); a
    // label given to the setter is kept but never answered.
    std::optional<std::string> authModeLabel(const Translate& translate) const;
    void setAuthModeLabel(std::string label) { m_label = std::move(label); }
    // The untranslated label key of a security mode, or nullptr.
    static const char* LabelKey(int security);

private:
    std::string m_label;
};

class VXPrinter
{
public:
    VXPrinter() = default;
    // Sets the reduced model name, then the model's Wi-Fi settings from the
    // product configuration at cfgPath.
    explicit VXPrinter(const std::string& printerType,
                       const std::string& cfgPath = ProductConfigPath());

    const std::string& printerType() const { return m_printerType; }
    // Stores the model name reduced to its model part.
    void setPrinterType(const std::string& type);
    // wifiPrinter, wifiCode and oldAcl from the first product-configuration
    // entry whose device_name equals the model name exactly.
    void configPrinter(const std::string& cfgPath = ProductConfigPath());

    std::string serialNumber;
    std::string ip;
    std::uint64_t connectionType = 0; // 1 = USB
    std::shared_ptr<VXUSB> usbObj;
    bool wifiPrinter = false;
    bool oldAcl = false;
    std::int64_t wifiCode = 0;
    std::string hostName, MAC, printerIconPath;
    std::shared_ptr<VXNetwork> netObj;
    std::shared_ptr<VXWiFi> wifiObj;

private:
    std::string m_printerType;
};

} // namespace vx::wifisetup
