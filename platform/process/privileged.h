// Running one program with administrator rights after the user has
// authenticated, through polkit's pkexec. The program is an argv vector: no
// shell ever sees the paths. A fake stands in for tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/process/process.h"

namespace vx::process {

struct PrivilegedResult
{
    bool cancelled = false; // the user dismissed the authentication request
    bool denied = false;    // not authorised (or no agent to ask the user)
    RunResult run;          // the program's own result when it ran
};

class PrivilegedRunner
{
public:
    virtual ~PrivilegedRunner() = default;
    virtual PrivilegedResult Run(const std::vector<std::string>& argv) = 0;
};

// pkexec exits 126 when the user dismissed the dialog and 127 when the
// authorisation failed; any other status is the program's own.
class PkexecRunner : public PrivilegedRunner
{
public:
    explicit PkexecRunner(std::string pkexec = "/usr/bin/pkexec") : m_pkexec(std::move(pkexec)) {}
    PrivilegedResult Run(const std::vector<std::string>& argv) override;

private:
    std::string m_pkexec;
};

// sudo with the password on its standard input (sudo -S), for unattended
// runs where no one can answer a dialog (the tools' UI tests). The password
// reaches sudo only through a pipe: never on a command line, in an
// environment or in a log. sudo's own prompt is empty and its cached
// authorisation is not used (-k), so the password given is the one checked.
class SudoPasswordRunner : public PrivilegedRunner
{
public:
    explicit SudoPasswordRunner(std::string password, std::string sudo = "sudo")
        : m_password(std::move(password)), m_sudo(std::move(sudo))
    {
    }
    PrivilegedResult Run(const std::vector<std::string>& argv) override;

private:
    std::string m_password;
    std::string m_sudo;
};

// Runs the program directly as the current user, or answers a scripted
// outcome; records every argv it was given.
class FakePrivilegedRunner : public PrivilegedRunner
{
public:
    enum class Outcome
    {
        Run,    // run argv as the current user
        Cancel, // the user dismissed the request
        Deny    // authorisation failed
    };
    explicit FakePrivilegedRunner(Outcome outcome = Outcome::Run) : m_outcome(outcome) {}
    PrivilegedResult Run(const std::vector<std::string>& argv) override;
    const std::vector<std::vector<std::string>>& Calls() const { return m_calls; }
    void SetOutcome(Outcome outcome) { m_outcome = outcome; }

private:
    Outcome m_outcome;
    std::vector<std::vector<std::string>> m_calls;
};

} // namespace vx::process
