#include "platform/notify/distributed.h"

#include "platform/io/uniquefd.h"
#include "platform/notify/notify.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace vx::notify {
namespace {

constexpr const char* kPrefix = "dn.";
constexpr std::size_t kMaxName = 1024;
std::atomic<unsigned> g_sequence{0};

bool FillAddress(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.data(), path.size());
    return true;
}

} // namespace

struct DistributedObserver::Impl
{
    std::string path;
    UniqueFd socket;
    UniqueFd wakeRead, wakeWrite;
    Handler handler;
    std::thread thread;

    void Listen()
    {
        std::vector<char> buf(kMaxName + kMaxDistributedObject + 8);
        for (;;) {
            pollfd fds[2] = {{socket.get(), POLLIN, 0}, {wakeRead.get(), POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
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
            if (!zero || zero == data || zero + 1 >= data + n)
                continue;
            DistributedNote note;
            note.name.assign(data, zero);
            note.senderUid = cred->uid;
            note.senderPid = cred->pid;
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
    const std::string dir = RuntimeDir();
    d->path = dir + "/" + kPrefix + std::to_string(::getpid()) + "." +
              std::to_string(g_sequence.fetch_add(1));
    sockaddr_un addr;
    if (!FillAddress(d->path, &addr))
        return fail("socket path too long");
    d->socket = UniqueFd(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (d->socket.get() < 0)
        return fail("socket");
    const int on = 1;
    if (::setsockopt(d->socket.get(), SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0)
        return fail("SO_PASSCRED");
    const int size = int(kMaxName + kMaxDistributedObject) * 4;
    ::setsockopt(d->socket.get(), SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::unlink(d->path.c_str());
    if (::bind(d->socket.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return fail("bind " + d->path);
    // Any user may post (the sender's id comes with each note).
    ::chmod(d->path.c_str(), 0666);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        ::unlink(d->path.c_str());
        return fail("pipe");
    }
    d->wakeRead = UniqueFd(pipeFds[0]);
    d->wakeWrite = UniqueFd(pipeFds[1]);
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
    if (name.empty() || name.size() > kMaxName || name.find('\0') != std::string::npos ||
        (object && object->size() > kMaxDistributedObject))
        return kStatusInvalidName;
    std::string datagram = name;
    datagram.push_back('\0');
    datagram.push_back(object ? '1' : '0');
    if (object)
        datagram += *object;
    const std::string dir = RuntimeDir();
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), &::closedir);
    if (!d)
        return kStatusOk; // nobody has ever observed
    UniqueFd sock(::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (sock.get() < 0)
        return kStatusFailed;
    const std::size_t prefixLen = std::strlen(kPrefix);
    while (dirent* e = ::readdir(d.get())) {
        if (std::strncmp(e->d_name, kPrefix, prefixLen) != 0)
            continue;
        const std::string path = dir + "/" + e->d_name;
        sockaddr_un addr;
        if (!FillAddress(path, &addr))
            continue;
        if (::sendto(sock.get(), datagram.data(), datagram.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                     reinterpret_cast<sockaddr*>(&addr), sizeof addr) < 0 &&
            errno == ECONNREFUSED) {
            struct stat ls
            {};
            if (::lstat(path.c_str(), &ls) == 0 && S_ISSOCK(ls.st_mode))
                ::unlink(path.c_str()); // its observer ended without stopping
        }
    }
    return kStatusOk;
}

} // namespace vx::notify
