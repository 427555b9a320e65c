// CTScanner_A3: the host's scan parameters become the job settings, the
// device resolution, the scan window and the sizes of the pools and the page
// buffer. Sizes: pixels and lines; window values are pixels at the device's
// resolution; paper sizes from the image effect chain are 1/100 mm.
#include "mac_Scanner/swlld/a3/tscanner_a3.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/core/networkstream.h"

namespace {

using a3settings::DeviceResolution;
using a3settings::IsSupportedDpi;
using a3settings::RoundUp4;
using a3settings::SetWindow;

} // namespace

bool CTScanner_A3::EnsurePageBuffer(std::size_t bytes)
{
    if (m_pImageBuffer && m_imageBufferSize >= bytes)
        return true;
    m_pImageBuffer.reset();
    m_imageBufferSize = 0;
    m_pImageBuffer.reset(new (std::nothrow) unsigned char[bytes == 0 ? 1 : bytes]);
    if (!m_pImageBuffer)
        return false;
    m_imageBufferSize = bytes;
    return true;
}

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
    const int st = m_state.load();
    if (st == A3_State_Start || st == 2) {
        LldLog(m_log, "CTScanner_A3:::SetScanParameter: In scanning go out\n");
        return 0;
    }
    const int R = p->resX;
    if (!IsSupportedDpi(R)) {
        LldLog(m_log, "CTScanner_A3:::SetScanParameter: Unsupport resolution(%d dpi)\n", R);
        m_nLastError = lld::ERROR_ParameterInvalid;
        return lld::ERROR_ParameterInvalid;
    }
    const unsigned char type = m_platformType;
    const int src = p->scanSrc;

    // 3. Corrections of the host's block.
    p->EdgeEraseLeft = std::min<std::uint16_t>(p->EdgeEraseLeft, 5000);
    p->EdgeEraseTop = std::min<std::uint16_t>(p->EdgeEraseTop, 5000);
    p->EdgeEraseRight = std::min<std::uint16_t>(p->EdgeEraseRight, 5000);
    p->EdgeEraseBottom = std::min<std::uint16_t>(p->EdgeEraseBottom, 5000);
    if (p->SideBySide)
        p->EdgeEraseLeft = p->EdgeEraseTop = p->EdgeEraseRight = p->EdgeEraseBottom = 100;
    if (p->colorMode == LLD_COLOR_RGB || (p->colorMode == LLD_COLOR_GRAY && p->Threshold == 0)) {
        if (p->Denoise)
            LldLog(m_log, "CTScanner_A3::SetScanParameter: not support Denoise without BW\n");
        p->Denoise = 0;
    }
    if (p->AutoSize == 2 && src != SCANSRC_FLATBED) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter: not support IDscan without FB\n");
        p->AutoSize = 0;
    } else if (p->AutoSize != 0) {
        p->Width = RoundUp4(p->Width);
        if (p->AutoSize == 2)
            p->AutoDeskew = 0;
    }
    // 4. Mixed sizes need the feeder.
    if (p->MixedSize && (src == SCANSRC_FLATBED || src == SCANSRC_AUTO)) {
        if (type == 13) {
            LldLog(m_log,
                   "CTScanner_A3::SetScanParameter: Dorsen support MixedSize sane with FB/Auto\n");
        } else if (type == 11 || type == 15) {
            LldLog(m_log,
                   "CTScanner_A3::SetScanParameter: not support MixedSize sane with FB/Auto\n");
            p->MixedSize = 0;
        }
    }
    // 5. Default size: 11.7 x 17 inches.
    m_bDevicePanelSize = false;
    if (type == 13 && p->PanelScanFlag && p->Width == 0 && p->Height == 0) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter:PanelScan With CustomSize on QD2710\n");
        m_bDevicePanelSize = true;
    } else if (!p->MixedSize) {
        if (p->Width == 0) {
            LldLog(m_log, "CTScanner_A3::SetScanParameter:Width is 0 and reset to 11.7inch\n");
            p->Width = static_cast<std::uint32_t>(R * 117 / 10);
        }
        if (p->Height == 0) {
            LldLog(m_log, "CTScanner_A3::SetScanParameter:Height is 0 and reset to 17inch\n");
            p->Height = static_cast<std::uint32_t>(R * 17);
        }
    }
    // 6. The engine's copy.
    m_param = *p;

    // 7. Output size.
    const unsigned int defaultW = static_cast<unsigned int>(R * 117 / 10);
    const unsigned int defaultH = static_cast<unsigned int>(R * 17);
    m_outWidth = p->Width;
    m_outLenght = p->Height;
    if (p->MixedSize || m_bDevicePanelSize) {
        m_outWidth = defaultW;
        m_outLenght = defaultH;
        if (type != 13)
            m_param.MixedSize = 1;
    }
    LldLog(m_log, "Image m_outWidth(%u), m_outLenght(%u)\n", m_outWidth, m_outLenght);

    // 8. Input size.
    m_colorMode = p->colorMode;
    m_nScanSrc = src;
    m_nRes = R;
    m_inWidth = p->Width;
    m_inLength = p->Height;
    if (p->colorMode == LLD_COLOR_BW && src != SCANSRC_FLATBED && p->PaperSize != 0) {
        int w = 0, h = 0;
        if (m_imageEffect.GetPaperSize2(static_cast<int>(p->PaperSize), w, h) == 0) {
            m_inWidth = static_cast<unsigned int>(static_cast<long long>(w) * R / 2540);
            m_inLength = static_cast<unsigned int>(static_cast<long long>(h) * R / 2540);
        }
    }
    if (p->MixedSize || m_bDevicePanelSize) {
        m_inWidth = defaultW;
        m_inLength = defaultH;
    }

    // 9. Limits of the input size.
    const bool feederOnly = src >= 1 && src <= 3;
    if (type == 14 || type == 15) {
        m_inWidth = std::min<unsigned int>(m_inWidth, R * 850 / 100);
        if (!feederOnly)
            m_inLength = std::min<unsigned int>(m_inLength, R * 1169 / 100);
    } else {
        m_inWidth = std::min<unsigned int>(m_inWidth, R * 1170 / 100);
        if (!feederOnly)
            m_inLength = std::min<unsigned int>(m_inLength, R * 17);
    }
    const unsigned int minW = src != SCANSRC_FLATBED ? R * 413 / 100 : R * 40 / 100;
    const unsigned int minL = src != SCANSRC_FLATBED ? R * 582 / 100 : R * 40 / 100;
    if (m_inWidth < minW) {
        LldLog(m_log, "Image m_inWidth(%u) is too small, and check to %u\n", m_inWidth, minW);
        m_inWidth = minW;
    }
    if (m_inLength < minL) {
        LldLog(m_log, "Image m_inLength(%u) is too small, and check to %u\n", m_inLength, minL);
        m_inLength = minL;
    }
    if (type == 14) {
        m_inWidth = (m_inWidth + 31u) & ~31u;
        if (m_inWidth > static_cast<unsigned int>(R * 850 / 100))
            m_inWidth = (R * 850 / 100) & ~31u;
    }
    m_inWidth = RoundUp4(m_inWidth);
    m_inLength = std::max(m_inLength, 96u);
    LldLog(m_log, "Image width(%u), lenght(%u)\n", m_inWidth, m_inLength);

    // 10. Device resolution.
    // The second build always asks the device for the resolution requested.
    m_nResMFP = vx::kScanLibFull ? DeviceResolution(type, R, src) : R;
    m_bImageScale = m_nResMFP != R;
    const int M = m_nResMFP;
    if (m_bImageScale) {
        m_inWidth = RoundUp4(static_cast<unsigned int>(static_cast<long long>(M) * p->Width / R));
        m_inLength = static_cast<unsigned int>(static_cast<long long>(M) * m_inLength / R);
        m_scaledWidth = m_inWidth;
        m_scaledHeight = m_inLength;
    }
    LldLog(m_log,
           "CTScanner_A3::SetScanParameter: m_bImageScale=%d, m_nResMFP=%d, m_inWidth=%u, "
           "m_inLength=%u",
           m_bImageScale ? 1 : 0, m_nResMFP, m_inWidth, m_inLength);

    // 11. Settings.
    SCAN_JOB_SETTINGS_A3 s;
    if (type == 13) {
        if (p->ColorCorrection == 3)
            s.DocumentType = 1;
        else if (p->ColorCorrection == 2)
            s.DocumentType = 3;
        else if (p->ColorCorrection == 1)
            s.DocumentType = 2;
        if (s.DocumentType != 0)
            LldLog(m_log, "CTScanner_A3::SetScanParameter: set do ColorCorrection setting to FW\n");
    }
    s.CardScanMode = (m_bIDCardDevice && p->AutoSize == 2) ? 1 : 0;
    s.MixedSize = m_param.MixedSize;
    s.ImageMerge = p->ImageMerge;
    if (p->ScanDataType == 1) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter: pScanParam->ScanDataType=%d (scan rawdata)",
               p->ScanDataType);
        s.DataType = 0;
        s.CompressMode = 0;
    } else {
        s.DataType = 14;
        s.CompressMode = 1;
    }
    if (p->ScanDataType > 2) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter:check ScanDataType to 0\n");
        p->ScanDataType = 0; // the engine's copy keeps the value: JPEG pages go out undecoded
    }
    if (p->SideBySide || (p->EdgeEraseLeft == 0 && p->EdgeEraseTop == 0 && p->EdgeEraseRight == 0 &&
                          p->EdgeEraseBottom == 0)) {
        LldLog(m_log, "CTScanner_A3::SetScanParameter: SideBySide scan\n");
        s.SideBySide = 1;
    }

    // 12. Source.
    m_bManualDuplexJob = false;
    switch (src) {
    case SCANSRC_FLATBED:
        s.Source = 1;
        if (type != 13 && m_param.MixedSize) {
            LldLog(m_log, "CTScanner_A3::SetScanParameter: FB don't support MixedSize\n");
            m_param.MixedSize = 0;
            s.MixedSize = 0;
        }
        break;
    case SCANSRC_ADF:
        s.Source = 2;
        break;
    case SCANSRC_ADF_DUPLEX:
        s.Source = type == 11 ? 6 : 4;
        break;
    case SCANSRC_ADF_MANUAL_DUPLEX:
        s.Source = 3;
        s.ManualDuplex = 1;
        m_bManualDuplexJob = true;
        LldLog(m_log, "CTScanner_A3::SetScanParameter:m_settings.ManualDuplex=%d\n",
               s.ManualDuplex);
        break;
    case SCANSRC_AUTO:
        s.Source = 0;
        if (m_param.MixedSize)
            LldLog(m_log, "CTScanner_A3::SetScanParameter: SCANSRC_AUTO don't support MixedSize\n");
        m_param.MixedSize = 0;
        s.MixedSize = 0;
        break;
    case 5:
        s.Source = 7;
        break;
    case 6:
        s.Source = 8;
        break;
    default:
        s.Source = m_settings.Source;
        break;
    }

    // 13. Colour.
    if (p->colorMode == LLD_COLOR_GRAY) {
        s.ScanType = 1;
        s.BitsPerPixel = 8;
    } else if (p->colorMode == LLD_COLOR_BW) {
        if (p->AutoSize == 2) {
            s.ScanType = 2;
            s.BitsPerPixel = 24;
        } else {
            s.ScanType = type == 13 ? 0 : 1;
            s.BitsPerPixel = 8;
        }
    } else {
        s.ScanType = 2;
        s.BitsPerPixel = 24;
    }
    s.Resolution = static_cast<std::uint8_t>(MapDPI2Index(m_bImageScale ? M : R));

    // 14. Window in pixels at the device's resolution.
    long long left = p->startX, top = p->startY;
    if (m_bImageScale) {
        left = left * M / R;
        top = top * M / R;
    }
    long long right = left + m_inWidth, bottom = top + m_inLength;
    left = std::max(0LL, left);
    top = std::max(0LL, top);
    right = std::max(0LL, right);
    bottom = std::max(0LL, bottom);
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    long long limitX, limitY;
    bool limitHeight = true;
    if (type == 14 || type == 15) {
        if (feederOnly) {
            limitX = M * 850LL / 100;
            limitY = M * 15LL;
        } else {
            limitX = M * 853LL / 100;
            limitY = M * 1169LL / 100;
        }
    } else {
        limitX = M * 1170LL / 100;
        limitY = M * 17LL;
        limitHeight = !feederOnly;
    }
    left = std::min(left, limitX);
    right = std::min(right, limitX);
    if (limitHeight) {
        top = std::min(top, limitY);
        bottom = std::min(bottom, limitY);
    }
    long long growX = limitX, growY = limitY;
    if (type == 14 || type == 15) {
        if (src == SCANSRC_FLATBED || src == SCANSRC_AUTO) {
            growX = M * 853LL / 100;
            growY = M * 1169LL / 100;
        } else {
            growX = M * 850LL / 100;
            growY = M * 15LL;
        }
    } else if (!limitHeight) {
        growY = std::numeric_limits<std::int16_t>::max();
    }
    const long long minEdge = M / 10;
    if (right - left < minEdge) {
        if (left + minEdge <= growX)
            right = left + minEdge;
        else
            left = right - minEdge;
    }
    if (bottom - top < minEdge) {
        if (top + minEdge <= growY)
            bottom = top + minEdge;
        else
            top = bottom - minEdge;
    }
    SetWindow(s, left, top, right, bottom);
    LldLog(m_log,
           "CTScanner_A3::SetScanParameter: ScanWindow top  (%d), left(%d), right  (%d), "
           "bottom(%d)\n",
           s.top, s.left, s.right, s.bottom);

    // 15. Paper code.
    int media = static_cast<int>(p->PaperSize);
    if (media == 0)
        media = m_imageEffect.GetPaperSize(static_cast<int>(m_inWidth),
                                           static_cast<int>(m_inLength), m_bImageScale ? M : R);
    if (top > 0 || left > 0 || (type == 11 && media >= 32 && media <= 35) || media == 0)
        media = 18;
    else if (media == 18)
        media = 0;
    s.MediaType = static_cast<std::uint8_t>(media);
    LldLog(m_log, "CTScanner_A3::SetScanParameter: m_settings.MediaType=%d,PaperSize=%u\n",
           s.MediaType, p->PaperSize);
    m_settings = s;

    // 16. Line lengths. A black-and-white ID-card scan is scanned in colour
    // (step 13): its input lines are 3 bytes a pixel, and the from-device
    // pool and page buffer sized from them must hold them all.
    if (p->colorMode == LLD_COLOR_BW) {
        m_iLineBytesIn = p->AutoSize == 2 ? ((m_inWidth * 3 + 3) & ~3u) : m_inWidth;
        m_iLineBytesOut = m_outWidth;
        m_nBitsPerPixel = 1;
    } else if (p->colorMode == LLD_COLOR_GRAY) {
        m_iLineBytesIn = m_inWidth;
        m_iLineBytesOut = m_outWidth;
        m_nBitsPerPixel = 8;
    } else {
        m_iLineBytesIn = (m_inWidth * 3 + 3) & ~3u;
        m_iLineBytesOut = m_outWidth * 3;
        m_nBitsPerPixel = 24;
    }
    m_param.bitDepth = static_cast<std::uint8_t>(m_nBitsPerPixel);
    m_scaledLineBytes = m_bImageScale ? m_scaledWidth * (m_nBitsPerPixel == 24 ? 3 : 1) : 0;
    m_inPageBytes = std::uint64_t(m_iLineBytesIn) * m_inLength;

    // 17. Pools.
    const unsigned int rate = p->ImageScaleRate;
    std::uint64_t toHost;
    bool toHostAuto = false;
    if (p->colorMode == LLD_COLOR_BW) {
        toHostAuto = true;
        toHost = std::uint64_t(m_outLenght + 32) * ((m_iLineBytesOut + 96) / 8);
    } else {
        toHost = std::uint64_t(m_iLineBytesOut) * m_outLenght;
    }
    if (rate > 100)
        toHost = toHost * rate * rate / 10000;
    if (rate != 100)
        toHostAuto = true;
    if (p->MixedSize || p->AutoSize || p->colorMode == LLD_COLOR_AUTO ||
        (type == 13 && (p->PanelScanFlag || m_bDevicePanelSize)))
        toHostAuto = true;
    if (type == 13 && (p->PanelScanFlag || m_bDevicePanelSize))
        toHost = std::uint64_t(m_outLenght + 32) * (m_iLineBytesOut + 96);
    m_DataPoolToTwain.SetDataSize(static_cast<unsigned long>(toHost));
    m_DataPoolToTwain.SetAutoSize(toHostAuto ? 1 : 0);
    m_DataPoolToTwain.SetTwainFlag(true);
    m_DataPoolToTwain.SetVarnixFlag(true);
    // The from-device pool holds a page's chunks: each packet adds a 36-byte
    // record in front of its bytes, and a page may close with a 36-byte end
    // marker. Sized by the image bytes alone, a raw feeder page's last chunk
    // would find the pool "full" and be dropped; room for one record per line
    // (a packet carries at least one line) keeps every chunk.
    const std::uint64_t fromDevice =
        m_inPageBytes + std::uint64_t(m_inLength + 2) * sizeof(A3ChunkRecord);
    m_DataPoolFormMFP.SetDataSize(static_cast<unsigned long>(fromDevice));
    m_DataPoolFormMFP.SetAutoSize(1);
    const char poolSrc = src != SCANSRC_FLATBED ? 1 : (p->ImageMerge ? 1 : 0);
    m_DataPoolToTwain.SetScanSource(poolSrc);
    m_DataPoolFormMFP.SetScanSource(poolSrc);

    // 18. Page buffer.
    if (!m_pImageBuffer) {
        std::uint64_t bytes = std::uint64_t(m_inLength + 32) * (m_iLineBytesIn + 164);
        if (m_bImageScale) {
            bytes = std::max<std::uint64_t>(bytes, std::uint64_t(m_outLenght + 4) *
                                                       (m_iLineBytesOut + 164));
            if (R == 1200)
                bytes = std::uint64_t(M * 117 / 10 * (m_nBitsPerPixel == 24 ? 3 : 1) + 36 + 128) *
                        (std::uint64_t(M) * 17 + 4);
        }
        if (bytes > std::numeric_limits<std::size_t>::max() / 2 ||
            !EnsurePageBuffer(static_cast<std::size_t>(bytes))) {
            LldLog(m_log, "CTScanner_A3::SetScanParameter:m_pImageBuffer(%llu) == NULL\n",
                   static_cast<unsigned long long>(bytes));
            LldLog(m_log, "CTScanner_A3::SetScanParameter: mERROR_NoEnoughMemory and Abort Scan\n");
            return lld::ERROR_NoEnoughMemory;
        }
    }

    // 19. Tone settings.
    m_adjust.bright.All = p->Brightness[0];
    m_adjust.bright.R = p->Brightness[1];
    m_adjust.bright.G = p->Brightness[2];
    m_adjust.bright.B = p->Brightness[3];
    m_adjust.contrast.All = p->Contrast[0];
    m_adjust.contrast.R = p->Contrast[1];
    m_adjust.contrast.G = p->Contrast[2];
    m_adjust.contrast.B = p->Contrast[3];
    m_adjust.curve.All = p->ColorCurse[0];
    m_adjust.curve.R = p->ColorCurse[1];
    m_adjust.curve.G = p->ColorCurse[2];
    m_adjust.curve.B = p->ColorCurse[3];
    m_adjust.descreen = p->Descreen;
    m_adjust.fade = p->Fade;
    m_adjust.invert = p->ImageOpposite;
    m_adjust.gamma = p->Gamma == 0 ? 10 : p->Gamma;
    if (p->colorMode == LLD_COLOR_BW)
        m_adjust.threshold = p->Halftone ? -1 : p->Threshold;
    m_bParamSet = true;
    LldLog(
        m_log,
        "CTScanner_A3::SetScanParameter: bright=%d contrast=%d gamma=%d threshold=%d descreen=%d "
        "fade=%d invert=%d\n",
        m_adjust.bright.All, m_adjust.contrast.All, m_adjust.gamma, m_adjust.threshold,
        m_adjust.descreen, m_adjust.fade, m_adjust.invert);
    return 0;
}

unsigned int CTScanner_A3::GetScanParameter(tagScanParameter* param)
{
    if (param != nullptr)
        *param = m_param;
    return 0;
}

unsigned int CTScanner_A3::SetScanParameter(int resX, int resY, int colorMode, unsigned int startX,
                                            unsigned int startY, unsigned int endX,
                                            unsigned int endY, int unused, int scanSrc)
{
    (void)unused;
    LldLog(m_log, "CTScanner_A3::SetScanParameter(%d, %d, %d, %u, %u, %u, %u, %d)\n", resX, resY,
           colorMode, startX, startY, endX, endY, scanSrc);
    m_outWidth = endX > startX ? endX - startX : 0;
    m_outLenght = endY > startY ? endY - startY : 0;
    m_colorMode = colorMode;
    m_nScanSrc = scanSrc;
    m_nRes = resX;
    m_inWidth = (m_outWidth + 31u) & ~31u;
    m_inLength = std::max(m_outLenght, 96u);
    SCAN_JOB_SETTINGS_A3 s;
    s.DataType = 0;
    s.ManualDuplex = 0;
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
    if (colorMode == 0 || colorMode == 2) {
        s.ScanType = 1;
        s.BitsPerPixel = 8;
    } else {
        s.ScanType = 2;
        s.BitsPerPixel = 24;
    }
    s.Resolution = static_cast<std::uint8_t>(MapDPI2Index(resX));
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
        m_iLineBytesIn = (m_inWidth * 3 + 3) & ~3u;
        m_iLineBytesOut = m_outWidth * 3;
        m_nBitsPerPixel = 24;
    }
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

unsigned int CTScanner_A3::GetScanParameter(unsigned int* pixelsPerLine, unsigned int* totalLines)
{
    if (pixelsPerLine != nullptr)
        *pixelsPerLine = m_outWidth;
    if (totalLines != nullptr)
        *totalLines = m_outLenght;
    LldLog(m_log, " *pPixelPerLine : %u;  *pTotalLines: %u \n", m_outWidth, m_outLenght);
    return 0;
}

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
            m_modelName.assign(query.modelName, strnlen(query.modelName, sizeof query.modelName));
            name = m_modelName;
        }
    }
    // The name field runs from byte 0 up to the first value at byte 20.
    std::memset(b, 0, 10);
    std::memcpy(b, name.data(), std::min<std::size_t>(name.size(), 9));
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
        if (type == 13) {
            const unsigned t[4] = {1200, 600, 412, 156};
            for (int i = 0; i < 4; ++i)
                put16(36 + 2 * i, t[i]);
            put16(44, 156);
        }
    } else if (type == 14 || type == 15) {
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
