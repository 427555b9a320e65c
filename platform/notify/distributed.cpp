/*
 * Delivers named notes between processes of one user over Unix datagram sockets. An observer binds
 * a socket in the user's folder and runs Listen() on its own thread, which checks and parses a
 * datagram before calling the handler. PostDistributed() builds the datagram and sends it to the
 * sockets it finds there by prefix. A pipe next to the socket lets the destructor wake the thread
 * and join it.
 */
#include "platform/notify/distributed.h"

#include "platform/io/fileio.h"
#include "platform/io/uniquefd.h"
#include "platform/notify/notify.h"
#include "platform/notify/socketdir.h"
#include "platform/paths/paths.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace vx::notify {
namespace {

constexpr const char* kPrefix = "dn.";
constexpr std::size_t kMaxName = 1024;

// The user id keeps users apart below a shared parent: with VX_NOTIFY_DIR=/x, user 1000 gets
// /x/user.1000. An XDG_RUNTIME_DIR that is not an absolute path is passed over.
std::string UserFolderPath()
{
    const std::string uid = std::to_string(::geteuid());
    const char* shared = std::getenv("VX_NOTIFY_DIR");
    if (shared && *shared)
        return std::string(shared) + "/user." + uid;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/')
        return std::string(runtime) + "/vx-notify";
    return vx::paths::TempDir() + "/.vx-notify-" + uid;
}

} // namespace

std::string UserRuntimeDir(std::string* why)
{
    const std::string dir = UserFolderPath();
    return detail::OpenFolder(dir, detail::FolderKind::Private, true, why).valid() ? dir
                                                                                   : std::string();
}

// The thread works on this object through a plain pointer, so it must stay at one address and
// outlive the thread.
struct DistributedObserver::Impl
{
    std::string path;
    UniqueFd socket;
    UniqueFd wakeRead, wakeWrite;
    Handler handler;
    std::thread thread;

    void Listen()
    {
        // The largest datagram is 1024 + 1 + 1 + 61440 = 62466 bytes; this buffer holds 62472.
        std::vector<char> buf(kMaxName + kMaxDistributedObject + 8);
        for (;;) {
            pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            // Tested before the socket, so a stop request wins over datagrams still queued.
            if (fds[1].revents)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            iovec iov{buf.data(), buf.size()};
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
            msghdr msg{};
            msg.msg_iov = &iov;
            msg.msg_iovlen = 1;
            msg.msg_control = control;
            msg.msg_controllen = sizeof control;
            // Does not wait: if the datagram is gone after poll(), a blocking read here would keep
            // the thread from seeing the wake pipe.
            const ssize_t n = ::recvmsg(socket.get(), &msg, MSG_DONTWAIT);
            if (n <= 0 || (msg.msg_flags & MSG_TRUNC))
                continue;
            // Without the kernel's credentials the sender is unknown: dropped.
            const ucred* cred = nullptr;
            for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS)
                    cred = reinterpret_cast<const ucred*>(CMSG_DATA(c));
            if (!cred)
                continue;
            const char* data = buf.data();
            const char* zero = static_cast<const char*>(std::memchr(data, 0, std::size_t(n)));
            // Drops a datagram with no zero byte, with an empty name, or with nothing after the
            // zero byte, so zero[1] below is within the data.
            if (!zero || zero == data || zero + 1 >= data + n)
                continue;
            DistributedNote note;
            note.name.assign(data, zero);
            note.senderUid = cred->uid;
            note.senderPid = cred->pid;
            // For "ab", zero, "1x" n is 5 and the object is the one byte "x". Without the "x" the
            // object is present but empty, which differs from '0', no object.
            if (zero[1] == '1')
                note.object = std::string(zero + 2, data + n);
            else if (zero[1] != '0')
                continue;
            try {
                handler(note);
            } catch (...) {
                // A handler's failure must not end delivery or the process.
            }
        }
    }
};

DistributedObserver::DistributedObserver(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// The order matters: wake the thread, wait for it, then let the members close the descriptors it
// was polling. It must not run inside the handler, since a thread cannot join itself.
DistributedObserver::~DistributedObserver()
{
    const char byte = 1;
    (void)!::write(m_impl->wakeWrite.get(), &byte, 1);
    if (m_impl->thread.joinable())
        m_impl->thread.join();
    ::unlink(m_impl->path.c_str());
}

std::unique_ptr<DistributedObserver> DistributedObserver::Start(Handler handler, std::string* error)
{
    auto fail = [error](const std::string& why) {
        if (error)
            *error = why + ": " + std::strerror(errno);
        return nullptr;
    };
    auto d = std::make_unique<Impl>();
    d->handler = std::move(handler);
    std::string why;
    const std::string dir = UserRuntimeDir(&why);
    if (dir.empty()) {
        if (error)
            *error = why;
        return nullptr;
    }
    // Posters find the socket by the prefix; the random part keeps several observers of one
    // process apart.
    d->path = dir + "/" + kPrefix + std::to_string(::getpid()) + "." + vx::RandomHex();
    d->socket = detail::BindSocket(d->path, 0600, true);
    if (!d->socket.valid())
        return fail("bind " + d->path);
    // Asks for room for four full notes, 62464 * 4 = 249856 bytes, so a short burst can queue
    // while the handler runs. The kernel may grant less.
    const int size = int(kMaxName + kMaxDistributedObject) * 4;
    ::setsockopt(d->socket.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::unlink(d->path.c_str());
        return fail("pipe");
    }
    d->wakeRead = UniqueFd(pipeFds[0]);
    d->wakeWrite = UniqueFd(pipeFds[1]);
    // Stays valid when d is moved into the observer, as the object itself does not move. The
    // thread starts last because Listen() uses the descriptors and the handler at once.
    Impl* raw = d.get();
    try {
        raw->thread = std::thread([raw] { raw->Listen(); });
    } catch (...) {
        ::unlink(raw->path.c_str());
        return fail("thread");
    }
    return std::unique_ptr<DistributedObserver>(new DistributedObserver(std::move(d)));
}

int PostDistributed(const std::string& name, const std::optional<std::string>& object)
{
    // A zero byte in the name would end it early at the receiver. The object may contain zero
    // bytes, since the receiver looks for the first one only.
    if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string::npos ||
        (object && object->size() > kMaxDistributedObject))
        return kStatusInvalidName;
    std::string datagram = name;
    datagram.push_back('\0');
    datagram.push_back(object ? '1' : '0');
    if (object)
        datagram += *object;
    // Only the poster's own observers: the folder is the user's alone.
    const std::string dir = UserFolderPath();
    const UniqueFd folder = detail::OpenFolder(dir, detail::FolderKind::Private, false, nullptr);
    if (!folder.valid())
        return errno == ENOENT ? kStatusOk : kStatusFailed; // missing: nobody ever observed
    UniqueFd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return kStatusFailed;
    // The outcome of a send does not change the status, so kStatusOk is no proof of delivery.
    for (const std::string& file : detail::SocketNames(folder.get(), kPrefix))
        detail::SendDatagram(sock.get(), dir + "/" + file, datagram.data(), datagram.size());
    return kStatusOk;
}

} // namespace vx::notify
