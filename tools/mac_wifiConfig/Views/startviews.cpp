#include "tools/mac_wifiConfig/Views/startviews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/networkviews.h"

namespace vx::wifisetup {

using foundation::VXHoverView;

VXGuideView::VXGuideView(const char* headKey, const char* textKey, const char* tile1Key,
                         const char* tile2Key, bool withBack, QWidget* parent)
    : VXView(parent)
{
    auto* head = new QLabel(Tr(headKey), this);
    head->setWordWrap(true);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 3);
    head->setFont(f);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 32, 40, 24);
    l->addWidget(head);
    if (textKey) {
        auto* text = new QLabel(Tr(textKey), this);
        text->setWordWrap(true);
        l->addSpacing(12);
        l->addWidget(text);
    }
    l->addStretch(1);
    if (tile1Key) {
        tile1 = new VXHoverView(this);
        tile1->setText(Tr(tile1Key));
        tile2 = new VXHoverView(this);
        tile2->setText(Tr(tile2Key));
        for (VXHoverView* t : {tile1, tile2}) {
            t->setMinimumSize(300, 56);
            t->awakeFromNib();
            t->setDelegate(this);
            l->addWidget(t);
        }
        l->addStretch(1);
    }
    auto* row = new QHBoxLayout;
    if (withBack) {
        previous = new foundation::VXButton(Tr("上一步"), this);
        previous->setMinimumSize(120, 32);
        StyleOutlinedRed(previous);
        row->addWidget(previous);
        connect(previous, &QPushButton::clicked, this, [this] { backPreviousView(); });
    }
    row->addStretch(1);
    nextButton = new foundation::VXDefaultStyleBtn(Tr("下一步"), this);
    nextButton->setMinimumSize(120, 32);
    nextButton->awakeFromNib();
    row->addWidget(nextButton);
    l->addLayout(row);
}

void VXGuideView::Choose(VXHoverView* chosen)
{
    tile1->setIsSelect(chosen == tile1);
    tile2->setIsSelect(chosen == tile2);
}

// ---- no printer ----------------------------------------------------------------

VXUnconnectView::VXUnconnectView(QWidget* parent)
    : VXGuideView("未发现打印机", "请用USB线连接打印机并打开打印机电源，然后返回上一步重试。",
                  nullptr, nullptr, false, parent)
{
    setObjectName(QStringLiteral("VXUnconnectView"));
    // The only action leads back: the Next place holds a filled red Back.
    nextButton->hide();
    previous = new foundation::VXButton(Tr("上一步"), this);
    previous->setMinimumSize(120, 32);
    StyleFilledRed(previous);
    layout()->addWidget(previous);
    layout()->setAlignment(previous, Qt::AlignRight);
    connect(previous, &QPushButton::clicked, this, [this] { back(); });
}

void VXUnconnectView::back() { backPreviousView(); }

// ---- start -----------------------------------------------------------------------

VXStartView::VXStartView(const WizardEnv* env, QWidget* parent)
    : VXGuideView("欢迎使用Wi-Fi配置工具", "请选择为打印机配置无线网络的方式。",
                  "通过USB连接配置（推荐）", "通过WPS配置", false, parent),
      m_env(env)
{
    setObjectName(QStringLiteral("VXStartView"));
    selectUSB->setIsSelect(true);
    selectWPS->setIsSelect(false);
    connect(nextButton, &QPushButton::clicked, this, [this] { next(); });
}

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
    const std::shared_ptr<VXPrinter> printer = printers.front();
    m_env->app->checkPcNetState();
    if (m_env->app->powerOnWifi) {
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
    if (selectPIN->isSelect())
        pushView(nextViewScreen);
    else
        pushView(wpsPBCConfigView);
}

VXUseWPSSetWifiView::VXUseWPSSetWifiView(QWidget* parent)
    : VXGuideView("使用Wi-Fi按键配置",
                  "1. 按住打印机的Wi-Fi按键约3秒，直到Wi-Fi指示灯闪烁。\n2. 在2分钟内按下无线路由器"
                  "的WPS按键。\n3. 打印机连接成功后，Wi-Fi指示灯常亮。",
                  nullptr, nullptr, true, parent)
{
    setObjectName(QStringLiteral("VXUseWPSSetWifiView"));
    connect(nextButton, &QPushButton::clicked, this, [this] { pushView(setWifiWpsResultView); });
}

VXPrinterScreenWPSPBCView::VXPrinterScreenWPSPBCView(QWidget* parent)
    : VXGuideView("在打印机屏幕上启动按键配置",
                  "1. 在打印机菜单中选择“网络设置”->“WPS”->“按键配置”。\n2. 在2分钟内按下无线路由器"
                  "的WPS按键。\n3. 等待打印机屏幕显示连接结果。",
                  nullptr, nullptr, true, parent)
{
    setObjectName(QStringLiteral("VXPrinterScreenWPSPBCView"));
    connect(nextButton, &QPushButton::clicked, this,
            [this] { pushView(printerSetStateResultView); });
}

VXSetPINConfigView::VXSetPINConfigView(QWidget* parent)
    : VXGuideView("使用PIN码配置",
                  "1. 在打印机菜单中选择“网络设置”->“WPS”->“PIN码配置”，打印机屏幕显示PIN码。\n2. "
                  "在无线路由器的管理页面中输入该PIN码。\n3. 等待打印机屏幕显示连接结果。",
                  nullptr, nullptr, true, parent)
{
    setObjectName(QStringLiteral("VXSetPINConfigView"));
    connect(nextButton, &QPushButton::clicked, this, [this] { pushView(wpsStateView); });
}

} // namespace vx::wifisetup
