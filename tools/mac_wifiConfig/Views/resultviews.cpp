#include "tools/mac_wifiConfig/Views/resultviews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/vxhelper.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

namespace vx::wifisetup {

using foundation::ColorFromHex;
using foundation::VXButton;
using foundation::VXHoverView;

QString Tr(const char* key)
{
    return foundation::VXApp::shared()->bundle().localizedString(QString::fromUtf8(key));
}

namespace {

const QString kRed = QStringLiteral("0xD2212B");
const QString kRedPressed = QStringLiteral("0xAE1B23");
const QString kRedHover = QStringLiteral("0xFF5862");

QLabel* Headline(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignCenter);
    QFont f = l->font();
    f.setPointSize(f.pointSize() + 4);
    f.setBold(true);
    l->setFont(f);
    return l;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> left, std::initializer_list<QWidget*> right)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : left)
        row->addWidget(w);
    row->addStretch(1);
    for (QWidget* w : right)
        row->addWidget(w);
    return row;
}

VXButton* MakeButton(const QString& title, QWidget* parent, int width = 120)
{
    auto* b = new VXButton(title, parent);
    b->setMinimumSize(width, 32);
    return b;
}

void ShowTitleImage(VXButton* box, bool selected)
{
    box->setObjectName(AddPrinterBox::ImageName(selected));
    box->setText((selected ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) +
                 Tr("添加打印机"));
}

} // namespace

void StyleFilledRed(VXButton* b)
{
    b->defaultColor = ColorFromHex(kRed);
    b->pressColor = ColorFromHex(kRedPressed);
    b->hoverColor = ColorFromHex(kRedHover);
    b->defaultBorderColor = ColorFromHex(kRed);
    b->pressBorderColor = ColorFromHex(kRedPressed);
    b->hoverBorderColor = ColorFromHex(kRedHover);
    // At rest the button shows its state colours: the same red, white title.
    for (auto set : {&VXButton::setOnBlackColor, &VXButton::setOffBlackColor,
                     &VXButton::setBorderOnColor, &VXButton::setBorderOffColor})
        (b->*set)(ColorFromHex(kRed));
    b->setTextOnColor(Qt::white);
    b->setTextOffColor(Qt::white);
    b->setCornerRadius(4);
    b->awakeFromNib();
}

void StyleOutlinedRed(VXButton* b)
{
    b->defaultBorderColor = ColorFromHex(kRed);
    b->pressBorderColor = ColorFromHex(kRedPressed);
    b->hoverBorderColor = ColorFromHex(kRedHover);
    b->setIsBorder(true);
    b->setBorderWidth(1);
    b->setCornerRadius(4);
    b->setOffBlackColor(Qt::white);
    b->setBorderOffColor(ColorFromHex(kRed));
    b->setTextOffColor(ColorFromHex(kRed));
    b->awakeFromNib();
}

void StyleCheckBox(VXButton* b)
{
    b->setBorderOffColor(Qt::transparent);
    b->setBorderOnColor(Qt::transparent);
    b->setBorderMixedColor(Qt::transparent);
    b->setOffBlackColor(Qt::transparent);
    b->setTextOffColor(ColorFromHex(QStringLiteral("0x666666")));
    b->awakeFromNib();
    b->setVisible(true);
}

bool AddPrinterBox::Toggle(VXButton* box)
{
    isSelectFlag = !isSelectFlag;
    ShowTitleImage(box, isSelectFlag);
    return isSelectFlag;
}

// ---- VXCompleteView ---------------------------------------------------------

VXCompleteView::VXCompleteView(const ScreenActions* actions, QWidget* parent)
    : VXView(parent), m_actions(actions)
{
    setObjectName(QStringLiteral("VXCompleteView"));
    title = Headline(QString(), this);
    addPrinter = MakeButton(QString(), this, 160);
    complateBtn = MakeButton(Tr("完成"), this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 40, 40, 24);
    l->addStretch(1);
    l->addWidget(title);
    l->addStretch(1);
    l->addLayout(ButtonRow({addPrinter}, {complateBtn}));
    connect(addPrinter, &QPushButton::clicked, this, [this] { addPrinterNow(); });
    connect(complateBtn, &QPushButton::clicked, this, [this] { over(); });
    awakeFromNib();
}

void VXCompleteView::awakeFromNib()
{
    vx_configBtn();
    ff_config();
    title->setText(Tr("恭喜，您完成了无线网络配置！"));
}

void VXCompleteView::ff_config()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    m_box.isSelectFlag = false;
    ShowTitleImage(addPrinter, false);
}

void VXCompleteView::vx_configBtn()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    StyleFilledRed(complateBtn);
    StyleCheckBox(addPrinter);
}

void VXCompleteView::addPrinterNow()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    m_box.Toggle(addPrinter);
}

void VXCompleteView::over()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    if (m_box.isSelectFlag && m_actions->openAddPrinter)
        m_actions->openAddPrinter();
    // The last lines must be on disk before the process goes.
    if (m_actions->flushLogs)
        m_actions->flushLogs();
    if (m_actions->exitApp)
        m_actions->exitApp();
}

// ---- VXFailedView -----------------------------------------------------------

VXFailedView::VXFailedView(const ScreenActions* actions, QWidget* parent)
    : VXView(parent), m_actions(actions)
{
    setObjectName(QStringLiteral("VXFailedView"));
    errorMessage = Headline(QString(), this);
    complateBtn = MakeButton(Tr("完成"), this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 40, 40, 24);
    l->addStretch(1);
    l->addWidget(errorMessage);
    l->addStretch(1);
    l->addLayout(ButtonRow({}, {complateBtn}));
    connect(complateBtn, &QPushButton::clicked, this, [this] { backAction(); });
    StyleFilledRed(complateBtn);
}

void VXFailedView::viewDidApear() { ff_judgeError(); }

QString VXFailedView::ErrorKey() const
{
    QString key = showInterfaceError
                      ? QString::fromUtf8("打印机配置失败，当前打印机网络未开启，无法进行配网。")
                      : QString::fromUtf8("配网失败");
    if (showWiFiCapabilityError) {
        switch (wifiCapabilityError) {
        case 0:
            key = QString::fromUtf8("打印机配置失败，当前打印机Wi-Fi模块未装配，无法进行配网。");
            break;
        case 1:
            key = QString::fromUtf8("Wi-Fi故障，打印机配置失败。");
            break;
        case 2:
            key = QString::fromUtf8("打印机配置失败，系统升级过程中，不允许配置网络。");
            break;
        default:
            key = QString::fromUtf8("配网失败");
        }
    }
    return key;
}

void VXFailedView::ff_judgeError() { errorMessage->setText(Tr(ErrorKey().toUtf8().constData())); }

void VXFailedView::backAction()
{
    if (m_actions->flushLogs)
        m_actions->flushLogs();
    if (m_actions->exitApp)
        m_actions->exitApp();
}

// ---- VXConfigFailedView -----------------------------------------------------

VXConfigFailedView::VXConfigFailedView(VXManager* manager, QWidget* parent)
    : VXView(parent), m_manager(manager)
{
    setObjectName(QStringLiteral("VXConfigFailedView"));
    message = Headline(Tr("打印机未接受无线网络设置，请检查网络名称和密码后重试。"), this);
    reason = new QLabel(this);
    reason->setWordWrap(true);
    reason->setAlignment(Qt::AlignCenter);
    reason->hide();
    previous = MakeButton(Tr("上一步"), this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 40, 40, 24);
    l->addStretch(1);
    l->addWidget(message);
    l->addWidget(reason);
    l->addStretch(1);
    l->addLayout(ButtonRow({previous}, {}));
    connect(previous, &QPushButton::clicked, this, [this] { backAction(); });
    StyleOutlinedRed(previous);
}

void VXConfigFailedView::setReason(const QString& text)
{
    reason->setText(text);
    reason->setVisible(!text.isEmpty());
}

void VXConfigFailedView::backAction()
{
    m_manager->setCloseEnable(0);
    // Two steps back: the screen where the network was entered (the
    // installing screen sits between), shown directly so its own way back
    // stays as it was.
    VXView* installing = preView();
    VXView* entry = installing ? installing->preView() : nullptr;
    if (entry && varnixWindow())
        varnixWindow()->setContentView(entry);
}

// ---- WPS result screens -----------------------------------------------------

VXWpsResultView::VXWpsResultView(const ScreenActions* actions, bool logs, QWidget* parent)
    : VXView(parent), m_actions(actions), m_logs(logs)
{
    auto* head = Headline(Tr("打印机是否已成功连接无线网络？"), this);
    failTile = new VXHoverView(this);
    failTile->setText(Tr("连接失败"));
    successTile = new VXHoverView(this);
    successTile->setText(Tr("连接成功"));
    for (VXHoverView* t : {failTile, successTile}) {
        t->setMinimumSize(260, 56);
        t->awakeFromNib();
    }
    finishButton = MakeButton(Tr("完成"), this);
    addPrinter = MakeButton(QString(), this, 160);
    previous = MakeButton(Tr("上一步"), this);
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 40, 40, 24);
    l->addWidget(head);
    l->addStretch(1);
    l->addWidget(successTile);
    l->addWidget(failTile);
    l->addStretch(1);
    l->addWidget(addPrinter);
    l->addLayout(ButtonRow({previous}, {finishButton}));
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    connect(addPrinter, &QPushButton::clicked, this, [this] { addPrinterNow(); });
    connect(previous, &QPushButton::clicked, this, [this] { backAction(); });
    ff_config();
}

void VXWpsResultView::ff_config()
{
    failTile->setDelegate(this);
    successTile->setDelegate(this);
    StyleFilledRed(finishButton);
    StyleOutlinedRed(previous);
    StyleCheckBox(addPrinter);
    finishButton->setEnabled(false); // after the styles: loading the style enables it
    m_box.isSelectFlag = false;
    ShowTitleImage(addPrinter, false);
}

void VXWpsResultView::selectDone(VXHoverView* tile)
{
    const bool success = tile == successTile;
    if (m_logs)
        VXLogInfo(QStringLiteral("Selected Connect %1")
                      .arg(success ? QStringLiteral("Success") : QStringLiteral("Failure")));
    successTile->setIsSelect(success);
    failTile->setIsSelect(!success);
    finishButton->setEnabled(success);
}

void VXWpsResultView::addPrinterNow()
{
    const bool now = m_box.Toggle(addPrinter);
    if (m_logs)
        VXLogInfo(QStringLiteral("Add Printer ? %1")
                      .arg(now ? QStringLiteral("YES") : QStringLiteral("NO")));
}

void VXWpsResultView::finish()
{
    if (m_box.isSelectFlag) {
        if (m_logs)
            VXLogInfo(QStringLiteral("Open System Add Printer Tab"));
        if (m_actions->openAddPrinter)
            m_actions->openAddPrinter();
    }
    if (m_logs)
        VXLogError(QStringLiteral("Done"));
    if (successTile->isSelect()) {
        if (m_actions->flushLogs)
            m_actions->flushLogs();
        if (m_actions->exitProcess)
            m_actions->exitProcess(0);
    }
}

void VXWpsResultView::backAction() { backPreviousView(); }

VXWpsLinkStateView::VXWpsLinkStateView(const ScreenActions* actions, QWidget* parent)
    : VXWpsResultView(actions, true, parent)
{
    setObjectName(QStringLiteral("VXWpsLinkStateView"));
}

VXConfigStateInfoView::VXConfigStateInfoView(const ScreenActions* actions, QWidget* parent)
    : VXWpsResultView(actions, false, parent)
{
    setObjectName(QStringLiteral("VXConfigStateInfoView"));
}

} // namespace vx::wifisetup
