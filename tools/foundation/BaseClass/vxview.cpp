#include "tools/foundation/BaseClass/vxview.h"

#include "tools/foundation/BaseClass/vxlog.h"

namespace vx::foundation {

VXWindow::VXWindow(QWidget* parent) : QMainWindow(parent)
{
    // Closing hides the window; it is never deleted by closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void VXWindow::setContentView(VXView* view)
{
    QWidget* old = centralWidget();
    if (old == view)
        return;
    if (old) {
        takeCentralWidget(); // keeps the old screen alive: setCentralWidget would delete it
        old->hide();
        old->setParent(this);
    }
    setCentralWidget(view);
    if (view) {
        view->show();
        view->viewDidMoveToWindow();
    }
}

VXView* VXWindow::contentView() const { return qobject_cast<VXView*>(centralWidget()); }

VXView::VXView(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
}

QString VXView::description() const
{
    return QStringLiteral("<%1: %2>")
        .arg(QString::fromLatin1(metaObject()->className()), objectName());
}

VXWindow* VXView::varnixWindow() const { return qobject_cast<VXWindow*>(window()); }

void VXView::pushView(VXView* next)
{
    if (!next)
        return;
    next->setPreView(this);
    VXLogInfo(QString::fromUtf8("go to \U0001F449\U0001F3FB%1").arg(next->description()));
    if (VXWindow* w = varnixWindow())
        w->setContentView(next);
}

void VXView::backPreviousView()
{
    if (!m_preView)
        return;
    VXLogInfo(QString::fromUtf8("pre step\U0001F449\U0001F3FB%1").arg(m_preView->description()));
    if (VXWindow* w = varnixWindow())
        w->setContentView(m_preView);
}

void VXView::viewDidMoveToWindow()
{
    VXWindow* w = varnixWindow();
    if (w && w->contentView() == this) {
        viewDidApear();
        emit didAppear();
    }
}

} // namespace vx::foundation
