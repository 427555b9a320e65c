// removaltool's UI-test service: the switches of an unattended run (the
// process argument "UITest"; the environment variables "printing",
// "passwordError" and "singleDelete" equal to "YES") and, for the
// uninstall script, the test configuration's administrator password,
// handed to sudo through a pipe instead of the password dialog. The
// password never enters the script's command, an environment or the log.
#pragma once

#include "tools/foundation/BaseClass/uitestservice.h"

namespace vx::removaltool {

class VXUITestService : public foundation::UITestService
{
public:
    using foundation::UITestService::UITestService;
    static VXUITestService& shared();

    bool testPrinting() const { return startUITest() && uiTestConfig("printing"); }
    bool testPasswordError() const { return startUITest() && uiTestConfig("passwordError"); }
    bool testSingleDelete() const { return startUITest() && uiTestConfig("singleDelete"); }

    // Here the refused-password run is the environment's "passwordError".
    bool wantsWrongPassword() const override { return testPasswordError(); }
};

} // namespace vx::removaltool
