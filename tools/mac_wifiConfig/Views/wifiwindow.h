// The wizard's window and what the application delegate does with it: the
// close button asks, quits or does nothing, by the access manager's close
// guard (0 ask, 1 quit at once, anything else: work runs, closing is ignored).
#pragma once

#include <QMessageBox>
#include <QPointer>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/mac_wifiConfig/Views/resultviews.h"

namespace vx::wifisetup {

class VXManager;

class WifiWindow : public foundation::VXWindow
{
    Q_OBJECT
public:
    WifiWindow(VXManager* manager, const ScreenActions* actions, QWidget* parent = nullptr);

    // Brings the window to the front and sets the close guard to 0.
    void applicationDidFinishLaunching();
    // The window's close button.
    void closeApplication() override;
    // The question sheet while it is open.
    QMessageBox* sheet() const { return m_sheet; }

private:
    VXManager* m_manager;
    const ScreenActions* m_actions;
    QPointer<QMessageBox> m_sheet;
};

} // namespace vx::wifisetup
