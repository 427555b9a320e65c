// The computer's own Wi-Fi connection: which interface, whether its radio is
// on, the network it has joined, the signal and the network's security. The
// NetworkManager backend reads it over D-Bus; a fake stands in for tests.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vx::wlan {

// Security codes of a network, as the tools' tables number them.
enum SecurityCode : std::int64_t
{
    kSecurityNone = 0,
    kSecurityWEP = 1,
    kSecurityWPAPersonal = 2,
    kSecurityWPAPersonalMixed = 3, // WPA and WPA2
    kSecurityWPA2Personal = 4,
    kSecurityPersonal = 5,
    kSecurityDynamicWEP = 6,
    kSecurityWPAEnterprise = 7,
    kSecurityWPAEnterpriseMixed = 8,
    kSecurityWPA2Enterprise = 9,
    kSecurityEnterprise = 10,
    kSecurityWPA3Personal = 11,
    kSecurityWPA3Enterprise = 12,
    kSecurityWPA3Transition = 13, // WPA2 and WPA3 personal
    kSecurityUnknown = INT64_MAX
};

// Channel bands: 0 unknown, 1 2.4 GHz, 2 5 GHz, 3 6 GHz.
enum ChannelBand : std::int32_t
{
    kBandUnknown = 0,
    kBand2GHz = 1,
    kBand5GHz = 2,
    kBand6GHz = 3
};

struct WlanState
{
    std::string interfaceName; // "wlp2s0"
    bool powerOn = false;
    std::string ssid; // "" when not joined
    std::int64_t rssiDbm = -100;
    std::int32_t channelBand = kBandUnknown;
    std::int64_t security = kSecurityUnknown;
};

// What an access point advertises, in the terms the security code needs.
struct ApSecurity
{
    bool privacy = false;                       // the "privacy" capability (WEP or better)
    bool wpa = false, rsn = false;              // a WPA (v1) / RSN (WPA2/3) element
    bool psk = false, eap = false, sae = false; // key managements offered
};

std::int64_t SecurityCodeOf(const ApSecurity& ap);
std::int32_t BandOfFrequency(std::uint32_t mhz);
// NetworkManager reports signal strength in percent; the tools expect dBm.
std::int64_t DbmOfPercent(int percent);

class Wlan
{
public:
    virtual ~Wlan() = default;
    // The Wi-Fi interface's state; nothing when the machine has no Wi-Fi
    // interface or the service cannot be reached.
    virtual std::optional<WlanState> Current() = 0;
};

std::unique_ptr<Wlan> MakeNetworkManagerWlan();

class FakeWlan : public Wlan
{
public:
    std::optional<WlanState> state;
    std::optional<WlanState> Current() override { return state; }
};

} // namespace vx::wlan
