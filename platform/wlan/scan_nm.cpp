/*
 * Turns NetworkManager's access points into one entry per network name. Scan connects to the
 * service, walks the access points of each Wi-Fi device, has SecurityFromApFlags classify them,
 * and collects them in a map keyed by name that reaches the caller only at the end. A failed scan
 * therefore leaves *out as it was and sets just *error.
 */
#include "platform/wlan/scan_nm.h"

#include <NetworkManager.h>

#include <map>

namespace vx::wlan {

// The first match wins, so combinations come before their parts and personal modes before
// enterprise ones. With PSK in both wpa and rsn the answer is kModeWpaWpa2Personal, even if rsn
// also has SAE; with rsn = PSK | SAE and wpa = 0 it is kModeWpa2Wpa3Personal.
int SecurityFromApFlags(std::uint32_t flags, std::uint32_t wpa, std::uint32_t rsn)
{
    const std::uint32_t psk = NM_802_11_AP_SEC_KEY_MGMT_PSK;
    const std::uint32_t sae = NM_802_11_AP_SEC_KEY_MGMT_SAE;
    const std::uint32_t eap = NM_802_11_AP_SEC_KEY_MGMT_802_1X;
    const std::uint32_t suiteB = NM_802_11_AP_SEC_KEY_MGMT_EAP_SUITE_B_192;
    const std::uint32_t owe = NM_802_11_AP_SEC_KEY_MGMT_OWE | NM_802_11_AP_SEC_KEY_MGMT_OWE_TM;
    if (rsn & owe)
        return kModeOwe;
    if (!wpa && !rsn)
        return (flags & NM_802_11_AP_FLAGS_PRIVACY) ? kModeWep : kModeOpen;
    if ((wpa & psk) && (rsn & psk))
        return kModeWpaWpa2Personal;
    if ((rsn & psk) && (rsn & sae))
        return kModeWpa2Wpa3Personal;
    if (rsn & sae)
        return kModeWpa3Personal;
    if (rsn & psk)
        return kModeWpa2Personal;
    if (wpa & psk)
        return kModeWpaPersonal;
    if ((wpa & eap) && (rsn & eap))
        return kModeWpaWpa2Enterprise;
    if ((rsn & eap) && (rsn & suiteB))
        return kModeWpa2Wpa3Enterprise;
    if (rsn & suiteB)
        return kModeWpa3Enterprise;
    if (rsn & eap)
        return kModeWpa2Enterprise;
    if (wpa & eap)
        return kModeWpaEnterprise;
    return kModeOther;
}

bool NetworkManagerScanner::Scan(std::vector<Network>* out, std::string* error)
{
    GError* err = nullptr;
    NMClient* client = nm_client_new(nullptr, &err);
    if (!client) {
        *error = std::string("NetworkManager not reachable: ") + (err ? err->message : "?");
        if (err)
            g_error_free(err);
        return false;
    }
    if (!nm_client_get_nm_running(client)) {
        // The client is a raw pointer, so each way out from here on must release it once.
        g_object_unref(client);
        *error = "NetworkManager is not running";
        return false;
    }
    std::map<std::string, Network> bySsid;
    const GPtrArray* devices = nm_client_get_devices(client);
    for (guint i = 0; devices && i < devices->len; ++i) {
        auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
        if (!NM_IS_DEVICE_WIFI(device))
            continue;
        const GPtrArray* aps = nm_device_wifi_get_access_points(NM_DEVICE_WIFI(device));
        for (guint k = 0; aps && k < aps->len; ++k) {
            auto* ap = static_cast<NMAccessPoint*>(g_ptr_array_index(aps, k));
            GBytes* raw = nm_access_point_get_ssid(ap);
            if (!raw)
                continue; // a hidden network has no name to show
            gsize length = 0;
            const auto* bytes = static_cast<const char*>(g_bytes_get_data(raw, &length));
            Network n;
            // Copied by length, since a name may contain zero bytes, and the copy outlives the
            // client.
            n.ssid.assign(bytes, length);
            n.quality = nm_access_point_get_strength(ap);
            n.security = SecurityFromApFlags(nm_access_point_get_flags(ap),
                                             nm_access_point_get_wpa_flags(ap),
                                             nm_access_point_get_rsn_flags(ap));
            auto it = bySsid.find(n.ssid);
            // Only a stronger signal replaces an entry: with 40, 70 and 70 under one name, the
            // second is kept, security mode included.
            if (it == bySsid.end() || it->second.quality < n.quality)
                bySsid[n.ssid] = n;
        }
    }
    g_object_unref(client);
    out->clear();
    // The map gives the networks in byte order of their names, not by signal.
    for (auto& [ssid, n] : bySsid)
        out->push_back(std::move(n));
    return true;
}

} // namespace vx::wlan
