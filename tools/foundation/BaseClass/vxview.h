// One window, one screen at a time. Every wizard step is a VXView; the
// window's content view (its central widget) is the current screen. Going
// forward (pushView) remembers where the next screen came from; going back
// shows that screen again; a screen starts its work in viewDidApear, which
// runs each time it becomes the content view.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QWidget>

namespace vx::foundation {

class VXView;

class VXWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit VXWindow(QWidget* parent = nullptr);

    // Makes view the content view. The previous one is kept (hidden, still
    // owned by the window) so a way back to it stays valid.
    void setContentView(VXView* view);
    VXView* contentView() const;
};

class VXView : public QWidget
{
    Q_OBJECT
public:
    explicit VXView(QWidget* parent = nullptr);

    // The screen that pushed this one; null for a start screen.
    VXView* preView() const { return m_preView; }
    void setPreView(VXView* v) { m_preView = v; }

    void pushView(VXView* next);
    void backPreviousView();
    // The hook: the screen became the content view.
    virtual void viewDidApear() {}
    // Called by VXWindow after the content view changed.
    void viewDidMoveToWindow();
    VXWindow* varnixWindow() const;

    // A short description for the log ("<ClassName: objectName>").
    QString description() const;

signals:
    void didAppear();

private:
    QPointer<VXView> m_preView;
};

} // namespace vx::foundation
