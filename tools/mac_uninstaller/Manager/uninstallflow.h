// What the uninstaller's pages do, without widgets: the queue list as an
// item model, the chosen row, deleting one queue, deleting everything (the
// uninstall script, stopping the package's other running programs, removing
// every queue) and the tips and questions on the way. A complete uninstall
// ends in a report of what was removed and what was not; it counts as done
// only when the script ran and every queue went. The pages show the state
// and forward the buttons; tests drive this class directly.
#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include "platform/process/proctable.h"
#include "tools/mac_uninstaller/Manager/uninstallmanager.h"

namespace vx::removaltool {

// Tips and questions, shown as sheets by the window; the texts are keys of
// the string tables. Response codes: 1000 first button, 1001 second.
class VXCommonAlert
{
public:
    virtual ~VXCommonAlert() = default;
    virtual void vx_showAlert(const QString& titleKey, const QString& msgKey,
                              const QStringList& buttonKeys, std::function<void(int)> complete) = 0;
    void vx_showTips(const QString& msgKey, const QString& buttonKey,
                     std::function<void(int)> complete);
    void vx_showAlert(const QString& msgKey, const QString& defKey, const QString& cancelKey,
                      std::function<void(int)> complete);
};

struct RunningProcess
{
    QString processName; // "ProcessName"
    pid_t processId = 0; // "ProcessID"
    QString exePath;     // checked again right before the signal
};

// What a complete uninstall did.
struct UninstallReport
{
    bool scriptOk = true;
    QString scriptError;         // why the script did not run or failed
    QStringList removedQueues;   // by the names the list showed
    QStringList failedQueues;    // still in CUPS afterwards
    QStringList stoppedPrograms; // executable names
    bool Complete() const { return scriptOk && failedQueues.isEmpty(); }
};

// The series' queues as the list page's rows: the queue's printer-info
// text, and whether the row is the chosen one.
class PrinterListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        SelectedRole = Qt::UserRole + 1,
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    void Reset(std::vector<VXPrinter> printers, int selected);
    void SetSelected(int row);
    const std::vector<VXPrinter>& printers() const { return m_printers; }

private:
    std::vector<VXPrinter> m_printers;
    int m_selected = -1;
};

class UninstallFlow : public QObject
{
    Q_OBJECT
public:
    struct Env
    {
        VXUninstallManager* manager = nullptr;
        VXCommonAlert* alert = nullptr;
        vx::process::ProcessTable* processes = nullptr;
        std::function<int(const QString& queue)> activeJobs = &IPP_private::activeJobCount;
        std::function<ScriptResult(const QString& queue)> deletePrinter =
            &VXScript::vx_deletePrinter;
        // The package's programs a complete uninstall stops: only processes
        // that run one of these executables (full paths) are signalled.
        QStringList packagePrograms = {};
        pid_t ownPid = 0; // never stopped (0: this process)
    };
    explicit UninstallFlow(Env env, QObject* parent = nullptr);

    // The list page appears: no row chosen, the list read again.
    void viewDidApear();
    void reloadTableView();
    const std::vector<VXPrinter>& list_printer() const { return m_model.printers(); }
    PrinterListModel* model() { return &m_model; }
    int selectRow() const { return m_selectRow; }
    void selectRowAt(int row);

    void deleteOneAction();
    void deleteAllAction();
    void removeAllPrinter();
    bool availableUninstallAll();
    bool isPrinterWorking(const QString& queue);
    void showWorkingAlertView(const QString& text);
    // The package's programs running now (not this process), newest first.
    std::vector<RunningProcess> runningProcesses();

    // Queues (their names as listed) that lpadmin did not remove, for
    // example for a user outside the lpadmin group; shown in a tip.
    const QStringList& FailedRemovals() const { return m_failed; }

    // Texts of the page (keys).
    static const char* const kTipTitle;
    static const char* const kDeletedOne;
    static const char* const kContinue;
    static const char* const kPrinting;
    static const char* const kScanning;
    static const char* const kOk;
    static const char* const kRemoveFailed;

signals:
    void deleteOneEnabledChanged(bool enabled);
    // A complete uninstall: started (the script's request is out), cancelled
    // at the administrator's prompt (nothing changed), finished (the report).
    void uninstallStarted();
    void uninstallCancelled();
    void uninstallFinished(const vx::removaltool::UninstallReport& report);
    void scriptFinished(); // the continuation of a complete uninstall ran (tests wait for it)

private:
    void Continue(const std::optional<QVariantMap>& error);
    void ReportFailures();

    Env m_env;
    PrinterListModel m_model;
    int m_selectRow = -1;
    QStringList m_failed;
};

} // namespace vx::removaltool
