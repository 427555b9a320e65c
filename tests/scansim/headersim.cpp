/*
 * Plays the scanner's end of the SCAN_HEADER protocol over a socket, so that driver code can be
 * run against a scripted device. HeaderLink and HeaderServer each run HeaderDevice::Serve on a
 * thread; Serve reads one request at a time, Handle answers it, and a start request goes on to
 * RunJob, which renders the pages and streams them as packets. Configuration, settings and the
 * recorded results are shared with the test's thread under m_mutex, which is released before
 * anything is written to the socket. Stop() raises a flag that the 50 ms polls in Conn notice.
 */
#include "tests/scansim/headersim.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/scansim/scansim.h"

namespace scansim {
namespace {

// First word of each header sent; Serve drops a connection whose request does not begin with it.
constexpr std::uint32_t kHeaderCookie = 0x41535001;

// The device's own big-endian codec (deliberately not the driver's).
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Most significant byte first: 0x41535001 goes out as 41 53 50 01.
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

std::uint32_t Get32(const std::uint8_t* p)
{
    // Each byte is widened before the shift; as a plain int, a first byte of 0x80 or more shifted
    // by 24 would not fit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

// Builds the 32 header bytes only. The caller appends the payload, and length must equal the bytes
// it appends, or the host loses step with the stream.
std::vector<std::uint8_t> Header(std::uint32_t message, std::uint32_t param1, std::uint32_t status,
                                 std::uint32_t length)
{
    std::vector<std::uint8_t> h;
    Put32(h, kHeaderCookie);
    Put32(h, message);
    Put32(h, param1);
    Put32(h, 0);
    Put32(h, status);
    Put32(h, length);
    Put32(h, 0);
    Put32(h, 0);
    return h;
}

// Word indexes of the settings block.
enum : std::size_t
{
    // Word i lies at byte 4 * i of the block, so kSetWords gives the 100 bytes that message 7 must
    // carry.
    kSetResolution = 3,
    kSetBits = 10,
    kSetFlags = 14,
    kSetDataType = 15,
    kSetTop = 16,
    kSetLeft = 17,
    kSetBottom = 18,
    kSetRight = 19,
    kSetAreaBottom = 22,
    kSetAreaRight = 23,
    kSetColorType = 24,
    kSetWords = 25,
};

std::vector<std::uint32_t> Defaults(const HeaderConfig& cfg)
{
    // Words not assigned below stay 0, among them the flags, which makes RunJob choose between
    // feeder and flatbed itself, and the window's top and left.
    std::vector<std::uint32_t> s(kSetWords, 0);
    s[0] = 22; // gamma
    s[1] = 50; // brightness
    s[2] = 50; // contrast
    s[kSetResolution] = 300;
    s[4] = s[5] = s[6] = s[7] = 1; // XY scale 1:1
    s[kSetBits] = 24;
    s[kSetDataType] = cfg.dataType;
    // With top and left 0 this is a window of 8.5 x 11 inches; at 300 dpi RunJob makes it 2550 x
    // 3300 pixels.
    s[kSetBottom] = 1100;
    s[kSetRight] = 850;
    s[kSetAreaBottom] = cfg.scannableBottom;
    s[kSetAreaRight] = cfg.scannableRight;
    s[kSetColorType] = 1;
    return s;
}

// Decides only the BytesPerPixelPerColor word of the data header; the bytes themselves are laid
// out by EncodeRawLine.
bool IsColourType(std::uint32_t t)
{
    return t == 0 || t == 1 || t == 10 || t == 11 || t == 12 || t == 14;
}

// One line of R,G,B (or gray) pixels in the wire layout of a raw data type.
void EncodeRawLine(std::uint32_t type, const std::uint8_t* rgb, int w, bool colour,
                   std::vector<std::uint8_t>& out)
{
    // Gray input has one byte per pixel and is copied as it is, whatever the data type.
    if (!colour) {
        out.insert(out.end(), rgb, rgb + w);
        return;
    }
    auto px = [&](int x, int c) { return rgb[3 * x + c]; };
    switch (type) {
    case 1: // B,G,R,X
        for (int x = 0; x < w; ++x) {
            out.push_back(px(x, 2));
            out.push_back(px(x, 1));
            out.push_back(px(x, 0));
            out.push_back(0);
        }
        break;
    // The planes are per line, not per page. Two pixels (1,2,3) (4,5,6) become 3 6 1 4 2 5.
    case 10: // planes B | R | G
        for (int c : {2, 0, 1})
            for (int x = 0; x < w; ++x)
                out.push_back(px(x, c));
        break;
    // The same two pixels (1,2,3) (4,5,6) become 5 2 6 3 4 1 here.
    case 12: // planes G | B | R, each from the right edge
        for (int c : {1, 2, 0})
            for (int x = w - 1; x >= 0; --x)
                out.push_back(px(x, c));
        break;
    case 14: // B,G,R
        for (int x = 0; x < w; ++x) {
            out.push_back(px(x, 2));
            out.push_back(px(x, 1));
            out.push_back(px(x, 0));
        }
        break;
    default: // 0, 11: R,G,B
        out.insert(out.end(), rgb, rgb + 3 * w);
        break;
    }
}

} // namespace

std::vector<std::uint8_t> HeaderPage(int pageNumber, int width, int height, int bitsPerPixel)
{
    return MakePage(pageNumber, width, height, bitsPerPixel);
}

// ---------------------------------------------------------------- connection

class HeaderDevice::Conn
{
public:
    // Takes over fd but only refers to the stop flag, so the device must outlive the connection.
    Conn(int fd, const std::atomic<bool>& stop) : m_fd(fd), m_stop(stop) {}
    bool open() const { return m_fd.valid(); }
    void Close() { m_fd.reset(); }
    // A hangup or socket error also counts as readable; the recv that follows then reports the
    // end. A timeout of 0 only looks, without waiting.
    bool Readable(int ms)
    {
        if (!m_fd.valid())
            return false;
        pollfd p{m_fd.get(), POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    // Collects exactly n bytes however the stream is split up. False means the host closed, recv
    // failed or the device was stopped, and bytes read so far are lost to the caller.
    bool ReadExact(std::uint8_t* buf, std::size_t n)
    {
        std::size_t got = 0;
        while (got < n) {
            if (!m_fd.valid() || m_stop.load())
                return false;
            // Waiting in 50 ms slices lets a silent host be outwaited while m_stop is still
            // checked on each turn.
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
    bool WriteAll(const std::uint8_t* p, std::size_t n)
    {
        std::size_t sent = 0;
        while (sent < n) {
            if (!m_fd.valid() || m_stop.load())
                return false;
            pollfd pf{m_fd.get(), POLLOUT, 0};
            if (::poll(&pf, 1, 50) <= 0)
                continue;
            // MSG_NOSIGNAL turns a write to a host that has gone into an error return; otherwise
            // SIGPIPE could end the test process.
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
    // Sends nothing until the host closes or the device stops; input is dropped.
    void Stall()
    {
        std::uint8_t sink[512];
        // Reading on is what reveals the host's close: recv then returns 0 and the loop ends.
        while (m_fd.valid() && !m_stop.load()) {
            if (!Readable(50))
                continue;
            if (::recv(m_fd.get(), sink, sizeof sink, 0) <= 0)
                break;
        }
        Close();
    }

private:
    vx::UniqueFd m_fd;
    const std::atomic<bool>& m_stop;
};

// ---------------------------------------------------------------- device

HeaderDevice::HeaderDevice(HeaderConfig config) : m_config(std::move(config))
{
    // Must read m_config, not the parameter, which has been moved from by now.
    m_settings = Defaults(m_config);
    m_busyLeft = m_config.busyLocks;
}

HeaderDevice::~HeaderDevice() { Stop(); }

// Only raises the flag and waits for nothing; whoever runs Serve on a thread must join it before
// the device is destroyed. Nothing lowers the flag again, so a stopped device serves no further
// connection.
void HeaderDevice::Stop() { m_stop.store(true); }

std::vector<std::uint32_t> HeaderDevice::Messages() const
{
    // The getters return copies made under the mutex, because Serve may be changing the same
    // members on its own thread.
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_messages;
}

std::vector<std::uint32_t> HeaderDevice::SetSettings() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_settings;
}

int HeaderDevice::SetSettingsCount() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_setCount;
}

std::vector<std::pair<int, int>> HeaderDevice::PageSizes() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_pageSizes;
}

std::vector<std::vector<std::uint8_t>> HeaderDevice::PagesSent() const
{
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_pagesSent;
}

int HeaderDevice::SheetsLeft() const
{
    // Drops to 0 as soon as RunJob has laid out a feeder job, not sheet by sheet.
    std::lock_guard<std::mutex> lk(m_mutex);
    return m_config.feederSheets;
}

void HeaderDevice::SetFeederSheets(int sheets)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    m_config.feederSheets = sheets;
}

// Removes the first fault planned for this packet and hands it out. With two faults at index 3,
// the second stays in the list and is played by the next job that reaches packet 3.
bool HeaderDevice::TakeFault(int index, HeaderFault* out)
{
    std::lock_guard<std::mutex> lk(m_mutex);
    for (auto it = m_config.faults.begin(); it != m_config.faults.end(); ++it)
        if (it->index == index) {
            *out = *it;
            m_config.faults.erase(it);
            return true;
        }
    return false;
}

// Must be called without m_mutex held, since it locks that mutex itself and std::mutex is not
// recursive.
bool HeaderDevice::Reply(Conn& c, std::uint32_t message, std::uint32_t status, std::uint32_t param1,
                         const std::vector<std::uint8_t>& block)
{
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        const auto forced = m_config.replyStatus.find(message);
        if (forced != m_config.replyStatus.end())
            status = forced->second;
    }
    std::vector<std::uint8_t> out;
    if (message == 0) {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The swap leaves the configured bytes empty, so they go out once, ahead of the first lock
        // reply, be it busy or not.
        out.swap(m_config.staleBeforeLock);
    }
    const std::vector<std::uint8_t> head =
        Header(message, param1, status, static_cast<std::uint32_t>(block.size()));
    out.insert(out.end(), head.begin(), head.end());
    out.insert(out.end(), block.begin(), block.end());
    return c.WriteAll(out);
}

void HeaderDevice::Serve(int fd)
{
    Conn c(fd, m_stop);
    while (c.open() && !m_stop.load()) {
        std::uint8_t head[32];
        if (!c.ReadExact(head, sizeof head))
            break;
        // Bytes 4 to 7 are header word 1, the message; bytes 20 to 23 are word 5, the payload
        // length.
        const std::uint32_t message = Get32(head + 4);
        const std::uint32_t length = Get32(head + 20);
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // Recorded before any check, so malformed and refused requests show up in Messages()
            // too.
            m_messages.push_back(message);
        }
        // The length is checked before the buffer is allocated; the only block Handle looks into
        // has 100 bytes, far below the limit.
        if (Get32(head) != kHeaderCookie || length > 4096) {
            Reply(c, message, 3, 0, {});
            break; // out of step: drop the connection
        }
        std::vector<std::uint8_t> block(length);
        if (length > 0 && !c.ReadExact(block.data(), length))
            break;
        if (!Handle(c, message, block))
            break;
    }
}

// Returns whether the connection can go on; a refused request still returns true once its reply is
// sent. Cases that end in break share the status 0 reply at the bottom, and their lock is released
// on leaving the case's braces, before Reply takes it.
bool HeaderDevice::Handle(Conn& c, std::uint32_t message, const std::vector<std::uint8_t>& block)
{
    switch (message) {
    case 0: { // lock
        bool busy = false;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            // With busyLocks 2, the first two lock requests get status 2 and the third gets 0.
            if (m_busyLeft > 0) {
                --m_busyLeft;
                busy = true;
            }
        }
        return Reply(c, message, busy ? 2 : 0, 0, {});
    }
    // No lock state is kept: settings and start requests are handled the same with or without a
    // lock before them.
    case 1:
        return Reply(c, message, 0, 0, {});
    case 3:
        return true; // cancel outside a job: nothing to stop, no reply
    case 6: {
        std::vector<std::uint8_t> out;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            for (std::uint32_t w : m_settings)
                Put32(out, w);
        }
        return Reply(c, message, 0, 0, out);
    }
    case 7: {
        // A block of another size is refused whole, leaving the settings and their count as they
        // were.
        if (block.size() != kSetWords * 4)
            return Reply(c, message, 3, 0, {});
        std::lock_guard<std::mutex> lk(m_mutex);
        for (std::size_t i = 0; i < kSetWords; ++i)
            m_settings[i] = Get32(block.data() + 4 * i);
        ++m_setCount;
        break;
    }
    case 8: {
        std::lock_guard<std::mutex> lk(m_mutex);
        // Uses the configured data type and scannable area again; m_setCount counts message 7 only
        // and does not change.
        m_settings = Defaults(m_config);
        break;
    }
    case 15: {
        std::uint32_t paper = 0;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            paper = m_config.feederSheets > 0 ? 1 : 0;
        }
        return Reply(c, message, 0, paper, {});
    }
    case 2: {
        std::uint32_t flags = 0;
        int sheets = 0;
        {
            std::lock_guard<std::mutex> lk(m_mutex);
            flags = m_settings[kSetFlags] & 0x700;
            sheets = m_config.feederSheets;
        }
        // Flags of 0 are not refused for want of paper, because RunJob then falls back to the
        // flatbed.
        const bool feeder = flags != 0x100 && flags != 0;
        if (feeder && sheets == 0)
            return Reply(c, message, 5, 0, {});
        if (!Reply(c, message, 0, 0, {}))
            return false;
        return RunJob(c);
    }
    default:
        return Reply(c, message, 3, 0, {});
    }
    return Reply(c, message, 0, 0, {});
}

// Sends one whole job from StartJob to its end packet. Returns false when the connection is gone,
// and true after a finished, cancelled or aborted job, so that Serve waits for the next request.
bool HeaderDevice::RunJob(Conn& c)
{
    HeaderConfig cfg;
    std::vector<std::uint32_t> s;
    {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The job works on copies, so settings or configuration changed by a test while it runs do
        // not alter it. Faults are the exception: TakeFault takes them from m_config.
        cfg = m_config;
        s = m_settings;
        m_pageSizes.clear();
        m_pagesSent.clear();
    }
    const int res = static_cast<int>(std::max<std::uint32_t>(s[kSetResolution], 1));
    // Signed 64-bit arithmetic keeps the difference of two unsigned words from wrapping. For 850
    // hundredths at 300 dpi it gives 850 * 300 / 100 = 2550 pixels; fractions are cut off.
    const int width = static_cast<int>((std::int64_t(s[kSetRight]) - s[kSetLeft]) * res / 100);
    const int height = static_cast<int>((std::int64_t(s[kSetBottom]) - s[kSetTop]) * res / 100);
    const bool colour = s[kSetColorType] == 1;
    const int bpp = colour ? 24 : 8;
    const std::uint32_t type = cfg.forceDataType ? cfg.dataType : s[kSetDataType];
    const bool jpeg = type == 15;
    std::uint32_t flags = s[kSetFlags] & 0x700;
    const int sheets = cfg.feederSheets;
    // No source chosen: the feeder, one side per sheet, when it holds paper, else the flatbed.
    if (flags == 0)
        flags = sheets > 0 ? 0x200 : 0x100;

    // The job: sheets, each with its pages (page number, side).
    struct Side
    {
        int page;
        std::uint32_t side;
    };
    // Each entry is one StartPage. Two sheets give {1} {2} {3} {4} for 0x600 and {1,2} {3,4} for
    // 0x400.
    std::vector<std::vector<Side>> sheetPages; // per StartPage: inline sides
    bool manualWait = false;
    int manualWaitAt = 0;
    if (flags == 0x100) {
        sheetPages.push_back({{1, 0}});
    } else if (flags == 0x200) {
        for (int i = 0; i < sheets; ++i)
            sheetPages.push_back({{i + 1, 0}});
    } else if (flags == 0x600) {
        for (int i = 0; i < sheets; ++i) {
            sheetPages.push_back({{2 * i + 1, 0}});
            sheetPages.push_back({{2 * i + 2, 0}});
        }
    } else if (flags == 0x400) {
        for (int i = 0; i < sheets; ++i)
            sheetPages.push_back({{2 * i + 1, 0}, {2 * i + 2, 1}});
    } else { // 0x300: manual duplex
        // All fronts are numbered before the backs: with two sheets the back of the first is page
        // 3, where 0x600 would make it page 2. The wait packets go before entry 2, the first back.
        for (int i = 0; i < sheets; ++i)
            sheetPages.push_back({{i + 1, 0}});
        for (int i = 0; i < sheets; ++i)
            sheetPages.push_back({{sheets + i + 1, 0}});
        manualWait = true;
        manualWaitAt = sheets;
    }
    if (flags != 0x100) {
        std::lock_guard<std::mutex> lk(m_mutex);
        // The feeder is emptied up front, so a job that is cancelled, aborted or broken off has
        // used up its sheets as well.
        m_config.feederSheets = 0;
    }

    std::vector<std::uint8_t> settingsBlock;
    for (std::uint32_t w : s)
        Put32(settingsBlock, w);
    std::vector<std::uint8_t> start = Header(9, 0, 0, 100);
    start.insert(start.end(), settingsBlock.begin(), settingsBlock.end());
    if (!c.WriteAll(start))
        return false;
    if (cfg.endBeforeFirstPage)
        return c.WriteAll(Header(12, 0, 0, 0));

    bool cancelled = false;
    // Called before each image packet, and takes in whatever requests have arrived without
    // waiting. Messages other than 3 are recorded but get no reply during a job. False means the
    // connection is gone, not that the job was cancelled.
    auto pollCancel = [&] {
        while (!cancelled && c.Readable(0)) {
            std::uint8_t head[32];
            if (!c.ReadExact(head, sizeof head))
                return false;
            const std::uint32_t message = Get32(head + 4);
            {
                std::lock_guard<std::mutex> lk(m_mutex);
                m_messages.push_back(message);
            }
            if (message == 3)
                cancelled = true;
        }
        return true;
    };
    auto plain = [&](std::uint32_t message) { return c.WriteAll(Header(message, 0, 0, 0)); };

    // Counts through all pages and sides of the job, so a fault's index can point into a later
    // page.
    int packet = 0;
    // Sends one image packet, or plays the fault planned for it; false when
    // the connection is gone (or stalled).
    auto sendImage = [&](std::uint32_t side, const std::vector<std::uint8_t>& dataHeaderWords,
                         const std::uint8_t* bytes, std::size_t n) {
        if (cfg.packetDelayMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(cfg.packetDelayMs));
        // The length covers the 24-byte data header and the image bytes: 64 lines of 2550 R,G,B
        // pixels are 489600 bytes, announced as 489624.
        std::vector<std::uint8_t> pkt = Header(5, side, 0, static_cast<std::uint32_t>(24 + n));
        pkt.insert(pkt.end(), dataHeaderWords.begin(), dataHeaderWords.end());
        pkt.insert(pkt.end(), bytes, bytes + n);
        HeaderFault f;
        // The counter moves on for each packet, with or without a fault.
        if (TakeFault(packet++, &f)) {
            switch (f.kind) {
            case HeaderFault::Kind::ShortPacket:
                // The header still announces the full length, so the host meets the end of the
                // stream in the middle of a packet.
                c.WriteAll(pkt.data(), pkt.size() / 2);
                c.Close();
                return false;
            case HeaderFault::Kind::Stall:
                c.Stall();
                return false;
            case HeaderFault::Kind::Close:
                c.Close();
                return false;
            case HeaderFault::Kind::OversizedLength:
                c.WriteAll(Header(5, side, 0, f.length));
                c.Stall();
                return false;
            case HeaderFault::Kind::ShortLength:
                // 10 bytes cannot hold the 24-byte data header that each image packet begins with.
                c.WriteAll(Header(5, side, 0, 10));
                c.Stall();
                return false;
            case HeaderFault::Kind::WrongRows: {
                // NumberOfRows is the data header's third word.
                const std::size_t at = 32 + 8;
                const std::uint32_t rows = Get32(pkt.data() + at) + 1;
                std::vector<std::uint8_t> w;
                Put32(w, rows);
                std::copy(w.begin(), w.end(), pkt.begin() + static_cast<std::ptrdiff_t>(at));
                break;
            }
            case HeaderFault::Kind::UnknownMessage: {
                // The announced 40 bytes really follow, so a host that skips them finds the
                // regular packet next.
                std::vector<std::uint8_t> odd = Header(99, 0, 0, 40);
                odd.resize(odd.size() + 40, 0xAB);
                if (!c.WriteAll(odd))
                    return false;
                break;
            }
            }
        }
        // Also reached after WrongRows and UnknownMessage; the other faults have closed the
        // connection and returned.
        return c.WriteAll(pkt);
    };
    auto dataHeader = [&](std::uint32_t row, std::uint32_t rows, int w) {
        std::vector<std::uint8_t> d;
        Put32(d, type);
        Put32(d, row);
        Put32(d, rows);
        // 0 for JPEG, 3 for a colour layout in a colour job, else 1.
        Put32(d, jpeg ? 0 : (IsColourType(type) && colour ? 3 : 1));
        Put32(d, static_cast<std::uint32_t>(w));
        Put32(d, static_cast<std::uint32_t>(w));
        return d;
    };

    int pagesDone = 0;
    bool aborted = false;
    for (std::size_t sp = 0; sp < sheetPages.size() && !cancelled && !aborted; ++sp) {
        // Entries are counted from 0, so with three sheets the pause comes before entry 3, after
        // the last front.
        if (manualWait && static_cast<int>(sp) == manualWaitAt) {
            if (!plain(27))
                return false;
            if (cfg.manualWaitMs > 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(cfg.manualWaitMs));
            if (!plain(28))
                return false;
        }
        if (!plain(10) || !plain(11))
            return false;
        // The streams of this StartPage's sides, sent interleaved.
        std::vector<std::vector<std::uint8_t>> streams;
        for (const Side& side : sheetPages[sp]) {
            std::vector<std::uint8_t> stream;
            if (jpeg) {
                // Swaps the component count only inside the JPEG stream; width, height and the
                // job's settings still tell the truth.
                const int jbpp = cfg.wrongComponents ? (colour ? 8 : 24) : bpp;
                stream = MakeJpegPage(side.page, width, height, jbpp, cfg.jpegQuality);
                if (side.page == cfg.brokenJpegPage)
                    stream = BreakJpegMidway(std::move(stream));
                std::lock_guard<std::mutex> lk(m_mutex);
                // Recorded before the first packet leaves, so after a cancel the list may hold a
                // page that was sent only in part.
                m_pagesSent.push_back(stream);
            } else {
                const std::vector<std::uint8_t> page = HeaderPage(side.page, width, height, bpp);
                const std::size_t line = std::size_t(width) * (bpp / 8);
                for (int y = 0; y < height; ++y)
                    EncodeRawLine(type, page.data() + line * y, width, colour, stream);
                std::lock_guard<std::mutex> lk(m_mutex);
                // Keeps the rendered page, before EncodeRawLine rearranged it.
                m_pagesSent.push_back(page);
            }
            std::lock_guard<std::mutex> lk(m_mutex);
            m_pageSizes.emplace_back(width, height);
            streams.push_back(std::move(stream));
        }
        std::vector<std::size_t> offsets(streams.size(), 0);
        // Taken from the encoded stream because a pixel's size depends on the layout: 2550 pixels
        // take 7650 bytes as R,G,B but 10200 as B,G,R,X. It is 0 only when there is nothing to
        // send, and the loop below then skips the stream before dividing by it.
        const std::size_t rawLine = streams.empty() || height == 0 ? 0 : streams[0].size() / height;
        bool more = true;
        while (more && !cancelled) {
            more = false;
            // One packet per side in turn, which makes front and back alternate. A side that runs
            // out first is passed over while the other finishes.
            for (std::size_t k = 0; k < streams.size() && !cancelled; ++k) {
                const std::vector<std::uint8_t>& st = streams[k];
                std::size_t& off = offsets[k];
                if (off >= st.size())
                    continue;
                if (!pollCancel())
                    return false;
                if (cancelled)
                    break;
                std::size_t n = 0;
                std::vector<std::uint8_t> dh;
                if (jpeg) {
                    // A stream of 40000 bytes at 16384 per packet goes out as 16384, 16384 and
                    // 7232. At least one byte is sent per packet, so a setting of 0 cannot loop
                    // forever.
                    n = std::min<std::size_t>(std::max(1u, cfg.jpegBytesPerPacket),
                                              st.size() - off);
                    // Only the last piece of a JPEG page carries the page's line count; the
                    // earlier ones say 0.
                    const bool last = off + n >= st.size();
                    dh = dataHeader(0, last ? static_cast<std::uint32_t>(height) : 0, width);
                } else {
                    // The offset is always a whole number of lines, so the division is exact. With
                    // 3300 lines at 64 per packet, the last packet starts at row 3264 and holds
                    // 36.
                    const std::uint32_t row = static_cast<std::uint32_t>(off / rawLine);
                    const std::uint32_t rows = std::min<std::uint32_t>(
                        std::max(1u, cfg.rowsPerPacket), static_cast<std::uint32_t>(height) - row);
                    n = std::size_t(rows) * rawLine;
                    dh = dataHeader(row, rows, width);
                }
                if (!sendImage(sheetPages[sp][k].side, dh, st.data() + off, n))
                    return false;
                off += n;
                if (off < st.size())
                    more = true;
            }
        }
        // A cancelled page gets neither EndPage nor EndSheet; the stream goes straight to EndJob.
        if (cancelled)
            break;
        if (!plain(14) || !plain(13))
            return false;
        // Inline duplex adds two pages at a time, so abortAfterPages 1 takes effect there after
        // page 2. The default of -1 turns the abort off.
        pagesDone += static_cast<int>(sheetPages[sp].size());
        if (cfg.abortAfterPages >= 0 && pagesDone >= cfg.abortAfterPages) {
            if (!c.WriteAll(Header(4, 0, cfg.abortReason, 0)))
                return false;
            aborted = true;
        }
    }
    // The abort packet stands in for EndJob, and the connection stays open for further requests.
    if (aborted)
        return true;
    return plain(12);
}

// ---------------------------------------------------------------- link

HeaderLink::HeaderLink(HeaderDevice& device) : m_device(device)
{
    int fds[2] = {-1, -1};
    // On failure no thread starts and the host end stays unset; the destructor copes with both.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
        return;
    m_hostFd.reset(fds[0]);
    const int deviceFd = fds[1];
    // Serve takes over the device end and closes it; the link keeps only the host end.
    m_thread = std::thread([this, deviceFd] { m_device.Serve(deviceFd); });
}

HeaderLink::~HeaderLink()
{
    // Closing the host end wakes Serve with an end of stream. If TakeHostFd() has given that end
    // away, the stop flag is what ends the thread, so both must come before the join.
    m_hostFd.reset();
    m_device.Stop();
    if (m_thread.joinable())
        m_thread.join();
}

// ---------------------------------------------------------------- server

HeaderServer::HeaderServer(HeaderConfig config) : m_device(std::move(config)) {}

HeaderServer::~HeaderServer() { Stop(); }

bool HeaderServer::Start()
{
    if (!ListenOnLoopback(&m_listen, &m_address, &m_port))
        return false;
    m_thread = std::thread([this] {
        // Serve runs inside this loop, so a second client waits in the listen queue until the
        // first connection ends.
        while (!m_stop.load()) {
            pollfd p{m_listen.get(), POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int fd = ::accept4(m_listen.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0)
                m_device.Serve(fd);
        }
    });
    return true;
}

void HeaderServer::Stop()
{
    // Both flags are needed: m_stop ends the accept loop, the device's own flag ends a connection
    // being served. The listening socket is closed only after the join because the thread polls it
    // until then.
    m_stop.store(true);
    m_device.Stop();
    if (m_thread.joinable())
        m_thread.join();
    m_listen.reset();
}

std::vector<std::uint8_t> BreakJpegMidway(std::vector<std::uint8_t> jpeg)
{
    // The frame header (SOF0) and the start of the image data (after SOS).
    std::vector<std::uint8_t> sof;
    std::size_t data = 0;
    // Starts behind the two-byte start marker and walks the segments. A segment's length counts
    // its own two bytes but not the marker, hence the step of 2 + len: a length of 17 means 19
    // bytes.
    for (std::size_t i = 2; i + 4 <= jpeg.size();) {
        if (jpeg[i] != 0xFF)
            return jpeg;
        const std::uint8_t marker = jpeg[i + 1];
        const std::size_t len = std::size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xC0)
            sof.assign(jpeg.begin() + static_cast<std::ptrdiff_t>(i),
                       jpeg.begin() + static_cast<std::ptrdiff_t>(i + 2 + len));
        if (marker == 0xDA) {
            data = i + 2 + len;
            break;
        }
        i += 2 + len;
    }
    // A stream without an SOF0 header or without image data comes back unchanged.
    if (sof.empty() || data == 0 || data >= jpeg.size())
        return jpeg;
    // Half way through the image data, never inside a stuffed 0xFF 0x00.
    std::size_t at = data + (jpeg.size() - data) / 2;
    while (at < jpeg.size() && jpeg[at - 1] == 0xFF)
        ++at;
    jpeg.insert(jpeg.begin() + static_cast<std::ptrdiff_t>(at), sof.begin(), sof.end());
    return jpeg;
}

} // namespace scansim
