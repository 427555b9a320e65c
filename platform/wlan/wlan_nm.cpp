/*
 * Reads the computer's Wi-Fi state through libnm. Each call to Current opens a new client, takes
 * the first Wi-Fi device it lists, and converts the active access point's readings with the
 * functions of wlan.cpp. Nothing is cached between calls, so each result is a fresh snapshot that
 * owns its strings.
 */
#include <NetworkManager.h>

#include "platform/wlan/wlan.h"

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
        // The array, the devices and the access points are borrowed from the client, so only the
        // client is released.
        const GPtrArray* devices = nm_client_get_devices(client.get());
        for (guint i = 0; devices && i < devices->len; ++i) {
            auto* device = static_cast<NMDevice*>(g_ptr_array_index(devices, i));
            if (!NM_IS_DEVICE_WIFI(device))
                continue;
            WlanState s;
            s.interfaceName = nm_device_get_iface(device) ? nm_device_get_iface(device) : "";
            // Both are needed: the global wireless switch, and a device state beyond unavailable.
            s.powerOn = nm_client_wireless_get_enabled(client.get()) &&
                        nm_device_get_state(device) > NM_DEVICE_STATE_UNAVAILABLE;
            NMAccessPoint* ap = nm_device_wifi_get_active_access_point(NM_DEVICE_WIFI(device));
            // Without an active access point the defaults stay: empty ssid, -100 dBm, unknown band
            // and security.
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
                // Key managements are merged from both elements, while wpa and rsn stay separate:
                // PSK alone in both gives kSecurityWPAPersonalMixed, PSK in rsn with wpa empty
                // gives kSecurityWPA2Personal.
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
            // The first Wi-Fi device decides, joined or not; later ones are not looked at.
            return s;
        }
        return std::nullopt;
    }
};

} // namespace

std::unique_ptr<Wlan> MakeNetworkManagerWlan() { return std::make_unique<NetworkManagerWlan>(); }

} // namespace vx::wlan
