// CTScanner: the scan parameters from the host (the window in 1/100 inch
// with its clamps and minimum size, line sizes, pool sizes, the adjustment
// block) and the fixed ability record.
#include "mac_Scanner/swlld/header/tscanner.h"

#include <algorithm>
#include <cstring>

#include "mac_Scanner/swlld/core/lldlog.h"
#include "mac_Scanner/swlld/page/pageassembly.h"
#include "platform/base/endian.h"

// ---------------------------------------------------------------- parameters

void CTScanner::SetWindow(std::int64_t left, std::int64_t top, std::int64_t right,
                          std::int64_t bottom, int maxWidth, int maxHeight, int growWidthLimit,
                          int growHeightLimit)
{
    // Negative corners become 0 before anything else, because the fields written at the end are
    // unsigned and a negative value would wrap to a huge one.
    left = std::max<std::int64_t>(left, 0);
    top = std::max<std::int64_t>(top, 0);
    right = std::max<std::int64_t>(right, 0);
    bottom = std::max<std::int64_t>(bottom, 0);
    // Corners may arrive in either order. Swapping before the upper clamp is enough, since both
    // edges are then cut to the same maximum and stay in order.
    if (right < left)
        std::swap(left, right);
    if (bottom < top)
        std::swap(top, bottom);
    left = std::min<std::int64_t>(left, maxWidth);
    right = std::min<std::int64_t>(right, maxWidth);
    top = std::min<std::int64_t>(top, maxHeight);
    bottom = std::min<std::int64_t>(bottom, maxHeight);
    // A window of 10 hundredths or less grows by 10, toward 0 at the edge.
    if (right - left <= 9) {
        // Differences of 0 to 9 get here. With left 845, right 850 and a limit of 850, right + 10
        // is 860 and does not fit, so left drops to 835 and the window is 15 wide.
        if (right + 10 <= growWidthLimit)
            right += 10;
        else
            left = std::max<std::int64_t>(left - 10, 0);
    }
    if (bottom - top <= 9) {
        // The same rule for the height: the bottom edge moves down while the limit allows it,
        // otherwise the top moves up and stops at 0.
        if (bottom + 10 <= growHeightLimit)
            bottom += 10;
        else
            top = std::max<std::int64_t>(top - 10, 0);
    }
    m_settings.scan_window.top = static_cast<std::uint32_t>(top);
    m_settings.scan_window.left = static_cast<std::uint32_t>(left);
    m_settings.scan_window.bottom = static_cast<std::uint32_t>(bottom);
    m_settings.scan_window.right = static_cast<std::uint32_t>(right);
}

// Common tail of both SetScanParameter overloads. The caller must have set m_inWidth, m_inLength,
// m_outWidth and m_outLenght first, because the window and the pool sizes are computed from them.
void CTScanner::SetGeometry(int resX, int colorMode, int scanSrc, std::uint32_t startX,
                            std::uint32_t startY, bool fromBlock)
{
    m_nRes = resX;
    m_colorMode = colorMode;
    m_nScanSrc = scanSrc;
    // Only the block overload has its source bits chosen here; the other overload writes them
    // itself before the call and passes false.
    if (fromBlock) {
        switch (scanSrc) {
        case SCANSRC_FLATBED:
            m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | shwire::kFlagFlatbed;
            break;
        case SCANSRC_ADF:
            m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | shwire::kFlagFeeder;
            break;
        case SCANSRC_ADF_DUPLEX:
            m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | 0x600;
            break;
        case SCANSRC_AUTO:
            // Automatic source is expressed by having no source bit set at all.
            m_settings.flags &= ~shwire::kFlagSourceMask;
            break;
        default:
            break; // the previous bits stay
        }
    }
    // Black-and-white and gray share type 0, so both arrive as one byte per pixel; every other
    // mode asks for colour.
    m_settings.ColorType = colorMode == LLD_COLOR_BW || colorMode == LLD_COLOR_GRAY ? 0 : 1;
    m_settings.Resolution = static_cast<std::uint32_t>(resX);

    // A resolution of 0 or less counts as 1, which keeps the divisions below defined.
    const std::int64_t res = std::max(resX, 1);
    const std::int64_t left = std::int64_t(startX) * 100 / res;
    const std::int64_t top = std::int64_t(startY) * 100 / res;
    // The start is rounded down and the size rounded up, so no requested pixel falls outside
    // through rounding. At 300 dpi a start of 100 gives 33, and a width of 2551 gives 255399 / 300
    // = 851.
    const std::int64_t right = (std::int64_t(m_inWidth) * 100 + res - 1) / res + left;
    const std::int64_t bottom = (std::int64_t(m_inLength) * 100 + res - 1) / res + top;
    const bool feeder = scanSrc == 1 || scanSrc == 2 || scanSrc == 4;
    // The first pair of limits clamps the edges; the second pair decides whether a window that is
    // too small may grow right or down.
    SetWindow(left, top, right, bottom, feeder ? 850 : 853, feeder ? 1500 : 1169,
              scanSrc == 1 ? 850 : 853, scanSrc == 1 ? 1500 : 1169);
    LldLog(m_log,
           "CTScanner::SetScanParameter: ScanWindow top  (%d), left(%d), right  (%d), "
           "bottom(%d)\n",
           static_cast<int>(m_settings.scan_window.top),
           static_cast<int>(m_settings.scan_window.left),
           static_cast<int>(m_settings.scan_window.right),
           static_cast<int>(m_settings.scan_window.bottom));

    // Passes fromBlock on because the pool's auto-size switch depends on it as well.
    SetLineSizesAndPools(colorMode, scanSrc, fromBlock);
}

void CTScanner::SetLineSizesAndPools(int colorMode, int scanSrc, bool fromBlock)
{
    if (colorMode == LLD_COLOR_BW || colorMode == LLD_COLOR_GRAY) {
        m_iLineBytesIn = m_inWidth;
        // For black-and-white this counts pixels, not bytes; outLine below packs them to 8 per
        // byte.
        m_iLineBytesOut = m_outWidth;
        m_nBitsPerPixel = colorMode == LLD_COLOR_BW ? 1 : 8;
    } else {
        // Incoming colour lines are padded to a multiple of 4 bytes, outgoing ones are not: 2551
        // pixels take 7656 bytes in and 7653 out.
        m_iLineBytesIn = (3 * m_inWidth + 3) / 4 * 4;
        m_iLineBytesOut = 3 * m_outWidth;
        m_nBitsPerPixel = 24;
    }
    m_param.bitDepth = static_cast<std::uint8_t>(m_nBitsPerPixel);

    // Rounds a black-and-white line up to whole bytes, so 2551 pixels need 319. The type is 64
    // bits wide so that the product with the line count below does not overflow early.
    const std::uint64_t outLine =
        colorMode == LLD_COLOR_BW ? (std::uint64_t(m_iLineBytesOut) + 7) / 8 : m_iLineBytesOut;
    m_DataPoolToTwain.SetTwainFlag(true);
    m_DataPoolToTwain.SetVarnixFlag(true);
    m_DataPoolToTwain.SetDataSize(static_cast<unsigned long>(outLine * m_outLenght));
    if (fromBlock && (m_param.AutoSize != 0 || colorMode == LLD_COLOR_AUTO))
        m_DataPoolToTwain.SetAutoSize(1);
    // Sized with m_inLength, which both overloads raise to at least 96, while the pool to the host
    // uses the length that was asked for.
    m_DataPoolFormMFP.SetDataSize(
        static_cast<unsigned long>(std::uint64_t(m_iLineBytesIn) * m_inLength));
    // Anything but the flatbed counts as a feeder for the pools, the automatic source included.
    const char feederFlag = scanSrc != SCANSRC_FLATBED ? 1 : 0;
    m_DataPoolToTwain.SetScanSource(feederFlag);
    m_DataPoolFormMFP.SetScanSource(feederFlag);
}

void CTScanner::ApplyAdjustments(const tagScanParameter& p)
{
    pageassembly::ToneSettingsFrom(p, &m_adjust);
    LldLog(m_log, "CTScanner::SetScanParameter\n");
    LldLog(m_log,
           "CTScanner::SetScanParameter: ColorAdjust, Brightness = (%d, %d, %d, %d),Contrast "
           "=(%d, %d, %d, %d), Gamma=%d, Threshold=%d\n",
           m_adjust.bright.All, m_adjust.bright.R, m_adjust.bright.G, m_adjust.bright.B,
           m_adjust.contrast.All, m_adjust.contrast.R, m_adjust.contrast.G, m_adjust.contrast.B,
           m_adjust.gamma, m_adjust.threshold);
    LldLog(m_log,
           "CTScanner::SetScanParameter: ColorAdjust, ColorCurse = (%d, %d, %d, %d), "
           "iDescreen=%d, iFade=%d, iImgOpposite=%d\n",
           m_adjust.curve.All, m_adjust.curve.R, m_adjust.curve.G, m_adjust.curve.B,
           m_adjust.descreen, m_adjust.fade, m_adjust.invert);
}

// Edits the caller's block in place, so the host can see what was changed. False means a job is
// running; SetScanParameter then returns 0 and keeps the earlier parameters.
bool CTScanner::CorrectParameters(tagScanParameter& p)
{
    const int state = m_state.load();
    if (state == State_Start || state == 2) {
        LldLog(m_log, "CTScanner:::SetScanParameter: In scanning go out\n");
        return false;
    }
    if (p.ScanDataType != 0) {
        LldLog(m_log, "CTScanner::SetScanParameter:check ScanDataType to 0\n");
        p.ScanDataType = 0;
    }
    p.EdgeEraseLeft = std::min<std::uint16_t>(p.EdgeEraseLeft, 5000);
    p.EdgeEraseTop = std::min<std::uint16_t>(p.EdgeEraseTop, 5000);
    p.EdgeEraseRight = std::min<std::uint16_t>(p.EdgeEraseRight, 5000);
    p.EdgeEraseBottom = std::min<std::uint16_t>(p.EdgeEraseBottom, 5000);
    // Denoise survives for black-and-white and for gray with a non-zero threshold; colour and
    // plain gray lose it.
    if (p.colorMode == LLD_COLOR_RGB || (p.colorMode == LLD_COLOR_GRAY && p.Threshold == 0)) {
        if (p.Denoise)
            LldLog(m_log, "CTScanner::SetScanParameter: not support Denoise without BW\n");
        p.Denoise = 0;
    }
    // AutoSize 2 needs the flatbed. Once it is reset to 0 here, the width rounding in the other
    // branch is skipped.
    if (p.AutoSize == 2 && p.scanSrc != SCANSRC_FLATBED) {
        LldLog(m_log, "CTScanner::SetScanParameter: not support IDscan without FB\n");
        p.AutoSize = 0;
    } else if (p.AutoSize != 0) {
        // Auto-sized pages get a width that is a multiple of 4, so 2550 becomes 2552. This must
        // come before the caller copies Width into its members.
        p.Width = (p.Width + 3) / 4 * 4;
        if (p.AutoSize == 2)
            p.AutoDeskew = 0;
    }
    return true;
}

unsigned int CTScanner::SetScanParameter(tagScanParameter* param)
{
    if (param == nullptr)
        return lld::ERROR_ParameterInvalid;
    LldLog(m_log,
           "%s::SetScanParameter: src=%d, mode=%d, res=%d, start=(%u,%u), size=%ux%u, "
           "type=%d\n",
           ClassName(), param->scanSrc, param->colorMode, param->resX, param->startX, param->startY,
           param->Width, param->Height, param->ScanDataType);
    if (!CorrectParameters(*param))
        return 0;
    tagScanParameter& p = *param;
    // Stored after the corrections and before SetGeometry, which reads m_param.AutoSize and writes
    // m_param.bitDepth.
    m_param = p;
    m_outWidth = p.Width;
    m_outLenght = p.Height;
    m_inWidth = p.Width;
    // The device side takes at least 96 lines, while m_outLenght keeps the requested height.
    m_inLength = std::max<std::uint32_t>(p.Height, 96);
    SetGeometry(p.resX, p.colorMode, p.scanSrc, p.startX, p.startY, true);
    // The bit depth was derived from the colour mode into m_param, so it is copied back to the
    // host's block.
    p.bitDepth = m_param.bitDepth;
    ApplyAdjustments(p);
    return 0;
}

// Takes corners instead of a block and ignores the unnamed arguments. It neither runs
// CorrectParameters nor touches m_adjust, and of m_param it changes just bitDepth.
unsigned int CTScanner::SetScanParameter(int resX, int, int colorMode, unsigned int startX,
                                         unsigned int startY, unsigned int endX, unsigned int endY,
                                         int, int scanSrc)
{
    // An end at or before the start gives 0 instead of a wrapped unsigned difference; SetWindow
    // later widens such an empty window.
    m_outWidth = endX > startX ? endX - startX : 0;
    m_outLenght = endY > startY ? endY - startY : 0;
    m_inWidth = m_outWidth;
    m_inLength = std::max<unsigned int>(m_outLenght, 96);
    switch (scanSrc) {
    case 0:
        m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | 0x100;
        break;
    case 1:
        m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | 0x200;
        break;
    case 2:
        m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | 0x300;
        break;
    case 4:
        m_settings.flags = (m_settings.flags & ~shwire::kFlagSourceMask) | 0x600;
        break;
    default:
        break;
    }
    SetGeometry(resX, colorMode, scanSrc, startX, startY, false);
    return 0;
}

// Reports the output size, not the size requested from the device. Either pointer may be null and
// is then skipped.
unsigned int CTScanner::GetScanParameter(unsigned int* pixelsPerLine, unsigned int* totalLines)
{
    if (pixelsPerLine != nullptr)
        *pixelsPerLine = m_outWidth;
    if (totalLines != nullptr)
        *totalLines = m_outLenght;
    return 0;
}

unsigned int CTScanner::GetScanParameter(tagScanParameter* param)
{
    if (param == nullptr)
        return lld::ERROR_ParameterInvalid;
    *param = m_param;
    return 0;
}

unsigned int CTScanner::GetDeviceAbility(tagScannerAbility* ability)
{
    LldLog(m_log, "CTScanner::GetDeviceAbility\n");
    if (ability == nullptr)
        return lld::ERROR_NULL_Point;
    // The record's layout (little-endian numbers, by offset):
    //   0 model text (32 bytes), 32 capability byte, 33 platform type,
    //   34 u32 1, 38 u16 775, 40 eight zero bytes, 48 nine u16 values,
    //   66 eighteen zero bytes, 84 four u32 values (1/100 mm).
    std::memset(ability, 0, sizeof *ability);
    unsigned char* b = ability->bytes;
    // Copies 8 characters without a terminator; the zeros from the memset end the text.
    std::memcpy(b, "KT0505DN", 8);
    b[32] = 7;
    b[33] = m_platformType;
    vx::PutLE32(b + 34, 1);
    vx::PutLE16(b + 38, 775);
    const std::uint16_t values[9] = {1200, 600, 413, 157, 157, 10500, 3300, 14800, 3300};
    // Nine values of 2 bytes fill offsets 48 to 65, just up to the zero bytes at 66.
    for (int i = 0; i < 9; ++i)
        vx::PutLE16(b + 48 + 2 * i, values[i]);
    const std::uint32_t areas[4] = {21590, 29700, 21590, 35560};
    // The last value ends at byte 99, so the record must hold at least 100 bytes.
    for (int i = 0; i < 4; ++i)
        vx::PutLE32(b + 84 + 4 * i, areas[i]);
    return 0;
}
