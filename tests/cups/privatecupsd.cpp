/*
 * Runs a throwaway CUPS scheduler on a loopback port, with its configuration, spool and logs in a
 * new folder under /tmp, and drives it with the system's own clients. Start builds the folder,
 * forks cupsd and returns once the port answers; then AddQueue makes a queue that prints into a
 * file, Print hands over a document and yields the job id, and WaitForJob polls that job over IPP.
 * PrintAndWait joins the last two and returns the queue's file. The object owns the process and
 * the folder, and its destructor ends the one before it removes the other.
 */
#include "tests/cups/privatecupsd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <netinet/in.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <cups/cups.h>

#include "platform/io/uniquefd.h"

namespace vx::testing {

namespace {

// Full paths, because RunProgram uses execve, which does not search PATH.
constexpr const char* kCupsd = "/usr/sbin/cupsd";
constexpr const char* kLpadmin = "/usr/sbin/lpadmin";
constexpr const char* kLp = "/usr/bin/lp";

bool Executable(const char* path) { return ::access(path, X_OK) == 0; }

// Copies a program byte for byte and makes the copy executable (0755).
bool CopyProgram(const std::string& from, const std::string& to)
{
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    out << in.rdbuf();
    // Closed before the test below, so that a write failing only at the last flush still counts as
    // a failed copy.
    out.close();
    return in && out && ::chmod(to.c_str(), 0755) == 0;
}

bool WriteText(const std::string& path, const std::string& text)
{
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

// A loopback port nobody listens on right now (the kernel's choice).
int FreePort()
{
    // The socket is closed on return, which frees the port for cupsd but also for others; Start
    // therefore tries several times.
    const vx::UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
    if (!s.valid())
        return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = -1;
    if (::bind(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(s.get(), reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    return port;
}

bool PortAnswers(int port)
{
    const vx::UniqueFd s(::socket(AF_INET, SOCK_STREAM, 0));
    if (!s.valid())
        return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    // A bare connect is enough: it succeeds as soon as something listens on the port, and no
    // request is sent.
    return ::connect(s.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

// Runs argv with the environment given; output (stdout and stderr) into a
// file. With `background` the child is left running, its pid stored, and it
// gets SIGTERM should this process die first (a crashed test leaves no cupsd).
int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
               const std::string& outputFile, pid_t* background)
{
    // The pointer lists point into these copies, so the strings must not change or move before
    // exec. All is built before the fork, since the child may not allocate memory.
    std::vector<std::string> a = args, e = env;
    std::vector<char*> argv, envp;
    for (auto& s : a)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    for (auto& s : e)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    // Both descriptors close on exec; the duplicates made by dup2 do not carry that flag, so the
    // program keeps just 0, 1 and 2. The output file is emptied on each run.
    vx::UniqueFd out(::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    vx::UniqueFd in(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!out.valid() || !in.valid())
        return -1;
    // Taken before the fork, so the child has a value to compare its parent with.
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        if (background) {
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // The death signal covers only a parent that dies after prctl. One that died earlier
            // has already been replaced as parent, so the ids differ and the child leaves by
            // itself.
            if (::getppid() != parent)
                ::_exit(127);
        }
        ::dup2(in.get(), 0);
        ::dup2(out.get(), 1);
        ::dup2(out.get(), 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    out.reset();
    in.reset();
    if (pid < 0)
        return -1;
    if (background) {
        *background = pid;
        // Zero says that the fork worked, not the exec: a program that could not be run shows
        // later as a child that exited with 127.
        return 0;
    }
    int status = 0;
    // A signal handled here can interrupt the wait; without the repeat the child would stay
    // unreaped and its status be lost.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // The program's own exit code, 127 if exec failed, or -1 if a signal ended it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

// A file that is missing gives the same empty string as a file without content.
std::string ReadWholeFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

// Returns the first obstacle as text, or an empty string if a server can be run; tests use the
// text as their reason to skip.
std::string PrivateCupsd::Unavailable()
{
    for (const char* p : {kCupsd, kLpadmin, kLp})
        if (!Executable(p))
            return std::string(p) + " is not installed";
    if (::geteuid() != 0)
        return "a private cupsd needs root rights";
    return "";
}

namespace {

// A ServerBin of links to the system's, with `filters` added to filter/.
bool MakeServerBin(const std::string& dir, const std::map<std::string, std::string>& filters,
                   std::string* error)
{
    const std::string system = "/usr/lib/cups";
    // mkdir fails on an existing folder, so `dir` must be new; Start passes one below its fresh
    // root.
    if (::mkdir(dir.c_str(), 0755) != 0 || ::mkdir((dir + "/filter").c_str(), 0755) != 0) {
        *error = "cannot make " + dir;
        return false;
    }
    for (const char* sub : {"backend", "cgi-bin", "daemon", "monitor", "notifier"})
        if (::symlink((system + "/" + sub).c_str(), (dir + "/" + sub).c_str()) != 0) {
            *error = "cannot link " + std::string(sub);
            return false;
        }
    if (DIR* d = ::opendir((system + "/filter").c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            // Names we supply must not be linked: the copy below would open the link and overwrite
            // the system's filter behind it.
            if (name == "." || name == ".." || filters.count(name))
                continue;
            if (::symlink((system + "/filter/" + name).c_str(),
                          (dir + "/filter/" + name).c_str()) != 0)
                break;
        }
        ::closedir(d);
    }
    // Our filters are copied, not linked: the build folder may lie where the
    // "lp" user that runs filters cannot reach (under /root, say).
    for (const auto& [name, path] : filters) {
        if (!CopyProgram(path, dir + "/filter/" + name)) {
            *error = "cannot copy filter " + path;
            return false;
        }
    }
    return true;
}

} // namespace

std::unique_ptr<PrivateCupsd> PrivateCupsd::Start(std::string* error, const Options& options)
{
    if (std::string why = Unavailable(); !why.empty()) {
        *error = why;
        return nullptr;
    }
    // From here on an early return destroys `d`, which stops a running child and removes the
    // folder.
    std::unique_ptr<PrivateCupsd> d(new PrivateCupsd);
    // A writable array, because mkdtemp puts the chosen name in place of the six X.
    char tmpl[] = "/tmp/vxcupsd.XXXXXX";
    if (!::mkdtemp(tmpl)) {
        *error = std::string("mkdtemp: ") + std::strerror(errno);
        return nullptr;
    }
    d->m_root = tmpl;
    // cupsd runs filters as "lp": they must reach the spool below this folder.
    ::chmod(d->m_root.c_str(), 0755);
    // Parents come before their subfolders, as mkdir makes one level only.
    for (const char* sub :
         {"/etc", "/etc/ppd", "/log", "/cache", "/spool", "/spool/tmp", "/run", "/out", "/work"})
        ::mkdir((d->m_root + sub).c_str(), 0755);
    // The queues' output files are written by cupsd itself.
    ::chmod((d->m_root + "/out").c_str(), 0777);

    const std::string r = d->m_root;
    // cupsd runs from a copy: a mandatory-access profile attached to
    // /usr/sbin/cupsd (AppArmor on Debian) would keep it out of this folder.
    const std::string cupsd = r + "/cupsd";
    if (!CopyProgram(kCupsd, cupsd)) {
        *error = std::string("cannot copy ") + kCupsd;
        return nullptr;
    }
    std::string serverBin = "/usr/lib/cups";
    if (!options.filters.empty()) {
        serverBin = r + "/serverbin";
        if (!MakeServerBin(serverBin, options.filters, error))
            return nullptr;
    }
    std::string files = "AccessLog " + r +
                        "/log/access_log\n"
                        "ErrorLog " +
                        r +
                        "/log/error_log\n"
                        "PageLog " +
                        r +
                        "/log/page_log\n"
                        "CacheDir " +
                        r +
                        "/cache\n"
                        "DataDir /usr/share/cups\n"
                        "DocumentRoot /usr/share/cups/doc-root\n"
                        "RequestRoot " +
                        r +
                        "/spool\n"
                        "ServerBin " +
                        serverBin +
                        "\n"
                        "ServerRoot " +
                        r +
                        "/etc\n"
                        "StateDir " +
                        r +
                        "/run\n"
                        "TempDir " +
                        r +
                        "/spool/tmp\n"
                        "FileDevice Yes\n"
                        "User lp\n"
                        "Group lp\n"
                        "SystemGroup root\n"
                        "LogFilePerm 0644\n";
    // Filters see these only from cups-files.conf (cupsd ignores SetEnv in
    // cupsd.conf with a warning).
    for (const auto& [name, value] : options.setEnv)
        files += "SetEnv " + name + " " + value + "\n";
    std::string conf;
    // Another program can take the port between FreePort and cupsd's own bind, so each attempt
    // picks a port anew and rewrites the configuration with it.
    for (int attempt = 0; attempt < 5; ++attempt) {
        d->m_port = FreePort();
        if (d->m_port <= 0) {
            *error = "no free loopback port";
            return nullptr;
        }
        // abort-job ends a failing job instead of trying it again, and the kept history lets
        // WaitForJob still ask about a job that has ended. MaxLogSize 0 turns log rotation off, so
        // ErrorLog sees the whole run.
        conf = "LogLevel debug\n"
               "MaxLogSize 0\n"
               "Listen 127.0.0.1:" +
               std::to_string(d->m_port) +
               "\n"
               "Browsing No\n"
               "BrowseLocalProtocols none\n"
               "DefaultAuthType None\n"
               "DefaultShared No\n"
               "WebInterface No\n"
               "ErrorPolicy abort-job\n"
               "PreserveJobHistory Yes\n"
               "PreserveJobFiles No\n"
               "MaxJobs 0\n"
               "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
               "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n";
        if (!WriteText(r + "/etc/cupsd.conf", conf) ||
            !WriteText(r + "/etc/cups-files.conf", files)) {
            *error = "cannot write the configuration";
            return nullptr;
        }
        std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C"};
        // -f keeps cupsd in the foreground: the forked child is then the server itself, and m_pid
        // is right for the signals and waits in Stop.
        if (RunProgram({cupsd, "-f", "-c", r + "/etc/cupsd.conf", "-s", r + "/etc/cups-files.conf"},
                       env, r + "/log/cupsd.out", &d->m_pid) != 0) {
            *error = "cannot start cupsd";
            return nullptr;
        }
        // Up to 20 s for the listener; a port taken meanwhile ends cupsd early.
        for (int i = 0; i < 200; ++i) {
            if (PortAnswers(d->m_port))
                return d;
            int status = 0;
            if (::waitpid(d->m_pid, &status, WNOHANG) == d->m_pid) {
                // The child is reaped and its pid may be given to another process, so it is
                // forgotten; the Stop below then does nothing.
                d->m_pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        // A server that runs but never answered must end here, before the next attempt overwrites
        // m_pid.
        d->Stop();
    }
    *error = "cupsd did not start: " + ReadWholeFile(r + "/log/cupsd.out") +
             ReadWholeFile(r + "/log/error_log");
    // The logs had to be read into the error first, because destroying `d` on this return deletes
    // them.
    return nullptr;
}

void PrivateCupsd::Stop() noexcept
{
    // Makes a second call harmless, and keeps -1 away from kill, where it would mean every process
    // that may be signalled.
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 100; ++i) { // 10 s, then no more asking
        // Besides testing for the end this reaps the child, so no zombie stays behind.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
}

PrivateCupsd::~PrivateCupsd()
{
    Stop();
    // The root is empty if mkdtemp failed, and then there is nothing to remove. VX_KEEP_CUPSD
    // keeps the folder for a look at the logs, whatever its value, even an empty one.
    if (!m_root.empty() && std::getenv("VX_KEEP_CUPSD") == nullptr) {
        const std::string cmd = "rm -rf '" + m_root + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", m_root.c_str());
    }
}

std::string PrivateCupsd::server() const { return "127.0.0.1:" + std::to_string(m_port); }

// Waits for the client and returns its exit code, or -1 if it could not be started or was killed.
// Calls share one output file, so they must follow one another.
int PrivateCupsd::RunClient(const std::vector<std::string>& argv, std::string* output) const
{
    // A short environment of our own rather than the test's: LANG=C keeps the messages in English,
    // which Print relies on when it searches lp's answer.
    const std::vector<std::string> env = {"PATH=/usr/sbin:/usr/bin:/sbin:/bin", "LANG=C",
                                          "CUPS_SERVER=" + server(), "HOME=" + m_root + "/work",
                                          "CUPS_STATEDIR=" + m_root + "/run"};
    const std::string out = m_root + "/log/client.out";
    const int rc = RunProgram(argv, env, out, nullptr);
    if (output)
        *output = ReadWholeFile(out);
    return rc;
}

std::string PrivateCupsd::OutputPath(const std::string& queue) const
{
    return m_root + "/out/" + queue + ".out";
}

bool PrivateCupsd::AddQueue(const std::string& name, const std::string& ppdPath, std::string* error)
{
    std::string out;
    // -E comes after -p on purpose: there it enables the queue and lets it accept jobs, while
    // before -p it would ask for encryption.
    const int rc = RunClient({kLpadmin, "-h", server(), "-p", name, "-E", "-v",
                              "file://" + OutputPath(name), "-P", ppdPath},
                             &out);
    if (rc != 0) {
        *error = "lpadmin failed (" + std::to_string(rc) + "): " + out;
        return false;
    }
    return true;
}

// Returns as soon as the job is queued, with its id, or -1 and a text in `error`.
int PrivateCupsd::Print(const std::string& queue, const std::string& file,
                        const std::vector<std::string>& options, std::string* error)
{
    std::vector<std::string> argv = {kLp, "-h", server(), "-d", queue};
    for (const std::string& o : options) {
        // Each option becomes its own pair, such as -o and PageSize=A4. No shell is involved, so
        // values need no quoting.
        argv.push_back("-o");
        argv.push_back(o);
    }
    argv.push_back(file);
    std::string out;
    const int rc = RunClient(argv, &out);
    // "request id is queue-12 (1 file(s))"
    const std::string marker = "request id is " + queue + "-";
    const std::size_t at = out.find(marker);
    if (rc != 0 || at == std::string::npos) {
        *error = "lp failed (" + std::to_string(rc) + "): " + out;
        return -1;
    }
    // For queue "road" and the answer "request id is road-12 (1 file(s))" the number starts 19
    // characters in, and atoi stops at the blank: 12.
    return std::atoi(out.c_str() + at + marker.size());
}

std::string PrivateCupsd::PrintAndWait(const std::string& queue, const std::string& file,
                                       const std::vector<std::string>& options,
                                       std::chrono::seconds timeout, std::string* error)
{
    // Cleared first, so that an empty text afterwards means the job completed.
    error->clear();
    const int id = Print(queue, file, options, error);
    if (id <= 0) {
        if (error->empty())
            *error = "no job id";
        return {};
    }
    const JobEnd end = WaitForJob(id, timeout);
    if (!end.completed())
        *error = "state " + std::to_string(end.state) + ": " + end.reason + "\n" + ErrorLog();
    // Read even if the job failed, so the caller can see what reached the file.
    return ReadWholeFile(OutputPath(queue));
}

JobEnd PrivateCupsd::WaitForJob(int id, std::chrono::seconds timeout)
{
    JobEnd end;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    http_t* http = httpConnect2("127.0.0.1", m_port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1,
                                5000, nullptr);
    if (!http) {
        end.reason = "cannot connect to cupsd";
        return end;
    }
    const std::string uri = "ipp://" + server() + "/jobs/" + std::to_string(id);
    while (std::chrono::steady_clock::now() < deadline) {
        ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                     "root");
        // cupsDoRequest frees the request itself; the response is ours to delete. Without a
        // response the loop just asks again until the deadline.
        ipp_t* response = cupsDoRequest(http, request, "/");
        if (response) {
            if (ipp_attribute_t* a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
                end.state = ippGetInteger(a, 0);
            if (ipp_attribute_t* m =
                    ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
                end.reason = ippGetString(m, 0, nullptr) ? ippGetString(m, 0, nullptr) : "";
            // The text from ippGetString belongs to the response, so it had to be copied into
            // `reason` before this.
            ippDelete(response);
            // IPP numbers the job states in order: pending 3, held 4 and processing 5 go on, while
            // stopped 6, canceled 7, aborted 8 and completed 9 end the wait.
            if (end.state >= IPP_JSTATE_STOPPED)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    httpClose(http);
    // Out of time: a job last seen processing (5) is reported as 0, so it cannot pass for an ended
    // one. The printer's last message, if there was one, stays as the reason.
    if (end.state < IPP_JSTATE_STOPPED) {
        end.state = 0;
        if (end.reason.empty())
            end.reason = "job did not end in time";
    }
    return end;
}

// The log since the server started, so lines from earlier jobs are in it too.
std::string PrivateCupsd::ErrorLog() const { return ReadWholeFile(m_root + "/log/error_log"); }

} // namespace vx::testing
