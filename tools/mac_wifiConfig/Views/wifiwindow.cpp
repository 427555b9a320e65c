/*
 * Shows the wizard's window and decides what its close button does. closeApplication reads the
 * manager's close guard anew at each call, so other code changes the outcome just by setting that
 * number. Quitting goes through the exitApp action, which may be unset; then nothing happens.
 */
#include "tools/mac_wifiConfig/Views/wifiwindow.h"

#include <QPushButton>

#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/mac_wifiConfig/Manager/vxmanager.h"

namespace vx::wifisetup {

WifiWindow::WifiWindow(VXManager* manager, const ScreenActions* actions, QWidget* parent)
    : VXWindow(parent), m_manager(manager), m_actions(actions)
{
    setObjectName(QStringLiteral("WifiWindow"));
    setWindowTitle(Tr("Wi-Fi配置工具"));
    resize(720, 480);
}

void WifiWindow::applicationDidFinishLaunching()
{
    show();
    raise();
    activateWindow();
    m_manager->setCloseEnable(0);
}

void WifiWindow::closeApplication()
{
    switch (m_manager->closeEnable()) {
    case 0: {
        // m_sheet is a QPointer: it turns null by itself when the closed box is deleted, so a
        // later close asks again.
        if (m_sheet)
            return; // already asking
        auto* box = new QMessageBox(this);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setObjectName(QStringLiteral("quitSheet"));
        box->setText(Tr("温馨提示："));
        box->setInformativeText(Tr("是否退出Wi-Fi配置工具?"));
        QPushButton* ok = box->addButton(Tr("确定"), QMessageBox::AcceptRole);
        box->addButton(Tr("取消"), QMessageBox::RejectRole);
        box->setWindowModality(Qt::WindowModal); // a sheet on the window
        connect(box, &QMessageBox::buttonClicked, this, [this, ok](QAbstractButton* b) {
            // buttonClicked fires for both buttons; without the comparison, Cancel would quit too.
            if (b == ok && m_actions->exitApp)
                m_actions->exitApp();
        });
        m_sheet = box;
        box->open();
        break;
    }
    case 1:
        if (m_actions->exitApp)
            m_actions->exitApp();
        break;
    default:
        VXLogInfo(QStringLiteral("busy: closing is ignored"));
        break;
    }
}

} // namespace vx::wifisetup
