/*
 * Carries out the removal of one queue or of the whole package, reaching printers, processes and
 * alerts through m_env. viewDidApear() fills the model, and the delete actions take their queues
 * from it. A single deletion happens in the callback of its tip; deleting all, or the last queue
 * left, goes through removeAllPrinter(), which starts the script and resumes in Continue() from
 * the event loop. Both paths collect refused queues in m_failed, which a single deletion shows in
 * a tip and a complete one puts in its report.
 */
#include "tools/mac_uninstaller/Manager/uninstallflow.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QPointer>

#include <unistd.h>

namespace vx::removaltool {

using vx::foundation::kLogError;
using vx::foundation::kLogInfo;

const char* const UninstallFlow::kTipTitle = "温馨提示：";
// %Text% is replaced before the alert is shown: for the printer "KS785N" the text begins with
// "打印机驱动KS785N".
const char* const UninstallFlow::kDeletedOne = "打印机驱动%Text%卸载成功。";
const char* const UninstallFlow::kContinue = "继续卸载";
const char* const UninstallFlow::kPrinting = "%Text%打印机正在打印，请完成打印后再卸载驱动。";
const char* const UninstallFlow::kScanning = "扫描程序正在使用中，无法执行卸载。";
const char* const UninstallFlow::kOk = "确定";
const char* const UninstallFlow::kRemoveFailed = "打印机驱动%Text%卸载失败。";

void VXCommonAlert::vx_showTips(const QString& msgKey, const QString& buttonKey,
                                std::function<void(int)> complete)
{
    // Without a button nothing is shown and complete is not called, so a caller must not count on
    // the callback.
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
    // The order sets the response code: defKey is the first button (1000), cancelKey the second
    // (1001).
    vx_showAlert(QString::fromUtf8(UninstallFlow::kTipTitle), msgKey,
                 QStringList{defKey, cancelKey}, std::move(complete));
}

int PrinterListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_printers.size());
}

QVariant PrinterListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= int(m_printers.size()))
        return {};
    if (role == Qt::DisplayRole)
        return m_printers[std::size_t(index.row())].printerType;
    if (role == SelectedRole)
        return index.row() == m_selected;
    return {};
}

void PrinterListModel::Reset(std::vector<VXPrinter> printers, int selected)
{
    beginResetModel();
    m_printers = std::move(printers);
    // Changed inside the reset, so views read the new rows and the new choice together.
    m_selected = selected;
    endResetModel();
}

void PrinterListModel::SetSelected(int row)
{
    const int old = m_selected;
    m_selected = row;
    // Both the row losing the mark and the one gaining it must be repainted. The range check skips
    // "no row": going from -1 to 2 in a list of three signals row 2 only.
    for (const int r : {old, row})
        if (r >= 0 && r < int(m_printers.size()))
            emit dataChanged(index(r), index(r), {SelectedRole});
}

UninstallFlow::UninstallFlow(Env env, QObject* parent)
    : QObject(parent), m_env(std::move(env)), m_model(this)
{
    // Resolved once here, so runningProcesses() can compare pids directly.
    if (m_env.ownPid == 0)
        m_env.ownPid = ::getpid();
}

void UninstallFlow::viewDidApear()
{
    // Cleared before the reload, which passes m_selectRow on to the model; the flow and the model
    // each hold the chosen row and must agree.
    m_selectRow = -1;
    reloadTableView();
}

void UninstallFlow::reloadTableView()
{
    m_model.Reset(m_env.manager->configUninstallPrinters(), m_selectRow);
}

void UninstallFlow::selectRowAt(int row)
{
    // Taken without a range check; deleteOneAction() checks it before use.
    m_selectRow = row;
    m_model.SetSelected(row);
    emit deleteOneEnabledChanged(true);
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
    // A running scan takes precedence over printing. Its text has no %Text%, so the replacement
    // below leaves it unchanged.
    if (m_env.manager->isScaning())
        msg = QString::fromUtf8(kScanning);
    msg.replace(QStringLiteral("%Text%"), text);
    m_env.alert->vx_showTips(msg, QString::fromUtf8(kOk), [](int) {});
}

bool UninstallFlow::availableUninstallAll()
{
    // Walking a copy keeps the loop valid even if the model is reset meanwhile. One busy queue is
    // enough to refuse.
    const std::vector<VXPrinter> copy = list_printer();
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
    // Also catches a row that was valid before the list became shorter.
    if (m_selectRow < 0 || m_selectRow >= static_cast<int>(list_printer().size())) {
        VX_LOG(kLogError, QStringLiteral("No Selected Printer!"));
        return;
    }
    if (list_printer().size() == 1) {
        // Removing the last queue removes the whole driver package.
        VX_LOG(kLogInfo, QStringLiteral("Only One Printer!"));
        removeAllPrinter();
        return;
    }
    // Copied by value, because the callback may run after the model has been filled anew.
    const VXPrinter chosen = list_printer()[static_cast<std::size_t>(m_selectRow)];
    if (isPrinterWorking(chosen.ppdName) || m_env.manager->isScaning()) {
        VX_LOG(kLogError, QStringLiteral("Printer is Busy!"));
        showWorkingAlertView(QString());
        return;
    }
    QString msg = QString::fromUtf8(kDeletedOne);
    msg.replace(QStringLiteral("%Text%"), chosen.printerType);
    QPointer<UninstallFlow> self(this);
    // Any response leads to the deletion, since the code is ignored. The flow may be destroyed
    // while the tip is open, hence the guarded pointer.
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
    // Checked before anything is started, so a refusal leaves the package untouched.
    if (!availableUninstallAll()) {
        showWorkingAlertView(QString());
        VX_LOG(kLogError, QStringLiteral("Printer is Busy!"));
        return;
    }
    m_env.manager->setCloseEnable(2);
    emit uninstallStarted();
    QPointer<UninstallFlow> self(this);
    // qApp is the receiver because the flow may be gone by then, and self is tested only inside
    // the queued call. Queuing also means Continue() never runs within removeAllPrinter() itself.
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

namespace {

// The part of a failed run's message worth showing: its last non-empty line.
QString ShortReason(const QVariantMap& error)
{
    // "step 1\nremove failed \n" gives "remove failed". If the message is empty, or its last line
    // is only blanks, the error number is used instead, as in "status 1".
    const QStringList lines =
        error.value(kErrorMessageKey).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString reason = lines.isEmpty() ? QString() : lines.last().trimmed();
    if (reason.isEmpty())
        reason = QStringLiteral("status %1").arg(error.value(kErrorNumberKey).toInt());
    return reason.left(200);
}

} // namespace

void UninstallFlow::Continue(const std::optional<QVariantMap>& error)
{
    // The number is cut to 16 bits first, so a code stored unsigned still matches its negative
    // form: 65535 compares as -1. Cancelling returns before any program is stopped or queue
    // deleted.
    if (error && static_cast<qint16>(error->value(kErrorNumberKey).toInt()) == kUserCancelled) {
        m_env.manager->setCloseEnable(0);
        VX_LOG(kLogError, QStringLiteral("User Cancelled!"));
        emit scriptFinished();
        emit uninstallCancelled();
        return;
    }
    UninstallReport report;
    if (error) {
        // Not a success, though the rest still runs: the user asked for
        // the removal, and the queues and programs can go without the script.
        report.scriptOk = false;
        report.scriptError = ShortReason(*error);
        VX_LOG(kLogError, QStringLiteral("uninstall script failed: %1").arg(report.scriptError));
    }
    // Programs are stopped before the queues go. A name enters the report only if Terminate()
    // returned true.
    for (const RunningProcess& p : runningProcesses()) {
        // The pid may have been reused since the table was read: signal it
        // only while it still runs the same program.
        if (m_env.processes->ExecutablePath(p.processId) == p.exePath.toStdString() &&
            m_env.processes->Terminate(p.processId))
            report.stoppedPrograms << p.processName;
    }
    // Drops the failures of an earlier attempt, which would otherwise appear in this report.
    m_failed.clear();
    for (const VXPrinter& p : list_printer()) {
        if (m_env.deletePrinter(p.ppdName).ok)
            report.removedQueues << p.printerType;
        else
            m_failed << p.printerType;
    }
    report.failedQueues = m_failed;
    if (!m_failed.isEmpty())
        VX_LOG(kLogError,
               QStringLiteral("Queues not removed: %1").arg(m_failed.join(QStringLiteral(", "))));
    // Has to wait until the loop is done: the loop walks the model's own vector, which the reload
    // replaces.
    reloadTableView();
    emit scriptFinished();
    emit uninstallFinished(report);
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
    // Continue() uses the process table only inside its loop over this result, so an empty list
    // lets it run without a table.
    if (!m_env.processes)
        return out;
    // Only this package's programs, known by their installed paths: a
    // program of another package whose name merely looks alike is left alone.
    std::vector<vx::process::ProcessInfo> table = m_env.processes->List();
    // Backwards, so that later entries of the table come first.
    for (auto it = table.rbegin(); it != table.rend(); ++it) {
        const QString exe = QString::fromStdString(it->exePath);
        // A pid of 0 or below would address a process group if signalled. Paths must match
        // exactly, and an empty packagePrograms matches nothing.
        if (it->pid <= 0 || it->pid == m_env.ownPid || exe.isEmpty() ||
            !m_env.packagePrograms.contains(exe))
            continue;
        out.push_back({QFileInfo(exe).fileName().left(255), it->pid, exe});
    }
    return out;
}

} // namespace vx::removaltool
