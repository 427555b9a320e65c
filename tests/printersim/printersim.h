// printersim: a simulated printer of the series for tests and demos. It plays
// the DEVICE side of
// - the USB bus (platform/usb's simulated bus): a printer-class interface
//   that answers the IEEE 1284 device id, the information control read with
//   the static and dynamic records the test sets, and ACL commands on the
//   bulk pipes with scripted replies, delays and faults;
// - SNMP (SnmpAgent): a net-snmp agent in a child process on a loopback UDP
//   port that answers the dynamic record's OID.
#pragma once

#include "platform/base/clock.h"
#include "platform/usb/usbsim.h"

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace printersim {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kStaticRecordSize = 320;
inline constexpr std::size_t kDynamicRecordSize = 392;

// How the printer answers one ACL command.
struct AclReply
{
    enum class Fault
    {
        None,
        Silent,       // no reply at all (the host times out)
        WrongCommand, // the header echoes another command
        CutShort,     // the header announces the data, half of it comes
        Stall,        // the bulk IN pipe stalls
    };
    std::uint16_t status = 0;
    Bytes data;
    unsigned delayMs = 0; // before the reply starts
    Fault fault = Fault::None;
};

// One ACL command as the printer received it.
struct AclRequest
{
    std::uint16_t command = 0;
    Bytes data;  // the bytes after the 16-byte header
    Bytes frame; // the whole frame, UEL to UEL
};

class Printer
{
public:
    struct Identity
    {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0x0101;
        std::uint32_t locationId = 0x14100000;
        std::string manufacturer = "Varnix";
        std::string model = "KS785N Series";
        std::string serial = "SIM0000001";
    };
    explicit Printer(Identity identity);
    ~Printer();

    std::shared_ptr<vx::usb::SimDevice> Device() const { return m_device; }
    const Identity& Id() const { return m_identity; }
    // "MFG:Varnix;MDL:KS785N Series;CMD:ACL,PJL;SN:SIM0000001;" unless set.
    void SetDeviceId1284(std::string text);

    // The records the information read answers (wValue 1: static, any other
    // value: dynamic); a record may be set shorter or longer than its size.
    void SetStaticRecord(Bytes record);
    void SetDynamicRecord(Bytes record);
    // The information read fails with a stall / is answered late.
    void SetInfoFault(bool stall, unsigned delayMs = 0);
    // Each information read takes `ms` on this clock instead of real time
    // (a test's FakeClock): the reply then comes at once, `ms` later.
    void SetInfoClock(vx::FakeClock* clock, unsigned ms);
    int InfoReads() const;

    // Scripts the reply to a command; unscripted commands answer status 0
    // without data.
    void ScriptAcl(std::uint16_t command, AclReply reply);
    std::vector<AclRequest> Received() const;

    // A 16-byte ACL header: 00 AC, command, status, length (big-endian).
    static Bytes Header(std::uint16_t command, std::uint16_t status, std::uint16_t length);
    // A PJL-wrapped ACL frame as the tools build it.
    static Bytes Frame(std::uint16_t command, const Bytes& data);

private:
    void OnOut(const std::uint8_t* data, std::size_t length);
    void ReplyLoop();

    Identity m_identity;
    std::shared_ptr<vx::usb::SimDevice> m_device;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::string m_deviceId;
    Bytes m_static, m_dynamic;
    bool m_infoStall = false;
    unsigned m_infoDelayMs = 0;
    vx::FakeClock* m_infoClock = nullptr;
    unsigned m_infoClockMs = 0;
    int m_infoReads = 0;
    std::map<std::uint16_t, AclReply> m_script;
    Bytes m_pending; // OUT bytes not yet a whole frame
    std::vector<AclRequest> m_received;
    std::vector<std::pair<std::uint16_t, AclReply>> m_replies; // queued for the reply thread
    bool m_stopping = false;
    std::thread m_replier;
};

// The SNMP side: a child process running net-snmp's agent library on
// 127.0.0.1:port, answering `oid` with the bytes of a record file the test may
// rewrite between requests. Stopped (by its pid) when the object goes.
class SnmpAgent
{
public:
    struct Options
    {
        std::string oid;
        std::string community = "public";
        bool v1Only = false;  // a v2c request gets no answer
        unsigned delayMs = 0; // before each answer
    };
    // Starts the agent; null with the reason in *error.
    static std::unique_ptr<SnmpAgent> Start(const Options& options, const Bytes& record,
                                            std::string* error);
    ~SnmpAgent();
    std::uint16_t Port() const { return m_port; }
    void SetRecord(const Bytes& record);
    // Stops the agent now (a later request finds no one).
    void Stop();

private:
    SnmpAgent() = default;
    std::string m_dir;
    std::string m_recordPath;
    pid_t m_pid = -1;
    std::uint16_t m_port = 0;
};

// Where the agent program is (set by the build).
std::string AgentProgramPath();

} // namespace printersim

namespace printersim {

// Records in the printer's own byte layout (little-endian), for tests.
struct StatusItem
{
    std::uint32_t id = 0;
    std::int32_t arg = 0;
};
struct DynamicState
{
    std::uint8_t printerStatus = 0;
    std::uint8_t k = 100, c = 0, m = 0, y = 0; // toner remainders
    std::vector<StatusItem> items;             // up to 20, in slot order
    std::string jobOwner;
    std::string hostId;
};
Bytes DynamicRecord(const DynamicState& state);

} // namespace printersim
