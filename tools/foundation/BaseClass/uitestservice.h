// The UI-test switches of a windowed tool, for unattended runs of its
// windows: the process argument "UITest" turns UI-test mode on; further
// switches are process arguments, or environment variables equal to "YES".
// In UI-test mode a privileged step may use the administrator password of
// the test configuration, a settings file only root may write
// ("<root>/etc/varnix/uitest.conf": AdminPassword, 7 digits; and
// WrongAdminPassword, 8 digits, for the run that tests a refused password).
// That password never goes on a command line, into an environment or into
// a log: it reaches sudo through a pipe (SudoPasswordRunner).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/process/privileged.h"

namespace vx::foundation {

class UITestService
{
public:
    struct Sources
    {
        QStringList arguments;                                   // the process's
        std::function<QByteArray(const char* name)> environment; // a variable's value
        std::string settingsPath;                                // the test configuration
        unsigned settingsOwner = 0;                              // root
    };
    // This process: its arguments, its environment, the configuration under
    // the package's root.
    static Sources ProcessSources();

    explicit UITestService(Sources sources) : m_sources(std::move(sources)) {}
    virtual ~UITestService() = default;

    // The process argument "UITest" is given.
    bool startUITest() const { return hasArgument(QStringLiteral("UITest")); }
    bool hasArgument(const QString& word) const { return m_sources.arguments.contains(word); }
    // The environment variable `name` is "YES".
    bool uiTestConfig(const char* name) const;

    // The run tests a refused password (the argument "passwordError" here;
    // a tool may take the switch from elsewhere).
    virtual bool wantsWrongPassword() const { return hasArgument(QStringLiteral("passwordError")); }
    // The test configuration's administrator password for this run: the
    // wrong one when the run tests a refused password; none outside UI-test
    // mode or without a safe configuration.
    std::optional<std::string> adminPassword() const;
    // The runner that hands that password to sudo through a pipe; null when
    // there is none (the tool then asks the user as always).
    std::unique_ptr<vx::process::PrivilegedRunner> adminRunner() const;

    static std::string SettingsPath(); // "<root>/etc/varnix/uitest.conf"

protected:
    const Sources& sources() const { return m_sources; }

private:
    Sources m_sources;
};

} // namespace vx::foundation
