/*
 * Plays a scanner on a stream socket, so that host code can be tested without hardware.
 * Device::Serve reads a 12-byte head and its block, records the request and hands it to
 * HandleRequest, which answers through SendReply or turns the connection over to RunJob for a
 * stream of 32-byte-headed packets with generated pages. Server feeds Serve from a loopback TCP
 * listener, Link from a socket pair, both on a thread of their own. Configuration, settings and
 * the request log are shared with the test's threads under m_mutex; interrupt packets have a
 * separate queue and lock. Faults from the configuration replace a reply or an image packet with a
 * damaged one, a stall or a close.
 */
#include "tests/scansim/scansim.h"
#include "platform/base/endian.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <ctime>

// jpeglib.h uses FILE and size_t without including their headers, so <cstdio> has to come before
// it.
extern "C"
{
#include <jpeglib.h>
}

namespace scansim {
namespace {

// Largest block accepted after a request head: 4096 is still read, 4097 ends the connection. Serve
// and the polling inside RunJob both apply it before they size a buffer.
constexpr std::uint32_t kMaxRequestBlock = 4096;

// A request's 12-byte head, little-endian: cookie, direction, message, block
// length. The block itself follows on the wire.
Request RequestHead(const std::uint8_t* head)
{
    // The block stays empty here. The caller checks r.length against kMaxRequestBlock first, then
    // resizes and reads.
    Request r;
    r.cookie = vx::GetLE32(head);
    r.direction = vx::GetLE16(head + 4);
    r.message = vx::GetLE16(head + 6);
    r.length = vx::GetLE32(head + 8);
    return r;
}

// Same 12-byte layout as a request head, with 0x80 where a request must have 0 and the status
// where it has its message. The length counts only the block that follows, not these 12 bytes.
std::vector<std::uint8_t> ReplyHeader(std::uint16_t status, std::uint32_t length)
{
    std::vector<std::uint8_t> h(12);
    vx::PutLE32(h.data(), kCookie);
    vx::PutLE16(h.data() + 4, 0x80);
    vx::PutLE16(h.data() + 6, status);
    vx::PutLE32(h.data() + 8, length);
    return h;
}

// Values for one packet header. The defaults describe a packet without image data, so control
// packets set little more than the kind.
struct PacketHead
{
    std::uint16_t kind = 0;
    std::uint32_t imageBytes = 0;
    std::uint8_t dataType = 0;
    // RunJob uses 3 for one-sided pages, 1 for fronts and 2 for backs.
    std::uint8_t side = 3;
    std::uint32_t row = 0;
    std::uint32_t rows = 0;
    std::uint32_t pixels = 0;
    std::uint32_t word12 = 0; // AbortJob: reason in bytes 12..15
    bool useWord12 = false;
};

std::vector<std::uint8_t> DataHeader(const PacketHead& p)
{
    std::vector<std::uint8_t> h(32, 0);
    vx::PutLE32(h.data(), kCookie);
    vx::PutLE16(h.data() + 4, 0x80);
    vx::PutLE16(h.data() + 6, p.kind);
    // The length counts what follows the first 12 bytes: the other 20 header bytes plus the image.
    // With 1000 image bytes the field says 1020 and the packet is 1032 bytes long.
    vx::PutLE32(h.data() + 8, 20 + p.imageBytes);
    // Both branches fill the same bytes from 12 on, so a packet carries either the reason word or
    // the type and side, not both.
    if (p.useWord12) {
        vx::PutLE32(h.data() + 12, p.word12);
    } else {
        h[12] = p.dataType;
        h[13] = p.side;
        h[14] = 1;
    }
    vx::PutLE32(h.data() + 16, p.row);
    vx::PutLE32(h.data() + 20, p.rows);
    vx::PutLE32(h.data() + 24, p.pixels);
    vx::PutLE32(h.data() + 28, p.pixels);
    return h;
}

// mgr must stay the first member: libjpeg hands back a pointer to it, and JpegErrorExit casts that
// to the whole struct to reach the jump buffer.
struct JpegErr
{
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, and its default ends the process. The jump
// lands at the setjmp in MakeJpegPage, which then gives up on the page only.
extern "C" void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErr*>(cinfo->err)->jump, 1);
}

} // namespace

// ---------------------------------------------------------------- settings

JobSettings JobSettings::Decode(const std::uint8_t* b)
{
    // Reads fixed offsets with no length check, so b must point to at least 128 bytes;
    // kSetSettings checks this before the call. The raw copy lets kGetSettings give back the
    // host's exact bytes, including those not decoded into fields.
    JobSettings s;
    std::copy(b, b + 128, s.raw.begin());
    s.dataType = vx::GetLE32(b);
    // The coordinates are signed 16-bit values in the order top, left, bottom, right. Without the
    // cast 0xFFFF would become 65535 instead of -1.
    s.top = static_cast<std::int16_t>(vx::GetLE16(b + 4));
    s.left = static_cast<std::int16_t>(vx::GetLE16(b + 6));
    s.bottom = static_cast<std::int16_t>(vx::GetLE16(b + 8));
    s.right = static_cast<std::int16_t>(vx::GetLE16(b + 10));
    s.bitsPerPixel = b[28];
    s.resolutionIndex = b[29];
    s.scanType = b[30];
    s.mediaType = b[40];
    s.source = b[41];
    s.imageMerge = b[53];
    s.compressMode = b[58];
    s.mixedSize = b[59];
    s.sideBySide = b[60];
    return s;
}

// Builds a block that Decode can read. The arguments run left, top, right, bottom while the wire
// order is top, left, bottom, right; bytes not set here stay zero.
std::array<std::uint8_t, 128> JobSettings::Encode(std::uint32_t dataType, int left, int top,
                                                  int right, int bottom, int bitsPerPixel,
                                                  int resolutionIndex, int source)
{
    std::array<std::uint8_t, 128> b{};
    vx::PutLE32(b.data(), dataType);
    // The windows start at bytes 4 and 12. Decode reads only the first.
    for (int window = 0; window < 2; ++window) {
        std::uint8_t* w = b.data() + 4 + 8 * window; // second window repeats the first
        vx::PutLE16(w, static_cast<std::uint16_t>(top));
        vx::PutLE16(w + 2, static_cast<std::uint16_t>(left));
        vx::PutLE16(w + 4, static_cast<std::uint16_t>(bottom));
        vx::PutLE16(w + 6, static_cast<std::uint16_t>(right));
    }
    b[28] = static_cast<std::uint8_t>(bitsPerPixel);
    b[29] = static_cast<std::uint8_t>(resolutionIndex);
    b[30] = bitsPerPixel == 24 ? 2 : 1;
    b[41] = static_cast<std::uint8_t>(source);
    // RunJob sends JPEG if either the data type is 14 or this byte is 1, so the two are kept in
    // agreement.
    b[58] = dataType == 14 ? 1 : 0;
    return b;
}

// ---------------------------------------------------------------- pages

std::uint8_t PagePixel(int pageNumber, int x, int y, int channel, int bitsPerPixel)
{
    // Stamps the page number into the image as black blocks, 8 pixels wide and 12 apart, in rows 4
    // to 11. Page 2 has blocks at x 4..11 and 16..23: x = 16 gives k = 1 and offset 0, so it is
    // black, while x = 12 gives offset 8 and falls in the gap. A narrow page cuts off the later
    // blocks.
    if (y >= 4 && y < 12 && x >= 4) {
        const int k = (x - 4) / 12;
        if (k < pageNumber && (x - 4) % 12 < 8)
            return 0;
    }
    // A diagonal grey ramp that wraps at 256: x = 100, y = 90 gives 280, stored as 24. The step of
    // 2 per row makes swapped axes show.
    if (bitsPerPixel != 24)
        return static_cast<std::uint8_t>((x + 2 * y) & 0xFF);
    switch (channel) {
    case 0:
        return static_cast<std::uint8_t>(x & 0xFF);
    case 1:
        return static_cast<std::uint8_t>(y & 0xFF);
    default:
        return static_cast<std::uint8_t>(((x + y) / 2) & 0xFF);
    }
}

// Writes width * channels bytes to out, channels interleaved and no padding at the end. Raw and
// JPEG pages both come from here unless a page source is set, so a test can compare either with
// MakePage.
static void FillLine(int pageNumber, int width, int y, int bitsPerPixel, std::uint8_t* out)
{
    const int channels = bitsPerPixel == 24 ? 3 : 1;
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < channels; ++c)
            out[x * channels + c] = PagePixel(pageNumber, x, y, c, bitsPerPixel);
}

std::vector<std::uint8_t> MakePage(int pageNumber, int width, int height, int bitsPerPixel)
{
    const std::size_t line = static_cast<std::size_t>(width) * (bitsPerPixel == 24 ? 3 : 1);
    std::vector<std::uint8_t> page(line * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        FillLine(pageNumber, width, y, bitsPerPixel,
                 page.data() + line * static_cast<std::size_t>(y));
    return page;
}

// Returns a complete JPEG stream, or an empty vector when libjpeg reports an error. A source, if
// given, must fill one whole line of width * channels bytes per call; otherwise FillLine draws the
// test pattern.
std::vector<std::uint8_t> MakeJpegPage(int pageNumber, int width, int height, int bitsPerPixel,
                                       int quality, const PageSource& source)
{
    const int channels = bitsPerPixel == 24 ? 3 : 1;
    std::vector<std::uint8_t> line(static_cast<std::size_t>(width) * channels);
    // Zeroed so that jpeg_destroy_compress in the error branch also works when
    // jpeg_create_compress fails before it has set up its memory manager.
    jpeg_compress_struct cinfo{};
    JpegErr err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JpegErrorExit;
    // Given a null buffer and size 0, jpeg_mem_dest allocates the output itself and grows it as
    // needed. The pointer and size are final only after jpeg_finish_compress, and the caller has
    // to free the buffer.
    unsigned char* mem = nullptr;
    unsigned long memSize = 0;
    // Has to be armed before the first libjpeg call that can fail, or JpegErrorExit would jump
    // through an unset buffer. The first pass returns 0 and goes on; an error comes back here with
    // 1.
    if (setjmp(err.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        std::free(mem);
        return {};
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &mem, &memSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = channels;
    cinfo.in_color_space = channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so that is set first. They also choose a quality, so
    // jpeg_set_quality has to follow.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which is both the loop counter and the row to
    // draw.
    while (cinfo.next_scanline < cinfo.image_height) {
        if (source)
            source(pageNumber, width, height, static_cast<int>(cinfo.next_scanline), bitsPerPixel,
                   line.data());
        else
            FillLine(pageNumber, width, static_cast<int>(cinfo.next_scanline), bitsPerPixel,
                     line.data());
        JSAMPROW row = line.data();
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(mem, mem + memSize);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

// ---------------------------------------------------------------- connection

class Device::Conn
{
public:
    // Takes ownership of fd. stop is kept by reference, so the Device that holds the flag must
    // outlive the connection. The loops below poll for at most 50 ms at a time, then look at the
    // flag again.
    Conn(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}
    void Close() { m_fd.reset(); }
    bool open() const { return m_fd.valid(); }

    // Waits up to ms for input; true when something (data or EOF) is there.
    bool Readable(int ms)
    {
        if (!m_fd.valid())
            return false;
        pollfd p{m_fd.get(), POLLIN, 0};
        // A failed or interrupted poll counts as nothing there, and the waiting loops simply ask
        // again. Only the recv that follows tells data from end of stream.
        return ::poll(&p, 1, ms) > 0;
    }

    // True only when n bytes have arrived; n = 0 succeeds without touching the socket. On false
    // the bytes read so far are gone from the stream, so the connection cannot go on with the next
    // request.
    bool ReadExact(std::uint8_t* buf, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            if (!m_fd.valid() || m_stop.load())
                return false;
            if (!Readable(50))
                continue;
            const ssize_t r = ::recv(m_fd.get(), buf + got, n - got, 0);
            if (r < 0 && errno == EINTR)
                continue;
            if (r <= 0)
                return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }

    // Carries on after partial sends until the whole buffer is out. False means that the peer is
    // gone, the send failed or the device is stopping, possibly with part of the data already
    // sent.
    bool WriteAll(const std::uint8_t* p, std::size_t n)
    {
        std::size_t sent = 0;
        while (sent < n) {
            if (!m_fd.valid() || m_stop.load())
                return false;
            pollfd pf{m_fd.get(), POLLOUT, 0};
            if (::poll(&pf, 1, 50) <= 0)
                continue;
            // Without MSG_NOSIGNAL a host that has closed its end would kill the test process with
            // SIGPIPE; this way send returns an error.
            const ssize_t r = ::send(m_fd.get(), p + sent, n - sent, MSG_NOSIGNAL);
            if (r < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (r <= 0)
                return false;
            sent += static_cast<std::size_t>(r);
        }
        return true;
    }
    bool WriteAll(const std::vector<std::uint8_t>& v) { return WriteAll(v.data(), v.size()); }

    // Keeps the connection open without sending until the host closes it or
    // the device stops. Incoming bytes are read and dropped.
    void Stall()
    {
        std::uint8_t sink[512];
        while (m_fd.valid() && !m_stop.load()) {
            if (!Readable(50))
                continue;
            const ssize_t r = ::recv(m_fd.get(), sink, sizeof sink, 0);
            if (r == 0 || (r < 0 && errno != EINTR))
                break;
        }
        // Closing here makes open() false, which ends the loop in Serve.
        Close();
    }

private:
    vx::UniqueFd m_fd;
    const std::atomic<bool>& m_stop;
};

// ---------------------------------------------------------------- device

Device::Device(Config config) : m_config(std::move(config)) {}

// Sets the flag and wakes an interrupt reader but joins no thread. Whoever runs Serve on a thread
// must join it before the Device goes away.
Device::~Device() { Stop(); }

// Replaces the whole configuration, including faults not yet played and the sheet count. A running
// job keeps the copy it took at its start, but forced reply statuses and faults are looked up live
// and change at once.
void Device::SetConfig(const Config& config)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_config = config;
}

Config Device::GetConfig() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_config;
}

void Device::Stop()
{
    m_stop.store(true);
    // A reader waiting without a timeout does not look at m_stop; only the abort gets it out.
    AbortInterrupt();
}

std::vector<Request> Device::Requests() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_requests;
}

std::vector<std::uint16_t> Device::Messages() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    std::vector<std::uint16_t> out;
    for (const Request& r : m_requests)
        out.push_back(r.message);
    return out;
}

void Device::ClearRequests()
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_requests.clear();
}

// Searches the whole log, so a request that came before the call also counts; use ClearRequests
// first to wait for a new one. Serve records a request before handling it, so true does not mean
// that its reply has been sent or its effect made.
bool Device::WaitForMessage(std::uint16_t message, unsigned int ms) const
{
    std::unique_lock<std::mutex> lk(m_mutex);
    return m_requestArrived.wait_for(lk, std::chrono::milliseconds(ms), [&] {
        for (const Request& r : m_requests)
            if (r.message == message)
                return true;
        return false;
    });
}

JobSettings Device::Settings() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_settings;
}

void Device::Record(const Request& r)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_requests.push_back(r);
    m_requestArrived.notify_all();
}

// Matches place and index exactly: the index is the message code for a reply and the zero-based
// image packet number for a data packet. Two equal entries play on two successive matches; as
// packet numbers restart with each job, the second such data fault hits a later job.
bool Device::TakeFault(Fault::At at, int index, Fault* out)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    for (auto it = m_config.faults.begin(); it != m_config.faults.end(); ++it) {
        if (it->at == at && it->index == index) {
            *out = *it;
            m_config.faults.erase(it); // each fault plays once
            return true;
        }
    }
    return false;
}

// Plays a fault in place of sending `bytes`. Returns false: the connection
// is gone (or stalled until the host gave up).
bool Device::PlayFault(Conn& c, const Fault& f, const std::vector<std::uint8_t>& bytes)
{
    switch (f.kind) {
    case Fault::Kind::ShortPacket:
        // Cuts at half, rounded down: a bare 12-byte reply stops after 6 bytes, inside its header.
        // The close then shows the host an end of stream instead of the rest.
        c.WriteAll(bytes.data(), bytes.size() / 2);
        c.Close();
        return false;
    case Fault::Kind::Stall:
        c.Stall();
        return false;
    case Fault::Kind::Close:
        c.Close();
        return false;
    case Fault::Kind::OversizedLength: {
        // The header of the packet or reply with its length field replaced.
        std::vector<std::uint8_t> head(
            bytes.begin(),
            bytes.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(bytes.size(), 32)));
        // Bytes 8..11 hold the length in both replies and packets. A data packet keeps its 32-byte
        // header, a reply only its first 12 bytes; the stall afterwards leaves the host waiting
        // for bytes that do not come.
        if (head.size() >= 12)
            vx::PutLE32(head.data() + 8, f.length);
        if (f.at == Fault::At::Reply && head.size() > 12)
            head.resize(12);
        c.WriteAll(head);
        c.Stall();
        return false;
    }
    }
    return false;
}

bool Device::SendReply(Conn& c, std::uint16_t message, std::uint16_t status,
                       const std::vector<std::uint8_t>& block)
{
    {
        // A forced status changes only the reply: the block is still sent, and what HandleRequest
        // has already done stands. A kLock forced to fail has still set m_locked. The lock ends
        // with this scope because TakeFault takes the same non-recursive mutex.
        std::lock_guard<std::mutex> lk(m_mutex);
        const auto forced = m_config.replyStatus.find(message);
        if (forced != m_config.replyStatus.end())
            status = forced->second;
    }
    const std::vector<std::uint8_t> head =
        ReplyHeader(status, static_cast<std::uint32_t>(block.size()));
    // Head and block are joined so that PlayFault can cut the reply at a place that counts both.
    std::vector<std::uint8_t> out;
    out.reserve(head.size() + block.size());
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), block.begin(), block.end());
    Fault f;
    if (TakeFault(Fault::At::Reply, message, &f))
        return PlayFault(c, f, out);
    return c.WriteAll(out);
}

// Runs one connection on the calling thread and returns when it ends; it takes ownership of fd.
// Lock and job state start afresh each time, while settings, serial and the other stored values
// carry over from earlier connections.
void Device::Serve(int fd)
{
    Conn c(fd, m_stop);
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_locked = false;
        m_jobArmed = false;
    }
    while (c.open() && !m_stop.load()) {
        std::uint8_t head[12];
        if (!c.ReadExact(head, sizeof head))
            break;
        Request r = RequestHead(head);
        if (r.length > kMaxRequestBlock) {
            // Never size a buffer from an unchecked length: refuse and drop
            // the connection (the stream cannot be resynchronised).
            Record(r);
            SendReply(c, r.message, kStGeneral, {});
            break;
        }
        r.block.resize(r.length);
        if (r.length > 0 && !c.ReadExact(r.block.data(), r.length)) {
            // Recorded although the block is incomplete, so a test can see that the request was
            // begun. Bytes that did not arrive read as zero.
            Record(r);
            break;
        }
        Record(r);
        if (!HandleRequest(c, r))
            break;
    }
}

// True keeps the connection for the next request. Cases that leave the switch by break share the
// empty kStOk reply at the end; the others reply themselves, stream packets or, for a cancel, send
// nothing.
bool Device::HandleRequest(Conn& c, const Request& r)
{
    // A bad head is answered rather than dropped: Serve has already read its block, so the stream
    // still stands at the start of the next request.
    if (r.cookie != kCookie || r.direction != 0)
        return SendReply(c, r.message, kStUnsupported, {});
    Config cfg = GetConfig();
    auto value32 = [](std::uint32_t v) {
        std::vector<std::uint8_t> b(4);
        vx::PutLE32(b.data(), v);
        return b;
    };
    switch (r.message) {
    case kLock: {
        if (cfg.condition == Condition::Busy)
            return SendReply(c, r.message, kStBusy, {});
        // The guard must end with the case's braces, before the shared reply below: SendReply
        // locks m_mutex itself and would deadlock. For the same reason the early error replies in
        // these cases come before the guard.
        std::lock_guard<std::mutex> lk(m_mutex);
        m_locked = true;
        break;
    }
    case kUnlock: {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_locked = false;
        break;
    }
    case kStartJob: {
        const std::uint8_t source = Settings().source;
        // Source 0 is left out because RunJob resolves it later: the feeder if it holds sheets,
        // otherwise the flatbed. An empty feeder therefore does not refuse such a job.
        const bool feeder = source == 2 || source == 3 || source == 4 || source == 6;
        if (cfg.condition == Condition::CoverOpen)
            return SendReply(c, r.message, kStCoverOpen, {});
        if (cfg.condition == Condition::Busy)
            return SendReply(c, r.message, kStBusy, {});
        if (feeder && (cfg.feederSheets <= 0 || cfg.condition == Condition::NoPaper))
            return SendReply(c, r.message, kStNoPaper, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        m_jobArmed = true;
        break;
    }
    case kCancelJob:
        return true; // no reply; nothing runs outside a packet stream
    case kEndJob: {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_jobArmed = false;
        break;
    }
    case kRequestData:
        // The packets take the place of a reply. After a complete stream the result is true, and
        // the same connection takes further requests.
        return RunJob(c);
    case kGetSettings: {
        const JobSettings s = Settings();
        return SendReply(c, r.message, kStOk,
                         std::vector<std::uint8_t>(s.raw.begin(), s.raw.end()));
    }
    case kSetSettings: {
        // Decode reads up to byte 127 without a check, so another size must not get past here.
        if (r.block.size() != 128)
            return SendReply(c, r.message, 4, {}); // status 4: parameter
        std::lock_guard<std::mutex> lk(m_mutex);
        m_settings = JobSettings::Decode(r.block.data());
        break;
    }
    case kResetSettings: {
        std::lock_guard<std::mutex> lk(m_mutex);
        m_settings = JobSettings{};
        break;
    }
    case kFeederStatus: {
        const bool paper = cfg.feederSheets > 0 && cfg.condition != Condition::NoPaper;
        return SendReply(c, r.message, kStOk, value32(paper ? 1 : 0));
    }
    case kResetXmit:
    case kResetTimeout:
    case kLapControl:
        // Accepted with a plain kStOk and no effect on the device.
        break;
    case kSetSerial:
    case kSetOem: {
        if (r.block.empty() || r.block.size() > 16)
            return SendReply(c, r.message, 4, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        auto& target = r.message == kSetSerial ? m_serial : m_oem;
        // Clears the old value first: after "ABCDEF", setting "XY" would otherwise leave "XYCDEF".
        // The getters send the whole array, with the zero bytes at the end.
        target.fill(0);
        std::copy(r.block.begin(), r.block.end(), target.begin());
        break;
    }
    case kGetSerial:
    case kGetOem: {
        std::vector<std::uint8_t> b;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            const auto& src = r.message == kGetSerial ? m_serial : m_oem;
            // Copied out under the lock and sent after it is released, since SendReply takes the
            // same mutex.
            b.assign(src.begin(), src.end());
        }
        return SendReply(c, r.message, kStOk, b);
    }
    case kSetSleep: {
        if (r.block.size() != 8)
            return SendReply(c, r.message, 4, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        std::copy(r.block.begin(), r.block.end(), m_sleep.begin());
        break;
    }
    case kGetSleep: {
        std::vector<std::uint8_t> b;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            b.assign(m_sleep.begin(), m_sleep.end());
        }
        return SendReply(c, r.message, kStOk, b);
    }
    case kSetLanguage: {
        if (r.block.size() != 4)
            return SendReply(c, r.message, 4, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        m_language = vx::GetLE32(r.block.data());
        break;
    }
    case kGetLanguage: {
        std::uint32_t lang;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            lang = m_language;
        }
        return SendReply(c, r.message, kStOk, value32(lang));
    }
    case kCheckVersion:
        return SendReply(c, r.message, kStOk, value32(cfg.firmwareVersion));
    case kGetFirmware: {
        const std::vector<std::uint8_t> fw = {'S', 'I', 'M', '1', '.', '0', '.', '0'};
        return SendReply(c, r.message, kStOk, fw);
    }
    case kSetPidVid: {
        if (r.block.size() != 4)
            return SendReply(c, r.message, 4, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        // Bytes 0..1 go to m_pid and 2..3 to m_vid, the order kGetPidVid writes them back in.
        m_pid = vx::GetLE16(r.block.data());
        m_vid = vx::GetLE16(r.block.data() + 2);
        break;
    }
    case kGetPidVid: {
        std::vector<std::uint8_t> b(4);
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            vx::PutLE16(b.data(), m_pid);
            vx::PutLE16(b.data() + 2, m_vid);
        }
        return SendReply(c, r.message, kStOk, b);
    }
    case kGetDeviceInfo: {
        std::vector<std::uint8_t> b(8);
        vx::PutLE32(b.data(), 0x00000B0B);
        vx::PutLE32(b.data() + 4, 0x00000001);
        return SendReply(c, r.message, kStOk, b);
    }
    case kGetTime: {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        gmtime_r(&now, &t);
        std::vector<std::uint8_t> b(8, 0);
        // The time is UTC. tm_year counts from 1900 and tm_mon from 0, so March 2024, held as 124
        // and 2, goes out as 2024 and 3. Byte 7 stays zero.
        vx::PutLE16(b.data(), static_cast<std::uint16_t>(t.tm_year + 1900));
        b[2] = static_cast<std::uint8_t>(t.tm_mon + 1);
        b[3] = static_cast<std::uint8_t>(t.tm_mday);
        b[4] = static_cast<std::uint8_t>(t.tm_hour);
        b[5] = static_cast<std::uint8_t>(t.tm_min);
        b[6] = static_cast<std::uint8_t>(t.tm_sec);
        return SendReply(c, r.message, kStOk, b);
    }
    default:
        return SendReply(c, r.message, kStUnsupported, {});
    }
    return SendReply(c, r.message, kStOk, {});
}

// Streams the packets of one job. Returns false when the connection is gone.
bool Device::RunJob(Conn& c)
{
    // Both copies are fixed for the whole job. Requests handled between packets may store new
    // settings, but those apply to the next job.
    const Config cfg = GetConfig();
    const JobSettings s = Settings();
    m_pagesSent.store(0);
    m_packetsSent.store(0);
    int dataPacket = 0; // counts packets that carry image data, for faults
    bool cancelled = false;

    // Between packets: take any request the host sent meanwhile (a cancel).
    auto pollRequests = [&]() -> bool {
        // A timeout of 0 takes what is already there and does not hold up the stream. A host that
        // has closed also counts as readable; ReadExact then fails and ends the job.
        while (c.Readable(0)) {
            std::uint8_t head[12];
            if (!c.ReadExact(head, sizeof head))
                return false;
            Request r = RequestHead(head);
            if (r.length > kMaxRequestBlock) {
                // Unlike in Serve, an oversized request gets no reply here; the connection just
                // ends.
                Record(r);
                return false;
            }
            r.block.resize(r.length);
            if (r.length > 0 && !c.ReadExact(r.block.data(), r.length))
                return false;
            Record(r);
            // Caught here because HandleRequest ignores a cancel. Other requests are answered on
            // the spot, so their replies appear between two packets.
            if (r.message == kCancelJob)
                cancelled = true;
            else if (!HandleRequest(c, r))
                return false;
        }
        return true;
    };
    // Sends one packet after the optional delay and a look at pending requests. A cancel found
    // there does not hold back this packet; the page loops stop after it. data must hold
    // head.imageBytes bytes and may be null when that is 0.
    auto send = [&](const PacketHead& head, const std::uint8_t* data) -> bool {
        if (cfg.packetDelayMs > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(cfg.packetDelayMs));
        }
        if (!pollRequests())
            return false;
        std::vector<std::uint8_t> bytes = DataHeader(head);
        if (head.imageBytes > 0) {
            // Grown and copied, not inserted: GCC 12 at -O3 reports a bogus
            // out-of-bounds copy for an insert behind the fixed-size header.
            const std::size_t at = bytes.size();
            bytes.resize(at + head.imageBytes);
            std::copy(data, data + head.imageBytes,
                      bytes.begin() + static_cast<std::ptrdiff_t>(at));
        }
        if (head.imageBytes > 0) {
            Fault f;
            // Only packets with image bytes advance the count, so index 0 is the job's first piece
            // of image however many not-ready packets precede it.
            if (TakeFault(Fault::At::DataPacket, dataPacket++, &f))
                return PlayFault(c, f, bytes);
        }
        if (!c.WriteAll(bytes))
            return false;
        // Reached only when the whole packet was written; one replaced by a fault is not counted.
        m_packetsSent.fetch_add(1);
        return true;
    };
    auto scanEnd = [&]() {
        PacketHead h;
        h.kind = kPktScanEnd;
        return send(h, nullptr);
    };

    // A reversed window, such as left 100 and right 50, gives 0 instead of a negative size and
    // ends in the error packet below.
    const int width = std::max(0, s.right - s.left);
    const int height = std::max(0, s.bottom - s.top);
    const int bpp = s.bitsPerPixel == 24 ? 24 : 8;
    const bool jpeg = s.dataType == 14 || s.compressMode == 1;
    // Computed in 64 bits: the coordinates allow 65535 by 65535 pixels, which at 3 bytes each is
    // about 12.9 billion and would overflow 32 bits. The limit is tested before a page buffer is
    // allocated.
    const std::uint64_t pageBytes = std::uint64_t(width) * height * (bpp / 8);
    if (width == 0 || height == 0 || pageBytes > cfg.maxPageBytes) {
        PacketHead h;
        h.kind = kStGeneral; // a device error instead of a page
        return send(h, nullptr);
    }

    // Sides of the job, in order: {side code, is back}.
    std::vector<std::uint8_t> sides;
    bool manualDuplex = false;
    std::uint8_t source = s.source;
    if (source == 0)
        source = cfg.feederSheets > 0 ? 2 : 1;
    switch (source) {
    case 2:
        sides.assign(static_cast<std::size_t>(std::max(cfg.feederSheets, 0)), 3);
        break;
    case 4:
    case 6:
        // Both sides of a sheet follow each other: two sheets give 1, 2, 1, 2.
        for (int i = 0; i < cfg.feederSheets; ++i) {
            sides.push_back(1);
            sides.push_back(2);
        }
        break;
    case 3:
        manualDuplex = true;
        // The fronts of the whole stack come first, then the backs: two sheets give 1, 1, 2, 2. A
        // negative sheet count is taken as 0, which leaves the list empty and the job with only
        // its scan end.
        sides.assign(static_cast<std::size_t>(std::max(cfg.feederSheets, 0)), 1);
        sides.insert(sides.end(), static_cast<std::size_t>(std::max(cfg.feederSheets, 0)), 2);
        break;
    default:
        sides.push_back(3); // flatbed
        break;
    }

    // Sheets leave the feeder as their front side begins.
    const bool fromFeeder = source == 2 || source == 3 || source == 4 || source == 6;
    auto feedSheet = [&](std::uint8_t side, bool backPass) {
        // A back is on a sheet that was already taken with its front, so only fronts and one-sided
        // pages count.
        if (!fromFeeder || !cfg.consumeSheets || backPass || side == 2)
            return;
        std::lock_guard<std::mutex> lk(m_mutex);
        // Lowers the shared count, not the job's copy, so this job still delivers the sides
        // planned above while kFeederStatus and later jobs see fewer sheets. The test may have
        // changed the count meanwhile, hence the check against going below zero.
        if (m_config.feederSheets > 0)
            --m_config.feederSheets;
    };

    // A job without pages: the not-ready packets, then the scan end, and no sheet leaves the
    // feeder.
    if (cfg.endBeforeFirstPage) {
        for (unsigned int k = 0; k < cfg.notReadyPackets; ++k) {
            PacketHead w;
            w.kind = kPktNotReady;
            if (!send(w, nullptr))
                return false;
        }
        return scanEnd();
    }
    const std::uint32_t lineBytes = static_cast<std::uint32_t>(width) * (bpp / 8);
    const std::uint8_t rawType = bpp == 24 ? 0 : 2;
    std::vector<std::uint8_t> lines;
    for (std::size_t i = 0; i < sides.size() && !cancelled; ++i) {
        const int pageNumber = static_cast<int>(i) + 1;
        // True only at the first back after the fronts. For 1, 1, 2, 2 that is i = 2, so the pair
        // of wait packets is sent once, between the two passes.
        if (manualDuplex && sides[i] == 2 && (i == 0 || sides[i - 1] != 2)) {
            PacketHead w;
            w.kind = kPktDuplexWaitStart;
            if (!send(w, nullptr))
                return false;
            w.kind = kPktDuplexWaitEnd;
            if (!send(w, nullptr))
                return false;
        }
        // Compared with the number of sides already sent, so 0 jams before the first page. It
        // comes before feedSheet, so the jammed sheet stays in the count, and the jam packet ends
        // the stream with no scan end after it.
        if (cfg.condition == Condition::Jam && static_cast<int>(i) == cfg.jamAfterPages) {
            // Called without m_mutex held, so the callback may use the Device's locking methods
            // such as SetConfig.
            if (cfg.beforeJam)
                cfg.beforeJam();
            PacketHead h;
            h.kind = kStJam;
            return send(h, nullptr);
        }
        // A negative value turns the abort off; 0 aborts before the first page.
        if (cfg.abortAfterPages >= 0 && static_cast<int>(i) == cfg.abortAfterPages) {
            PacketHead h;
            h.kind = kPktAbort;
            h.useWord12 = true;
            h.word12 = cfg.abortReason;
            return send(h, nullptr);
        }
        feedSheet(sides[i], manualDuplex && sides[i] == 2);
        for (unsigned int n = 0; n < cfg.notReadyPackets; ++n) {
            PacketHead h;
            h.kind = kPktNotReady;
            if (!send(h, nullptr))
                return false;
        }
        if (jpeg) {
            std::vector<std::uint8_t> stream =
                MakeJpegPage(pageNumber, width, height, bpp, cfg.jpegQuality, cfg.pageSource);
            // The half stream still goes out with normal start and end packets, so only the JPEG
            // data itself tells the host that the picture is cut.
            if (static_cast<int>(i) == cfg.cutJpegSide)
                stream.resize(stream.size() / 2);
            // A configured 0 becomes 1; with a step of 0 the loop would not advance.
            const std::size_t piece = std::max(1u, cfg.jpegBytesPerPacket);
            for (std::size_t off = 0; off < stream.size() && !cancelled; off += piece) {
                const bool first = off == 0;
                const bool last = off + piece >= stream.size();
                PacketHead h;
                // A 2500-byte stream in pieces of 1000 goes out as start with 1000, data with 1000
                // and end with 500. A 600-byte stream is first and last at once: start with 600,
                // then an end packet without data.
                h.kind = last ? kPktImageEnd : (first ? kPktImageStart : kPktData);
                if (first && last)
                    h.kind = kPktImageStart; // one piece: start, then an empty end
                h.imageBytes = static_cast<std::uint32_t>(std::min(piece, stream.size() - off));
                h.dataType = 14;
                h.side = sides[i];
                h.pixels = static_cast<std::uint32_t>(width);
                // A piece of JPEG data has no fixed number of rows, so the page height is given
                // only in the end packet.
                h.rows = h.kind == kPktImageEnd ? static_cast<std::uint32_t>(height) : 0;
                if (!send(h, stream.data() + off))
                    return false;
                // Ends the job inside this side, right after its first packet and without an image
                // end. A side that fits in one packet is already complete and goes on as usual.
                if (!last && static_cast<int>(i) == cfg.scanEndInSide)
                    return scanEnd();
                if (first && last) {
                    PacketHead e = h;
                    e.kind = kPktImageEnd;
                    e.imageBytes = 0;
                    e.rows = static_cast<std::uint32_t>(height);
                    if (!send(e, nullptr))
                        return false;
                }
            }
        } else {
            const unsigned int per = std::max(1u, cfg.rowsPerPacket);
            for (int y = 0; y < height && !cancelled; y += static_cast<int>(per)) {
                // The last packet takes what is left: 100 rows at 32 per packet go out as 32, 32,
                // 32 and 4.
                const int rows = std::min<int>(static_cast<int>(per), height - y);
                const bool first = y == 0;
                const bool last = y + rows >= height;
                lines.resize(static_cast<std::size_t>(lineBytes) * rows);
                for (int k = 0; k < rows; ++k) {
                    std::uint8_t* out = lines.data() + std::size_t(lineBytes) * k;
                    if (cfg.pageSource)
                        cfg.pageSource(pageNumber, width, height, y + k, bpp, out);
                    else
                        FillLine(pageNumber, width, y + k, bpp, out);
                }
                PacketHead h;
                h.kind = first ? kPktImageStart : kPktData;
                // The last rows carry the image end themselves unless emptyImageEnd is set; then
                // they go as data and a separate end packet without rows follows. A page that fits
                // in one packet needs that extra end in either case, since its only packet is the
                // start.
                if (last && !first && !cfg.emptyImageEnd)
                    h.kind = kPktImageEnd;
                h.imageBytes = lineBytes * static_cast<std::uint32_t>(rows);
                h.dataType = rawType;
                h.side = sides[i];
                h.row = static_cast<std::uint32_t>(y);
                h.rows = static_cast<std::uint32_t>(rows);
                h.pixels = static_cast<std::uint32_t>(width);
                if (!send(h, lines.data()))
                    return false;
                if (!last && static_cast<int>(i) == cfg.scanEndInSide)
                    return scanEnd();
                if (last && (first || cfg.emptyImageEnd)) {
                    PacketHead e = h;
                    e.kind = kPktImageEnd;
                    e.imageBytes = 0;
                    e.rows = 0;
                    if (!send(e, nullptr))
                        return false;
                }
            }
        }
        // A side during which a cancel came in is not counted, even if its last packet still went
        // out.
        if (!cancelled)
            m_pagesSent.fetch_add(1);
        // Picks up a cancel sent after the side's last packet before the loop takes the next
        // sheet.
        if (!pollRequests())
            return false;
    }
    // A cancel ends the stream as a completed job: the host's cancel code
    // stands (an abort packet would replace it with "ended by the device").
    return scanEnd();
}

// ---------------------------------------------------------------- panel

void Device::PushPanelEvent(const std::array<std::uint8_t, 6>& event)
{
    // The marker byte and the 6 event bytes make a packet of 7.
    std::vector<std::uint8_t> packet{'V'};
    packet.insert(packet.end(), event.begin(), event.end());
    PushInterruptPacket(std::move(packet));
}

void Device::PushInterruptPacket(std::vector<std::uint8_t> packet)
{
    // The interrupt queue has its own mutex, so panel events and their reader do not contend with
    // request handling.
    std::lock_guard<std::mutex> lk(m_irqMutex);
    m_irq.push_back(std::move(packet));
    m_irqCv.notify_all();
}

// Returns the number of bytes copied, or -1 after a timeout or an abort. A negative timeout waits
// without limit; 0 only looks.
int Device::ReadInterrupt(std::uint8_t* buf, std::size_t cap, int timeoutMs)
{
    std::unique_lock<std::mutex> lk(m_irqMutex);
    // An abort that came before the read is kept for it, as on a real pipe:
    // a reader that checked its stop flag just before the abort must not
    // then wait for ever.
    auto ready = [&] { return !m_irq.empty() || m_irqAbort; };
    if (timeoutMs < 0)
        m_irqCv.wait(lk, ready);
    else if (!m_irqCv.wait_for(lk, std::chrono::milliseconds(timeoutMs), ready))
        return -1;
    // An abort goes ahead of queued packets, which stay for the next read. One read uses it up,
    // and several aborts before that read count as one.
    if (m_irqAbort) {
        m_irqAbort = false;
        return -1;
    }
    std::vector<std::uint8_t> packet = std::move(m_irq.front());
    m_irq.pop_front();
    // One call takes one packet, and what does not fit is lost: a 7-byte packet read with cap 4
    // returns 4 and drops the other 3.
    const std::size_t n = std::min(cap, packet.size());
    std::copy(packet.begin(), packet.begin() + static_cast<std::ptrdiff_t>(n), buf);
    return static_cast<int>(n);
}

void Device::AbortInterrupt()
{
    std::lock_guard<std::mutex> lk(m_irqMutex);
    m_irqAbort = true;
    m_irqCv.notify_all();
}

// ---------------------------------------------------------------- server

Server::Server(Config config) : m_device(std::move(config)) {}

Server::~Server() { Stop(); }

bool Server::Start()
{
    if (!ListenOnLoopback(&m_listen, &m_address, &m_port))
        return false;
    m_thread = std::thread([this] { AcceptLoop(); });
    return true;
}

// Binds and listens, then fills in address and port; they are set only on success. If *listen is
// already valid, nothing is opened and both stay as they were.
bool ListenOnLoopback(vx::UniqueFd* listen, std::string* address, std::uint16_t* port)
{
    // A per-process start so that parallel test programs pick different
    // loopback addresses; each one is tried in turn.
    const unsigned int base =
        static_cast<unsigned int>(::getpid()) * 7u +
        static_cast<unsigned int>(std::chrono::steady_clock::now().time_since_epoch().count() &
                                  0xFF);
    for (int attempt = 0; attempt < 64 && !listen->valid(); ++attempt) {
        // Gives hosts 2 to 253. As 37 and 252 share no factor, the 64 attempts try 64 different
        // addresses: a base divisible by 252 yields 2, 39, 76 and so on.
        const unsigned int host = 2 + (base + static_cast<unsigned int>(attempt) * 37u) % 252u;
        vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd.valid())
            return false;
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(9200);
        a.sin_addr.s_addr = htonl((127u << 24) | host);
        // The port is the same for each attempt, so only the address can avoid a clash. On failure
        // fd closes at the end of the pass and the next address is tried.
        if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::listen(fd.get(), 4) == 0) {
            *listen = std::move(fd);
            *address = "127.0.0." + std::to_string(host);
            *port = 9200;
        }
    }
    if (!listen->valid()) {
        // Fallback: a free port on 127.0.0.1 (the stream must then be told the port).
        vx::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // Port 0 lets the kernel choose a free port; getsockname then puts the chosen one into a,
        // where it is read below.
        a.sin_port = 0;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (!fd.valid() || ::bind(fd.get(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(fd.get(), 4) != 0 ||
            ::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return false;
        *listen = std::move(fd);
        *address = "127.0.0.1";
        *port = ntohs(a.sin_port);
    }
    return true;
}

// Serves one connection at a time on this thread; another host waits in the listen backlog until
// Serve returns. The 50 ms poll lets the loop notice m_stop while no one connects.
void Server::AcceptLoop()
{
    while (!m_stop.load()) {
        pollfd p{m_listen.get(), POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        m_device.Serve(fd);
    }
}

void Server::Stop()
{
    // The order matters: m_stop keeps the loop from accepting again, and the device's stop gets a
    // running Serve to return, without which the join could hang. The listener closes only after
    // the thread has stopped using it. A second call, as from the destructor, finds nothing to
    // join.
    m_stop.store(true);
    m_device.Stop();
    if (m_thread.joinable())
        m_thread.join();
    m_listen.reset();
}

// ---------------------------------------------------------------- link

Link::Link(Device& device) : m_device(device)
{
    // If no socket pair can be made, m_hostFd stays invalid and no thread starts; the destructor
    // copes with that.
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    m_hostFd.reset(fds[0]);
    const int deviceFd = fds[1];
    // The thread uses m_device by reference until the destructor joins it, so the Link must be
    // destroyed before the Device.
    m_thread = std::thread([this, deviceFd] { m_device.Serve(deviceFd); });
}

Link::~Link()
{
    // Closing the host end gives Serve its end of stream. Joining first would wait for a
    // connection that stays open.
    CloseHost();
    if (m_thread.joinable())
        m_thread.join();
}

void Link::CloseHost() { m_hostFd.reset(); }

} // namespace scansim
