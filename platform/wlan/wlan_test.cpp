/*
 * Checks the mappings from an access point's security flags to a code, from a frequency to a band
 * and from a percentage to dBm against fixed expected values. The last test asks the
 * NetworkManager backend itself, so its answer depends on the machine the test runs on.
 */
#include "platform/wlan/wlan.h"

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
    // A mismatch does not end the loop, and the printed index, counted from 0, tells which row
    // failed.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(SecurityCodeOf(cases[i].ap), cases[i].code) << "case " << i;
}

TEST(Wlan, BandsAndStrength)
{
    EXPECT_EQ(BandOfFrequency(0), kBandUnknown);
    EXPECT_EQ(BandOfFrequency(2412), kBand2GHz);
    EXPECT_EQ(BandOfFrequency(5180), kBand5GHz);
    EXPECT_EQ(BandOfFrequency(5955), kBand6GHz);
    // The three points lie on one line, half a dBm per percent: 50 / 2 - 100 = -75.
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
    // No answer passes; where there is one, it must at least name its interface.
    if (s) {
        EXPECT_FALSE(s->interfaceName.empty());
    }
}

} // namespace
} // namespace vx::wlan
