// The uninstaller's window: the list page, the progress page and the finish
// page (each a VXView), the row of the list, the sheets for tips and
// questions, and the window with its close guard.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_uninstaller/Manager/uninstallflow.h"

namespace vx::removaltool {

// Looks a key up in the tool's string tables.
QString Tr(const QString& key);
QString Tr(const char* key);

// This tool's button: bordered buttons without a radius get 4 points.
class VXButton : public vx::foundation::VXButton
{
    Q_OBJECT
public:
    using vx::foundation::VXButton::VXButton;
    double cornerRadius() override;
};

class VXUninstallTableCellView : public QWidget
{
    Q_OBJECT
public:
    explicit VXUninstallTableCellView(const QString& printerType, bool selected,
                                      QWidget* parent = nullptr);
    QLabel* label1;
    QLabel* label2;
    bool isSelect() const { return m_select; }

private:
    bool m_select;
};

class WidgetAlert : public VXCommonAlert
{
public:
    explicit WidgetAlert(std::function<QWidget*()> frontWindow) : m_front(std::move(frontWindow)) {}
    using VXCommonAlert::vx_showAlert;
    void vx_showAlert(const QString& titleKey, const QString& msgKey, const QStringList& buttonKeys,
                      std::function<void(int)> complete) override;
    // The sheet on screen, for tests and screenshots.
    QMessageBox* Current() const { return m_box; }

private:
    std::function<QWidget*()> m_front;
    QPointer<QMessageBox> m_box;
};

class VXFinishView : public vx::foundation::VXView
{
    Q_OBJECT
public:
    explicit VXFinishView(std::function<void()> exitApp, QWidget* parent = nullptr);
    void viewDidApear() override;
    void finishAction();
    QLabel* conLabel;
    QTimer* quitTimer; // 10 s after the page appeared

private:
    std::function<void()> m_exit;
};

class VXUninastallProgressView : public vx::foundation::VXView
{
    Q_OBJECT
public:
    VXUninastallProgressView(VXUninstallManager* manager, VXFinishView* finish,
                             QWidget* parent = nullptr);
    void viewDidApear() override;
    void tick(); // one 0.1 s step: +2 until 100, then the finish page
    vx::foundation::VXProgressView* installProgressView;
    QTimer* timer;
    int progressValue = 0;

private:
    VXUninstallManager* m_manager;
    VXFinishView* m_finish;
};

class VXUninstallView : public vx::foundation::VXView
{
    Q_OBJECT
public:
    VXUninstallView(UninstallFlow* flow, VXUninastallProgressView* progress,
                    QWidget* parent = nullptr);
    void viewDidApear() override;
    QListWidget* deletePrinterTableView;
    VXButton* deleteOneBtn;
    VXButton* deleteAllBtn;

private:
    void Rebuild();
    UninstallFlow* m_flow;
};

class RemovalWindow : public vx::foundation::VXWindow
{
    Q_OBJECT
public:
    RemovalWindow(VXUninstallManager* manager, std::function<void()> exitApp, VXCommonAlert* alert);
    // The close button, by the manager's closeEnable: 0 asks, 1 quits, else nothing.
    void closeApplication();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    VXUninstallManager* m_manager;
    std::function<void()> m_exit;
    VXCommonAlert* m_alert;
};

} // namespace vx::removaltool
