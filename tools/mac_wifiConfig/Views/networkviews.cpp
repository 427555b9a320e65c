#include "tools/mac_wifiConfig/Views/networkviews.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/roziz/textrules.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/vxhelper.h"
#include "tools/mac_wifiConfig/Manager/mainqueue.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/installingview.h"

namespace vx::wifisetup {

using foundation::ColorFromHex;
using foundation::VXButton;

namespace {

constexpr int kMaxSsidUnits = 32;
constexpr int kMaxSsidBytes = 32;
constexpr std::int64_t kLocationGateMs = 5000;

QString Q(const std::string& s) { return QString::fromStdString(s); }
bool Blank(const QString& s) { return s.trimmed().isEmpty(); }

void StyleShowPassword(VXButton* box, bool on)
{
    box->setObjectName(AddPrinterBox::ImageName(on));
    box->setText((on ? QStringLiteral("\u2611 ") : QStringLiteral("\u2610 ")) + Tr("显示密码"));
}

VXButton* CheckBox(QWidget* parent)
{
    auto* b = new VXButton(QString(), parent);
    StyleCheckBox(b);
    StyleShowPassword(b, false);
    return b;
}

foundation::VXDefaultStyleBtn* NextButton(QWidget* parent)
{
    auto* b = new foundation::VXDefaultStyleBtn(Tr("下一步"), parent);
    b->setMinimumSize(120, 32);
    b->awakeFromNib();
    return b;
}

QLabel* Caption(const char* key, QWidget* parent)
{
    auto* l = new QLabel(Tr(key), parent);
    l->setWordWrap(true);
    return l;
}

} // namespace

QMessageBox* ShowSheet(QWidget* parent, const char* messageKey, const char* infoKey,
                       const QStringList& buttonKeys, std::function<void(int)> done)
{
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(Tr(messageKey));
    box->setInformativeText(Tr(infoKey));
    QList<QAbstractButton*> buttons;
    for (const QString& key : buttonKeys)
        buttons << box->addButton(Tr(key.toUtf8().constData()), buttons.isEmpty()
                                                                    ? QMessageBox::AcceptRole
                                                                    : QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, done](QAbstractButton* b) {
        if (done)
            done(int(buttons.indexOf(b)));
    });
    box->open();
    return box;
}

QFrame* FieldFrame(QWidget* field, QWidget* parent)
{
    auto* frame = new QFrame(parent);
    frame->setObjectName(QStringLiteral("fieldFrame"));
    auto* l = new QHBoxLayout(frame);
    l->setContentsMargins(6, 2, 6, 2);
    l->addWidget(field);
    SetFrameFocus(frame, false);
    return frame;
}

void SetFrameFocus(QFrame* frame, bool focused)
{
    frame->setProperty("borderColor", focused ? "0x69A2EE" : "0xD3D3D3");
    frame->setStyleSheet(
        QStringLiteral("QFrame#fieldFrame { background: #FFFFFF; border: 1px solid "
                       "%1; border-radius: 4px; } QLineEdit { border: none; }")
            .arg(focused ? QStringLiteral("#69A2EE") : QStringLiteral("#D3D3D3")));
}

// ---- VXTableCellView ----------------------------------------------------------

VXTableCellView::VXTableCellView(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("VXTableCellView"));
    label1 = new QLabel(this);
    label2 = new QLabel(this);
    label3 = new QLabel(this);
    auto* l = new QHBoxLayout(this);
    l->setContentsMargins(12, 4, 12, 4);
    l->addWidget(label1, 3);
    l->addWidget(label2, 2);
    l->addWidget(label3, 1, Qt::AlignRight);
    setAutoFillBackground(true);
    setIsSelect(false);
}

void VXTableCellView::updateDataBy(const VXWiFi& wifi)
{
    const auto label =
        wifi.authModeLabel([](const std::string& key) { return Tr(key.c_str()).toStdString(); });
    VXLogInfo(
        QString::fromUtf8("WIFI ssid👉🏻%1, rssi👉🏻%2, auth👉🏻%3, authLab👉🏻%4")
            .arg(Q(wifi.ssid))
            .arg(wifi.quality)
            .arg(wifi.security)
            .arg(label ? Q(*label) : QStringLiteral("(null)")));
    if (!roziz::Trim(wifi.ssid).empty()) {
        label1->setText(Q(wifi.ssid));
        label3->setText(QStringLiteral("%1%").arg(wifi.quality));
    }
    label2->setText(label ? Q(*label) : QString());
    label2->setToolTip(label2->text());
    VXLogInfo(QString::fromUtf8("Lab1 👉🏻%1, Lab2 👉🏻%2, Lab3 👉🏻%3")
                  .arg(label1->text(), label2->text(), label3->text()));
}

void VXTableCellView::setIsSelect(bool select)
{
    m_isSelect = select;
    QPalette p = palette();
    p.setColor(QPalette::Window,
               select ? ColorFromHex(QStringLiteral("0x69A2EE")) : QColor(Qt::white));
    p.setColor(QPalette::WindowText, select ? Qt::white : Qt::black);
    setPalette(p);
    for (QLabel* l : {label1, label2, label3})
        l->setPalette(p);
    // A row inside a list view takes the view's look unless its own is set
    // explicitly.
    setStyleSheet(select ? QStringLiteral("QFrame#VXTableCellView { background: #69A2EE; } "
                                          "QLabel { color: white; }")
                         : QStringLiteral("QFrame#VXTableCellView { background: white; } "
                                          "QLabel { color: black; }"));
    update();
}

// ---- VXWiFiListView -------------------------------------------------------------

VXWiFiListView::VXWiFiListView(const WizardEnv* env, QWidget* parent) : VXView(parent), m_env(env)
{
    setObjectName(QStringLiteral("VXWiFiListView"));
    auto* head = Caption("请选择打印机要连接的无线网络", this);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    head->setFont(f);
    wifiListView = new foundation::VXListView(this);
    tableView = new QListWidget(wifiListView);
    tableView->setSelectionMode(QAbstractItemView::NoSelection);
    auto* ll = new QVBoxLayout(wifiListView);
    ll->setContentsMargins(1, 1, 1, 1);
    ll->addWidget(tableView);
    wifiListView->tableView = tableView;
    ssidTextField = new foundation::VXTextfield(this);
    ssidTextField->setObjectName(QStringLiteral("ssidTextField"));
    ssidTextField->setPlaceholderText(Tr("网络名称"));
    passwordTextField = new foundation::VXTextfield(this);
    passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    passwordTextField->setPlaceholderText(Tr("密码"));
    passwordTextField->setEchoMode(QLineEdit::Password);
    ssidView = FieldFrame(ssidTextField, this);
    passwordView = FieldFrame(passwordTextField, this);
    btn_showPwd = CheckBox(this);
    updateButton = new VXButton(Tr("刷新"), this);
    updateButton->setMinimumSize(80, 28);
    previous = new VXButton(Tr("上一步"), this);
    previous->setMinimumSize(120, 32);
    btn_nextStep = NextButton(this);
    activeView = new QProgressBar(this);
    activeView->setRange(0, 0);
    activeView->setMaximumWidth(80);
    activeView->setTextVisible(false);
    activeView->hide();

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(40, 24, 40, 24);
    auto* top = new QHBoxLayout;
    top->addWidget(head, 1);
    top->addWidget(activeView);
    top->addWidget(updateButton);
    l->addLayout(top);
    l->addWidget(wifiListView, 1);
    auto* grid = new QHBoxLayout;
    grid->addWidget(Caption("网络名称", this));
    grid->addWidget(ssidView, 1);
    grid->addSpacing(12);
    grid->addWidget(Caption("密码", this));
    grid->addWidget(passwordView, 1);
    l->addLayout(grid);
    l->addWidget(btn_showPwd, 0, Qt::AlignRight);
    auto* row = new QHBoxLayout;
    row->addWidget(previous);
    row->addStretch(1);
    row->addWidget(btn_nextStep);
    l->addLayout(row);

    connect(tableView, &QListWidget::itemPressed, this,
            [this](QListWidgetItem* item) { shouldSelectRow(tableView->row(item)); });
    connect(ssidTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(ssidTextField); });
    connect(passwordTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(passwordTextField); });
    connect(ssidTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(ssidTextField); });
    connect(passwordTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(passwordTextField); });
    connect(btn_showPwd, &QPushButton::clicked, this, [this] {
        m_showPwd = !m_showPwd;
        showPassword();
    });
    connect(updateButton, &QPushButton::clicked, this, [this] { updateWifiList(); });
    connect(previous, &QPushButton::clicked, this, [this] { back(); });
    connect(btn_nextStep, &QPushButton::clicked, this, [this] { next(); });
    ff_configViews();
}

VXWiFiListViewModel& VXWiFiListView::viewModel()
{
    if (!m_model) {
        VXManager* manager = m_env->manager;
        m_model = std::make_unique<VXWiFiListViewModel>(
            [manager](roziz::WlanCallback cb) { manager->server().GetWiFiList(std::move(cb)); },
            m_env->queue, m_env->app);
    }
    return *m_model;
}

void VXWiFiListView::ff_configViews()
{
    updateButton->setTextOnColor(Qt::white);
    updateButton->setBorderOnColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    updateButton->setOnBlackColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    updateButton->setState(1);
    updateButton->awakeFromNib();
    StyleOutlinedRed(previous);
    passwordTextField->setDelegate(this);
    ssidTextField->setDelegate(this);
}

void VXWiFiListView::viewDidApear() { vx_resetShowPwdBtn(); }

void VXWiFiListView::vx_resetShowPwdBtn()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    m_showPwd = false;
    StyleShowPassword(btn_showPwd, false);
    passwordTextField->setEchoMode(QLineEdit::Password);
}

void VXWiFiListView::showPassword()
{
    StyleShowPassword(btn_showPwd, m_showPwd);
    passwordTextField->setEchoMode(m_showPwd ? QLineEdit::Normal : QLineEdit::Password);
    VXLogInfo(QString::fromUtf8("show pwd👉🏻%1")
                  .arg(m_showPwd ? QStringLiteral("yes") : QStringLiteral("no")));
}

void VXWiFiListView::ff_discoverPrinterAndUpdataWIFIList()
{
    VXLogInfo(QStringLiteral("discover printer"));
    vx_stopRefresh();
    if (selectRow != 0) {
        if (QListWidgetItem* item = tableView->item(int(selectRow)))
            tableView->scrollToItem(item);
        VXLogInfo(QStringLiteral("did selected row:%1").arg(selectRow));
        VXLogInfo(QStringLiteral("did selected WIFI SSID:%1").arg(Q(selectedWiFi()->ssid)));
        updateTextfieldSSIDAndPWD();
        updateBtnNextStepState();
        return;
    }
    selectRow = 0;
    updateWiFiListView();
    tableView->scrollToTop();
    VXLogInfo(QStringLiteral("currentSSID:%1").arg(currentSSID));
    RunLocationGate(false);
}

void VXWiFiListView::RunLocationGate(bool refresh)
{
    // The checker answers while it lives; it is kept for the gate's five
    // seconds and then dropped (later changes reach nobody).
    m_checker = std::make_unique<VXLocationPermissionChecker>(m_env->location);
    auto* checker = m_checker.get();
    m_checker->checkLocationPermission([this, refresh](int status) {
        if (status == location::kAuthorized) {
            if (refresh)
                m_env->app->checkPcNetState();
            m_env->app->fetchWIFIPWD();
            currentSSID = m_env->app->selectedSSID;
        }
        changeLocation(status);
    });
    QPointer<VXWiFiListView> self(this);
    m_env->queue->After(kLocationGateMs, [self, checker] {
        if (self && self->m_checker.get() == checker)
            self->m_checker.reset();
    });
}

void VXWiFiListView::changeLocation(int status)
{
    if (!varnixWindow() || varnixWindow()->contentView() != this) {
        VXLogWarn(QStringLiteral("current view is not visible!"));
        return;
    }
    auto alertThenBack = [this] {
        vx_stopRefresh();
        QPointer<VXWiFiListView> self(this);
        lastSheet = ShowSheet(
            this, "温馨提示：", "请打开定位服务，步骤：系统设置->隐私与安全性->隐私->定位服务。",
            {QString::fromUtf8("前往设置"), QString::fromUtf8("取消")}, [self](int index) {
                if (!self)
                    return;
                if (index == 0 && self->m_env->openLocationSettings)
                    self->m_env->openLocationSettings();
                self->back();
            });
    };
    switch (status) {
    case location::kNotDetermined:
        VXLogWarn(QString::fromUtf8("定位服务：用户尚未做出选择（触发时机：首次请求定位权限时）"));
        alertThenBack();
        break;
    case location::kRestricted:
        VXLogWarn(QString::fromUtf8(
            "定位服务：设备限制导致无法获取定位（触发时机：家长控制/设备策略限制）"));
        backPreviousView();
        break;
    case location::kDenied:
        VXLogWarn(
            QString::fromUtf8("定位服务：用户明确拒绝或系统定位服务关闭（触发时机：用户明确拒绝"
                              "或系统定位服务关闭）"));
        alertThenBack();
        break;
    case location::kAuthorized:
        VXLogInfo(
            QString::fromUtf8("定位服务：获得持续定位权限（触发时机：用户同意“允许”定位服务）"));
        fetchWIFIList();
        break;
    default:
        VXLogWarn(QString::fromUtf8("定位服务：未知状态 ⚠️ %1 ⚠️").arg(status));
        fetchWIFIList();
    }
}

void VXWiFiListView::updateWifiList()
{
    VXLogInfo(QStringLiteral("start fetch WiFi list btn"));
    if (!enableRefresh) {
        VXLogError(QString::fromUtf8("🈲 Disable Click"));
        return;
    }
    selectRow = 0;
    RunLocationGate(true);
}

void VXWiFiListView::fetchWIFIList()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    editedSSID = false;
    vx_startLoading();
    QPointer<VXWiFiListView> self(this);
    viewModel().fetchWIFIList([self] {
        if (!self)
            return;
        self->updateWiFiListView();
        self->updateTextfieldSSIDAndPWD();
        self->updateBtnNextStepState();
        self->vx_stopRefresh();
    });
}

void VXWiFiListView::vx_startLoading()
{
    VXLogInfo(QStringLiteral("start loading"));
    enableRefresh = false;
    activeView->show();
    updateButton->setText(QString());
    updateButton->setEnabled(false);
}

void VXWiFiListView::vx_stopRefresh()
{
    VXLogInfo(QStringLiteral("stop loading"));
    activeView->hide();
    updateButton->setTitle(Tr("刷新"));
    updateButton->setEnabled(true);
    enableRefresh = true;
}

int VXWiFiListView::numberOfRows() const { return m_model ? int(m_model->list_WIFI().size()) : 0; }

void VXWiFiListView::updateWiFiListView()
{
    tableView->clear();
    const auto& list = viewModel().list_WIFI();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* item = new QListWidgetItem(tableView);
        auto* cell = new VXTableCellView(tableView);
        cell->setIsSelect(qint64(i) == selectRow);
        cell->updateDataBy(*list[i]);
        item->setSizeHint(QSize(0, 36));
        tableView->setItemWidget(item, cell);
    }
}

bool VXWiFiListView::shouldSelectRow(int row)
{
    editedSSID = false;
    selectRow = row;
    updateWiFiListView();
    updateTextfieldSSIDAndPWD();
    updateBtnNextStepState();
    return false; // the row draws its own highlight
}

std::shared_ptr<VXWiFi> VXWiFiListView::selectedWiFi()
{
    if (!m_selected)
        m_selected = std::make_shared<VXWiFi>();
    const auto& list = viewModel().list_WIFI();
    if (!list.empty() && !editedSSID) {
        if (selectRow >= 0 && std::size_t(selectRow) < list.size()) {
            const VXWiFi& chosen = *list[std::size_t(selectRow)];
            m_selected->ssid = chosen.ssid;
            m_selected->password = chosen.password;
            m_selected->security = chosen.security;
            m_selected->quality = chosen.quality;
        }
        return m_selected;
    }
    m_selected->ssid = ssidTextField->text().toStdString();
    m_selected->password = passwordTextField->text().toStdString();
    m_selected->security = 0;
    return m_selected;
}

void VXWiFiListView::updateTextfieldSSIDAndPWD()
{
    VXLogInfo(QString::fromUtf8("select row👉🏻%1").arg(selectRow));
    if (viewModel().list_WIFI().empty()) {
        VXLogWarn(QStringLiteral("no available WIFI"));
        return;
    }
    const auto wifi = selectedWiFi();
    VXLogInfo(QStringLiteral("wifi ssid:%1").arg(Q(wifi->ssid)));
    if (!roziz::Trim(wifi->ssid).empty())
        ssidTextField->setText(Q(wifi->ssid));
    passwordTextField->setText(selectRow == 0 ? Q(wifi->password) : QString());
}

void VXWiFiListView::controlDidBecomeFirstResponder(const QString&, QObject* field)
{
    SetFrameFocus(ssidView, field == ssidTextField);
    SetFrameFocus(passwordView, field == passwordTextField);
    lastPwd = passwordTextField->text();
}

void VXWiFiListView::controlTextDidChange(QObject* field)
{
    if (field == ssidTextField) {
        const QString cut = VXWiFiListViewModel::subString(ssidTextField->text(), kMaxSsidUnits);
        VXLogInfo(QStringLiteral("ssid:%1").arg(cut));
        if (cut != ssidTextField->text())
            ssidTextField->setText(cut);
        editedSSID = true;
    }
    const int maxLength = VXWiFiListViewModel::maxLengthBy(quint64(selectedWiFi()->security));
    VXLogInfo(QStringLiteral("maxLength:%1").arg(maxLength));
    if (field == passwordTextField) {
        const QString cut = VXWiFiListViewModel::subString(passwordTextField->text(), maxLength);
        if (VXWiFiListViewModel::isVailePassword(cut)) {
            if (cut != passwordTextField->text())
                passwordTextField->setText(cut);
            lastPwd = cut;
        } else {
            passwordTextField->setText(lastPwd); // the whole edit is refused
        }
    }
    updateBtnNextStepState();
}

void VXWiFiListView::controlTextDidEndEditing(QObject* field)
{
    if (field == ssidTextField) {
        const QString cut = VXWiFiListViewModel::subString(ssidTextField->text(), kMaxSsidUnits);
        VXLogInfo(QStringLiteral("ssid:%1").arg(cut));
        if (cut != ssidTextField->text())
            ssidTextField->setText(cut);
    } else if (field == passwordTextField) {
        const QString cut = VXWiFiListViewModel::subString(passwordTextField->text(),
                                                           VXWiFiListViewModel::maxLengthBy(0));
        if (cut != passwordTextField->text())
            passwordTextField->setText(cut);
    }
}

void VXWiFiListView::updateBtnNextStepState()
{
    const QString n = ssidTextField->text();
    const QString p = passwordTextField->text();
    quint64 mode = 0;
    const std::string name = n.toStdString();
    for (const auto& w : viewModel().list_WIFI()) {
        if (w->ssid == name) {
            mode = quint64(w->security);
            break;
        }
    }
    btn_nextStep->setDisable(!VXWiFiListViewModel::CanGoNext(n, p, mode));
}

void VXWiFiListView::showIsworkingAlert()
{
    lastSheet = ShowSheet(this, "温馨提示：", "打印端口被占用，无法配置打印机",
                          {QString::fromUtf8("确定")});
}

void VXWiFiListView::next()
{
    VXLogInfo(QStringLiteral("next step"));
    const std::string model = printer ? printer->printerType() : std::string();
    VXLogInfo(QString::fromUtf8("查看本地是否有打印作业,打印机名称%1").arg(Q(model)));
    bool busy = IsWorkingWithPrintType(model, false, m_env->destinations());
    if (!busy)
        busy = !IsScanAvaiable(m_env->productConfigPath);
    if (busy) {
        showIsworkingAlert();
        VXLogWarn(QStringLiteral("printer is busy now"));
        return;
    }
    if (Blank(ssidTextField->text())) {
        VXLogError(QStringLiteral("ssid is empty"));
        return;
    }
    auto wifi = std::make_shared<VXWiFi>();
    wifi->ssid = ssidTextField->text().toStdString();
    VXLogInfo(QString::fromUtf8("ssid👉🏻%1").arg(ssidTextField->text()));
    wifi->password = VXWiFiListViewModel::subString(passwordTextField->text(),
                                                    VXWiFiListViewModel::maxLengthBy(0))
                         .toStdString();
    installingView->printer = printer;
    installingView->wifi = wifi;
    installingView->progressView->setProgress(0);
    pushView(installingView);
}

void VXWiFiListView::back()
{
    selectRow = 0;
    m_selected.reset();
    ssidTextField->clear();
    passwordTextField->clear();
    SetFrameFocus(ssidView, false);
    SetFrameFocus(passwordView, false);
    backPreviousView();
}

// ---- VXNetworkWithManualAddition --------------------------------------------------

VXNetworkWithManualAddition::VXNetworkWithManualAddition(const WizardEnv* env, QWidget* parent)
    : VXView(parent), m_env(env)
{
    setObjectName(QStringLiteral("VXNetworkWithManualAddition"));
    auto* head = Caption("请输入打印机要连接的无线网络", this);
    QFont f = head->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    head->setFont(f);
    auto* hint = Caption("电脑的Wi-Fi未开启，请手动输入网络名称和密码。", this);
    ssidTextField = new foundation::VXTextfield(this);
    ssidTextField->setObjectName(QStringLiteral("ssidTextField"));
    ssidTextField->setPlaceholderText(Tr("网络名称"));
    passwordTextField = new foundation::VXTextfield(this);
    passwordTextField->setObjectName(QStringLiteral("passwordTextField"));
    passwordTextField->setPlaceholderText(Tr("密码"));
    passwordTextField->setEchoMode(QLineEdit::Password);
    pwdFormatter = new foundation::VXCustomTextFieldFromatter(passwordTextField);
    ssidView = FieldFrame(ssidTextField, this);
    passwordView = FieldFrame(passwordTextField, this);
    showPwdBtn = CheckBox(this);
    printWiFiHomePage = new VXButton(Tr("打印无线网络信息页"), this);
    printWiFiHomePage->setMinimumSize(180, 32);
    previousBtn = new VXButton(Tr("上一步"), this);
    previousBtn->setMinimumSize(120, 32);
    nextBtn = NextButton(this);

    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(60, 32, 60, 24);
    l->addWidget(head);
    l->addWidget(hint);
    l->addSpacing(24);
    l->addWidget(Caption("网络名称", this));
    l->addWidget(ssidView);
    l->addSpacing(8);
    l->addWidget(Caption("密码", this));
    l->addWidget(passwordView);
    l->addWidget(showPwdBtn, 0, Qt::AlignRight);
    l->addSpacing(12);
    l->addWidget(printWiFiHomePage, 0, Qt::AlignLeft);
    l->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(previousBtn);
    row->addStretch(1);
    row->addWidget(nextBtn);
    l->addLayout(row);

    connect(ssidTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(ssidTextField); });
    connect(passwordTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(passwordTextField); });
    connect(ssidTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(ssidTextField); });
    connect(passwordTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(passwordTextField); });
    connect(showPwdBtn, &QPushButton::clicked, this, [this] {
        m_showPwd = !m_showPwd;
        showPassword();
    });
    connect(printWiFiHomePage, &QPushButton::clicked, this, [this] { printWiFiList(); });
    connect(previousBtn, &QPushButton::clicked, this, [this] { backPrevious(); });
    connect(nextBtn, &QPushButton::clicked, this, [this] { nextView(); });

    // ff_config
    printWiFiHomePage->setTextOnColor(Qt::white);
    printWiFiHomePage->setBorderOnColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    printWiFiHomePage->setOnBlackColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    printWiFiHomePage->hoverColor = ColorFromHex(QStringLiteral("0x4E8DE3"));
    printWiFiHomePage->defaultColor = ColorFromHex(QStringLiteral("0x80B5FF"));
    printWiFiHomePage->setState(1);
    printWiFiHomePage->setCornerRadius(4);
    printWiFiHomePage->awakeFromNib();
    StyleOutlinedRed(previousBtn);
    pwdFormatter->setMaximumLength(64);
    passwordTextField->setValidator(pwdFormatter);
    passwordTextField->setDelegate(this);
    ssidTextField->setDelegate(this);
}

void VXNetworkWithManualAddition::viewDidApear()
{
    updateBtnNextStepState();
    vx_resetShowPwdBtn();
}

void VXNetworkWithManualAddition::vx_resetShowPwdBtn()
{
    m_showPwd = false;
    StyleShowPassword(showPwdBtn, false);
    passwordTextField->setEchoMode(QLineEdit::Password);
}

void VXNetworkWithManualAddition::showPassword()
{
    StyleShowPassword(showPwdBtn, m_showPwd);
    passwordTextField->setEchoMode(m_showPwd ? QLineEdit::Normal : QLineEdit::Password);
    VXLogInfo(QString::fromUtf8("show pwd👉🏻%1")
                  .arg(m_showPwd ? QStringLiteral("yes") : QStringLiteral("no")));
}

void VXNetworkWithManualAddition::controlDidBecomeFirstResponder(const QString&, QObject* field)
{
    SetFrameFocus(ssidView, field == ssidTextField);
    SetFrameFocus(passwordView, field == passwordTextField);
    lastPwd = passwordTextField->text();
}

void VXNetworkWithManualAddition::controlTextDidChange(QObject* field)
{
    if (field == ssidTextField) {
        const QString cut = VXWiFiListViewModel::subString(ssidTextField->text(), kMaxSsidUnits);
        if (cut != ssidTextField->text())
            ssidTextField->setText(cut);
    } else if (field == passwordTextField) {
        const QString cut = VXWiFiListViewModel::subString(passwordTextField->text(), 64);
        if (VXWiFiListViewModel::isVailePassword(cut)) {
            if (cut != passwordTextField->text())
                passwordTextField->setText(cut);
            lastPwd = cut;
        } else {
            passwordTextField->setText(lastPwd);
        }
    }
    updateBtnNextStepState();
}

void VXNetworkWithManualAddition::controlTextDidEndEditing(QObject*)
{
    ssidTextField->setText(VXWiFiListViewModel::subString(ssidTextField->text(), kMaxSsidUnits));
    passwordTextField->setText(VXWiFiListViewModel::subString(passwordTextField->text(), 64));
    updateBtnNextStepState();
}

void VXNetworkWithManualAddition::updateBtnNextStepState()
{
    const QString n = ssidTextField->text();
    nextBtn->setDisable(Blank(n) || n.toUtf8().size() > kMaxSsidBytes);
}

bool VXNetworkWithManualAddition::isWorkingWithPrintType(const std::string& model)
{
    return IsWorkingWithPrintType(model, true, m_env->destinations());
}

void VXNetworkWithManualAddition::showIsworkingAlert()
{
    lastSheet = ShowSheet(this, "温馨提示：", "打印端口被占用，无法打印无线网络信息页。",
                          {QString::fromUtf8("确定")});
}

void VXNetworkWithManualAddition::printWiFiList()
{
    VXLogInfo(QStringLiteral("print WiFi list"));
    if (!printer || !printer->usbObj)
        return;
    if (isWorkingWithPrintType(printer->printerType())) {
        showIsworkingAlert();
        VXLogWarn(QStringLiteral("printer is busy now"));
        return;
    }
    const std::string uri = printer->usbObj->URI();
    const std::uint32_t location = printer->usbObj->locationID;
    const std::string model = printer->printerType();
    QPointer<VXNetworkWithManualAddition> self(this);
    VXManager* manager = m_env->manager;
    MainQueue* queue = m_env->queue;
    manager->vx_wakeUpPrinter(uri, location, [=](bool, const std::string&) {
        queue->Post([=] {
            manager->printingWiFiInfoFromPrinter(
                uri, location, model, [=](std::int64_t, std::uint16_t) {
                    queue->Post([self] {
                        if (self)
                            self->lastSheet =
                                ShowSheet(self, "温馨提示：", "已将无线网络信息页发送给打印机",
                                          {QString::fromUtf8("确定")});
                    });
                });
        });
    });
}

void VXNetworkWithManualAddition::nextView()
{
    VXLogInfo(QStringLiteral("next step"));
    if (printer && isWorkingWithPrintType(printer->printerType())) {
        VXLogWarn(QStringLiteral("printer is busy now"));
        showIsworkingAlert();
        return;
    }
    if (Blank(ssidTextField->text())) {
        VXLogWarn(QStringLiteral("empty ssid"));
        return;
    }
    auto wifi = std::make_shared<VXWiFi>();
    wifi->ssid = ssidTextField->text().toStdString();
    wifi->password = VXWiFiListViewModel::subString(passwordTextField->text(), 64).toStdString();
    wifi->security = 0;
    installingView->printer = printer;
    installingView->wifi = wifi;
    pushView(installingView);
}

void VXNetworkWithManualAddition::backPrevious() { backPreviousView(); }

} // namespace vx::wifisetup
