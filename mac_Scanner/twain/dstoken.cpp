/*
 * Keeps a count of the data source's holders in a semaphore and carries the body of the exit
 * handler. A number becomes a file path, the path a key and the key a semaphore id, which is then
 * changed or read; no id is cached, so each call walks that whole way again. The exit side wraps
 * the system's process table in a filter by user id and gives it to the handler, which goes
 * through the window and version checks before it looks at any process.
 */
#include "mac_Scanner/twain/dstoken.h"

#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "mac_Scanner/twain/dsglobals.h"
#include "mac_Scanner/twain/dslog.h"
#include "mac_Scanner/twain/dsprivate.h"
#include "platform/io/uniquefd.h"
#include "platform/paths/paths.h"
#include "platform/process/proctable.h"

namespace {

constexpr int kProjectId = 97; // 'a'
constexpr std::size_t kMaxPath = 1024;
constexpr std::size_t kMaxProcesses = 1024;

int ChangeToken(int number, short delta, const char* what)
{
    const std::string path = tokenPath(number);
    DS_LogText("%s prefsPath=%s, locationID=%d\n", what, path.c_str(), number);
    const int id = tokenSemaphore(path);
    if (id < 0)
        return -1;
    sembuf op{};
    op.sem_num = 0;
    op.sem_op = delta;
    // The kernel records the opposite of each change per process. A +1 and a later -1 cancel out
    // in that record, so a process that closed properly is not subtracted a second time when it
    // exits.
    op.sem_flg = IPC_NOWAIT | SEM_UNDO;
    return ::semop(id, &op, 1);
}

void LogLine(const vx::LogFn& log, std::string_view line)
{
    vx::Log(log, vx::LogLevel::Info, line);
}

} // namespace

bool GetPreferencesFolder(std::string* path)
{
    const std::string folder = vx::paths::PreferencesDir();
    struct stat st
    {};
    // lstat does not follow a link, so a symbolic link in the folder's place fails the directory
    // test even if it leads to a real folder. On failure *path stays untouched.
    if (folder.size() >= kMaxPath || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        st.st_uid != ::geteuid())
        return false;
    *path = folder;
    return true;
}

std::string tokenPath(int number)
{
    std::string folder;
    if (!GetPreferencesFolder(&folder))
        folder = DataSourcePrivateFolder();
    if (folder.empty())
        return {};
    // The longest name, "/DS-ffffffff-Access", takes 20 bytes with its end mark, so 32 suffice.
    // 7176 gives "/DS-1c08-Access".
    char name[32];
    std::snprintf(name, sizeof name, "/DS-%x-Access", unsigned(number));
    return folder + name;
}

int tokenSemaphore(const std::string& path)
{
    if (path.empty())
        return -1;
    {
        // The file is only a key: made empty when missing, never written.
        vx::UniqueFd fd(
            ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd.valid())
            return -1;
    }
    // ftok reads the file's identity from the file system, so the file must exist by now;
    // processes that share the file get the same key.
    const key_t key = ::ftok(path.c_str(), kProjectId);
    if (key == key_t(-1))
        return -1;
    // The exclusive create tells the maker from later callers. Only the maker sets the value to 0;
    // doing so on an existing semaphore would wipe out the holders already counted.
    int id = ::semget(key, 1, IPC_CREAT | IPC_EXCL | 0666);
    if (id >= 0) {
        ::semctl(id, 0, SETVAL, 0);
        return id;
    }
    if (errno != EEXIST)
        return -1;
    id = ::semget(key, 1, IPC_CREAT | 0666);
    return id >= 0 ? id : -1;
}

int getDSToken(int number) { return ChangeToken(number, 1, "getDSToken"); }

int putDSToken(int number) { return ChangeToken(number, -1, "putDSToken"); }

// Asking has a side effect: a missing file or semaphore is made on the way, with value 0, and the
// answer is then false.
bool isOpenDS(int number)
{
    const std::string path = tokenPath(number);
    DS_LogText("token name: %s\n", path.c_str());
    const int id = tokenSemaphore(path);
    return id >= 0 && ::semctl(id, 0, GETVAL) > 0;
}

int GetBSDProcessList(vx::process::ProcessTable& table, std::vector<vx::process::ProcessInfo>* list)
{
    if (!list || !list->empty())
        return EINVAL;
    *list = table.List();
    return 0;
}

OwnProcessTable::OwnProcessTable(vx::process::ProcessTable& all, std::function<long(pid_t)> ownerOf)
    : m_all(all), m_ownerOf(std::move(ownerOf))
{
    if (!m_ownerOf) {
        m_ownerOf = [](pid_t pid) -> long {
            struct stat st
            {};
            const std::string dir = "/proc/" + std::to_string(pid);
            return ::stat(dir.c_str(), &st) == 0 ? long(st.st_uid) : -1;
        };
    }
}

// The owner is looked up anew on each call, so a pid that passed to another user's process after
// List is refused by Terminate.
bool OwnProcessTable::Own(pid_t pid) const { return m_ownerOf(pid) == long(::geteuid()); }

std::vector<vx::process::ProcessInfo> OwnProcessTable::List()
{
    std::vector<vx::process::ProcessInfo> own;
    for (vx::process::ProcessInfo& p : m_all.List()) {
        if (Own(p.pid))
            own.push_back(std::move(p));
    }
    return own;
}

std::string OwnProcessTable::ExecutablePath(pid_t pid)
{
    return Own(pid) ? m_all.ExecutablePath(pid) : std::string();
}

// Zero and negative pids are refused first, because kill would take them as process groups.
bool OwnProcessTable::Terminate(pid_t pid) { return pid > 0 && Own(pid) && m_all.Terminate(pid); }

void RunExitHandler(const ExitHandlerDeps& deps)
{
    if (!windowOpen.load()) {
        LogLine(deps.log, "now ui is not opened");
        return;
    }
    const double version = deps.appKitVersion ? deps.appKitVersion() : 0.0;
    // Without a version callback the value is 0.0 and lands here. 1404 and 1503.9 pass on; 1504
    // does not.
    if (version < 1404 || version >= 1504) {
        LogLine(deps.log, "the Image Capture daemon of macOS 10.11 is not part of this system; "
                          "nothing to end");
        return;
    }
    LogLine(deps.log, "current system is macOS 10.11");
    if (!deps.processes)
        return;
    std::vector<vx::process::ProcessInfo> list;
    if (GetBSDProcessList(*deps.processes, &list) != 0)
        return;
    // The limit counts listed entries, not matches.
    for (std::size_t i = 0; i < list.size() && i < kMaxProcesses; ++i) {
        if (list[i].name.compare(0, 4, "icdd") != 0)
            continue;
        // Signalled directly (no shell), through the table, which re-checks
        // the process before the signal.
        if (!deps.processes->Terminate(list[i].pid))
            LogLine(deps.log, "cannot end process " + std::to_string(list[i].pid));
    }
}

extern "C" void my_register_exit(void)
{
    vx::process::SystemProcessTable all;
    OwnProcessTable own(all);
    ExitHandlerDeps deps;
    // Version 0.0 always stops the handler before it reaches the process list.
    deps.appKitVersion = [] { return 0.0; };
    deps.processes = &own;
    deps.log = SystemLog();
    RunExitHandler(deps);
}
