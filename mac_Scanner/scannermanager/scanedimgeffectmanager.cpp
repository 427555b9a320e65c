#include "mac_Scanner/scannermanager/scanedimgeffectmanager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "mac_Scanner/imageeffect/scanlibvariant.h"
#include "mac_Scanner/scannermanager/imgeffectwrap.h"
#if VX_SCANLIB_FULL
#include "mac_Scanner/imageeffect/docimage/autocrop.h"
#include "mac_Scanner/imageeffect/docimage/deskew.h"
#endif

namespace {

bool AnySet(const ST_CHANNEL& c)
{
    return c.gray != 0 || c.red != 0 || c.green != 0 || c.blue != 0;
}

#if VX_SCANLIB_FULL
// Binarisation level of the crop search: paper above it is the lid's white.
constexpr std::uint8_t kCropThreshold = 240;
#endif

} // namespace

void ScanedImgEffectManager::Log(vx::LogLevel level, const std::string& line) const
{
    vx::Log(m_deps.log, level, line);
}

int ScanedImgEffectManager::doImgEffectBlock(ScanStruct* s)
{
    if (m_cancel.load())
        return 0;
    ScanParaStruct& P = *s->para;
    ScanedBandStruct& B = s->band;
    const ScanSetting& set = P.setting;
    const ST_Img img{B.lines, P.bytesPerPixel * B.width, B.width, 8 * P.bytesPerPixel};
    // The descriptor comes from the band's width and lines; a piece shorter
    // than that is refused rather than read or written past its end.
    if (B.lines > 0 && (B.data == nullptr || B.width < 0 || P.bytesPerPixel <= 0 ||
                        B.length < std::int64_t(img.bytesPerRow) * B.lines)) {
        Log(vx::LogLevel::Error, "ScanedImgEffectManager doImgEffectBlock error: piece of " +
                                     std::to_string(B.length) + " bytes for " +
                                     std::to_string(B.lines) + " rows of " +
                                     std::to_string(img.bytesPerRow) + " bytes");
        return 1;
    }
    ImgEffectWrap wrap;

    if (set.ColorType == kColorBlackWhite) {
        // One bit per pixel in place: each row keeps its width bytes and its
        // first (width + 7) / 8 bytes hold the bits.
        const ST_Img bits{B.lines, B.width, B.width, 1};
        int rc;
        if (set.isHalfTone) {
            rc = wrap.ChangeHalfTone(img, B.data, bits, B.data, B.linesDone, set.Resolution);
        } else {
            wrap.ChangeGamma(img, B.data, set.gamma / 10.0, true);
            rc = wrap.ChangeThreshold(img, B.data, bits, B.data, set.threshold);
        }
        B.length = std::int64_t(B.width) * B.lines;
        return rc;
    }

    // Gamma, curves and brightness-contrast are byte tables: consecutive ones
    // are composed and run as one pass over the piece (the same bytes as one
    // pass each). The pending tables are applied before fading, at the end,
    // and before returning on cancel, so every step that ran is in the data.
    AdjustColour pending;
    bool tables = false;
    const auto flush = [&]() -> int {
        if (!tables)
            return 0;
        tables = false;
        const int applied = pending.AdjustCOLOR(img, B.data);
        pending.init();
        return applied;
    };
    const auto cancelled = [&]() {
        if (!m_cancel.load())
            return false;
        flush();
        return true;
    };

    int rc = 0;
    if (set.descreen) {
        rc = wrap.Descreen(img, B.data);
        if (rc != 0) {
            Log(vx::LogLevel::Error,
                "ScanedImgEffectManager doImgEffectBlock error: Descreen " + std::to_string(rc));
            return rc;
        }
        if (cancelled())
            return 0;
    }
    if (set.gamma != 0 && set.gamma != 10) {
        if (set.gamma < 0) {
            rc = 1; // refused by the gamma step, as ChangeGamma does
        } else {
            ImgEffectWrap::AddGamma(pending, img.bitsPerPixel, set.gamma / 10.0, false);
            tables = true;
        }
        if (cancelled())
            return 0;
    }
    if (set.ColorType == kColorRGB && set.fade != 0) {
        int fade = flush();
        if (fade == 0)
            fade = wrap.CorrectFading(img, B.data, set.fade);
        if (fade != 0) {
            Log(vx::LogLevel::Error,
                "ScanedImgEffectManager doImgEffectBlock error: CorrectFading " +
                    std::to_string(fade));
            return fade;
        }
        if (cancelled())
            return 0;
    }
    if (AnySet(set.curver)) {
        ImgEffectWrap::AddColorCurve(pending, set.curver);
        tables = true;
        if (cancelled())
            return 0;
    }
    if (AnySet(set.bright) || AnySet(set.contrast)) {
        ImgEffectWrap::AddBrightAndConsent(pending, set.bright, set.contrast);
        tables = true;
        const int bc = flush();
        if (bc != 0) {
            Log(vx::LogLevel::Error,
                "ScanedImgEffectManager doImgEffectBlock error: Change_BrightAndConsent " +
                    std::to_string(bc));
            return bc;
        }
        rc = 0;
        if (cancelled())
            return 0;
    }
    const int last = flush();
    if (last != 0) {
        Log(vx::LogLevel::Error,
            "ScanedImgEffectManager doImgEffectBlock error: ColorCurve_Ajust " +
                std::to_string(last));
        return last;
    }
    return rc;
}

int ScanedImgEffectManager::doImgEffect(ScanStruct* s)
{
    const int rc = ScanedDataManager::doImgEffect(s);
#if VX_SCANLIB_FULL
    ScanParaStruct& P = *s->para;
    ScanedBandStruct& B = s->band;
    if (!P.setting.autoDeskew && !P.setting.autoCrop)
        return rc;
    if (!B.data || B.lines <= 0 || B.width <= 0)
        return rc;
    // The document algorithms read gray or colour bytes; a page already
    // turned into bits (black and white) is described as 1-bit, which they
    // refuse, so it stays as it is.
    IMG_INFO info;
    info.inputDataHeight = std::uint32_t(B.lines);
    info.inputDataWidth = std::uint32_t(B.width);
    info.inputDataChannels =
        P.setting.ColorType == kColorBlackWhite ? 0 : std::uint8_t(P.bytesPerPixel);
    info.InputDataLineByte = std::uint32_t(B.length / B.lines);
    info.inputDataByteSize = std::uint32_t(B.length);
    info.inputDataResloution = std::uint32_t(P.setting.Resolution);
    if (P.setting.autoDeskew) {
        info.thre = 0;
        int angle = 0;
        if (scanDeskew(B.data, &info, B.data, &angle) == 0)
            Log(vx::LogLevel::Info, "deskew angle:" + std::to_string(angle));
    }
    if (P.setting.autoCrop) {
        info.thre = kCropThreshold;
        CROP_IMG_INFO crop;
        crop.cropImgChannels = info.inputDataChannels;
        if (getScanCropSize(B.data, &info, &crop) == 0 && crop.cropImgByteSize > 0 &&
            crop.cropImgByteSize <= info.inputDataByteSize) {
            std::vector<unsigned char> cut;
            try {
                cut.assign(crop.cropImgByteSize, 0);
            } catch (const std::bad_alloc&) {
                return rc;
            }
            if (getScanCropImage(B.data, &info, &crop, cut.data()) == 0) {
                Log(vx::LogLevel::Info,
                    "crop info:cropImgStartCols:" + std::to_string(crop.cropImgStartCols) +
                        " ,cropImgStartRows:" + std::to_string(crop.cropImgStartRows) +
                        " ,cropImgWidth:" + std::to_string(crop.cropImgWidth) +
                        " ,cropImgHeight:" + std::to_string(crop.cropImgHeight));
                P.width = B.width = std::int32_t(crop.cropImgWidth);
                P.bytesPerRow = std::int32_t(crop.cropImgWidth) * P.bytesPerPixel;
                P.height = B.lines = std::int32_t(crop.cropImgHeight);
                P.length = B.length = std::int64_t(P.bytesPerRow) * P.height;
                std::memcpy(B.data, cut.data(),
                            std::min<std::size_t>(cut.size(), std::size_t(B.length)));
            }
        }
    }
#endif
    // The second build has no deskew or crop of its own; the scan device
    // clears both switches anyway (the device's engine crops and deskews).
    return rc;
}
