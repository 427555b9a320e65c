/*
 * Turns the process's arguments, environment and settings file into the answer whether an
 * unattended run gets an administrator password. adminRunner relies on adminPassword, which gives
 * nothing unless the mode argument, the state of the file and the digit count agree. Nothing is
 * cached, so each request reads the file again.
 */
#include "tools/foundation/BaseClass/uitestservice.h"

#include <QCoreApplication>

#include <algorithm>
#include <cctype>

#include "platform/io/settingsfile.h"
#include "platform/paths/paths.h"

namespace vx::foundation {

namespace {

bool Digits(const std::string& s, std::size_t count)
{
    // The lambda takes unsigned char because isdigit is undefined for negative char values.
    return s.size() == count &&
           std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
}

} // namespace

std::string UITestService::SettingsPath() { return vx::paths::InRoot("/etc/varnix/uitest.conf"); }

UITestService::Sources UITestService::ProcessSources()
{
    Sources s;
    s.arguments = QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    s.environment = [](const char* name) { return qgetenv(name); };
    s.settingsPath = SettingsPath();
    return s;
}

bool UITestService::uiTestConfig(const char* name) const
{
    return m_sources.environment && m_sources.environment(name) == QByteArrayLiteral("YES");
}

std::optional<std::string> UITestService::adminPassword() const
{
    if (!startUITest())
        return std::nullopt;
    const ProtectedSettings settings =
        ReadProtectedSettings(m_sources.settingsPath, m_sources.settingsOwner);
    if (settings.state != ProtectedSettings::State::Ok)
        return std::nullopt;
    const bool wrong = wantsWrongPassword();
    const auto it = settings.values.find(wrong ? "WrongAdminPassword" : "AdminPassword");
    // The lengths differ, so a value under the other key is refused: 1234567 passes as
    // AdminPassword but not as WrongAdminPassword.
    if (it == settings.values.end() || !Digits(it->second, wrong ? 8 : 7))
        return std::nullopt;
    return it->second;
}

std::unique_ptr<vx::process::PrivilegedRunner> UITestService::adminRunner() const
{
    const std::optional<std::string> password = adminPassword();
    if (!password)
        return nullptr;
    return std::make_unique<vx::process::SudoPasswordRunner>(*password);
}

} // namespace vx::foundation
