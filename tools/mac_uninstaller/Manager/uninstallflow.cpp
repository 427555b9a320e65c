#include "tools/mac_uninstaller/Manager/uninstallflow.h"

#include <QCoreApplication>
#include <QPointer>

namespace vx::removaltool {

using vx::foundation::kLogError;
using vx::foundation::kLogInfo;

const char* const UninstallFlow::kTipTitle = "温馨提示：";
const char* const UninstallFlow::kDeletedOne = "打印机驱动%Text%卸载成功。";
const char* const UninstallFlow::kContinue = "继续卸载";
const char* const UninstallFlow::kPrinting = "%Text%打印机正在打印，请完成打印后再卸载驱动。";
const char* const UninstallFlow::kScanning = "扫描程序正在使用中，无法执行卸载。";
const char* const UninstallFlow::kOk = "确定";
const char* const UninstallFlow::kRemoveFailed = "打印机驱动%Text%卸载失败。";

void VXCommonAlert::vx_showTips(const QString& msgKey, const QString& buttonKey,
                                std::function<void(int)> complete)
{
    if (buttonKey.isEmpty())
        return;
    vx_showAlert(QString::fromUtf8(UninstallFlow::kTipTitle), msgKey, QStringList{buttonKey},
                 std::move(complete));
}

void VXCommonAlert::vx_showAlert(const QString& msgKey, const QString& defKey,
                                 const QString& cancelKey, std::function<void(int)> complete)
{
    if (defKey.isEmpty() || cancelKey.isEmpty())
        return;
    vx_showAlert(QString::fromUtf8(UninstallFlow::kTipTitle), msgKey,
                 QStringList{defKey, cancelKey}, std::move(complete));
}

UninstallFlow::UninstallFlow(Env env, QObject* parent) : QObject(parent), m_env(std::move(env)) {}

void UninstallFlow::viewDidApear()
{
    m_selectRow = -1;
    reloadTableView();
}

void UninstallFlow::reloadTableView()
{
    m_list = m_env.manager->configUninstallPrinters();
    emit listChanged();
}

void UninstallFlow::selectRowAt(int row)
{
    m_selectRow = row;
    emit deleteOneEnabledChanged(true);
    emit listChanged();
}

bool UninstallFlow::isPrinterWorking(const QString& queue)
{
    VX_LOG(kLogInfo, QStringLiteral("name=%1").arg(queue));
    const int count = m_env.activeJobs(queue);
    if (count >= 1)
        VX_LOG(kLogInfo, QStringLiteral("Printer:%1 is Working!").arg(queue));
    VX_LOG(kLogInfo, QString::fromUtf8("JobsCount\U0001F449\U0001F3FB%1").arg(count));
    return count >= 1;
}

void UninstallFlow::showWorkingAlertView(const QString& text)
{
    QString msg = QString::fromUtf8(kPrinting);
    if (m_env.manager->isScaning())
        msg = QString::fromUtf8(kScanning);
    msg.replace(QStringLiteral("%Text%"), text);
    m_env.alert->vx_showTips(msg, QString::fromUtf8(kOk), [](int) {});
}

bool UninstallFlow::availableUninstallAll()
{
    const std::vector<VXPrinter> copy = m_list;
    for (const VXPrinter& p : copy) {
        if (isPrinterWorking(p.ppdName)) {
            VX_LOG(kLogInfo, QString::fromUtf8("\u274C"));
            return false;
        }
    }
    if (m_env.manager->isScaning()) {
        VX_LOG(kLogInfo, QString::fromUtf8("\u274C"));
        return false;
    }
    VX_LOG(kLogInfo, QString::fromUtf8("\u2705"));
    return true;
}

void UninstallFlow::deleteOneAction()
{
    VX_LOG(kLogInfo, QStringLiteral("Delete One"));
    if (m_selectRow < 0 || m_selectRow >= static_cast<int>(m_list.size())) {
        VX_LOG(kLogError, QStringLiteral("No Selected Printer!"));
        return;
    }
    if (m_list.size() == 1) {
        // Removing the last queue removes the whole driver package.
        VX_LOG(kLogInfo, QStringLiteral("Only One Printer!"));
        removeAllPrinter();
        return;
    }
    const VXPrinter chosen = m_list[static_cast<std::size_t>(m_selectRow)];
    if (isPrinterWorking(chosen.ppdName) || m_env.manager->isScaning()) {
        VX_LOG(kLogError, QStringLiteral("Printer is Busy!"));
        showWorkingAlertView(QString());
        return;
    }
    QString msg = QString::fromUtf8(kDeletedOne);
    msg.replace(QStringLiteral("%Text%"), chosen.printerType);
    QPointer<UninstallFlow> self(this);
    m_env.alert->vx_showTips(msg, QString::fromUtf8(kContinue), [self, chosen](int) {
        if (!self)
            return;
        emit self->deleteOneEnabledChanged(false);
        self->m_failed.clear();
        if (!self->m_env.deletePrinter(chosen.ppdName).ok)
            self->m_failed << chosen.printerType;
        self->m_selectRow = -1;
        self->reloadTableView();
        self->ReportFailures();
    });
}

void UninstallFlow::deleteAllAction()
{
    VX_LOG(kLogInfo, QStringLiteral("Delete All"));
    removeAllPrinter();
}

void UninstallFlow::removeAllPrinter()
{
    if (!availableUninstallAll()) {
        showWorkingAlertView(QString());
        VX_LOG(kLogError, QStringLiteral("Printer is Busy!"));
        return;
    }
    m_env.manager->setCloseEnable(2);
    QPointer<UninstallFlow> self(this);
    m_env.manager->uzipAndReadPPDsCallBack([self](std::optional<QVariantMap> error) {
        // Back to the page's thread; the page may be gone by then.
        QMetaObject::invokeMethod(
            qApp,
            [self, error] {
                if (self)
                    self->Continue(error);
            },
            Qt::QueuedConnection);
    });
}

void UninstallFlow::Continue(const std::optional<QVariantMap>& error)
{
    if (error && static_cast<qint16>(error->value(kErrorNumberKey).toInt()) == kUserCancelled) {
        m_env.manager->setCloseEnable(0);
        VX_LOG(kLogError, QStringLiteral("User Cancelled!"));
        emit scriptFinished();
        return;
    }
    for (const RunningProcess& p : runningProcesses()) {
        // The pid may have been reused since the table was read: signal it
        // only while it still runs the same program.
        if (m_env.processes->ExecutablePath(p.processId) == p.exePath.toStdString())
            m_env.processes->Terminate(p.processId);
    }
    m_failed.clear();
    for (const VXPrinter& p : m_list) {
        if (!m_env.deletePrinter(p.ppdName).ok)
            m_failed << p.printerType;
    }
    reloadTableView();
    emit scriptFinished();
    if (!m_failed.isEmpty()) {
        // Not a success: stay on the list, which shows what CUPS still has.
        m_env.manager->setCloseEnable(0);
        ReportFailures();
        return;
    }
    emit pushProgress();
}

void UninstallFlow::ReportFailures()
{
    if (m_failed.isEmpty())
        return;
    QString msg = QString::fromUtf8(kRemoveFailed);
    msg.replace(QStringLiteral("%Text%"), m_failed.join(QStringLiteral(", ")));
    VX_LOG(kLogError,
           QStringLiteral("Queues not removed: %1").arg(m_failed.join(QStringLiteral(", "))));
    m_env.alert->vx_showTips(msg, QString::fromUtf8(kOk), [](int) {});
}

std::vector<RunningProcess> UninstallFlow::runningProcesses()
{
    std::vector<RunningProcess> out;
    if (!m_env.processes)
        return out;
    static const char* const kNames[] = {"wifisetup", "PanelScan", "Panel Scan Desk", "panelscan"};
    std::vector<vx::process::ProcessInfo> table = m_env.processes->List();
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const QString name = QString::fromStdString(it->name).left(255);
        if (name.isEmpty() || it->pid <= 0)
            continue;
        for (const char* n : kNames) {
            if (name.contains(QLatin1String(n))) {
                out.push_back({name, it->pid, QString::fromStdString(it->exePath)});
                break;
            }
        }
    }
    return out;
}

} // namespace vx::removaltool
