// The driver's pieces together, end to end against the simulated scanner: a
// minimal engine (the real protocol engines live elsewhere) opened through
// lld_open_device talks over CNetworkStream, its scan thread fills a page
// pool, and the host reads pages back with lld_read_scan.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "mac_Scanner/swlld/core/a3wire.h"
#include "mac_Scanner/swlld/core/datapoolfile.h"
#include "mac_Scanner/swlld/enginefactory.h"
#include "mac_Scanner/swlld/core/networkstream.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/paths/paths.h"
#include "tests/scansim/scansim.h"

namespace {

std::string g_port; // the simulator's port when it is not 9200

// Just enough of an engine: flatbed or feeder, 8-bit raw pages, no adjustment.
class MiniEngine : public IScanner
{
public:
    // Close has to run before the members go, because destroying a std::thread that is still
    // joinable terminates the process.
    ~MiniEngine() override { Close(); }
    unsigned int Open(tagDevice* d) override
    {
        CNetworkStream::Timings t;
        t.connectLimitMs = 200;
        t.connectPauseMs = 50;
        m_stream.SetTimings(t);
        // RunScan's loop depends on this too: a read that never timed out would keep the scan
        // thread, and the join in Close, waiting.
        m_stream.SetTimeOutMs(500); // a stalled device fails fast
        if (!g_port.empty())
            m_stream.SetPortOverride(g_port);
        return m_stream.Open(d);
    }
    unsigned int Close() override
    {
        // The scan thread uses m_stream up to its last command, so it is joined before the stream
        // is closed. Nothing here stops a job early; Close waits until Scan returns.
        if (m_thread.joinable())
            m_thread.join();
        return m_stream.Close();
    }
    unsigned int SetScanParameter(tagScanParameter* p) override
    {
        m_param = *p;
        // At 8 bits a pixel is one byte, so the pixel count is also the byte count: 40 x 30 gives
        // 1200.
        const std::uint32_t bytes = p->Width * p->Height;
        m_pool.SetDataSize(bytes);
        m_pool.SetScanSource(p->scanSrc == 0 ? 0 : 1);
        m_pool.SetPollIntervalMs(5);
        return 0;
    }
    unsigned int StartScan() override
    {
        // The job is opened on the pool before the thread exists, so nothing the thread does to
        // the pool can come ahead of it.
        m_pool.StartJob();
        // Only Close joins this thread, and assigning to a joinable std::thread terminates the
        // process, so an opened engine runs one job.
        m_thread = std::thread([this] { Scan(); });
        return 0;
    }
    unsigned int Scan() override
    {
        // Each step is sent only if the one before it succeeded. A job without errors therefore
        // sends 0, 8, 7, 2, then 5 from Packets, then 4 and 1, the order the feeder test checks.
        unsigned int ret = Command(0);
        if (ret == 0)
            ret = Command(8);
        if (ret == 0) {
            const auto b = scansim::JobSettings::Encode(0, 0, 0, static_cast<int>(m_param.Width),
                                                        static_cast<int>(m_param.Height), 8, 3,
                                                        m_param.scanSrc == 0 ? 1 : 2);
            ret = Command(7, std::vector<unsigned char>(b.begin(), b.end()));
        }
        if (ret == 0)
            ret = Command(2);
        if (ret == 0)
            ret = Packets();
        // Both closing commands go out after a failure as well. Their results are dropped so that
        // ret keeps the first error.
        Command(4);
        Command(1);
        // The error is stored before EndJob: a host that sees the end of the job in the pool must
        // already find the reason in m_lastError.
        if (ret != 0 && m_lastError == 0)
            m_lastError = ret;
        m_pool.EndJob();
        return ret;
    }
    unsigned int ReadScanData(unsigned char* buf, int len, unsigned int* count) override
    {
        *count = 0;
        // Five waits at most, so the call returns to the host even when nothing arrives; NOT_READY
        // then means ask again.
        for (int tries = 0; tries < 5; ++tries) {
            const int w = m_pool.WaitForDateLen(static_cast<unsigned int>(len));
            if (w == lld::ERROR_IMAGE_INFO) {
                TagPageInfo info{};
                m_pool.GetImageInfo(&info);
                // The record travels as plain bytes in the data buffer, and RunScan copies it out
                // the same way. The return code alone tells the host that these are not pixels.
                std::memcpy(buf, &info, sizeof info);
                *count = sizeof info;
                return lld::ERROR_IMAGE_INFO;
            }
            // ERROR_EndOfData still goes on to Get, so bytes left in the pool are handed over
            // first. It becomes an error only when Get yields none.
            if (w == 0 || w == lld::ERROR_EndOfData) {
                const int g = m_pool.Get(buf, static_cast<unsigned int>(len), count);
                if (g != lld::END_OF_PAGE) {
                    if (w == lld::ERROR_EndOfData && *count == 0) // the data ended short
                        return m_lastError != 0 ? m_lastError.load() : static_cast<unsigned int>(w);
                    return 0;
                }
                // A page end may also be the job's end, which a wait for one more byte shows. If
                // the job failed, only the page end is reported here, leaving the error to a later
                // call.
                return m_pool.WaitForDateLen(1) == lld::END_OF_JOB && m_lastError == 0
                           ? lld::END_OF_JOB
                           : lld::END_OF_PAGE;
            }
            // A recorded error takes the place of the pool's own code; otherwise a job broken off
            // by the device would look like a normal end.
            if (w == lld::END_OF_JOB || w == lld::ERROR_MisPick)
                return m_lastError != 0 ? m_lastError.load() : static_cast<unsigned int>(w);
        }
        return lld::NOT_READY;
    }

    // Everything else is not used here.
    unsigned int LockScanner() override { return 0; }
    unsigned int UnlockScanner() override { return 0; }
    unsigned int SetScanParameter(int, int, int, unsigned, unsigned, unsigned, unsigned, int,
                                  int) override
    {
        // 31 is the library's code for unsupported, so a test that starts to need one of these
        // calls fails instead of passing on a false success.
        return 31;
    }
    unsigned int GetScanParameter(unsigned*, unsigned*) override { return 31; }
    unsigned int GetScanParameter(tagScanParameter*) override { return 31; }
    unsigned int GetDeviceAbility(tagScannerAbility*) override { return 31; }
    unsigned int AbortScan() override { return 31; }
    unsigned int CancelScan() override { return 31; }
    unsigned int GetNextPushStatus() override { return 31; }
    unsigned int GetADFStatus() override { return 31; }
    unsigned int ResetTimeOut() override { return 31; }
    unsigned int LapControl(unsigned char) override { return 31; }
    unsigned int SetSerialNumber(unsigned char*, unsigned short) override { return 31; }
    unsigned int GetSerialNumber(unsigned char*, unsigned short) override { return 31; }
    unsigned int SetSleepMode(unsigned short, unsigned short, unsigned short) override
    {
        return 31;
    }
    unsigned int GetSleepMode(unsigned short*, unsigned short*, unsigned short*) override
    {
        return 31;
    }
    unsigned int SetLanguage(unsigned int) override { return 31; }
    unsigned int GetLanguage(unsigned int*) override { return 31; }
    unsigned int CheckVersion(unsigned int*) override { return 31; }
    unsigned int GetFWVersion(unsigned char*, unsigned short) override { return 31; }
    unsigned int SetPIDVID(unsigned short, unsigned short) override { return 31; }
    unsigned int GetPIDVID(unsigned short*, unsigned short*) override { return 31; }
    unsigned int SetOemName(unsigned char*, unsigned short) override { return 31; }
    unsigned int GetOemName(unsigned char*, unsigned short) override { return 31; }
    unsigned int GetDeviceInfo(unsigned int*, unsigned int*) override { return 31; }
    unsigned int SetTime(unsigned short, unsigned char, unsigned char, unsigned char, unsigned char,
                         unsigned char) override
    {
        return 31;
    }
    unsigned int GetTime(unsigned short*, unsigned char*, unsigned char*, unsigned char*,
                         unsigned char*, unsigned char*) override
    {
        return 31;
    }
    unsigned int SendData(void*, unsigned int) override { return 31; }
    unsigned int RecieveData(void*, unsigned int) override { return 31; }
    unsigned int SetScanCallBackFun(ScanCallBackFun, void*) override { return 31; }
    unsigned int ReadUsbInterrupt(tagPanelScanButtonInfo*) override { return 31; }
    unsigned int AbortUsbInterrupt() override { return 31; }
    unsigned int GetCurScanLineNum(unsigned int*, unsigned int*) override { return 31; }
    unsigned int GetCurTransferSize(int*, int*) override { return 31; }

private:
    // One exchange: a 12-byte header with the block behind it in a single write, then a 12-byte
    // reply whose message field holds the device status. Returns the stream's error, 0, or the
    // translated status.
    unsigned int Command(std::uint16_t message, const std::vector<unsigned char>& block = {})
    {
        std::vector<unsigned char> out(12);
        a3wire::EncodeHeader(
            {a3wire::kCookie, 0, message, static_cast<std::uint32_t>(block.size())}, out.data());
        out.insert(out.end(), block.begin(), block.end());
        if (unsigned int ret = m_stream.Write(out.data(), static_cast<unsigned int>(out.size())))
            return ret;
        unsigned char reply[12];
        if (unsigned int ret = m_stream.Read(reply, 12))
            return ret;
        const auto h = a3wire::DecodeHeader(reply);
        return h.message == 0 ? 0 : a3wire::DevStatusToLLDErr(h.message);
    }
    // Sends message 5 itself because the answer is a run of 32-byte packet headers with data, not
    // the 12-byte reply Command reads. One request covers all pages of the job.
    unsigned int Packets()
    {
        std::vector<unsigned char> out(12);
        a3wire::EncodeHeader({a3wire::kCookie, 0, 5, 0}, out.data());
        if (unsigned int ret = m_stream.Write(out.data(), 12))
            return ret;
        bool open = false;
        std::vector<unsigned char> data;
        for (;;) {
            unsigned char head[32];
            if (unsigned int ret = m_stream.Read(head, 32))
                return ret;
            const auto h = a3wire::DecodeDataHeader(head);
            // Status 18 ends the job and 19 means read the next header, with no data taken. 0, 16
            // and 17 go on to the data below, and any other status is a device error.
            if (h.status == 18)
                return 0;
            if (h.status == 19)
                continue;
            if (h.status != 0 && h.status != 16 && h.status != 17)
                return a3wire::DevStatusToLLDErr(h.status);
            std::uint32_t bytes = 0;
            // A page's worth at most: the pool is sized for it.
            if (unsigned int ret =
                    a3wire::CheckDataLength(h, m_param.Width * m_param.Height, &bytes))
                return ret;
            // The first data packet of a page resets the pool and then announces the page; status
            // 17 clears the flag, so the next data packet starts another one.
            if (!open) {
                m_pool.ResetPool();
                TagPageInfo info{};
                info.bpp = 8;
                info.colorKind = 2;
                info.w = h.PixelsPerRow;
                info.lineBytes = h.PixelsPerRow;
                // The height is the one asked for, while the width comes from the packet itself.
                info.h = m_param.Height;
                info.res = m_param.resX;
                info.isAutoSrcADF = m_param.scanSrc == 0 ? 1 : 2;
                m_pool.SetImageInfo(&info);
                open = true;
            }
            data.resize(bytes);
            // A packet may carry no bytes and still end the page, so the status is looked at below
            // in either case.
            if (bytes > 0) {
                if (unsigned int ret = m_stream.Read(data.data(), bytes))
                    return ret;
                unsigned int written = 0;
                m_pool.Put(data.data(), bytes, &written);
            }
            // The page is ended only after this packet's bytes are in the pool, since the closing
            // packet can carry rows too.
            if (h.status == 17) {
                m_pool.EndData();
                open = false;
            }
        }
    }

    CNetworkStream m_stream;
    // Shared by the two sides: the scan thread puts data in and the host's ReadScanData takes it
    // out.
    CDataPoolFile m_pool;
    tagScanParameter m_param{};
    std::thread m_thread;
    // Atomic because the scan thread writes it while the host thread may be reading it. 0 means no
    // error so far.
    std::atomic<unsigned int> m_lastError{0};
};

IScanner* MakeMini(unsigned char, const EngineDeps&) { return new MiniEngine(); }

// The mini engine serves the A3 platform types.
const EngineRegistry& MiniEngines()
{
    // Built on first use and kept for the whole process, so the pointer RunScan puts in the open
    // record stays valid.
    static const EngineRegistry r = [] {
        EngineRegistry m;
        m.Add(EngineKind::A3, &MakeMini);
        return m;
    }();
    return r;
}

struct Scan
{
    unsigned char result = 0;
    // Runs parallel to pages: infos[i] describes pages[i], as RunScan adds to both together.
    std::vector<TagPageInfo> infos;
    std::vector<std::vector<unsigned char>> pages;
};

// The scan manager's calling order for one job.
Scan RunScan(scansim::Server& server, unsigned char scanSrc, unsigned int w, unsigned int h)
{
    Scan out;
    tagDevice dev{};
    std::snprintf(dev.address, sizeof dev.address, "%s", server.Address().c_str());
    dev.connType = LLD_CONN_NET;
    // This type has to lead to EngineKind::A3, the one kind MiniEngines registers.
    dev.platformType = 11;
    IScanner* handle = nullptr;
    LldOpenRecord record;
    record.engines = &MiniEngines();
    out.result = lld_open_device_with(&dev, record, &handle);
    if (out.result != 0)
        return out;
    tagScanParameter p{};
    p.scanSrc = scanSrc;
    p.colorMode = LLD_COLOR_GRAY;
    p.resX = p.resY = 300;
    p.Width = w;
    p.Height = h;
    EXPECT_EQ(lld_set_scan_param(handle, &p), 0);
    EXPECT_EQ(lld_start_scan(handle), 0);
    // Smaller than the feeder test's 1200-byte page, so a page takes more than one read.
    std::vector<unsigned char> buf(1000);
    bool pageOpen = false;
    // The bound keeps a job that never reports its end from looping for ever.
    for (int guard = 0; guard < 100000; ++guard) {
        unsigned int count = 0;
        char pageEnd = 0, jobEnd = 0;
        const unsigned char r = lld_read_scan(handle, buf.data(), static_cast<int>(buf.size()),
                                              &count, &pageEnd, &jobEnd);
        if (r == lld::ERROR_IMAGE_INFO) {
            TagPageInfo info;
            std::memcpy(&info, buf.data(), sizeof info);
            out.infos.push_back(info);
            out.pages.emplace_back();
            pageOpen = true;
            continue;
        }
        if (r == lld::NOT_READY)
            continue;
        if (r != 0) {
            out.result = r;
            break;
        }
        // The bytes are added before the page end is acted on, because the last piece of a page
        // can come with pageEnd set.
        if (pageOpen)
            out.pages.back().insert(out.pages.back().end(), buf.begin(), buf.begin() + count);
        if (pageEnd)
            pageOpen = false;
        if (jobEnd)
            break;
    }
    lld_end_scan(handle);
    lld_close_device(handle);
    return out;
}

class LldSim : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/swlld_lldsim_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root = tmpl;
        vx::paths::SetRoot(root);
    }
    void TearDown() override
    {
        // Root and port are process-wide, so both are put back or the next test would inherit
        // them.
        vx::paths::SetRoot("");
        g_port.clear();
        const std::string cmd = "rm -rf '" + root + "'";
        (void)std::system(cmd.c_str());
    }
    void Start(scansim::Server& server)
    {
        ASSERT_TRUE(server.Start());
        if (server.Port() != 9200)
            g_port = std::to_string(server.Port());
    }
    std::string root;
};

} // namespace

TEST_F(LldSim, FeederPagesArriveThroughTheLldReadLoop)
{
    scansim::Config c;
    c.feederSheets = 3;
    // 30 rows in packets of 9 leave 3 for the last one, so a short packet is covered as well.
    c.rowsPerPacket = 9;
    scansim::Server server(c);
    Start(server);
    const Scan s = RunScan(server, SCANSRC_ADF, 40, 30);
    EXPECT_EQ(s.result, 0);
    ASSERT_EQ(s.pages.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.infos[static_cast<std::size_t>(i)].w, 40u);
        EXPECT_EQ(s.infos[static_cast<std::size_t>(i)].isAutoSrcADF, 2);
        EXPECT_EQ(s.pages[static_cast<std::size_t>(i)], scansim::MakePage(i + 1, 40, 30, 8));
    }
    EXPECT_EQ(server.device().Messages(), (std::vector<std::uint16_t>{0, 8, 7, 2, 5, 4, 1}));
}

TEST_F(LldSim, OversizedPacketLengthEndsTheJobWithTheDeviceError)
{
    scansim::Config c;
    // Rows of 16 bytes make 160 bytes a packet, against a limit of 16 x 40 = 640. The false length
    // is refused before the buffer is resized, and the error reaches the result through
    // m_lastError and ReadScanData.
    c.rowsPerPacket = 10;
    scansim::Fault f;
    f.kind = scansim::Fault::Kind::OversizedLength;
    f.index = 1;
    c.faults.push_back(f);
    scansim::Server server(c);
    Start(server);
    const Scan s = RunScan(server, SCANSRC_FLATBED, 16, 40);
    EXPECT_EQ(s.result, lld::ERROR_DeviceIO);
}
