// A3Session: the request/reply exchange of the A3 scanner protocol over one
// transport stream. Each primitive writes a 12-byte request header (plus its
// block), reads the reply and checks cookie, direction and status; the
// protocol lock with its relock pause lives here too. The engine that owns a
// session attaches its stream when it opens the device and detaches it before
// the stream goes; the job's error code and cancel flag stay the engine's and
// are shared by reference.
//
// Wire byte order: little-endian. Every primitive returns an lld code.
#pragma once

#include <atomic>
#include <cstdint>

#include "mac_Scanner/swlld/core/a3wire.h"
#include "mac_Scanner/swlld/core/itstream.h"
#include "platform/base/clock.h"
#include "platform/base/log.h"

// Message numbers of the A3 protocol (request header, offset 6).
enum SCAN_MESSAGE_TYPE_A3 : std::uint16_t
{
    e_A3_LockScanner = 0,
    e_A3_UnlockScanner = 1,
    e_A3_StartScanJob = 2,
    e_A3_CancelScanJob = 3,
    e_A3_EndScanJob = 4,
    e_A3_RequestImageData = 5,
    e_A3_GetScanJobSettings = 6,
    e_A3_SetScanJobSettings = 7,
    e_A3_ResetScanJobSettings = 8,
    e_A3_GetADFPaperStatus = 11,
    e_A3_ResetXmitBuffers = 12,
    e_A3_ResetTimeOut = 13,
    e_A3_LapControl = 14,
    e_A3_SetSerialNumber = 16,
    e_A3_GetSerialNumber = 17,
    e_A3_SetSleepMode = 18,
    e_A3_GetSleepMode = 19,
    e_A3_SetLanguage = 20,
    e_A3_GetLanguage = 21,
    e_A3_CheckVersion = 30,
    e_A3_GetFWVersion = 32,
    e_A3_SetPIDVID = 33,
    e_A3_GetPIDVID = 34,
    e_A3_SetOemName = 35,
    e_A3_GetOemName = 36,
    e_A3_GetDeviceInfo = 37,
    e_A3_GetTime = 39,
};

// The process-wide time of the last unlock by any A3 engine, in seconds (0 none).
std::uint32_t A3LastUnlockTick();
void SetA3LastUnlockTick(std::uint32_t seconds); // for tests

class A3Session
{
public:
    // lastError: the job's first error (kept unless one is already there);
    // cancel: ends the relock pause early. Both outlive the session.
    A3Session(vx::Clock& clock, vx::LogFn log, std::atomic<unsigned int>& lastError,
              const std::atomic<bool>& cancel);
    A3Session(const A3Session&) = delete;
    A3Session& operator=(const A3Session&) = delete;

    // The stream the primitives use; nullptr detaches (every primitive then
    // answers ScanDrv_STATUS_UNCONNECT).
    void Attach(ITStream* stream) { m_stream = stream; }

    // 0 not locked, 1 locked, 2 connection lost.
    int LockState() const { return m_lockState.load(); }

    // Raw transfers; refused with the job's error once it is 1 or 2.
    unsigned int Read(void* buf, unsigned int len);
    unsigned int Write(const void* buf, unsigned int len);
    // Sets the stream time-out; ERROR_DeviceIO when it is already `seconds`.
    unsigned int SetReadTimeout(int seconds);
    // Sets the stream time-out unless it is already `seconds` (then 0).
    unsigned int SetTimeoutOnce(int seconds);

    unsigned int CommandNoResponse(std::uint16_t message);
    unsigned int CommandResponse(std::uint16_t message);
    // Request without block; the reply's block (at most `len` bytes) goes to buf.
    unsigned int CommandResponseReadBuf(std::uint16_t message, void* buf, std::uint32_t len);
    // Request with a block of `len` bytes; reply header only.
    unsigned int CommandResponseWriteBuf(std::uint16_t message, const void* block,
                                         std::uint32_t len);
    // One 36-byte data packet header; a failed read becomes the job's error.
    unsigned int ReadDataHeader(a3wire::SCAN_DATA_HEADER_A3* header);
    unsigned int DevStatusToLLDErr(std::uint16_t status) const;

    // Locks the device, first waiting out 8 seconds since the last unlock.
    unsigned int cmdLockScanner();
    unsigned int cmdUnlockScanner();
    // The 16-byte form of the feeder query (4-byte source block): 2 paper, 4 empty.
    unsigned int cmdGetADFPaperStatus(std::uint32_t* status, std::uint32_t src);

    // Writes one request; a failed write is logged under `who` and kept as the
    // job's error unless an earlier one is.
    unsigned int SendRequest(const char* who, const void* data, unsigned int len);
    // Reads `len` reply bytes; a failed read is logged and kept like a failed write.
    unsigned int ReceiveReply(const char* who, void* data, unsigned int len);
    // Reads the 12-byte reply header to `message` and checks it.
    unsigned int ReadReply(const char* who, std::uint16_t message);
    // Cookie, direction and status of a reply header to `message`.
    unsigned int ReplyCheck(const char* who, std::uint16_t message,
                            const a3wire::SCAN_HEADER_A3& r);

private:
    void SetLastErrorIfNone(unsigned int code);
    // Seconds on the session's clock (the relock rule counts in seconds).
    std::uint32_t NowSeconds() const { return static_cast<std::uint32_t>(m_clock.NowMs() / 1000); }

    vx::Clock& m_clock;
    vx::LogFn m_log;
    std::atomic<unsigned int>& m_nLastError;
    const std::atomic<bool>& m_bCancel;
    ITStream* m_stream = nullptr;
    std::atomic<int> m_lockState{0};
    int m_timeOutSet = -1; // stream time-out last set, seconds
};
