// CTScanner_A3: the host's scan parameters become the job settings, the
// device resolution, the scan window and the sizes of the pools and the page
// buffer. Sizes: pixels and lines; window values are pixels at the device's
// resolution; paper sizes from the image effect chain are 1/100 mm.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include "mac_Scanner/swlld/a3/a3jobplan.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"

namespace {

using a3settings::SetWindow;

} // namespace

// Makes sure the page buffer holds at least the given number of bytes. A buffer that is already
// large enough is kept, so it never shrinks here; otherwise it is replaced and its old contents
// are lost. On failure it returns false with a null buffer and a recorded size of 0.
bool CTScanner_A3::EnsurePageBuffer(std::size_t bytes)
{
    if (m_pImageBuffer && m_imageBufferSize >= bytes)
        return true;
    // The old buffer is freed before the new one is requested, so the two never take up memory
    // together. The size is cleared with it, so a failed allocation cannot leave a stale size
    // behind.
    m_pImageBuffer.reset();
    m_imageBufferSize = 0;
    // A request for 0 bytes still allocates one, so success always means a non-null pointer; the
    // recorded size stays 0. The nothrow form reports failure as null, which the next check relies
    // on.
    m_pImageBuffer.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (!m_pImageBuffer)
        return false;
    m_imageBufferSize = bytes;
    return true;
}

// Has PlanA3Job work out the whole job, then copies the plan into the engine's members and the two
// data pools. A null block or a plan with a non-zero result ends the call before any of that
// copying; the plan's code is also kept in m_nLastError.
unsigned int CTScanner_A3::SetScanParameter(tagScanParameter* p)
{
    if (p == nullptr)
        return lld::ERROR_ParameterInvalid;
    LldLog(
        m_log,
        "CTScanner_A3::SetScanParameter: scanSrc=%d colorMode=%d resX=%d resY=%d ScanDataType=%d\n",
        p->scanSrc, p->colorMode, p->resX, p->resY, p->ScanDataType);
    LldLog(m_log,
           "CTScanner_A3::SetScanParameter: startX=%u startY=%u Width=%u Height=%u PaperSize=%u\n",
           p->startX, p->startY, p->Width, p->Height, p->PaperSize);
    LldLog(m_log,
           "CTScanner_A3::SetScanParameter: AutoSize=%d MixedSize=%d ImageMerge=%d SideBySide=%d "
           "ImageScaleRate=%d\n",
           p->AutoSize, p->MixedSize, p->ImageMerge, p->SideBySide, p->ImageScaleRate);
    // The state is read once, so both comparisons see the same value. While a scan runs the call
    // returns 0 without applying the new parameters, and the running job keeps its sizes.
    const int st = m_state.load();
    if (st == A3_State_Start || st == 2) {
        LldLog(m_log, "CTScanner_A3:::SetScanParameter: In scanning go out\n");
        return 0;
    }
    A3Device device;
    device.platformType = m_platformType;
    device.idCardModel = m_bIDCardDevice;
    const A3JobPlan plan = PlanA3Job(*p, device, m_adjust, m_settings, m_imageEffect);
    // Notes are logged before the result is checked, so a rejected job still leaves its trace.
    // Going through "%s" keeps a percent sign in a note from being read as a format.
    for (const std::string& line : plan.notes)
        LldLog(m_log, "%s", line.c_str());
    if (plan.result != 0) {
        m_nLastError = plan.result;
        return plan.result;
    }
    *p = plan.block;
    // The plan carries two blocks: one has just been written back to the caller, the other is kept
    // here for GetScanParameter to return.
    m_param = plan.saved;
    m_bDevicePanelSize = plan.devicePanelSize;
    m_outWidth = plan.outWidth;
    m_outLenght = plan.outLength;
    // p now holds the planned block, so the colour mode and source are the planner's values, not
    // necessarily those the host passed in.
    m_colorMode = p->colorMode;
    m_nScanSrc = p->scanSrc;
    m_nRes = plan.res;
    m_inWidth = plan.inWidth;
    m_inLength = plan.inLength;
#if VX_SCANLIB_FULL
    m_nResMFP = plan.deviceRes;
    m_bImageScale = plan.imageScale;
    m_scaledWidth = plan.scaledWidth;
    m_scaledHeight = plan.scaledHeight;
    m_scaledLineBytes = plan.scaledLineBytes;
#endif
    m_settings = plan.settings;
    m_bManualDuplexJob = plan.manualDuplex;
    m_iLineBytesIn = plan.lineBytesIn;
    m_iLineBytesOut = plan.lineBytesOut;
    m_nBitsPerPixel = plan.bitsPerPixel;
    m_inPageBytes = plan.inPageBytes;

    m_DataPoolToTwain.SetDataSize(static_cast<unsigned long>(plan.toHostBytes));
    m_DataPoolToTwain.SetAutoSize(plan.toHostAutoSize ? 1 : 0);
    m_DataPoolToTwain.SetTwainFlag(true);
    m_DataPoolToTwain.SetVarnixFlag(true);
    m_DataPoolFormMFP.SetDataSize(static_cast<unsigned long>(plan.fromDeviceBytes));
    m_DataPoolFormMFP.SetAutoSize(1);
    m_DataPoolToTwain.SetScanSource(plan.poolSource);
    m_DataPoolFormMFP.SetScanSource(plan.poolSource);

    if (!m_pImageBuffer) {
        const std::uint64_t bytes = plan.pageBufferBytes;
        // The size is computed in 64 bits. The limit keeps the cast to size_t from cutting off
        // high bits where size_t is narrower, which would allocate a far smaller buffer than the
        // plan needs.
        if (bytes > std::numeric_limits<std::size_t>::max() / 2 ||
            !EnsurePageBuffer(static_cast<std::size_t>(bytes))) {
            LldLog(m_log, "CTScanner_A3::SetScanParameter:m_pImageBuffer(%llu) == NULL\n",
                   static_cast<unsigned long long>(bytes));
            LldLog(m_log, "CTScanner_A3::SetScanParameter: mERROR_NoEnoughMemory and Abort Scan\n");
            return lld::ERROR_NoEnoughMemory;
        }
    }

    // Reached only once a page buffer exists, so after a failed allocation the adjustments and
    // m_bParamSet keep their earlier values.
    m_adjust = plan.adjust;
    m_bParamSet = true;
    LldLog(
        m_log,
        "CTScanner_A3::SetScanParameter: bright=%d contrast=%d gamma=%d threshold=%d descreen=%d "
        "fade=%d invert=%d\n",
        m_adjust.bright.All, m_adjust.contrast.All, m_adjust.gamma, m_adjust.threshold,
        m_adjust.descreen, m_adjust.fade, m_adjust.invert);
    return 0;
}

// Copies out the block saved by the last successful plan. A null pointer is accepted: nothing is
// written and the result is still 0.
unsigned int CTScanner_A3::GetScanParameter(tagScanParameter* param)
{
    if (param != nullptr)
        *param = m_param;
    return 0;
}

// Sets up a job straight from window coordinates, without PlanA3Job. It leaves m_param, m_adjust,
// m_bParamSet and the page buffer alone, so the block returned by GetScanParameter still comes
// from the other overload.
unsigned int CTScanner_A3::SetScanParameter(int resX, int resY, int colorMode, unsigned int startX,
                                            unsigned int startY, unsigned int endX,
                                            unsigned int endY, int unused, int scanSrc)
{
    (void)unused;
    LldLog(m_log, "CTScanner_A3::SetScanParameter(%d, %d, %d, %u, %u, %u, %u, %d)\n", resX, resY,
           colorMode, startX, startY, endX, endY, scanSrc);
    // An end at or before its start gives a size of 0 instead of wrapping round to a huge unsigned
    // value.
    m_outWidth = endX > startX ? endX - startX : 0;
    m_outLenght = endY > startY ? endY - startY : 0;
    m_colorMode = colorMode;
    m_nScanSrc = scanSrc;
    m_nRes = resX;
    // The device width is rounded up to a multiple of 32 pixels and the length is at least 96
    // lines. An output width of 2550 gives 2560, while m_outWidth stays 2550 for the host.
    m_inWidth = (m_outWidth + 31u) & ~31u;
    m_inLength = std::max(m_outLenght, 96u);
    SCAN_JOB_SETTINGS_A3 s;
    s.DataType = 0;
    s.ManualDuplex = 0;
    // Sources 1 and 3 share device source 2; only the ManualDuplex flag tells them apart. An
    // unlisted value leaves Source as the structure's constructor set it.
    switch (scanSrc) {
    case 0:
        s.Source = 1;
        break;
    case 1:
        s.Source = 2;
        break;
    case 2:
        s.Source = 4;
        break;
    case 3:
        s.Source = 2;
        s.ManualDuplex = 1;
        break;
    case 4:
        s.Source = 0;
        break;
    case 5:
        s.Source = 7;
        break;
    case 6:
        s.Source = 8;
        break;
    default:
        break;
    }
    // Modes 0 and 2 are both read from the device at 8 bits per pixel. Mode 0 becomes 1 bit only
    // on the host side, in the sizes below.
    if (colorMode == 0 || colorMode == 2) {
        s.ScanType = 1;
        s.BitsPerPixel = 8;
    } else {
        s.ScanType = 2;
        s.BitsPerPixel = 24;
    }
    s.Resolution = static_cast<std::uint8_t>(MapDPI2Index(resX));
    // The window starts at the requested corner but spans the rounded device size. Signed 64-bit
    // sums keep start plus size from wrapping at 32 bits.
    long long left = startX, top = startY;
    long long right = left + m_inWidth, bottom = top + m_inLength;
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    SetWindow(s, left, top, right, bottom);
    m_settings = s;
    if (colorMode == 0 || colorMode == 2) {
        m_iLineBytesIn = m_inWidth;
        m_iLineBytesOut = m_outWidth;
        m_nBitsPerPixel = colorMode == 0 ? 1 : 8;
    } else {
        // Three bytes per pixel, rounded up to 4 bytes: 2560 pixels give 7680. The output line is
        // not padded, so 2550 pixels give 7650.
        m_iLineBytesIn = (m_inWidth * 3 + 3) & ~3u;
        m_iLineBytesOut = m_outWidth * 3;
        m_nBitsPerPixel = 24;
    }
    // In mode 0 the host pool is sized for packed lines of 8 pixels per byte, rounded up: 2550
    // pixels take 319 bytes. m_iLineBytesOut still counts one byte per pixel there, so it cannot
    // be used for this size.
    const std::uint64_t toHost = colorMode == 0
                                     ? std::uint64_t(m_outLenght) * ((m_outWidth + 7) / 8)
                                     : std::uint64_t(m_outLenght) * m_iLineBytesOut;
    m_DataPoolToTwain.SetDataSize(static_cast<unsigned long>(toHost));
    m_DataPoolFormMFP.SetDataSize(
        static_cast<unsigned long>(std::uint64_t(m_iLineBytesIn) * m_inLength));
    m_DataPoolToTwain.SetTwainFlag(true);
    m_DataPoolToTwain.SetVarnixFlag(true);
    m_DataPoolToTwain.SetScanSource(scanSrc != 0 ? 1 : 0);
    m_DataPoolFormMFP.SetScanSource(scanSrc != 0 ? 1 : 0);
    return 0;
}

// Reports the size of the image the host receives, not the device's m_inWidth and m_inLength.
// Either pointer may be null if the caller wants only one value.
unsigned int CTScanner_A3::GetScanParameter(unsigned int* pixelsPerLine, unsigned int* totalLines)
{
    if (pixelsPerLine != nullptr)
        *pixelsPerLine = m_outWidth;
    if (totalLines != nullptr)
        *totalLines = m_outLenght;
    LldLog(m_log, " *pPixelPerLine : %u;  *pTotalLines: %u \n", m_outWidth, m_outLenght);
    return 0;
}

// Fills the ability block as raw bytes at fixed offsets. Everything not written for the current
// platform type stays 0, and a type other than 11, 13, 14 or 15 gets the name alone.
unsigned int CTScanner_A3::GetDeviceAbility(tagScannerAbility* ability)
{
    LldLog(m_log, "CTScanner_A3::GetDeviceAbility\n");
    if (ability == nullptr)
        return lld::ERROR_NULL_Point;
    unsigned char* b = ability->bytes;
    std::memset(b + 10, 0, sizeof ability->bytes - 10);
    std::string name = m_modelName.empty() ? std::string("A3_DEVICE") : m_modelName;
    // A network device names itself in answer to an SLP query (UDP 427, one
    // second at most); the answer becomes the engine's model name. USB
    // devices keep the name they were opened with.
    if (!m_bUSB && !m_address.empty()) {
        tagDevice query{};
        std::snprintf(query.address, sizeof query.address, "%s", m_address.c_str());
        query.platformType = m_platformType;
        query.connType = LLD_CONN_NET;
        CNetworkStream net(m_network);
        if (net.GetDeviceName(&query)) {
            // strnlen bounds the read in case the answer fills the field without a terminator. If
            // the query fails, the name chosen above stands.
            m_modelName.assign(query.modelName, strnlen(query.modelName, sizeof query.modelName));
            name = m_modelName;
        }
    }
    // The name field runs from byte 0 up to the first value at byte 20.
    std::memset(b, 0, 10);
    // At most 9 characters are copied into the 10 cleared bytes, so the name always ends in a
    // zero.
    std::memcpy(b, name.data(), std::min<std::size_t>(name.size(), 9));
    // Values are stored low byte first whatever the host's byte order: 10500 (0x2904) becomes 04
    // 29.
    auto put16 = [b](int off, unsigned v) {
        b[off] = static_cast<unsigned char>(v);
        b[off + 1] = static_cast<unsigned char>(v >> 8);
    };
    auto put32 = [b](int off, unsigned v) {
        for (int i = 0; i < 4; ++i)
            b[off + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    const unsigned char type = m_platformType;
    if (type == 11 || type == 13) {
        b[20] = 7;
        b[21] = type;
        const unsigned char six[6] = {1, 1, 0, 0, 7, 3};
        std::memcpy(b + 22, six, 6);
        const unsigned v[8] = {600, 600, 152, 152, 152, 10500, 3300, 14800};
        for (int i = 0; i < 8; ++i)
            put16(36 + 2 * i, v[i]);
        put16(52, 3300);
        put32(72, 30000);
        put32(76, 43200);
        put32(80, 30000);
        put32(84, 43200);
        // Type 13 starts from the type 11 table and replaces only the values at 36 to 44; those
        // from 46 onwards are shared.
        if (type == 13) {
            const unsigned t[4] = {1200, 600, 412, 156};
            for (int i = 0; i < 4; ++i)
                put16(36 + 2 * i, t[i]);
            put16(44, 156);
        }
    } else if (type == 14 || type == 15) {
        // Type 14 keeps the 0 that the clearing above left in byte 20.
        b[20] = type == 15 ? 3 : b[20];
        b[21] = type;
        b[23] = 0;
        const unsigned t[4] = {1200, 600, type == 14 ? 405u : 413u, type == 14 ? 149u : 157u};
        for (int i = 0; i < 4; ++i)
            put16(36 + 2 * i, t[i]);
        if (type == 14) {
            const unsigned u[4] = {10500, 3300, 14800, 3300};
            for (int i = 0; i < 4; ++i)
                put16(46 + 2 * i, u[i]);
        } else {
            // The leading 0 fills offset 44, so the values from 46 to 52 end up the same as for
            // type 14.
            const unsigned u[4] = {0, 10500, 3300, 14800};
            for (int i = 0; i < 4; ++i)
                put16(44 + 2 * i, u[i]);
            put16(52, 3300);
        }
        put32(72, 21590);
        put32(76, 29700);
        put32(80, 21590);
        put32(84, 35560);
    }
    return 0;
}
