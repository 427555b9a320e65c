// The quick-setting detail window: a small modal window that lists, read
// only, the settings of the current quick setting in one of three content
// views (black and white, gray, colour). The scan window's detail button
// makes it with the values only the scan window knows, shows it centred
// over itself and lets it go when it closes.
#pragma once

#include "mac_Scanner/twain/ui/scanwindow/quicksettingdetailtexts.h"

#include <QDialog>

#include <memory>

class QPushButton;
class QStackedWidget;

namespace Ui {
class VXQD7176_QuickSettingDetailController;
}

namespace vx::twain {

class VXQD7176_QuickSettingDetailController : public QDialog
{
    Q_OBJECT
public:
    // Reads the settings object given (the shared one when null) when the
    // window loads.
    explicit VXQD7176_QuickSettingDetailController(TextEnv env = TextEnv::current(),
                                                   VXQD7176_ScanImgSetting* settings = nullptr,
                                                   QWidget* parent = nullptr);
    ~VXQD7176_QuickSettingDetailController() override;

    // The opener's values; before the window is shown.
    void setOpenerValues(const QuickSettingDetailValues& values);
    void setSpace(const QString& space, const QString& size);

    // Loads the values, centres over the scan window and runs modal.
    void showModal();
    // Loads the values into the window (showModal does it first).
    void windowDidLoad();

    const QuickSettingDetailTexts& texts() const { return m_texts; }
    QStackedWidget* contentViews() const;
    QPushButton* closeButton() const;

private:
    TextEnv m_env;
    VXQD7176_ScanImgSetting* m_settings;
    std::unique_ptr<Ui::VXQD7176_QuickSettingDetailController> m_ui;
    QuickSettingDetailValues m_opener;
    QuickSettingDetailTexts m_texts;
};

} // namespace vx::twain
