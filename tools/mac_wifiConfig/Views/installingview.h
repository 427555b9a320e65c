// VXInstallingView: the screen of the installing sequence. Its appearance
// starts the sequence of its view-model (VXInstallingViewModel) for the
// printer and network the network screens handed over; it shows the
// model's progress and, when the model has finished, pushes the success
// screen or the failure screen the outcome names.
#pragma once

#include <QLabel>

#include <memory>

#include "tools/foundation/BaseClass/vxtimer.h"
#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_wifiConfig/Manager/devicerecords.h"
#include "tools/mac_wifiConfig/ViewModels/installingmodel.h"
#include "tools/mac_wifiConfig/Views/resultviews.h"

namespace Ui {
class InstallingView;
}

namespace vx::wifisetup {

class VXManager;

class VXInstallingView : public foundation::VXView
{
    Q_OBJECT
public:
    // timers: the sequence's pauses (the system's when null).
    VXInstallingView(VXManager* manager, foundation::VXTimerSource* timers,
                     QWidget* parent = nullptr);
    ~VXInstallingView() override;

    // Set by the network screens before they push this one.
    std::shared_ptr<VXPrinter> printer;
    std::shared_ptr<VXWiFi> wifi;

    foundation::VXProgressView* progressView;
    QLabel* title;
    VXCompleteView* completeView = nullptr;
    VXFailedView* failedView = nullptr;
    VXConfigFailedView* configFailedView = nullptr;

    void viewDidApear() override;
    VXInstallingViewModel& viewModel() { return *m_model; }

private:
    void Show(VXInstallingViewModel::Outcome outcome);

    std::unique_ptr<Ui::InstallingView> m_ui;
    VXInstallingViewModel* m_model;
    QString m_reason; // why the settings were not taken, this sequence
};

} // namespace vx::wifisetup
