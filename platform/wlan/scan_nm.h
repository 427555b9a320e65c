// The Wi-Fi list on this system: NetworkManager's view of the access points
// around (libnm), with each network's security mode as the list numbers it.
#pragma once

#include "platform/wlan/scan.h"

#include <cstdint>

namespace vx::wlan {

// The security mode (0 to 13) of an access point from NetworkManager's
// privacy flag and its WPA and RSN flags (NM_802_11_AP_SEC_*).
int SecurityFromApFlags(std::uint32_t flags, std::uint32_t wpaFlags, std::uint32_t rsnFlags);

// Lists the access points NetworkManager last saw on every Wi-Fi device, one
// entry per network name (the strongest signal). Fails with a reason when
// NetworkManager or the system bus is not there.
class NetworkManagerScanner final : public Scanner
{
public:
    bool Scan(std::vector<Network>* out, std::string* error) override;
};

} // namespace vx::wlan
