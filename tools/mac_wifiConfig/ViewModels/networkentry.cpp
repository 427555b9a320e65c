/*
 * Holds the text of the two network screens and decides what Next may do with it. Each edit is cut
 * or tested, stored, and handed back as the text the field must show, with changed() telling the
 * screen to refresh. Password edits need focusTaken() first, since a refused edit falls back to
 * m_lastPwd. busyText() guards the information page, which then goes out through the manager in
 * two asynchronous steps.
 */
#include "tools/mac_wifiConfig/ViewModels/networkentry.h"

#include <QPointer>

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

namespace vx::wifisetup {

NetworkEntryModel::NetworkEntryModel(Screen screen, Env env, QObject* parent)
    : QObject(parent), m_screen(screen), m_env(std::move(env))
{
}

QString NetworkEntryModel::editSsid(const QString& text)
{
    m_ssid = VXWiFiListViewModel::subString(text, kMaxSsidUnits);
    if (m_screen == Screen::List)
        VXLogInfo(QStringLiteral("ssid:%1").arg(m_ssid));
    emit changed();
    return m_ssid;
}

QString NetworkEntryModel::editPassword(const QString& text)
{
    const QString cut = VXWiFiListViewModel::subString(text, kMaxPasswordUnits);
    // An accepted edit becomes the new fallback: with "abc" stored, pasting "abc" plus a tab is
    // refused and "abc" comes back.
    if (VXWiFiListViewModel::isVailePassword(cut)) {
        m_password = cut;
        m_lastPwd = cut;
    } else {
        m_password = m_lastPwd; // the whole edit is refused
    }
    emit changed();
    return m_password;
}

void NetworkEntryModel::endEditing()
{
    m_ssid = VXWiFiListViewModel::subString(m_ssid, kMaxSsidUnits);
    m_password = VXWiFiListViewModel::subString(m_password, kMaxPasswordUnits);
    emit changed();
}

void NetworkEntryModel::setFields(const QString& ssid, const QString& password)
{
    // m_lastPwd stays as it was, so a refusal returns to this password only after focusTaken() has
    // copied it.
    m_ssid = ssid;
    m_password = password;
    emit changed();
}

void NetworkEntryModel::clear()
{
    m_ssid.clear();
    m_password.clear();
    m_lastPwd.clear();
    emit changed();
}

bool NetworkEntryModel::nextEnabled() const
{
    // The 32-unit cut does not bound the bytes: 11 Chinese characters are 11 units but 33 bytes in
    // UTF-8, so Next stays off.
    if (m_screen == Screen::Manual)
        return !m_ssid.trimmed().isEmpty() && m_ssid.toUtf8().size() <= kMaxSsidBytes;
    const quint64 mode = m_env.securityOf ? m_env.securityOf(m_ssid) : 0;
    return VXWiFiListViewModel::CanGoNext(m_ssid, m_password, mode);
}

QString NetworkEntryModel::busyText(const std::string& printerModel) const
{
    const bool list = m_screen == Screen::List;
    if (list)
        VXLogInfo(QString::fromUtf8("查看本地是否有打印作业,打印机名称%1")
                      .arg(QString::fromStdString(printerModel)));
    // The manual screen's model key also loses its hyphens.
    const auto destinations = m_env.destinations ? m_env.destinations() : CupsDestinations();
    bool busy = IsWorkingWithPrintType(printerModel, !list, destinations);
    // The scan locks are looked at only on the list screen, and only when no print queue has
    // already answered busy.
    if (!busy && list)
        busy = !IsScanAvaiable(m_env.productConfigPath);
    if (!busy)
        return {};
    return list ? QString::fromUtf8("打印端口被占用，无法配置打印机")
                : QString::fromUtf8("打印端口被占用，无法打印无线网络信息页。");
}

void NetworkEntryModel::printInformationPage(const std::shared_ptr<VXPrinter>& printer)
{
    VXLogInfo(QStringLiteral("print WiFi list"));
    if (!printer || !printer->usbObj || !m_env.manager)
        return;
    const QString busy = busyText(printer->printerType());
    if (!busy.isEmpty()) {
        emit userMessage(foundation::kLogWarning, busy);
        VXLogWarn(QStringLiteral("printer is busy now"));
        return;
    }
    const std::string uri = printer->usbObj->URI();
    const std::uint32_t location = printer->usbObj->locationID;
    const std::string model = printer->printerType();
    VXManager* manager = m_env.manager;
    // The callbacks may run after this model is destroyed; the guarded pointer lets them notice
    // that, and the printer's values above are captured by copy.
    QPointer<NetworkEntryModel> self(this);
    // A refused URI answers the wake-up at once, on this call's stack: the
    // page goes out in a later turn either way.
    manager->vx_wakeUpPrinter(uri, location, [=](bool, const std::string&) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [=] {
                // The manager is captured as a bare pointer, so it must still exist when this
                // queued step runs.
                manager->printingWiFiInfoFromPrinter(
                    uri, location, model, [self](std::int64_t, std::uint16_t) {
                        if (self)
                            emit self->userMessage(
                                foundation::kLogInfo,
                                QString::fromUtf8("已将无线网络信息页发送给打印机"));
                    });
            },
            Qt::QueuedConnection);
    });
}

std::shared_ptr<VXWiFi> NetworkEntryModel::networkToSend() const
{
    auto wifi = std::make_shared<VXWiFi>();
    wifi->ssid = m_ssid.toStdString();
    wifi->password = VXWiFiListViewModel::subString(m_password, kMaxPasswordUnits).toStdString();
    wifi->security = 0;
    return wifi;
}

} // namespace vx::wifisetup
