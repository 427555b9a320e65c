/*
 * Shows the installing sequence and routes its result. Each appearance resets the screen and
 * starts the view-model with the printer and network set beforehand; the model then reports
 * through signals: progress goes to the bar, a message key is translated and kept, and the final
 * outcome picks the result screen to push. The result screens must be set before the sequence
 * ends, because the routing uses their pointers directly.
 */
#include "tools/mac_wifiConfig/Views/installingview.h"

#include "tools/foundation/Common/uitext.h"
#include "ui_installingview.h"

namespace vx::wifisetup {

using Outcome = VXInstallingViewModel::Outcome;

VXInstallingView::VXInstallingView(VXManager* manager, foundation::VXTimerSource* timers,
                                   QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::InstallingView>()),
      m_model(new VXInstallingViewModel(manager, timers, this))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXInstallingView"));
    title = m_ui->title;
    progressView = m_ui->progressView;
    connect(m_model, &VXInstallingViewModel::progressChanged, this,
            [this](int progress) { progressView->setProgress(quint64(progress)); });
    // The text is only stored here; it reaches the user if the sequence ends with ConfigRefused,
    // so the model has to send it before finished.
    connect(m_model, &VXInstallingViewModel::userMessage, this,
            [this](int, const QString& key) { m_reason = VxTr(key.toUtf8().constData()); });
    connect(m_model, &VXInstallingViewModel::finished, this, [this](Outcome o) { Show(o); });
}

VXInstallingView::~VXInstallingView() = default;

void VXInstallingView::viewDidApear()
{
    // Every appearance starts a new sequence.
    m_reason.clear();
    progressView->setProgress(0);
    m_model->start(printer, wifi);
}

void VXInstallingView::Show(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Success:
        // Without a printer record the success screen gets an empty address.
        completeView->setAddress(printer ? QString::fromStdString(printer->ip) : QString());
        pushView(completeView);
        return;
    case Outcome::ConfigRefused:
        configFailedView->setReason(m_reason);
        pushView(configFailedView);
        return;
    case Outcome::SettingsFailed:
    case Outcome::NoAddress:
        failedView->showInterfaceError = false;
        pushView(failedView);
        return;
    case Outcome::InterfaceOff:
        failedView->showInterfaceError = true;
        failedView->showWiFiCapabilityError = false;
        pushView(failedView);
        return;
    case Outcome::NoWifiModule:
    case Outcome::WifiFault:
    case Outcome::CapabilityFailed:
        failedView->showWiFiCapabilityError = true;
        failedView->wifiCapabilityError = VXInstallingViewModel::CapabilityError(outcome);
        pushView(failedView);
        return;
    case Outcome::None:
        return;
    }
}

} // namespace vx::wifisetup
