/*
 * Pure conversions from access point readings to the codes, bands and dBm that WlanState holds;
 * they keep no state.
 */
#include "platform/wlan/wlan.h"

namespace vx::wlan {

// Once WPA or RSN is present, SAE is tested first, then EAP, then PSK: PSK with SAE gives
// kSecurityWPA3Transition, while PSK with EAP counts as enterprise.
std::int64_t SecurityCodeOf(const ApSecurity& ap)
{
    if (!ap.wpa && !ap.rsn)
        return ap.privacy ? (ap.eap ? kSecurityDynamicWEP : kSecurityWEP) : kSecurityNone;
    if (ap.sae)
        return ap.psk ? kSecurityWPA3Transition
                      : (ap.eap ? kSecurityWPA3Enterprise : kSecurityWPA3Personal);
    if (ap.eap)
        return ap.wpa && ap.rsn ? kSecurityWPAEnterpriseMixed
                                : (ap.rsn ? kSecurityWPA2Enterprise : kSecurityWPAEnterprise);
    if (ap.psk)
        return ap.wpa && ap.rsn ? kSecurityWPAPersonalMixed
                                : (ap.rsn ? kSecurityWPA2Personal : kSecurityWPAPersonal);
    return kSecurityUnknown;
}

std::int32_t BandOfFrequency(std::uint32_t mhz)
{
    if (mhz == 0)
        return kBandUnknown;
    if (mhz < 3000)
        return kBand2GHz;
    if (mhz < 5925)
        return kBand5GHz;
    return kBand6GHz;
}

std::int64_t DbmOfPercent(int percent)
{
    // The inverse of the tools' quality scale (quality = 2 x dBm + 200).
    if (percent <= 0)
        return -100;
    if (percent >= 100)
        return -50;
    // Integer division drops the half: 75 gives 37 - 100 = -63.
    return percent / 2 - 100;
}

} // namespace vx::wlan
