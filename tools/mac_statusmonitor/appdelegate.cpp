/*
 * Carries settings and test notes from the observer's thread to the main thread and acts on them
 * there. Launch first registers the observer, then applies the stored level, builds the ignore
 * lists and starts the service. An accepted settings note changes the level, stores it and
 * rebuilds the lists; an accepted test note replaces the temporary watcher and feeds it the
 * decrypted record. Queued work holds a weak reference to a lifetime token, so it does nothing
 * once the delegate is gone.
 */
#include "tools/mac_statusmonitor/appdelegate.h"

#include "tools/mac_statusmonitor/stringstable.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace vx::statusmonitor {

namespace {

constexpr const char* kPureModeKey = "PureMode";

// Gives one line for the log: a single stored PureMode of 1 reads "{ PureMode = 1; }", and no keys
// at all give "{ }".
std::string DescribeDefaults(QSettings& s)
{
    std::string out = "{";
    for (const QString& key : s.allKeys())
        out += " " + key.toStdString() + " = " + s.value(key).toString().toStdString() + ";";
    return out + " }";
}

} // namespace

// Text is tried as an integer first and as a decimal second, so "3" gives 3 and "2.7" gives 2. The
// result then wraps to 8 bits: 257 becomes 1. An invalid variant leaves ok false and yields
// nullopt.
std::optional<std::uint8_t> PureModeValue(const QVariant& value)
{
    bool ok = false;
    long long v = 0;
    if (value.typeId() == QMetaType::QString || value.typeId() == QMetaType::QByteArray) {
        v = value.toString().trimmed().toLongLong(&ok);
        if (!ok)
            v = static_cast<long long>(value.toString().trimmed().toDouble(&ok));
    } else if (value.isValid()) {
        v = static_cast<long long>(value.toDouble(&ok));
    }
    if (!ok)
        return std::nullopt;
    return static_cast<std::uint8_t>(v); // the low 8 bits, as an unsigned char reading keeps
}

AppDelegate::AppDelegate(Deps deps) : m_deps(std::move(deps)) {}

AppDelegate::~AppDelegate()
{
    // The observer goes before the token. A task still queued on the main thread then finds the
    // token expired and returns without touching this object.
    m_notificator.reset();
    m_life.reset();
}

void AppDelegate::applicationDidFinishLaunching()
{
    std::string error;
    std::weak_ptr<int> life = m_life;
    m_notificator = notify::DistributedObserver::Start(
        [this, life](const notify::DistributedNote& note) {
            if (note.name != kSettingsNotification && note.name != kTestNotification)
                return;
            // Checked on the observer's thread, before anything is posted, so another user's note
            // never costs the main thread a task.
            if (note.senderUid != m_deps.ownUid) {
                Log(m_deps.log, LogLevel::Warning,
                    "拒绝其他用户发来的通知：" + EscapeForLog(note.name) +
                        " uid:" + std::to_string(note.senderUid));
                return;
            }
            // The note is copied because the task runs after this callback has returned, when the
            // reference may no longer hold.
            auto task = [this, life, note] {
                if (life.lock())
                    Dispatch(note);
            };
            if (m_deps.postMain)
                m_deps.postMain(0, std::move(task));
        },
        &error);
    // A failed registration is only logged; the stored level and the service below still take
    // effect.
    if (!m_notificator)
        Log(m_deps.log, LogLevel::Error, "状态监视器通知注册失败：" + error);

    // The level has to be set before the lists are rebuilt, since they follow it. Without a usable
    // stored value the app keeps the level it has.
    if (m_deps.defaults && m_deps.app && m_deps.defaults->contains(kPureModeKey))
        if (auto level = PureModeValue(m_deps.defaults->value(kPureModeKey)))
            m_deps.app->setPureMode(*level);
    if (m_deps.app)
        m_deps.app->updateIgnore_statusArray();
    if (m_deps.service)
        m_deps.service->startMonitor();
}

void AppDelegate::Dispatch(const notify::DistributedNote& note)
{
    if (note.name == kSettingsNotification)
        statusMonitorNotification(&note);
    else if (note.name == kTestNotification)
        showStatus(note);
}

void AppDelegate::statusMonitorNotification(const notify::DistributedNote* note)
{
    if (!note) {
        Warn("状态监视器通知失败 notification 为 nil");
        return;
    }
    Info("状态监视器通知 Name: " + EscapeForLog(note->name));
    if (!note->object) {
        Warn("状态监视器通知未携带参数？暂时不支持。");
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(*note->object), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        Warn("状态监视器通知，参数解析失败 : " + parseError.errorString().toStdString());
        return;
    }
    if (!doc.isObject())
        return;
    const QJsonObject obj = doc.object();
    const std::string series = m_deps.app ? m_deps.app->seriesName() : std::string();
    const QJsonValue name = obj.value(QStringLiteral("SeriesName"));
    const std::string received = name.isString() ? name.toString().toStdString() : "(null)";
    // The type is tested apart from the text, so a missing name cannot match a series that happens
    // to equal the log's "(null)".
    if (!name.isString() || received != series) {
        Warn("状态监视器通知，系列名匹配失败（项目过滤） notification_seriesName : " +
             EscapeForLog(received) + "， app_seriesName : " + series);
        return;
    }
    if (obj.contains(kPureModeKey)) {
        const QVariant value = obj.value(kPureModeKey).toVariant();
        if (auto level = PureModeValue(value); level && m_deps.app) {
            m_deps.app->setPureMode(*level);
            if (m_deps.defaults) {
                // Stores the value as received, not the narrowed level: "3" stays text, and the
                // next launch converts it again through PureModeValue.
                m_deps.defaults->setValue(kPureModeKey, value);
                m_deps.defaults->sync();
            }
            m_deps.app->updateIgnore_statusArray();
        }
    }
    if (m_deps.defaults)
        Warn("状态监视器设置（NSUserDefaults）: " + DescribeDefaults(*m_deps.defaults));
}

void AppDelegate::showStatus(const notify::DistributedNote& note)
{
    Info("⚠️测试工具发来消息！⚠️");
    if (!m_deps.testKey || !note.object)
        return;
    const auto plain = DecryptTestMessage(*note.object, *m_deps.testKey);
    if (!plain)
        return;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(*plain));
    if (!doc.isObject())
        return;
    const QJsonValue device = doc.object().value(QStringLiteral("device_name"));
    const std::string model = device.isString() ? device.toString().toStdString() : std::string();
    if (!Present(model))
        return;
    // Every return above leaves the previous watcher in place. From here it is gone, even when no
    // new one can be made for the model.
    m_tmpPrinter.reset();
    QueueEntry entry;
    entry.makeAndModel = model;
    entry.deviceUri = "ipp://127.0.0.1";
    entry.info = model + "（状态监视器测试工具）";
    entry.name = "状态监视器测试工具";
    WatcherDeps deps = m_deps.watcherDeps;
    deps.owner = nullptr; // never entered in the service's table
    m_tmpPrinter = VXPrinter::initWithPrinterInfo(entry, deps);
    if (m_tmpPrinter)
        m_tmpPrinter->handleJSONData(*plain, true);
}

} // namespace vx::statusmonitor
