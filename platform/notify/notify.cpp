/*
 * Delivers bare names between processes, also of different users, through Unix datagram sockets in
 * one shared folder. notify_register() binds a socket whose file name starts with a hash of the
 * name and starts a thread on it; notify_post() sends the name to the sockets with that hash. The
 * thread compares the full name before it calls the handler with the token. A table under a mutex
 * maps tokens to registrations until notify_cancel() takes one out and stops its thread.
 */
#include "platform/notify/notify.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/notify/socketdir.h"
#include "platform/paths/paths.h"

namespace vx::notify {
namespace {

// Longest name accepted: it travels as one datagram and is compared whole.
constexpr std::size_t kMaxName = 1024;

using vx::UniqueFd;

// FNV-1a, 64 bits, as 16 hex digits: a file-name-safe key of any name, so a
// name can never make a path leave the folder.
std::string NameKey(const std::string& name)
{
    // Poster and receiver must compute the same key, or the poster will not find the socket file.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    // 16 hex digits and the terminating zero.
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

// A name of 1024 bytes passes, one of 1025 does not.
bool ValidName(const char* name) { return name && *name && std::strlen(name) <= kMaxName; }

// Trailing slashes go, so "/tmp/x//" becomes "/tmp/x", while "/" alone stays as it is.
std::string SharedFolderPath()
{
    const char* env = std::getenv("VX_NOTIFY_DIR");
    std::string dir = env && *env ? env : vx::paths::TempDir() + "/.vx-notify";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The listening thread keeps a plain pointer to this, so it may be destroyed only after the thread
// has been joined.
struct Registration
{
    std::string name;
    std::string path;
    UniqueFd socket;
    UniqueFd wakeRead, wakeWrite; // a byte here ends the thread
    Handler handler;
    std::thread thread;
};

std::mutex g_registrationsMutex; // guards g_registrations and g_nextToken
std::map<int, std::unique_ptr<Registration>> g_registrations;
int g_nextToken = 1;

void Listen(Registration* r, int token)
{
    // One byte more than the longest name: a longer datagram is cut to 1025 bytes and so cannot
    // pass for a valid name.
    std::string buf(kMaxName + 1, '\0');
    for (;;) {
        pollfd fds[2] = {{r->socket.get(), POLLIN, 0}, {r->wakeRead.get(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        // Looked at before the socket, so cancelling does not wait for queued datagrams to be
        // delivered.
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const ssize_t n = ::recv(r->socket.get(), buf.data(), buf.size(), MSG_DONTWAIT);
        if (n < 0)
            continue;
        // A hash key is shared by every name that hashes alike: deliver only our name.
        if (static_cast<std::size_t>(n) != r->name.size() ||
            std::memcmp(buf.data(), r->name.data(), r->name.size()) != 0)
            continue;
        try {
            r->handler(token);
        } catch (...) {
            // A handler's failure must not end delivery or the process.
        }
    }
}

} // namespace

std::string RuntimeDir(std::string* why)
{
    const std::string dir = SharedFolderPath();
    return detail::OpenFolder(dir, detail::FolderKind::Shared, true, why).valid() ? dir
                                                                                  : std::string();
}

int notify_post(const char* name)
{
    if (!ValidName(name))
        return kStatusInvalidName;
    const std::string dir = SharedFolderPath();
    const UniqueFd folder = detail::OpenFolder(dir, detail::FolderKind::Shared, false, nullptr);
    // errno still has to be the one set by OpenFolder(), so no other call may come in between.
    if (!folder.valid())
        return errno == ENOENT ? kStatusOk : kStatusFailed; // missing: nobody ever registered
    UniqueFd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return kStatusFailed;
    const std::size_t len = std::strlen(name);
    // The dot closes the key, so the prefix matches the whole hash. Names with equal hashes get
    // the datagram too and drop it in Listen().
    for (const std::string& file : detail::SocketNames(folder.get(), NameKey(name) + "."))
        detail::SendDatagram(sock.get(), dir + "/" + file, name, len);
    return kStatusOk;
}

// The thread runs before *token is set, so a handler should use the token passed to it. It must
// not cancel that token itself, as its thread would have to join itself.
int notify_register(const char* name, int* token, Handler handler)
{
    if (!ValidName(name))
        return kStatusInvalidName;
    if (!token || !handler)
        return kStatusFailed;
    auto r = std::make_unique<Registration>();
    r->name = name;
    r->handler = std::move(handler);
    const std::string dir = RuntimeDir();
    if (dir.empty())
        return kStatusFailed;
    // The key comes first because posters search by it; the process id and random part keep
    // registrations of one name apart.
    r->path =
        dir + "/" + NameKey(r->name) + "." + std::to_string(::getpid()) + "." + vx::RandomHex();
    // The poster is usually another user (the spooler's): anyone may send.
    r->socket = detail::BindSocket(r->path, 0666);
    if (!r->socket.valid())
        return kStatusFailed;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::unlink(r->path.c_str());
        return kStatusFailed;
    }
    r->wakeRead = UniqueFd(pipeFds[0]);
    r->wakeWrite = UniqueFd(pipeFds[1]);

    // Held until the entry is in the table, so a cancel on another thread cannot look for a token
    // that is running but not yet listed.
    std::lock_guard<std::mutex> lock(g_registrationsMutex);
    const int t = g_nextToken++;
    Registration* raw = r.get();
    try {
        raw->thread = std::thread(Listen, raw, t);
    } catch (...) {
        ::unlink(raw->path.c_str());
        return kStatusFailed;
    }
    g_registrations.emplace(t, std::move(r));
    *token = t;
    return kStatusOk;
}

int notify_cancel(int token)
{
    // Taken out of the table under the lock but joined after it is released: a handler still
    // running may itself register or cancel, and would wait for the mutex forever. A second cancel
    // of the token finds nothing.
    std::unique_ptr<Registration> r;
    {
        std::lock_guard<std::mutex> lock(g_registrationsMutex);
        auto it = g_registrations.find(token);
        if (it == g_registrations.end())
            return kStatusBadToken;
        r = std::move(it->second);
        g_registrations.erase(it);
    }
    // Wakes the thread out of poll(), which has no timeout; without this byte the join could wait
    // forever.
    const char byte = 1;
    (void)!::write(r->wakeWrite.get(), &byte, 1);
    if (r->thread.joinable())
        r->thread.join();
    ::unlink(r->path.c_str());
    return kStatusOk;
}

} // namespace vx::notify
