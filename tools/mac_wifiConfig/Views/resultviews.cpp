/*
 * Ends the wizard: shows how the setup went and turns the last button into leaving the tool or
 * stepping back. The screens reach the outside through the ScreenActions they are given, whose
 * functions may be empty, so each is tested before it is called. On the success screens the way
 * out runs through AddPrinterIfTicked, which can hold the user on the screen, then the log flush,
 * then the exit. The actions and the manager are kept as plain pointers and must outlive the
 * screens.
 */
#include "tools/mac_wifiConfig/Views/resultviews.h"

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/uitext.h"
#include "tools/foundation/Common/vxhelper.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "ui_completeview.h"
#include "ui_configfailedview.h"
#include "ui_failedview.h"
#include "ui_wpsresultview.h"

namespace vx::wifisetup {

using foundation::ColorFromHex;
using foundation::VXButton;
using foundation::VXHoverView;

QString Tr(const char* key) { return VxTr(key); }

namespace {

// The resting red is also the shade the screenshot check expects at the edge of an enabled default
// button, so a change here needs one there.
const QString kRed = QStringLiteral("0xD2212B");
const QString kRedPressed = QStringLiteral("0xAE1B23");
const QString kRedHover = QStringLiteral("0xFF5862");

} // namespace

// Fill and border get the same shade at rest, pressed and under the mouse, so no outline stands
// out. Both the on and the off colours are set, so the button looks alike in either state.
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
    // Comes after the colours and sizes are set. Loading the style also enables the button, so a
    // caller that wants it disabled does that afterwards, as VXWpsResultView::ff_config does.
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

bool AddPrinterIfTicked(QCheckBox* box, QLabel* error, const ScreenActions* actions)
{
    if (!box->isChecked())
        return true;
    // An empty openAddPrinter counts as a failure to open, so the user still gets the message.
    // With a ticked box and a program that does not start, the first call returns false and
    // unticks the box; the second finds it unticked and returns true without trying again.
    const bool opened = actions->openAddPrinter && actions->openAddPrinter();
    if (opened) {
        error->hide();
        return true;
    }
    // Said on the screen rather than lost in the log; unticked, so a second
    // Finish ends the tool.
    error->setText(Tr("无法打开添加打印机的程序，请在系统设置中手动添加打印机。"));
    error->show();
    box->setChecked(false);
    return false;
}

// ---- VXCompleteView ---------------------------------------------------------

VXCompleteView::VXCompleteView(const ScreenActions* actions, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::CompleteView>()), m_actions(actions)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXCompleteView"));
    title = m_ui->title;
    addressLabel = m_ui->addressLabel;
    addPrinterError = m_ui->addPrinterError;
    addPrinter = m_ui->addPrinter;
    complateBtn = m_ui->complateBtn;
    // Tied to clicked, not toggled: AddPrinterIfTicked unticks the box by code, which emits
    // toggled but not clicked. With toggled, addPrinterNow would hide the error message shown a
    // moment before.
    connect(addPrinter, &QCheckBox::clicked, this, [this] { addPrinterNow(); });
    connect(complateBtn, &QPushButton::clicked, this, [this] { over(); });
    VXLogInfo(QString::fromUtf8("🏷"));
    StyleFilledRed(complateBtn);
    ff_config();
    title->setText(Tr("恭喜，您完成了无线网络配置！"));
    setDefaultButton(complateBtn);
}

VXCompleteView::~VXCompleteView() = default;

void VXCompleteView::ff_config()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    addPrinter->setChecked(false);
    addPrinterError->hide();
    addressLabel->hide();
}

void VXCompleteView::setAddress(const QString& ip)
{
    addressLabel->setText(Tr("打印机的网络地址：%Text%").replace(QStringLiteral("%Text%"), ip));
    // A string of blanks hides the line just as an empty one does, and a later call with an
    // address shows it again.
    addressLabel->setVisible(!ip.trimmed().isEmpty());
}

void VXCompleteView::addPrinterNow()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    addPrinterError->hide();
}

void VXCompleteView::over()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    if (!AddPrinterIfTicked(addPrinter, addPrinterError, m_actions))
        return;
    // The last lines must be on disk before the process goes.
    if (m_actions->flushLogs)
        m_actions->flushLogs();
    if (m_actions->exitApp)
        m_actions->exitApp();
}

// ---- VXFailedView -----------------------------------------------------------

VXFailedView::VXFailedView(const ScreenActions* actions, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::FailedView>()), m_actions(actions)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXFailedView"));
    errorMessage = m_ui->errorMessage;
    complateBtn = m_ui->complateBtn;
    connect(complateBtn, &QPushButton::clicked, this, [this] { backAction(); });
    StyleFilledRed(complateBtn);
    setDefaultButton(complateBtn);
}

VXFailedView::~VXFailedView() = default;

// The text is chosen when the screen appears, so the error flags have to be set before that; a
// later change needs its own call of ff_judgeError.
void VXFailedView::viewDidApear() { ff_judgeError(); }

QString VXFailedView::ErrorKey() const
{
    QString key = showInterfaceError
                      ? QString::fromUtf8("打印机配置失败，当前打印机网络未开启，无法进行配网。")
                      : QString::fromUtf8("配网失败");
    // The Wi-Fi capability error takes precedence over the interface error. With both flags set,
    // code 1 gives the Wi-Fi fault text, and an unlisted code such as 7 gives the general failure
    // text, not the interface one.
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

void VXFailedView::ff_judgeError()
{
    errorMessage->setText(Tr(ErrorKey().toUtf8().constData()));
    // A wrapped text set after the first layout: the layout is asked again,
    // so the label grows to the lines it needs instead of cutting them.
    errorMessage->updateGeometry();
    if (layout())
        layout()->activate();
}

void VXFailedView::backAction()
{
    // This button leaves the tool instead of returning to a screen, so the log is flushed before
    // exitApp.
    if (m_actions->flushLogs)
        m_actions->flushLogs();
    if (m_actions->exitApp)
        m_actions->exitApp();
}

// ---- VXConfigFailedView -----------------------------------------------------

VXConfigFailedView::VXConfigFailedView(VXManager* manager, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::ConfigFailedView>()), m_manager(manager)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXConfigFailedView"));
    message = m_ui->message;
    reason = m_ui->reason;
    previous = m_ui->previous;
    reason->hide();
    connect(previous, &QPushButton::clicked, this, [this] { backAction(); });
    StyleOutlinedRed(previous);
    setDefaultButton(previous);
}

VXConfigFailedView::~VXConfigFailedView() = default;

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
    // If the entry screen is E and the installing screen I, preView() here gives I, and its own
    // preView() gives E. When either step or the window is missing, the current screen stays.
    VXView* entry = installing ? installing->preView() : nullptr;
    if (entry && varnixWindow())
        varnixWindow()->setContentView(entry);
}

// ---- WPS result screens -----------------------------------------------------

VXWpsResultView::VXWpsResultView(const ScreenActions* actions, bool logs, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::WpsResultView>()), m_actions(actions), m_logs(logs)
{
    m_ui->setupUi(this);
    failTile = m_ui->failTile;
    successTile = m_ui->successTile;
    finishButton = m_ui->finishButton;
    addPrinter = m_ui->addPrinter;
    addPrinterError = m_ui->addPrinterError;
    previous = m_ui->previous;
    for (VXHoverView* t : {failTile, successTile})
        t->awakeFromNib();
    connect(finishButton, &QPushButton::clicked, this, [this] { finish(); });
    connect(addPrinter, &QCheckBox::clicked, this, [this] { addPrinterNow(); });
    connect(previous, &QPushButton::clicked, this, [this] { backAction(); });
    ff_config();
    setDefaultButton(finishButton);
    // Success has the first focus, so Space chooses it and Return then finishes, the path the
    // keyboard test takes.
    setFirstFocus(successTile);
}

VXWpsResultView::~VXWpsResultView() = default;

void VXWpsResultView::ff_config()
{
    failTile->setDelegate(this);
    successTile->setDelegate(this);
    StyleFilledRed(finishButton);
    StyleOutlinedRed(previous);
    finishButton->setEnabled(false); // after the styles: loading the style enables it
    addPrinter->setChecked(false);
    addPrinterError->hide();
}

void VXWpsResultView::selectDone(VXHoverView* tile)
{
    // Any tile other than successTile counts as failure. Choosing failure after success clears the
    // success tile and disables Finish again, which leaves Back or a new choice.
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
    addPrinterError->hide();
    if (m_logs)
        VXLogInfo(QStringLiteral("Add Printer ? %1")
                      .arg(addPrinter->isChecked() ? QStringLiteral("YES") : QStringLiteral("NO")));
}

void VXWpsResultView::finish()
{
    if (addPrinter->isChecked() && m_logs)
        VXLogInfo(QStringLiteral("Open System Add Printer Tab"));
    if (!AddPrinterIfTicked(addPrinter, addPrinterError, m_actions))
        return;
    if (m_logs)
        VXLogError(QStringLiteral("Done"));
    // Finish is enabled by choosing success, and this test keeps the same rule for a direct call:
    // without that choice the process is not ended.
    if (successTile->isSelect()) {
        if (m_actions->flushLogs)
            m_actions->flushLogs();
        if (m_actions->exitProcess)
            m_actions->exitProcess(0);
    }
}

void VXWpsResultView::backAction() { backPreviousView(); }

// Passes true for logs, so the user's choices and the finish are logged; VXConfigStateInfoView
// passes false and behaves the same without those lines.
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
