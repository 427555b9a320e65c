// headersim: the simulated scanner of the SCAN_HEADER protocol (the engines
// of platform types 7 and 1, 9, 10, 12, 16). It plays the DEVICE side with a
// codec of its own, written from the protocol's byte tables; it shares no
// header with the driver, so a layout mistake on either side shows up
// against the other. Test code only.
//
// ---------------------------------------------------------------------------
// Wire summary (every field a 32-bit word, most significant byte first):
//   header, 32 bytes: cookie 0x41535001, message, param1, param2, status,
//     data length (bytes after the header), two reserved words.
//   job settings, 100 bytes / 25 words: Gamma, Brightness, Contrast,
//     Resolution, XYScale (4 words), Sharp, Smooth, BitsPerPixel, reserved1,
//     reserved2, reserved3, flags, DataType, scan_window (top, left, bottom,
//     right, 1/100 inch), ScannableArea (same), ColorType.
//   data header, 24 bytes / 6 words (after the header of message 5):
//     DataType, RowNumber, NumberOfRows, BytesPerPixelPerColor,
//     PixelsPerRow, PixelsPerRowPadded.
//
// Requests and what the device answers (a reply repeats the message):
//   0 lock -> status 2 (busy) for the first Config::busyLocks attempts, else 0
//   1 unlock -> 0;  8 reset settings -> 0 (the defaults come back)
//   6 get settings -> header (length 100) + the current settings block
//   7 set settings (100-byte block) -> 0
//   15 feeder status -> param1 1 when sheets are in the feeder, else 0
//   2 start -> 5 (no paper) for a feeder job without sheets, else 0 and
//     the job's packets follow at once
//   3 cancel -> no reply; the packet stream ends with e_EndJob (12)
//   anything else -> status 3.  Config::replyStatus overrides any status.
//
// The job, from the last settings block: a window of
//   (right - left) x (bottom - top) hundredths of an inch at Resolution,
//   colour (24 bits) when ColorType is 1, else gray (8 bits).
//   flags 0x100: one flatbed page; 0x200: one page per sheet; 0x600 (feeder
//   duplex): front and back of every sheet as two pages; 0x400 (duplex with
//   inline back sides): every sheet is one page whose packets alternate
//   front (param1 0) and back (param1 1); 0x300 (manual duplex): all fronts,
//   a StartMannalDuplexWait (27) and EndMannalDuplexWait (28) packet, then
//   all backs.
//   Packets: StartJob (9) + the settings block, then per sheet StartSheet
//   (10), per page StartPage (11), image packets (5), EndPage (14),
//   EndSheet (13); EndJob (12) at the end. abortAfterPages sends AbortScanJob
//   (4) with status abortReason after that many pages instead.
//   Image packets: JPEG pages (Config::dataType 15) are the page's stream in
//   jpegBytesPerPacket pieces; raw pages rowsPerPacket lines a packet in the
//   layout of the data type: 0/11 R,G,B; 1 B,G,R,X; 10 planes B|R|G; 12
//   planes G|B|R each right to left; 14 B,G,R; 2 gray.
//
// Faults (each played once) at a 0-based image packet of the job; see
// Fault::Kind. Page content: scansim::PagePixel of the page number (the
// pages of a job counted from 1; back sides of inline duplex sheets count
// after their front).
// ---------------------------------------------------------------------------
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/io/uniquefd.h"

namespace scansim {

struct HeaderFault
{
    enum class Kind
    {
        ShortPacket,     // half of the packet, then close
        Stall,           // stop sending, keep the connection open
        Close,           // close instead of sending
        OversizedLength, // a header announcing `length` bytes, then stall
        ShortLength,     // a header announcing fewer bytes than its data header, then stall
        UnknownMessage,  // a packet with an unknown message and a payload before this one
        WrongRows,       // the data header names one row more than the bytes hold
    };
    Kind kind = Kind::Stall;
    int index = 0; // image packet of the job, from 0
    std::uint32_t length = 0xFFFFFF00u;
};

struct HeaderConfig
{
    int feederSheets = 1;
    int busyLocks = 0;                                  // lock attempts answered busy
    std::map<std::uint32_t, std::uint32_t> replyStatus; // message -> forced status
    int abortAfterPages = -1;
    std::uint32_t abortReason = 0;
    std::uint32_t dataType = 15; // 15 JPEG, else a raw layout (see above)
    // The job's data are of dataType whatever the settings block asks.
    bool forceDataType = false;
    // Bytes sent ahead of the reply to the next lock request: what an
    // earlier job left in the pipe.
    std::vector<std::uint8_t> staleBeforeLock;
    unsigned int rowsPerPacket = 64;
    unsigned int jpegBytesPerPacket = 16384;
    int jpegQuality = 90;
    // The JPEG stream has the other component count than the job (a gray
    // stream in a colour job and the other way round).
    bool wrongComponents = false;
    // That page's JPEG stream (pages of the job counted from 1; 0: none)
    // breaks half way through its image data: a decoder fails after it has
    // begun the page.
    int brokenJpegPage = 0;
    // The job ends (EndJob) right after StartJob, before any sheet.
    bool endBeforeFirstPage = false;
    // Stretch of the device's scannable area (1/100 inch).
    std::uint32_t scannableRight = 850, scannableBottom = 1169;
    unsigned int packetDelayMs = 0; // before each image packet
    unsigned int manualWaitMs = 0;  // between the manual-duplex wait packets 27 and 28
    std::vector<HeaderFault> faults;
};

// Content of the raw page the device scans for page `pageNumber` of a
// w x h window at 8 or 24 bits (R,G,B), as the host should see it.
std::vector<std::uint8_t> HeaderPage(int pageNumber, int width, int height, int bitsPerPixel);

class HeaderDevice
{
public:
    explicit HeaderDevice(HeaderConfig config = {});
    ~HeaderDevice();
    HeaderDevice(const HeaderDevice&) = delete;
    HeaderDevice& operator=(const HeaderDevice&) = delete;

    // Serves one connection until the host closes it, a fault closes it or
    // Stop() is called; closes fd before returning.
    void Serve(int fd);
    void Stop();

    // Every request message received, in order.
    std::vector<std::uint32_t> Messages() const;
    // The words of the settings block last set (message 7), host order.
    std::vector<std::uint32_t> SetSettings() const;
    int SetSettingsCount() const;
    // Pixels x lines of each page sent in the last job, in order.
    std::vector<std::pair<int, int>> PageSizes() const;
    // The JPEG stream (or the raw lines, in the wire layout) of each page
    // sent, in order of the page numbers.
    std::vector<std::vector<std::uint8_t>> PagesSent() const;
    int SheetsLeft() const;
    // Lays sheets into the feeder (0 empties it); the next job sees them.
    void SetFeederSheets(int sheets);

private:
    class Conn;
    bool Handle(Conn& c, std::uint32_t message, const std::vector<std::uint8_t>& block);
    bool RunJob(Conn& c);
    bool Reply(Conn& c, std::uint32_t message, std::uint32_t status, std::uint32_t param1,
               const std::vector<std::uint8_t>& block);
    bool TakeFault(int index, HeaderFault* out);

    mutable std::mutex m_mutex;
    HeaderConfig m_config;
    std::vector<std::uint32_t> m_messages;
    std::vector<std::uint32_t> m_settings; // 25 words
    int m_setCount = 0;
    int m_busyLeft = 0;
    std::vector<std::pair<int, int>> m_pageSizes;
    std::vector<std::vector<std::uint8_t>> m_pagesSent;
    std::atomic<bool> m_stop{false};
};

// A device listening on a loopback address (as scansim::Server: 127.0.0.x on
// 9200, else 127.0.0.1 on a free port). Connections are served one after
// the other.
class HeaderServer
{
public:
    explicit HeaderServer(HeaderConfig config = {});
    ~HeaderServer(); // stops and joins
    bool Start();
    void Stop();
    const std::string& Address() const { return m_address; }
    std::uint16_t Port() const { return m_port; }
    HeaderDevice& device() { return m_device; }

private:
    HeaderDevice m_device;
    vx::UniqueFd m_listen;
    std::string m_address;
    std::uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

// The JPEG stream with a second frame header inserted half way through its
// image data: libjpeg stops there with an error (not a warning).
std::vector<std::uint8_t> BreakJpegMidway(std::vector<std::uint8_t> jpeg);

// In-process: a connected socket pair whose device end is served on a thread.
class HeaderLink
{
public:
    explicit HeaderLink(HeaderDevice& device);
    ~HeaderLink(); // closes the host end, stops the device and joins
    // Takes the host's end (to hand to a stream); -1 when taken already.
    int TakeHostFd() { return m_hostFd.release(); }

private:
    HeaderDevice& m_device;
    vx::UniqueFd m_hostFd;
    std::thread m_thread;
};

} // namespace scansim
