// The screens that end the wizard: success and failure of the USB way, the
// screen for settings the printer did not take (its Back lets the user
// correct the network), and the two WPS result screens where the user tells
// the tool what the printer reports.
#pragma once

#include <QLabel>

#include <functional>

#include "tools/foundation/BaseClass/vxview.h"
#include "tools/foundation/Common/vxbutton.h"
#include "tools/foundation/Common/vxcontrols.h"

namespace vx::wifisetup {

class VXManager;

// Looks a key up in the tool's string tables.
QString Tr(const char* key);

// What the screens do outside themselves; main fills it, tests record it.
struct ScreenActions
{
    std::function<void()> exitApp;        // VXApp's vx_exitApp: farewell lines, then quit
    std::function<void(int)> exitProcess; // ends the process at once with a status
    std::function<void()> openAddPrinter; // opens the desktop's printer settings
    std::function<void()> flushLogs;      // the log files reach the disk
};

// Styles of the result screens' buttons.
void StyleFilledRed(foundation::VXButton* b);
void StyleOutlinedRed(foundation::VXButton* b);
void StyleCheckBox(foundation::VXButton* b);

// The add-printer check box of the success screens.
class AddPrinterBox
{
public:
    bool isSelectFlag = false;
    // Inverts the flag and the box's image; answers the new state.
    bool Toggle(foundation::VXButton* box);
    static QString ImageName(bool selected)
    {
        return selected ? QStringLiteral("icon_selected 1") : QStringLiteral("Rectangle 394");
    }
};

class VXCompleteView : public foundation::VXView
{
    Q_OBJECT
public:
    explicit VXCompleteView(const ScreenActions* actions, QWidget* parent = nullptr);
    void awakeFromNib();
    void ff_config();
    void vx_configBtn();
    void addPrinterNow();
    void over();
    bool isSelectFlag() const { return m_box.isSelectFlag; }

    QLabel* title;
    foundation::VXButton* addPrinter;
    foundation::VXButton* complateBtn;

private:
    const ScreenActions* m_actions;
    AddPrinterBox m_box;
};

class VXFailedView : public foundation::VXView
{
    Q_OBJECT
public:
    explicit VXFailedView(const ScreenActions* actions, QWidget* parent = nullptr);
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
    const ScreenActions* m_actions;
};

class VXConfigFailedView : public foundation::VXView
{
    Q_OBJECT
public:
    VXConfigFailedView(VXManager* manager, QWidget* parent = nullptr);
    // Why the settings were not taken, shown under the screen's own text
    // ("" for the plain case).
    void setReason(const QString& text);
    void backAction();

    QLabel* message;
    QLabel* reason;
    foundation::VXButton* previous;

private:
    VXManager* m_manager;
};

// The two WPS result screens share everything but names and log lines.
class VXWpsResultView : public foundation::VXView, public foundation::VXHoverViewDelegate
{
    Q_OBJECT
public:
    VXWpsResultView(const ScreenActions* actions, bool logs, QWidget* parent = nullptr);
    void ff_config();
    void selectDone(foundation::VXHoverView* tile) override;
    void addPrinterNow();
    void finish();
    void backAction();
    bool isSelectFlag() const { return m_box.isSelectFlag; }

    foundation::VXHoverView* failTile;
    foundation::VXHoverView* successTile;
    foundation::VXButton* finishButton;
    foundation::VXButton* addPrinter;
    foundation::VXButton* previous;

private:
    const ScreenActions* m_actions;
    bool m_logs;
    AddPrinterBox m_box;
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
