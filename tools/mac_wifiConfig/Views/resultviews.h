// The screens that end the wizard: success and failure of the USB way, the
// screen for settings the printer did not take (its Back lets the user
// correct the network), and the two WPS result screens where the user tells
// the tool what the printer reports. Each is built from its Designer form.
#pragma once

#include <QCheckBox>
#include <QLabel>

#include <functional>
#include <memory>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"

namespace Ui {
class CompleteView;
class FailedView;
class ConfigFailedView;
class WpsResultView;
} // namespace Ui

namespace vx::wifisetup {

class VXManager;

// Looks a key up in the tool's string tables.
QString Tr(const char* key);

// What the screens do outside themselves; main fills it, tests record it.
struct ScreenActions
{
    std::function<void()> exitApp;        // VXApp's vx_exitApp: farewell lines, then quit
    std::function<void(int)> exitProcess; // ends the process at once with a status
    // Opens the desktop's printer settings; false when its program would not start.
    std::function<bool()> openAddPrinter;
    std::function<void()> flushLogs; // the log files reach the disk
};

// Styles of the result screens' buttons.
void StyleFilledRed(foundation::VXButton* b);
void StyleOutlinedRed(foundation::VXButton* b);

// The add-printer check box of the success screens: opens the printer
// settings when ticked; when they cannot be opened it says so below the box
// and unticks it, so the next Finish ends the tool. Answers whether the
// screen may end now.
bool AddPrinterIfTicked(QCheckBox* box, QLabel* error, const ScreenActions* actions);

class VXCompleteView : public foundation::VXView
{
    Q_OBJECT
public:
    explicit VXCompleteView(const ScreenActions* actions, QWidget* parent = nullptr);
    ~VXCompleteView() override;
    void ff_config();
    void addPrinterNow(); // the check box was clicked
    void over();
    bool isSelectFlag() const { return addPrinter->isChecked(); }
    // The printer's address on its new network ("" when it reported none).
    void setAddress(const QString& ip);

    QLabel* title;
    QLabel* addressLabel;
    QLabel* addPrinterError;
    QCheckBox* addPrinter;
    foundation::VXButton* complateBtn;

private:
    std::unique_ptr<Ui::CompleteView> m_ui;
    const ScreenActions* m_actions;
};

class VXFailedView : public foundation::VXView
{
    Q_OBJECT
public:
    explicit VXFailedView(const ScreenActions* actions, QWidget* parent = nullptr);
    ~VXFailedView() override;
    void viewDidApear() override;
    void ff_judgeError();
    void backAction();
    // The key of the text ff_judgeError chooses.
    QString ErrorKey() const;

    QLabel* errorMessage;
    foundation::VXButton* complateBtn;
    bool showInterfaceError = false;
    bool showWiFiCapabilityError = false;
    quint64 wifiCapabilityError = 0;

private:
    std::unique_ptr<Ui::FailedView> m_ui;
    const ScreenActions* m_actions;
};

class VXConfigFailedView : public foundation::VXView
{
    Q_OBJECT
public:
    VXConfigFailedView(VXManager* manager, QWidget* parent = nullptr);
    ~VXConfigFailedView() override;
    // Why the settings were not taken, shown under the screen's own text
    // ("" for the plain case).
    void setReason(const QString& text);
    void backAction();

    QLabel* message;
    QLabel* reason;
    foundation::VXButton* previous;

private:
    std::unique_ptr<Ui::ConfigFailedView> m_ui;
    VXManager* m_manager;
};

// The two WPS result screens share everything but names and log lines.
class VXWpsResultView : public foundation::VXView, public foundation::VXHoverViewDelegate
{
    Q_OBJECT
public:
    VXWpsResultView(const ScreenActions* actions, bool logs, QWidget* parent = nullptr);
    ~VXWpsResultView() override;
    void ff_config();
    void selectDone(foundation::VXHoverView* tile) override;
    void addPrinterNow(); // the check box was clicked
    void finish();
    void backAction();
    bool isSelectFlag() const { return addPrinter->isChecked(); }

    foundation::VXHoverView* failTile;
    foundation::VXHoverView* successTile;
    foundation::VXButton* finishButton;
    QCheckBox* addPrinter;
    QLabel* addPrinterError;
    foundation::VXButton* previous;

private:
    std::unique_ptr<Ui::WpsResultView> m_ui;
    const ScreenActions* m_actions;
    bool m_logs;
};

class VXWpsLinkStateView : public VXWpsResultView
{
    Q_OBJECT
public:
    explicit VXWpsLinkStateView(const ScreenActions* actions, QWidget* parent = nullptr);
    foundation::VXHoverView*& wpsFailedView = failTile;
    foundation::VXHoverView*& wpsSuccessView = successTile;
    foundation::VXButton*& finishBtn = finishButton;
};

class VXConfigStateInfoView : public VXWpsResultView
{
    Q_OBJECT
public:
    explicit VXConfigStateInfoView(const ScreenActions* actions, QWidget* parent = nullptr);
    foundation::VXHoverView*& lightFailView = failTile;
    foundation::VXHoverView*& lightSuccessView = successTile;
    foundation::VXButton*& stateFinishBtn = finishButton;
};

} // namespace vx::wifisetup
