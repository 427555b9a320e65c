// Serves a simulated bus to other processes on a Unix socket (the wire is
// described in simsocket.h): what they enumerate, open, claim and transfer
// goes to the SimBus and its SimDevices as if they ran in this process. Test
// code only (the simulator program links it), never a product.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/io/uniquefd.h"
#include "platform/usb/usbsim.h"

namespace vx::usb {

class SimBusServer
{
public:
    // The bus must outlive the server.
    explicit SimBusServer(SimBus& bus);
    ~SimBusServer(); // Stop()
    SimBusServer(const SimBusServer&) = delete;
    SimBusServer& operator=(const SimBusServer&) = delete;

    // Listens at path, which must be free or hold a socket left behind by a
    // server that is gone (that one is replaced). A path where a server
    // answers, or that is anything but a socket, is refused and left alone.
    // The socket is made with mode 0600, and only processes of this user
    // (or root) are served. False with *error set on failure.
    bool Listen(const std::string& path, std::string* error);
    // Stops listening, ends every connection (a read waiting for a client
    // ends) and removes the socket it made. Devices opened by clients are
    // closed, so their claims are released.
    void Stop();

    // Opened devices whose client is still connected.
    int Sessions() const;

private:
    struct Session;
    struct Connection;
    struct WatchSink;
    void AcceptLoop();
    void Serve(Connection* c);
    bool ServeOpen(Connection* c, const std::vector<std::uint8_t>& request,
                   std::shared_ptr<Session>* session);
    bool ServeJoin(Connection* c, const std::vector<std::uint8_t>& request,
                   std::shared_ptr<Session>* session);
    void ServeWatch(Connection* c);
    bool ServeSession(Connection* c, Session& session, const std::vector<std::uint8_t>& request);
    Status ReadUntil(Interface& itf, int fd, int pipe, std::uint8_t* buffer, std::size_t* length,
                     unsigned timeoutMs);
    void ReapFinished();

    SimBus& m_bus;
    std::string m_path;
    dev_t m_socketDev = 0; // the socket file made, removed by Stop when it is still ours
    ino_t m_socketIno = 0;
    UniqueFd m_listen;
    UniqueFd m_wakeRead, m_wakeWrite; // wakes the accept loop for Stop
    std::thread m_acceptThread;
    std::atomic<bool> m_stop{false};

    mutable std::mutex m_mutex; // guards m_connections, m_sessions, m_nextToken
    std::list<std::unique_ptr<Connection>> m_connections;
    std::map<std::uint64_t, std::weak_ptr<Session>> m_sessions;
    std::uint64_t m_nextToken = 0;
};

} // namespace vx::usb
