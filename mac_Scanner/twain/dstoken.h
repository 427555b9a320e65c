// Process-level services of the data source: the user's preferences folder,
// the cross-host token, and the handler that runs when the host process
// exits.
//
// The token is one System V semaphore (a set of one, permissions 0666) whose
// value counts the processes that hold the data source open. Its key comes
// from ftok over the token file "DS-<number in lower-case hex>-Access" in the
// preferences folder (or, without one, in the data source's private folder)
// and the project id 'a'. Every change is made with SEM_UNDO, so the kernel
// takes back the count of a process that ends without closing, and with
// IPC_NOWAIT, so no call ever waits. Nothing refuses a host because of the
// count.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/base/log.h"
#include "platform/process/proctable.h"

constexpr int kProjectNumber = 7176;

// The user's preferences folder ("~/Library/Preferences", made when
// missing); false when there is none that is a folder of this user's.
bool GetPreferencesFolder(std::string* path);
// The token file's path for number ("" when neither folder can be had).
std::string tokenPath(int number);
// The semaphore of the token file, made (value 0) when it does not exist;
// the file is created empty when missing and never written. -1 on failure.
int tokenSemaphore(const std::string& path);
// Count +1 (getDSToken) or -1 (putDSToken, which fails rather than go below
// 0): the semop result, or -1 when the semaphore cannot be had.
int getDSToken(int number);
int putDSToken(int number);
// True when the semaphore exists and counts a holder.
bool isOpenDS(int number);

// Every process the table lists, into *list, which must be empty: 0, or
// EINVAL for a list that is not.
int GetBSDProcessList(vx::process::ProcessTable& table,
                      std::vector<vx::process::ProcessInfo>* list);

// The processes of this user only: others are not listed, and one that is
// not (or no longer) this user's is never signalled.
class OwnProcessTable final : public vx::process::ProcessTable
{
public:
    // ownerOf answers a process's user id (-1 when it is gone); by default
    // the owner of /proc/<pid>.
    explicit OwnProcessTable(vx::process::ProcessTable& all,
                             std::function<long(pid_t)> ownerOf = {});
    std::vector<vx::process::ProcessInfo> List() override;
    std::string ExecutablePath(pid_t pid) override;
    bool Terminate(pid_t pid) override;

private:
    bool Own(pid_t pid) const;
    vx::process::ProcessTable& m_all;
    std::function<long(pid_t)> m_ownerOf;
};

// What the exit handler works with.
struct ExitHandlerDeps
{
    // AppKit's version number; there is none on this system (0).
    std::function<double()> appKitVersion;
    vx::process::ProcessTable* processes = nullptr; // the list and the killer
    vx::LogFn log;                                  // NSLog's place
};
// The handler's body: with the scan window open on the system version
// 10.11 (AppKit 1404 up to 1504), ends each of the first 1024 listed
// processes whose name begins with "icdd" (the Image Capture daemon);
// otherwise it only logs.
void RunExitHandler(const ExitHandlerDeps& deps);
// The handler the TWAIN entry registers with atexit: RunExitHandler on this
// system, where AppKit and its Image Capture daemon do not exist, so it ends
// nothing and says so in the log.
extern "C" void my_register_exit(void);
