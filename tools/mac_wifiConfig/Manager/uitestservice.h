// wifisetup's UI-test service: the switches of an unattended run of its
// windows (the process arguments "UITest" and "printing", the environment
// variables named below equal to "YES"), the printers and Wi-Fi list a run
// may stand in with (JSON in environment variables), and the test
// configuration's administrator password for a privileged step, which goes
// to sudo through a pipe and never into a command text. Nothing in the tool
// turns it on by itself.
#pragma once

#include <QJsonObject>
#include <QString>

#include <vector>

#include "tools/foundation/BaseClass/uitestservice.h"

namespace vx::wifisetup {

class VXUITestService : public foundation::UITestService
{
public:
    using foundation::UITestService::UITestService;
    // The service of this process.
    static VXUITestService& shared();

    // The process arguments also hold "printing".
    bool testPrinting() const;

    // The environment switches by index: 0 "wifiConfig", 1
    // "wifiConfigFailure", 2 "wifiConfigSuccess", 3 "WiFiError", 4
    // "UpdatingError", 5 "NotInstallError", 6 "OtherError", 7
    // "ManualInstall"; any other index is off.
    bool checkUITestValues(int index) const;
    bool testWiFiConfig() const;
    bool testWiFiConfigFailure() const;
    bool testWiFiConfigSuccess() const;
    bool testWiFiError() const;
    bool testUpdatingError() const;
    bool testNotInstallError() const;
    bool testOtherError() const;
    bool testManualInstall() const;

    // The environment variable `name` ("USBPrinterInfo", "NETPrinterInfo")
    // split at ";", each piece read as a JSON object; pieces that are not
    // one are passed over.
    std::vector<QJsonObject> getDataWith(const char* name) const;
    // The Wi-Fi list of a UI-test run: one network named "UItestWifi".
    static std::vector<QJsonObject> environmentDataForWiFiList();

    // The command of a privileged step. In UI-test mode it is answered as it
    // is (a blank one too), and the step takes its password from
    // adminRunner(), which pipes it to sudo: the password is never part of
    // the command. Outside UI-test mode: "".
    QString addPassWord(const QString& command) const;
};

} // namespace vx::wifisetup
