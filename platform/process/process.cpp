/*
 * Starts a program with its standard output on a pipe, feeds it optional input, collects what it
 * writes and turns its end into a status. The order matters: the parent closes its copies of the
 * child's pipe ends after the spawn, finishes the input, reads the output to its end and only then
 * waits. A separate check decides whether bytes are well-formed UTF-8.
 */
#include "platform/process/process.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"

// POSIX leaves this declaration to the program; through it the child gets the caller's
// environment.
extern char** environ;

namespace vx::process {

namespace {

// Ties the spawn actions to a scope, so that each return path of RunArgv destroys them. Copying is
// barred because two owners would destroy the same object twice.
struct FileActions
{
    posix_spawn_file_actions_t value;
    FileActions() { posix_spawn_file_actions_init(&value); }
    ~FileActions() { posix_spawn_file_actions_destroy(&value); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

} // namespace

RunResult RunArgv(const std::vector<std::string>& argv, const RunOptions& options)
{
    RunResult result;
    if (argv.empty() || argv[0].empty()) {
        result.spawnError = EINVAL;
        return result;
    }
    int fds[2];
    // Close-on-exec keeps these descriptors out of the started program; the copies that dup2 makes
    // on the standard descriptors stay open there.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        result.spawnError = errno;
        return result;
    }
    UniqueFd readEnd(fds[0]);
    UniqueFd writeEnd(fds[1]);
    UniqueFd stdinRead, stdinWrite;
    if (!options.stdinData.empty()) {
        int in[2];
        if (::pipe2(in, O_CLOEXEC) != 0) {
            result.spawnError = errno;
            return result;
        }
        stdinRead = UniqueFd(in[0]);
        stdinWrite = UniqueFd(in[1]);
    }

    FileActions actions;
    posix_spawn_file_actions_adddup2(&actions.value, writeEnd.get(), STDOUT_FILENO);
    if (options.captureStderr)
        posix_spawn_file_actions_adddup2(&actions.value, writeEnd.get(), STDERR_FILENO);
    // Input data takes precedence over nullStdin; with neither, the child keeps the caller's
    // standard input.
    if (stdinRead.valid())
        posix_spawn_file_actions_adddup2(&actions.value, stdinRead.get(), STDIN_FILENO);
    else if (options.nullStdin)
        posix_spawn_file_actions_addopen(&actions.value, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // The actions run before the program is executed, so a relative argv[0] with a slash is looked
    // up from workingDir.
    if (!options.workingDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions.value, options.workingDir.c_str());

    // The pointers lead into the strings of argv, which outlive the call; the list must end with a
    // null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, args[0], &actions.value, nullptr, args.data(), environ);
    // While the parent held a write end, the read loop below would never see the end of the
    // output. Closing the read end of the input lets a write to a child that has gone fail instead
    // of filling the pipe.
    writeEnd.reset();
    stdinRead.reset();
    if (rc != 0) {
        // posix_spawnp returns the error number itself and does not report through errno. There is
        // no child to wait for here.
        result.spawnError = rc;
        return result;
    }
    if (stdinWrite.valid()) {
        // Small inputs (a password line) fit the pipe: written at once, then
        // the end, so a program that does not read it never blocks us. A
        // child that has gone already makes the write fail, not the caller.
        const sigset_t pipeOnly = [] {
            sigset_t s;
            sigemptyset(&s);
            sigaddset(&s, SIGPIPE);
            return s;
        }();
        // SIGPIPE is blocked for this thread only, and after the spawn, so the child does not
        // inherit the changed mask.
        sigset_t old;
        ::pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
        (void)vx::WriteAll(stdinWrite.get(), options.stdinData.data(), options.stdinData.size());
        // The close gives the child its end of input. A program that reads to the end would
        // otherwise wait for more while the loop below waits for its output.
        stdinWrite.reset();
        struct timespec zero
        {};
        siginfo_t info;
        // A failed write leaves SIGPIPE pending. It must be taken off before the old mask returns,
        // or it would be delivered then and by default end the process.
        while (::sigtimedwait(&pipeOnly, &info, &zero) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    char buf[16384];
    // Reading comes before waiting, because a child blocked on a full pipe would never exit. The
    // end comes when the last copy of the write end is closed, including copies held by the
    // child's own children.
    for (;;) {
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n > 0) {
            result.output.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break;
    }
    readEnd.reset();

    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0) {
        if (errno != EINTR) {
            // The program did start, so spawnError stays 0 and Started() holds; the status only
            // says that its end could not be learnt.
            result.status = -1000;
            return result;
        }
    }
    // Exit code 3 gives 3, while an end by SIGKILL, signal 9, gives -9.
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else if (WIFSIGNALED(wstatus))
        result.status = -WTERMSIG(wstatus);
    // posix_spawnp reports a missing program as exit status 127 of the child
    // on some C libraries; glibc answers ENOENT from posix_spawnp itself.
    return result;
}

// Decodes one character at a time and stops at the first bad one; empty input is valid. The bytes
// C3 A9 give one extra byte and cp = 3, then (3 << 6) | 0x29 = 0xE9, which is within range.
bool IsValidUtf8(const std::string& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            // A continuation byte (80 to BF) cannot start a character, nor can F8 and above.
            return false;
        }
        // The last continuation byte must lie inside the string: a lone C3 at the end has i + 1
        // equal to n and is refused before anything past the data is read.
        if (i + extra >= n)
            return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // kMin is indexed by the number of extra bytes, so C0 80, which decodes to 0 with one
        // extra byte, falls below 0x80 and is refused.
        if (cp < kMin[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace vx::process
