// The uninstaller's window: the list page, the progress page and the finish
// page (each a VXView built from its Designer form), the row of the list,
// the sheets for tips and questions, and the window with its close guard.
#pragma once

#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <functional>
#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"
#include "tools/mac_uninstaller/Manager/uninstallflow.h"

namespace Ui {
class UninstallView;
class ProgressView;
class FinishView;
} // namespace Ui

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

// One row: the queue's name and the word for a driver; the chosen row in
// 0x69A2EE with white texts, the others white with black texts.
class VXUninstallTableCellView : public QStyledItemDelegate
{
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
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
    VXFinishView(std::function<void()> exitApp, int quitMs, QWidget* parent = nullptr);
    ~VXFinishView() override;
    // What the uninstall did: the closing text when all of it went, else
    // what was removed and what was not.
    void showReport(const UninstallReport& report);
    void viewDidApear() override;
    void finishAction();
    QLabel* conLabel;
    QLabel* detailsLabel;
    VXButton* done;
    QTimer* quitTimer; // 10 s after a complete uninstall's page appeared

private:
    std::unique_ptr<Ui::FinishView> m_ui;
    std::function<void()> m_exit;
    bool m_complete = true;
};

// Shown while a complete uninstall works (the administrator's prompt, the
// script, stopping programs, removing queues): the bar moves by 2 every
// 0.1 s up to 90 while that work runs and reaches 100 when it has ended.
class VXUninastallProgressView : public vx::foundation::VXView
{
    Q_OBJECT
public:
    VXUninastallProgressView(VXUninstallManager* manager, VXFinishView* finish,
                             QWidget* parent = nullptr);
    ~VXUninastallProgressView() override;
    void viewDidApear() override;
    void tick(); // one 0.1 s step
    // The work has ended: the bar at 100, the finish page with the report.
    void workFinished(const UninstallReport& report);
    vx::foundation::VXProgressView* installProgressView;
    QTimer* timer;
    int progressValue = 0;
    static constexpr int kWorkingLimit = 90;

private:
    std::unique_ptr<Ui::ProgressView> m_ui;
    VXUninstallManager* m_manager;
    VXFinishView* m_finish;
};

class VXUninstallView : public vx::foundation::VXView
{
    Q_OBJECT
public:
    VXUninstallView(UninstallFlow* flow, VXUninastallProgressView* progress,
                    QWidget* parent = nullptr);
    ~VXUninstallView() override;
    void viewDidApear() override;
    QListView* deletePrinterTableView;
    VXButton* deleteOneBtn;
    VXButton* deleteAllBtn;

private:
    std::unique_ptr<Ui::UninstallView> m_ui;
    UninstallFlow* m_flow;
};

class RemovalWindow : public vx::foundation::VXWindow
{
    Q_OBJECT
public:
    RemovalWindow(VXUninstallManager* manager, std::function<void()> exitApp, VXCommonAlert* alert);
    // The close button, by the manager's closeEnable: 0 asks, 1 quits, else nothing.
    void closeApplication() override;

private:
    VXUninstallManager* m_manager;
    std::function<void()> m_exit;
    VXCommonAlert* m_alert;
};

} // namespace vx::removaltool
