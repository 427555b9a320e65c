#include "tools/mac_wifiConfig/Views/installingview.h"

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/uitext.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "ui_installingview.h"

namespace vx::wifisetup {

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Capability statuses of the printer's reply to 0xFF81.
constexpr std::uint16_t kCapabilityYes = 1;
constexpr std::uint16_t kCapabilityYesA = 0xFFFA;
constexpr std::uint16_t kCapabilityYesF = 0xFFFF;
constexpr std::uint16_t kInterfaceOff = 0xFFFB;
constexpr std::uint16_t kCapabilityOther = 0xFFFC;
constexpr std::uint16_t kWifiFault = 0xFFFD;
constexpr std::uint16_t kNoWifiModule = 0xFFFE;

// Routes that end the sequence on a failure.
constexpr int kRouteFailed = 0;
constexpr int kRouteConfigFailed = 4;
constexpr int kRouteNoAddress = 5;

} // namespace

template <typename F> auto VXInstallingView::Guarded(F f)
{
    std::weak_ptr<bool> alive = m_alive;
    const unsigned sequence = m_sequence;
    return [this, alive, sequence, f](auto&&... args) {
        if (alive.expired() || sequence != m_sequence)
            return; // the screen is gone, or a newer appearance runs its own sequence
        f(std::forward<decltype(args)>(args)...);
    };
}

VXInstallingView::VXInstallingView(VXManager* manager, MainQueue* queue, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::InstallingView>()), m_manager(manager),
      m_queue(queue)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXInstallingView"));
    title = m_ui->title;
    progressView = m_ui->progressView;
}

VXInstallingView::~VXInstallingView() = default;

void VXInstallingView::viewDidApear()
{
    // Every appearance starts a new sequence; results of an older one are
    // dropped by Guarded.
    ++m_sequence;
    StopProgressTimer();
    progressView->setProgress(0);
    if (!printer || !printer->usbObj || !wifi) {
        VXLogError(QStringLiteral("installing without a printer or a network"));
        showErrorView(3);
        return;
    }
    VXUSB& usb = *printer->usbObj;
    m_manager->vx_wakeUpPrinter(
        usb.URI(), usb.locationID, Guarded([this](bool ok, const std::string& msg) {
            VXLogInfo(QStringLiteral("wakeup result:%1 msg:%2")
                          .arg(ok ? QString::fromUtf8("✅") : QString::fromUtf8("❌"), Q(msg)));
            // A refused URI answers at once, on this call's stack: go on in
            // a later turn either way.
            m_queue->Post(Guarded([this] { ff_config(); }));
        }));
}

void VXInstallingView::ff_config()
{
    m_manager->setCloseEnable(2);
    if (printer->wifiCode == 1) {
        VXLogInfo(QStringLiteral("Support Wi-Fi Config"));
        confingWiFiStart();
        return;
    }
    if (printer->wifiCode == -1) {
        VXLogInfo(QString::fromUtf8("检查是否可以配网！！！！！"));
        m_manager->checkWiFiCapabilityFromPrinter(
            printer->usbObj->URI(), printer->usbObj->locationID,
            Guarded([this](std::int64_t code, std::uint16_t status) {
                if (code != 0) {
                    showErrorView(3);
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
                    showErrorView(1);
                    break;
                case kNoWifiModule:
                    showErrorView(0);
                    break;
                case kCapabilityOther:
                default:
                    showErrorView(3);
                }
            }));
        return;
    }
    // No product-configuration entry gave this model a way (wifiCode 0 or an
    // unknown value): say so instead of waiting for ever with closing blocked.
    VXLogError(QStringLiteral("no Wi-Fi configuration way for %1 (supportWifi %2)")
                   .arg(Q(printer->printerType()))
                   .arg(printer->wifiCode));
    showErrorView(3);
}

void VXInstallingView::confingWiFiStart()
{
    vx_sendConfigWIFIACL();
    StartProgressTimer();
}

void VXInstallingView::vx_sendConfigWIFIACL()
{
    m_manager->wifiConfigForPrinter(
        printer->usbObj->URI(), printer->usbObj->locationID, wifi->ssid, wifi->password,
        Guarded([this](std::int64_t code, std::uint16_t status) {
            VXLogInfo(QStringLiteral("FF80->errorCode:%1, respCode:%2").arg(code).arg(status));
            if (code == kSettingsAccepted) {
                getNetConfigWithTime(0);
            } else if (code == kSettingsPasswordTooLong) {
                configFailedView->setReason(
                    Tr("密码过长：打印机最多接受31个字节（UTF-8）的密码。"));
                closeTimer(kRouteConfigFailed);
            } else if (code == kSettingsRefused) {
                configFailedView->setReason(QString());
                closeTimer(kRouteConfigFailed);
            } else {
                closeTimer(kRouteFailed);
            }
        }));
}

void VXInstallingView::getNetConfigWithTime(std::int64_t n)
{
    VXLogInfo(QString::fromUtf8("🏷：%1").arg(n));
    if (n >= kMaxAddressQueries) {
        VXLogError(QStringLiteral("Too many times"));
        closeTimer(kRouteNoAddress);
        return;
    }
    m_manager->getIPAddressFromPrinter(
        printer->usbObj->URI(), printer->usbObj->locationID,
        Guarded([this, n](std::int64_t code, const std::string& text) {
            switch (code) {
            case kAddressFound:
                VXLogInfo(QStringLiteral("VXACL_Success:%1").arg(Q(text)));
                ff_gotoNextWith(text);
                break;
            case kAddressNoValid:
                VXLogError(QStringLiteral("VXACL_Response_dataError:%1").arg(Q(text)));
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

void VXInstallingView::ff_getNetConfigWithTime(std::int64_t n, quint64 tag)
{
    m_queue->After(
        kRetryPauseMs, Guarded([this, n, tag] {
            VXLogInfo(QString::fromUtf8("Retry time 👉🏻 %1, Tag 👉🏻 %2").arg(n).arg(tag));
            getNetConfigWithTime(n + 1);
        }));
}

void VXInstallingView::ff_gotoNextWith(const std::string& ip)
{
    printer->ip = ip;
    VXLogInfo(QStringLiteral("ipInfo ipString :%1").arg(Q(ip)));
    gotoNext();
}

void VXInstallingView::gotoNext()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    m_manager->setCloseEnable(1);
    progressView->setProgress(100);
    StopProgressTimer();
    completeView->setAddress(QString::fromStdString(printer->ip));
    pushView(completeView);
}

void VXInstallingView::closeTimer(int route)
{
    VXLogInfo(QString::fromUtf8("🏷 result：%1").arg(route));
    progressView->setProgress(100);
    StopProgressTimer();
    m_manager->setCloseEnable(0);
    m_queue->Post(Guarded([this, route] {
        if (route == kRouteConfigFailed) {
            pushView(configFailedView);
        } else {
            failedView->showInterfaceError = false;
            pushView(failedView);
        }
    }));
}

void VXInstallingView::showErrorView(quint64 error)
{
    VXLogInfo(QString::fromUtf8("🏷 error:%1").arg(error));
    m_manager->setCloseEnable(1);
    progressView->setProgress(0);
    failedView->showWiFiCapabilityError = true;
    failedView->wifiCapabilityError = error;
    pushView(failedView);
}

void VXInstallingView::showInterfaceOff()
{
    m_manager->setCloseEnable(1);
    progressView->setProgress(0);
    failedView->showInterfaceError = true;
    failedView->showWiFiCapabilityError = false;
    pushView(failedView);
}

void VXInstallingView::StartProgressTimer()
{
    StopProgressTimer();
    m_timerRunning = true;
    m_counter = progressView->progress();
    Tick(m_timerGen); // fired at once
}

void VXInstallingView::StopProgressTimer()
{
    ++m_timerGen;
    m_timerRunning = false;
}

void VXInstallingView::Tick(unsigned generation)
{
    if (generation != m_timerGen)
        return;
    if (m_counter <= 100) {
        progressView->setProgress(m_counter);
        ++m_counter;
    }
    std::weak_ptr<bool> alive = m_alive;
    m_queue->After(kProgressTickMs, [this, alive, generation] {
        if (!alive.expired())
            Tick(generation);
    });
}

} // namespace vx::wifisetup
