// scansim: a simulated A3 scanner for tests. It plays the DEVICE side of the
// A3 scanner protocol with a codec of its own (it shares no header with the
// driver, so a layout mistake on either side shows up against the other).
//
// Never linked into product code.
//
// ---------------------------------------------------------------------------
// Wire summary (all integers little-endian):
//   request/reply header, 12 bytes: cookie 0x41535001, direction (0 request,
//     0x80 reply), message (request) or status (reply, 0 = success), length
//     of the block that follows.
//   data packet header, 32 bytes (after message 5): cookie, 0x80, packet kind,
//     DataLength (= 20 + image bytes), DataType (14 JPEG; 0 raw colour, 2 raw
//     gray here), DuplexSide (1 front, 2 back, 3 one-sided),
//     BytesPerPixelPerColor (1), reserved, row (first line of the packet),
//     NumberOfRows, PixelsPerRow, PixelsPerRowPadded (= PixelsPerRow).
//
// What the device does with each request:
//   0 lock      -> status 2 (busy) under Condition::Busy, else 0
//   1 unlock    -> 0
//   2 start     -> 10 cover open / 5 no paper (feeder source, no sheets) /
//                  2 busy, else 0 and the job is armed
//   3 cancel    -> no reply; a running packet stream ends with ScanEnd (18)
//   4 end job   -> 0
//   5 request data -> no reply; the job's packets follow (see Job below)
//   6 get settings -> reply length 128 + the settings block last set
//   7 set settings (128-byte block) -> 0
//   8 reset settings -> 0 (block zeroed)
//   11 feeder status (4-byte source code) -> reply length 4 + value
//                  (1 paper present, 0 empty)
//   12, 13, 14 -> 0; 16/35 set serial/OEM name (1..16 bytes) -> 0;
//   17/36 get them -> 16 bytes; 18 set sleep (8 bytes), 19 get -> 8 bytes;
//   20 set language (4), 21 get -> 4; 30 version -> 4; 32 firmware -> 8;
//   33 set pid/vid (4), 34 get -> 4; 37 device info -> 8; 39 time -> 8
//   anything else -> status 3 (unsupported)
//   Config::replyStatus overrides the status of any message.
//   A request block longer than 4096 bytes is never buffered: the device
//   answers status 11 and drops the connection.
//
// Job (after message 5), from the last settings block (message 7):
//   window: right - left pixels by bottom - top lines; BitsPerPixel 8 or 24;
//   DataType 14 or CompressMode 1: JPEG pages, else raw lines.
//   Source 1, 7, 8: one flatbed page. Source 2: one page per feeder sheet
//   (side 3). Source 4 or 6: front (1) and back (2) of every sheet. Source 3:
//   all fronts, a ManualDuplexWaitStart (14) and -End (15) packet, all backs.
//   Source 0: feeder when it holds sheets, else flatbed. With consumeSheets
//   every sheet whose front was begun leaves the feeder (GetConfig() shows it),
//   so the next feeder query or feeder start sees what is left.
//   Each page: Config::notReadyPackets NotReady (19) packets, then ImageStart
//   (16) with the first rows, Success (0) packets, ImageEnd (17) with the last
//   rows (or, with emptyImageEnd, a 20-byte ImageEnd without data). JPEG
//   pages: the stream split into jpegBytesPerPacket pieces; NumberOfRows is 0
//   except in ImageEnd, which carries the page height. The job ends with
//   ScanEnd (18); Condition::Jam sends a packet of kind 7 instead of the page
//   after jamAfterPages pages; abortAfterPages sends AbortJob (13) with
//   abortReason in bytes 12..15. A page that fits one packet goes as
//   ImageStart with all its data plus a 20-byte ImageEnd. An empty window or
//   one above maxPageBytes is answered with a packet of kind 11 (general
//   error) instead of pages. A cancel (message 3) read between two packets
//   stops the pages and the stream ends with ScanEnd, so the host's own
//   cancel code stands.
//
// Faults (Config::faults, each played once): DataPacket faults count the
// job's packets that carry image bytes from 0; Reply faults name the message
// whose reply they replace. See Fault::Kind for what each does.
//
// Using it:
//   TCP:         Server s(config); s.Start(); connect to s.Address():s.Port()
//                (9200 unless the fallback listener was needed).
//   In-process:  Device d(config); Link link(d); talk to link.HostFd(), e.g.
//                through scansim::SimStream (mac_Scanner/swlld/core/simstream.h, an ITStream).
//   Afterwards:  d.Requests()/Messages() for what the host sent,
//                d.Settings() for the last settings block, PagesSent().
//
// Page content (PagePixel): a gradient with the page number drawn as black
// bars, so a test can tell pages, sides and rows apart:
//   gray  = (x + 2*y) & 0xFF;  colour R = x & 0xFF, G = y & 0xFF, B = (x+y)/2 & 0xFF
//   in lines 4..11, for k < pageNumber: pixels 4+12k .. 4+12k+7 are 0 (black).
// pageNumber counts the pages (sides) of the job from 1.
// Config::pageSource replaces that content (e.g. a document laid on the lid),
// raw and JPEG pages alike.
// ---------------------------------------------------------------------------
#pragma once

#include <atomic>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/uniquefd.h"

namespace scansim {

constexpr std::uint32_t kCookie = 0x41535001;

enum Message : std::uint16_t
{
    kLock = 0,
    kUnlock = 1,
    kStartJob = 2,
    kCancelJob = 3,
    kEndJob = 4,
    kRequestData = 5,
    kGetSettings = 6,
    kSetSettings = 7,
    kResetSettings = 8,
    kFeederStatus = 11,
    kResetXmit = 12,
    kResetTimeout = 13,
    kLapControl = 14,
    kSetSerial = 16,
    kGetSerial = 17,
    kSetSleep = 18,
    kGetSleep = 19,
    kSetLanguage = 20,
    kGetLanguage = 21,
    kCheckVersion = 30,
    kGetFirmware = 32,
    kSetPidVid = 33,
    kGetPidVid = 34,
    kSetOem = 35,
    kGetOem = 36,
    kGetDeviceInfo = 37,
    kGetTime = 39,
};

enum PacketKind : std::uint16_t
{
    kPktData = 0,
    kPktAbort = 13,
    kPktDuplexWaitStart = 14,
    kPktDuplexWaitEnd = 15,
    kPktImageStart = 16,
    kPktImageEnd = 17,
    kPktScanEnd = 18,
    kPktNotReady = 19,
};

// Device statuses used in replies (and a jam as a packet kind).
enum Status : std::uint16_t
{
    kStOk = 0,
    kStBusy = 2,
    kStUnsupported = 3,
    kStNoPaper = 5,
    kStJam = 7,
    kStCoverOpen = 10,
    kStGeneral = 11,
};

enum class Condition
{
    Ready,
    Busy,
    NoPaper,
    Jam,
    CoverOpen
};

// The 128-byte job settings block as the device reads it.
struct JobSettings
{
    std::uint32_t dataType = 0; // 14 JPEG, 0 raw
    std::int16_t top = 0, left = 0, bottom = 0, right = 0;
    std::uint8_t bitsPerPixel = 0;
    std::uint8_t resolutionIndex = 0; // 0 75, 1 150, 2 200, 3 300, 4 600, 5 1200 dpi
    std::uint8_t scanType = 0;
    std::uint8_t mediaType = 0;
    std::uint8_t source = 0;
    std::uint8_t compressMode = 0;
    std::uint8_t mixedSize = 0;
    std::uint8_t sideBySide = 0;
    std::uint8_t imageMerge = 0;
    std::array<std::uint8_t, 128> raw{}; // the block as received

    static JobSettings Decode(const std::uint8_t* block128);
    // A block the host would send (for raw-socket scripts and tests).
    static std::array<std::uint8_t, 128> Encode(std::uint32_t dataType, int left, int top,
                                                int right, int bottom, int bitsPerPixel,
                                                int resolutionIndex, int source);
};

// One request as the device received it.
struct Request
{
    std::uint32_t cookie = 0;
    std::uint16_t direction = 0;
    std::uint16_t message = 0;
    std::uint32_t length = 0;
    std::vector<std::uint8_t> block;
};

// A fault the device plays once, at a data packet of a job (0-based count of
// the job's packets that carry image data) or at its reply to a message.
struct Fault
{
    enum class Kind
    {
        ShortPacket,    // send half of the packet (or reply), then close
        Stall,          // stop sending and keep the connection open
        Close,          // close the connection instead of sending
        OversizedLength // announce `length` in the header, send only the header, stall
    };
    enum class At
    {
        DataPacket,
        Reply
    };
    Kind kind = Kind::Stall;
    At at = At::DataPacket;
    int index = 0; // data packet number, or message number for At::Reply
    std::uint32_t length = 0xFFFFFF00u;
};

using PageSource = std::function<void(int pageNumber, int width, int height, int y,
                                      int bitsPerPixel, std::uint8_t* line)>;

struct Config
{
    int feederSheets = 1;      // sheets in the feeder; 0 empty
    bool consumeSheets = true; // a feeder job takes the sheets it fed out of the feeder
    Condition condition = Condition::Ready;
    int jamAfterPages = 0;    // Condition::Jam: pages sent before the jam
    int abortAfterPages = -1; // >= 0: AbortJob after that many pages
    std::uint32_t abortReason = 7;
    unsigned int rowsPerPacket = 64; // raw pages
    unsigned int jpegBytesPerPacket = 32768;
    int jpegQuality = 90;
    unsigned int notReadyPackets = 0; // before each page
    // >= 0: that side (0-based) stops after its first data packet and the job
    // ends there with ScanEnd, without the side's ImageEnd.
    int scanEndInSide = -1;
    // >= 0: that side's JPEG stream is cut to its first half (a stream without
    // its end marker), sent with the usual ImageEnd.
    int cutJpegSide = -1;
    // The job ends before its first page: notReadyPackets NotReady packets,
    // then ScanEnd.
    bool endBeforeFirstPage = false;
    // Called on the device thread right before the Jam packet is sent (a test
    // holds the error back there until the host has read what it wants).
    std::function<void()> beforeJam;
    bool emptyImageEnd = false;
    unsigned int packetDelayMs = 0;                     // pause before each data packet
    std::map<std::uint16_t, std::uint16_t> replyStatus; // message -> forced reply status
    std::vector<Fault> faults;
    std::uint32_t firmwareVersion = 0x01020304;
    std::uint64_t maxPageBytes = 256u << 20; // larger windows are answered with status 11
    // When set, the content of every page instead of the gradient: fills one
    // line y (width pixels of bitsPerPixel/8 bytes) of page pageNumber of a
    // width x height window. Called on the device thread.
    PageSource pageSource;
};

// Value of one sample of a generated page (see the header comment).
std::uint8_t PagePixel(int pageNumber, int x, int y, int channel, int bitsPerPixel);
// A whole generated raw page, lines of width * bpp/8 bytes.
std::vector<std::uint8_t> MakePage(int pageNumber, int width, int height, int bitsPerPixel);
// The JPEG stream the device sends for that page.
std::vector<std::uint8_t> MakeJpegPage(int pageNumber, int width, int height, int bitsPerPixel,
                                       int quality, const PageSource& source = {});

// The device: protocol state, configuration, the request log and the panel
// (interrupt) channel. Thread-safe: Serve runs on a device thread while tests
// read the log and change the configuration.
class Device
{
public:
    explicit Device(Config config = {});
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void SetConfig(const Config& config);
    Config GetConfig() const;

    // Serves one connection (a connected socket) until the host closes it, a
    // fault closes it or Stop() is called. Closes fd before returning. While a
    // Stall fault plays, bytes from the host are read and dropped unrecorded.
    // A USB fake can serve its bulk pipes the same way: bridge them to a
    // socket pair (see Link) and hand the device end to Serve.
    void Serve(int fd);
    // Ends every Serve (stalls included) and wakes interrupt readers.
    void Stop();

    // Every request received, in order.
    std::vector<Request> Requests() const;
    std::vector<std::uint16_t> Messages() const; // just the message numbers
    void ClearRequests();
    // Waits until a request with that message has been received (or ms pass).
    bool WaitForMessage(std::uint16_t message, unsigned int ms) const;
    // Pages (sides) sent in the last job, and data packets sent.
    int PagesSent() const { return m_pagesSent.load(); }
    int DataPacketsSent() const { return m_packetsSent.load(); }
    // The settings block last set by message 7.
    JobSettings Settings() const;

    // ---- panel events (the USB interrupt pipe) ----
    // Queues the 7-byte panel packet 'V' + the six bytes (resolution, colour
    // type, paper type, file type, source, merge flag).
    void PushPanelEvent(const std::array<std::uint8_t, 6>& event);
    // Queues any interrupt packet (e.g. one that is not a panel event).
    void PushInterruptPacket(std::vector<std::uint8_t> packet);
    // Blocks until a packet is queued (copies at most cap bytes and returns
    // the count), AbortInterrupt is called or timeoutMs pass (< 0: forever);
    // returns -1 then. An abort with no read pending ends the next read.
    int ReadInterrupt(std::uint8_t* buf, std::size_t cap, int timeoutMs);
    void AbortInterrupt();

private:
    class Conn;
    bool HandleRequest(Conn& c, const Request& r);
    bool RunJob(Conn& c);
    bool SendReply(Conn& c, std::uint16_t message, std::uint16_t status,
                   const std::vector<std::uint8_t>& block);
    bool TakeFault(Fault::At at, int index, Fault* out);
    bool PlayFault(Conn& c, const Fault& f, const std::vector<std::uint8_t>& bytes);
    void Record(const Request& r);

    mutable std::mutex m_mutex; // guards m_config, m_requests, m_settings, m_serial...
    mutable std::condition_variable m_requestArrived;
    Config m_config;
    std::vector<Request> m_requests;
    JobSettings m_settings;
    std::array<std::uint8_t, 16> m_serial{};
    std::array<std::uint8_t, 16> m_oem{};
    std::array<std::uint8_t, 8> m_sleep{};
    std::uint32_t m_language = 0;
    std::uint16_t m_pid = 0x0101, m_vid = 0x1234;
    bool m_locked = false;
    bool m_jobArmed = false;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_pagesSent{0};
    std::atomic<int> m_packetsSent{0};

    std::mutex m_irqMutex;
    std::condition_variable m_irqCv;
    std::deque<std::vector<std::uint8_t>> m_irq;
    bool m_irqAbort = false;
};

// Binds a listening TCP socket on 127.0.0.x:9200 (x from 2 up, chosen per
// process), or on 127.0.0.1 on a free port when none can be bound.
bool ListenOnLoopback(vx::UniqueFd* listen, std::string* address, std::uint16_t* port);

// A device listening on 127.0.0.x:9200 (x from 2 up, chosen per process so
// parallel tests do not meet; when no such address can be bound it falls back
// to 127.0.0.1 on a free port). Connections are served one after the other.
class Server
{
public:
    explicit Server(Config config = {});
    ~Server();    // stops and joins
    bool Start(); // false when not even the fallback could listen
    void Stop();
    const std::string& Address() const { return m_address; }
    std::uint16_t Port() const { return m_port; }
    Device& device() { return m_device; }

private:
    void AcceptLoop();
    Device m_device;
    vx::UniqueFd m_listen;
    std::string m_address;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// In-process: a connected socket pair whose device end is served on a thread.
// HostFd() is the host's end (a driver stream talks to it as to the device).
class Link
{
public:
    explicit Link(Device& device);
    ~Link(); // closes the host end, stops the device and joins
    int HostFd() const { return m_hostFd.get(); }
    // Closes the host's end (the device then sees the peer close).
    void CloseHost();

private:
    Device& m_device;
    vx::UniqueFd m_hostFd;
    std::thread m_thread;
};

} // namespace scansim
