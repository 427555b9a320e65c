/*
 * Checks the two halves of the scan separately: the flag classifier against a fixed table, without
 * the service, and the scanner against whatever system runs the test. The second test accepts
 * either a failure with a reason or a list, so it needs no Wi-Fi hardware.
 */
#include "platform/wlan/scan_nm.h"

#include <NetworkManager.h>
#include <gtest/gtest.h>

namespace vx::wlan {
namespace {

TEST(WlanSecurity, FromAccessPointFlags)
{
    const std::uint32_t P = NM_802_11_AP_FLAGS_PRIVACY;
    const std::uint32_t psk = NM_802_11_AP_SEC_KEY_MGMT_PSK, sae = NM_802_11_AP_SEC_KEY_MGMT_SAE;
    const std::uint32_t eap = NM_802_11_AP_SEC_KEY_MGMT_802_1X;
    const std::uint32_t b192 = NM_802_11_AP_SEC_KEY_MGMT_EAP_SUITE_B_192;
    const std::uint32_t owe = NM_802_11_AP_SEC_KEY_MGMT_OWE;
    // One row for each SecurityMode value. The last row has a cipher bit but no key management:
    // rsn is then not zero, so it is not taken for WEP, and no later test matches, which leaves
    // kModeOther.
    const struct
    {
        std::uint32_t flags, wpa, rsn;
        int mode;
    } cases[] = {
        {0, 0, 0, kModeOpen},
        {P, 0, 0, kModeWep},
        {P, psk, 0, kModeWpaPersonal},
        {P, eap, 0, kModeWpaEnterprise},
        {P, psk, psk, kModeWpaWpa2Personal},
        {P, eap, eap, kModeWpaWpa2Enterprise},
        {P, 0, psk, kModeWpa2Personal},
        {P, 0, eap, kModeWpa2Enterprise},
        {P, 0, psk | sae, kModeWpa2Wpa3Personal},
        {P, 0, eap | b192, kModeWpa2Wpa3Enterprise},
        {P, 0, sae, kModeWpa3Personal},
        {P, 0, b192, kModeWpa3Enterprise},
        {0, 0, owe, kModeOwe},
        {P, 0, NM_802_11_AP_SEC_PAIR_CCMP, kModeOther},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SecurityFromApFlags(c.flags, c.wpa, c.rsn), c.mode)
            << c.flags << " " << c.wpa << " " << c.rsn;
}

} // namespace
} // namespace vx::wlan

namespace vx::wlan {
namespace {

// Here NetworkManager is not running (or not reachable): the scan says so.
// Where it runs, every network found has a name and a mode from the table.
TEST(WlanNetworkManager, ScanAnswersOrSaysWhy)
{
    NetworkManagerScanner scanner;
    std::vector<Network> networks;
    std::string why;
    if (!scanner.Scan(&networks, &why)) {
        EXPECT_FALSE(why.empty());
        // Scan fills the list only when it succeeds, so the empty vector passed in must come back
        // empty.
        EXPECT_TRUE(networks.empty());
        return;
    }
    for (const Network& n : networks) {
        EXPECT_FALSE(n.ssid.empty());
        EXPECT_GE(n.security, kModeOther);
        EXPECT_LE(n.security, kModeOwe);
    }
}

} // namespace
} // namespace vx::wlan
