// The port window's state and logic, free of any display: how the data
// source reaches the scanner (the USB device, a network scanner found by
// browsing "_ipps._tcp.", or one named by hand), the controls' states per
// mode, the addresses offered, and what OK does in each mode.
//
// Nothing here blocks the windows' thread: browsing runs on a thread of its
// own for as long as the window is open (each resolved service is handed to
// this object through its event queue), and OK's work (TCP probes of port
// 9200, each bounded by the transport's connect time-out, name resolution
// and the facade's device look-ups) runs on a worker while the window's
// controls are disabled. Both threads are ended and joined before the
// object goes.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/boundproperty.h"
#include "platform/base/log.h"
#include "platform/dnssd/dnssd.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

class VarnixScannerManager;

namespace vx::twain {

// What the window reaches outside itself; every member has the system's default.
struct PortWindowDeps
{
    // A browser for one browse; Avahi's when empty.
    std::function<std::unique_ptr<dnssd::Browser>()> makeBrowser;
    // Whether this computer has an IPv4 address on an interface that is up
    // (loopback aside).
    std::function<bool()> localIpv4Exists;
    // Whether TCP port 9200 of the address answers (bounded connect).
    std::function<bool(const std::string& address)> probe;
    // The first IPv4 address of the host whose port 9200 answers, else its
    // first IPv6 address; "" when it does not resolve.
    std::function<std::string(const std::string& host)> resolve;
    VarnixScannerManager* facade = nullptr; // g_PSM when null
    // Sent after a new choice: the scan window reloads its sources.
    std::function<void()> updateScanSrc;
    LogFn log;                  // NSLog's place when empty
    unsigned browseMs = 600000; // how long one browse lasts (Refresh starts another)
};

// One resolved service, by its host name.
struct PortEntry
{
    std::optional<QString> model; // the TXT record's "usb_MDL"
    QString hostName;
    QString ipv4;
    QString ipv6; // link-local
    int scope_id = 0;
};

class VXQD7176_PortWindowModel : public QObject
{
    Q_OBJECT

    // The mode shown (0 USB, 1 browse, 2 by hand) and the controls' states.
    VX_BOUND_PROPERTY(int, mode_ui, setMode_ui)
    VX_BOUND_PROPERTY(int, matrixRow, setMatrixRow)
    VX_BOUND_PROPERTY(bool, refreshEnabled, setRefreshEnabled)
    VX_BOUND_PROPERTY(bool, refreshShown, setRefreshShown)
    VX_BOUND_PROPERTY(bool, popUpEnabled, setPopUpEnabled)
    VX_BOUND_PROPERTY(bool, popUpShown, setPopUpShown)
    VX_BOUND_PROPERTY(bool, textFieldEnabled, setTextFieldEnabled)
    VX_BOUND_PROPERTY(bool, usbPortDisplayShown, setUsbPortDisplayShown)
    VX_BOUND_PROPERTY(QString, text, setText) // the address typed
    // The browsed addresses in text order, and the one chosen (-1: none).
    VX_BOUND_PROPERTY(QStringList, items, setItems)
    VX_BOUND_PROPERTY(int, selectedItem, setSelectedItem)
    VX_BOUND_PROPERTY(bool, searchingShown, setSearchingShown)
    // False while OK's work runs: the mode buttons, the field, OK and Cancel.
    VX_BOUND_PROPERTY(bool, controlsEnabled, setControlsEnabled)

public:
    static constexpr int kMaxAddressLength = 48;

    explicit VXQD7176_PortWindowModel(PortWindowDeps deps = {}, QObject* parent = nullptr);
    ~VXQD7176_PortWindowModel() override;

    // The window has loaded: browsing starts and the current choice's mode is shown.
    void awakeFromNib();
    // The control states of a mode (other modes change nothing).
    void selectMode(int mode);
    void radios_PortMode(int tag);
    void didSelectRadioButton(int row);
    // Refresh: the old browse ends, the lists empty, a new browse starts.
    void didClickRefreshButton();
    // OK: the mode's work on a worker; finished() when it is done.
    void done();
    bool busy() const { return m_busy; }

    // The services found so far, by the lower-cased host name.
    const QMap<QString, PortEntry>& ipDict() const { return m_ipDict; }
    // The address field accepts at most kMaxAddressLength characters.
    static bool isPartialStringValid(const QString& text);
    // The key of a host name: lower case, with "." after a final ".local".
    static QString HostKey(const QString& host);

    // A resolved service as the browse reports it (the browse thread hands
    // it over through the event queue; tests call it directly).
    void serviceResolved(const dnssd::Service& service);

signals:
    // OK's work ended; closeWindow: the window closes.
    void finished(bool closeWindow);
    // The browse has reported a service and the lists hold it.
    void serviceHandled(const QString& name);

private:
    struct Outcome;
    void StartBrowse();
    void StopBrowse();
    void Log(const std::string& line) const;
    void AddCandidate(const QString& address);
    Outcome Work(int mode, QString text, QString title, QMap<QString, PortEntry> dict) const;
    bool TryScoped(const PortEntry& e, const std::string& address, std::string* working) const;
    Outcome ResolveHost(const QString& text, const QMap<QString, PortEntry>& dict) const;
    void Finish(const Outcome& outcome);

    PortWindowDeps m_deps;
    QMap<QString, PortEntry> m_ipDict;
    std::thread m_browse;
    std::shared_ptr<std::atomic<bool>> m_browseCancel;
    int m_generation = 0;
    std::thread m_worker;
    bool m_busy = false;
};

} // namespace vx::twain
