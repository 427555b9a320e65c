/*
 * Puts a USB printer on a wireless network through a chain of asynchronous exchanges with the
 * manager, where each answer picks the next step. start() wakes the printer, ff_config() chooses
 * the way by wifiCode, confingWiFiStart() sends the settings and starts the bar, and
 * getNetConfigWithTime() repeats the address query until one comes or the queries run out.
 * Guarded() ties the answers to the number in m_sequence, which start() and cancel() raise, so a
 * late answer does nothing. The ends differ in where they leave the bar and the close guard, and
 * in whether finished comes at once or a turn later.
 */
#include "tools/mac_wifiConfig/ViewModels/installingmodel.h"

#include <QPointer>

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

namespace vx::wifisetup {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Capability statuses of the printer's reply to 0xFF81.
constexpr std::uint16_t kCapabilityYes = 1;
// ff_config() treats this status and 0xFFFF just like 1: the settings are sent.
constexpr std::uint16_t kCapabilityYesA = 0xFFFA;
constexpr std::uint16_t kCapabilityYesF = 0xFFFF;
constexpr std::uint16_t kInterfaceOff = 0xFFFB;
constexpr std::uint16_t kCapabilityOther = 0xFFFC;
constexpr std::uint16_t kWifiFault = 0xFFFD;
constexpr std::uint16_t kNoWifiModule = 0xFFFE;

// Routes that end the sequence on a failure.
constexpr int kRouteFailed = 0;
constexpr int kRouteConfigFailed = 4;
// The route numbers only reach the log; the screen is chosen by the Outcome passed along with
// them.
constexpr int kRouteNoAddress = 5;

// Close guard values of the manager.
constexpr std::int64_t kGuardAsk = 0;
constexpr std::int64_t kGuardQuit = 1;
// Held from ff_config() until the sequence ends or is cancelled. While the wake-up is out, the
// guard keeps the value it had before.
constexpr std::int64_t kGuardBusy = 2;

} // namespace

// Wraps f so that it runs only for the sequence current at the time of wrapping. If sequence 3
// sends a query and cancel() raises the number to 4, the answer still carries 3 and is dropped.
// The generic parameters let one wrapper serve callbacks of different signatures.
template <typename F> auto VXInstallingViewModel::Guarded(F f)
{
    QPointer<VXInstallingViewModel> self(this);
    const unsigned sequence = m_sequence;
    return [self, sequence, f](auto&&... args) {
        // The pointer is tested first, because m_sequence may only be read while the model exists.
        if (!self || sequence != self->m_sequence)
            return; // the model is gone, or a newer sequence (or a cancel) came since
        f(std::forward<decltype(args)>(args)...);
    };
}

VXInstallingViewModel::VXInstallingViewModel(VXManager* manager, foundation::VXTimerSource* timers,
                                             QObject* parent)
    : QObject(parent), m_manager(manager)
{
    foundation::VXTimerSource& source = timers ? *timers : foundation::SystemTimers();
    m_progressTimer = source.createTimer(this);
    connect(m_progressTimer, &foundation::VXTimer::timeout, this, [this] { Tick(); });
    m_retryTimer = source.createTimer(this);
    m_retryTimer->setSingleShot(true);
    // The timer slots are not wrapped by Guarded(), so start() and cancel() must stop both timers
    // themselves; a tick or retry of the old sequence would otherwise run in the new one.
    connect(m_retryTimer, &foundation::VXTimer::timeout, this, [this] {
        VXLogInfo(QString::fromUtf8("Retry time 👉🏻 %1, Tag 👉🏻 %2")
                      .arg(m_retryNext - 1)
                      .arg(m_retryTag));
        getNetConfigWithTime(m_retryNext);
    });
}

VXInstallingViewModel::~VXInstallingViewModel() = default;

bool VXInstallingViewModel::running() const
{
    return m_state == State::Waking || m_state == State::Checking || m_state == State::Sending ||
           m_state == State::Polling;
}

bool VXInstallingViewModel::progressRunning() const { return m_progressTimer->isActive(); }

quint64 VXInstallingViewModel::CapabilityError(Outcome outcome)
{
    switch (outcome) {
    case Outcome::NoWifiModule:
        return 0;
    case Outcome::WifiFault:
        return 1;
    default:
        return 3;
    }
}

void VXInstallingViewModel::SetState(State state)
{
    // An unchanged value sends no signal. The repeated SetState(Polling) of up to seven queries is
    // therefore seen as one change.
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void VXInstallingViewModel::SetProgress(int progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    emit progressChanged(progress);
}

void VXInstallingViewModel::StopTimers()
{
    m_progressTimer->stop();
    m_retryTimer->stop();
}

void VXInstallingViewModel::start(std::shared_ptr<VXPrinter> printer, std::shared_ptr<VXWiFi> wifi)
{
    // Every start is a new sequence; answers to an older one are dropped.
    ++m_sequence;
    StopTimers();
    // The model shares both records until the next start, since the later steps read them again
    // for each exchange.
    m_printer = std::move(printer);
    m_wifi = std::move(wifi);
    m_outcome = Outcome::None;
    m_attempt = 0;
    SetProgress(0);
    SetState(State::Waking);
    // The later steps use the printer, its usbObj and the network without a check, so this test
    // has to come before any of them. The failure is reported on the caller's stack: finished is
    // emitted before start() returns.
    if (!m_printer || !m_printer->usbObj || !m_wifi) {
        VXLogError(QStringLiteral("installing without a printer or a network"));
        showErrorView(Outcome::CapabilityFailed);
        return;
    }
    VXUSB& usb = *m_printer->usbObj;
    m_manager->vx_wakeUpPrinter(
        usb.URI(), usb.locationID, Guarded([this](bool ok, const std::string& msg) {
            // The result is only logged. After a failed wake-up the sequence goes on, and an
            // unreachable printer shows up as the failure of a later exchange.
            VXLogInfo(QStringLiteral("wakeup result:%1 msg:%2")
                          .arg(ok ? QString::fromUtf8("✅") : QString::fromUtf8("❌"), Q(msg)));
            // A refused URI answers at once, on start's stack: go on in a
            // later turn either way.
            QMetaObject::invokeMethod(this, Guarded([this] { ff_config(); }), Qt::QueuedConnection);
        }));
}

void VXInstallingViewModel::cancel()
{
    if (!running())
        return;
    VXLogWarn(QStringLiteral("installing cancelled"));
    // Raising the number is what cuts off answers still on their way. The outcome stays None, as
    // start() left it, and finished is not emitted.
    ++m_sequence;
    StopTimers();
    m_manager->setCloseEnable(kGuardAsk);
    SetState(State::Cancelled);
}

void VXInstallingViewModel::ff_config()
{
    m_manager->setCloseEnable(kGuardBusy);
    if (m_printer->wifiCode == 1) {
        VXLogInfo(QStringLiteral("Support Wi-Fi Config"));
        confingWiFiStart();
        return;
    }
    // Here the configuration leaves the question to the printer, so its status decides. For
    // example, 0xFFFB ends with InterfaceOff and 0xFFFF goes on to the settings, while a non-zero
    // code means the status is not looked at.
    if (m_printer->wifiCode == -1) {
        VXLogInfo(QString::fromUtf8("检查是否可以配网！！！！！"));
        SetState(State::Checking);
        m_manager->checkWiFiCapabilityFromPrinter(
            m_printer->usbObj->URI(), m_printer->usbObj->locationID,
            Guarded([this](std::int64_t code, std::uint16_t status) {
                if (code != 0) {
                    showErrorView(Outcome::CapabilityFailed);
                    return;
                }
                switch (status) {
                case kCapabilityYes:
                case kCapabilityYesA:
                case kCapabilityYesF:
                    confingWiFiStart();
                    break;
                case kInterfaceOff:
                    showInterfaceOff();
                    break;
                case kWifiFault:
                    showErrorView(Outcome::WifiFault);
                    break;
                case kNoWifiModule:
                    showErrorView(Outcome::NoWifiModule);
                    break;
                case kCapabilityOther:
                default:
                    showErrorView(Outcome::CapabilityFailed);
                }
            }));
        return;
    }
    // No product-configuration entry gave this model a way (wifiCode 0 or an
    // unknown value): say so instead of waiting for ever with closing blocked.
    VXLogError(QStringLiteral("no Wi-Fi configuration way for %1 (supportWifi %2)")
                   .arg(Q(m_printer->printerType()))
                   .arg(m_printer->wifiCode));
    showErrorView(Outcome::CapabilityFailed);
}

void VXInstallingViewModel::confingWiFiStart()
{
    SetState(State::Sending);
    vx_sendConfigWIFIACL();
    // The bar climbs by one a tick from where it stands, up to 100; the
    // first tick is at once.
    m_counter = m_progress;
    // After start() the bar stands at 0, so this tick changes nothing visible and only moves the
    // counter to 1. The first progressChanged, with 1, comes 200 ms later.
    Tick();
    m_progressTimer->start(kProgressTickMs);
}

void VXInstallingViewModel::Tick()
{
    // The counter stops at 101, though the timer keeps ticking until StopTimers(). Tick k shows k
    // after k * 0.2 s, so the bar would be full after 20 s, and stays at 100 if the queries last
    // longer.
    if (m_counter <= 100) {
        SetProgress(m_counter);
        ++m_counter;
    }
}

void VXInstallingViewModel::vx_sendConfigWIFIACL()
{
    m_manager->wifiConfigForPrinter(
        m_printer->usbObj->URI(), m_printer->usbObj->locationID, m_wifi->ssid, m_wifi->password,
        Guarded([this](std::int64_t code, std::uint16_t status) {
            VXLogInfo(QStringLiteral("FF80->errorCode:%1, respCode:%2").arg(code).arg(status));
            if (code == kSettingsAccepted) {
                getNetConfigWithTime(0);
            } else if (code == kSettingsPasswordTooLong) {
                // Sent before closeTimer(), so the reason has reached the user by the time
                // finished changes the screen.
                emit userMessage(
                    foundation::kLogWarning,
                    QString::fromUtf8("密码过长：打印机最多接受31个字节（UTF-8）的密码。"));
                closeTimer(kRouteConfigFailed, Outcome::ConfigRefused);
            } else if (code == kSettingsRefused) {
                closeTimer(kRouteConfigFailed, Outcome::ConfigRefused);
            } else {
                closeTimer(kRouteFailed, Outcome::SettingsFailed);
            }
        }));
}

void VXInstallingViewModel::getNetConfigWithTime(std::int64_t n)
{
    VXLogInfo(QString::fromUtf8("🏷：%1").arg(n));
    // Queries are numbered 0 to 6. When query 6 fails, its pause still runs and then calls this
    // with 7, which ends the sequence without a query. m_attempt is set below this check and so
    // stays at 6.
    if (n >= kMaxAddressQueries) {
        VXLogError(QStringLiteral("Too many times"));
        closeTimer(kRouteNoAddress, Outcome::NoAddress);
        return;
    }
    m_attempt = n;
    SetState(State::Polling);
    m_manager->getIPAddressFromPrinter(
        m_printer->usbObj->URI(), m_printer->usbObj->locationID,
        Guarded([this, n](std::int64_t code, const std::string& text) {
            switch (code) {
            case kAddressFound:
                VXLogInfo(QStringLiteral("VXACL_Success:%1").arg(Q(text)));
                ff_gotoNextWith(text);
                break;
            case kAddressNoValid:
                VXLogError(QStringLiteral("VXACL_Response_dataError:%1").arg(Q(text)));
                // The tag tells the kinds of failed answer apart in the log; the retry itself is
                // the same for each.
                ff_getNetConfigWithTime(n, 1028);
                break;
            case kAddressNoData:
                VXLogError(QStringLiteral("VXACL_Response_nodataError:%1").arg(Q(text)));
                ff_getNetConfigWithTime(n, 1024);
                break;
            default: // short data, and anything else: one more try
                ff_getNetConfigWithTime(n, 1026);
            }
        }));
}

void VXInstallingViewModel::ff_getNetConfigWithTime(std::int64_t n, quint64 tag)
{
    // n and the tag are kept in members because the timer's slot takes no arguments. One pair is
    // enough, as the next query starts only after the pause of the last one.
    m_retryNext = n + 1;
    m_retryTag = tag;
    m_retryTimer->start(kRetryPauseMs);
}

void VXInstallingViewModel::ff_gotoNextWith(const std::string& ip)
{
    // Written into the caller's shared record before finished is emitted, so a slot can already
    // read the address there.
    m_printer->ip = ip;
    VXLogInfo(QStringLiteral("ipInfo ipString :%1").arg(Q(ip)));
    gotoNext();
}

void VXInstallingViewModel::gotoNext()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    // The guard is set before the state, so a stateChanged slot that asks the manager already sees
    // the final value. finished comes last, when progress, timers and outcome are settled too.
    m_manager->setCloseEnable(kGuardQuit);
    SetProgress(100);
    StopTimers();
    m_outcome = Outcome::Success;
    SetState(State::Succeeded);
    emit finished(Outcome::Success);
}

void VXInstallingViewModel::closeTimer(int route, Outcome outcome)
{
    VXLogInfo(QString::fromUtf8("🏷 result：%1").arg(route));
    SetProgress(100);
    StopTimers();
    m_manager->setCloseEnable(kGuardAsk);
    m_outcome = outcome;
    SetState(State::Failed);
    // Queued and guarded: if start() is called before this turn comes, the old failure is not
    // announced. cancel() does not hold it back, since the state is already Failed.
    QMetaObject::invokeMethod(this, Guarded([this, outcome] { emit finished(outcome); }),
                              Qt::QueuedConnection);
}

void VXInstallingViewModel::showErrorView(Outcome outcome)
{
    VXLogInfo(QString::fromUtf8("🏷 error:%1").arg(CapabilityError(outcome)));
    EndBeforeSending(outcome);
}

void VXInstallingViewModel::showInterfaceOff() { EndBeforeSending(Outcome::InterfaceOff); }

// Unlike closeTimer(), this empties the bar, sets the guard to 1 instead of 0, and emits finished
// directly.
void VXInstallingViewModel::EndBeforeSending(Outcome outcome)
{
    m_manager->setCloseEnable(kGuardQuit);
    SetProgress(0);
    StopTimers();
    m_outcome = outcome;
    SetState(State::Failed);
    emit finished(outcome);
}

} // namespace vx::wifisetup
