/*
 * Finds the CUPS queues that belong to one product series, probes the scan locks named in the
 * product configuration and runs the series' uninstall script through a privileged runner. The
 * list is built in a fixed order: supported devices are loaded first, then AirPrint queues are
 * dropped, then each remaining queue is matched by device name. The series name, cut from the
 * bundle identifier, selects both the devices and the script path. It and the parsed configuration
 * are cached in the object without a lock, so a worker thread gets copies instead of the manager.
 */
#include "tools/mac_uninstaller/Manager/uninstallmanager.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <thread>

#include "platform/io/uniquefd.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::removaltool {

using vx::foundation::IsPresent;
using vx::foundation::kLogDebug;
using vx::foundation::kLogInfo;

VXUninstallManager::VXUninstallManager(Env env) : m_env(std::move(env)) {}

QString VXUninstallManager::seriesName()
{
    // The text after the last dot is the series: "org.varnix.removaltool.QD7176" gives "QD7176",
    // and an identifier without a dot is used whole.
    if (!m_series)
        m_series = m_env.bundleIdentifier.split(QLatin1Char('.')).last();
    return *m_series;
}

// Two results are kept for the life of the object: a parsed configuration, and an empty one when
// the file does not exist. A file that exists but cannot be opened or parsed gives an empty object
// for this call only. Callers cannot tell these cases apart; each leads to no supported devices
// and no scan locks.
QJsonObject VXUninstallManager::dic_cfg()
{
    if (m_cfg)
        return *m_cfg;
    QFile f(m_env.productCfgPath);
    if (!f.exists()) {
        m_cfg = QJsonObject();
        return *m_cfg;
    }
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return {}; // not kept: the next use reads again
    m_cfg = doc.object();
    return *m_cfg;
}

void VXUninstallManager::fetchSupportedDeviceSeries()
{
    // Starting from an empty array keeps repeated calls from adding the same entries twice.
    m_supported = QJsonArray();
    const QString series = seriesName();
    for (const QJsonValue& v : dic_cfg().value(QStringLiteral("printer_info")).toArray()) {
        const QJsonObject entry = v.toObject();
        if (entry.value(QStringLiteral("series_name")).toString() != series)
            continue;
        m_supported.append(entry);
        VX_LOG(kLogInfo,
               QString::fromUtf8("CFG文件内支持的机型 --> series_name : %1")
                   .arg(QString::fromUtf8(QJsonDocument(entry).toJson(QJsonDocument::Compact))));
    }
}

std::vector<QueueRecord> VXUninstallManager::getAllPrintersWithoutAirPrint()
{
    std::vector<QueueRecord> out;
    // The reference is not const because kept records are moved out of the temporary list.
    for (QueueRecord& r : m_env.queueList()) {
        if (!r.makeAndModel.endsWith(QLatin1String("AirPrint")))
            out.push_back(std::move(r));
    }
    return out;
}

// m_supported must be rebuilt before the first queue is examined, since configDriverListByPrinter
// tests against it and appends to m_drivers. The caller gets a copy, while drivers_list() refers
// to the member and changes with the next call.
std::vector<VXPrinter> VXUninstallManager::configUninstallPrinters()
{
    m_drivers.clear();
    fetchSupportedDeviceSeries();
    for (const QueueRecord& r : getAllPrintersWithoutAirPrint())
        configDriverListByPrinter(r);
    return m_drivers;
}

void VXUninstallManager::configDriverListByPrinter(const QueueRecord& record)
{
    // The fields change names here: info becomes printerType, makeAndModel becomes hostName and
    // name becomes ppdName. The check on hostName is therefore a check on the make and model.
    const VXPrinter p{record.info, record.makeAndModel, record.name};
    if (isVaildPrinter(p.hostName)) {
        m_drivers.push_back(p);
        VX_LOG(kLogDebug,
               QString::fromUtf8("**----------------- 发现的打印机 ---------------------**"));
    } else {
        VX_LOG(kLogDebug,
               QString::fromUtf8("**----------------- 被过滤掉的 -----------------------**"));
    }
    VX_LOG(kLogDebug, QStringLiteral("printerType:%1").arg(p.printerType));
    VX_LOG(kLogDebug, QStringLiteral("hostName:%1").arg(p.hostName));
    VX_LOG(kLogDebug, QStringLiteral("ppdName:%1").arg(p.ppdName));
    VX_LOG(kLogDebug, QStringLiteral("**--------------------------------------------------**"));
}

// Answers from what the last fetchSupportedDeviceSeries left in m_supported, so it is false for
// everything before the first fetch. The match is exact: "Varnix KS785N Series" is cut to "KS785N"
// and needs an entry with just that device_name.
bool VXUninstallManager::isVaildPrinter(const QString& makeAndModel) const
{
    if (!IsPresent(makeAndModel))
        return false;
    const QString device = deviceNameFromModel(makeAndModel);
    for (const QJsonValue& v : m_supported) {
        const QString name = v.toObject().value(QStringLiteral("device_name")).toString();
        if (IsPresent(name) && name == device)
            return true;
    }
    return false;
}

QString VXUninstallManager::deviceNameFromModel(const QString& makeAndModel)
{
    if (!makeAndModel.contains(QLatin1String("Varnix")))
        return makeAndModel;
    const QStringList words = makeAndModel.split(QLatin1Char(' '));
    if (words.size() < 2 || words[0] != QLatin1String("Varnix"))
        return makeAndModel;
    // PLUS becomes part of the name only when a fourth word follows: "Varnix QD7176 PLUS Series"
    // gives "QD7176 PLUS", but the three words of "Varnix QD7176 PLUS" give "QD7176".
    if (makeAndModel.contains(QLatin1String("PLUS")) && words.size() >= 4)
        return words[1] + QLatin1Char(' ') + words[2];
    return words[1];
}

bool IsLockHeld(const QString& path)
{
    UniqueFd fd(::open(path.toUtf8().constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st
    {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The probe tries to take the lock itself without waiting. EWOULDBLOCK means that another open
    // of the file holds it; other failures count as not held. A lock won here is released at once,
    // so that the probe does not keep a scan from starting.
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK;
    ::flock(fd.get(), LOCK_UN);
    return false;
}

// Entries of every series are looked at, not just those in m_supported, so one held lock of any
// configured device is enough.
bool VXUninstallManager::isScaning()
{
    for (const QJsonValue& v : dic_cfg().value(QStringLiteral("printer_info")).toArray()) {
        const QString path = v.toObject().value(QStringLiteral("scaner_locker")).toString();
        if (IsPresent(path) && QFileInfo::exists(path) && IsLockHeld(path))
            return true;
    }
    return false;
}

QString VXUninstallManager::UninstallScriptPath() const
{
    return m_env.resourcesDir + QStringLiteral("/Projects/") +
           const_cast<VXUninstallManager*>(this)->seriesName() + QStringLiteral("/uninstall.sh");
}

QString VXUninstallManager::UnsafePathReason(const QString& path, uid_t trustedOwner)
{
    // The path is made absolute without resolving links, so a link in the chain is still there for
    // lstat to see.
    const QByteArray p = QFileInfo(path).absoluteFilePath().toUtf8();
    struct stat st
    {};
    if (::lstat(p.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return QStringLiteral("%1 is not a regular file").arg(path);
    std::string current = p.toStdString();
    for (;;) {
        if (::lstat(current.c_str(), &st) != 0)
            return QStringLiteral("%1 cannot be read").arg(QString::fromStdString(current));
        // In a sticky folder, users other than root and the folder's owner cannot rename or delete
        // entries they do not own. A root-owned one with mode 1777 therefore passes although
        // everybody can write to it.
        const bool rootSticky = S_ISDIR(st.st_mode) && st.st_uid == 0 && (st.st_mode & S_ISVTX);
        if (S_ISLNK(st.st_mode))
            return QStringLiteral("%1 is a symbolic link").arg(QString::fromStdString(current));
        if (!rootSticky && st.st_uid != trustedOwner && st.st_uid != 0)
            return QStringLiteral("%1 has another owner").arg(QString::fromStdString(current));
        if (!rootSticky && (st.st_mode & (S_IWGRP | S_IWOTH)))
            return QStringLiteral("%1 is writable by others").arg(QString::fromStdString(current));
        if (current == "/")
            break;
        const std::size_t slash = current.rfind('/');
        // From "/opt/run.sh" the walk goes to "/opt" and then "/". A slash at position 0 needs its
        // own case because substr(0, 0) would give an empty path.
        current = slash == 0 ? "/" : current.substr(0, slash);
    }
    return {};
}

namespace {

// The script run itself, on whatever thread: only copies of the manager's
// values, so a worker never touches the manager.
std::optional<QVariantMap> RunScript(const QString& script, const QString& resources,
                                     uid_t trustedOwner, vx::process::PrivilegedRunner* runner)
{
    // The path is checked before the runner is used, so a refused script never reaches Run.
    const QString unsafe = VXUninstallManager::UnsafePathReason(script, trustedOwner);
    if (!unsafe.isEmpty()) {
        VX_LOG(vx::foundation::kLogError,
               QStringLiteral("uninstall script refused: %1").arg(unsafe));
        return QVariantMap{{kErrorNumberKey, -1}, {kErrorMessageKey, unsafe}};
    }
    if (!runner)
        return QVariantMap{{kErrorNumberKey, -1},
                           {kErrorMessageKey, QStringLiteral("no privileged runner")}};
    const vx::process::PrivilegedResult r =
        runner->Run({script.toStdString(), resources.toStdString()});
    VX_LOG(kLogInfo,
           QStringLiteral("AppleScript desc: %1").arg(QString::fromStdString(r.run.output)));
    if (r.cancelled)
        return QVariantMap{{kErrorNumberKey, kUserCancelled},
                           {kErrorMessageKey, QStringLiteral("User canceled.")}};
    if (r.denied)
        return QVariantMap{{kErrorNumberKey, -60005},
                           {kErrorMessageKey, QStringLiteral("Not authorized.")}};
    // A script that started reports its own status, such as 3 after "exit 3"; one that never
    // started gets -1.
    if (!r.run.Succeeded())
        return QVariantMap{{kErrorNumberKey, r.run.Started() ? r.run.status : -1},
                           {kErrorMessageKey, QString::fromStdString(r.run.output)}};
    VX_LOG(kLogInfo, QString::fromUtf8("完成"));
    return std::nullopt;
}

} // namespace

std::optional<QVariantMap> VXUninstallManager::RunUninstallScript()
{
    return RunScript(UninstallScriptPath(), m_env.resourcesDir, m_env.trustedOwner, m_env.runner);
}

void VXUninstallManager::uzipAndReadPPDsCallBack(
    std::function<void(std::optional<QVariantMap>)> completion)
{
    // The script path is worked out on the calling thread because that may fill the series cache.
    // Nothing waits for the detached thread, so the runner, held as a plain pointer, must stay
    // valid until the script has ended.
    std::thread([script = UninstallScriptPath(), resources = m_env.resourcesDir,
                 owner = m_env.trustedOwner, runner = m_env.runner,
                 completion = std::move(completion)] {
        completion(RunScript(script, resources, owner, runner));
    }).detach();
}

} // namespace vx::removaltool
