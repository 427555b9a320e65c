#include "tools/mac_uninstaller/Views/uninstallviews.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/Common/vxhelper.h"

namespace vx::removaltool {

using vx::foundation::ColorFromHex;
using vx::foundation::kLogInfo;

QString Tr(const QString& key)
{
    return vx::foundation::VXApp::shared()->bundle().localizedString(key);
}

QString Tr(const char* key) { return Tr(QString::fromUtf8(key)); }

double VXButton::cornerRadius()
{
    if (isBorder() && m_cornerRadius == 0)
        m_cornerRadius = 4.0;
    return m_cornerRadius;
}

VXUninstallTableCellView::VXUninstallTableCellView(const QString& printerType, bool selected,
                                                   QWidget* parent)
    : QWidget(parent), m_select(selected)
{
    setObjectName(QStringLiteral("VXUninstallTableCellView"));
    label1 = new QLabel(printerType, this);
    label2 = new QLabel(Tr("驱动"), this);
    auto* l = new QHBoxLayout(this);
    l->addWidget(label1, 1);
    l->addWidget(label2);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window,
               selected ? ColorFromHex(QStringLiteral("0x69A2EE")) : QColor(Qt::white));
    p.setColor(QPalette::WindowText, selected ? Qt::white : Qt::black);
    setPalette(p);
    label1->setPalette(p);
    label2->setPalette(p);
}

void WidgetAlert::vx_showAlert(const QString& titleKey, const QString& msgKey,
                               const QStringList& buttonKeys, std::function<void(int)> complete)
{
    VX_LOG(kLogInfo, QString::fromUtf8("title\U0001F449\U0001F3FB%1, msg\U0001F449\U0001F3FB%2")
                         .arg(titleKey, msgKey));
    QWidget* front = m_front ? m_front() : nullptr;
    auto* box = new QMessageBox(front);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(Tr(titleKey));
    box->setInformativeText(Tr(msgKey));
    QList<QAbstractButton*> buttons;
    for (const QString& key : buttonKeys) {
        VX_LOG(kLogInfo, QString::fromUtf8("title\U0001F449\U0001F3FB%1").arg(key));
        buttons << box->addButton(Tr(key), buttons.isEmpty() ? QMessageBox::AcceptRole
                                                             : QMessageBox::RejectRole);
    }
    box->setWindowModality(Qt::WindowModal); // a sheet on the window
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [buttons, complete](QAbstractButton* b) {
            const int response = 1000 + static_cast<int>(buttons.indexOf(b));
            VX_LOG(kLogInfo, QString::fromUtf8("Select\U0001F449\U0001F3FB%1").arg(response));
            if (complete)
                complete(response);
        });
    m_box = box;
    box->open();
}

VXFinishView::VXFinishView(std::function<void()> exitApp, QWidget* parent)
    : VXView(parent), m_exit(std::move(exitApp))
{
    setObjectName(QStringLiteral("VXFinishView"));
    conLabel = new QLabel(this);
    conLabel->setAlignment(Qt::AlignCenter);
    conLabel->setWordWrap(true);
    const QString text = Tr("恭喜，您已成功卸载驱动，感谢您的使用。");
    if (vx::foundation::IsPresent(text))
        conLabel->setText(text);
    auto* done = new VXButton(Tr("完成"), this);
    done->awakeFromNib();
    done->setState(1);
    connect(done, &QPushButton::clicked, this, &VXFinishView::finishAction);
    auto* l = new QVBoxLayout(this);
    l->addStretch();
    l->addWidget(conLabel);
    l->addStretch();
    l->addWidget(done, 0, Qt::AlignRight);
    quitTimer = new QTimer(this);
    quitTimer->setSingleShot(true);
    quitTimer->setInterval(10000);
    connect(quitTimer, &QTimer::timeout, this, &VXFinishView::finishAction);
}

void VXFinishView::viewDidApear() { quitTimer->start(); }

void VXFinishView::finishAction()
{
    quitTimer->stop();
    if (m_exit)
        m_exit();
}

VXUninastallProgressView::VXUninastallProgressView(VXUninstallManager* manager,
                                                   VXFinishView* finish, QWidget* parent)
    : VXView(parent), m_manager(manager), m_finish(finish)
{
    setObjectName(QStringLiteral("VXUninastallProgressView"));
    installProgressView = new vx::foundation::VXProgressView(this);
    installProgressView->setFixedHeight(10);
    auto* label = new QLabel(Tr("正在卸载驱动…"), this);
    auto* l = new QVBoxLayout(this);
    l->addStretch();
    l->addWidget(label, 0, Qt::AlignHCenter);
    l->addWidget(installProgressView);
    l->addStretch();
    timer = new QTimer(this);
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &VXUninastallProgressView::tick);
}

void VXUninastallProgressView::viewDidApear()
{
    progressValue = 0; // all removal work is done; the bar is a paced display
    if (!timer->isActive()) {
        timer->start();
        tick();
    }
}

void VXUninastallProgressView::tick()
{
    if (progressValue < 100) {
        progressValue += 2;
        installProgressView->setProgress(static_cast<quint64>(progressValue));
        return;
    }
    timer->stop();
    m_manager->setCloseEnable(1);
    pushView(m_finish);
}

VXUninstallView::VXUninstallView(UninstallFlow* flow, VXUninastallProgressView* progress,
                                 QWidget* parent)
    : VXView(parent), m_flow(flow)
{
    setObjectName(QStringLiteral("VXUninstallView"));
    auto* title = new QLabel(Tr("请选择要卸载的打印机驱动："), this);
    deletePrinterTableView = new QListWidget(this);
    deletePrinterTableView->setSelectionMode(
        QAbstractItemView::NoSelection); // the cells show the choice
    deleteOneBtn = new VXButton(Tr("删除所选"), this);
    deleteAllBtn = new VXButton(Tr("全部删除"), this);
    deleteOneBtn->awakeFromNib();
    deleteAllBtn->awakeFromNib();
    deleteAllBtn->setState(1);
    deleteOneBtn->setEnabled(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(deleteOneBtn);
    buttons->addWidget(deleteAllBtn);
    auto* l = new QVBoxLayout(this);
    l->addWidget(title);
    l->addWidget(deletePrinterTableView, 1);
    l->addLayout(buttons);

    connect(deletePrinterTableView, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_flow->selectRowAt(deletePrinterTableView->row(item));
    });
    connect(deleteOneBtn, &QPushButton::clicked, m_flow, &UninstallFlow::deleteOneAction);
    connect(deleteAllBtn, &QPushButton::clicked, m_flow, &UninstallFlow::deleteAllAction);
    connect(m_flow, &UninstallFlow::listChanged, this, &VXUninstallView::Rebuild);
    connect(m_flow, &UninstallFlow::deleteOneEnabledChanged, deleteOneBtn, &VXButton::setEnabled);
    connect(m_flow, &UninstallFlow::pushProgress, this, [this, progress] { pushView(progress); });
}

void VXUninstallView::viewDidApear() { m_flow->viewDidApear(); }

void VXUninstallView::Rebuild()
{
    deletePrinterTableView->clear();
    int row = 0;
    for (const VXPrinter& p : m_flow->list_printer()) {
        auto* item = new QListWidgetItem(deletePrinterTableView);
        auto* cell = new VXUninstallTableCellView(p.printerType, row == m_flow->selectRow());
        item->setSizeHint(QSize(0, 40));
        deletePrinterTableView->setItemWidget(item, cell);
        ++row;
    }
}

RemovalWindow::RemovalWindow(VXUninstallManager* manager, std::function<void()> exitApp,
                             VXCommonAlert* alert)
    : m_manager(manager), m_exit(std::move(exitApp)), m_alert(alert)
{
    setWindowTitle(Tr("驱动卸载向导"));
    resize(560, 400);
}

void RemovalWindow::closeApplication()
{
    switch (m_manager->closeEnable()) {
    case 0:
        m_alert->vx_showAlert(Tr("您确定要退出驱动卸载向导吗？"), QString::fromUtf8("确定"),
                              QString::fromUtf8("取消"), [this](int response) {
                                  if (response == 1000 && m_exit)
                                      m_exit();
                              });
        break;
    case 1:
        if (m_exit)
            m_exit();
        break;
    default:
        break; // an uninstall runs: the window stays
    }
}

void RemovalWindow::closeEvent(QCloseEvent* e)
{
    e->ignore();
    closeApplication();
}

} // namespace vx::removaltool
