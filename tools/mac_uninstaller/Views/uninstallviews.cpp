/*
 * Implements the uninstaller's three pages, its alert sheets and the window's close guard. The
 * list page passes the user's choices to the flow, and the flow's signals move the window on:
 * started shows the progress page, cancelled returns from it, and finished hands a report through
 * the progress page to the finish page. The manager's close state decides what closing the window
 * does, and the progress page sets it to finished before the last page is shown.
 */
#include "tools/mac_uninstaller/Views/uninstallviews.h"

#include <QPainter>
#include <QPushButton>

#include "tools/foundation/Common/uitext.h"
#include "tools/foundation/Common/vxhelper.h"
#include "ui_finishview.h"
#include "ui_progressview.h"
#include "ui_uninstallview.h"

namespace vx::removaltool {

using vx::foundation::ColorFromHex;
using vx::foundation::kLogInfo;

// The temporary byte array lives until the end of the full expression, so the pointer stays valid
// throughout the call.
QString Tr(const QString& key) { return VxTr(key.toUtf8().constData()); }

QString Tr(const char* key) { return VxTr(key); }

double VXButton::cornerRadius()
{
    // A bordered button whose radius is still 0 gets 4.0 on first use, and the value is stored;
    // without a border, 0 stays 0.
    if (isBorder() && m_cornerRadius == 0)
        m_cornerRadius = 4.0;
    return m_cornerRadius;
}

// ---- rows

void VXUninstallTableCellView::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const
{
    const bool chosen = index.data(PrinterListModel::SelectedRole).toBool();
    painter->save();
    vx::foundation::PaintListRow(painter, option, chosen);
    const QRect r = option.rect.adjusted(12, 0, -12, 0);
    const QString driver = Tr("驱动");
    // The label's width plus a gap of 8 is taken from the name's space, so a long name is cut with
    // an ellipsis before it reaches the label. In a row 300 wide, 276 remain after the margins; a
    // label 24 wide leaves 244 for the name.
    const int driverWidth = QFontMetrics(option.font).horizontalAdvance(driver) + 8;
    const QRect name(r.left(), r.top(), r.width() - driverWidth, r.height());
    painter->drawText(name, Qt::AlignVCenter | Qt::AlignLeft,
                      QFontMetrics(option.font)
                          .elidedText(index.data().toString(), Qt::ElideRight, name.width()));
    painter->drawText(r, Qt::AlignVCenter | Qt::AlignRight, driver);
    vx::foundation::PaintListRowFocus(painter, option);
    painter->restore();
}

QSize VXUninstallTableCellView::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const
{
    // Rows have a fixed height of 40; only the width comes from the base class.
    return QSize(QStyledItemDelegate::sizeHint(option, index).width(), 40);
}

// ---- sheets

void WidgetAlert::vx_showAlert(const QString& titleKey, const QString& msgKey,
                               const QStringList& buttonKeys, std::function<void(int)> complete)
{
    VX_LOG(kLogInfo, QString::fromUtf8("title\U0001F449\U0001F3FB%1, msg\U0001F449\U0001F3FB%2")
                         .arg(titleKey, msgKey));
    // The window is looked up for each sheet; without one the box has no parent.
    QWidget* front = m_front ? m_front() : nullptr;
    auto* box = new QMessageBox(front);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setText(Tr(titleKey));
    box->setInformativeText(Tr(msgKey));
    QList<QAbstractButton*> buttons;
    for (const QString& key : buttonKeys) {
        VX_LOG(kLogInfo, QString::fromUtf8("title\U0001F449\U0001F3FB%1").arg(key));
        // The first key becomes the accepting button and those after it rejecting ones, so the
        // order of buttonKeys carries meaning.
        buttons << box->addButton(Tr(key), buttons.isEmpty() ? QMessageBox::AcceptRole
                                                             : QMessageBox::RejectRole);
    }
    box->setWindowModality(Qt::WindowModal); // a sheet on the window
    QObject::connect(
        box, &QMessageBox::buttonClicked, box, [buttons, complete](QAbstractButton* b) {
            // The answer is 1000 plus the button's place in buttonKeys: 1000 for the first, 1001
            // for the second. Callers compare with these numbers, and the captured list keeps the
            // order in which the buttons were added.
            const int response = 1000 + static_cast<int>(buttons.indexOf(b));
            VX_LOG(kLogInfo, QString::fromUtf8("Select\U0001F449\U0001F3FB%1").arg(response));
            if (complete)
                complete(response);
        });
    m_box = box;
    // open() returns at once, so the answer arrives later through complete; code after a call to
    // vx_showAlert runs before the user has chosen. The box deletes itself when it closes.
    box->open();
}

// ---- finish page

VXFinishView::VXFinishView(std::function<void()> exitApp, int quitMs, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::FinishView>()), m_exit(std::move(exitApp))
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXFinishView"));
    conLabel = m_ui->conLabel;
    detailsLabel = m_ui->detailsLabel;
    done = m_ui->done;
    const QString text = Tr("恭喜，您已成功卸载驱动，感谢您的使用。");
    // An empty translation leaves the text from the form in place.
    if (vx::foundation::IsPresent(text))
        conLabel->setText(text);
    detailsLabel->hide();
    done->awakeFromNib();
    done->setState(1);
    connect(done, &QPushButton::clicked, this, &VXFinishView::finishAction);
    quitTimer = new QTimer(this);
    // The timer is only prepared here. It starts in viewDidApear, and its timeout takes the same
    // path as the button.
    quitTimer->setSingleShot(true);
    quitTimer->setInterval(quitMs);
    connect(quitTimer, &QTimer::timeout, this, &VXFinishView::finishAction);
    setDefaultButton(done);
}

// Defined here, where the generated header makes Ui::FinishView a complete type, as the unique_ptr
// needs to delete it.
VXFinishView::~VXFinishView() = default;

// Must run before the page appears, because viewDidApear reads m_complete to decide whether the
// tool ends by itself. An incomplete uninstall lists just the parts that have something to tell,
// with failures ahead of what was removed or stopped.
void VXFinishView::showReport(const UninstallReport& report)
{
    m_complete = report.Complete();
    if (m_complete) {
        conLabel->setText(Tr("恭喜，您已成功卸载驱动，感谢您的使用。"));
        detailsLabel->hide();
        return;
    }
    conLabel->setText(Tr("驱动未能完全卸载。"));
    QStringList lines;
    // The key is translated first and %Text% filled in afterwards, so a translation may place the
    // names anywhere. Two failed queues "A" and "B" appear as "A, B" in one line.
    auto line = [&lines](const char* key, const QString& text) {
        lines << Tr(key).replace(QStringLiteral("%Text%"), text);
    };
    if (!report.scriptOk)
        line("卸载脚本未能完成：%Text%", report.scriptError);
    if (!report.failedQueues.isEmpty())
        line("未能删除的打印机：%Text%", report.failedQueues.join(QStringLiteral(", ")));
    if (!report.removedQueues.isEmpty())
        line("已删除的打印机：%Text%", report.removedQueues.join(QStringLiteral(", ")));
    if (!report.stoppedPrograms.isEmpty())
        line("已停止的程序：%Text%", report.stoppedPrograms.join(QStringLiteral(", ")));
    detailsLabel->setText(lines.join(QLatin1Char('\n')));
    detailsLabel->show();
}

void VXFinishView::viewDidApear()
{
    // The tool ends by itself only after a complete uninstall: a report of
    // what failed stays until the user has read it.
    if (m_complete)
        quitTimer->start();
}

void VXFinishView::finishAction()
{
    // Stopping the timer first keeps a click on the button from being followed by a second exit
    // when the time runs out.
    quitTimer->stop();
    if (m_exit)
        m_exit();
}

// ---- progress page

VXUninastallProgressView::VXUninastallProgressView(VXUninstallManager* manager,
                                                   VXFinishView* finish, QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::ProgressView>()), m_manager(manager),
      m_finish(finish)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXUninastallProgressView"));
    installProgressView = m_ui->installProgressView;
    timer = new QTimer(this);
    // The bar measures time, not work: each tick adds 2, so ten ticks add 20 in a second.
    timer->setInterval(100);
    connect(timer, &QTimer::timeout, this, &VXUninastallProgressView::tick);
}

VXUninastallProgressView::~VXUninastallProgressView() = default;

void VXUninastallProgressView::viewDidApear()
{
    progressValue = 0;
    installProgressView->setProgress(0);
    // The first tick is made directly, so the bar shows 2 without waiting 100 ms. If the timer is
    // already running, only the value starts over.
    if (!timer->isActive()) {
        timer->start();
        tick();
    }
}

void VXUninastallProgressView::tick()
{
    // The bar stops short of passing kWorkingLimit and waits there; only workFinished takes it to
    // 100.
    if (progressValue + 2 <= kWorkingLimit) {
        progressValue += 2;
        installProgressView->setProgress(static_cast<quint64>(progressValue));
    }
}

void VXUninastallProgressView::workFinished(const UninstallReport& report)
{
    timer->stop();
    progressValue = 100;
    installProgressView->setProgress(100);
    // The close state changes before the finish page is pushed, so closing the window there quits
    // instead of being ignored.
    m_manager->setCloseEnable(1);
    m_finish->showReport(report);
    pushView(m_finish);
}

// ---- list page

VXUninstallView::VXUninstallView(UninstallFlow* flow, VXUninastallProgressView* progress,
                                 QWidget* parent)
    : VXView(parent), m_ui(std::make_unique<Ui::UninstallView>()), m_flow(flow)
{
    m_ui->setupUi(this);
    setObjectName(QStringLiteral("VXUninstallView"));
    deletePrinterTableView = m_ui->deletePrinterTableView;
    deleteOneBtn = m_ui->deleteOneBtn;
    deleteAllBtn = m_ui->deleteAllBtn;
    // The model belongs to the flow, so the flow has to outlive this page. Setting it also gives
    // the view a new selection model, which is why the connection to selectionModel() must come
    // later.
    deletePrinterTableView->setModel(m_flow->model());
    deletePrinterTableView->setItemDelegate(new VXUninstallTableCellView(deletePrinterTableView));
    deleteOneBtn->awakeFromNib();
    deleteAllBtn->awakeFromNib();
    deleteAllBtn->setState(1);
    deleteOneBtn->setEnabled(false);

    // A click or the arrow keys choose a row.
    connect(deletePrinterTableView, &QListView::pressed, this,
            [this](const QModelIndex& index) { m_flow->selectRowAt(index.row()); });
    connect(deletePrinterTableView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& index) {
                // An invalid index, as after the list is emptied, is ignored, and a row the flow
                // already has chosen is not sent to it again.
                if (index.isValid() && index.row() != m_flow->selectRow())
                    m_flow->selectRowAt(index.row());
            });
    connect(deleteOneBtn, &QPushButton::clicked, m_flow, &UninstallFlow::deleteOneAction);
    connect(deleteAllBtn, &QPushButton::clicked, m_flow, &UninstallFlow::deleteAllAction);
    connect(m_flow, &UninstallFlow::deleteOneEnabledChanged, deleteOneBtn, &VXButton::setEnabled);
    connect(m_flow, &UninstallFlow::uninstallStarted, this,
            [this, progress] { pushView(progress); });
    connect(m_flow, &UninstallFlow::uninstallCancelled, this, [this, progress] {
        // The progress page is left only if it is the one on show, so a cancellation that comes
        // before it was pushed does not move the window back a page.
        progress->timer->stop();
        if (varnixWindow() && varnixWindow()->contentView() == progress)
            progress->backPreviousView();
    });
    connect(m_flow, &UninstallFlow::uninstallFinished, progress,
            &VXUninastallProgressView::workFinished);
    // Deleting the chosen queue is the page's default: it asks first, and
    // does nothing while no queue is chosen.
    setDefaultButton(deleteOneBtn);
    setFirstFocus(deletePrinterTableView);
}

VXUninstallView::~VXUninstallView() = default;

void VXUninstallView::viewDidApear()
{
    m_flow->viewDidApear();
    // Comes after the flow's own call, so the button is off when the page appears, until the flow
    // reports a choice through deleteOneEnabledChanged.
    deleteOneBtn->setEnabled(false);
}

// ---- window

RemovalWindow::RemovalWindow(VXUninstallManager* manager, std::function<void()> exitApp,
                             VXCommonAlert* alert)
    : m_manager(manager), m_exit(std::move(exitApp)), m_alert(alert)
{
    setWindowTitle(Tr("驱动卸载向导"));
    resize(560, 400);
}

// Works as the guard for closing: the state decides between asking, quitting and doing nothing.
void RemovalWindow::closeApplication()
{
    switch (m_manager->closeEnable()) {
    case 0:
        m_alert->vx_showAlert(QString::fromUtf8("您确定要退出驱动卸载向导吗？"),
                              QString::fromUtf8("确定"), QString::fromUtf8("取消"),
                              [this](int response) {
                                  // 1000 is the first button, the confirming one; another answer
                                  // leaves the window open.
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

} // namespace vx::removaltool
