// Test helper shared by the scan-header engine tests: a capped in-process
// stream to the simulator, the test's own JPEG decoder, page fitting for the
// expected pages and the fixture that opens, runs and reads a job through the
// lld functions.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mac_Scanner/swlld/a3engine_testutil.h"
#include "mac_Scanner/swlld/core/simstream.h"
#include "mac_Scanner/swlld/header/tscanner.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "tests/scansim/headersim.h"

extern "C"
{
#include <jpeglib.h>
}

namespace headertest {

using a3enginetest::FakeClock;
using a3enginetest::FilesIn;
using a3enginetest::Page;
using a3enginetest::Param;
using scansim::HeaderConfig;
using scansim::HeaderFault;

// The program's clock and private temporary folder (headerengine_test.cpp).
extern FakeClock g_clock;
extern std::string g_tmp;

// The in-process stream with every time-out capped, so a stalled device is
// noticed quickly.
class CappedStream : public scansim::SimStream
{
public:
    // The cap is applied before the engine's first call, so even an exchange made before any
    // SetMFPTimeOut is bounded by it.
    CappedStream(int fd, unsigned int capMs) : SimStream(fd), m_capMs(capMs)
    {
        SetTimeOutMs(capMs);
    }
    unsigned int SetMFPTimeOut(int seconds) override
    {
        // Seconds become milliseconds and the smaller value wins: with a cap of 10000, a request
        // for 30 s gives 10000 ms and one for 5 s stays 5000 ms.
        SetTimeOutMs(std::min<unsigned int>(static_cast<unsigned int>(seconds) * 1000u, m_capMs));
        return 0;
    }

private:
    unsigned int m_capMs;
};

// The test's own JPEG decoder for the pages the device sent.
struct JErr
{
    // Must stay the first member: JErrExit casts libjpeg's pointer to this manager back to the
    // JErr around it.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};
// libjpeg's error_exit must not return, and the default one ends the process. The jump goes back
// to the setjmp in DecodeJpeg, so a broken page fails one test and not the whole run.
inline void JErrExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JErr*>(c->err)->jump, 1); }

// Returns packed rows, top-down, or an empty vector when libjpeg reports a fatal error. A failure
// in the header leaves the three outputs untouched, so callers set them beforehand.
inline std::vector<unsigned char> DecodeJpeg(const std::vector<std::uint8_t>& in, int* w, int* h,
                                             int* comps)
{
    jpeg_decompress_struct c{};
    JErr e{};
    // The manager is attached before jpeg_create_decompress, which can already report errors
    // through it. jpeg_std_error fills in every handler, so the override has to follow it.
    c.err = jpeg_std_error(&e.mgr);
    e.mgr.error_exit = JErrExit;
    std::vector<unsigned char> out;
    // Set before the first libjpeg call that can fail. Since c starts zeroed, destroying it is
    // valid even if the create call did not finish.
    if (setjmp(e.jump) != 0) {
        jpeg_destroy_decompress(&c);
        return {};
    }
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, in.data(), static_cast<unsigned long>(in.size()));
    jpeg_read_header(&c, TRUE);
    jpeg_start_decompress(&c);
    *w = static_cast<int>(c.output_width);
    *h = static_cast<int>(c.output_height);
    *comps = c.output_components;
    out.resize(std::size_t(*w) * *h * *comps);
    // jpeg_read_scanlines advances output_scanline, which serves as both the row index and the
    // loop's end condition.
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = out.data() + std::size_t(c.output_scanline) * *w * *comps;
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return out;
}

// A decoded page cut or padded white to w x h.
inline std::vector<unsigned char> Fit(const std::vector<unsigned char>& src, int sw, int sh,
                                      int comps, int w, int h)
{
    // Rows are anchored top left: a page 100 pixels wide fitted to 120 keeps columns 100 to 119
    // white, and missing rows stay white at the bottom.
    std::vector<unsigned char> out(std::size_t(w) * h * comps, 0xFF);
    for (int y = 0; y < std::min(h, sh); ++y)
        std::memcpy(out.data() + std::size_t(y) * w * comps,
                    src.data() + std::size_t(y) * sw * comps, std::size_t(std::min(w, sw)) * comps);
    return out;
}

// Reversing the order of the pixels of a packed page turns it by 180 degrees: a 2 x 2 page 0 1 2 3
// becomes 3 2 1 0. Bytes inside a pixel keep their order, so R,G,B stays R,G,B.
inline std::vector<unsigned char> Turn180(const std::vector<unsigned char>& src, int comps)
{
    std::vector<unsigned char> out(src.size());
    const std::size_t px = src.size() / comps;
    for (std::size_t i = 0; i < px; ++i)
        std::memcpy(out.data() + (px - 1 - i) * comps, src.data() + i * comps, comps);
    return out;
}

// Run stops at the first non-zero code among open, set and start. If reading began, last == 0 with
// jobEnd false means that the deadline in Read passed.
struct ScanResult
{
    unsigned char open = 0, set = 0, start = 0, last = 0;
    std::vector<Page> pages;
    bool jobEnd = false;
};

// A test calls StartDevice first, then Run, or Open followed by its own lld calls and Read.
// Changes to the model, platform, cap or m_deps must come before Open, which is where they are
// used.
class HeaderEngine : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The engine is closed while the link and the device still exist, and the link goes before
        // the device it refers to. The folder is checked last, so only files that outlive the
        // engine count.
        if (m_handle != nullptr)
            lld_close_device(m_handle);
        m_handle = nullptr;
        m_link.reset();
        m_device.reset();
        EXPECT_TRUE(FilesIn(g_tmp).empty())
            << "left behind: " << (FilesIn(g_tmp).empty() ? "" : FilesIn(g_tmp)[0]);
    }
    void StartDevice(const HeaderConfig& cfg)
    {
        m_device = std::make_unique<scansim::HeaderDevice>(cfg);
        m_link = std::make_unique<scansim::HeaderLink>(*m_device);
    }
    unsigned char Open()
    {
        const unsigned char platformType = m_platform;
        tagDevice d{};
        std::snprintf(d.address, sizeof d.address, "127.0.0.1");
        std::snprintf(d.modelName, sizeof d.modelName, "%s", m_model.c_str());
        d.connType = LLD_CONN_NET;
        d.platformType = platformType;
        const int fd = m_link->TakeHostFd();
        const unsigned int cap = m_capMs;
        // The maker ignores the device record, so the address above is never dialled: the stream
        // runs on the link's descriptor. Both values are captured by copy and do not depend on
        // this call's frame.
        StreamMaker make = [fd, cap](const tagDevice&) {
            return static_cast<ITStream*>(new CappedStream(fd, cap));
        };
        return a3enginetest::OpenDevice(&d, &m_handle, &g_clock, make, m_deps);
    }
    CTScanner* Engine() { return dynamic_cast<CTScanner*>(m_handle); }

    ScanResult Run(tagScanParameter p, const std::function<void(int)>& onPage = {})
    {
        ScanResult r;
        r.open = Open();
        if (r.open != 0)
            return r;
        r.set = lld_set_scan_param(m_handle, &p);
        if (r.set != 0)
            return r;
        r.start = lld_start_scan(m_handle);
        if (r.start != 0)
            return r;
        Read(&r, onPage);
        return r;
    }
    void Read(ScanResult* r, const std::function<void(int)>& onPage = {})
    {
        // The buffer also receives the page record, so it must hold at least a TagPageInfo;
        // ReadScanData refuses a smaller one.
        std::vector<unsigned char> buf(256 * 1024);
        // Real time, not g_clock, so a job that never ends still fails the test. It is checked
        // between reads and cannot interrupt one that blocks.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            unsigned int n = 0;
            char pageEnd = 0, jobEnd = 0;
            const unsigned char rc = lld_read_scan(
                m_handle, buf.data(), static_cast<int>(buf.size()), &n, &pageEnd, &jobEnd);
            if (rc == lld::NOT_READY)
                continue;
            // The record precedes its page's pixels, so the data that follows belongs to the page
            // added here. onPage gets the count from 1 and runs before any of those pixels are
            // read.
            if (rc == lld::ERROR_IMAGE_INFO) {
                Page pg;
                std::memcpy(&pg.info, buf.data(), sizeof pg.info);
                r->pages.push_back(pg);
                if (onPage)
                    onPage(static_cast<int>(r->pages.size()));
                continue;
            }
            if (rc != 0) {
                r->last = rc;
                break;
            }
            // Appended before jobEnd is looked at, because the read that finishes the job can also
            // carry the last bytes.
            if (!r->pages.empty())
                r->pages.back().data.insert(r->pages.back().data.end(), buf.begin(),
                                            buf.begin() + n);
            if (jobEnd) {
                r->jobEnd = true;
                break;
            }
        }
    }
    // The page the host should get for the device's page `index`: decoded,
    // cut or padded to w x h, turned when asked.
    std::vector<unsigned char> Expected(std::size_t index, int w, int h, bool turn = false)
    {
        // EXPECT_LT records the failure but does not leave the function, so the test below it is
        // what prevents indexing past the end.
        const auto sent = m_device->PagesSent();
        EXPECT_LT(index, sent.size());
        if (index >= sent.size())
            return {};
        int sw = 0, sh = 0, comps = 0;
        std::vector<unsigned char> dec = DecodeJpeg(sent[index], &sw, &sh, &comps);
        // Turned before fitting, in the same order as CTScanner::FitData. The other way round, the
        // white padding would end up at the top and left.
        if (turn)
            dec = Turn180(dec, comps);
        return Fit(dec, sw, sh, comps, w, h);
    }
    std::size_t Count(std::uint32_t message)
    {
        const auto m = m_device->Messages();
        return static_cast<std::size_t>(std::count(m.begin(), m.end(), message));
    }

    std::unique_ptr<scansim::HeaderDevice> m_device;
    std::unique_ptr<scansim::HeaderLink> m_link;
    // Filled by Open and closed by TearDown; a test that closes the handle itself must set this to
    // null, or it is closed twice.
    IScanner* m_handle = nullptr;
    EngineDeps m_deps;
    unsigned int m_capMs = 10000;
    unsigned char m_platform = 7;
    std::string m_model = "Header scanner";
};

} // namespace headertest
