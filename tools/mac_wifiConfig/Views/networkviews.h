// The two screens where the user gives the network the printer is to join:
// the Wi-Fi list (the networks the computer sees, its own first with the
// saved password) and the manual entry used when the computer's Wi-Fi is
// off, which can also have the printer print its Wi-Fi information page.
// Both show their model (the list model and a NetworkEntryModel) and
// forward the user's actions; the rules and the busy decision are the
// models'.
#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QStyledItemDelegate>

#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_wifiConfig/ViewModels/networkentry.h"
#include "tools/mac_wifiConfig/Views/wizardenv.h"

namespace Ui {
class WifiListView;
class ManualView;
} // namespace Ui

namespace vx::wifisetup {

class VXInstallingView;

// One row of the list: name, security label, signal; the chosen row in
// 0x69A2EE with white texts, the others white with black texts.
class VXTableCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The three texts of a row: name, security label, signal ("74%").
    static QStringList Texts(const QModelIndex& index);
};

// A framed input field: the border follows the focus.
void SetFrameFocus(QFrame* frame, bool focused);

class VXWiFiListView : public foundation::VXView
{
    Q_OBJECT
public:
    VXWiFiListView(const WizardEnv* env, QWidget* parent = nullptr);
    ~VXWiFiListView() override;

    std::shared_ptr<VXPrinter> printer;
    VXInstallingView* installingView = nullptr;

    void ff_discoverPrinterAndUpdataWIFIList();
    void updateWifiList();
    void showPassword();
    void back();
    void next();
    void changeLocation(int status);
    void viewDidApear() override;

    // Table and fields.
    int numberOfRows() const;
    bool shouldSelectRow(int row);
    Q_INVOKABLE void controlDidBecomeFirstResponder(const QString& name, QObject* field);
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);
    std::shared_ptr<VXWiFi> selectedWiFi();

    VXWiFiListViewModel& viewModel() { return *m_model; }
    NetworkEntryModel& entry() { return *m_entry; }
    qint64 selectRow() const { return m_model->selectRow(); }
    bool enableRefresh = true;
    QString currentSSID;
    QPointer<QMessageBox> lastSheet;

    foundation::VXListView* wifiListView;
    QListView* tableView;
    QFrame* ssidView;
    QFrame* passwordView;
    foundation::VXTextfield* ssidTextField;
    foundation::VXTextfield* passwordTextField;
    foundation::VXDefaultStyleBtn* btn_nextStep;
    QCheckBox* btn_showPwd;
    foundation::VXButton* updateButton;
    foundation::VXButton* previous;
    QProgressBar* activeView;

private:
    void ff_configViews();
    void vx_resetShowPwdBtn();
    void RunLocationGate(bool refresh);
    void fetchWIFIList();
    void vx_startLoading();
    void vx_stopRefresh();
    void updateTextfieldSSIDAndPWD();
    void updateBtnNextStepState();
    void ShowFields();

    std::unique_ptr<Ui::WifiListView> m_ui;
    const WizardEnv* m_env;
    VXWiFiListViewModel* m_model;
    NetworkEntryModel* m_entry;
    std::unique_ptr<VXLocationPermissionChecker> m_checker;
};

class VXNetworkWithManualAddition : public foundation::VXView
{
    Q_OBJECT
public:
    VXNetworkWithManualAddition(const WizardEnv* env, QWidget* parent = nullptr);
    ~VXNetworkWithManualAddition() override;

    std::shared_ptr<VXPrinter> printer;
    VXInstallingView* installingView = nullptr;

    void viewDidApear() override;
    void showPassword();
    Q_INVOKABLE void controlDidBecomeFirstResponder(const QString& name, QObject* field);
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);
    void updateBtnNextStepState();
    void printWiFiList();
    void nextView();
    void backPrevious();

    NetworkEntryModel& entry() { return *m_entry; }
    QPointer<QMessageBox> lastSheet;
    foundation::VXTextfield* ssidTextField;
    foundation::VXTextfield* passwordTextField;
    QFrame* ssidView;
    QFrame* passwordView;
    foundation::VXCustomTextFieldFromatter* pwdFormatter;
    QCheckBox* showPwdBtn;
    foundation::VXButton* printWiFiHomePage;
    foundation::VXButton* previousBtn;
    foundation::VXDefaultStyleBtn* nextBtn;

private:
    void vx_resetShowPwdBtn();
    void ShowFields();

    std::unique_ptr<Ui::ManualView> m_ui;
    const WizardEnv* m_env;
    NetworkEntryModel* m_entry;
};

} // namespace vx::wifisetup
