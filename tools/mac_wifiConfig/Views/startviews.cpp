/*
 * Leads the user from the choice of USB or WPS to the screens that carry it out. Two base screens,
 * one with two tiles and one with a text, do the layout and the Back button; the screens built on
 * them supply the wording and decide what Next pushes. On the USB way the start screen also runs
 * the printer search and hands the first printer found to the next screen. The screens to push are
 * pointers read at the click and not set here, so they have to be wired before the user can press
 * Next.
 */
#include "tools/mac_wifiConfig/Views/startviews.h"

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/uitext.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/networkviews.h"
#include "ui_choiceview.h"
#include "ui_instructionview.h"

namespace vx::wifisetup {

using foundation::VXHoverView;

VXGuideView::VXGuideView(const char* headKey, const char* textKey, const char* tile1Key,
                         const char* tile2Key, bool withBack, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::ChoiceView>())
{
    m_ui->setupUi(this);
    title = m_ui->title;
    tile1 = m_ui->tile1;
    tile2 = m_ui->tile2;
    previous = m_ui->previous;
    nextButton = m_ui->nextButton;
    title->setText(Tr(headKey));
    // A null textKey means no line of explanation: the label is emptied and hidden, as on both WPS
    // choice screens.
    m_ui->text->setText(textKey ? Tr(textKey) : QString());
    m_ui->text->setVisible(textKey != nullptr);
    tile1->setText(Tr(tile1Key));
    tile2->setText(Tr(tile2Key));
    for (VXHoverView* t : {tile1, tile2}) {
        t->awakeFromNib();
        // The tiles report to this object, so a choice ends in the selectDone of the screen built
        // on this base, which calls Choose.
        t->setDelegate(this);
    }
    StyleOutlinedRed(previous);
    previous->setVisible(withBack);
    connect(previous, &QPushButton::clicked, this, [this] { backPreviousView(); });
    nextButton->awakeFromNib();
    setDefaultButton(nextButton);
    setFirstFocus(tile1);
}

VXGuideView::~VXGuideView() = default;

// Keeps at most one tile selected: passing tile2 clears tile1 and sets tile2. A pointer to neither
// tile clears both.
void VXGuideView::Choose(VXHoverView* chosen)
{
    tile1->setIsSelect(chosen == tile1);
    tile2->setIsSelect(chosen == tile2);
}

VXInstructionView::VXInstructionView(const char* headKey, const char* textKey, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::InstructionView>())
{
    m_ui->setupUi(this);
    title = m_ui->title;
    text = m_ui->text;
    previous = m_ui->previous;
    nextButton = m_ui->nextButton;
    title->setText(Tr(headKey));
    text->setText(Tr(textKey));
    StyleOutlinedRed(previous);
    connect(previous, &QPushButton::clicked, this, [this] { backPreviousView(); });
    nextButton->awakeFromNib();
    setDefaultButton(nextButton);
}

VXInstructionView::~VXInstructionView() = default;

// ---- no printer ----------------------------------------------------------------

VXUnconnectView::VXUnconnectView(QWidget* parent)
    : VXInstructionView("未发现打印机", "请用USB线连接打印机并打开打印机电源，然后返回上一步重试。",
                        parent)
{
    setObjectName(QStringLiteral("VXUnconnectView"));
    // The only action leads back: a filled red Back, the screen's default.
    nextButton->hide();
    // The base constructor has already tied this button to backPreviousView. Left in place, that
    // connection and the one made below would go back twice for one click.
    disconnect(previous, nullptr, this, nullptr);
    StyleFilledRed(previous);
    connect(previous, &QPushButton::clicked, this, [this] { back(); });
    setDefaultButton(previous);
}

void VXUnconnectView::back() { backPreviousView(); }

// ---- start -----------------------------------------------------------------------

VXStartView::VXStartView(const WizardEnv* env, QWidget* parent)
    : VXGuideView("欢迎使用Wi-Fi配置工具", "请选择为打印机配置无线网络的方式。",
                  "通过USB连接配置（推荐）", "通过WPS配置", false, parent),
      m_env(env)
{
    setObjectName(QStringLiteral("VXStartView"));
    // USB is chosen from the start, so Next works without a click on a tile.
    selectUSB->setIsSelect(true);
    selectWPS->setIsSelect(false);
    connect(nextButton, &QPushButton::clicked, this, [this] { next(); });
}

// Tied to the screen's appearing rather than to the constructor, because next() stops the search
// and a return to this screen needs it running again.
void VXStartView::viewDidApear() { ff_discoverPrinter(); }

void VXStartView::ff_discoverPrinter() { m_env->manager->vx_startDiscoverPrinter(); }

void VXStartView::selectDone(VXHoverView* tile)
{
    Choose(tile == selectUSB ? selectUSB : selectWPS);
    VXLogInfo(QStringLiteral("Selected %1")
                  .arg(tile == selectUSB ? QStringLiteral("USB") : QStringLiteral("WPS")));
}

void VXStartView::next()
{
    VXLogInfo(QStringLiteral("next step"));
    // Comes before the branches, so the search is stopped on the WPS way as well as on the USB
    // way.
    m_env->manager->vx_stopDiscoverPrinter();
    if (selectWPS->isSelect()) {
        pushView(wpsLinkView);
        return;
    }
    if (!selectUSB->isSelect()) {
        VXLogError(QStringLiteral("_selectUSB.isSelect = NO"));
        return;
    }
    const auto printers = m_env->manager->printerList(); // read once, at the click
    if (printers.empty()) {
        pushView(unconnectView);
        return;
    }
    // With several printers in the list the first one is used. The shared pointer keeps it alive
    // even if the list changes later.
    const std::shared_ptr<VXPrinter> printer = printers.front();
    m_env->app->checkPcNetState();
    if (m_env->app->powerOnWifi) {
        // The printer is set before the push, so the screen already has it when it appears; the
        // Wi-Fi list is asked for only after the push.
        wifiListView->printer = printer;
        pushView(wifiListView);
        wifiListView->ff_discoverPrinterAndUpdataWIFIList();
    } else {
        manualAdd->printer = printer;
        pushView(manualAdd);
    }
}

// ---- WPS way ---------------------------------------------------------------------

VXSetWPSMethodView::VXSetWPSMethodView(QWidget* parent)
    : VXGuideView("选择启动WPS的方式", nullptr, "使用打印机的Wi-Fi按键启动WPS",
                  "在打印机菜单中启动WPS", true, parent)
{
    setObjectName(QStringLiteral("VXSetWPSMethodView"));
    selectWPSMethod->setIsSelect(true);
    connect(nextButton, &QPushButton::clicked, this, [this] { nextAction(); });
}

void VXSetWPSMethodView::selectDone(VXHoverView* tile)
{
    Choose(tile == selectWPSMethod ? selectWPSMethod : selectPrinterMethod);
    VXLogInfo(QStringLiteral("Selected %1")
                  .arg(tile == selectWPSMethod ? QStringLiteral("WiFi Btn")
                                               : QStringLiteral("Printer Menu")));
}

void VXSetWPSMethodView::nextAction()
{
    VXLogInfo(QStringLiteral("next step"));
    // With neither tile chosen nothing is pushed, but the constructor's choice and Choose see to
    // it that clicks leave one selected.
    if (selectWPSMethod->isSelect())
        pushView(setMethodWPSView);
    else if (selectPrinterMethod->isSelect())
        pushView(selectPbcMethodView);
}

VXSelectPBCModelView::VXSelectPBCModelView(QWidget* parent)
    : VXGuideView("选择打印机上使用的WPS方式", nullptr, "按键配置（PBC）", "PIN码配置", true,
                  parent)
{
    setObjectName(QStringLiteral("VXSelectPBCModelView"));
    selectWPS->setIsSelect(true);
    connect(nextButton, &QPushButton::clicked, this, [this] { nextView(); });
}

void VXSelectPBCModelView::selectDone(VXHoverView* tile)
{
    Choose(tile == selectPIN ? selectPIN : selectWPS);
    VXLogInfo(QStringLiteral("Selected %1")
                  .arg(tile == selectPIN ? QStringLiteral("PIN") : QStringLiteral("PBC")));
}

void VXSelectPBCModelView::nextView()
{
    VXLogInfo(QStringLiteral("next step"));
    // Only PIN is tested for and everything else counts as push-button, so Next leads on even with
    // no tile chosen, unlike in nextAction above.
    if (selectPIN->isSelect())
        pushView(nextViewScreen);
    else
        pushView(wpsPBCConfigView);
}

VXUseWPSSetWifiView::VXUseWPSSetWifiView(QWidget* parent)
    : VXInstructionView(
          "使用Wi-Fi按键配置",
          "1. 按住打印机的Wi-Fi按键约3秒，直到Wi-Fi指示灯闪烁。\n2. "
          "在2分钟内按下无线路由器的WPS按键。\n3. 打印机连接成功后，Wi-Fi指示灯常亮。",
          parent)
{
    setObjectName(QStringLiteral("VXUseWPSSetWifiView"));
    // The tool does not contact the printer here: Next goes straight to the screen where the user
    // reports the outcome.
    connect(nextButton, &QPushButton::clicked, this, [this] { pushView(setWifiWpsResultView); });
}

VXPrinterScreenWPSPBCView::VXPrinterScreenWPSPBCView(QWidget* parent)
    : VXInstructionView("在打印机屏幕上启动按键配置",
                        "1. 在打印机菜单中选择“网络设置”->“WPS”->“按键配置”。\n2. "
                        "在2分钟内按下无线路由器的WPS按键。\n3. 等待打印机屏幕显示连接结果。",
                        parent)
{
    setObjectName(QStringLiteral("VXPrinterScreenWPSPBCView"));
    connect(nextButton, &QPushButton::clicked, this,
            [this] { pushView(printerSetStateResultView); });
}

VXSetPINConfigView::VXSetPINConfigView(QWidget* parent)
    : VXInstructionView("使用PIN码配置",
                        "1. 在打印机菜单中选择“网络设置”->“WPS”->“PIN码配置”，打印机屏幕显示PIN"
                        "码。\n2. 在无线路由器的管理页面中输入该PIN码。\n3. "
                        "等待打印机屏幕显示连接结果。",
                        parent)
{
    setObjectName(QStringLiteral("VXSetPINConfigView"));
    // This screen has its own result pointer, apart from the printerSetStateResultView of the
    // push-button screen, so wiring one does not set the other.
    connect(nextButton, &QPushButton::clicked, this, [this] { pushView(wpsStateView); });
}

} // namespace vx::wifisetup
