// One window, one screen at a time. Every wizard step is a VXView; the
// window's content view (its central widget) is the current screen. Going
// forward (pushView) remembers where the next screen came from; going back
// shows that screen again; a screen starts its work in viewDidApear, which
// runs each time it becomes the content view.
//
// Keyboard: each screen names its default button, which Return and Enter
// press from anywhere on the screen (unless a focused button takes the key
// itself), and the control that takes the focus when the screen appears.
#pragma once

#include <QAbstractButton>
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

    // The window's close button: the tool's guard decides whether to ask,
    // to quit or to do nothing. Only a request of the user comes here;
    // once the application is leaving (ApplicationLeaving()) every close
    // goes through unasked.
    virtual void closeApplication() {}

protected:
    void closeEvent(QCloseEvent* e) override;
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

    void setDefaultButton(QAbstractButton* button) { m_default = button; }
    QAbstractButton* defaultButton() const { return m_default; }
    // The control focused when the screen appears (the default button when
    // none is named).
    void setFirstFocus(QWidget* w) { m_firstFocus = w; }
    // Presses the default button as the user would: a button that refuses
    // to act (disabled, or a styled button's own flag off) does nothing.
    // True when it acted.
    bool pressDefaultButton();

signals:
    void didAppear();

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QPointer<VXView> m_preView;
    QPointer<QAbstractButton> m_default;
    QPointer<QWidget> m_firstFocus;
};

} // namespace vx::foundation
