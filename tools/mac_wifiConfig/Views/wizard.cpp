/*
 * Builds the screens as children of one window, then links each to those it can lead to, and hides
 * all but the start screen. The screens and the window keep pointers into env, so env must outlive
 * the wizard.
 */
#include "tools/mac_wifiConfig/Views/wizard.h"

namespace vx::wifisetup {

WifiWizard::WifiWizard(const WizardEnv* env)
{
    window = std::make_unique<WifiWindow>(env->manager, &env->actions);
    QWidget* w = window.get();
    start = new VXStartView(env, w);
    unconnect = new VXUnconnectView(w);
    wifiList = new VXWiFiListView(env, w);
    manual = new VXNetworkWithManualAddition(env, w);
    installing = new VXInstallingView(env->manager, env->timers, w);
    complete = new VXCompleteView(&env->actions, w);
    failed = new VXFailedView(&env->actions, w);
    configFailed = new VXConfigFailedView(env->manager, w);
    wpsMethod = new VXSetWPSMethodView(w);
    wpsButton = new VXUseWPSSetWifiView(w);
    wpsSelect = new VXSelectPBCModelView(w);
    wpsPbc = new VXPrinterScreenWPSPBCView(w);
    wpsPin = new VXSetPINConfigView(w);
    wpsLinkState = new VXWpsLinkStateView(&env->actions, w);
    wpsStateInfo = new VXConfigStateInfoView(&env->actions, w);

    start->wifiListView = wifiList;
    start->unconnectView = unconnect;
    start->wpsLinkView = wpsMethod;
    start->manualAdd = manual;
    wifiList->installingView = installing;
    manual->installingView = installing;
    installing->completeView = complete;
    installing->failedView = failed;
    installing->configFailedView = configFailed;
    wpsMethod->setMethodWPSView = wpsButton;
    wpsMethod->selectPbcMethodView = wpsSelect;
    wpsSelect->wpsPBCConfigView = wpsPbc;
    wpsSelect->nextViewScreen = wpsPin;
    wpsButton->setWifiWpsResultView = wpsStateInfo;
    // Both the button way and the PIN way end in this one screen, so where it leads back to
    // depends on the screen it was opened from.
    wpsPbc->printerSetStateResultView = wpsLinkState;
    wpsPin->wpsStateView = wpsLinkState;
    // Qt shows child widgets together with their parent unless they were hidden explicitly, so
    // without this loop these screens would all appear with the window. start is left out because
    // Start makes it the content.
    for (foundation::VXView* v : std::initializer_list<foundation::VXView*>{
             unconnect, wifiList, manual, installing, complete, failed, configFailed, wpsMethod,
             wpsButton, wpsSelect, wpsPbc, wpsPin, wpsLinkState, wpsStateInfo})
        v->hide();
}

void WifiWizard::Start()
{
    window->setContentView(start);
    window->applicationDidFinishLaunching();
}

} // namespace vx::wifisetup
