// The whole wizard in its window: every screen made once and wired to the
// screens it leads to, the start screen shown first.
#pragma once

#include <memory>

#include "tools/mac_wifiConfig/Views/installingview.h"
#include "tools/mac_wifiConfig/Views/networkviews.h"
#include "tools/mac_wifiConfig/Views/startviews.h"
#include "tools/mac_wifiConfig/Views/wifiwindow.h"

namespace vx::wifisetup {

class WifiWizard
{
public:
    explicit WifiWizard(const WizardEnv* env);
    // Shows the window with the start screen (which starts the USB search)
    // and sets the close guard to 0.
    void Start();

    std::unique_ptr<WifiWindow> window;
    VXStartView* start;
    VXUnconnectView* unconnect;
    VXWiFiListView* wifiList;
    VXNetworkWithManualAddition* manual;
    VXInstallingView* installing;
    VXCompleteView* complete;
    VXFailedView* failed;
    VXConfigFailedView* configFailed;
    VXSetWPSMethodView* wpsMethod;
    VXUseWPSSetWifiView* wpsButton;
    VXSelectPBCModelView* wpsSelect;
    VXPrinterScreenWPSPBCView* wpsPbc;
    VXSetPINConfigView* wpsPin;
    VXWpsLinkStateView* wpsLinkState;
    VXConfigStateInfoView* wpsStateInfo;
};

} // namespace vx::wifisetup
