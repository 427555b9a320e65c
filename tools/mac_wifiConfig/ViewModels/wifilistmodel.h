// The Wi-Fi list screen's model: the networks the computer sees (the
// framework's Wi-Fi scan) as the tool's network records, with the computer's
// own network first carrying its saved password, and the rules a network
// name and password must meet. Also the two busy tests the network screens
// make before anything is sent (a printing queue of the model, a held scan
// lock), and the location-permission checker that gates the scan.
#pragma once

#include <QAbstractListModel>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/location/location.h"
#include "platform/roziz/roziz.h"
#include "tools/mac_wifiConfig/Manager/devicerecords.h"

namespace vx::foundation {
class VXApp;
}

namespace vx::wifisetup {

// The networks as the list's rows (one per record, in list order), the
// chosen row, and whether the fields rather than the row define the chosen
// network (the user typed a name since the last row choice or scan).
class VXWiFiListViewModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        SsidRole = Qt::UserRole + 1, // the name ("" for a blank one)
        SecurityKeyRole,             // the key of the security mode's label ("" for none)
        QualityRole,                 // signal quality, per cent
        SelectedRole,                // the row is the chosen one
    };

    // Starts one scan; the callback gets the framework's answer on any thread.
    using ScanFn = std::function<void(roziz::WlanCallback)>;
    VXWiFiListViewModel(ScanFn scan, foundation::VXApp* app, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // One scan; handler runs on the main thread, in a later turn of its event
    // loop, when the scan has ended either way (not when the model is gone).
    void fetchWIFIList(std::function<void()> handler);
    // Builds the list from one scan result, then calls the handler.
    void reloadDataSource(const std::vector<wlan::Network>& entries,
                          const std::function<void()>& callback);
    const std::vector<std::shared_ptr<VXWiFi>>& list_WIFI() const { return m_list; }

    // The chosen row (0 the first); a row choice forgets a typed name.
    qint64 selectRow() const { return m_selectRow; }
    void setSelectRow(qint64 row);
    bool editedSSID() const { return m_editedSSID; }
    void setEditedSSID(bool edited) { m_editedSSID = edited; }
    // The chosen network: the chosen row's record while the list has rows
    // and no name was typed (a row past the end leaves it as it was), else
    // the typed name and password with mode 0. Kept between reads.
    std::shared_ptr<VXWiFi> selectedWiFi(const QString& typedSsid, const QString& typedPassword);
    void forgetSelection() { m_selected.reset(); }
    // The security mode of the first record with exactly that name, else 0.
    quint64 securityOf(const QString& ssid) const;

    // The whole text is 0 to 64 characters of printable ASCII, or one of
    // "¥", "€", "£", "•" (matched by character, not by byte).
    static bool isVailePassword(const QString& text);
    static int maxLengthBy(quint64 mode);
    // The first count UTF-16 units of text (the text itself when shorter).
    static QString subString(const QString& text, int count);
    // The password's length (UTF-16 units) fits the security mode.
    static bool isLegalPwd(const QString& password, quint64 mode);
    // Next on the list screen: a non-blank name of at most 32 UTF-8 bytes
    // and a password the mode takes.
    static bool CanGoNext(const QString& ssid, const QString& password, quint64 mode);

private:
    ScanFn m_scan;
    foundation::VXApp* m_app;
    std::vector<std::shared_ptr<VXWiFi>> m_list;
    qint64 m_selectRow = 0;
    bool m_editedSSID = false;
    std::shared_ptr<VXWiFi> m_selected;
};

// ---- busy tests

// One CUPS destination: its name and its "printer-state" option, if any.
struct PrintDestination
{
    std::string name;
    std::optional<std::string> state;
};
// The destinations of the default CUPS server (none when it cannot be reached).
std::vector<PrintDestination> CupsDestinations();

// The bare model code of a model text: blanks gone (and hyphens, when asked),
// the part before "series", the part after the last "varnix" (any case).
std::string PrintModelKey(const std::string& model, bool dropHyphens);
// A destination whose name contains the key (any case) is processing a job
// ("printer-state" 4).
bool IsWorkingWithPrintType(const std::string& model, bool dropHyphens,
                            const std::vector<PrintDestination>& destinations);

// The non-blank "scaner_locker" paths of every product-configuration entry.
std::vector<std::string> ScanLockPaths(const std::string& productConfigPath);
// Another process holds the lock file. Opens it O_RDONLY|O_NONBLOCK|O_NOFOLLOW
// and requires a regular file, so a planted FIFO or link never blocks or
// redirects the probe; a missing or unopenable path counts as free.
bool IsScanLockHeld(const std::string& path, int* error = nullptr);
// No lock file named in the product configuration is held.
bool IsScanAvaiable(const std::string& productConfigPath);

// ---- location permission

class VXLocationPermissionChecker
{
public:
    explicit VXLocationPermissionChecker(location::Permission* permission);
    // Logs the state, asks the user when it is not determined, and hands
    // every state the system reports (the current one first) to the handler.
    void checkLocationPermission(std::function<void(int status)> handler);
    static void printPermissionStatus(int status, const std::function<void(int)>& handler);

private:
    location::Permission* m_permission;
    std::function<void(int)> m_localStatus;
};

} // namespace vx::wifisetup
