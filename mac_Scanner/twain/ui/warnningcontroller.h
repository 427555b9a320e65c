// The warning window: a title, a message, an icon and an OK button, with a
// Cancel button for questions; every warning, error and question of the
// scan dialog and of the scanner manager facade goes through
// showWarnning, which answers 1 when OK ended the window and 0 otherwise
// (Cancel, the close box, Escape, or no window can be shown).
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QDialog>
#include <QPixmap>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class VXQD7176_WarnningController_newui;
}

namespace vx::twain {

class VXQD7176_WarnningController_newui : public QDialog
{
    Q_OBJECT
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString strContent READ strContent)

public:
    explicit VXQD7176_WarnningController_newui(TextEnv env = TextEnv::current(),
                                               QWidget* parent = nullptr);
    ~VXQD7176_WarnningController_newui() override;

    // Shows one warning and waits for the user's answer. Callable from any
    // thread: the window runs on the windows' thread while the caller waits.
    static int showWarnning(int type, const QString& title, const QString& message);
    static int showWarnning(int type, const QString& title, const QString& message,
                            const TextEnv& env);

    // Stores the request for the next showModal.
    void warnning(int type, const QString& title, const QString& message);
    // Shows the window centred over the scan window and runs it modal;
    // answers the result (1 OK, else 0). Windows' thread only.
    int showModal();
    int answer() const { return m_result; }

    QString title() const { return m_title; }
    QString strContent() const { return m_strContent; }
    const QPixmap& image() const { return m_image; }
    int type() const { return m_type; }

    QLabel* titleText() const;
    QLabel* messageField() const;
    QLabel* warnImageView() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

public slots:
    void ok();     // OK: result 1
    void cancel(); // Cancel: result stays 0

private:
    void windowDidLoad();

    TextEnv m_env;
    std::unique_ptr<Ui::VXQD7176_WarnningController_newui> m_ui;
    int m_type = 1;
    QString m_title, m_strContent;
    QPixmap m_image;
    int m_result = 0;
};

} // namespace vx::twain
