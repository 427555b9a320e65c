/*
 * Plays a USB printer on the simulated bus. Bytes from the host collect in a pending buffer until
 * a whole PJL-wrapped ACL frame is there; the frame is then recorded, paired with its scripted
 * reply and queued. A separate thread takes the queue in order, waits out delays, applies faults
 * and feeds the bulk IN pipe. Control requests are answered directly from the device id and the
 * two records. One mutex guards the state that the test, the bus handlers and the reply thread
 * share.
 */
#include "tests/printersim/printersim.h"

#include "platform/usb/vendorid.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace printersim {

namespace {
// Has no terminating zero, so sizeof gives exactly the nine bytes sent.
const std::uint8_t kUel[9] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
// A string literal with its terminating zero, which is why users take sizeof minus one.
const char kPjlAcl[] = "@PJL ENTER LANGUAGE=ACL\r\n";
constexpr std::uint8_t kBulkIn = 0x82;
} // namespace

// Builds a reply header. The data length sits in bytes 6 and 7, after the status, whereas Frame
// puts it in bytes 4 and 5 of a command header.
Bytes Printer::Header(std::uint16_t command, std::uint16_t status, std::uint16_t length)
{
    Bytes h(16, 0);
    h[1] = 0xAC;
    h[2] = std::uint8_t(command >> 8);
    h[3] = std::uint8_t(command);
    h[4] = std::uint8_t(status >> 8);
    h[5] = std::uint8_t(status);
    h[6] = std::uint8_t(length >> 8);
    h[7] = std::uint8_t(length);
    return h;
}

Bytes Printer::Frame(std::uint16_t command, const Bytes& data)
{
    // Sized once up front: growing a 9-byte vector by insert trips a false
    // array-bounds warning in GCC 12 at -O2.
    Bytes f;
    f.reserve(9 + sizeof kPjlAcl - 1 + 16 + data.size() + 9);
    f.insert(f.end(), kUel, kUel + 9);
    f.insert(f.end(), kPjlAcl, kPjlAcl + sizeof kPjlAcl - 1);
    Bytes h(16, 0);
    h[1] = 0xAC;
    h[2] = std::uint8_t(command >> 8);
    h[3] = std::uint8_t(command);
    // A command carries no status, so its length takes bytes 4 and 5: 208 data bytes give 00 D0.
    // The field has 16 bits, so the data must stay below 65536 bytes for it to match.
    h[4] = std::uint8_t(data.size() >> 8);
    h[5] = std::uint8_t(data.size());
    f.insert(f.end(), h.begin(), h.end());
    f.insert(f.end(), data.begin(), data.end());
    f.insert(f.end(), kUel, kUel + 9);
    return f;
}

Printer::Printer(Identity identity) : m_identity(std::move(identity))
{
    // A vendor id of 0 stands for the maker's own id; a test sets another value to play a foreign
    // device.
    if (!m_identity.vendorId)
        m_identity.vendorId = vx::usb::kMakerVendorId;
    m_deviceId = "MFG:" + m_identity.manufacturer + ";MDL:" + m_identity.model +
                 ";CMD:ACL,PJL;CLS:PRINTER;SN:" + m_identity.serial + ";";
    m_static.assign(kStaticRecordSize, 0);
    m_dynamic.assign(kDynamicRecordSize, 0);
    vx::usb::DeviceId id;
    id.vendorId = m_identity.vendorId;
    id.productId = m_identity.productId;
    id.locationId = m_identity.locationId;
    id.serialNumber = m_identity.serial;
    m_device = std::make_shared<vx::usb::SimDevice>(
        id, std::vector<vx::usb::SimInterfaceSpec>{vx::usb::PrinterInterfaceSpec(0)});
    m_device->SetOutHandler([this](std::uint8_t, const std::uint8_t* data, std::size_t length) {
        OnOut(data, length);
    });
    m_device->SetControlHandler(
        [this](const vx::usb::SimControlSetup& setup, std::uint8_t* data, std::size_t* sent) {
            // A unique_lock, because the information read below must let go of the mutex before it
            // sleeps.
            std::unique_lock<std::mutex> lock(m_mutex);
            if (setup.requestType == 0xA1 && setup.request == 0) { // GET_DEVICE_ID
                // The two-byte big-endian prefix counts itself as well as the text, so 60
                // characters announce 62.
                const std::size_t total = m_deviceId.size() + 2;
                Bytes reply{std::uint8_t(total >> 8), std::uint8_t(total)};
                reply.insert(reply.end(), m_deviceId.begin(), m_deviceId.end());
                *sent = std::min<std::size_t>(reply.size(), setup.length);
                std::memcpy(data, reply.data(), *sent);
                return vx::usb::Status::Ok;
            }
            // The mask keeps the direction and type bits and drops the recipient, so 0xC0 and 0xC1
            // both match.
            if ((setup.requestType & 0xE0) == 0xC0) { // vendor, device-to-host: information read
                // Counted before the fault is applied, so a read that ends in a stall counts too.
                ++m_infoReads;
                const unsigned delay = m_infoDelayMs;
                const bool stall = m_infoStall;
                if (m_infoClock)
                    m_infoClock->Advance(m_infoClockMs);
                // Copied under the lock, so a test may replace the record while this read is still
                // sleeping.
                const Bytes record = setup.value == 1 ? m_static : m_dynamic;
                lock.unlock();
                if (delay)
                    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
                if (stall)
                    return vx::usb::Status::Stalled;
                *sent = std::min<std::size_t>(record.size(), setup.length);
                std::memcpy(data, record.data(), *sent);
                return vx::usb::Status::Ok;
            }
            return vx::usb::Status::Stalled; // a request this printer does not know
        });
    // Started last, when the device and the other state that ReplyLoop uses are in place.
    m_replier = std::thread([this] { ReplyLoop(); });
}

// The thread is joined first because it uses the device. The handlers capture this object and a
// caller may hold the device longer, so they are detached before the members go. Replies still
// queued are dropped.
Printer::~Printer()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_replier.join();
    m_device->SetOutHandler(nullptr);
    m_device->SetControlHandler(nullptr);
}

void Printer::SetDeviceId1284(std::string text)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_deviceId = std::move(text);
}
void Printer::SetStaticRecord(Bytes record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_static = std::move(record);
}
void Printer::SetDynamicRecord(Bytes record)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dynamic = std::move(record);
}
void Printer::SetInfoFault(bool stall, unsigned delayMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infoStall = stall;
    m_infoDelayMs = delayMs;
}
void Printer::SetInfoClock(vx::FakeClock* clock, unsigned ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infoClock = clock;
    m_infoClockMs = ms;
}
int Printer::InfoReads() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_infoReads;
}
// The script is looked up when a frame is complete and its reply is copied into the queue. A later
// call therefore leaves queued replies alone, and a scripted reply serves repeated commands until
// it is replaced.
void Printer::ScriptAcl(std::uint16_t command, AclReply reply)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script[command] = std::move(reply);
}
std::vector<AclRequest> Printer::Received() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

// One transfer may bring part of a frame or several frames. Bytes stay in m_pending until a frame
// is whole, and the loop goes on until no complete one is left.
void Printer::OnOut(const std::uint8_t* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_pending.insert(m_pending.end(), data, data + length);
    for (;;) {
        // UEL, the PJL line, (an optional encryption byte), the ACL header and
        // its data, UEL.
        const auto pjl =
            std::search(m_pending.begin(), m_pending.end(), kPjlAcl, kPjlAcl + sizeof kPjlAcl - 1);
        if (pjl == m_pending.end())
            return;
        std::size_t at = std::size_t(pjl - m_pending.begin()) + sizeof kPjlAcl - 1;
        // The ACL header starts with 00, so a non-zero byte here cannot belong to it and is
        // skipped.
        if (at < m_pending.size() && m_pending[at] != 0x00)
            ++at; // encryption byte
        if (m_pending.size() < at + 16)
            return;
        std::size_t dataLength = std::size_t(m_pending[at + 4]) << 8 | m_pending[at + 5];
        // Some commands (0xFF84 of newer models) announce data and send none:
        // the frame's closing UEL follows the header at once.
        if (m_pending.size() >= at + 16 + sizeof kUel &&
            std::equal(kUel, kUel + sizeof kUel, m_pending.begin() + std::ptrdiff_t(at + 16)))
            dataLength = 0;
        const std::size_t end = at + 16 + dataLength + sizeof kUel;
        if (m_pending.size() < end)
            return;
        AclRequest request;
        request.command = std::uint16_t(m_pending[at + 2] << 8 | m_pending[at + 3]);
        request.data.assign(m_pending.begin() + std::ptrdiff_t(at + 16),
                            m_pending.begin() + std::ptrdiff_t(at + 16 + dataLength));
        // Taken from the start of the buffer, so it includes the opening UEL and whatever else
        // came before the PJL line.
        request.frame.assign(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(end));
        m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(end));
        auto it = m_script.find(request.command);
        m_replies.emplace_back(request.command, it == m_script.end() ? AclReply{} : it->second);
        m_received.push_back(std::move(request));
        m_wake.notify_all();
    }
}

// Answers one command at a time in order of arrival, so a delayed reply also holds up the ones
// behind it. The device is called without the mutex held.
void Printer::ReplyLoop()
{
    for (;;) {
        std::pair<std::uint16_t, AclReply> next;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_replies.empty(); });
            if (m_stopping)
                return;
            next = std::move(m_replies.front());
            m_replies.erase(m_replies.begin());
        }
        const AclReply& r = next.second;
        if (r.delayMs) {
            // Waits on the condition instead of sleeping, so the destructor can cut a long delay
            // short. Wake-ups for new frames fail the predicate and the wait goes on.
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_wake.wait_for(lock, std::chrono::milliseconds(r.delayMs),
                                [this] { return m_stopping; }))
                return;
        }
        using Fault = AclReply::Fault;
        if (r.fault == Fault::Silent)
            continue;
        if (r.fault == Fault::Stall) {
            m_device->Stall(kBulkIn);
            continue;
        }
        // Flipping the lowest bit gives a command that surely differs: 0xFF81 is echoed as 0xFF80.
        const std::uint16_t echoed =
            r.fault == Fault::WrongCommand ? std::uint16_t(next.first ^ 1) : next.first;
        // Announces the full size even for CutShort: with 8 data bytes the header says 8 and 4
        // follow.
        Bytes reply = Header(echoed, r.status, std::uint16_t(r.data.size()));
        const std::size_t sendData = r.fault == Fault::CutShort ? r.data.size() / 2 : r.data.size();
        reply.insert(reply.end(), r.data.begin(), r.data.begin() + std::ptrdiff_t(sendData));
        m_device->FeedIn(kBulkIn, reply.data(), reply.size());
    }
}

} // namespace printersim

namespace printersim {

Bytes DynamicRecord(const DynamicState& s)
{
    Bytes r(kDynamicRecordSize, 0);
    // Stores the low byte first: 0x00020001 becomes 01 00 02 00.
    auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            r[at + std::size_t(i)] = std::uint8_t(v >> (8 * i));
    };
    r[2] = s.printerStatus;
    r[6] = s.k;
    r[7] = s.c;
    r[8] = s.m;
    r[9] = s.y;
    // The field is 32 bytes, 22 to 53. A shorter name leaves zeros behind it; one of 32 or more
    // fills the field with no terminator.
    std::memcpy(r.data() + 22, s.jobOwner.data(), std::min<std::size_t>(s.jobOwner.size(), 32));
    // Each slot is an id and its argument, 8 bytes together, so the 20 slots cover bytes 74 to
    // 233. Items beyond the twentieth are dropped.
    for (std::size_t i = 0; i < s.items.size() && i < 20; ++i) {
        put32(74 + 8 * i, s.items[i].id);
        put32(78 + 8 * i, std::uint32_t(s.items[i].arg));
    }
    // 360 plus 32 is 392, the very end of the record, so the cut at 32 also keeps the copy inside
    // it.
    std::memcpy(r.data() + 360, s.hostId.data(), std::min<std::size_t>(s.hostId.size(), 32));
    return r;
}

} // namespace printersim
