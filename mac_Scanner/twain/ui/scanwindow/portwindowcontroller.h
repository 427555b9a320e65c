// The port window: the choice of how the data source reaches the scanner
// (USB, a network scanner found by browsing, or an address typed by hand),
// run modal and centred over the scan window by its connection button. It
// shows its model (portwindowmodel.h) and forwards the user's actions.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/portwindowmodel.h"
#include "mac_Scanner/twain/ui/textenv.h"

#include <QDialog>

#include <memory>

namespace Ui {
class VXQD7176_PortWindowController;
}

namespace vx::twain {

class VXQD7176_PortWindowController : public QDialog
{
    Q_OBJECT
public:
    explicit VXQD7176_PortWindowController(TextEnv env = TextEnv::current(),
                                           PortWindowDeps deps = {}, QWidget* parent = nullptr);
    ~VXQD7176_PortWindowController() override;

    VXQD7176_PortWindowModel& model() { return *m_model; }
    // The window has loaded: texts, browsing, the current choice's mode.
    void awakeFromNib();
    // awakeFromNib, centred over the scan window, modal; true when OK closed it.
    bool showModal();

protected:
    // The close box is refused while OK's work runs.
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void Bind();
    void ShowAll();

    TextEnv m_env;
    std::unique_ptr<Ui::VXQD7176_PortWindowController> m_ui;
    std::unique_ptr<VXQD7176_PortWindowModel> m_model;
};

} // namespace vx::twain
