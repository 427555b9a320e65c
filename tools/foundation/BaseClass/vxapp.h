// VXApp: the one application-information object of a windowed tool. It
// answers the system's version and description, the tool's name, id and
// versions, chooses the interface language once at start, logs the start and
// farewell lines and ends the tool; the Wi-Fi setup tool also asks it for the
// computer's own Wi-Fi state and the password saved for that network.
//
// Everything it reads from the system comes through VXApp::Env, so tests hand
// it a fixed locale, resource folder, profile text, Wi-Fi and keychain.
#pragma once

#include <QMap>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "platform/keychain/keychain.h"
#include "platform/wlan/wlan.h"
#include "tools/foundation/BaseClass/language.h"
#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::foundation {

class VXApp
{
public:
    struct Env
    {
        QString resourceRoot;                            // the tool's resource folder
        QSettings* settings = nullptr;                   // user defaults ("AppleLanguages")
        std::function<QString()> localeLanguageCode;     // "zh", "de", ... ("" when unknown)
        std::function<QStringList()> preferredLanguages; // "zh-Hant-TW", "en-US", ...
        std::function<QString()> systemProfile;          // "Key: Value" lines
        std::function<QString()> processOsVersion;       // fallback system version
        // Bundle information: "CFBundleName", "CFBundleIdentifier",
        // "CFBundleShortVersionString", "CFBundleVersion".
        std::function<QString(const QString& key)> bundleInfo;
        vx::wlan::Wlan* wlan = nullptr;
        vx::keychain::Keychain* keychain = nullptr;
        // Owners of the two above when the Env made them (SystemEnv).
        std::shared_ptr<vx::wlan::Wlan> ownedWlan;
        std::shared_ptr<vx::keychain::Keychain> ownedKeychain;
        Logger* log = nullptr;           // Logger::Shared() when null
        std::function<void()> terminate; // ends the application's event loop
    };

    // The system's own sources (QLocale, /etc, /proc, QCoreApplication,
    // NetworkManager, the secret service). Its terminate leaves the event
    // loop with status 0 at once: the windows are not asked to close first,
    // so no close guard can hold the tool back.
    static Env SystemEnv(const QString& resourceRoot);

    explicit VXApp(Env env);
    ~VXApp();
    VXApp(const VXApp&) = delete;
    VXApp& operator=(const VXApp&) = delete;

    // The tool's instance: the one installed by SetShared, else one made on
    // first use from SystemEnv(":/vx/lang").
    static VXApp* shared();
    static void SetShared(VXApp* app); // not owned; null restores the default

    // Start and end.
    void vx_systemLog();
    void vx_exitApp();

    QString systemVersion();
    QString systemLanguage() const { return {}; } // declared only, never set
    QMap<QString, QString> deviceInfo();
    QString appBundleName() const;
    QString appBundleID() const;
    QString appVersion() const;
    QString appBuildVersion() const;
    QString appFullVersion() const;

    QString currentLocale();
    QString appLanguage();
    void setAppLanguage(const QString& language);
    LanguageBundle& bundle() { return m_bundle; }

    // Wi-Fi state of the computer.
    void checkPcNetState();
    void fetchWIFIPWD();
    // Calls back with the saved password or "": at once when ssid is null,
    // else from the event loop (queued), after the keychain answered.
    void pwdBySSID(const std::optional<QString>& ssid,
                   std::function<void(const QString&)> callBack);
    static std::int64_t _qualityStringWithRSSI(std::int64_t rssi);
    static std::int64_t intNumberForSecurityMode(std::int64_t mode);

    std::optional<vx::wlan::WlanState> currentInterface() const { return m_currentInterface; }
    bool isMacEthernetConnected = false; // declared only
    bool isMacWiFiConnected = false;
    bool powerOnWifi = false;
    std::int32_t channelWifi = 0;
    std::int64_t secureWifi = 0;
    QString selectedSSID;
    std::int64_t selectedAuthMode = 0;
    QString selectedPassword;
    std::int64_t selectedRssi = 0;
    bool isWirelessAP = false; // declared only

private:
    void Log(int flag, const QString& text);

    Env m_env;
    LanguageBundle m_bundle;
    std::optional<QString> m_systemVersion;
    std::optional<QMap<QString, QString>> m_deviceInfo;
    std::optional<QString> m_appLanguage;
    std::optional<vx::wlan::WlanState> m_currentInterface;
    QObject m_queue; // context of queued keychain answers
};

// The banner vx_exitApp logs, one line each.
const QStringList& ByeByeBanner();

// True once vx_exitApp has begun ending the application: a window's close
// guard then lets every window close instead of asking again.
bool ApplicationLeaving();

} // namespace vx::foundation
