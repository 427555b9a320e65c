#include <NetworkManager.h>

#include "platform/wlan/wlan.h"
#include "platform/wlan/wlan_nm.h"

#include <map>

namespace vx::wlan {

namespace {

struct ObjectUnref
{
    void operator()(gpointer p) const noexcept { g_object_unref(p); }
};
using ClientPtr = std::unique_ptr<NMClient, ObjectUnref>;

class NetworkManagerWlan : public Wlan
{
public:
    std::optional<WlanState> Current() override
    {
        GError* error = nullptr;
        ClientPtr client(nm_client_new(nullptr, &error));
        if (!client) {
            g_clear_error(&error);
            return std::nullopt;
        }
        const GPtrArray* devices = nm_client_get_devices(client.get());
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(device))
                continue;
            WlanState s;
            s.interfaceName = nm_device_get_iface(device) ? nm_device_get_iface(device) : "";
            s.powerOn = nm_client_wireless_get_enabled(client.get()) &&
                        nm_device_get_state(device) > NM_DEVICE_STATE_UNAVAILABLE;
            NMAccessPoint* ap = nm_device_wifi_get_active_access_point(NM_DEVICE_WIFI(device));
            if (ap) {
                if (GBytes* ssid = nm_access_point_get_ssid(ap)) {
                    gsize len = 0;
                    const auto* data = static_cast<const char*>(g_bytes_get_data(ssid, &len));
                    s.ssid.assign(data, len);
                }
                s.rssiDbm = DbmOfPercent(nm_access_point_get_strength(ap));
                s.channelBand = BandOfFrequency(nm_access_point_get_frequency(ap));
                const auto flags = nm_access_point_get_flags(ap);
                const auto wpa = nm_access_point_get_wpa_flags(ap);
                const auto rsn = nm_access_point_get_rsn_flags(ap);
                const auto both = static_cast<unsigned>(wpa) | static_cast<unsigned>(rsn);
                ApSecurity sec;
                sec.privacy = (flags & NM_802_11_AP_FLAGS_PRIVACY) != 0;
                sec.wpa = wpa != NM_802_11_AP_SEC_NONE;
                sec.rsn = rsn != NM_802_11_AP_SEC_NONE;
                sec.psk = (both & NM_802_11_AP_SEC_KEY_MGMT_PSK) != 0;
                sec.eap = (both & NM_802_11_AP_SEC_KEY_MGMT_802_1X) != 0;
                sec.sae = (both & NM_802_11_AP_SEC_KEY_MGMT_SAE) != 0;
                s.security = SecurityCodeOf(sec);
            }
            return s;
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Wlan> MakeNetworkManagerWlan() { return std::make_unique<NetworkManagerWlan>(); }

// ---- the list of networks in view ----

int SecurityFromApFlags(std::uint32_t flags, std::uint32_t wpa, std::uint32_t rsn)
{
    const std::uint32_t psk = NM_802_11_AP_SEC_KEY_MGMT_PSK;
    const std::uint32_t sae = NM_802_11_AP_SEC_KEY_MGMT_SAE;
    const std::uint32_t eap = NM_802_11_AP_SEC_KEY_MGMT_802_1X;
    const std::uint32_t suiteB = NM_802_11_AP_SEC_KEY_MGMT_EAP_SUITE_B_192;
    const std::uint32_t owe = NM_802_11_AP_SEC_KEY_MGMT_OWE | NM_802_11_AP_SEC_KEY_MGMT_OWE_TM;
    if (rsn & owe)
        return kSecurityOwe;
    if (!wpa && !rsn)
        return (flags & NM_802_11_AP_FLAGS_PRIVACY) ? kSecurityWep : kSecurityOpen;
    if ((wpa & psk) && (rsn & psk))
        return kSecurityWpaWpa2Personal;
    if ((rsn & psk) && (rsn & sae))
        return kSecurityWpa2Wpa3Personal;
    if (rsn & sae)
        return kSecurityWpa3Personal;
    if (rsn & psk)
        return kSecurityWpa2Personal;
    if (wpa & psk)
        return kSecurityWpaPersonal;
    if ((wpa & eap) && (rsn & eap))
        return kSecurityWpaWpa2Enterprise;
    if ((rsn & eap) && (rsn & suiteB))
        return kSecurityWpa2Wpa3Enterprise;
    if (rsn & suiteB)
        return kSecurityWpa3Enterprise;
    if (rsn & eap)
        return kSecurityWpa2Enterprise;
    if (wpa & eap)
        return kSecurityWpaEnterprise;
    return kSecurityOther;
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
            n.ssid.assign(bytes, length);
            n.quality = nm_access_point_get_strength(ap);
            n.security = SecurityFromApFlags(nm_access_point_get_flags(ap),
                                             nm_access_point_get_wpa_flags(ap),
                                             nm_access_point_get_rsn_flags(ap));
            auto it = bySsid.find(n.ssid);
            if (it == bySsid.end() || it->second.quality < n.quality)
                bySsid[n.ssid] = n;
        }
    }
    g_object_unref(client);
    out->clear();
    for (auto& [ssid, n] : bySsid)
        out->push_back(std::move(n));
    return true;
}

} // namespace vx::wlan
