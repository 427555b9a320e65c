// The about window: the data source's name, version and copyright, run
// modal over the scan window by its about button.
#pragma once

#include "mac_Scanner/twain/ui/textenv.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace Ui {
class VXQD7176_AboutController;
}

namespace vx::twain {

class VXQD7176_AboutController : public QDialog
{
    Q_OBJECT
public:
    explicit VXQD7176_AboutController(TextEnv env = TextEnv::current(), QWidget* parent = nullptr);
    ~VXQD7176_AboutController() override;

    // Centred over the scan window, modal; returns when it closes.
    void showModal();

    QLabel* versionNumber() const;
    QPushButton* okButton() const;

private:
    TextEnv m_env;
    std::unique_ptr<Ui::VXQD7176_AboutController> m_ui;
};

} // namespace vx::twain
