// The networks in view, as NetworkManager last scanned them on the Wi-Fi
// devices (it scans by itself every few minutes and whenever a client asks).
#include <NetworkManager.h>

#include "platform/wlan/wlan.h"

namespace vx::wlan {

// OWE is decided first. With WPA or RSN present, SAE is then tested before EAP and EAP before PSK:
// PSK with SAE gives kSecurityWpa2Wpa3Personal, SAE alone kSecurityWpa3Personal, and EAP with PSK
// on an RSN-only network kSecurityWpa2Enterprise.
int ListSecurityOf(const ApSecurity& ap, bool owe)
{
    if (owe)
        return kSecurityOwe;
    if (!ap.wpa && !ap.rsn)
        return ap.privacy ? kSecurityWep : kSecurityOpen;
    if (ap.sae)
        return ap.eap ? kSecurityWpa3Enterprise
                      : (ap.psk ? kSecurityWpa2Wpa3Personal : kSecurityWpa3Personal);
    if (ap.eap)
        return ap.wpa && ap.rsn ? kSecurityWpaWpa2Enterprise
                                : (ap.rsn ? kSecurityWpa2Enterprise : kSecurityWpaEnterprise);
    if (ap.psk)
        return ap.wpa && ap.rsn ? kSecurityWpaWpa2Personal
                                : (ap.rsn ? kSecurityWpa2Personal : kSecurityWpaPersonal);
    return kSecurityOther;
}

namespace {

// Lets unique_ptr release the client on every return; it is not called for a null pointer.
struct ObjectUnref
{
    void operator()(gpointer p) const noexcept { g_object_unref(p); }
};

// Lists every access point as its own entry, in NetworkManager's order: two with the same name
// give two entries, and one without a name keeps an empty ssid.
class NetworkManagerScanner final : public Scanner
{
public:
    bool Scan(std::vector<Network>* out, std::string* error) override
    {
        GError* gerror = nullptr;
        std::unique_ptr<NMClient, ObjectUnref> client(nm_client_new(nullptr, &gerror));
        if (!client) {
            *error = gerror && gerror->message ? gerror->message : "NetworkManager not reachable";
            g_clear_error(&gerror);
            return false;
        }
        // Cleared only once the client exists: a failed connection leaves the caller's list alone,
        // while a missing Wi-Fi device leaves it empty.
        out->clear();
        // Tells a computer without Wi-Fi, which is a failure, from one that sees no networks,
        // which succeeds with an empty list.
        bool anyDevice = false;
        const GPtrArray* devices = nm_client_get_devices(client.get());
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(device))
                continue;
            anyDevice = true;
            const GPtrArray* aps = nm_device_wifi_get_access_points(NM_DEVICE_WIFI(device));
            for (guint k = 0; aps && k < aps->len; ++k) {
                auto* ap = static_cast<NMAccessPoint*>(g_ptr_array_index(aps, k));
                Network n;
                if (GBytes* ssid = nm_access_point_get_ssid(ap)) {
                    gsize len = 0;
                    const auto* data = static_cast<const char*>(g_bytes_get_data(ssid, &len));
                    n.ssid.assign(data, len);
                }
                const auto flags = nm_access_point_get_flags(ap);
                const auto wpa = nm_access_point_get_wpa_flags(ap);
                const auto rsn = nm_access_point_get_rsn_flags(ap);
                // Merged because a key management may be offered in either element; sec.wpa and
                // sec.rsn keep the generations apart.
                const auto both = static_cast<unsigned>(wpa) | static_cast<unsigned>(rsn);
                ApSecurity sec;
                sec.privacy = (flags & NM_802_11_AP_FLAGS_PRIVACY) != 0;
                sec.wpa = wpa != NM_802_11_AP_SEC_NONE;
                sec.rsn = rsn != NM_802_11_AP_SEC_NONE;
                sec.psk = (both & NM_802_11_AP_SEC_KEY_MGMT_PSK) != 0;
                sec.eap = (both & NM_802_11_AP_SEC_KEY_MGMT_802_1X) != 0;
                sec.sae = (both & NM_802_11_AP_SEC_KEY_MGMT_SAE) != 0;
                // OWE goes in as its own argument, as ApSecurity has no field for it.
                n.security = ListSecurityOf(sec, (both & NM_802_11_AP_SEC_KEY_MGMT_OWE) != 0);
                n.quality = nm_access_point_get_strength(ap);
                out->push_back(std::move(n));
            }
        }
        if (!anyDevice) {
            *error = "no Wi-Fi device";
            return false;
        }
        return true;
    }
};

} // namespace

// The class is local to this source, so callers get it through this function, as a Scanner they
// own.
std::unique_ptr<Scanner> MakeNetworkManagerScanner()
{
    return std::make_unique<NetworkManagerScanner>();
}

} // namespace vx::wlan
