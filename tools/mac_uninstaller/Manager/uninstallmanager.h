// VXUninstallManager: the uninstaller's one manager. It knows the series the
// tool serves, reads the product configuration, lists the series' CUPS
// queues, tells whether a scan is running, runs the series' uninstall script
// with administrator rights, and holds the close state of the window.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <vector>

#include "platform/process/privileged.h"
#include "tools/mac_uninstaller/Manager/queues.h"

namespace vx::removaltool {

// Keys of the error record of a script run.
inline const QString kErrorNumberKey = QStringLiteral("errorNumber");
inline const QString kErrorMessageKey = QStringLiteral("errorMessage");
constexpr int kUserCancelled = -128;

class VXUninstallManager
{
public:
    struct Env
    {
        QString bundleIdentifier; // "org.varnix.removaltool.QD7176": the series is its last piece
        QString productCfgPath;   // ".../ProductModules/product.cfg"
        QString resourcesDir;     // holds "Projects/<series>/uninstall.sh"
        std::function<std::vector<QueueRecord>()> queueList = &IPP_private::getSystemPrinterList;
        vx::process::PrivilegedRunner* runner = nullptr;
        // The script and every folder above it must belong to this user (root
        // outside tests) and be writable by nobody else.
        uid_t trustedOwner = 0;
    };

    explicit VXUninstallManager(Env env);

    // 0 nothing running (closing asks), 2 an uninstall runs (closing is
    // ignored), 1 the uninstall has finished (closing quits).
    int closeEnable() const { return m_closeEnable; }
    void setCloseEnable(int v) { m_closeEnable = v; }

    QString seriesName();
    QJsonObject dic_cfg();
    void fetchSupportedDeviceSeries();
    const QJsonArray& list_CFGSupportSeries() const { return m_supported; }
    std::vector<QueueRecord> getAllPrintersWithoutAirPrint();
    std::vector<VXPrinter> configUninstallPrinters();
    void configDriverListByPrinter(const QueueRecord& record);
    const std::vector<VXPrinter>& drivers_list() const { return m_drivers; }
    bool isVaildPrinter(const QString& makeAndModel) const;
    static QString deviceNameFromModel(const QString& makeAndModel);
    bool isScaning();

    QString UninstallScriptPath() const;
    // Runs the uninstall script on a worker thread and calls completion
    // there with nothing (success) or an error record ({errorNumber,
    // errorMessage}; errorNumber -128 when the user dismissed the request).
    void uzipAndReadPPDsCallBack(std::function<void(std::optional<QVariantMap>)> completion);
    // The same, on the calling thread.
    std::optional<QVariantMap> RunUninstallScript();

    // Why the path may not run as root ("" when it may): not a regular file,
    // or it or a folder above it is not owned by trustedOwner or is writable
    // by group or others (a root-owned sticky folder such as /tmp excepted).
    static QString UnsafePathReason(const QString& path, uid_t trustedOwner);

private:
    Env m_env;
    int m_closeEnable = 0;
    std::optional<QString> m_series;
    std::optional<QJsonObject> m_cfg;
    QJsonArray m_supported;
    std::vector<VXPrinter> m_drivers;
};

// Scan-lock probe of one path: true when another process holds an exclusive
// lock on it. Opens O_RDONLY|O_NONBLOCK|O_NOFOLLOW and requires a regular
// file, so a planted FIFO or link never blocks or redirects the probe.
bool IsLockHeld(const QString& path);

} // namespace vx::removaltool
