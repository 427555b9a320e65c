/*
 * Swaps the screens of a window and handles focus and Return on them. pushView and
 * backPreviousView both end in setContentView, which changes the central widget and then has the
 * new screen place the focus, run its hook and emit didAppear. The way back is one pointer kept in
 * each screen, not a stack.
 */
#include "tools/foundation/BaseClass/vxview.h"

#include <QCloseEvent>
#include <QKeyEvent>

#include "tools/foundation/BaseClass/vxapp.h"
#include "tools/foundation/BaseClass/vxlog.h"
#include "tools/foundation/Common/vxbutton.h"

namespace vx::foundation {

VXWindow::VXWindow(QWidget* parent) : QMainWindow(parent)
{
    // Closing hides the window; it is never deleted by closing.
    setAttribute(Qt::WA_DeleteOnClose, false);
}

void VXWindow::setContentView(VXView* view)
{
    QWidget* old = centralWidget();
    // Also ends a call with null on an empty window. Going on with the same view would run its
    // hook again.
    if (old == view)
        return;
    if (old) {
        takeCentralWidget(); // keeps the old screen alive: setCentralWidget would delete it
        old->hide();
        // takeCentralWidget leaves the old screen without a parent, so the window takes it back
        // here and deletes it with itself.
        old->setParent(this);
    }
    setCentralWidget(view);
    if (view) {
        view->show();
        view->viewDidMoveToWindow();
    }
}

VXView* VXWindow::contentView() const { return qobject_cast<VXView*>(centralWidget()); }

void VXWindow::closeEvent(QCloseEvent* e)
{
    if (ApplicationLeaving()) {
        e->accept();
        return;
    }
    // The window never closes by itself: the guard decides.
    e->ignore();
    closeApplication();
}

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
    // Set before the switch, so the hook of next already sees where it came from. An earlier
    // pusher is overwritten.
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
        // The keyboard starts on the screen, not on the hidden one before it.
        QWidget* first = m_firstFocus ? m_firstFocus.data() : m_default.data();
        // With no enabled control named, the focus goes to the next widget in the chain, but only
        // if it lies inside this screen.
        if (first && first->isEnabled())
            first->setFocus(Qt::OtherFocusReason);
        else if (QWidget* next = nextInFocusChain(); next && isAncestorOf(next))
            next->setFocus(Qt::OtherFocusReason);
        viewDidApear();
        emit didAppear();
    }
}

bool VXView::pressDefaultButton()
{
    QAbstractButton* b = m_default;
    if (!b || !b->isVisible() || !b->QWidget::isEnabled())
        return false;
    if (auto* styled = qobject_cast<VXButton*>(b))
        return styled->sendAction();
    if (auto* base = qobject_cast<VXBaseBtn*>(b)) {
        if (base->disable())
            return false;
    }
    b->click();
    return true;
}

void VXView::keyPressEvent(QKeyEvent* e)
{
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && m_default) {
        // Taken even when the button refuses or the key repeats, so the key goes no further and a
        // held Return presses once.
        e->accept();
        if (!e->isAutoRepeat())
            pressDefaultButton();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace vx::foundation
