// Test helper: a scripted low-level driver. Each lld_read_scan answer comes
// from a script of steps (result, bytes, page-end and job-end flags); the
// parameter block it receives is kept for the test to inspect.
#pragma once

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "mac_Scanner/scannermanager/lldriver.h"

namespace fakelld {

// One answer of ReadScan. A default step is a successful read that brings no bytes and ends
// nothing.
struct Step
{
    int rc = 0;
    std::vector<unsigned char> bytes;
    bool pageEnd = false;
    bool jobEnd = false;
};

// The 128-byte page record that precedes a page.
inline Step PageRecord(int bpp, int width, int height, bool jpeg = false, int autoSrc = 0,
                       int lineBytes = -1)
{
    // Zeroed first, because the whole struct is copied out as bytes and fields not set below must
    // read as 0.
    TagPageInfo info{};
    info.datatype = jpeg ? 1 : 0;
    info.bpp = std::uint8_t(bpp);
    info.colorKind = bpp == 24 ? 4 : 2;
    info.res = 300;
    // Unless the caller gives a line length, rows are packed: 100 pixels at 24 bits make 300
    // bytes. bpp / 8 is a whole-number division, so this holds for depths in full bytes.
    info.lineBytes = std::uint32_t(lineBytes >= 0 ? lineBytes : width * (bpp / 8));
    info.w = std::uint32_t(width);
    info.h = std::uint32_t(height);
    info.isAutoSrcADF = std::uint8_t(autoSrc);
    Step s;
    // The record arrives with this code, image data with 0; that is how a reader tells the two
    // apart.
    s.rc = lld::ERROR_IMAGE_INFO;
    s.bytes.resize(sizeof info);
    std::memcpy(s.bytes.data(), &info, sizeof info);
    return s;
}

inline Step Data(std::vector<unsigned char> bytes, bool pageEnd = false, bool jobEnd = false)
{
    Step s;
    s.bytes = std::move(bytes);
    s.pageEnd = pageEnd;
    s.jobEnd = jobEnd;
    return s;
}

// An answer that carries only a result code, for scripting a failure at a chosen point.
inline Step Code(int rc) { return Step{rc, {}, false, false}; }

// Appends a page split into `pieces` data steps; the last ends the page (and
// the job when last).
inline void AddPage(std::deque<Step>* script, const std::vector<unsigned char>& page, int bpp,
                    int width, int height, int pieces, bool lastPage, bool jpeg = false)
{
    script->push_back(PageRecord(bpp, width, height, jpeg));
    const std::size_t rowBytes = std::size_t(width * (bpp / 8));
    // Rounded up, so that no more than `pieces` steps result: 10 rows in 4 pieces give 3, 3, 3 and
    // 1. pieces must be at least 1, and a raw page needs a non-zero row size and height for the
    // loop to advance.
    std::size_t rowsPerPiece = (std::size_t(height) + pieces - 1) / pieces;
    std::size_t at = 0;
    // Raw pages are cut between rows, JPEG data at any byte.
    const std::size_t pieceBytes =
        jpeg ? (page.size() + pieces - 1) / pieces : rowsPerPiece * rowBytes;
    while (at < page.size()) {
        const std::size_t n = std::min(pieceBytes, page.size() - at);
        // Only the piece that reaches the end of the page carries the flags. An empty page adds no
        // piece, so its record is followed by no page end.
        const bool last = at + n == page.size();
        script->push_back(
            Data({page.begin() + long(at), page.begin() + long(at + n)}, last, last && lastPage));
        at += n;
    }
}

// Plays the script front to back and counts calls; the result fields set what each call returns.
// Nothing is locked, so a test fills the fields before a scan starts on another thread and reads
// them after it has ended.
class FakeLld : public LldDriver
{
public:
    std::deque<Step> script;
    std::deque<int> openResults; // one per open call; 0 once they run out
    int openCalls = 0;
    int adfResult = 0;
    unsigned char adfStatus = 0;
    int setResult = 0, startResult = 0, cancelResult = 0;
    int cancelCalls = 0, endCalls = 0, closeCalls = 0;
    tagScanParameter received{};
    bool paramsSet = false;
    std::deque<tagPanelScanButtonInfo> panel;

    unsigned char OpenDevice(tagDevice* device, IScanner** handle) override
    {
        ++openCalls;
        lastDevice = *device;
        int rc = 0;
        if (!openResults.empty()) {
            rc = openResults.front();
            openResults.pop_front();
        }
        // The handle is just this object's address, a non-null token that must not be used as a
        // real IScanner. It is left unwritten when the open fails.
        if (rc == 0)
            *handle = reinterpret_cast<IScanner*>(this);
        // Results are narrowed to 8 bits, so a scripted -1 reaches the caller as 255.
        return std::uint8_t(rc);
    }
    unsigned char CloseDevice(IScanner*) override { return ++closeCalls, 0; }
    unsigned char GetAdfStatus(IScanner*, unsigned char* status) override
    {
        // On a scripted failure the caller's status keeps its old value.
        if (adfResult == 0)
            *status = adfStatus;
        return std::uint8_t(adfResult);
    }
    unsigned char SetScanParam(IScanner*, tagScanParameter* param) override
    {
        // Kept even when setResult makes the call fail, so a test can inspect rejected parameters
        // too.
        received = *param;
        paramsSet = true;
        return std::uint8_t(setResult);
    }
    unsigned char GetScanParam(IScanner*, tagScanParameter* param) override
    {
        *param = received;
        return 0;
    }
    unsigned char StartScan(IScanner*) override { return std::uint8_t(startResult); }
    unsigned char ReadScan(IScanner*, unsigned char* buffer, int size, unsigned int* length,
                           char* pageEnd, char* jobEnd) override
    {
        *length = 0;
        *pageEnd = *jobEnd = 0;
        if (script.empty())
            return lld::ERROR_DeviceIO; // a script that ran out ends the job
        Step s = std::move(script.front());
        script.pop_front();
        // A step larger than the caller's buffer loses its tail, because the step is already off
        // the script: 1000 bytes read with a size of 600 drop 400. Steps should not exceed the
        // reader's buffer.
        const std::size_t n = std::min(s.bytes.size(), std::size_t(size));
        if (n > 0)
            std::memcpy(buffer, s.bytes.data(), n);
        *length = unsigned(n);
        *pageEnd = s.pageEnd;
        *jobEnd = s.jobEnd;
        return std::uint8_t(s.rc);
    }
    unsigned char EndScan(IScanner*) override { return ++endCalls, 0; }
    unsigned char CancelScan(IScanner*) override
    {
        // Cancelling leaves the script in place, so later reads still get the remaining steps.
        return ++cancelCalls, std::uint8_t(cancelResult);
    }
    unsigned char ReadUsbInterrupt(IScanner*, tagPanelScanButtonInfo* record) override
    {
        // An empty queue is reported as an error at once instead of waiting for a button.
        if (panel.empty())
            return lld::ERROR_DeviceIO;
        *record = panel.front();
        panel.pop_front();
        return 0;
    }
    unsigned char AbortUsbInterrupt(IScanner*) override { return 0; }

    tagDevice lastDevice{};
};

} // namespace fakelld
