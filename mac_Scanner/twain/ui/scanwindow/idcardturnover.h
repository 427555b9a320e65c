// The ID-card scan's question between its two passes: the front is done,
// turn the card over. OK scans the back; Cancel (or closing the window)
// ends the job without handing anything over.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class VXQD7176_IDCardTurnOver;
}

namespace vx::twain {

class VXQD7176_IDCardTurnOver : public QDialog
{
    Q_OBJECT
public:
    explicit VXQD7176_IDCardTurnOver(TextEnv env = TextEnv::current(), QWidget* parent = nullptr);
    ~VXQD7176_IDCardTurnOver() override;

    // Asks on the windows' thread, centred over the scan window; true for OK.
    bool ask();

    QLabel* messageText() const;
    QLabel* informativeText() const;
    QPushButton* okButton() const;
    QPushButton* cancelButton() const;

private:
    TextEnv m_env;
    std::unique_ptr<Ui::VXQD7176_IDCardTurnOver> m_ui;
};

} // namespace vx::twain
