/*
 * Backs the Wi-Fi list with scan results and supplies the rules and busy tests for entering a
 * network. A scan starts in fetchWIFIList(), answers on another thread, is queued to the main
 * thread and replaces m_list in reloadDataSource(), which puts the computer's own network first
 * with its saved password. selectedWiFi() then picks between the chosen row and the typed text by
 * m_editedSSID. The free functions judge from CUPS queues and lock files whether a printer is
 * printing or scanning, and the last class passes location permission changes to a handler.
 */
#include "tools/mac_wifiConfig/ViewModels/wifilistmodel.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>
#include <syslog.h>

#include "platform/io/uniquefd.h"
#include "platform/roziz/textrules.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::wifisetup {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

std::string Lower(std::string s)
{
    // std::tolower is undefined for negative char values, so the bytes go through unsigned char.
    // The length stays the same, which lets PrintModelKey() use positions found in the lowered
    // copy on the original.
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}

} // namespace

VXWiFiListViewModel::VXWiFiListViewModel(ScanFn scan, foundation::VXApp* app, QObject* parent)
    : QAbstractListModel(parent), m_scan(std::move(scan)), m_app(app)
{
}

int VXWiFiListViewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_list.size());
}

QVariant VXWiFiListViewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || std::size_t(index.row()) >= m_list.size())
        return {};
    const VXWiFi& w = *m_list[std::size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case SsidRole:
        return roziz::Trim(w.ssid).empty() ? QString() : Q(w.ssid);
    case SecurityKeyRole: {
        const char* key = VXWiFi::LabelKey(int(w.security));
        return key ? QString::fromUtf8(key) : QString();
    }
    case QualityRole:
        return qlonglong(w.quality);
    case SelectedRole:
        return qint64(index.row()) == m_selectRow;
    default:
        return {};
    }
}

void VXWiFiListViewModel::setSelectRow(qint64 row)
{
    const qint64 old = m_selectRow;
    m_selectRow = row;
    m_editedSSID = false;
    // Both rows need a repaint: the one losing the mark and the one gaining it. A row outside the
    // list, such as -1, is stored but signals nothing.
    for (const qint64 r : {old, row})
        if (r >= 0 && r < qint64(m_list.size()))
            emit dataChanged(index(int(r)), index(int(r)), {SelectedRole});
}

std::shared_ptr<VXWiFi> VXWiFiListViewModel::selectedWiFi(const QString& typedSsid,
                                                          const QString& typedPassword)
{
    // Later calls write into the same object, so a pointer returned earlier shows the values of
    // the latest call.
    if (!m_selected)
        m_selected = std::make_shared<VXWiFi>();
    if (!m_list.empty() && !m_editedSSID) {
        // With a row outside the list the object goes back with what it already held, a default
        // VXWiFi on the first call; the typed text is not used.
        if (m_selectRow >= 0 && std::size_t(m_selectRow) < m_list.size()) {
            const VXWiFi& chosen = *m_list[std::size_t(m_selectRow)];
            m_selected->ssid = chosen.ssid;
            m_selected->password = chosen.password;
            m_selected->security = chosen.security;
            m_selected->quality = chosen.quality;
        }
        return m_selected;
    }
    m_selected->ssid = typedSsid.toStdString();
    m_selected->password = typedPassword.toStdString();
    m_selected->security = 0;
    return m_selected;
}

quint64 VXWiFiListViewModel::securityOf(const QString& ssid) const
{
    const std::string name = ssid.toStdString();
    // The first entry wins when several share the name. A name not in the list gives 0, for which
    // isLegalPwd() accepts anything up to 64 units.
    for (const auto& w : m_list)
        if (w->ssid == name)
            return quint64(w->security);
    return 0;
}

void VXWiFiListViewModel::fetchWIFIList(std::function<void()> handler)
{
    // The answer comes on the framework's thread, where this model may be
    // going away: it is queued to the application object, which lives on,
    // and finds the model (or not) on the main thread.
    QPointer<VXWiFiListViewModel> self(this);
    m_scan([self, handler](std::vector<wlan::Network> entries,
                           std::optional<roziz::Error> error) mutable {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self = std::move(self), handler = std::move(handler), entries = std::move(entries),
             error] {
                // The handler is dropped along with the model, so a caller cannot count on it
                // being called.
                if (!self)
                    return;
                if (!error) {
                    self->reloadDataSource(entries, handler);
                    return;
                }
                // The screen refreshes with the list it has; the error is logged after.
                if (handler)
                    handler();
                VXLogError(QStringLiteral("fetchWIFIList errror:%1").arg(Q(error->description)));
            },
            Qt::QueuedConnection);
    });
}

void VXWiFiListViewModel::reloadDataSource(const std::vector<wlan::Network>& entries,
                                           const std::function<void()>& callback)
{
    std::vector<std::shared_ptr<VXWiFi>> list;
    for (const wlan::Network& n : entries) {
        auto w = std::make_shared<VXWiFi>();
        w->ssid = n.ssid;
        w->security = n.security;
        w->quality = n.quality;
        list.push_back(std::move(w));
    }
    const std::string own = m_app ? m_app->selectedSSID.toStdString() : std::string();
    const std::string saved = m_app ? m_app->selectedPassword.toStdString() : std::string();
    if (roziz::Trim(own).empty()) {
        if (!list.empty())
            VXLogWarn(QStringLiteral("selected ssid is empty"));
    } else {
        // Each match moves to the front in turn: several entries of the
        // computer's network end up first, the last scanned at the very top.
        std::vector<std::shared_ptr<VXWiFi>> reordered = list;
        // The loop walks list while only the copy changes, so its iterators stay valid. A, own1,
        // B, own2 becomes own1, A, B, own2 and then own2, own1, A, B.
        for (const auto& w : list) {
            if (w->ssid != own)
                continue;
            w->password = saved;
            reordered.erase(std::find(reordered.begin(), reordered.end(), w));
            reordered.insert(reordered.begin(), w);
        }
        list = std::move(reordered);
    }
    beginResetModel();
    m_list = std::move(list);
    endResetModel();
    for (const auto& w : m_list) {
        const char* key = VXWiFi::LabelKey(int(w->security));
        VXLogInfo(QString::fromUtf8(
                      "WIFI ssid👉🏻%1, rssi👉🏻%2, auth👉🏻%3, authLab👉🏻%4")
                      .arg(Q(w->ssid))
                      .arg(w->quality)
                      .arg(w->security)
                      .arg(key ? QString::fromUtf8(key) : QStringLiteral("(null)")));
    }
    if (callback)
        callback();
}

bool VXWiFiListViewModel::isVailePassword(const QString& text)
{
    // Counts code points, while subString() counts UTF-16 units. The allowed characters, printable
    // ASCII plus ¥, €, £ and •, take one unit each, so the two agree for an accepted text. An
    // empty text passes.
    int count = 0;
    for (const char32_t c : text.toUcs4()) {
        const bool ok =
            (c >= 0x20 && c <= 0x7E) || c == 0x00A5 || c == 0x20AC || c == 0x00A3 || c == 0x2022;
        if (!ok || ++count > 64)
            return false;
    }
    return true;
}

int VXWiFiListViewModel::maxLengthBy(quint64) { return 64; }

QString VXWiFiListViewModel::subString(const QString& text, int count)
{
    return text.size() > count ? text.left(count) : text;
}

bool VXWiFiListViewModel::isLegalPwd(const QString& password, quint64 mode)
{
    const qsizetype length = password.size();
    const int max = maxLengthBy(mode);
    // Modes 1 and 13 take only an empty password, mode 0 up to 64 units including none, mode 2
    // from 1 to 64, and other modes from 8 to 64. A 7-unit password thus passes with 0 or 2 and
    // fails with 3.
    bool ok;
    if (mode == 1 || mode == 13) {
        VXLogWarn(QStringLiteral("Open Network do not input pwd"));
        ok = length == 0;
    } else if (mode == 0) {
        ok = length <= max;
    } else if (mode == 2) {
        ok = length >= 1 && length <= max;
    } else {
        ok = length >= 8 && length <= max;
    }
    VXLogInfo(QString::fromUtf8("Output 👉🏻%1")
                  .arg(ok ? QString::fromUtf8("✅") : QString::fromUtf8("❌")));
    return ok;
}

bool VXWiFiListViewModel::CanGoNext(const QString& ssid, const QString& password, quint64 mode)
{
    return !ssid.trimmed().isEmpty() && ssid.toUtf8().size() <= 32 && isLegalPwd(password, mode);
}

// ---- busy tests ---------------------------------------------------------------

std::vector<PrintDestination> CupsDestinations()
{
    std::vector<PrintDestination> out;
    cups_dest_t* dests = nullptr;
    // Names and states are copied into std::string because cupsFreeDests() releases the array
    // together with its strings.
    const int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
    for (int i = 0; i < count; ++i) {
        PrintDestination d;
        d.name = dests[i].name ? dests[i].name : "";
        if (const char* state =
                cupsGetOption("printer-state", dests[i].num_options, dests[i].options))
            d.state = state;
        out.push_back(std::move(d));
    }
    cupsFreeDests(count, dests);
    return out;
}

// Reduces a model name to the part looked for in queue names: spaces go, then everything from the
// first "series" on, then everything through the last maker word, whose length is the 6. "X-10
// Series" gives "X-10", or "X10" with dropHyphens.
std::string PrintModelKey(const std::string& model, bool dropHyphens)
{
    std::string key;
    for (char c : model)
        if (c != ' ' && !(dropHyphens && c == '-'))
            key += c;
    const std::string lower = Lower(key);
    const std::size_t series = lower.find("series");
    if (series != std::string::npos)
        key = key.substr(0, series);
    const std::size_t maker = Lower(key).rfind("varnix");
    if (maker != std::string::npos)
        key = key.substr(maker + 6);
    return key;
}

bool IsWorkingWithPrintType(const std::string& model, bool dropHyphens,
                            const std::vector<PrintDestination>& destinations)
{
    const std::string key = Lower(PrintModelKey(model, dropHyphens));
    // An empty key would be found in any name, so each printing queue would count as this printer.
    if (key.empty())
        return false;
    for (const PrintDestination& d : destinations) {
        // printer-state 4 is the IPP value for processing; 3 is idle and 5 is stopped. The key may
        // sit anywhere in the queue name, in either case.
        if (Lower(d.name).find(key) != std::string::npos && d.state && *d.state == "4")
            return true;
    }
    return false;
}

std::vector<std::string> ScanLockPaths(const std::string& productConfigPath)
{
    // A file that cannot be read, is not JSON or has no printer_info array gives no paths, which
    // IsScanAvaiable() takes as not scanning.
    std::vector<std::string> paths;
    std::ifstream in(productConfigPath, std::ios::binary);
    if (!in)
        return paths;
    std::stringstream text;
    text << in.rdbuf();
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text.str()));
    for (const QJsonValue& v : doc.object().value(QStringLiteral("printer_info")).toArray()) {
        const QJsonValue lock = v.toObject().value(QStringLiteral("scaner_locker"));
        if (lock.isString() && !lock.toString().trimmed().isEmpty())
            paths.push_back(lock.toString().toStdString());
    }
    return paths;
}

bool IsScanLockHeld(const std::string& path, int* error)
{
    // O_NONBLOCK keeps the open from hanging on a FIFO, and O_NOFOLLOW makes it fail when the last
    // path component is a symbolic link.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false; // missing or not openable: no scanner holds it
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Asks for the exclusive lock without waiting. Another holder makes this fail with
    // EWOULDBLOCK, and any other failure also counts as held. errno is saved before a further call
    // can change it.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (error)
            *error = errno;
        return true;
    }
    ::flock(fd.get(), LOCK_UN);
    return false;
}

bool IsScanAvaiable(const std::string& productConfigPath)
{
    // One held lock is enough, whichever printer entry it came from; the paths after it are not
    // tried.
    for (const std::string& path : ScanLockPaths(productConfigPath)) {
        int error = 0;
        if (IsScanLockHeld(path, &error)) {
            ::syslog(LOG_NOTICE, "Printer is scaning:%s,%d", path.c_str(), error);
            VXLogInfo(QStringLiteral("Printer is scaning:%1,%2").arg(Q(path)).arg(error));
            return false;
        }
    }
    return true;
}

// ---- location permission --------------------------------------------------------

VXLocationPermissionChecker::VXLocationPermissionChecker(location::Permission* permission)
    : m_permission(permission)
{
}

void VXLocationPermissionChecker::printPermissionStatus(int status,
                                                        const std::function<void(int)>& handler)
{
    switch (status) {
    case location::kNotDetermined:
        VXLogInfo(QString::fromUtf8("定位权限：未确定（用户尚未做出选择）"));
        break;
    case location::kRestricted:
        VXLogInfo(QString::fromUtf8("定位权限：受限制（可能由家长控制等设置限制）"));
        break;
    case location::kDenied:
        VXLogInfo(QString::fromUtf8("定位权限：被拒绝（用户明确拒绝或系统设置禁止）"));
        break;
    case location::kAuthorized:
        VXLogInfo(QString::fromUtf8("定位权限：始终允许"));
        break;
    default:
        VXLogInfo(QString::fromUtf8("定位权限：未知状态"));
    }
    if (handler)
        handler(status);
}

void VXLocationPermissionChecker::checkLocationPermission(std::function<void(int)> handler)
{
    m_localStatus = std::move(handler);
    const int status = m_permission->CurrentStatus();
    // The status read here is only logged; the handler hears statuses through the watch below.
    printPermissionStatus(status, nullptr);
    if (status == location::kNotDetermined)
        m_permission->RequestWhenInUse();
    // The callback holds a bare this, so it must not run after the checker is gone. It reads
    // m_localStatus when it fires, so the handler of a later check replaces the earlier one.
    m_permission->Watch([this](int now) {
        VXLogInfo(QString::fromUtf8("定位权限发生变化："));
        printPermissionStatus(now, m_localStatus);
    });
}

} // namespace vx::wifisetup
