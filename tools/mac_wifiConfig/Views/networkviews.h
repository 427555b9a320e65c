// The two screens where the user gives the network the printer is to join:
// the Wi-Fi list (the networks the computer sees, its own first with the
// saved password) and the manual entry used when the computer's Wi-Fi is
// off, which can also have the printer print its Wi-Fi information page.
#pragma once

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QProgressBar>

#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_wifiConfig/Views/wizardenv.h"

namespace vx::wifisetup {

class VXInstallingView;

// One row of the list: name, security label, signal.
class VXTableCellView : public QFrame
{
    Q_OBJECT
public:
    explicit VXTableCellView(QWidget* parent = nullptr);
    void updateDataBy(const VXWiFi& wifi);
    void setIsSelect(bool select);
    bool isSelect() const { return m_isSelect; }
    QLabel* label1;
    QLabel* label2;
    QLabel* label3;

private:
    bool m_isSelect = false;
};

// A framed input field: the border follows the focus.
QFrame* FieldFrame(QWidget* field, QWidget* parent);
void SetFrameFocus(QFrame* frame, bool focused);

class VXWiFiListView : public foundation::VXView
{
    Q_OBJECT
public:
    VXWiFiListView(const WizardEnv* env, QWidget* parent = nullptr);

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

    VXWiFiListViewModel& viewModel();
    qint64 selectRow = 0;
    bool enableRefresh = true;
    bool editedSSID = false;
    QString lastPwd;
    QString currentSSID;
    QPointer<QMessageBox> lastSheet;

    foundation::VXListView* wifiListView;
    QListWidget* tableView;
    QFrame* ssidView;
    QFrame* passwordView;
    foundation::VXTextfield* ssidTextField;
    foundation::VXTextfield* passwordTextField;
    foundation::VXDefaultStyleBtn* btn_nextStep;
    foundation::VXButton* btn_showPwd;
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
    void updateWiFiListView();
    void updateTextfieldSSIDAndPWD();
    void updateBtnNextStepState();
    void showIsworkingAlert();

    const WizardEnv* m_env;
    std::unique_ptr<VXWiFiListViewModel> m_model;
    std::shared_ptr<VXWiFi> m_selected;
    std::unique_ptr<VXLocationPermissionChecker> m_checker;
    bool m_showPwd = false;
};

class VXNetworkWithManualAddition : public foundation::VXView
{
    Q_OBJECT
public:
    VXNetworkWithManualAddition(const WizardEnv* env, QWidget* parent = nullptr);

    std::shared_ptr<VXPrinter> printer;
    VXInstallingView* installingView = nullptr;

    void viewDidApear() override;
    void showPassword();
    Q_INVOKABLE void controlDidBecomeFirstResponder(const QString& name, QObject* field);
    void controlTextDidChange(QObject* field);
    void controlTextDidEndEditing(QObject* field);
    void updateBtnNextStepState();
    bool isWorkingWithPrintType(const std::string& model);
    void printWiFiList();
    void nextView();
    void backPrevious();

    QString lastPwd;
    QPointer<QMessageBox> lastSheet;
    foundation::VXTextfield* ssidTextField;
    foundation::VXTextfield* passwordTextField;
    QFrame* ssidView;
    QFrame* passwordView;
    foundation::VXCustomTextFieldFromatter* pwdFormatter;
    foundation::VXButton* showPwdBtn;
    foundation::VXButton* printWiFiHomePage;
    foundation::VXButton* previousBtn;
    foundation::VXDefaultStyleBtn* nextBtn;

private:
    void vx_resetShowPwdBtn();
    void showIsworkingAlert();

    const WizardEnv* m_env;
    bool m_showPwd = false;
};

} // namespace vx::wifisetup
