// The scanned-page manager with image effects: a ScanedDataManager whose
// block hook applies the job's tone and colour adjustments (ImgEffectWrap) to
// every piece of raw image data, band by band or to the whole page, and whose
// page hook adds automatic deskew and crop through the image library. The
// data it changes is what goes into the page's processed file and to the host.
#pragma once

#include "mac_Scanner/scannermanager/scaneddatamanager.h"

class ScanedImgEffectManager : public ScanedDataManager
{
public:
    explicit ScanedImgEffectManager(DataManagerDeps deps = {}) : ScanedDataManager(std::move(deps))
    {
    }
    ~ScanedImgEffectManager() override = default;

    // Black and white: halftone or gamma + threshold to one bit per pixel, MSB
    // first, rows keeping width bytes. Gray and colour: descreen, gamma,
    // fading (colour only), curves, brightness and contrast, the cancel flag
    // read before every step.
    int doImgEffectBlock(ScanStruct* scan) override;
    // The whole-page path of the base, then deskew and crop when asked for.
    int doImgEffect(ScanStruct* scan) override;

private:
    void Log(vx::LogLevel level, const std::string& line) const;
};
