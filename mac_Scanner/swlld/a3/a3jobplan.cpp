#include "mac_Scanner/swlld/a3/a3jobplan.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <limits>

#include "mac_Scanner/swlld/page/pageassembly.h"

namespace {

using a3settings::IsSupportedDpi;
using a3settings::RoundUp4;
using a3settings::SetWindow;

// Lengths the device's glass and feeder set, in 1/100 inch.
constexpr int kDefaultWidth = 1170;  // 11.7 inches: a window of width 0
constexpr int kDefaultLength = 1700; // 17 inches: a window of length 0
constexpr int kNarrowWidth = 850;    // 8.5 inches: platform types 14 and 15
constexpr int kNarrowFlatbedWidth = 853;
constexpr int kNarrowFlatbedLength = 1169;
constexpr int kNarrowFeederLength = 1500;
constexpr int kFeederMinWidth = 413; // A6 from the feeder
constexpr int kFeederMinLength = 582;
constexpr int kFlatbedMinSize = 40;            // 0.4 inches on the glass
constexpr unsigned int kMinLines = 96;         // the device's shortest page
constexpr std::uint16_t kMaxEdgeErase = 5000;  // 1/100 mm
constexpr std::uint16_t kSideBySideEdge = 100; // 1/100 mm
// Media codes of the job settings.
constexpr int kMediaCustom = 18;
constexpr int kMediaA4 = 0;
// The to-host pool's margins beyond a black-and-white page.
constexpr unsigned int kToHostExtraLines = 32;
constexpr unsigned int kToHostExtraLineBytes = 96;
constexpr unsigned int kUnscaledRate = 100; // ImageScaleRate, per cent
// The page buffer's margins beyond the page.
constexpr unsigned int kBufferExtraLines = 32;
constexpr unsigned int kBufferExtraLineBytes = 164;

// `hundredths` of an inch in pixels at `res` dpi.
long long Px(int res, int hundredths) { return static_cast<long long>(res) * hundredths / 100; }

class Notes
{
public:
    explicit Notes(std::vector<std::string>* out) : m_out(out) {}
    void operator()(const char* fmt, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(line, sizeof line, fmt, ap);
        va_end(ap);
        m_out->emplace_back(line);
    }

private:
    std::vector<std::string>* m_out;
};

// The job settings' source code and the mixed-size rule of each host source.
void SetSource(A3JobPlan& plan, unsigned char type, const SCAN_JOB_SETTINGS_A3& previous,
               Notes& note)
{
    SCAN_JOB_SETTINGS_A3& s = plan.settings;
    switch (plan.block.scanSrc) {
    case SCANSRC_FLATBED:
        s.Source = 1;
        if (type != 13 && plan.saved.MixedSize) {
            note("CTScanner_A3::SetScanParameter: FB don't support MixedSize\n");
            plan.saved.MixedSize = 0;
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
        plan.manualDuplex = true;
        note("CTScanner_A3::SetScanParameter:m_settings.ManualDuplex=%d\n", s.ManualDuplex);
        break;
    case SCANSRC_AUTO:
        s.Source = 0;
        if (plan.saved.MixedSize)
            note("CTScanner_A3::SetScanParameter: SCANSRC_AUTO don't support MixedSize\n");
        plan.saved.MixedSize = 0;
        s.MixedSize = 0;
        break;
    case 5:
        s.Source = 7;
        break;
    case 6:
        s.Source = 8;
        break;
    default:
        s.Source = previous.Source;
        break;
    }
}

// The scan window in pixels at the device's resolution M, clamped to the
// platform's glass and feeder and never narrower or shorter than a tenth of
// an inch.
void SetScanWindow(A3JobPlan& plan, unsigned char type, int M, long long left, long long top,
                   Notes& note)
{
    const int src = plan.block.scanSrc;
    const bool feederOnly = src >= 1 && src <= 3;
    long long right = left + plan.inWidth, bottom = top + plan.inLength;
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
            limitX = Px(M, kNarrowWidth);
            limitY = Px(M, kNarrowFeederLength);
        } else {
            limitX = Px(M, kNarrowFlatbedWidth);
            limitY = Px(M, kNarrowFlatbedLength);
        }
    } else {
        limitX = Px(M, kDefaultWidth);
        limitY = Px(M, kDefaultLength);
        limitHeight = !feederOnly;
    }
    left = std::min(left, limitX);
    right = std::min(right, limitX);
    if (limitHeight) {
        top = std::min(top, limitY);
        bottom = std::min(bottom, limitY);
    }
    // Where a too small window grows: towards the limit of the flatbed and
    // automatic sources, else of the feeder.
    long long growX = limitX, growY = limitY;
    if (type == 14 || type == 15) {
        if (src == SCANSRC_FLATBED || src == SCANSRC_AUTO) {
            growX = Px(M, kNarrowFlatbedWidth);
            growY = Px(M, kNarrowFlatbedLength);
        } else {
            growX = Px(M, kNarrowWidth);
            growY = Px(M, kNarrowFeederLength);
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
    SetWindow(plan.settings, left, top, right, bottom);
    note("CTScanner_A3::SetScanParameter: ScanWindow top  (%d), left(%d), right  (%d), "
         "bottom(%d)\n",
         plan.settings.top, plan.settings.left, plan.settings.right, plan.settings.bottom);
}

// The host's block as the engine corrects it: edge erase held to 50 mm (100
// for side by side), no denoise in colour, no ID card from the feeder, no
// mixed sizes from the flatbed on the platforms without.
void CorrectBlock(tagScanParameter& p, unsigned char type, Notes& note)
{
    const int src = p.scanSrc;
    p.EdgeEraseLeft = std::min(p.EdgeEraseLeft, kMaxEdgeErase);
    p.EdgeEraseTop = std::min(p.EdgeEraseTop, kMaxEdgeErase);
    p.EdgeEraseRight = std::min(p.EdgeEraseRight, kMaxEdgeErase);
    p.EdgeEraseBottom = std::min(p.EdgeEraseBottom, kMaxEdgeErase);
    if (p.SideBySide)
        p.EdgeEraseLeft = p.EdgeEraseTop = p.EdgeEraseRight = p.EdgeEraseBottom = kSideBySideEdge;
    if (p.colorMode == LLD_COLOR_RGB || (p.colorMode == LLD_COLOR_GRAY && p.Threshold == 0)) {
        if (p.Denoise)
            note("CTScanner_A3::SetScanParameter: not support Denoise without BW\n");
        p.Denoise = 0;
    }
    if (p.AutoSize == 2 && src != SCANSRC_FLATBED) {
        note("CTScanner_A3::SetScanParameter: not support IDscan without FB\n");
        p.AutoSize = 0;
    } else if (p.AutoSize != 0) {
        p.Width = RoundUp4(p.Width);
        if (p.AutoSize == 2)
            p.AutoDeskew = 0;
    }
    // Mixed sizes need the feeder.
    if (p.MixedSize && (src == SCANSRC_FLATBED || src == SCANSRC_AUTO)) {
        if (type == 13) {
            note("CTScanner_A3::SetScanParameter: Dorsen support MixedSize sane with FB/Auto\n");
        } else if (type == 11 || type == 15) {
            note("CTScanner_A3::SetScanParameter: not support MixedSize sane with FB/Auto\n");
            p.MixedSize = 0;
        }
    }
}

// The pools (the page the host reads, the chunks from the device) and the
// page buffer.
void SizePoolsAndBuffer(A3JobPlan& plan, unsigned char type)
{
    const tagScanParameter& p = plan.block;
    const int src = p.scanSrc;
    const unsigned int rate = p.ImageScaleRate;
    const bool panel13 = type == 13 && (p.PanelScanFlag || plan.devicePanelSize);
    if (p.colorMode == LLD_COLOR_BW) {
        plan.toHostAutoSize = true;
        plan.toHostBytes = std::uint64_t(plan.outLength + kToHostExtraLines) *
                           ((plan.lineBytesOut + kToHostExtraLineBytes) / 8);
    } else {
        plan.toHostBytes = std::uint64_t(plan.lineBytesOut) * plan.outLength;
    }
    if (rate > kUnscaledRate)
        plan.toHostBytes = plan.toHostBytes * rate * rate / (kUnscaledRate * kUnscaledRate);
    if (rate != kUnscaledRate)
        plan.toHostAutoSize = true;
    if (p.MixedSize || p.AutoSize || p.colorMode == LLD_COLOR_AUTO || panel13)
        plan.toHostAutoSize = true;
    if (panel13)
        plan.toHostBytes = std::uint64_t(plan.outLength + kToHostExtraLines) *
                           (plan.lineBytesOut + kToHostExtraLineBytes);
    // The from-device pool holds a page's chunks: each packet adds a 36-byte
    // record in front of its bytes, and a page may close with a 36-byte end
    // marker. Sized by the image bytes alone, a raw feeder page's last chunk
    // would find the pool "full" and be dropped; room for one record per line
    // (a packet carries at least one line) keeps every chunk.
    plan.fromDeviceBytes =
        plan.inPageBytes + std::uint64_t(plan.inLength + 2) * pageassembly::kChunkRecordBytes;
    plan.poolSource = src != SCANSRC_FLATBED ? 1 : (p.ImageMerge ? 1 : 0);

    // Page buffer.
    std::uint64_t bytes = std::uint64_t(plan.inLength + kBufferExtraLines) *
                          (plan.lineBytesIn + kBufferExtraLineBytes);
#if VX_SCANLIB_FULL
    if (plan.imageScale) {
        const int M = plan.deviceRes;
        const int R = plan.res;
        bytes = std::max<std::uint64_t>(bytes, std::uint64_t(plan.outLength + 4) *
                                                   (plan.lineBytesOut + kBufferExtraLineBytes));
        if (R == 1200)
            bytes = std::uint64_t(Px(M, kDefaultWidth) * (plan.bitsPerPixel == 24 ? 3 : 1) +
                                  pageassembly::kChunkRecordBytes + sizeof(TagPageInfo)) *
                    (std::uint64_t(Px(M, kDefaultLength)) + 4);
    }
#endif
    plan.pageBufferBytes = bytes;
}

} // namespace

A3JobPlan PlanA3Job(const tagScanParameter& host, const A3Device& device,
                    const AdjustParameter& previousAdjust,
                    const SCAN_JOB_SETTINGS_A3& previousSettings, CImageEffect& effect)
{
    A3JobPlan plan;
    Notes note(&plan.notes);
    const int R = host.resX;
    if (!IsSupportedDpi(R)) {
        note("CTScanner_A3:::SetScanParameter: Unsupport resolution(%d dpi)\n", R);
        plan.result = lld::ERROR_ParameterInvalid;
        return plan;
    }
    plan.block = host;
    tagScanParameter& p = plan.block;
    const unsigned char type = device.platformType;
    const int src = p.scanSrc;

    CorrectBlock(p, type, note);
    // A window of width or length 0: 11.7 x 17 inches, or the device's own
    // size for a platform-13 panel scan.
    if (type == 13 && p.PanelScanFlag && p.Width == 0 && p.Height == 0) {
        note("CTScanner_A3::SetScanParameter:PanelScan With CustomSize on QD2710\n");
        plan.devicePanelSize = true;
    } else if (!p.MixedSize) {
        if (p.Width == 0) {
            note("CTScanner_A3::SetScanParameter:Width is 0 and reset to 11.7inch\n");
            p.Width = static_cast<std::uint32_t>(Px(R, kDefaultWidth));
        }
        if (p.Height == 0) {
            note("CTScanner_A3::SetScanParameter:Height is 0 and reset to 17inch\n");
            p.Height = static_cast<std::uint32_t>(Px(R, kDefaultLength));
        }
    }
    plan.saved = p;

    // Output size.
    const unsigned int defaultW = static_cast<unsigned int>(Px(R, kDefaultWidth));
    const unsigned int defaultH = static_cast<unsigned int>(Px(R, kDefaultLength));
    plan.outWidth = p.Width;
    plan.outLength = p.Height;
    if (p.MixedSize || plan.devicePanelSize) {
        plan.outWidth = defaultW;
        plan.outLength = defaultH;
        if (type != 13)
            plan.saved.MixedSize = 1;
    }
    note("Image m_outWidth(%u), m_outLenght(%u)\n", plan.outWidth, plan.outLength);

    // Input size: a black-and-white feeder page of a known paper is scanned
    // at the paper's size.
    plan.res = R;
    plan.inWidth = p.Width;
    plan.inLength = p.Height;
    if (p.colorMode == LLD_COLOR_BW && src != SCANSRC_FLATBED && p.PaperSize != 0) {
        int w = 0, h = 0;
        if (effect.GetPaperSize2(static_cast<int>(p.PaperSize), w, h) == 0) {
            plan.inWidth = static_cast<unsigned int>(static_cast<long long>(w) * R / 2540);
            plan.inLength = static_cast<unsigned int>(static_cast<long long>(h) * R / 2540);
        }
    }
    if (p.MixedSize || plan.devicePanelSize) {
        plan.inWidth = defaultW;
        plan.inLength = defaultH;
    }

    // Limits of the input size.
    const bool feederOnly = src >= 1 && src <= 3;
    if (type == 14 || type == 15) {
        plan.inWidth = std::min<unsigned int>(plan.inWidth, Px(R, kNarrowWidth));
        if (!feederOnly)
            plan.inLength = std::min<unsigned int>(plan.inLength, Px(R, kNarrowFlatbedLength));
    } else {
        plan.inWidth = std::min<unsigned int>(plan.inWidth, Px(R, kDefaultWidth));
        if (!feederOnly)
            plan.inLength = std::min<unsigned int>(plan.inLength, Px(R, kDefaultLength));
    }
    const unsigned int minW = static_cast<unsigned int>(
        src != SCANSRC_FLATBED ? Px(R, kFeederMinWidth) : Px(R, kFlatbedMinSize));
    const unsigned int minL = static_cast<unsigned int>(
        src != SCANSRC_FLATBED ? Px(R, kFeederMinLength) : Px(R, kFlatbedMinSize));
    if (plan.inWidth < minW) {
        note("Image m_inWidth(%u) is too small, and check to %u\n", plan.inWidth, minW);
        plan.inWidth = minW;
    }
    if (plan.inLength < minL) {
        note("Image m_inLength(%u) is too small, and check to %u\n", plan.inLength, minL);
        plan.inLength = minL;
    }
    if (type == 14) {
        // Widths in whole multiples of 32 pixels on this platform.
        plan.inWidth = (plan.inWidth + 31u) & ~31u;
        if (plan.inWidth > static_cast<unsigned int>(Px(R, kNarrowWidth)))
            plan.inWidth = static_cast<unsigned int>(Px(R, kNarrowWidth)) & ~31u;
    }
    plan.inWidth = RoundUp4(plan.inWidth);
    plan.inLength = std::max(plan.inLength, kMinLines);
    note("Image width(%u), lenght(%u)\n", plan.inWidth, plan.inLength);

    // The device's resolution: the second build always asks for the one
    // requested; the full build may scan at another and scale the page.
    int M = R;
#if VX_SCANLIB_FULL
    plan.deviceRes = a3settings::DeviceResolution(type, R, src);
    plan.imageScale = plan.deviceRes != R;
    M = plan.deviceRes;
    if (plan.imageScale) {
        plan.inWidth = RoundUp4(static_cast<unsigned int>(static_cast<long long>(M) * p.Width / R));
        plan.inLength = static_cast<unsigned int>(static_cast<long long>(M) * plan.inLength / R);
        plan.scaledWidth = plan.inWidth;
        plan.scaledHeight = plan.inLength;
    }
    note("CTScanner_A3::SetScanParameter: m_bImageScale=%d, m_nResMFP=%d, m_inWidth=%u, "
         "m_inLength=%u",
         plan.imageScale ? 1 : 0, plan.deviceRes, plan.inWidth, plan.inLength);
#endif

    // Job settings.
    SCAN_JOB_SETTINGS_A3& s = plan.settings;
    if (type == 13) {
        // This platform corrects colour itself, with its own numbering.
        if (p.ColorCorrection == 3)
            s.DocumentType = 1;
        else if (p.ColorCorrection == 2)
            s.DocumentType = 3;
        else if (p.ColorCorrection == 1)
            s.DocumentType = 2;
        if (s.DocumentType != 0)
            note("CTScanner_A3::SetScanParameter: set do ColorCorrection setting to FW\n");
    }
    s.CardScanMode = (device.idCardModel && p.AutoSize == 2) ? 1 : 0;
    s.MixedSize = plan.saved.MixedSize;
    s.ImageMerge = p.ImageMerge;
    if (p.ScanDataType == 1) {
        note("CTScanner_A3::SetScanParameter: pScanParam->ScanDataType=%d (scan rawdata)",
             p.ScanDataType);
        s.DataType = 0;
        s.CompressMode = 0;
    } else {
        s.DataType = a3settings::kDataTypeJpeg;
        s.CompressMode = 1;
    }
    if (p.ScanDataType > 2) {
        note("CTScanner_A3::SetScanParameter:check ScanDataType to 0\n");
        p.ScanDataType = 0; // the engine's copy keeps the value: JPEG pages go out undecoded
    }
    if (p.SideBySide || (p.EdgeEraseLeft == 0 && p.EdgeEraseTop == 0 && p.EdgeEraseRight == 0 &&
                         p.EdgeEraseBottom == 0)) {
        note("CTScanner_A3::SetScanParameter: SideBySide scan\n");
        s.SideBySide = 1;
    }
    SetSource(plan, type, previousSettings, note);

    // Colour type and depth. A black-and-white ID card is scanned in colour.
    if (p.colorMode == LLD_COLOR_GRAY) {
        s.ScanType = 1;
        s.BitsPerPixel = 8;
    } else if (p.colorMode == LLD_COLOR_BW) {
        if (p.AutoSize == 2) {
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
    s.Resolution = static_cast<std::uint8_t>(a3settings::DpiToIndex(M));

    // The window, in pixels at the device's resolution.
    long long left = p.startX, top = p.startY;
    if (M != R) {
        left = left * M / R;
        top = top * M / R;
    }
    SetScanWindow(plan, type, M, left, top, note);

    // Paper code: the host's, else the nearest standard size; a window off
    // the origin, or an unknown size, is a custom size.
    int media = static_cast<int>(p.PaperSize);
    if (media == 0)
        media =
            effect.GetPaperSize(static_cast<int>(plan.inWidth), static_cast<int>(plan.inLength), M);
    if (s.top > 0 || s.left > 0 || (type == 11 && media >= 32 && media <= 35) || media == 0)
        media = kMediaCustom;
    else if (media == kMediaCustom)
        media = kMediaA4;
    s.MediaType = static_cast<std::uint8_t>(media);
    note("CTScanner_A3::SetScanParameter: m_settings.MediaType=%d,PaperSize=%u\n", s.MediaType,
         p.PaperSize);

    // Line lengths. A black-and-white ID card is scanned in colour: its input
    // lines are 3 bytes a pixel, and the from-device pool and page buffer
    // sized from them must hold them all.
    if (p.colorMode == LLD_COLOR_BW) {
        plan.lineBytesIn = p.AutoSize == 2 ? ((plan.inWidth * 3 + 3) & ~3u) : plan.inWidth;
        plan.lineBytesOut = plan.outWidth;
        plan.bitsPerPixel = 1;
    } else if (p.colorMode == LLD_COLOR_GRAY) {
        plan.lineBytesIn = plan.inWidth;
        plan.lineBytesOut = plan.outWidth;
        plan.bitsPerPixel = 8;
    } else {
        plan.lineBytesIn = (plan.inWidth * 3 + 3) & ~3u;
        plan.lineBytesOut = plan.outWidth * 3;
        plan.bitsPerPixel = 24;
    }
    plan.saved.bitDepth = static_cast<std::uint8_t>(plan.bitsPerPixel);
#if VX_SCANLIB_FULL
    plan.scaledLineBytes =
        plan.imageScale ? plan.scaledWidth * (plan.bitsPerPixel == 24 ? 3 : 1) : 0;
#endif
    plan.inPageBytes = std::uint64_t(plan.lineBytesIn) * plan.inLength;

    SizePoolsAndBuffer(plan, type);

    // Tone settings; a colour job keeps the last black-and-white threshold.
    plan.adjust = previousAdjust;
    pageassembly::ToneSettingsFrom(p, &plan.adjust);
    plan.setThreshold = p.colorMode == LLD_COLOR_BW;
    return plan;
}
