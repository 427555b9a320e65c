// libFuzzer target: a whole scan job through the lld functions against a
// device whose every byte comes from the input: the replies to the engine's
// commands and the job's packet stream, with its JPEG or raw pages. The
// first byte chooses the engine (platform type 11: the A3 engine; 7: the
// SCAN_HEADER engine; 1: the M engine), the second the job (source, colour
// mode, raw or JPEG); the rest is what the device sends, read by the engine
// as it asks. When the input runs out the device is gone. The job must end
// (with pages or an error), every page the host gets must be as long as its
// record says at most, and nothing may leak or overrun.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "mac_Scanner/swlld/core/enginedeps.h"
#include "mac_Scanner/swlld/core/itstream.h"
#include "mac_Scanner/swlld/core/lldtypes.h"
#include "mac_Scanner/swlld/scanlld.h"
#include "platform/base/clock.h"

namespace {

void Check(bool ok)
{
    if (!ok)
        std::abort();
}

// The device: writes go nowhere, reads take the next input bytes.
class ScriptStream : public ITStream
{
public:
    ScriptStream(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    unsigned int Open(tagDevice*) override { return 0; }
    unsigned int Close() override { return 0; }
    unsigned int Read(void* buf, unsigned int len, unsigned int* count) override
    {
        const std::size_t n = std::min<std::size_t>(len, m_size - m_at);
        if (n > 0)
            std::memcpy(buf, m_data + m_at, n);
        m_at += n;
        *count = static_cast<unsigned int>(n);
        return n == len ? 0 : lld::ScanDrv_STATUS_UNCONNECT;
    }
    unsigned int Write(const void*, unsigned int len, unsigned int* count) override
    {
        *count = len;
        return 0;
    }
    unsigned int Read(void* buf, unsigned int len) override
    {
        unsigned int n = 0;
        const unsigned int rc = Read(buf, len, &n);
        return rc != 0 ? rc : (n == len ? 0 : lld::ERROR_DeviceIO);
    }
    unsigned int Write(const void*, unsigned int) override { return 0; }
    unsigned int SetMFPTimeOut(int) override { return 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

constexpr unsigned char kPlatforms[3] = {11, 7, 1};
constexpr std::uint8_t kSources[4] = {SCANSRC_FLATBED, SCANSRC_ADF, SCANSRC_ADF_DUPLEX,
                                      SCANSRC_ADF_MANUAL_DUPLEX};
constexpr std::uint8_t kModes[4] = {LLD_COLOR_BW, LLD_COLOR_GRAY, LLD_COLOR_RGB, LLD_COLOR_AUTO};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    SetLldLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    const unsigned char platform = kPlatforms[data[0] % 3];
    const std::uint8_t job = data[1];
    const std::uint8_t* script = data + 2;
    const std::size_t scriptSize = size - 2;

    // The engines' waits pass at once; the fake clock also ends their
    // time-outs as soon as they poll.
    vx::FakeClock clock;
    LldOpenRecord record;
    record.deps.clock = &clock;
    record.deps.makeStream = [script, scriptSize](const tagDevice&) {
        return static_cast<ITStream*>(new ScriptStream(script, scriptSize));
    };
    // A page of this size is far beyond what a job asks for here; a header
    // that announces more is refused before any buffer.
    record.deps.pageBufferLimit = std::size_t(64) << 20;
    tagDevice device{};
    std::snprintf(device.address, sizeof device.address, "127.0.0.1");
    std::snprintf(device.modelName, sizeof device.modelName, "fuzz");
    device.connType = LLD_CONN_NET;
    device.platformType = platform;
    IScanner* handle = nullptr;
    if (lld_open_device_with(&device, record, &handle) != 0 || handle == nullptr)
        return 0;

    // A small window keeps every decoded page small: 1 x 0.8 inch.
    tagScanParameter p{};
    p.scanSrc = kSources[job & 3];
    p.colorMode = kModes[(job >> 2) & 3];
    p.resX = p.resY = (job & 0x40) ? 150 : 75;
    p.Width = p.resX;
    p.Height = p.resX * 4 / 5;
    p.Threshold = 128;
    p.ImageScaleRate = 100;
    p.ScanDataType = (job & 0x10) ? 1 : 0;
    p.DocumentOrientation = (job >> 5) & 1 ? 2 : 0;
    if (lld_set_scan_param(handle, &p) == 0 && lld_start_scan(handle) == 0) {
        std::vector<unsigned char> buf(64 * 1024);
        TagPageInfo info{};
        bool inPage = false;
        std::uint64_t pageBytes = 0;
        // Not-ready answers are bounded: the device's bytes run out, and an
        // engine that keeps waiting after that is cancelled.
        for (int notReady = 0; notReady < 2000;) {
            unsigned int n = 0;
            char pageEnd = 0, jobEnd = 0;
            const unsigned char rc = lld_read_scan(handle, buf.data(), static_cast<int>(buf.size()),
                                                   &n, &pageEnd, &jobEnd);
            if (rc == lld::NOT_READY) {
                if (++notReady == 1000)
                    lld_cancel_scan(handle);
                continue;
            }
            if (rc == lld::ERROR_IMAGE_INFO) {
                Check(n == sizeof info);
                std::memcpy(&info, buf.data(), sizeof info);
                inPage = true;
                pageBytes = 0;
                continue;
            }
            if (rc == lld::ERROR_ManualDuplexWait || rc == lld::ERROR_ManualDuplexWaitEnd)
                continue;
            if (rc != 0)
                break;
            Check(n <= buf.size());
            if (inPage && info.datatype == 0) {
                pageBytes += n;
                // A decoded page never holds more than its record's rows.
                Check(pageBytes <= std::uint64_t(info.lineBytes) * info.h);
            }
            if (pageEnd)
                inPage = false;
            if (jobEnd)
                break;
        }
    }
    lld_close_device(handle);
    return 0;
}
