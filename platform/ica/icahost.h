// The host side of the Image Capture channel (libvxica_host): starts a
// device-module program with one end of a socket pair as its channel (or
// takes a channel already connected to a module running in this process),
// sends requests and waits for their replies with time-outs, and receives
// the module's notifications, answering those the module waits on.
//
// Threads: a reader thread of the host's own reads every frame; any thread
// may send requests, wait for replies, take notifications and answer them.
// A module waiting on a notification blocks until it is answered, so a host
// must answer every notification that wants a reply (Reply with 0, or with
// kICAUserCanceledErr to cancel the scan).
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/log.h"
#include "platform/ica/plistvalue.h"
#include "platform/ica/wire.h"
#include "platform/io/uniquefd.h"

namespace vx::ica {

// Codes of the host itself (the module's codes are Image Capture status codes).
constexpr int kHostTimeoutErr = -30001; // no reply within the time-out
constexpr int kHostClosedErr = -30002;  // the module is gone (or never started)

struct HostReply
{
    int code = kHostClosedErr;
    PlistPtr body; // the reply's dictionary (may be null)
};

struct HostNotification
{
    std::uint32_t id = 0;
    bool wantsReply = false;
    PlistPtr dict;
};

// One device of the module's list.
struct HostDevice
{
    std::uint32_t object = 0;
    std::string key;   // "usb:%08x" or "net:<service name>"
    std::string name;  // the name the module gave the device
    std::string model; // "" when nobody named it
};

// The parameters of a network device named by address (for ListDevices and
// OpenTCPIPDevice): the service name is the address as given ("host" or
// "host:port"); port 0 means the scanner port.
PlistPtr NetworkDeviceParams(const std::string& address, int port, const std::string& model);

class IcaHost
{
public:
    // Starts program with "--host-fd 3" and extraArgs; its standard input
    // reads /dev/null and its standard output goes to the caller's standard
    // error (a scan frontend's standard output may carry image data). Null
    // (with a reason) when it cannot be started.
    static std::unique_ptr<IcaHost> Launch(const std::string& program,
                                           const std::vector<std::string>& extraArgs, vx::LogFn log,
                                           std::string* error);
    // A host over a channel already connected to a module.
    explicit IcaHost(vx::UniqueFd channel, vx::LogFn log = {}, pid_t child = -1);
    // Closes the channel; a started module is waited for (at most 5 s, then
    // killed).
    ~IcaHost();
    IcaHost(const IcaHost&) = delete;
    IcaHost& operator=(const IcaHost&) = delete;

    // The time-out of the typed requests below (default 30 s).
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }

    // Sends a request {"call": call, ...args} and waits for its reply at most
    // timeoutMs (< 0: as long as it takes).
    HostReply Call(const std::string& call, PlistPtr args, int timeoutMs);
    // The same in two steps: Send answers the request's id (0 when the
    // channel is gone); Await waits for its reply (false on a time-out, when
    // the request stays pending and may be awaited again).
    std::uint32_t Send(const std::string& call, PlistPtr args);
    bool Await(std::uint32_t id, int timeoutMs, HostReply* reply);

    // The next notification, waiting at most timeoutMs (< 0: for good);
    // false on a time-out or when the channel is gone and none are left.
    bool NextNotification(int timeoutMs, HostNotification* notification);
    // Answers a notification that wants a reply.
    bool Reply(std::uint32_t notificationId, int code);

    bool Connected() const;
    pid_t ModulePid() const { return m_child; }

    // The typed requests; each waits timeoutMs().
    HostReply ListDevices(bool network, const std::vector<PlistPtr>& named,
                          std::vector<HostDevice>* devices);
    HostReply OpenUSBDevice(std::uint32_t locationID);
    HostReply OpenTCPIPDevice(PlistPtr params);
    HostReply CloseDevice(std::uint32_t object);
    HostReply OpenSession(std::uint32_t object);
    HostReply CloseSession(std::uint32_t object);
    HostReply GetParameters(std::uint32_t object); // body["dict"]
    HostReply SetParameters(std::uint32_t object, PlistPtr dict);
    HostReply Status(std::uint32_t object);
    HostReply AddProperties(std::uint32_t object); // body["properties"]
    HostReply Cleanup(std::uint32_t object);
    // body["child"] names the object, body["info"] describes it.
    HostReply GetObjectInfo(std::uint32_t object, std::uint32_t index);
    HostReply ReadFileData(std::uint32_t object, std::uint32_t offset, std::uint32_t length,
                           std::vector<std::uint8_t>* data);
    // data: in, the message's bytes; out, the bytes as the module left them.
    HostReply SendMessage(std::uint32_t object, std::uint32_t messageType,
                          std::vector<std::uint8_t>* data);
    // The scan runs until its reply: send it and await it while taking the
    // notifications.
    std::uint32_t SendStart(std::uint32_t object);

private:
    void ReadLoop();
    HostReply Simple(const std::string& call, std::uint32_t object);

    vx::UniqueFd m_fd;
    wire::Writer m_writer;
    vx::LogFn m_log;
    pid_t m_child;
    int m_timeoutMs = 30000;
    std::thread m_reader;

    mutable std::mutex m_mutex; // everything below
    std::condition_variable m_cv;
    bool m_closed = false;
    std::uint32_t m_nextId = 1;
    std::map<std::uint32_t, HostReply> m_replies; // arrived, not yet awaited
    std::deque<HostNotification> m_notifications;
};

} // namespace vx::ica
