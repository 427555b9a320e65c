// The wizard's first screen (USB or WPS), the no-printer screen, and the
// five screens of the WPS way, which only guide the user: nothing is sent
// to the printer on that way. The screens with two tiles share one form
// (choiceview.ui), those with an instruction text another
// (instructionview.ui); each screen sets its own texts.
#pragma once

#include <QLabel>

#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_wifiConfig/Views/wizardenv.h"

namespace Ui {
class ChoiceView;
class InstructionView;
} // namespace Ui

namespace vx::wifisetup {

class VXWiFiListView;
class VXNetworkWithManualAddition;
class VXWpsLinkStateView;
class VXConfigStateInfoView;

// A screen with a headline, an instruction text, a pair of tiles, Back and
// Next. textKey may be null; withBack false hides Back.
class VXGuideView : public foundation::VXView, public foundation::VXHoverViewDelegate
{
    Q_OBJECT
public:
    VXGuideView(const char* headKey, const char* textKey, const char* tile1Key,
                const char* tile2Key, bool withBack, QWidget* parent);
    ~VXGuideView() override;
    void selectDone(foundation::VXHoverView*) override {}
    foundation::VXHoverView* tile1;
    foundation::VXHoverView* tile2;
    foundation::VXButton* previous;
    foundation::VXDefaultStyleBtn* nextButton;
    QLabel* title;

protected:
    // Selects one tile of the pair and deselects the other.
    void Choose(foundation::VXHoverView* chosen);

private:
    std::unique_ptr<Ui::ChoiceView> m_ui;
};

// A screen with a headline, an instruction text, Back and Next.
class VXInstructionView : public foundation::VXView
{
    Q_OBJECT
public:
    VXInstructionView(const char* headKey, const char* textKey, QWidget* parent);
    ~VXInstructionView() override;
    foundation::VXButton* previous;
    foundation::VXDefaultStyleBtn* nextButton;
    QLabel* title;
    QLabel* text;

private:
    std::unique_ptr<Ui::InstructionView> m_ui;
};

class VXUnconnectView : public VXInstructionView
{
    Q_OBJECT
public:
    explicit VXUnconnectView(QWidget* parent = nullptr);
    void back();
};

class VXSetWPSMethodView;

class VXStartView : public VXGuideView
{
    Q_OBJECT
public:
    VXStartView(const WizardEnv* env, QWidget* parent = nullptr);
    void viewDidApear() override;
    void ff_discoverPrinter();
    void selectDone(foundation::VXHoverView* tile) override;
    void next();

    foundation::VXHoverView*& selectUSB = tile1;
    foundation::VXHoverView*& selectWPS = tile2;
    VXWiFiListView* wifiListView = nullptr;
    VXUnconnectView* unconnectView = nullptr;
    VXSetWPSMethodView* wpsLinkView = nullptr;
    VXNetworkWithManualAddition* manualAdd = nullptr;

private:
    const WizardEnv* m_env;
};

class VXUseWPSSetWifiView;
class VXSelectPBCModelView;
class VXPrinterScreenWPSPBCView;
class VXSetPINConfigView;

class VXSetWPSMethodView : public VXGuideView
{
    Q_OBJECT
public:
    explicit VXSetWPSMethodView(QWidget* parent = nullptr);
    void selectDone(foundation::VXHoverView* tile) override;
    void nextAction();
    foundation::VXHoverView*& selectWPSMethod = tile1;
    foundation::VXHoverView*& selectPrinterMethod = tile2;
    VXUseWPSSetWifiView* setMethodWPSView = nullptr;
    VXSelectPBCModelView* selectPbcMethodView = nullptr;
};

class VXSelectPBCModelView : public VXGuideView
{
    Q_OBJECT
public:
    explicit VXSelectPBCModelView(QWidget* parent = nullptr);
    void selectDone(foundation::VXHoverView* tile) override;
    void nextView();
    foundation::VXHoverView*& selectWPS = tile1;
    foundation::VXHoverView*& selectPIN = tile2;
    VXPrinterScreenWPSPBCView* wpsPBCConfigView = nullptr;
    VXSetPINConfigView* nextViewScreen = nullptr; // the "nextView" outlet
};

class VXUseWPSSetWifiView : public VXInstructionView
{
    Q_OBJECT
public:
    explicit VXUseWPSSetWifiView(QWidget* parent = nullptr);
    VXConfigStateInfoView* setWifiWpsResultView = nullptr;
};

class VXPrinterScreenWPSPBCView : public VXInstructionView
{
    Q_OBJECT
public:
    explicit VXPrinterScreenWPSPBCView(QWidget* parent = nullptr);
    VXWpsLinkStateView* printerSetStateResultView = nullptr;
};

class VXSetPINConfigView : public VXInstructionView
{
    Q_OBJECT
public:
    explicit VXSetPINConfigView(QWidget* parent = nullptr);
    VXWpsLinkStateView* wpsStateView = nullptr;
};

} // namespace vx::wifisetup
