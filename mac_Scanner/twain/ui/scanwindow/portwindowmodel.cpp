/*
 * Holds the state of the port choice, browses for network scanners and carries out OK. A browse
 * thread posts each service it finds to this object's thread, where supported ones become entries
 * in m_ipDict and addresses in a sorted list. OK copies the mode, text, selection and entries to a
 * worker thread, which asks the facade to reach the device and posts an Outcome back to Finish.
 * Finish stores the choice and emits finished. Both threads use this object, so they are joined
 * before it goes.
 */
#include "mac_Scanner/twain/ui/scanwindow/portwindowmodel.h"

#include "mac_Scanner/scannermanager/common/tcpinterface.h"
#include "mac_Scanner/scannermanager/devicetable.h"
#include "mac_Scanner/scannermanager/discovery.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/portchoice.h"
#include "mac_Scanner/twain/varnixscannermanager.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace vx::twain {

namespace {

// Serves both as the port to probe and as the test for services that name no model.
constexpr int kScannerPort = 9200;
constexpr unsigned kResolveMs = 10000;
constexpr char kServiceType[] = "_ipps._tcp.";
constexpr char kDomain[] = "local.";

// True when some interface that is up and not loopback has an IPv4 address; a failed getifaddrs
// counts as none. ifa_addr can be null, so it is tested before its family is read.
bool LocalIpv4Exists()
{
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return false;
    bool found = false;
    for (ifaddrs* a = list; a && !found; a = a->ifa_next) {
        found = a->ifa_addr && a->ifa_addr->sa_family == AF_INET && (a->ifa_flags & IFF_UP) &&
                !(a->ifa_flags & IFF_LOOPBACK);
    }
    ::freeifaddrs(list);
    return found;
}

// An empty string means the host could not be resolved; ResolveHost relies on that.
std::string Resolve(const std::string& host)
{
    char buffer[128] = "";
    return resolveip(host.c_str(), buffer, sizeof buffer) ? std::string(buffer) : std::string();
}

// The text before the first "%".
QString Unscoped(const QString& address) { return address.section(QLatin1Char('%'), 0, 0); }

std::string Std(const QString& text) { return text.toStdString(); }

} // namespace

// What OK's work came to.
struct VXQD7176_PortWindowModel::Outcome
{
    // The defaults describe a failure: the window stays open and no choice is stored.
    bool closeWindow = false;
    int portType = -1; // stored when 1 or 2
    QString portIP;
    std::string bonjourIP;
};

VXQD7176_PortWindowModel::VXQD7176_PortWindowModel(PortWindowDeps deps, QObject* parent)
    : QObject(parent), m_deps(std::move(deps))
{
    // Each of these five dependencies gets its standard implementation when the caller left it
    // empty. The log and updateScanSrc may stay empty and are tested where they are used.
    if (!m_deps.makeBrowser)
        m_deps.makeBrowser = [] { return dnssd::MakeAvahiBrowser(SystemClock()); };
    if (!m_deps.localIpv4Exists)
        m_deps.localIpv4Exists = &LocalIpv4Exists;
    if (!m_deps.probe)
        m_deps.probe = [](const std::string& address) { return testTcpIp(address, kScannerPort); };
    if (!m_deps.resolve)
        m_deps.resolve = &Resolve;
    if (!m_deps.facade)
        m_deps.facade = &g_PSM;
    // -1 means that nothing is selected.
    m_selectedItem = -1;
    m_controlsEnabled = true;
}

VXQD7176_PortWindowModel::~VXQD7176_PortWindowModel()
{
    // The browse is cancelled and joined, but the worker has no cancel flag, so closing waits for
    // its work to end. Calls still queued for this object are dropped with it.
    StopBrowse();
    if (m_worker.joinable())
        m_worker.join();
    Log("Port Window closed");
}

void VXQD7176_PortWindowModel::Log(const std::string& line) const
{
    // The qualified name is needed, since this method hides vx::Log.
    if (m_deps.log)
        vx::Log(m_deps.log, LogLevel::Info, line);
    else
        NSLogLine(line);
}

bool VXQD7176_PortWindowModel::isPartialStringValid(const QString& text)
{
    return text.size() <= kMaxAddressLength;
}

// Gives the spelling under which hosts are stored and looked up: "Scanner.LOCAL" and
// "scanner.local." both become "scanner.local.", while a name without that ending is just lowered.
QString VXQD7176_PortWindowModel::HostKey(const QString& host)
{
    QString key = host.toLower();
    if (key.endsWith(QLatin1String(".local")))
        key += QLatin1Char('.');
    return key;
}

// ---- modes ----

void VXQD7176_PortWindowModel::awakeFromNib()
{
    // The refresh empties the list and starts a browse. Services arrive as queued calls, so none
    // is handled before the mode below is set.
    didClickRefreshButton();
    setMode_ui(CurrentPortChoice().g_portType);
    selectMode(mode_ui());
    setSearchingShown(false);
}

// Applies a mode's whole display: row, enabled and shown flags. A mode outside 0 to 2 changes
// nothing.
void VXQD7176_PortWindowModel::selectMode(int mode)
{
    switch (mode) {
    case 0:
        setMatrixRow(0);
        setRefreshEnabled(false);
        setRefreshShown(false);
        setPopUpEnabled(false);
        setPopUpShown(false);
        setTextFieldEnabled(false);
        setUsbPortDisplayShown(true);
        break;
    case 1:
        setMatrixRow(1);
        setRefreshEnabled(true);
        setRefreshShown(true);
        setPopUpEnabled(true);
        setPopUpShown(true);
        setTextFieldEnabled(false);
        setUsbPortDisplayShown(false);
        break;
    case 2:
        setMatrixRow(2);
        // Refresh and the pop-up stay visible in this mode but cannot be used.
        setRefreshEnabled(false);
        setRefreshShown(true);
        setPopUpEnabled(false);
        setPopUpShown(true);
        setTextFieldEnabled(true);
        // Each selection of this mode puts the stored address back, replacing text typed earlier.
        setText(QString::fromStdString(CurrentPortChoice().g_portIP));
        setUsbPortDisplayShown(false);
        break;
    default:
        break;
    }
}

void VXQD7176_PortWindowModel::radios_PortMode(int tag)
{
    setMode_ui(tag);
    selectMode(tag);
}

// Sets the mode and the enabled flags only; unlike selectMode, it leaves the row, the visibility
// and the text alone.
void VXQD7176_PortWindowModel::didSelectRadioButton(int row)
{
    setMode_ui(row);
    switch (row) {
    case 2:
        setTextFieldEnabled(true);
        setRefreshEnabled(false);
        setPopUpEnabled(false);
        break;
    case 1:
        setRefreshEnabled(true);
        setPopUpEnabled(true);
        setTextFieldEnabled(false);
        break;
    case 0:
        setRefreshEnabled(false);
        setPopUpEnabled(false);
        setTextFieldEnabled(false);
        break;
    default:
        break;
    }
}

// ---- browsing ----

void VXQD7176_PortWindowModel::didClickRefreshButton()
{
    Log("refresh Pressed");
    // The old browse must end before its results are cleared.
    StopBrowse();
    m_ipDict.clear();
    setItems({});
    setSelectedItem(-1);
    StartBrowse();
}

void VXQD7176_PortWindowModel::StartBrowse()
{
    // Calls queued by an earlier browse may still arrive after a refresh. They carry the old
    // number, so with m_generation at 2 a service from browse 1 is ignored.
    const int generation = ++m_generation;
    m_browseCancel = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<dnssd::Browser> browser(m_deps.makeBrowser());
    if (!browser)
        return;
    // The browser gets a raw pointer; the thread's lambda shares ownership of the flag and keeps
    // it alive while Browse runs.
    browser->SetCancelFlag(m_browseCancel.get());
    const unsigned browseMs = m_deps.browseMs;
    // The callback runs on the browse thread, so it only posts the service; the entries and the
    // list are touched on this object's thread.
    m_browse = std::thread([this, browser, cancel = m_browseCancel, generation, browseMs] {
        browser->Browse(kServiceType, kDomain, browseMs, kResolveMs,
                        [this, &cancel, generation](const dnssd::Service& service, bool) {
                            if (cancel->load())
                                return false;
                            // This object joins the thread before it goes, so
                            // it is there to take the service.
                            QMetaObject::invokeMethod(
                                this,
                                [this, service, generation] {
                                    if (generation == m_generation)
                                        serviceResolved(service);
                                },
                                Qt::QueuedConnection);
                            return true;
                        });
    });
}

void VXQD7176_PortWindowModel::StopBrowse()
{
    // The flag is raised before the join, so the wait need not last for the full browse time.
    if (m_browseCancel)
        m_browseCancel->store(true);
    if (m_browse.joinable())
        m_browse.join();
}

void VXQD7176_PortWindowModel::serviceResolved(const dnssd::Service& service)
{
    Log("bonjour found:" + service.name);
    std::string model = dnssd::TxtValue(service, "usb_MDL");
    if (!model.empty()) {
        // Some values repeat the key. Eight characters, the key and one separator, are cut off:
        // "usb_MDL=X100" gives "X100".
        if (model.rfind("usb_MDL", 0) == 0)
            model = model.size() > 8 ? model.substr(8) : std::string();
        if (!isSupportModel(model.c_str()))
            return;
        // A service that names no model is taken only on the scanner port.
        Log("matched " + model + " ****");
    } else if (service.port != kScannerPort) {
        return;
    }
    PortEntry entry;
    if (!model.empty())
        entry.model = QString::fromStdString(model);
    entry.hostName = QString::fromStdString(service.hostName);
    const QString key = HostKey(entry.hostName);
    // With a local IPv4 address the IPv4 addresses are offered, otherwise the link-local IPv6
    // ones. The entry records both kinds, so OK can fall back from one to the other.
    const bool localIpv4 = m_deps.localIpv4Exists();
    QStringList candidates;
    for (const dnssd::Address& a : service.addresses) {
        const QString text = QString::fromStdString(a.text);
        if (!a.ipv6) {
            entry.ipv4 = text;
            if (localIpv4)
                candidates << text;
        } else if (text.startsWith(QLatin1String("fe80"), Qt::CaseInsensitive)) {
            entry.ipv6 = text;
            entry.scope_id = int(a.scopeId);
            if (!localIpv4)
                candidates << text;
        }
    }
    // A host reported again replaces its earlier entry.
    m_ipDict.insert(key, entry);
    for (const QString& address : candidates)
        AddCandidate(address);
    emit serviceHandled(QString::fromStdString(service.name));
}

void VXQD7176_PortWindowModel::AddCandidate(const QString& address)
{
    QStringList list = items();
    // A service reported again (another interface, another resolve) adds
    // no second item.
    if (list.contains(address))
        return;
    int at = 0;
    while (at < list.size() && QString::compare(list[at], address) <= 0)
        ++at;
    list.insert(at, address);
    // Read before the list changes, so the selection can follow its item: with item 1 selected, an
    // insertion at 1 moves the selection to 2.
    const int selected = selectedItem();
    setItems(list);
    // The stored address may carry a scope: "fe80::1%en0" must match an offered "fe80::1".
    const QString chosen = Unscoped(QString::fromStdString(CurrentPortChoice().g_portBonjourIP));
    // The current choice is selected when it appears; until then a pop-up
    // with items shows one, the first offered, so OK works without a pick.
    if (address == chosen || selected < 0)
        setSelectedItem(at);
    else if (selected >= at)
        setSelectedItem(selected + 1);
}

// ---- OK ----

void VXQD7176_PortWindowModel::done()
{
    // A second OK during the work is ignored.
    if (m_busy)
        return;
    Log("okButton Pressed");
    const int mode = mode_ui();
    // USB is stored at once; its Outcome keeps portType at -1, so Finish stores nothing more.
    if (mode == 0) {
        SetPortType(kPortUsb);
        setTextFieldEnabled(false);
    }
    if (mode == 2)
        setSearchingShown(true);
    m_busy = true;
    setControlsEnabled(false);
    const QStringList list = items();
    const QString title =
        selectedItem() >= 0 && selectedItem() < list.size() ? list[selectedItem()] : QString();
    // Assigning to a thread that is still joinable would end the program.
    if (m_worker.joinable())
        m_worker.join();
    // The worker gets copies, so later changes to the text, list or entries do not touch its work.
    m_worker = std::thread([this, mode, text = this->text(), title, dict = m_ipDict] {
        const Outcome outcome = Work(mode, text, title, dict);
        QMetaObject::invokeMethod(
            this, [this, outcome] { Finish(outcome); }, Qt::QueuedConnection);
    });
}

// A link-local address needs an interface. With scope 4, "fe80::1" is probed as "fe80::1%4", then
// with %en0, %en1 and %en2; the first that answers goes to *working, which is left unchanged on
// failure.
bool VXQD7176_PortWindowModel::TryScoped(const PortEntry& e, const std::string& address,
                                         std::string* working) const
{
    Log("host " + Std(e.hostName) + " scope_id:" + std::to_string(e.scope_id));
    std::vector<std::string> tries{address + "%" + std::to_string(e.scope_id)};
    for (int n = 0; n < 3; ++n)
        tries.push_back(address + "%en" + std::to_string(n));
    for (const std::string& t : tries) {
        if (m_deps.probe(t)) {
            *working = t;
            return true;
        }
    }
    return false;
}

// Turns the typed text into a reachable address and, where browsing knows it, a model. Runs on the
// worker thread.
VXQD7176_PortWindowModel::Outcome
VXQD7176_PortWindowModel::ResolveHost(const QString& text,
                                      const QMap<QString, PortEntry>& dict) const
{
    VarnixScannerManager& facade = *m_deps.facade;
    Outcome failed;
    if (text.isEmpty()) {
        Log("invalid host name");
        return failed;
    }
    std::optional<QString> model;
    std::string working;
    bool haveAddress = false;
    // A host found by browsing needs no name look-up. Its IPv4 address is probed first, then the
    // IPv6 one with its scopes.
    if (const auto it = dict.find(HostKey(text)); it != dict.end()) {
        model = it->model;
        if (!it->ipv4.isEmpty() && m_deps.probe(Std(it->ipv4))) {
            working = Std(it->ipv4);
            haveAddress = true;
        } else {
            haveAddress = TryScoped(*it, Std(it->ipv6), &working);
        }
    } else {
        Log("resolve host " + Std(text));
        const std::string resolved = m_deps.resolve(Std(text));
        if (resolved.empty()) {
            Log("can not resolve " + Std(text));
            facade.showMessage(kMessageNetworkOff);
            return failed;
        }
        // The entries are compared without a scope, so it is dropped here. A match supplies the
        // model, and an IPv6 match must still find a scope that answers.
        const QString address = Unscoped(QString::fromStdString(resolved));
        working = Std(address);
        haveAddress = true;
        for (const PortEntry& e : dict) {
            if (!e.ipv4.isEmpty() && e.ipv4 == address) {
                model = e.model;
                break;
            }
            if (!e.ipv6.isEmpty() && e.ipv6 == address) {
                model = e.model;
                haveAddress = TryScoped(e, Std(e.ipv6), &working);
                break;
            }
        }
    }
    // A model with an address goes to updateNetDevice. Otherwise updateDevice is called, with an
    // empty address if none answered. Zero means success.
    int rc = -1;
    if (model && haveAddress)
        rc = facade.updateNetDevice(working.c_str(), Std(*model).c_str());
    else if (!model)
        rc = facade.updateDevice(true, haveAddress ? working.c_str() : "", 0, kMessageNetworkOff);
    else
        rc = facade.updateDevice(true, "", 0, kMessageNetworkOff);
    if (rc != 0)
        return failed;
    Log("rosolved host " + Std(text) + " ip:" + working);
    Outcome ok;
    ok.closeWindow = true;
    ok.portType = kPortTyped;
    // The typed text is kept for the text field, and the address that worked is kept beside it.
    ok.portIP = text;
    ok.bonjourIP = working;
    return ok;
}

VXQD7176_PortWindowModel::Outcome
VXQD7176_PortWindowModel::Work(int mode, QString text, QString title,
                               QMap<QString, PortEntry> dict) const
{
    VarnixScannerManager& facade = *m_deps.facade;
    Outcome outcome;
    switch (mode) {
    case 0:
        // Whatever the look-up finds (the facade has told a missing device),
        // the window closes.
        facade.updateDevice(false, "", 0, kMessagePowerOff);
        outcome.closeWindow = true;
        return outcome;
    case 1: {
        // With nothing selected the window stays open and the stored choice is unchanged.
        if (title.isEmpty()) {
            facade.updateDevice(true, "", 0, kMessageNetworkOff);
            return outcome;
        }
        const QString address = Unscoped(title);
        std::optional<QString> model;
        std::string working;
        bool found = false;
        if (dict.isEmpty()) {
            if (facade.updateDevice(true, Std(address).c_str(), 0, kMessageNetworkOff) != 0)
                return outcome;
            working = Std(address);
        } else {
            for (const PortEntry& e : dict) {
                // An IPv4 match is taken without a probe; an IPv6 match counts only if one of its
                // scopes answers.
                if (!e.ipv4.isEmpty() && e.ipv4 == address) {
                    model = e.model;
                    working = Std(e.ipv4);
                    found = true;
                    break;
                }
                if (!e.ipv6.isEmpty() && e.ipv6 == address) {
                    model = e.model;
                    found = TryScoped(e, Std(e.ipv6), &working);
                    break;
                }
            }
            if (!found) {
                facade.updateDevice(true, "", 0, kMessageNetworkOff);
                return outcome;
            }
            const int rc = model
                               ? facade.updateNetDevice(working.c_str(), Std(*model).c_str())
                               : facade.updateDevice(true, working.c_str(), 0, kMessageNetworkOff);
            if (rc != 0)
                return outcome;
        }
        Log("resolved ip:" + working);
        outcome.closeWindow = true;
        outcome.portType = kPortBrowsed;
        // The list's own text and the working address, perhaps with a scope, are stored
        // separately.
        outcome.portIP = title;
        outcome.bonjourIP = working;
        return outcome;
    }
    case 2:
        return ResolveHost(text, dict);
    default:
        outcome.closeWindow = true;
        return outcome;
    }
}

void VXQD7176_PortWindowModel::Finish(const Outcome& outcome)
{
    // Posting this call was the worker's last step, so the join is short.
    if (m_worker.joinable())
        m_worker.join();
    m_busy = false;
    // Failed work and USB arrive with -1 and leave the stored address alone.
    if (outcome.portType == kPortBrowsed || outcome.portType == kPortTyped)
        SetPortChoice(outcome.portType, Std(outcome.portIP), outcome.bonjourIP);
    setControlsEnabled(true);
    setSearchingShown(false);
    // The choice is already stored when the callback runs, and finished comes last because it may
    // close the dialog.
    if (outcome.closeWindow && m_deps.updateScanSrc)
        m_deps.updateScanSrc();
    emit finished(outcome.closeWindow);
}

} // namespace vx::twain
