// Wireless networks around the computer (a scan, unlike wlan.h's own
// connection state): what the Wi-Fi setup tool lists for the user to choose
// from. A Scanner is the system's Wi-Fi service (scan_nm.h); tests hand a
// FakeScanner to whoever needs the list.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vx::wlan {

// Security modes as the list reports them (0 to 13); the wizard's labels and
// password rules hang off these numbers.
enum SecurityMode : int
{
    kModeOther = 0,
    kModeOpen = 1,
    kModeWep = 2,
    kModeWpaPersonal = 3,
    kModeWpaEnterprise = 4,
    kModeWpaWpa2Personal = 5,
    kModeWpaWpa2Enterprise = 6,
    kModeWpa2Personal = 7,
    kModeWpa2Enterprise = 8,
    kModeWpa2Wpa3Personal = 9,
    kModeWpa2Wpa3Enterprise = 10,
    kModeWpa3Personal = 11,
    kModeWpa3Enterprise = 12,
    kModeOwe = 13,
};

struct Network
{
    std::string ssid;     // raw bytes of the network name (not always UTF-8)
    std::string password; // filled by the user, never by a scan
    int security = kModeOther;
    int quality = 0; // signal quality, 0 to 100
};

class Scanner
{
public:
    virtual ~Scanner() = default;
    // Scans and returns the networks in view; false with a reason in *error
    // when the service is missing or the scan failed. Blocks the caller.
    virtual bool Scan(std::vector<Network>* out, std::string* error) = 0;
};

// A scanner that answers what the test set.
class FakeScanner final : public Scanner
{
public:
    void Set(std::vector<Network> networks, std::string error = {})
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_networks = std::move(networks);
        m_error = std::move(error);
    }
    bool Scan(std::vector<Network>* out, std::string* error) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_error.empty()) {
            *error = m_error;
            return false;
        }
        *out = m_networks;
        return true;
    }

private:
    std::mutex m_mutex;
    std::vector<Network> m_networks;
    std::string m_error;
};

} // namespace vx::wlan
