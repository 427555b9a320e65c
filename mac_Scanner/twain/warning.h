// The one way the data source shows a warning or asks a yes/no question:
// showWarnning, callable from any thread; it blocks its caller until the
// message has been answered. What shows it is a WarningPresenter: the scan
// dialog installs its window; until then (and for hosts that never show the
// dialog) the headless presenter writes "title: message" to standard error
// and to the system log and answers 0, as nobody pressed OK.
//
// Types: 0 a tip, 1 a warning, 2 a tip with Cancel, 3 a warning with Cancel
// (a question); the answer is 1 when the user pressed OK, else 0.
#pragma once

#include <memory>
#include <string>

class WarningPresenter
{
public:
    virtual ~WarningPresenter() = default;
    // May be called on any thread; answers only when the message was answered.
    virtual int ShowWarning(int type, const std::string& title, const std::string& message) = 0;
};

// Installs the presenter (null: the headless one).
void SetWarningPresenter(std::shared_ptr<WarningPresenter> presenter);
int showWarnning(int type, const std::string& title, const std::string& message);
// What the headless presenter does (for a presenter that cannot show a window
// this time).
int showWarnningHeadless(int type, const std::string& title, const std::string& message);
