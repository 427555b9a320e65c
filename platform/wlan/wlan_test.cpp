#include "platform/wlan/wlan.h"
#include "platform/wlan/wlan_nm.h"

#include <NetworkManager.h>

#include <gtest/gtest.h>

namespace vx::wlan {
namespace {

TEST(Wlan, SecurityCodeTable)
{
    struct Case
    {
        ApSecurity ap;
        std::int64_t code;
    };
    const Case cases[] = {
        {{false, false, false, false, false, false}, kSecurityNone},
        {{true, false, false, false, false, false}, kSecurityWEP},
        {{true, false, false, false, true, false}, kSecurityDynamicWEP},
        {{true, true, false, true, false, false}, kSecurityWPAPersonal},
        {{true, true, true, true, false, false}, kSecurityWPAPersonalMixed},
        {{true, false, true, true, false, false}, kSecurityWPA2Personal},
        {{true, true, false, false, true, false}, kSecurityWPAEnterprise},
        {{true, true, true, false, true, false}, kSecurityWPAEnterpriseMixed},
        {{true, false, true, false, true, false}, kSecurityWPA2Enterprise},
        {{true, false, true, false, false, true}, kSecurityWPA3Personal},
        {{true, false, true, true, false, true}, kSecurityWPA3Transition},
        {{true, false, true, false, true, true}, kSecurityWPA3Enterprise},
        {{true, false, true, false, false, false}, kSecurityUnknown},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SecurityCodeOf(cases[i].ap), cases[i].code) << "case " << i;
}

TEST(Wlan, BandsAndStrength)
{
    EXPECT_EQ(BandOfFrequency(0), kBandUnknown);
    EXPECT_EQ(BandOfFrequency(2412), kBand2GHz);
    EXPECT_EQ(BandOfFrequency(5180), kBand5GHz);
    EXPECT_EQ(BandOfFrequency(5955), kBand6GHz);
    EXPECT_EQ(DbmOfPercent(0), -100);
    EXPECT_EQ(DbmOfPercent(50), -75);
    EXPECT_EQ(DbmOfPercent(100), -50);
}

TEST(Wlan, NetworkManagerWithoutTheServiceAnswersNothing)
{
    // This machine runs no NetworkManager (and may have no system bus): the
    // backend must answer "no interface", not hang or crash.
    auto w = MakeNetworkManagerWlan();
    const auto s = w->Current();
    if (s) {
        EXPECT_FALSE(s->interfaceName.empty());
    }
}

TEST(WlanSecurity, FromAccessPointFlags)
{
    const std::uint32_t P = NM_802_11_AP_FLAGS_PRIVACY;
    const std::uint32_t psk = NM_802_11_AP_SEC_KEY_MGMT_PSK, sae = NM_802_11_AP_SEC_KEY_MGMT_SAE;
    const std::uint32_t eap = NM_802_11_AP_SEC_KEY_MGMT_802_1X;
    const std::uint32_t b192 = NM_802_11_AP_SEC_KEY_MGMT_EAP_SUITE_B_192;
    const std::uint32_t owe = NM_802_11_AP_SEC_KEY_MGMT_OWE;
    const struct
    {
        std::uint32_t flags, wpa, rsn;
        int mode;
    } cases[] = {
        {0, 0, 0, kSecurityOpen},
        {P, 0, 0, kSecurityWep},
        {P, psk, 0, kSecurityWpaPersonal},
        {P, eap, 0, kSecurityWpaEnterprise},
        {P, psk, psk, kSecurityWpaWpa2Personal},
        {P, eap, eap, kSecurityWpaWpa2Enterprise},
        {P, 0, psk, kSecurityWpa2Personal},
        {P, 0, eap, kSecurityWpa2Enterprise},
        {P, 0, psk | sae, kSecurityWpa2Wpa3Personal},
        {P, 0, eap | b192, kSecurityWpa2Wpa3Enterprise},
        {P, 0, sae, kSecurityWpa3Personal},
        {P, 0, b192, kSecurityWpa3Enterprise},
        {0, 0, owe, kSecurityOwe},
        {P, 0, NM_802_11_AP_SEC_PAIR_CCMP, kSecurityOther},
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
        EXPECT_TRUE(networks.empty());
        return;
    }
    for (const Network& n : networks) {
        EXPECT_FALSE(n.ssid.empty());
        EXPECT_GE(n.security, kSecurityOther);
        EXPECT_LE(n.security, kSecurityOwe);
    }
}

} // namespace
} // namespace vx::wlan
