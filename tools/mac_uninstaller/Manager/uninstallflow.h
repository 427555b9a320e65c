// What the uninstaller's list page does, without widgets: the rows, the
// chosen row, deleting one queue, deleting everything (the uninstall script,
// stopping the package's sibling programs, removing every queue) and the
// tips and questions on the way. The page shows the state and forwards the
// buttons; tests drive this class directly.
#pragma once

#include <QObject>
#include <QString>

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
    };
    explicit UninstallFlow(Env env, QObject* parent = nullptr);

    // The list page appears: no row chosen, the list read again.
    void viewDidApear();
    void reloadTableView();
    const std::vector<VXPrinter>& list_printer() const { return m_list; }
    int selectRow() const { return m_selectRow; }
    void selectRowAt(int row);

    void deleteOneAction();
    void deleteAllAction();
    void removeAllPrinter();
    bool availableUninstallAll();
    bool isPrinterWorking(const QString& queue);
    void showWorkingAlertView(const QString& text);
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
    void listChanged();
    void deleteOneEnabledChanged(bool enabled);
    void pushProgress();   // everything was removed: show the progress page
    void scriptFinished(); // the continuation of a complete uninstall ran (tests wait for it)

private:
    void Continue(const std::optional<QVariantMap>& error);
    void ReportFailures();

    Env m_env;
    std::vector<VXPrinter> m_list;
    int m_selectRow = -1;
    QStringList m_failed;
};

} // namespace vx::removaltool
