// The simulated scanner against hand-written host scripts over plain sockets.
// Deliberately no driver headers: these bytes are written the way the
// protocol describes them, so the device's codec is checked on its own.
#include "tests/scansim/scansim.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// jpeglib.h uses FILE and size_t without declaring them, so this block has to stay below the
// standard headers. The wrapper gives the libjpeg declarations C linkage whether or not the header
// does so itself.
extern "C"
{
#include <jpeglib.h>
}

using namespace scansim;

namespace {

// Builds the value byte by byte, so neither the host's byte order nor the alignment of p matters:
// 01 50 53 41 gives 0x41535001. The caller must have four readable bytes at p.
std::uint32_t Le32(const std::uint8_t* p)
{
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// The host end of one connection, speaking raw bytes.
class Host
{
public:
    // Takes ownership of fd. A caller that must keep its own descriptor hands in a dup, as the
    // in-process link test does.
    explicit Host(int fd) : m_fd(fd) {}
    static int Connect(const std::string& address, std::uint16_t port)
    {
        // Held by the wrapper until the connect succeeds, so the failure return does not leak the
        // socket; release() then hands it to the caller.
        vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address.c_str(), &a.sin_addr);
        if (::connect(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            return -1;
        return fd.release();
    }

    // Sends header and block with one call. A 128-byte settings block goes out as 01 50 53 41, 00
    // 00, 07 00, 80 00 00 00 and then the block, 140 bytes in all. A failed assertion leaves only
    // this function, so the calling test runs on and fails at its next read.
    void Send(std::uint16_t message, const std::vector<std::uint8_t>& block = {})
    {
        // Only the low 16 bits of the length are filled in, so a block must stay below 65536
        // bytes. The oversized-request test writes its header by hand for that reason.
        std::vector<std::uint8_t> b = {0x01,
                                       0x50,
                                       0x53,
                                       0x41,
                                       0x00,
                                       0x00,
                                       static_cast<std::uint8_t>(message),
                                       static_cast<std::uint8_t>(message >> 8),
                                       static_cast<std::uint8_t>(block.size()),
                                       static_cast<std::uint8_t>(block.size() >> 8),
                                       0,
                                       0};
        b.insert(b.end(), block.begin(), block.end());
        // With MSG_NOSIGNAL a connection the device has closed shows up as a failed assertion
        // instead of a SIGPIPE that ends the whole test program.
        ASSERT_EQ(::send(m_fd.get(), b.data(), b.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(b.size()));
    }
    // Reads exactly n bytes within ms; false on close or time-out.
    bool Read(std::uint8_t* p, std::size_t n, int ms = 5000)
    {
        // TCP may deliver a packet in pieces, so the loop collects until n bytes are there. Every
        // pass waits up to ms afresh; the limit is on silence between pieces, not on the total
        // time.
        std::size_t got = 0;
        while (got < n) {
            pollfd pf{m_fd.get(), POLLIN, 0};
            if (::poll(&pf, 1, ms) <= 0)
                return false;
            const ssize_t r = ::recv(m_fd.get(), p + got, n - got, 0);
            // Zero means the peer closed and a negative value is an error. In both cases the bytes
            // received so far stay in p, but their count is not reported.
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    // A reply: returns its status, fills block.
    int Reply(std::vector<std::uint8_t>* block = nullptr)
    {
        std::uint8_t h[12];
        // -1 cannot be mistaken for a status, which is 16 bits unsigned. On this path the caller's
        // block keeps its old content.
        if (!Read(h, 12))
            return -1;
        EXPECT_EQ(Le32(h), 0x41535001u);
        EXPECT_EQ(Le16(h + 4), 0x80);
        std::vector<std::uint8_t> b(Le32(h + 8));
        if (!b.empty() && !Read(b.data(), b.size()))
            return -1;
        if (block)
            *block = b;
        return Le16(h + 6);
    }
    struct Packet
    {
        // 0xFFFF is none of the PacketKind values, so a packet that was never filled in cannot
        // pass for data, which is kind 0.
        std::uint16_t kind = 0xFFFF;
        std::uint32_t dataLength = 0;
        std::uint8_t dataType = 0, side = 0;
        // Overlaps dataType and side: ReadPacket reads header bytes 12..15 both as separate bytes
        // and as one word. An abort with reason 3 therefore has word12 3, dataType 3 and side 0.
        std::uint32_t word12 = 0, row = 0, rows = 0, pixels = 0;
        std::vector<std::uint8_t> data;
    };
    // Returns false when the header or the announced data does not arrive. A true result with
    // empty data can also mean a length outside the accepted range, so a caller that cares has to
    // look at dataLength.
    bool ReadPacket(Packet* p, int ms = 5000)
    {
        std::uint8_t h[32];
        if (!Read(h, 32, ms))
            return false;
        EXPECT_EQ(Le32(h), 0x41535001u);
        p->kind = Le16(h + 6);
        p->dataLength = Le32(h + 8);
        p->dataType = h[12];
        p->side = h[13];
        p->word12 = Le32(h + 12);
        p->row = Le32(h + 16);
        p->rows = Le32(h + 20);
        p->pixels = Le32(h + 24);
        EXPECT_EQ(Le32(h + 28), p->pixels);
        // DataLength counts the 20 header bytes from offset 12 on: 8 gray pixels by 10 rows give
        // 100, of which 80 are image. The check for less than 20 has to come first, since the
        // unsigned subtraction would wrap below it.
        if (p->dataLength < 20 || p->dataLength - 20 > (64u << 20))
            return true; // the caller decides; never buffer it
        p->data.resize(p->dataLength - 20);
        return p->data.empty() || Read(p->data.data(), p->data.size(), ms);
    }
    // Lends the descriptor to tests that poll or send raw bytes themselves; Host still closes it.
    int fd() const { return m_fd.get(); }
    void Close() { m_fd.reset(); }

private:
    vx::UniqueFd m_fd;
};

// One side of a sheet, put together from its packets. rowsCounted adds up the rows of packets that
// carried data, while endRows is what the ImageEnd packet stated. For JPEG pages the height comes
// from endRows.
struct Page
{
    std::uint8_t side = 0;
    std::uint8_t dataType = 0;
    std::uint32_t width = 0, rowsCounted = 0, endRows = 0;
    std::vector<std::uint8_t> bytes;
};
struct Job
{
    std::vector<Page> pages;
    std::vector<std::uint16_t> kinds; // every packet kind, in order
    // Stays 0xFFFF when the connection broke off or timed out before a closing packet; the pages
    // gathered until then are kept.
    std::uint16_t last = 0xFFFF;      // the packet that ended the stream
    Host::Packet lastPacket;
};

// Reads packets until ScanEnd, an abort or an error status; gathers pages.
Job ReadJob(Host& host)
{
    Job job;
    // True between the first packet of a page and its ImageEnd. It decides whether a data packet
    // starts a new Page or adds to the current one.
    bool open = false;
    for (;;) {
        Host::Packet p;
        if (!host.ReadPacket(&p)) {
            job.last = 0xFFFF;
            return job;
        }
        // Recorded before the kind is examined, so waiting packets and the closing packet appear
        // in the list too.
        job.kinds.push_back(p.kind);
        job.lastPacket = p;
        if (p.kind == kPktData || p.kind == kPktImageStart || p.kind == kPktImageEnd) {
            // An ImageEnd never opens a page; its rows and bytes go to the page opened last. Side,
            // type and width are taken from the opening packet only.
            if (!open && p.kind != kPktImageEnd) {
                job.pages.emplace_back();
                job.pages.back().side = p.side;
                job.pages.back().dataType = p.dataType;
                job.pages.back().width = p.pixels;
                open = true;
            }
            Page& page = job.pages.back();
            page.bytes.insert(page.bytes.end(), p.data.begin(), p.data.end());
            // An ImageEnd without data may still state a row count, which must not be added to the
            // rows that really arrived.
            if (!p.data.empty())
                page.rowsCounted += p.rows;
            if (p.kind == kPktImageEnd) {
                page.endRows = p.rows;
                open = false;
            }
            continue;
        }
        // These packets carry no image and do not end the job. Any other kind that gets this far
        // does, which covers ScanEnd, AbortJob and error statuses such as a jam.
        if (p.kind == kPktNotReady || p.kind == kPktDuplexWaitStart || p.kind == kPktDuplexWaitEnd)
            continue;
        job.last = p.kind;
        return job;
    }
}

// mgr has to remain the first member: libjpeg hands back a pointer to it, and OnJpegError casts
// that pointer to the whole struct to find the jump buffer.
struct JpegErr
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// libjpeg's default handler exits the process, and a replacement must not return to the library.
// The jump goes back to the setjmp in DecodeJpeg, so a broken stream costs one failed test only.
extern "C" void OnJpegError(j_common_ptr c)
{
    std::longjmp(reinterpret_cast<JpegErr*>(c->err)->jump, 1);
}
// Decodes with libjpeg; empty on failure.
std::vector<std::uint8_t> DecodeJpeg(const std::vector<std::uint8_t>& jpg, int* w, int* h,
                                     int* comps)
{
    // Zeroed so that the error path may call jpeg_destroy_decompress even if the failure comes
    // before the object is set up.
    jpeg_decompress_struct d{};
    JpegErr err{};
    // jpeg_std_error fills in every handler, so the replacement of error_exit must follow it.
    d.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    std::vector<std::uint8_t> out;
    // Armed before the first libjpeg call that can fail. A jump from OnJpegError returns here with
    // 1, frees the decoder and reports failure as an empty vector.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_decompress(&d);
        return {};
    }
    jpeg_create_decompress(&d);
    // libjpeg reads straight from jpg's memory, so the vector has to stay unchanged until decoding
    // is finished.
    jpeg_mem_src(&d, jpg.data(), static_cast<unsigned long>(jpg.size()));
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    *w = static_cast<int>(d.output_width);
    *h = static_cast<int>(d.output_height);
    *comps = d.output_components;
    // The output size is valid only after jpeg_start_decompress. Rows are packed without padding,
    // the same layout as MakePage, so the two can be compared index by index.
    const std::size_t line = d.output_width * static_cast<unsigned>(d.output_components);
    out.resize(line * d.output_height);
    // Each jpeg_read_scanlines call advances output_scanline, which both ends the loop and selects
    // the next row's place in out.
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + line * d.output_scanline;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

// Puts the window at left 10, top 20 instead of the origin, so a device that took right or bottom
// for the size would send wrong pages: w = 37 gives right = 47. Resolution index 3 is 300 dpi.
std::vector<std::uint8_t> Settings(std::uint32_t dataType, int w, int h, int bpp, int source)
{
    const auto b = JobSettings::Encode(dataType, 10, 20, 10 + w, 20 + h, bpp, 3, source);
    return std::vector<std::uint8_t>(b.begin(), b.end());
}

// Lock, reset, settings, start, request data: the opening of every job.
void StartJob(Host& host, const std::vector<std::uint8_t>& settings)
{
    // Each reply is read before the next request goes out, and the reset must precede the settings
    // because it zeroes the block. A failed assertion returns from this helper only, not from the
    // test.
    host.Send(kLock);
    ASSERT_EQ(host.Reply(), 0);
    host.Send(kResetSettings);
    ASSERT_EQ(host.Reply(), 0);
    host.Send(kSetSettings, settings);
    ASSERT_EQ(host.Reply(), 0);
    host.Send(kStartJob);
    ASSERT_EQ(host.Reply(), 0);
    // Has no reply of its own; the next bytes on the socket are the job's packets, so the caller
    // goes on with ReadJob.
    host.Send(kRequestData);
}

class SimTcp : public ::testing::Test
{
protected:
    // Called by each test rather than from SetUp, because the configuration has to be complete
    // before the server starts.
    void Begin(Config config = {})
    {
        server = std::make_unique<Server>(config);
        ASSERT_TRUE(server->Start());
        const int fd = Host::Connect(server->Address(), server->Port());
        ASSERT_GE(fd, 0);
        host = std::make_unique<Host>(fd);
    }
    // Declared before host so that it is destroyed after it: the connection is closed by the time
    // the server stops and joins its thread.
    std::unique_ptr<Server> server;
    std::unique_ptr<Host> host;
};

} // namespace

TEST_F(SimTcp, OneFlatbedRawJobScriptedByHand)
{
    Config c;
    // 40 lines at 16 per packet split unevenly into 16, 16 and 8, so a short last packet is
    // covered.
    c.rowsPerPacket = 16;
    Begin(c);
    // Fails when the server had to use its fallback listener, so this test needs a loopback
    // address with port 9200 free.
    EXPECT_EQ(server->Port(), 9200); // the scan port, on a loopback address of its own
    EXPECT_EQ(server->Address().rfind("127.0.0.", 0), 0u);
    StartJob(*host, Settings(0, 37, 40, 8, 1));
    const Job job = ReadJob(*host);
    // A correct reply here also shows that the packet stream ended exactly at ScanEnd; a stray
    // byte would shift the header and fail the cookie check.
    host->Send(kEndJob);
    EXPECT_EQ(host->Reply(), 0);
    host->Send(kUnlock);
    EXPECT_EQ(host->Reply(), 0);

    EXPECT_EQ(job.last, kPktScanEnd);
    ASSERT_EQ(job.pages.size(), 1u);
    const Page& page = job.pages[0];
    EXPECT_EQ(page.side, 3);
    EXPECT_EQ(page.dataType, 2); // 8-bit raw
    EXPECT_EQ(page.width, 37u);
    EXPECT_EQ(page.rowsCounted, 40u);
    EXPECT_EQ(page.bytes, MakePage(1, 37, 40, 8));
    EXPECT_EQ(job.kinds.front(), kPktImageStart);
    EXPECT_EQ(job.kinds[job.kinds.size() - 2], kPktImageEnd);
    // The page shows its number: one black bar in lines 4..11, gradient elsewhere.
    EXPECT_EQ(page.bytes[5 * 37 + 4], 0);
    // Pixel 16 is where the bar of a second page would start. On page 1 it still shows the
    // gradient, 16 + 2*5 = 26.
    EXPECT_EQ(page.bytes[5 * 37 + 16], (16 + 10) & 0xFF);

    EXPECT_EQ(server->device().Messages(),
              (std::vector<std::uint16_t>{kLock, kResetSettings, kSetSettings, kStartJob,
                                          kRequestData, kEndJob, kUnlock}));
    const auto requests = server->device().Requests();
    EXPECT_EQ(requests[2].length, 128u);
    EXPECT_EQ(requests[2].block, Settings(0, 37, 40, 8, 1));
    EXPECT_EQ(server->device().Settings().right, 47);
}

TEST_F(SimTcp, DuplexFeederJobSendsFrontAndBackOfEverySheet)
{
    Config c;
    c.feederSheets = 2;
    // 10 lines do not divide by 7, and with emptyImageEnd the rows all arrive before a closing
    // packet that has no data. The bytes must still add up to a whole page.
    c.rowsPerPacket = 7;
    c.notReadyPackets = 2;
    c.emptyImageEnd = true;
    Begin(c);
    StartJob(*host, Settings(0, 8, 10, 24, 6));
    const Job job = ReadJob(*host);
    ASSERT_EQ(job.pages.size(), 4u);
    const std::uint8_t sides[] = {1, 2, 1, 2};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(job.pages[static_cast<std::size_t>(i)].side, sides[i]);
        EXPECT_EQ(job.pages[static_cast<std::size_t>(i)].dataType, 0); // 24-bit raw
        // Page numbers count sides, not sheets: the back of the first sheet is page 2 and the
        // front of the second is page 3.
        EXPECT_EQ(job.pages[static_cast<std::size_t>(i)].bytes, MakePage(i + 1, 8, 10, 24));
    }
    EXPECT_EQ(job.kinds.front(), kPktNotReady);
    EXPECT_EQ(server->device().PagesSent(), 4);
}

TEST_F(SimTcp, ManualDuplexWaitsBetweenFrontsAndBacks)
{
    Config c;
    c.feederSheets = 2;
    Begin(c);
    StartJob(*host, Settings(0, 8, 8, 8, 3));
    const Job job = ReadJob(*host);
    ASSERT_EQ(job.pages.size(), 4u);
    // Pages 0 and 1 are the fronts of both sheets, 2 and 3 the backs, so the side changes exactly
    // between these two.
    EXPECT_EQ(job.pages[1].side, 1);
    EXPECT_EQ(job.pages[2].side, 2);
    int waitStart = -1, waitEnd = -1;
    for (std::size_t i = 0; i < job.kinds.size(); ++i) {
        if (job.kinds[i] == kPktDuplexWaitStart)
            waitStart = static_cast<int>(i);
        if (job.kinds[i] == kPktDuplexWaitEnd)
            waitEnd = static_cast<int>(i);
    }
    // Checked first because a missing start packet (-1) and an end packet at index 0 would
    // otherwise satisfy the next comparison.
    ASSERT_GE(waitStart, 0);
    EXPECT_EQ(waitEnd, waitStart + 1);
}

// piece is the number of JPEG bytes per packet: 200 cuts the stream into many packets, while 1 <<
// 20 holds all of it in the ImageStart.
struct JpegCase
{
    const char* name;
    int bpp;
    unsigned int piece;
};
class SimJpeg : public SimTcp, public ::testing::WithParamInterface<JpegCase>
{};
TEST_P(SimJpeg, PagesDecodeToTheGeneratedContent)
{
    Config c;
    c.jpegQuality = 95;
    c.jpegBytesPerPacket = GetParam().piece;
    Begin(c);
    StartJob(*host, Settings(14, 64, 48, GetParam().bpp, 1));
    const Job job = ReadJob(*host);
    ASSERT_EQ(job.pages.size(), 1u);
    EXPECT_EQ(job.pages[0].dataType, 14);
    EXPECT_EQ(job.pages[0].endRows, 48u); // the end packet carries the height
    int w = 0, h = 0, comps = 0;
    const auto pixels = DecodeJpeg(job.pages[0].bytes, &w, &h, &comps);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);
    EXPECT_EQ(comps, GetParam().bpp / 8);
    const auto expected = MakePage(1, 64, 48, GetParam().bpp);
    int worst = 0;
    // Takes the largest deviation of any sample, so a single badly placed row or bar fails the
    // test even if the average is good.
    for (std::size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(expected[i])));
    EXPECT_LT(worst, 48); // lossy, but the bars and the gradient are there
    EXPECT_LT(pixels[5 * 64 * comps + 6 * comps], 40);     // inside the page-number bar
    EXPECT_GT(pixels[5 * 64 * comps + 13 * comps + 1], 0); // the gap after it
}
// The name function makes the case name part of the test name, so names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Pages, SimJpeg,
                         ::testing::Values(JpegCase{"GrayManyPackets", 8, 200},
                                           JpegCase{"ColourOnePacket", 24, 1u << 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// A page source replaces the gradient in raw and JPEG pages, and is asked
// for every line of the window with the page's number and size.
TEST_F(SimTcp, PageSourceGivesThePageContent)
{
    // The upper half depends on the page number and the lower half is fixed at 200, so a wrong
    // page number or height changes the result. The same lambda computes the expected bytes below.
    auto fill = [](int pageNumber, int width, int height, int y, int bpp, std::uint8_t* line) {
        const int ch = bpp == 24 ? 3 : 1;
        for (int x = 0; x < width * ch; ++x)
            line[x] = static_cast<std::uint8_t>(y < height / 2 ? 40 * pageNumber : 200);
    };
    Config c;
    c.pageSource = fill;
    c.rowsPerPacket = 5;
    Begin(c);
    StartJob(*host, Settings(0, 16, 12, 24, 1));
    Job job = ReadJob(*host);
    ASSERT_EQ(job.pages.size(), 1u);
    std::vector<std::uint8_t> want(16 * 3 * 12);
    for (int y = 0; y < 12; ++y)
        fill(1, 16, 12, y, 24, want.data() + 16 * 3 * y);
    EXPECT_EQ(job.pages[0].bytes, want);
    host->Send(kEndJob);
    ASSERT_EQ(host->Reply(), 0);

    // A second job on the same connection. Its page counts from 1 again, which is why the upper
    // half is expected at 40 and not 80.
    StartJob(*host, Settings(14, 16, 12, 8, 1));
    job = ReadJob(*host);
    ASSERT_EQ(job.pages.size(), 1u);
    int w = 0, h = 0, comps = 0;
    const auto pixels = DecodeJpeg(job.pages[0].bytes, &w, &h, &comps);
    // 192 bytes for 16 x 12 pixels also proves that the stream has one component per pixel.
    ASSERT_EQ(pixels.size(), 16u * 12u);
    EXPECT_NEAR(pixels[16 * 2 + 3], 40, 6);
    EXPECT_NEAR(pixels[16 * 10 + 3], 200, 6);
}

struct StatusCase
{
    const char* name;
    Condition condition;
    int sheets;
    int source;
    std::uint16_t message;
    int status;
};
class SimStatus : public SimTcp, public ::testing::WithParamInterface<StatusCase>
{};
TEST_P(SimStatus, ConditionsShowInTheReplies)
{
    Config c;
    c.condition = GetParam().condition;
    c.feederSheets = GetParam().sheets;
    Begin(c);
    // Sent before the message under test because a start is judged by the source in the last
    // settings block: with an empty feeder, source 2 is refused but source 1 is not.
    host->Send(kSetSettings, Settings(0, 8, 8, 8, GetParam().source));
    ASSERT_EQ(host->Reply(), 0);
    host->Send(GetParam().message);
    EXPECT_EQ(host->Reply(), GetParam().status);
}
INSTANTIATE_TEST_SUITE_P(
    Conditions, SimStatus,
    ::testing::Values(
        StatusCase{"BusyRefusesTheLock", Condition::Busy, 1, 1, kLock, kStBusy},
        StatusCase{"CoverOpenRefusesTheStart", Condition::CoverOpen, 1, 1, kStartJob, kStCoverOpen},
        StatusCase{"EmptyFeederRefusesAFeederStart", Condition::Ready, 0, 2, kStartJob, kStNoPaper},
        StatusCase{"NoPaperConditionToo", Condition::NoPaper, 3, 4, kStartJob, kStNoPaper},
        StatusCase{"EmptyFeederStillScansTheFlatbed", Condition::Ready, 0, 1, kStartJob, kStOk},
        StatusCase{"UnknownMessageIsUnsupported", Condition::Ready, 1, 1, 99, kStUnsupported}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTcp, FeederQueryAnswersPaperAndEmpty)
{
    Config c;
    c.feederSheets = 1;
    Begin(c);
    std::vector<std::uint8_t> value;
    host->Send(kFeederStatus, {0, 0, 0, 0});
    ASSERT_EQ(host->Reply(&value), 0);
    ASSERT_EQ(value.size(), 4u);
    EXPECT_EQ(Le32(value.data()), 1u);
    c.feederSheets = 0;
    // Replaces the whole configuration while the connection stays open; the next query on it must
    // already see the empty feeder.
    server->device().SetConfig(c);
    host->Send(kFeederStatus, {0, 0, 0, 0});
    ASSERT_EQ(host->Reply(&value), 0);
    EXPECT_EQ(Le32(value.data()), 0u);
}

TEST_F(SimTcp, FeederJobTakesItsSheetsOutOfTheFeeder)
{
    Config c;
    c.feederSheets = 2;
    Begin(c);
    StartJob(*host, Settings(0, 8, 8, 8, 6)); // duplex: a sheet goes once for both sides
    EXPECT_EQ(ReadJob(*host).pages.size(), 4u);
    EXPECT_EQ(server->device().GetConfig().feederSheets, 0);
    std::vector<std::uint8_t> value;
    host->Send(kFeederStatus, {0, 0, 0, 0});
    ASSERT_EQ(host->Reply(&value), 0);
    EXPECT_EQ(Le32(value.data()), 0u);
    // No new settings are needed: the block with source 6 is still in force, and the feeder is now
    // empty.
    host->Send(kStartJob);
    EXPECT_EQ(host->Reply(), kStNoPaper);
}

TEST_F(SimTcp, JamArrivesAsAPacketAfterTheGoodPages)
{
    Config c;
    c.condition = Condition::Jam;
    c.jamAfterPages = 1;
    c.feederSheets = 3;
    Begin(c);
    StartJob(*host, Settings(0, 8, 8, 8, 2));
    const Job job = ReadJob(*host);
    EXPECT_EQ(job.pages.size(), 1u);
    // The jam comes as a packet whose kind is the status number 7, which ReadJob treats as the end
    // of the stream.
    EXPECT_EQ(job.last, kStJam);
}

TEST_F(SimTcp, AbortPacketCarriesItsReason)
{
    Config c;
    c.abortAfterPages = 0;
    c.abortReason = 3;
    Begin(c);
    StartJob(*host, Settings(0, 8, 8, 8, 1));
    const Job job = ReadJob(*host);
    EXPECT_TRUE(job.pages.empty());
    EXPECT_EQ(job.last, kPktAbort);
    EXPECT_EQ(job.lastPacket.word12, 3u);
}

TEST_F(SimTcp, CancelEndsTheStreamWithScanEnd)
{
    Config c;
    c.feederSheets = 50;
    c.rowsPerPacket = 1;
    // 100 one-line packets at 2 ms each take at least 200 ms a page, about 10 s for 50 sheets, so
    // the cancel arrives long before the job could end by itself.
    c.packetDelayMs = 2;
    Begin(c);
    StartJob(*host, Settings(0, 8, 100, 8, 2));
    Host::Packet p;
    // Having one packet in hand proves that the stream is running before the cancel goes out.
    ASSERT_TRUE(host->ReadPacket(&p));
    host->Send(kCancelJob); // no reply expected
    // Packets sent before the device read the cancel are still in the socket and have to be
    // drained to reach ScanEnd.
    const Job job = ReadJob(*host);
    EXPECT_EQ(job.last, kPktScanEnd);
    EXPECT_LT(server->device().PagesSent(), 50);
    host->Send(kEndJob);
    EXPECT_EQ(host->Reply(), 0);
    const auto m = server->device().Messages();
    EXPECT_NE(std::find(m.begin(), m.end(), kCancelJob), m.end());
}

TEST_F(SimTcp, ServiceMessagesKeepWhatWasSet)
{
    Begin();
    std::vector<std::uint8_t> block;
    host->Send(kSetSerial, {'S', 'N', '4', '2'});
    ASSERT_EQ(host->Reply(), 0);
    host->Send(kGetSerial);
    ASSERT_EQ(host->Reply(&block), 0);
    // Four bytes were set, but the reply has the full fixed size of 16; only the first four are
    // compared.
    ASSERT_EQ(block.size(), 16u);
    EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "SN42");
    host->Send(kSetLanguage, {3, 0, 0, 0});
    ASSERT_EQ(host->Reply(), 0);
    host->Send(kGetLanguage);
    ASSERT_EQ(host->Reply(&block), 0);
    EXPECT_EQ(Le32(block.data()), 3u);
    host->Send(kGetFirmware);
    ASSERT_EQ(host->Reply(&block), 0);
    EXPECT_EQ(block.size(), 8u);
    host->Send(kGetTime);
    ASSERT_EQ(host->Reply(&block), 0);
    ASSERT_EQ(block.size(), 8u);
    // The value changes from run to run, so it is held to a lower bound instead of an exact
    // number.
    EXPECT_GE(Le16(block.data()), 2024);
    host->Send(kSetSerial, std::vector<std::uint8_t>(17, 'x'));
    EXPECT_EQ(host->Reply(), 4); // more than 16 bytes
}

TEST_F(SimTcp, ForcedReplyStatusOverridesTheAnswer)
{
    Config c;
    c.replyStatus[kUnlock] = 13;
    Begin(c);
    host->Send(kUnlock);
    EXPECT_EQ(host->Reply(), 13);
}

TEST_F(SimTcp, OversizedRequestIsRefusedWithoutBufferingIt)
{
    Begin();
    // A settings request that announces 0xFFFFFFF0 bytes. No block follows, so the device has to
    // answer from the header alone.
    const std::uint8_t huge[12] = {0x01, 0x50, 0x53, 0x41, 0, 0, 7, 0, 0xF0, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(::send(host->fd(), huge, 12, MSG_NOSIGNAL), 12);
    EXPECT_EQ(host->Reply(), kStGeneral);
    std::uint8_t byte;
    EXPECT_FALSE(host->Read(&byte, 1, 2000)); // and the connection is dropped
    // The request is logged with the length it announced, although no such block was received.
    EXPECT_EQ(server->device().Requests().back().length, 0xFFFFFFF0u);
}

struct FaultCase
{
    const char* name;
    Fault::Kind kind;
    // A short packet is half of 32 + 80 = 112 bytes, so 56; an oversized length sends the 32-byte
    // header alone.
    std::size_t expectBytes; // bytes of packet 1 that arrive (header+data = 32+80)
    bool closes;
};
class SimFault : public SimTcp, public ::testing::WithParamInterface<FaultCase>
{};
TEST_P(SimFault, DataPacketFaultsPlayAtTheirPacket)
{
    Config c;
    c.rowsPerPacket = 10; // 8 pixels x 10 rows = 80 image bytes a packet
    Fault f;
    f.kind = GetParam().kind;
    f.at = Fault::At::DataPacket;
    // Counted from 0, so packet 0 must arrive whole before the fault plays.
    f.index = 1;
    c.faults.push_back(f);
    Begin(c);
    StartJob(*host, Settings(0, 8, 40, 8, 1));
    Host::Packet first;
    ASSERT_TRUE(host->ReadPacket(&first));
    EXPECT_EQ(first.data.size(), 80u);
    std::vector<std::uint8_t> rest(200);
    std::size_t got = 0;
    for (;;) {
        pollfd pf{host->fd(), POLLIN, 0};
        // 300 ms of silence is taken as a stall, where the connection stays open and recv would
        // block for ever.
        if (::poll(&pf, 1, 300) <= 0)
            break; // nothing more: stalled
        const ssize_t r = ::recv(host->fd(), rest.data() + got, rest.size() - got, 0);
        if (r <= 0) {
            EXPECT_TRUE(GetParam().closes);
            break;
        }
        got += static_cast<std::size_t>(r);
    }
    EXPECT_EQ(got, GetParam().expectBytes);
    if (GetParam().kind == Fault::Kind::OversizedLength) {
        // Offset 8 holds DataLength; the fault's default length is expected there, since the test
        // does not set one.
        EXPECT_EQ(Le32(rest.data() + 8), 0xFFFFFF00u);
    }
}
INSTANTIATE_TEST_SUITE_P(Faults, SimFault,
                         ::testing::Values(FaultCase{"ShortPacketThenClose",
                                                     Fault::Kind::ShortPacket, 56, true},
                                           FaultCase{"Stall", Fault::Kind::Stall, 0, false},
                                           FaultCase{"Close", Fault::Kind::Close, 0, true},
                                           FaultCase{"OversizedLengthHeaderOnly",
                                                     Fault::Kind::OversizedLength, 32, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimTcp, ReplyFaultCutsTheReplyShort)
{
    Config c;
    Fault f;
    f.kind = Fault::Kind::ShortPacket;
    f.at = Fault::At::Reply;
    // For a reply fault the index is a message number. The full reply would be 12 + 128 = 140
    // bytes, so half of it cannot satisfy the read below.
    f.index = kGetSettings;
    c.faults.push_back(f);
    Begin(c);
    host->Send(kGetSettings);
    std::uint8_t buf[140];
    EXPECT_FALSE(host->Read(buf, 140, 2000));
}

TEST(SimLink, InProcessLinkServesTheSameProtocol)
{
    // Declared outside the inner block because Link keeps a reference to it, and the log is read
    // after the link is gone.
    Device device;
    {
        Link link(device);
        // Link and Host each close their own descriptor; without the dup both would close the same
        // one.
        Host host(::dup(link.HostFd()));
        host.Send(kCheckVersion);
        std::vector<std::uint8_t> v;
        EXPECT_EQ(host.Reply(&v), 0);
        EXPECT_EQ(Le32(v.data()), 0x01020304u);
        StartJob(host, Settings(0, 5, 3, 8, 1));
        const Job job = ReadJob(host);
        ASSERT_EQ(job.pages.size(), 1u);
        EXPECT_EQ(job.pages[0].bytes, MakePage(1, 5, 3, 8));
        // Both descriptors refer to one socket, so the device sees the peer close only after the
        // second of these two calls.
        host.Close();
        link.CloseHost();
    }
    // With a wait of 0 ms this only looks into the log, which outlives the connection.
    EXPECT_TRUE(device.WaitForMessage(kRequestData, 0));
}

TEST(SimPanel, PanelEventsQueueAndAbortWakesTheReader)
{
    Device device;
    device.PushPanelEvent({1, 2, 3, 4, 5, 6});
    std::uint8_t buf[8] = {};
    ASSERT_EQ(device.ReadInterrupt(buf, sizeof buf, 1000), 7);
    const std::uint8_t expected[7] = {'V', 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(0, std::memcmp(buf, expected, 7));
    EXPECT_EQ(device.ReadInterrupt(buf, sizeof buf, 10), -1); // nothing queued
    std::thread aborter([&] {
        // Gives the main thread time to block in its read. If the abort still comes first it is
        // kept for the next read, so the test cannot hang on this order.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        device.AbortInterrupt();
    });
    EXPECT_EQ(device.ReadInterrupt(buf, sizeof buf, -1), -1);
    aborter.join();
    device.PushInterruptPacket({'X', 9});
    // Shows that the abort ended one read only, and that a packet that is no panel event comes
    // through with its own length.
    EXPECT_EQ(device.ReadInterrupt(buf, sizeof buf, 1000), 2);
    EXPECT_EQ(buf[0], 'X');
}

TEST(SimPanel, AnAbortBeforeTheReadEndsThatRead)
{
    Device device;
    device.AbortInterrupt();
    std::uint8_t buf[8] = {};
    EXPECT_EQ(device.ReadInterrupt(buf, sizeof buf, -1), -1); // would wait for ever if lost
    device.PushPanelEvent({1, 2, 3, 4, 5, 6});
    EXPECT_EQ(device.ReadInterrupt(buf, sizeof buf, 1000), 7); // the abort was used up
}
