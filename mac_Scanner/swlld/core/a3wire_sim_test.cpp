// The host-side wire checks against the simulated scanner: a host loop reads a
// job's data packets through an ITStream, checking every length from the
// device before it sizes a buffer.
#include "mac_Scanner/swlld/core/a3wire.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "tests/scansim/scansim.h"
#include "mac_Scanner/swlld/core/simstream.h"

namespace {

// Sends one command, with its block if there is one, and waits for the 12-byte reply. The result
// is 0 or an lld code, whether the stream, the protocol or the device caused it.
unsigned int Command(ITStream& s, std::uint16_t message,
                     const std::vector<unsigned char>& block = {})
{
    std::vector<unsigned char> out(12);
    a3wire::EncodeHeader({a3wire::kCookie, 0, message, static_cast<std::uint32_t>(block.size())},
                         out.data());
    // Header and block leave in a single write, and the header's length counts the block alone,
    // not its own 12 bytes.
    out.insert(out.end(), block.begin(), block.end());
    unsigned int ret = s.Write(out.data(), static_cast<unsigned int>(out.size()));
    // No reply is read for messages 3 and 5. After 5 the next bytes are data packets, and reading
    // 12 of them here would put ReadJob out of step.
    if (ret != 0 || message == 3 || message == 5)
        return ret;
    unsigned char reply[12];
    if ((ret = s.Read(reply, 12)) != 0)
        return ret;
    const auto h = a3wire::DecodeHeader(reply);
    // Checked before the status is used: a wrong cookie or direction means these 12 bytes are not
    // a reply at all.
    if (h.cookie != a3wire::kCookie || h.direction != a3wire::kDirReply)
        return lld::ERROR_Protocol;
    return h.message == 0 ? 0 : a3wire::DevStatusToLLDErr(h.message);
}

// Reads packets until the job's end; pages collected raw. Returns an lld code.
unsigned int ReadJob(ITStream& s, std::uint32_t maxImageBytes,
                     std::vector<std::vector<unsigned char>>* pages)
{
    // True while a page is being filled; it decides whether the next data packet starts a new
    // page.
    bool open = false;
    for (;;) {
        unsigned char head[a3wire::kDataHeaderBytes];
        if (unsigned int ret = s.Read(head, sizeof head))
            return ret;
        const auto h = a3wire::DecodeDataHeader(head);
        std::uint32_t bytes = 0;
        switch (h.status) {
        case 0:
        case 16:
        case 17:
            // The length is checked before any resize or read, so a bad one costs neither memory
            // nor waiting time.
            if (unsigned int ret = a3wire::CheckDataLength(h, maxImageBytes, &bytes))
                return ret; // ends the job: the length decides nothing
            // A packet of kind 0 or 16 opens a page when none is open. Kind 17 never does: its
            // bytes go to the latest page, which it then closes.
            if (!open && h.status != 17) {
                pages->emplace_back();
                open = true;
            }
            if (bytes > 0) {
                std::vector<unsigned char>& page = pages->back();
                // The old size is where the new bytes go. It is taken before the resize, and the
                // read fills exactly the added part.
                const std::size_t at = page.size();
                page.resize(at + bytes);
                if (unsigned int ret = s.Read(page.data() + at, bytes))
                    return ret;
            }
            if (h.status == 17)
                open = false;
            break;
        // These kinds are passed over: nothing beyond their 32-byte header is read.
        case 14:
        case 15:
        case 19:
            break;
        case 13:
            return lld::ERROR_JobEndedByDevice;
        case 18:
            return 0;
        default:
            return a3wire::DevStatusToLLDErr(h.status);
        }
    }
}

std::vector<unsigned char> Settings(int w, int h, int source)
{
    const auto b = scansim::JobSettings::Encode(0, 0, 0, w, h, 8, 3, source);
    return std::vector<unsigned char>(b.begin(), b.end());
}

// Runs a whole job: commands 0, 8, 7 and 2, each answered before the next is sent, then 5, which
// starts the data. The first failure ends the job and its code is returned.
unsigned int RunJob(ITStream& s, int w, int h, int source, std::uint32_t maxImage,
                    std::vector<std::vector<unsigned char>>* pages)
{
    // The flag marks the one command that carries the settings block.
    for (auto step : {std::pair<int, bool>{0, false}, {8, false}, {7, true}, {2, false}}) {
        if (unsigned int ret =
                Command(s, static_cast<std::uint16_t>(step.first),
                        step.second ? Settings(w, h, source) : std::vector<unsigned char>{}))
            return ret;
    }
    if (unsigned int ret = Command(s, 5))
        return ret;
    return ReadJob(s, maxImage, pages);
}

} // namespace

TEST(A3WireSim, FeederJobThroughTheInProcessLink)
{
    scansim::Config c;
    c.feederSheets = 3;
    c.rowsPerPacket = 5;
    scansim::Device device(c);
    scansim::Link link(device);
    // The stream gets a duplicate of the host descriptor, so it and the link each have one of
    // their own.
    scansim::SimStream stream(::dup(link.HostFd()));
    stream.SetTimeOutMs(5000);
    std::vector<std::vector<unsigned char>> pages;
    ASSERT_EQ(RunJob(stream, 11, 13, 2, 1 << 20, &pages), 0u);
    ASSERT_EQ(pages.size(), 3u);
    // Page numbers start at 1 in the simulator. Thirteen rows at 5 a packet do not divide evenly,
    // so the pages also cover a short last packet.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(pages[static_cast<std::size_t>(i)], scansim::MakePage(i + 1, 11, 13, 8));
    // A good reply after the job shows that ReadJob consumed the data exactly; leftover bytes
    // would be taken for the reply header.
    EXPECT_EQ(Command(stream, 4), 0u);
    EXPECT_EQ(Command(stream, 1), 0u);
}

TEST(A3WireSim, OversizedLengthEndsTheJobWithTheDeviceErrorCode)
{
    scansim::Config c;
    c.rowsPerPacket = 4;
    scansim::Fault f;
    f.kind = scansim::Fault::Kind::OversizedLength;
    f.at = scansim::Fault::At::DataPacket;
    // The index counts from 0, so two good packets come before the broken one.
    f.index = 2;
    c.faults.push_back(f);
    scansim::Server server(c);
    ASSERT_TRUE(server.Start());
    CNetworkStream stream;
    CNetworkStream::Timings t;
    t.connectLimitMs = 300;
    t.connectPauseMs = 50;
    stream.SetTimings(t);
    stream.SetTimeOutMs(3000);
    // The override is set only when the simulator listens on a port other than 9200.
    if (server.Port() != 9200)
        stream.SetPortOverride(std::to_string(server.Port()));
    tagDevice d{};
    std::snprintf(d.address, sizeof d.address, "%s", server.Address().c_str());
    d.platformType = 11;
    ASSERT_EQ(stream.Open(&d), 0u);
    std::vector<std::vector<unsigned char>> pages;
    // Started after Open, so the time to connect does not count. The 2-second limit below is
    // shorter than the 3-second stream timeout, so a read that waited for the missing bytes would
    // be noticed.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(RunJob(stream, 16, 40, 1, 64u << 20, &pages), lld::ERROR_DeviceIO);
    // Refused on the header: no wait for 4 GiB that never come.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    // The page begun before the fault stays in the list: the error ends the job but does not take
    // back what was read.
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].size(), 2u * 4 * 16); // the two good packets
}

TEST(A3WireSim, DeviceConditionsBecomeTheirLldCodes)
{
    struct Row
    {
        scansim::Condition condition;
        int sheets, source;
        unsigned int code;
    };
    // The third row has a ready device but an empty feeder, so the code comes from the missing
    // sheets and not from the condition.
    for (const Row& r : {Row{scansim::Condition::CoverOpen, 1, 1, lld::ERROR_CoverOpen},
                         Row{scansim::Condition::Busy, 1, 1, lld::ScanDrv_STATUS_DEVICE_BUSY},
                         Row{scansim::Condition::Ready, 0, 2, lld::ScanDrv_STATUS_NO_DOCS},
                         Row{scansim::Condition::Jam, 2, 2, lld::ERROR_PaperJam}}) {
        // Each row gets a fresh device, so one condition cannot carry over into the next.
        scansim::Config c;
        c.condition = r.condition;
        c.feederSheets = r.sheets;
        scansim::Device device(c);
        scansim::Link link(device);
        scansim::SimStream stream(::dup(link.HostFd()));
        stream.SetTimeOutMs(5000);
        std::vector<std::vector<unsigned char>> pages;
        EXPECT_EQ(RunJob(stream, 8, 8, r.source, 1 << 20, &pages), r.code);
    }
}
