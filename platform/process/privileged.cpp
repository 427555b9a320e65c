#include "platform/process/privileged.h"

#include <cerrno>

namespace vx::process {

PrivilegedResult PkexecRunner::Run(const std::vector<std::string>& argv)
{
    PrivilegedResult out;
    // pkexec takes the first word that is not one of its own options as the
    // program; an absolute path can never be mistaken for an option.
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        out.run.spawnError = EINVAL;
        return out;
    }
    std::vector<std::string> full;
    full.reserve(argv.size() + 1);
    full.push_back(m_pkexec);
    full.insert(full.end(), argv.begin(), argv.end());
    out.run = RunArgv(full);
    if (out.run.Started() && out.run.status == 126)
        out.cancelled = true;
    else if (out.run.Started() && out.run.status == 127)
        out.denied = true;
    return out;
}

PrivilegedResult SudoPasswordRunner::Run(const std::vector<std::string>& argv)
{
    PrivilegedResult out;
    if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
        out.run.spawnError = EINVAL;
        return out;
    }
    std::vector<std::string> full = {m_sudo, "-S", "-k", "-p", "", "--"};
    full.insert(full.end(), argv.begin(), argv.end());
    RunOptions options;
    options.stdinData = m_password + "\n";
    options.captureStderr = true; // sudo says there when it refused the password
    out.run = RunArgv(full, options);
    // sudo ends with 1 and its own words when the password was refused; the
    // program's own status passes through otherwise.
    if (out.run.Started() && out.run.status == 1 &&
        (out.run.output.find("Sorry, try again") != std::string::npos ||
         out.run.output.find("incorrect password") != std::string::npos))
        out.denied = true;
    return out;
}

PrivilegedResult FakePrivilegedRunner::Run(const std::vector<std::string>& argv)
{
    m_calls.push_back(argv);
    PrivilegedResult out;
    switch (m_outcome) {
    case Outcome::Cancel:
        out.cancelled = true;
        out.run.status = 126;
        break;
    case Outcome::Deny:
        out.denied = true;
        out.run.status = 127;
        break;
    case Outcome::Run:
        out.run = RunArgv(argv);
        break;
    }
    return out;
}

} // namespace vx::process
