/*
 * Runs two wizard screens that collect a network name and password and pass them, with the
 * printer, to the installing view. Typing goes into a NetworkEntryModel, and its changed signal
 * writes the model's values back to the fields and refreshes the Next button. The list screen
 * first asks for the location permission; the answer decides whether networks are fetched, a sheet
 * is shown or the wizard goes back. Next stops on a busy text first, then on a blank name. Both
 * screens need installingView set before Next pushes it.
 */
#include "tools/mac_wifiConfig/Views/networkviews.h"

#include <QPainter>

#include "platform/roziz/textrules.h"
#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/uitext.h"
#include "tools/foundation/Common/vxhelper.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"
#include "tools/mac_wifiConfig/Views/installingview.h"
#include "ui_manualview.h"
#include "ui_wifilistview.h"

namespace vx::wifisetup {

using foundation::ColorFromHex;

namespace {

constexpr std::int64_t kLocationGateMs = 5000;
constexpr int kRowHeight = 36;

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Writes text into the field only when it differs (a set moves the cursor).
void Show(QLineEdit* field, const QString& text)
{
    // setText does not emit textEdited, the signal the screens listen to, so a value shown from
    // the model is not fed back as a user edit.
    if (field->text() != text)
        field->setText(text);
}

// setChecked does not emit clicked, so the echo mode has to be set here as well; otherwise the box
// would be unticked with the password still readable.
void ResetShowPassword(QCheckBox* box, QLineEdit* field)
{
    box->setChecked(false);
    field->setEchoMode(QLineEdit::Password);
}

// Runs on clicked, when the box has already changed state, so isChecked() is the state the user
// just chose.
void ShowPasswordAsTicked(QCheckBox* box, QLineEdit* field)
{
    field->setEchoMode(box->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
    VXLogInfo(QString::fromUtf8("show pwd👉🏻%1")
                  .arg(box->isChecked() ? QStringLiteral("yes") : QStringLiteral("no")));
}

} // namespace

// Opens a sheet without blocking and returns before the user answers, so follow-up work belongs in
// done, which gets the button's position in buttonKeys. The box deletes itself when closed;
// callers keep the result in a QPointer, which turns null then.
QMessageBox* ShowSheet(QWidget* parent, const char* messageKey, const char* infoKey,
                       const QStringList& buttonKeys, std::function<void(int)> done)
{
    auto* box = new QMessageBox(parent ? parent->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(Tr(messageKey));
    box->setInformativeText(Tr(infoKey));
    QList<QAbstractButton*> buttons;
    // The role is chosen before the button is appended, so the first key gets AcceptRole and later
    // ones RejectRole. With two keys, index 0 accepts and index 1 rejects.
    for (const QString& key : buttonKeys)
        buttons << box->addButton(Tr(key.toUtf8().constData()), buttons.isEmpty()
                                                                    ? QMessageBox::AcceptRole
                                                                    : QMessageBox::RejectRole);
    box->setWindowModality(Qt::WindowModal);
    // The platform may lay the buttons out in another order, so the index comes from this captured
    // list, in key order, and not from the screen position.
    QObject::connect(box, &QMessageBox::buttonClicked, box, [buttons, done](QAbstractButton* b) {
        if (done)
            done(int(buttons.indexOf(b)));
    });
    box->open();
    return box;
}

void SetFrameFocus(QFrame* frame, bool focused)
{
    frame->setProperty("borderColor", focused ? "0x69A2EE" : "0xD3D3D3");
    // The selector uses the object name, so the frame needs one for the border to apply to it. The
    // inner QLineEdit loses its own border, which leaves one visible outline around the field.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: #FFFFFF; border: 1px solid %2; "
                                        "border-radius: 4px; } QLineEdit { border: none; }")
                             .arg(frame->objectName(),
                                  focused ? QStringLiteral("#69A2EE") : QStringLiteral("#D3D3D3")));
}

// ---- VXTableCellView ----------------------------------------------------------

QStringList VXTableCellView::Texts(const QModelIndex& index)
{
    const QString ssid = index.data(VXWiFiListViewModel::SsidRole).toString();
    const QString key = index.data(VXWiFiListViewModel::SecurityKeyRole).toString();
    // An empty key gives an empty label and is not sent through translation.
    const QString label = key.isEmpty() ? QString() : VxTr(key.toUtf8().constData());
    // A blank name shows neither name nor signal.
    const QString signal =
        ssid.isEmpty()
            ? QString()
            : QStringLiteral("%1%").arg(index.data(VXWiFiListViewModel::QualityRole).toLongLong());
    return {ssid, label, signal};
}

// Splits the row, less 12 pixels at each side, into a half for the name, a third for the security
// and the rest for the signal. A row 384 wide leaves 360: 180, 120 and 60. Pixels lost to integer
// division go to the signal column.
void VXTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const
{
    // The highlight comes from the model's chosen row, not from the view's own selection state.
    const bool chosen = index.data(VXWiFiListViewModel::SelectedRole).toBool();
    // Rows are drawn with a shared painter, so pen, font or brush changes made for this row must
    // be undone by restore() before the next one.
    painter->save();
    foundation::PaintListRow(painter, option, chosen);
    const QStringList texts = Texts(index);
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    const int w = r.width();
    const QRect name(r.left(), r.top(), w * 3 / 6, r.height());
    // QRect::right() is the last pixel inside the rectangle, so the next column starts at right()
    // + 1 to avoid overlapping by one pixel.
    const QRect security(name.right() + 1, r.top(), w * 2 / 6, r.height());
    const QRect signal(security.right() + 1, r.top(), r.right() - security.right(), r.height());
    const QFontMetrics fm(option.font);
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                      fm.elidedText(texts[0], Qt::ElideRight, name.width()));
    painter->drawText(security, Qt::AlignVCenter | Qt::AlignLeft,
                      fm.elidedText(texts[1], Qt::ElideRight, security.width()));
    painter->drawText(signal, Qt::AlignVCenter | Qt::AlignRight, texts[2]);
    foundation::PaintListRowFocus(painter, option);
    painter->restore();
}

// The height is fixed whatever the font; the width still comes from the base delegate.
QSize VXTableCellView::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), kRowHeight);
}

// ---- VXWiFiListView -------------------------------------------------------------

VXWiFiListView::VXWiFiListView(const WizardEnv* env, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::WifiListView>()), m_env(env)
{
    // setupUi creates the widgets, so it must run before the public pointers below are filled from
    // the form.
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXWiFiListView"));
    wifiListView = m_ui->wifiListView;
    tableView = m_ui->tableView;
    ssidView = m_ui->ssidView;
    passwordView = m_ui->passwordView;
    ssidTextField = m_ui->ssidTextField;
    passwordTextField = m_ui->passwordTextField;
    btn_nextStep = m_ui->btn_nextStep;
    btn_showPwd = m_ui->btn_showPwd;
    updateButton = m_ui->updateButton;
    previous = m_ui->previous;
    activeView = m_ui->activeView;
    wifiListView->tableView = tableView;
    activeView->hide();

    VXManager* manager = m_env->manager;
    m_model = new VXWiFiListViewModel(
        [manager](roziz::WlanCallback cb) { manager->server().GetWiFiList(std::move(cb)); },
        m_env->app, this);
    NetworkEntryModel::Env entryEnv;
    // The lambda asks env at each call, so later changes in the destinations are seen. It holds
    // the bare pointer, so env has to outlive this view.
    entryEnv.destinations = [env] { return env->destinations(); };
    entryEnv.productConfigPath = m_env->productConfigPath;
    // The list model must exist before the entry model, whose securityOf lookup captures it. Both
    // are children of this view.
    VXWiFiListViewModel* model = m_model;
    entryEnv.securityOf = [model](const QString& ssid) { return model->securityOf(ssid); };
    m_entry = new NetworkEntryModel(NetworkEntryModel::Screen::List, entryEnv, this);
    tableView->setModel(m_model);
    tableView->setItemDelegate(new VXTableCellView(tableView));

    // A click or the arrow keys choose a row.
    connect(tableView, &QListView::pressed, this,
            [this](const QModelIndex& index) { shouldSelectRow(index.row()); });
    connect(tableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // A change to the row the model already holds is skipped, so it does not refill
                // the fields over typed text. A press has no such check: pressing the chosen row
                // again does refill them.
                if (index.isValid() && index.row() != m_model->selectRow())
                    shouldSelectRow(index.row());
            });
    connect(ssidTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(ssidTextField); });
    connect(passwordTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(passwordTextField); });
    connect(ssidTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(ssidTextField); });
    connect(passwordTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(passwordTextField); });
    connect(btn_showPwd, &QCheckBox::clicked, this, [this] { showPassword(); });
    connect(updateButton, &QPushButton::clicked, this, [this] { updateWifiList(); });
    connect(previous, &QPushButton::clicked, this, [this] { back(); });
    connect(btn_nextStep, &QPushButton::clicked, this, [this] { next(); });
    connect(m_entry, &NetworkEntryModel::changed, this, [this] { ShowFields(); });
    ff_configViews();
    setDefaultButton(btn_nextStep);
    setFirstFocus(tableView);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
VXWiFiListView::~VXWiFiListView() = default;

void VXWiFiListView::ff_configViews()
{
    SetFrameFocus(ssidView, false);
    SetFrameFocus(passwordView, false);
    updateButton->setTextOnColor(Qt::white);
    updateButton->setBorderOnColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    updateButton->setOnBlackColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    updateButton->awakeFromNib(); // loading takes the form's state: On after it
    updateButton->setState(1);
    StyleOutlinedRed(previous);
    btn_nextStep->awakeFromNib();
    passwordTextField->setDelegate(this);
    ssidTextField->setDelegate(this);
}

// Masks the password again when the screen appears, so a tick left from an earlier visit does not
// keep it readable.
void VXWiFiListView::viewDidApear() { vx_resetShowPwdBtn(); }

void VXWiFiListView::vx_resetShowPwdBtn()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    ResetShowPassword(btn_showPwd, passwordTextField);
}

void VXWiFiListView::showPassword() { ShowPasswordAsTicked(btn_showPwd, passwordTextField); }

void VXWiFiListView::ShowFields()
{
    Show(ssidTextField, m_entry->ssid());
    Show(passwordTextField, m_entry->password());
    updateBtnNextStepState();
}

// Entry point for showing the list. With a row other than 0 chosen, say row 3, it scrolls there,
// refills the fields and returns without a permission check or a new fetch. With row 0 it goes
// through the location gate.
void VXWiFiListView::ff_discoverPrinterAndUpdataWIFIList()
{
    VXLogInfo(QStringLiteral("discover printer"));
    vx_stopRefresh();
    if (m_model->selectRow() != 0) {
        tableView->scrollTo(m_model->index(int(m_model->selectRow())));
        VXLogInfo(QStringLiteral("did selected row:%1").arg(m_model->selectRow()));
        VXLogInfo(QStringLiteral("did selected WIFI SSID:%1").arg(Q(selectedWiFi()->ssid)));
        updateTextfieldSSIDAndPWD();
        updateBtnNextStepState();
        return;
    }
    m_model->setSelectRow(0);
    tableView->scrollToTop();
    VXLogInfo(QStringLiteral("currentSSID:%1").arg(currentSSID));
    // With false, the gate skips checkPcNetState(); the refresh button passes true.
    RunLocationGate(false);
}

void VXWiFiListView::RunLocationGate(bool refresh)
{
    // The checker answers while it lives; it is kept for the gate's five
    // seconds and then dropped (later changes reach nobody).
    m_checker = std::make_unique<VXLocationPermissionChecker>(m_env->location);
    // Kept for comparison in the timer, not for access. If a second gate starts at 3000 ms, the
    // first timer finds another checker at 5000 and leaves it alone; the second one's own timer
    // drops it at 8000.
    auto* checker = m_checker.get();
    // When authorized, the password fetch and the update of currentSSID come before
    // changeLocation, because that call starts the list fetch. Other answers go straight to
    // changeLocation.
    m_checker->checkLocationPermission([this, refresh](int status) {
        if (status == location::kAuthorized) {
            if (refresh)
                m_env->app->checkPcNetState();
            m_env->app->fetchWIFIPWD();
            currentSSID = m_env->app->selectedSSID;
        }
        changeLocation(status);
    });
    foundation::VXTimerSource& timers = m_env->timers ? *m_env->timers : foundation::SystemTimers();
    timers.singleShot(kLocationGateMs, this, [this, checker] {
        if (m_checker.get() == checker)
            m_checker.reset();
    });
}

// Turns a location status into the next step. The answer can arrive after the user has moved on,
// so it is dropped unless this view is the window's content; otherwise it could open a sheet or go
// back from another screen.
void VXWiFiListView::changeLocation(int status)
{
    if (!varnixWindow() || varnixWindow()->contentView() != this) {
        VXLogWarn(QStringLiteral("current view is not visible!"));
        return;
    }
    // Either button leads back to the previous screen; index 0 opens the location settings first,
    // if env provides a way to do so.
    auto alertThenBack = [this] {
        vx_stopRefresh();
        // The sheet answers later, so the view is held weakly and checked before use in case it
        // has been destroyed meanwhile.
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
        // Goes back at once with no sheet. Unlike back(), this keeps the selection and the entry
        // as they are.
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
    // An unknown status still fetches the list, but the gate has not refreshed the password or
    // currentSSID for it.
    default:
        VXLogWarn(QString::fromUtf8("定位服务：未知状态 ⚠️ %1 ⚠️").arg(status));
        fetchWIFIList();
    }
}

void VXWiFiListView::updateWifiList()
{
    VXLogInfo(QStringLiteral("start fetch WiFi list btn"));
    // False from vx_startLoading until vx_stopRefresh. It is still true while the permission check
    // is pending, so a click then starts a new gate that replaces the checker.
    if (!enableRefresh) {
        VXLogError(QString::fromUtf8("🈲 Disable Click"));
        return;
    }
    // A new list may order its networks differently, so an old row number could point to another
    // network; the choice returns to row 0.
    m_model->setSelectRow(0);
    RunLocationGate(true);
}

// Starts a load and clears the mark that the name was edited. The callback fills the fields and
// then ends the loading state, even when the list came back empty.
void VXWiFiListView::fetchWIFIList()
{
    VXLogInfo(QString::fromUtf8("🏷"));
    m_model->setEditedSSID(false);
    vx_startLoading();
    // The fetch may finish after the view is gone, so the callback checks this weak pointer first.
    QPointer<VXWiFiListView> self(this);
    m_model->fetchWIFIList([self] {
        if (!self)
            return;
        self->updateTextfieldSSIDAndPWD();
        self->updateBtnNextStepState();
        self->vx_stopRefresh();
    });
}

// Blocks further refreshes and blanks the button behind the activity indicator. Each start needs a
// matching vx_stopRefresh, or the button stays disabled.
void VXWiFiListView::vx_startLoading()
{
    VXLogInfo(QStringLiteral("start loading"));
    enableRefresh = false;
    activeView->show();
    updateButton->setText(QString());
    updateButton->setEnabled(false);
}

// Restores the idle state. It may be called with no load running, as the sheet path and the list
// entry point do.
void VXWiFiListView::vx_stopRefresh()
{
    VXLogInfo(QStringLiteral("stop loading"));
    activeView->hide();
    updateButton->setTitle(Tr("刷新"));
    updateButton->setEnabled(true);
    enableRefresh = true;
}

int VXWiFiListView::numberOfRows() const { return m_model->rowCount(); }

// The model's row must be set first, because the field update reads both the row and its network
// from the model.
bool VXWiFiListView::shouldSelectRow(int row)
{
    m_model->setSelectRow(row);
    updateTextfieldSSIDAndPWD();
    updateBtnNextStepState();
    return false; // the row draws its own highlight
}

// Passes the current text of both fields, read from the widgets and not from the entry model.
std::shared_ptr<VXWiFi> VXWiFiListView::selectedWiFi()
{
    return m_model->selectedWiFi(ssidTextField->text(), passwordTextField->text());
}

// Copies the chosen network into the entry model, not into the widgets; ShowFields does that on
// changed. An empty list leaves the fields as they are.
void VXWiFiListView::updateTextfieldSSIDAndPWD()
{
    VXLogInfo(QString::fromUtf8("select row👉🏻%1").arg(m_model->selectRow()));
    if (m_model->list_WIFI().empty()) {
        VXLogWarn(QStringLiteral("no available WIFI"));
        return;
    }
    const auto wifi = selectedWiFi();
    VXLogInfo(QStringLiteral("wifi ssid:%1").arg(Q(wifi->ssid)));
    // A network with a blank name, such as two spaces, keeps the name already in the entry, so it
    // does not wipe what the user typed.
    const QString ssid = roziz::Trim(wifi->ssid).empty() ? m_entry->ssid() : Q(wifi->ssid);
    // Only the computer's own network, the first row, carries a password.
    m_entry->setFields(ssid, m_model->selectRow() == 0 ? Q(wifi->password) : QString());
}

// Comparing the field with both inputs lights its own frame and clears the other in one pass.
void VXWiFiListView::controlDidBecomeFirstResponder(const QString&, QObject* field)
{
    SetFrameFocus(ssidView, field == ssidTextField);
    SetFrameFocus(passwordView, field == passwordTextField);
    m_entry->focusTaken();
}

void VXWiFiListView::controlTextDidChange(QObject* field)
{
    if (field == ssidTextField) {
        // Marked before selectedWiFi() is asked below, so the model already knows the name was
        // typed.
        m_model->setEditedSSID(true);
        m_entry->editSsid(ssidTextField->text());
    }
    // The length limit goes to the log here; the password itself is passed to the entry model
    // unshortened.
    VXLogInfo(QStringLiteral("maxLength:%1")
                  .arg(VXWiFiListViewModel::maxLengthBy(quint64(selectedWiFi()->security))));
    if (field == passwordTextField)
        m_entry->editPassword(passwordTextField->text());
}

// editingFinished fires on Return and on loss of focus, and both fields are handled alike.
void VXWiFiListView::controlTextDidEndEditing(QObject*) { m_entry->endEditing(); }

void VXWiFiListView::updateBtnNextStepState() { btn_nextStep->setDisable(!m_entry->nextEnabled()); }

void VXWiFiListView::next()
{
    VXLogInfo(QStringLiteral("next step"));
    // Without a printer the busy check still runs, with an empty type string.
    const std::string model = printer ? printer->printerType() : std::string();
    const QString busy = m_entry->busyText(model);
    // An empty text means not busy. Otherwise the text itself is the sheet's message key and the
    // step ends here.
    if (!busy.isEmpty()) {
        lastSheet =
            ShowSheet(this, "温馨提示：", busy.toUtf8().constData(), {QString::fromUtf8("确定")});
        VXLogWarn(QStringLiteral("printer is busy now"));
        return;
    }
    // The name is trimmed for this test, so one made of spaces stops here too, with a log entry
    // and no sheet.
    if (m_entry->ssid().trimmed().isEmpty()) {
        VXLogError(QStringLiteral("ssid is empty"));
        return;
    }
    auto wifi = m_entry->networkToSend();
    VXLogInfo(QString::fromUtf8("ssid👉🏻%1").arg(m_entry->ssid()));
    installingView->printer = printer;
    installingView->wifi = wifi;
    // Reset before the push, so the installing view does not open with the progress of an earlier
    // run.
    installingView->progressView->setProgress(0);
    pushView(installingView);
}

// Leaving clears the choice and the entry. Because the row is 0 again, the next
// ff_discoverPrinterAndUpdataWIFIList runs the location gate instead of restoring an old
// selection.
void VXWiFiListView::back()
{
    m_model->setSelectRow(0);
    m_model->forgetSelection();
    m_entry->clear();
    SetFrameFocus(ssidView, false);
    SetFrameFocus(passwordView, false);
    backPreviousView();
}

// ---- VXNetworkWithManualAddition --------------------------------------------------

VXNetworkWithManualAddition::VXNetworkWithManualAddition(const WizardEnv* env, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::ManualView>()), m_env(env)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXNetworkWithManualAddition"));
    ssidTextField = m_ui->ssidTextField;
    passwordTextField = m_ui->passwordTextField;
    ssidView = m_ui->ssidView;
    passwordView = m_ui->passwordView;
    showPwdBtn = m_ui->showPwdBtn;
    printWiFiHomePage = m_ui->printWiFiHomePage;
    previousBtn = m_ui->previousBtn;
    nextBtn = m_ui->nextBtn;
    pwdFormatter = new foundation::VXCustomTextFieldFromatter(passwordTextField);

    NetworkEntryModel::Env entryEnv;
    entryEnv.destinations = [env] { return env->destinations(); };
    entryEnv.productConfigPath = m_env->productConfigPath;
    // This screen's entry gets the manager, which the list screen's does not. It has no
    // securityOf, as there is no list to look a name up in.
    entryEnv.manager = m_env->manager;
    m_entry = new NetworkEntryModel(NetworkEntryModel::Screen::Manual, entryEnv, this);

    connect(ssidTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(ssidTextField); });
    connect(passwordTextField, &QLineEdit::textEdited, this,
            [this] { controlTextDidChange(passwordTextField); });
    connect(ssidTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(ssidTextField); });
    connect(passwordTextField, &QLineEdit::editingFinished, this,
            [this] { controlTextDidEndEditing(passwordTextField); });
    connect(showPwdBtn, &QCheckBox::clicked, this, [this] { showPassword(); });
    connect(printWiFiHomePage, &QPushButton::clicked, this, [this] { printWiFiList(); });
    connect(previousBtn, &QPushButton::clicked, this, [this] { backPrevious(); });
    connect(nextBtn, &QPushButton::clicked, this, [this] { nextView(); });
    connect(m_entry, &NetworkEntryModel::changed, this, [this] { ShowFields(); });
    // The first signal argument is ignored; the key becomes the message of a sheet with one
    // button.
    connect(m_entry, &NetworkEntryModel::userMessage, this, [this](int, const QString& key) {
        lastSheet =
            ShowSheet(this, "温馨提示：", key.toUtf8().constData(), {QString::fromUtf8("确定")});
    });

    // ff_config
    printWiFiHomePage->setTextOnColor(Qt::white);
    printWiFiHomePage->setBorderOnColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    printWiFiHomePage->setOnBlackColor(ColorFromHex(QStringLiteral("0x80B5FF")));
    printWiFiHomePage->hoverColor = ColorFromHex(QStringLiteral("0x4E8DE3"));
    printWiFiHomePage->defaultColor = ColorFromHex(QStringLiteral("0x80B5FF"));
    printWiFiHomePage->setCornerRadius(4);
    printWiFiHomePage->awakeFromNib(); // loading takes the form's state: On after it
    printWiFiHomePage->setState(1);
    StyleOutlinedRed(previousBtn);
    nextBtn->awakeFromNib();
    SetFrameFocus(ssidView, false);
    SetFrameFocus(passwordView, false);
    // The limit is set before the formatter is installed, so it applies from the first check of
    // the field.
    pwdFormatter->setMaximumLength(NetworkEntryModel::kMaxPasswordUnits);
    passwordTextField->setValidator(pwdFormatter);
    passwordTextField->setDelegate(this);
    ssidTextField->setDelegate(this);
    setDefaultButton(nextBtn);
    setFirstFocus(ssidTextField);
}

VXNetworkWithManualAddition::~VXNetworkWithManualAddition() = default;

// The entry survives leaving this screen, so the Next button is worked out again from what it
// still holds.
void VXNetworkWithManualAddition::viewDidApear()
{
    updateBtnNextStepState();
    vx_resetShowPwdBtn();
}

void VXNetworkWithManualAddition::vx_resetShowPwdBtn()
{
    ResetShowPassword(showPwdBtn, passwordTextField);
}

void VXNetworkWithManualAddition::showPassword()
{
    ShowPasswordAsTicked(showPwdBtn, passwordTextField);
}

void VXNetworkWithManualAddition::ShowFields()
{
    Show(ssidTextField, m_entry->ssid());
    Show(passwordTextField, m_entry->password());
    updateBtnNextStepState();
}

void VXNetworkWithManualAddition::controlDidBecomeFirstResponder(const QString&, QObject* field)
{
    SetFrameFocus(ssidView, field == ssidTextField);
    SetFrameFocus(passwordView, field == passwordTextField);
    m_entry->focusTaken();
}

void VXNetworkWithManualAddition::controlTextDidChange(QObject* field)
{
    if (field == ssidTextField)
        m_entry->editSsid(ssidTextField->text());
    else if (field == passwordTextField)
        m_entry->editPassword(passwordTextField->text());
}

void VXNetworkWithManualAddition::controlTextDidEndEditing(QObject*) { m_entry->endEditing(); }

void VXNetworkWithManualAddition::updateBtnNextStepState()
{
    nextBtn->setDisable(!m_entry->nextEnabled());
}

// Messages the entry model sends through userMessage open as sheets by way of the constructor's
// connection.
void VXNetworkWithManualAddition::printWiFiList() { m_entry->printInformationPage(printer); }

void VXNetworkWithManualAddition::nextView()
{
    VXLogInfo(QStringLiteral("next step"));
    // Without a printer the busy question is skipped, unlike on the list screen, and the name
    // check comes next.
    const QString busy = printer ? m_entry->busyText(printer->printerType()) : QString();
    if (!busy.isEmpty()) {
        VXLogWarn(QStringLiteral("printer is busy now"));
        lastSheet =
            ShowSheet(this, "温馨提示：", busy.toUtf8().constData(), {QString::fromUtf8("确定")});
        return;
    }
    // A name made only of spaces counts as empty; the step ends with a log entry and the fields
    // stay as they are.
    if (m_entry->ssid().trimmed().isEmpty()) {
        VXLogWarn(QStringLiteral("empty ssid"));
        return;
    }
    installingView->printer = printer;
    installingView->wifi = m_entry->networkToSend();
    pushView(installingView);
}

// Unlike the list screen's back(), this does not clear the entry, so the typed name and password
// remain for a return to this screen.
void VXNetworkWithManualAddition::backPrevious() { backPreviousView(); }

} // namespace vx::wifisetup
